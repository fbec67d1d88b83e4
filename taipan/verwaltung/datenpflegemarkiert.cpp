/*
 * Carries one manual maintenance run from the options dialog to its end. The choices are saved,
 * the titles sorted, and the run is published in the global Datenpflege before the modal window
 * takes over; control comes back when the window returns. Success and failure both end in the same
 * clean-up, which clears the globals that block a second run.
 */
#include "taipan/verwaltung/datenpflegemarkiert.h"

#include "platform/fehler.h"
#include "taipan/datenpflege/datenpflege.h"
#include "platform/meldung.h"
#include "platform/uhr.h"
#include "taipan/modul.h"

#include <cmath>

namespace vqx::TaiPanRTModul {

void DatenpflegeMarkierteTitel(const std::vector<std::int32_t>& markiert, const DatenpflegeDialog& dialog,
                               const DatenpflegeFenster& fenster) {
    const bool sichtbar = Hauptfenster.DatenpflegeFensterSichtbar && Hauptfenster.DatenpflegeFensterSichtbar();
    // Returns before the clean-up can be reached, since that would unload and drop the run already
    // going.
    if (sichtbar || DatenpflegeLaeuft || Datenpflege) {
        ZeigeMeldung("Es läuft bereits eine Datenpflege (Anzeige im Hauptfenster).", meldung::OK);
        return;
    }
    auto aufraeumen = [] {
        if (auto l = Datenpflege) {
            // A window that failed before the end leaves nothing running.
            l->setzeBeiEnde({});
            if (l->Laeuft()) l->Entlade();
        }
        Datenpflege.reset();
        ManuelleDatenpflegeLaeuft = false;
    };
    try {
        DatenpflegeDialogVorbereitung v;
        v.caption = "Datenpflege";
        v.markierteTitel = true;
        const auto wahl = dialog ? dialog(v) : std::nullopt;
        // A missing dialog counts as cancelled. Nothing global has been set yet, so no clean-up is
        // needed.
        if (!wahl) return;
        SpeichereDatenpflegeWahl(*wahl, wahl->titelWahl == 1);

        std::vector<std::shared_ptr<clTitelDef>> reihe;
        if (wahl->titelWahl == 1) {
            SortiereNachBackfillPrioritaet(Titelsammlung.alle(), reihe, false, -99);
        } else {
            std::vector<std::shared_ptr<clTitelDef>> titel;
            for (std::int32_t nr : markiert)
                if (auto t = Titelsammlung.finde(nr)) titel.push_back(t);
            SortiereNachBackfillPrioritaet(titel, reihe, true, -99);
        }
        auto lauf = NeuerDatenpflegeLauf(*wahl, std::move(reihe), wahl->titelWahl == 1);
        ManuelleDatenpflegeLaeuft = true;
        Datenpflege = lauf;
        if (fenster) fenster(lauf, DatenpflegePaneTitel(oleJetzt()));
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler aufgetreten: " + f.beschreibung(), meldung::OK);
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + f.what(), meldung::OK);
    }
    aufraeumen();
}

}  // namespace vqx::TaiPanRTModul
