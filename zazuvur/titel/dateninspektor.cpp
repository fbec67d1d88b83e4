/*
 * Starts the shared tick-file picker and hands the chosen file to the data inspector's hook.
 */
#include "zazuvur/titel/dateninspektor.h"

#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "zazuvur/modul.h"

namespace vqx::zazuvur {

void ZazuvurModul::OeffneDateninspektor(QWidget* fenster) {
    OeffneTickdateiAusOrdner(
        fenster, Tickdateiordner, Datenordner,
        [](const std::string& datei, QWidget* w) {
            // The hook may be unset; the choice then opens nothing.
            if (IBModul::ShowDateninspektor) IBModul::ShowDateninspektor(datei, w);
        },
        true, 600, 420);
}

}  // namespace vqx::zazuvur
