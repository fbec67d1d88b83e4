#pragma once
// The title manager's checks against Tai-Pan RT, without widgets: the name
// refresh adopts the current name of every listed title Tai-Pan RT has
// renamed (and rewrites it in the title's tick-file headers); the clean-up
// marks every listed title whose symbol number Tai-Pan RT no longer knows.
// Both walk the manager's rows, let events run before each row (so the
// recorder goes on and the user can cancel), show their result and hand the
// rows found back to be marked.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "taipan/server/taipanserver.h"

namespace vqx::TaiPanRTModul {

enum class Pruefart { Namen, Bereinigen };

struct Pruefbegleitung {
    // Lets waiting events run; true when the user has confirmed cancelling.
    std::function<bool()> zwischendurch;
    std::function<void()> entmarkiereAlle;
    std::function<void(int zeile)> markiere;
    std::function<void(int zeile, const std::string& name)> neuerName;  // the row's Name column
    std::function<void(int zeile)> fortschritt;  // 1-based row just handled
};

struct Pruefergebnis {
    int anzahl = 0;  // rows marked
    bool abgebrochen = false;
};

// The result text of a check.
std::string Pruefmeldung(Pruefart art, int anzahl, bool abgebrochen);

// Walks `zeilen` (the rows' symbol numbers, in list order) with one security
// object; with `nurAktive` inactive titles are skipped (their rows still
// count for the progress). Shows the result (OK); the name refresh then saves
// the title list when it changed a name.
Pruefergebnis PruefeTitel(Pruefart art, const std::vector<std::int32_t>& zeilen, bool nurAktive,
                          taipan::TPWertpapier& wertpapier, const Pruefbegleitung& begleitung);

}  // namespace vqx::TaiPanRTModul
