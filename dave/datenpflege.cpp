#include "dave/datenpflege.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/datenpflegereihe.h"
#include "dave/modul.h"
#include "dave/protokoll.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::dave::DaveModul {

namespace {

std::shared_ptr<Datenpflegefenster> g_fenster;
// A follow-up run planned for the next turn of events, and the unloads so
// far: one planned before an unload does not start after it.
bool g_anschlussGeplant = false;
unsigned g_entladungen = 0;

bool laeuftSchon() {
    bool sichtbar = false;
    if (g_fenster) schritt([&] { sichtbar = g_fenster->Sichtbar(); });
    return sichtbar || DatenpflegeLaeuft;
}

// DaveLastEnd as stored; 0 when there is none or it is no number.
double gespeichertesEnde() {
    const double ende = LeseDaveZahl(Lese("Datenpflege", "DaveLastEnd", "0"));
    return std::isfinite(ende) ? ende : 0;
}

std::vector<std::shared_ptr<clTitelobjekt>> aktiveNachPrioritaet() {
    std::vector<std::shared_ptr<clTitelobjekt>> titel;
    SortiereNachBackfillPrioritaet(Titelsammlung.reihe(), titel, false);
    return titel;
}

// The end of a run, whatever way it went: the log line, the pane and the
// form go. The form is freed once the event loop has it back, since its own
// handler may be the caller.
void raeumeAuf(const char* zeile, bool fett, const Datenpflegebilanz& bilanz = {}) {
    schritt([&] { NeueStatusMeldung(Endzeile(zeile, bilanz), fett); });
    if (Datenpflegeanbindung.EntfernePane) schritt([] { Datenpflegeanbindung.EntfernePane(); });
    if (g_fenster) spaeterFreigeben(std::move(g_fenster));
    g_fenster.reset();
}

// Creates the form, shows it in pane 2 and starts the run.
void starte(const Datenpflegeauftrag& auftrag, Datenpflegeende ende) {
    if (!Datenpflegeanbindung.ErzeugeFenster)
        throw Laufzeitfehler(fehlernr::DateiNichtGefunden,
                             "Die Datenpflege steht in diesem Programm nicht zur Verfügung");
    g_fenster = Datenpflegeanbindung.ErzeugeFenster();
    if (!g_fenster) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
    if (Datenpflegeanbindung.ZeigeInPane) Datenpflegeanbindung.ZeigeInPane(*g_fenster);
    g_fenster->StarteBackfill(auftrag, std::move(ende));
}

}  // namespace

Datenpflegefenster* LaufendesDatenpflegefenster() { return g_fenster.get(); }

void EntladeDatenpflege() {
    // Taken out first: the run's end, called from the form's unload, finds
    // nothing left to free.
    auto fenster = std::move(g_fenster);
    g_fenster.reset();
    fenster.reset();
    ++g_entladungen;
    g_anschlussGeplant = false;
}

std::string Endzeile(const std::string& zeile, const Datenpflegebilanz& bilanz) {
    if (bilanz.fremdeZeilen == 0) return zeile;
    return zeile + " (" + std::to_string(bilanz.fremdeZeilen) +
           (bilanz.fremdeZeilen == 1 ? " Historienzeile" : " Historienzeilen") +
           " für andere Titel verworfen)";
}

std::string DaveZahltext(double wert) { return ersetzeAlle(zahlText(wert), ",", "."); }

double LeseDaveZahl(std::string_view text) {
    return zahlAmAnfang(ersetzeAlle(std::string(text), ",", "."));
}

Datenpflegewahl LeseDatenpflegeWahl() {
    Datenpflegewahl w;
    w.Datum = oleHeute();
    double zeit = LeseDaveZahl(Lese("Datenpflege", "DaveUhrzeit", "0"));
    if (!std::isfinite(zeit)) zeit = 0;
    w.Zeit = oleTagesanteil(zeit);
    std::int32_t felder = 1;
    try {
        felder = leseGanzzahl(Lese("Datenpflege", "DaveFelder", "1"));
    } catch (const std::exception&) {
    }
    w.Bezahlt = (felder & 1) != 0;
    w.GeldBrief = (felder & 2) != 0;
    return w;
}

