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
        if (!wahl) return;
        SpeichereDatenpflegeWahl(*wahl, wahl->titelWahl == 1);

        auto lauf = DatenpflegeLauf::Erzeuge(DatenpflegeEigenerTakt);
        if (wahl->titelWahl == 1) {
            lauf->AlleAktivenTitelAktualisieren = true;
            SortiereNachBackfillPrioritaet(Titelsammlung.alle(), lauf->cAktualTitel, false, -99);
        } else {
            std::vector<std::shared_ptr<clTitelDef>> titel;
            for (std::int32_t nr : markiert)
                if (auto t = Titelsammlung.finde(nr)) titel.push_back(t);
            SortiereNachBackfillPrioritaet(titel, lauf->cAktualTitel, true, -99);
        }
        lauf->SchnellerBackfill = wahl->schnell;
        lauf->KursBezahlt = wahl->bezahlt;
        lauf->KursBrief = wahl->brief;
        lauf->KursGeld = wahl->geld;
        lauf->LadeGesamteHistorie = wahl->gesamteHistorie;
        lauf->Startdatum = std::floor(wahl->startTag);
        lauf->StartZeit = wahl->startZeit;
        lauf->EndDatum = wahl->bisAktuell ? 0 : std::floor(wahl->bisTag);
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
