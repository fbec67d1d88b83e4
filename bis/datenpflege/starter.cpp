/*
 * Builds and starts back-fill runs: one from the stored recording end, one for the active titles,
 * one for the marked titles in a modal window. A start claims the single slot in automatik(),
 * fills the run's title queue through StarteDatenpflege, sets start and callbacks, and only then
 * calls InitKurspflege. The receive loop's hooks look the run up in that slot on every call, and
 * raeumeAuf empties it when the run ends. The remaining functions turn the dialog's choice into
 * registry values and back, and check it.
 */
#include "bis/datenpflege/starter.h"

#include <algorithm>
#include <cmath>

#include "bis/modul.h"
#include "bis/titeldef.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {
// Only the weekday decides: no holiday calendar is consulted, so a public holiday on a weekday
// counts as a trading day.
bool handelstag(std::int64_t tag) {
    const int w = wochentag(static_cast<double>(tag));
    return w != 1 && w != 7;
}

// The local start of the repeated hour a stamp lies in (the stamp itself
// where it lies in none).
double beginnDerFalte(double ole) {
    if (wiederholteSekunden(ole) <= 0) return ole;
    const WiederholteStunde w = wiederholteStunde(ole);
    // `w.von` counts seconds from midnight: 7200 gives 02:00 of the stamp's day. The minimum keeps
    // the result from ever lying after the stamp.
    return w.bis > 0 ? std::min(ole, std::floor(ole) + w.von / 86400.0) : ole;
}
}  // namespace