std::optional<std::string> PruefeDatenpflegeOptionen(double datum, double jetzt, bool bezahlt,
                                                     bool geldBrief) {
    if (!(datum < jetzt))
        return "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der "
               "Vergangenheit liegt.";
    if (!bezahlt && !geldBrief)
        return "Wählen Sie bitte mindestens einen Kurstyp für die Datenpflege aus.";
    return std::nullopt;
}

bool StarteAutoDatenpflege(double Startzeit, std::function<void(bool)> fertig) {
    if (laeuftSchon()) return false;
    try {
        if (Startzeit == 0) {
            const double ende = gespeichertesEnde();
            if (ende == 0) return false;
            Startzeit = ende;
            LetzterLivestempel = ende;
        }
        Datenpflegeauftrag auftrag;
        auftrag.cAktualTitel = aktiveNachPrioritaet();
        if (!auftrag.cAktualTitel.empty() && !Datenpflegeanbindung.ErzeugeFenster) {
            NeueStatusMeldung(
                "Backfill nicht möglich: die Datenpflege steht in diesem Programm nicht zur "
                "Verfügung");
            return false;
        }
        std::vector<std::string> schluessel;
        for (const auto& t : auftrag.cAktualTitel)
            schluessel.push_back(clTitelobjekt::Schluessel(t->Symbol, t->Börsenplatz));
        const auto luecken = Aufzeichnungsstand.beginneNachtrag(Startzeit, schluessel);
        // A few minutes of overlap, except right after midnight.
        // (Three minutes as instants: across a change of the clock the local
        // time three minutes back may not exist or may name two instants.)
        if (teileAusOle(Startzeit).stunde > 1) Startzeit = oleVerschoben(Startzeit, -180);
        NeueStatusMeldung("Backfill ab " + datumZeitText(Startzeit) + " gestartet", true);
        auftrag.IsManuelleDatenpflege = false;
        // History for a span the platform's time has not reached yet is
        // empty for now, not for good: such a run closes no gap.
        auftrag.Luecken = Quellzeitlauf.inDerZukunft(Startzeit) ? 0 : luecken;
        auftrag.AutoDatenPflegeStart = Startzeit;
        auftrag.Rahmenlos = true;
        if (auftrag.cAktualTitel.empty()) {
            raeumeAuf("Backfill beendet", true);
            if (fertig) fertig(true);
            return true;
        }
        starte(auftrag, [fertig](const Datenpflegebilanz& b) {
            raeumeAuf("Backfill beendet", true, b);
            PlaneAnschlussdatenpflege();
            if (fertig) fertig(true);
        });
        return true;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    raeumeAuf("Backfill beendet", true);
    return false;
}

void StarteAnschlussdatenpflege() {
    if (laeuftSchon()) return;
    try {
        // The waiting titles of one gap's run whose stream has begun, in
        // back-fill priority: one run asks each from the earliest end.
        std::vector<std::shared_ptr<clTitelobjekt>> titel;
        Aufzeichnungsende::Lauf lauf = 0;
        double ab = 0;
        for (const auto& t : aktiveNachPrioritaet()) {
            const auto& a = t->HistorieVorDemStrom;
            if (!a || !t->Abonniert() || !t->Naht(kursart::Bezahlt).liveBegonnen()) continue;
            if (titel.empty()) {
                lauf = a->lauf;
                ab = a->ab;
            } else if (a->lauf != lauf) {
                continue;  // the next run takes it
            }
            ab = std::min(ab, a->ab);
            titel.push_back(t);
        }
        if (titel.empty()) return;
        if (!Datenpflegeanbindung.ErzeugeFenster) return;
        std::string namen;
        constexpr std::size_t Hoechstens = 10;
        for (std::size_t i = 0; i < titel.size() && i < Hoechstens; ++i) {
            titel[i]->HistorieVorDemStrom.reset();
            namen += (i ? ", " : "") + ErmittleDateiname(*titel[i], kursart::OhneDatei);
        }
        for (std::size_t i = Hoechstens; i < titel.size(); ++i) titel[i]->HistorieVorDemStrom.reset();
        if (titel.size() > Hoechstens) namen += " und " + std::to_string(titel.size() - Hoechstens) + " weitere";
        NeueStatusMeldung("Backfill ab " + datumZeitText(ab) + " gestartet (" + namen +
                              ": der Live-Strom begann nach der Historie)",
                          true);
        Datenpflegeauftrag auftrag;
        auftrag.IsManuelleDatenpflege = false;
        auftrag.Luecken = lauf;
        auftrag.AutoDatenPflegeStart = ab;
        auftrag.Rahmenlos = true;
        auftrag.cAktualTitel = std::move(titel);
        starte(auftrag, [](const Datenpflegebilanz& b) {
            raeumeAuf("Backfill beendet", true, b);
            PlaneAnschlussdatenpflege();
        });
        return;
    } catch (const std::exception& e) {
        NeueStatusMeldung("Fehler aufgetreten: " + Fehlertext(e), true);
    }
    raeumeAuf("Backfill beendet", true);
}

void PlaneAnschlussdatenpflege() {
    if (g_anschlussGeplant) return;
    g_anschlussGeplant = true;
    QTimer::singleShot(0, [entladungen = g_entladungen] {
        if (entladungen != g_entladungen) return;
        g_anschlussGeplant = false;
        StarteAnschlussdatenpflege();
    });
}

void StarteDatenpflegeDesStarts(bool verbunden) {
    if (!Optionen.AutoDatenpflege) {
        DatenpflegeDesStartsOffen = false;
        return;
    }
    if (!verbunden) {
        if (!DatenpflegeDesStartsOffen)
            NeueStatusMeldung("Datenpflege beim Programmstart wartet auf die Verbindung zu sino MX-PRO");
        DatenpflegeDesStartsOffen = true;
        return;
    }
    DatenpflegeDesStartsOffen = false;
    if (!StarteAutoDatenpflege(0) && laeuftSchon()) DatenpflegeDesStartsOffen = true;
}

void OeffneLueckeBisZumStart() {
    if (Optionen.AutoDatenpflege) Aufzeichnungsstand.oeffneLuecke(gespeichertesEnde());
}

void SpeichereAufzeichnungsende() {
    const double ende = Aufzeichnungsstand.zuSpeichern(LetzterLivestempel);
    if (ende > 0) Schreibe("Datenpflege", "DaveLastEnd", DaveZahltext(ende));
}

void DatenpflegeAktiveTitel() {
    if (laeuftSchon()) {
        ZeigeMeldung("Es läuft bereits eine Datenpflege (automatische Aktualisierung).",
                     meldung::OK);
        return;
    }
    try {
        bool aktiv = false;
        for (const auto& t : Titelsammlung.reihe()) aktiv = aktiv || t->Aktiv();
        if (!aktiv) {
            ZeigeMeldung("Es sind keine Titel zur Datenaufzeichnung aktiviert.", meldung::OK);
            return;
        }
        if (!Datenpflegeanbindung.Optionsdialog) return;
        const auto wahl = Datenpflegeanbindung.Optionsdialog();
        if (!wahl) return;
        Schreibe("Datenpflege", "DaveStartTage",
                 std::to_string(oleTage(oleHeute()) - oleTage(wahl->Datum)));
        Schreibe("Datenpflege", "DaveUhrzeit", DaveZahltext(oleTagesanteil(wahl->Zeit)));
        Schreibe("Datenpflege", "DaveFelder",
                 std::to_string((wahl->Bezahlt ? 1 : 0) + 2 * (wahl->GeldBrief ? 1 : 0)));

        Datenpflegeauftrag auftrag;
        auftrag.Rahmenlos = false;
        auftrag.AlleAktivenTitelAktualisieren = true;
        auftrag.cAktualTitel = aktiveNachPrioritaet();
        auftrag.KursBezahlt = wahl->Bezahlt;
        auftrag.KursGeldBrief = wahl->GeldBrief;
        // Today at the chosen time; the picker's date is ignored here.
        auftrag.Startdatum = oleHeute() + oleTagesanteil(wahl->Zeit);
        auftrag.IsManuelleDatenpflege = true;
        if (!auftrag.cAktualTitel.empty()) {
            NeueStatusMeldung("Datenpflege aktiver Titel gestartet");
            starte(auftrag, [](const Datenpflegebilanz& b) {
                raeumeAuf("Datenpflege beendet", false, b);
                PlaneAnschlussdatenpflege();
            });
            return;
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    raeumeAuf("Datenpflege beendet", false);
}

}  // namespace vqx::dave::DaveModul
