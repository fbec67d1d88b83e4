/*
 * Carries a user's maintenance choices from the settings through the options dialog into a started
 * run. Loading turns stored values into a DatenpflegeWahl, the check judges such a choice without
 * changing it, and saving writes it back under the same section. The command at the end ties these
 * together: it refuses while a run exists, asks through the dialog function, saves, sorts the
 * titles, builds the run and starts it. The globals Datenpflege and ManuelleDatenpflegeLaeuft mark
 * the run until the shared cleanup clears them.
 */
#include "taipan/datenpflege/datenpflegeoptionen.h"

#include <cmath>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

std::string lies(const char* schluessel, const char* vorgabe) {
    return registry::lese(AppName, "Datenpflege", schluessel, vorgabe);
}
void schreib(const char* schluessel, const std::string& wert) {
    registry::schreibe(AppName, "Datenpflege", schluessel, wert);
}
// A stored whole number, cut to its whole part; one beyond every whole
// number (1e300) is damaged and the default counts.
std::int64_t ganzzahl(const char* schluessel, const char* vorgabe) {
    double wert = 0;
    try {
        wert = zahlAmAnfang(lies(schluessel, vorgabe));
    } catch (const Laufzeitfehler&) {
        wert = std::nan("");
    }
    // The negated comparison also catches NaN, for which every ordered comparison is false. The
    // bound lies below 2^63 (about 9.22e18), so the cast that follows stays defined.
    if (!(std::fabs(wert) < 9.0e18)) wert = zahlAmAnfang(vorgabe);
    return static_cast<std::int64_t>(wert);
}

}  // namespace

DatenpflegeWahl LadeDatenpflegeWahl(double jetzt) {
    DatenpflegeWahl w;
    const double heute = std::floor(jetzt);
    // The start is stored as a distance in days, so it moves along with today: a stored 3 gives
    // 45007 when loaded on day 45010.
    schritt([&] { w.startTag = std::floor(jetzt - static_cast<double>(ganzzahl("TPStartTage", "0"))); });
    schritt([&] {
        double z = 0;
        // Keeps just the fraction of a day: 1.25 becomes 0.25, and -0.25 becomes 0.75. Text that
        // does not parse leaves the start at midnight.
        if (leseZahl(lies("TPUhrzeit", "0"), z)) w.startZeit = z - std::floor(z);
    });
    schritt([&] {
        // Bit 1 is bezahlt, 2 brief, 4 geld, so a stored 5 selects bezahlt and geld.
        const auto f = ganzzahl("TPFelder", "1");
        w.bezahlt = (f & 1) != 0;
        w.brief = (f & 2) != 0;
        w.geld = (f & 4) != 0;
    });
    schritt([&] { w.titelWahl = ganzzahl("TPTitelWahl", "0") == 1 ? 1 : 0; });
    schritt([&] { w.schnell = zahlAmAnfang(lies("Schnell", "0")) != 0; });
    // The end is not taken from the settings: each load opens with "up to now" and today as the
    // day.
    w.bisAktuell = true;
    w.bisTag = heute;
    return w;
}

// The first check that fails decides the result. Fragen returns before the price kinds and the end
// day are looked at, so after the user agrees the caller has to check again with
// zwoelfWochenBestaetigt set. The whole history skips the limits on the start.
DatenpflegePruefung PruefeDatenpflegeWahl(const DatenpflegeWahl& w, double jetzt, bool zwoelfWochenBestaetigt) {
    DatenpflegePruefung p;
    p.datum = std::floor(w.startTag) + (w.startZeit - std::floor(w.startZeit));
    const double heute = std::floor(jetzt);
    auto abweisen = [&](const char* text) {
        p.art = DatenpflegePruefung::Abweisen;
        p.meldung = text;
        return p;
    };
    if (!w.gesamteHistorie) {
        if (p.datum >= jetzt)
            return abweisen(
                "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der Vergangenheit liegt.");
        if (p.datum < heute - 7300)
            return abweisen(
                "Ungültiges Startdatum/Zeit! Das Startdatum darf höchstens zwanzig Jahre zurück liegen. Die "
                "Tickhistorien gehen in der Regel nicht weiter als bis 2002 zurück.");
        // 84 days are 12 weeks; a start exactly at midnight 84 days ago still passes without a
        // question.
        if (p.datum < heute - 84 && !zwoelfWochenBestaetigt) {
            p.art = DatenpflegePruefung::Fragen;
            p.meldung =
                "Sie starten hiermit einer Datenpflege über mehr als 12 Wochen. Beachten Sie, dass die Datenpflege "
                "über einen solchen Zeitraum lange Zeit dauert und dass es von Ihrem Datenabo sowie vom Titel "
                "abhängt, ab welchem Zeitpunkt Tickdaten geliefert werden.";
            return p;
        }
    }
    if (!w.bezahlt && !w.brief && !w.geld) return abweisen("Wählen Sie bitte mindestens einen Kurstyp aus.");
    // Compares whole days, so an end on the start day itself is accepted whatever the start time.
    if (!w.bisAktuell && std::floor(w.bisTag) < std::floor(w.startTag))
        return abweisen(
            "Die 'Bis'-Einstellung des Zeitraums für die Aktualisierung ist nicht korrekt (darf nicht vor dem "
            "Startzeitpunkt liegen).");
    return p;
}

bool DatenpflegeBesetzt() { return Datenpflege != nullptr || DatenpflegeLaeuft; }

