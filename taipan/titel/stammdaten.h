#pragma once
// The master data of one Tai-Pan RT security as rows of description and
// value, without widgets: which members are read in which order, how each
// becomes text, and which rows are worth showing (AddEintrag). The window
// frmStammdaten shows them.
#include <cstdint>
#include <string>
#include <vector>

#include "taipan/server/taipanserver.h"

namespace vqx::taipan {

struct Stammdatenzeile {
    std::string Bezeichnung, Wert;
    bool operator==(const Stammdatenzeile&) const = default;
};

// The rule of AddEintrag: an empty value never shows; a value that reads as
// a number or a date and is not above 0 (day 0 of the date scale) shows only
// when `immer` is set; any other text always shows.
bool ZeigeStammdatum(const std::string& wert, bool immer);

class Stammdatenliste {
public:
    std::vector<Stammdatenzeile> Zeilen;
    void AddEintrag(const std::string& Bezeichnung, const std::string& Wert, bool Immer);
};

// Binds a new security object of the server to `symbolNr` and reads the rows
// in their order into `liste`; every failing step is passed over. A symbol
// number not above 0 (the placeholder row) reads nothing.
void LeseStammdaten(TPAnwendung& server, std::int32_t symbolNr, Stammdatenliste& liste);

}  // namespace vqx::taipan
