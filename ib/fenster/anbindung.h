#pragma once
// What rec_ib's main window calls in rooms that are not its own. Each hook may
// be empty: the command behind it then stays disabled (menu and tray).
#include <functional>
#include <string>

#include "recorder/anbindung.h"

namespace vqx {

struct Hauptfensterbefehle {
    // 1020 and the tray's "Titelauswahl": shows the title wizard FrmTitelauswahl
    // modally and returns when it has closed (the window does the rest).
    std::function<void()> ZeigeTitelauswahl;
    // 1021 and the tray's "Verwaltung": shows the title manager modally.
    std::function<void()> ZeigeTitelverwaltung;
    // 1022: the tick-file chooser and the viewer, the whole command.
    std::function<void()> OeffneDateninspektor;
    // 1038: shows the tabular contract editor modally.
    std::function<void()> ZeigeKontrakttabelle;
    // 1028: IBModul.ZeigeEinstellungen, the settings dialog.
    std::function<void()> ZeigeEinstellungen;
    // 1037: the back-fill of all active titles.
    std::function<void()> DatenpflegeAktiveTitel;
    // The clock synchronisation's time-server query.
    std::function<void()> AtomZeitAbfrage;
};

}  // namespace vqx