void SpeichereDatenpflegeWahl(const DatenpflegeWahl& w, bool alleAktiven) {
    const double heute = std::floor(oleJetzt());
    // Inverse of the subtraction in LadeDatenpflegeWahl: start 45007 saved on day 45010 is written
    // as 3.
    schreib("TPStartTage", std::to_string(static_cast<std::int64_t>(heute - std::floor(w.startTag))));
    schreib("TPUhrzeit", zahlText(w.startZeit));
    schreib("TPFelder", std::to_string((w.bezahlt ? 1 : 0) + (w.brief ? 2 : 0) + (w.geld ? 4 : 0)));
    // The caller's alleAktiven is stored, not w.titelWahl. The whole-history choice is not stored
    // at all, so it opens switched off next time.
    schreib("TPTitelWahl", alleAktiven ? "1" : "0");
    schreib("DIVOEndDatum", datumText(std::floor(w.bisTag)));
    schreib("DIVOAktualBisAktuell", w.bisAktuell ? "1" : "0");
    schreib("Schnell", w.schnell ? "1" : "0");
}

std::shared_ptr<taipan::DatenpflegeLauf> NeuerDatenpflegeLauf(const DatenpflegeWahl& w,
                                                              std::vector<std::shared_ptr<clTitelDef>> titel,
                                                              bool alleAktiven) {
    auto lauf = taipan::DatenpflegeLauf::Erzeuge(DatenpflegeEigenerTakt);
    lauf->cAktualTitel = std::move(titel);
    lauf->AlleAktivenTitelAktualisieren = alleAktiven;
    lauf->KursBezahlt = w.bezahlt;
    lauf->KursBrief = w.brief;
    lauf->KursGeld = w.geld;
    lauf->Startdatum = std::floor(w.startTag);
    lauf->StartZeit = w.startZeit;
    lauf->LadeGesamteHistorie = w.gesamteHistorie;
    // An EndDatum of 0 stands for "up to now"; bisTag counts only when bisAktuell is off.
    lauf->EndDatum = w.bisAktuell ? 0 : std::floor(w.bisTag);
    lauf->SchnellerBackfill = w.schnell;
    lauf->VomBenutzer = true;
    return lauf;
}

// fertig is called only from the run's end callback, so a refusal, a cancelled dialog or an empty
// title list returns without it.
void DatenpflegeAktiveTitel(bool nachPrioritaet, const DatenpflegeDialog& dialog, std::function<void()> fertig) {
    if (DatenpflegeBesetzt()) {
        ZeigeMeldung("Es läuft bereits eine Datenpflege (automatische Aktualisierung).");
        return;
    }
    if (!nachPrioritaet) {
        bool einer = false;
        for (const auto& t : Titelsammlung.reihe()) einer = einer || t->Aktiv();
        if (!einer) {
            ZeigeMeldung("Es ist kein Titel zur Datenaufzeichnung aktiviert.");
            return;
        }
    }
    // Captures nothing, so the end callback can keep a copy that outlives this call.
    auto aufraeumen = [] {
        schritt([] {
            if (DatenpflegePane.Entferne) DatenpflegePane.Entferne();
        });
        Datenpflege.reset();
        ManuelleDatenpflegeLaeuft = false;
    };
    try {
        DatenpflegeDialogVorbereitung v;
        v.nachPrioritaet = nachPrioritaet;
        v.caption = nachPrioritaet ? "Datenpflege von Titeln ab bestimmter Priorität" : "Datenpflege der aktiven Titel";
        if (nachPrioritaet)
            v.prioritaet = static_cast<std::int32_t>(ganzzahl("BackfillAbPrioritaet", "0"));
        // A missing dialog function counts as cancelled; returning here leaves the stored choices
        // and the queue untouched.
        auto wahl = dialog ? dialog(v) : std::nullopt;
        if (!wahl) return;
        // Lies below the slider's range of -5 .. 5.
        std::int16_t mindest = -99;
        if (nachPrioritaet) {
            schreib("BackfillAbPrioritaet", std::to_string(wahl->prioritaet));
            mindest = static_cast<std::int16_t>(wahl->prioritaet);
        }
        SpeichereDatenpflegeWahl(*wahl, true);

        DatenpflegeWarteschlange.clear();
        std::vector<std::shared_ptr<clTitelDef>> titel;
        SortiereNachBackfillPrioritaet(Titelsammlung.alle(), titel, nachPrioritaet, mindest);
        if (titel.empty()) {
            if (nachPrioritaet) ZeigeMeldung("Es sind keine Titel der gewählten Backfill-Priorität vohanden.");
            aufraeumen();
            return;
        }
        auto lauf = NeuerDatenpflegeLauf(*wahl, std::move(titel), true);
        // Flag and pointer are set before the start, so DatenpflegeBesetzt already refuses a
        // second run while this one is being shown.
        ManuelleDatenpflegeLaeuft = true;
        NeueStatusMeldung("Datenpflege aktiver Titel gestartet", false);
        Datenpflege = lauf;
        if (DatenpflegePane.Zeige) DatenpflegePane.Zeige(DatenpflegePaneTitel(oleJetzt()), lauf);
        // Has to be set before StarteBackfill, or a run that ends at once would miss its cleanup.
        // The ignored argument tells whether the run was cancelled, so fertig follows a cancelled
        // run too. It comes after the cleanup and finds Datenpflege empty.
        lauf->setzeBeiEnde([aufraeumen, fertig = std::move(fertig)](bool) {
            NeueStatusMeldung("Datenpflege beendet", false);
            aufraeumen();
            if (fertig) fertig();
        });
        lauf->StarteBackfill();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + std::string(e.what()));
        // The local copy keeps the run alive during Entlade. Its callback is removed first, so
        // unloading cannot trigger the cleanup a second time or call fertig.
        if (auto l = Datenpflege) {
            l->setzeBeiEnde({});
            l->Entlade();
        }
        aufraeumen();
    }
}

}  // namespace vqx::TaiPanRTModul
