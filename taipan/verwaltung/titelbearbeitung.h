#pragma once
// The title manager's edit command over rec_taipan's titles, apart from the
// edit dialog: what the dialog is filled with, and how its values are taken
// over for one title or for all marked ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "taipan/titeldef.h"

namespace vqx::TaiPanRTModul {

// Check boxes: 0 unchecked, 1 checked, 2 grey (not applied).
struct Titeleinstellungen {
    int Markttiefe = 0;           // optMarkttiefe
    int KeinWochenende = 0;       // optKeinWochenende
    int TicksZusammenfassen = 0;  // optTicksZusammenfassen
    int Prioritaet = 0;           // BackFillPrioSchieber, -5 .. 5
};

// What the edit dialog shows: one title's rows (label, value) in two
// columns, or for several titles the lines of the first column alone.
struct Bearbeitungsvorlage {
    bool mehrere = false;
    std::vector<std::pair<std::string, std::string>> info;
    Titeleinstellungen werte;
};

// Shows the edit dialog modally; the values when confirmed, nullopt when
// cancelled.
using Bearbeitungsdialog = std::function<std::optional<Titeleinstellungen>(const Bearbeitungsvorlage&)>;

// The edit dialog frmTitelBearbeiten shown modally over the active window.
std::optional<Titeleinstellungen> ZeigeTitelBearbeiten(const Bearbeitungsvorlage& vorlage);

// One title: the dialog with its data; on OK the three flags and the
// priority are taken over, NewHeaderFormat set, an active title subscribed
// again (a changed depth choice counts at once) and the title list saved.
// True when taken over. Errors show "Fehler aufgetreten: ...".
bool BearbeiteTitel(clTitelDef& titel, const Bearbeitungsdialog& dialog);

// Two or more marked titles: asks first, then the dialog with grey boxes;
// after a second question each box left grey keeps the titles' flag, the
// priority is always set; nothing is subscribed again. The title list is
// saved. True when taken over.
bool BearbeiteMarkierteTitel(const std::vector<std::shared_ptr<clTitelDef>>& titel,
                             const Bearbeitungsdialog& dialog);

}  // namespace vqx::TaiPanRTModul