namespace Hauptmodul {

void StarteDatenpflege(const std::vector<std::shared_ptr<clTitelDef>>& quelle,
                       std::deque<std::string>& ziel, bool alle) {
    // One bucket per priority from -5 to 5, at index priority + 5.
    std::vector<std::string> stufen[11];
    for (const auto& t : quelle) {
        if (!t || !(alle || t->Aktiv())) continue;
        if (t->TitelIDText().empty())
            t->TitelID = Wert::text(
                M::BildeTitelschluessel(Wert::text(t->WKN).alsGanz32(), t->Handelsplatz.alsGanz32(),
                                        t->ExpireDatum.alsGanz32(), t->ExpirePreis.alsGanz32()));
        // Without the clamp a priority outside the range would index past the buckets. A 9 lands
        // in bucket 10 together with the 5s, a -7 in bucket 0.
        const int p = std::clamp<int>(t->BackfillPrioritaet, -5, 5);
        stufen[p + 5].push_back(t->TitelIDText());
    }
    // Only appends: entries already in `ziel` stay in front, and a key that occurs twice is queued
    // twice.
    for (int p = 10; p >= 0; --p)
        for (const auto& s : stufen[p]) ziel.push_back(s);
}

double AutoStartzeit(double letztesEnde, double jetzt) {
    int gezaehlt = 0;
    // Counts back from today, today included. On a Wednesday with an end last Thursday: Wednesday
    // 1, Tuesday 2, Monday 3, so Monday 00:00. An end on Tuesday gives only two and is returned as
    // it is. An end on Monday 15:00 also gives Monday 00:00, so the result can lie before the
    // stored end.
    for (std::int64_t tag = oleTage(jetzt); tag >= oleTage(letztesEnde); --tag) {
        if (!handelstag(tag)) continue;
        if (++gezaehlt == 3) return static_cast<double>(tag);
    }
    return letztesEnde;
}

namespace {
// The one run of the program, whichever starter made it.
struct Automatik {
    // Set from a start until raeumeAuf; while it is set, the starters refuse another run.
    std::shared_ptr<Datenpflegelauf> lauf;
    std::shared_ptr<Datenpflegelauf> beendet;  // kept until the next start
    std::function<void()> fertig;
    std::function<void()> entferne;  // where the starter showed it
};
Automatik& automatik() {
    static Automatik a;
    return a;
}

// Ends the slot's use. Both callbacks are moved out and their members emptied before they are
// called, so a callback that starts the next run finds the slot free and what it stores there is
// not wiped afterwards.
void raeumeAuf() {
    auto& a = automatik();
    auto entferne = std::move(a.entferne);
    a.entferne = nullptr;
    if (entferne) schritt([&] { entferne(); });
    auto fertig = std::move(a.fertig);
    a.fertig = nullptr;
    // The run may be the caller: it goes once its last step has returned.
    if (a.lauf) {
        // The parked run must not report its end a second time, nor draw into a form that has just
        // been removed.
        a.lauf->Beendet = nullptr;
        a.lauf->anzeige = {};
        a.beendet = std::move(a.lauf);
    }
    // Last on purpose: LaufenderLauf already gives null here, so `fertig` may start another run.
    if (fertig) fertig();
}
}  // namespace

// A borrowed pointer. Code that hands events to the run copies the shared pointer instead, since
// the run can end during the call.
Datenpflegelauf* LaufenderLauf() { return automatik().lauf.get(); }

void VerbindeDatenpflegeMitEmpfang() {
    // The hooks capture no run and ask the slot each time, so connecting them once serves later
    // runs too.
    M::Hauptfenster.DatenpflegeSichtbar = [] {
        return LaufenderLauf() != nullptr && M::DatenpflegeLaeuft;
    };
    M::Hauptfenster.WerteTickantwortAus = [](const std::uint8_t* d, std::int32_t n) {
        // Held while it works: its events may end it and start the next run.
        if (auto l = automatik().lauf) l->WerteTickantwortAus(d, n);
    };
    M::Hauptfenster.DatenpflegeTakt = [] {
        if (auto l = automatik().lauf) l->Takt();
    };
}

double LeseLastEnd() {
    return zahlAmAnfang(registry::lese(M::AppName, "Datenpflege", "BISLastEnd", "0"));
}

bool StarteAutoDatenpflege(double start, std::function<void()> fertig) {
    auto& a = automatik();
    // On this refusal `fertig` is dropped uncalled; the return value is the caller's only sign.
    if (a.lauf || M::DatenpflegeLaeuft) return false;
    try {
        double ende = 0;  // the gap's start as stored, before the bound
        if (start == 0) {
            ende = LeseLastEnd();
            if (ende == 0) return false;
            M::LetzteTickzeit = ende;
            // Stored as the end until the run has filled it for every title.
            M::LastEnd.oeffneLuecke(ende);
            // Only `start` moves from here on. `ende` keeps the stored value, because the gap was
            // opened under it and beginneNachtrag below must name the same one.
            start = AutoStartzeit(ende, oleJetzt());
            // A stored end in the repeated hour: a later run's live records
            // of its second pass may follow the stored ones without their
            // stamps stepping back. History from the hour's start covers
            // both passes there, so the merge tells each stored record's
            // pass by what history holds, not by the stamp alone.
            start = std::min(start, beginnDerFalte(ende));
        }
        a.beendet.reset();
        a.lauf = std::make_shared<Datenpflegelauf>();
        a.fertig = std::move(fertig);
        a.entferne = DatenpflegeFenster.Entferne;
        Datenpflegelauf& lauf = *a.lauf;
        StarteDatenpflege(M::Titelsammlung.reihe(), lauf.cAktualTitel, false);
        // With a start given by the caller `ende` is still 0 and no gap is tracked. The queue has
        // to be filled by now, as its titles are the ones the gap waits for; both callbacks keep
        // their own copy of `luecken`.
        if (ende != 0) {
            const auto luecken = M::LastEnd.beginneNachtrag(
                ende, std::vector<std::string>(lauf.cAktualTitel.begin(), lauf.cAktualTitel.end()));
            lauf.TitelFertig = [luecken](const std::string& titel) { M::LastEnd.titelFertig(luecken, titel); };
            lauf.TitelBis = [luecken](const std::string& titel, double bis) { M::LastEnd.titelBis(luecken, titel, bis); };
        }
        // No active title: the slot is emptied before `f` runs, for the same reason as in
        // raeumeAuf, and the result is still true because `fertig` has been served.
        if (lauf.cAktualTitel.empty()) {
            a.lauf.reset();
            a.entferne = nullptr;
            auto f = std::move(a.fertig);
            a.fertig = nullptr;
            if (f) f();
            return true;
        }
        if (DatenpflegeFenster.Zeige) DatenpflegeFenster.Zeige(lauf);
        lauf.Startdatum = start;
        lauf.AktiveTitelBackfill = true;
        lauf.Automatisch = true;
        // Set before InitKurspflege, so that a run ending inside that call is cleaned up as well.
        lauf.Beendet = [] {
            M::NeueStatusMeldung("Backfill beendet", true);
            raeumeAuf();
        };
        lauf.InitKurspflege();
    } catch (const std::exception& f) {
        M::NeueStatusMeldung("Fehler aufgetreten: " + Fehlertext(f), true);  // unattended: no box
        raeumeAuf();
    }
    return true;
}

void EntladeDatenpflege() {
    if (auto* l = LaufenderLauf()) l->UpdateAbbruch();
    // Cleared even when the slot is empty, since a flag left standing would make every starter
    // refuse.
    M::DatenpflegeLaeuft = false;
}

DatenpflegeWahl LeseDatenpflegeWahl(double jetzt) {
    DatenpflegeWahl w;
    const auto lese = [](const char* schluessel, const char* vorgabe) {
        return registry::lese(M::AppName, "Datenpflege", schluessel, vorgabe);
    };
    std::int32_t felder = 1;
    bool gelesen = true;
    try {
        felder = leseGanzzahl(lese("BISFelder", "1"));
    } catch (const std::exception&) {
        // An unreadable field value keeps the default 1 (`bezahlt` only) and also discards the
        // stored time and days below.
        gelesen = false;
    }
    // One bit per box: 5 is 1 + 4, so `bezahlt` and `geld`.
    w.bezahlt = felder & 1;
    w.brief = felder & 2;
    w.geld = felder & 4;
    w.openInt = felder & 8;
    // The time's default is no number: a missing time falls back as a whole.
    double zeit = 0, tage = 0;
    gelesen = leseZahl(lese("BISStartZeit", "06:00:00"), zeit) && gelesen;
    gelesen = leseZahl(lese("BISStartTage", "0"), tage) && gelesen;
    if (gelesen && zeit >= 0 && zeit < 1 && tage >= 0 && tage < 100000) {
        // The start is kept as days back from today, so it moves along with the calendar. With
        // `jetzt` 46000.6, `tage` 2 and `zeit` 0.25 the result is 45998.25, two days ago at 06:00.
        w.datum = static_cast<double>(oleTage(jetzt - std::floor(tage))) + zeit;
    } else {
        w.datum = static_cast<double>(oleTage(jetzt)) + oleZeit(6, 0, 0);
    }
    return w;
}

void SpeichereDatenpflegeWahl(const DatenpflegeWahl& w, double jetzt) {
    const auto schreibe = [](const char* schluessel, const std::string& wert) {
        schritt([&] { registry::schreibe(M::AppName, "Datenpflege", schluessel, wert); });
    };
    // The same bits LeseDatenpflegeWahl tests; change both together.
    const int felder =
        (w.bezahlt ? 1 : 0) + (w.brief ? 2 : 0) + (w.geld ? 4 : 0) + (w.openInt ? 8 : 0);
    const std::int64_t tag = oleTage(w.datum);
    schreibe("BISFelder", std::to_string(felder));
    schreibe("BISStartZeit", zahlText(w.datum - static_cast<double>(tag)));
    // For 45998.25 saved at 46000.6 this writes 2, and the line above 0.25. A start on a later day
    // than today would give a negative number, which the reader answers with today at 06:00.
    schreibe("BISStartTage", std::to_string(oleTage(jetzt) - tag));
}

namespace {
bool laeuftSchon() { return automatik().lauf != nullptr || M::DatenpflegeLaeuft; }

// A fresh run in the program's one place for it.
Datenpflegelauf& neuerLauf(std::function<void()> fertig, std::function<void()> entferne) {
    auto& a = automatik();
    a.beendet.reset();
    a.lauf = std::make_shared<Datenpflegelauf>();
    a.fertig = std::move(fertig);
    a.entferne = std::move(entferne);
    return *a.lauf;
}
}  // namespace

void DatenpflegeAktiveTitel(const DatenpflegeDialog& dialog, std::function<void()> fertig) {
    if (laeuftSchon()) {
        ZeigeMeldung("Es läuft bereits eine Datenpflege (automatische Aktualisierung).",
                     meldung::OK);
        if (fertig) fertig();
        return;
    }
    bool gestartet = false;
    try {
        bool aktive = false;
        for (const auto& t : M::Titelsammlung.reihe()) aktive = aktive || t->Aktiv();
        // Only a notice: the dialog still follows, and its choice is still saved.
        if (!aktive)
            ZeigeMeldung("Es sind keine Titel zur Datenaufzeichnung aktiviert.", meldung::OK);
        // The boxes are locked here, and only the date of the choice is passed on to the run. An
        // empty `dialog` counts as cancelled.
        const auto wahl = dialog ? dialog("Datenpflege der aktiven Titel", false) : std::nullopt;
        if (!wahl) {
            if (fertig) fertig();
            return;
        }
        SpeichereDatenpflegeWahl(*wahl, oleJetzt());
        // Captures a copy of `fertig`, as the original is still needed below when the run does not
        // get going.
        auto ende = [fertig] {
            M::NeueStatusMeldung("Datenpflege beendet");
            if (fertig) fertig();
        };
        Datenpflegelauf& lauf = neuerLauf(ende, DatenpflegeFenster.Entferne);
        lauf.AktiveTitelBackfill = true;
        StarteDatenpflege(M::Titelsammlung.reihe(), lauf.cAktualTitel, false);
        lauf.Startdatum = wahl->datum;
        lauf.Beendet = [] { raeumeAuf(); };
        const bool titel = !lauf.cAktualTitel.empty();
        if (titel && DatenpflegeFenster.Zeige) DatenpflegeFenster.Zeige(lauf);
        // Without titles the run only says so in the status log.
        gestartet =
            lauf.InitKurspflege() && titel && automatik().lauf != nullptr && M::DatenpflegeLaeuft;
        if (gestartet) {
            M::NeueStatusMeldung("Datenpflege aktiver Titel gestartet");
            if (DatenpflegeFenster.Titel)
                DatenpflegeFenster.Titel("Datenpflege (gestartet " + datumZeitText(oleJetzt()) +
                                         ")");
        }
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
        gestartet = false;
    }
    // If the run already ended inside InitKurspflege, raeumeAuf has emptied the slot and called
    // `fertig`, and this block is skipped. A run still in the slot never got going.
    if (!gestartet && automatik().lauf) {
        // Nothing goes on: the form goes, and the flag with it.
        auto& a = automatik();
        a.lauf->Beendet = nullptr;
        // Dropped so that raeumeAuf does not log "Datenpflege beendet" for a run that never
        // started; `fertig` is called directly once the flag is down.
        a.fertig = nullptr;
        raeumeAuf();
        M::DatenpflegeLaeuft = false;
        if (fertig) fertig();
    }
}

void DatenpflegeMarkierteTitel(std::size_t zeilen,
                               const std::vector<std::shared_ptr<clTitelDef>>& markiert,
                               const DatenpflegeDialog& dialog, const DatenpflegeModal& modal) {
    if (zeilen == 0) {
        ZeigeMeldung(
            "Wählen Sie zunächst unter 'Titelauswahl' die gewünschten Titel zur Aufzeichnung aus.",
            meldung::OK);
        return;
    }
    if (laeuftSchon()) {
        ZeigeMeldung("Es läuft bereits eine Datenpflege.", meldung::OK);
        return;
    }
    try {
        const auto wahl = dialog ? dialog("Datenpflege der markierten Titel", true) : std::nullopt;
        if (!wahl) return;
        SpeichereDatenpflegeWahl(*wahl, oleJetzt());
        // No callbacks: `modal` owns the window, and this function itself returns after the end.
        Datenpflegelauf& lauf = neuerLauf({}, {});
        lauf.KursBezahlt = wahl->bezahlt;
        lauf.KursBrief = wahl->brief;
        lauf.KursGeld = wahl->geld;
        lauf.KursOpenInt = wahl->openInt;
        lauf.Startdatum = wahl->datum;
        // True takes inactive titles too, as the marking alone decides here.
        StarteDatenpflege(markiert, lauf.cAktualTitel, true);
        lauf.Beendet = [] { raeumeAuf(); };
        const auto starte = [&lauf] { return lauf.InitKurspflege() && M::DatenpflegeLaeuft; };
        // Blocks until the window has gone, which is why `starte` may hold `lauf` by reference.
        // Without a `modal` nothing starts and the run is discarded below.
        if (modal) modal(lauf, starte);
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
    }
    // The modal window has gone: a run that did not end by itself ends here.
    auto& a = automatik();
    if (a.lauf) {
        // Must come before UpdateAbbruch: a reported end would call raeumeAuf and empty `a.lauf`
        // while it is still in use here.
        a.lauf->Beendet = nullptr;
        if (a.lauf.get() && M::DatenpflegeLaeuft) a.lauf->UpdateAbbruch();
        raeumeAuf();
    }
    M::DatenpflegeLaeuft = false;
}

}  // namespace Hauptmodul

DatenpflegeOptionenPruefung PruefeDatenpflegeOptionen(bool bezahlt, bool brief, bool geld,
                                                      double datum, double jetzt) {
    DatenpflegeOptionenPruefung r;
    // Open interest is not among the parameters, so a choice of that alone is refused.
    if (!bezahlt && !brief && !geld) {
        r.meldung = "Wählen Sie bitte mindestens einen Kurstyp aus.";
        return r;
    }
    // A start equal to now is refused too.
    if (datum >= jetzt) {
        r.meldung =
            "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der "
            "Vergangenheit liegt.";
        return r;
    }
    // From the start's day (rounded, halves to even) to today.
    const auto ab = static_cast<std::int64_t>(std::nearbyint(datum));
    // The rounding moves an afternoon start to the next day. On a Thursday, a start on Monday
    // 18:00 counts Tuesday to Thursday, 3 days and no question; Monday 06:00 counts 4 and asks.
    int tage = 0;
    for (std::int64_t tag = ab; tag <= oleTage(jetzt); ++tag)
        if (handelstag(tag)) ++tage;
    r.frage = tage > 3;
    return r;
}

}  // namespace vqx::bis
