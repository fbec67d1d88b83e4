#include "ib/backfill/datenpflege.h"

#include <QCheckBox>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/kern/optionen.h"
#include "ib/backfill/frmDatenpflegeOptionen.h"
#include "ib/feed/ibzustand.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::IBModul {

namespace {

// Moments read back from their stored text.
constexpr double Toleranz = 0.001 / 86400.0;

void zeigeInPane(frmDatenpflegeFortschritt* form) {
    if (form && DatenpflegePane.Zeige) DatenpflegePane.Zeige(form, DatenpflegePaneTitel(oleJetzt()));
}

void entfernePane() {
    try {
        if (DatenpflegePane.Entferne) DatenpflegePane.Entferne();
    } catch (...) {
    }
}

// Returns when the run is over; events go on meanwhile (timers, TWS events,
// user commands, the main loop, which may unload the form).
void warteAufLaufende() {
    while (BackfillLaeuft) ereignisse().warteBis([] { return !BackfillLaeuft; }, std::chrono::hours(1));
}

// The end of every start: pane 2 away, the form unloaded and forgotten.
void raeumeAuf(QPointer<frmDatenpflegeFortschritt>& form) {
    entfernePane();
    if (form) form->Entlade();
    if (DatenpflegeFenster == form) DatenpflegeFenster = nullptr;
}

// A new form, kept as the program's one back-fill form; pane 2 gives it its
// place in the main window.
void eintragen(QPointer<frmDatenpflegeFortschritt>& form) {
    form = new frmDatenpflegeFortschritt();
    DatenpflegeFenster = form;
}

}  // namespace

std::string DatenpflegePaneTitel(double jetzt) { return "Datenpflege (gestartet " + datumZeitText(jetzt) + ")"; }

namespace {
double gespeichertesEnde() { return zahlAmAnfang(LeseEinstellung(AppName, "Datenpflege", "IBLastEnd", "0")); }

std::string titelschluessel(const clTitelobjekt& t) { return "#" + std::to_string(t.id); }

// Whether the title's history reached `bis` (both moments this PC's clock
// passed, compared as instants: each read in its latest pass that is not
// after now). Where the monotonic moments of both are known, the stream's
// start is read on the clock as it stood at `bis`: this PC's clock set back
// between them puts an older stream's stamp after a later window's end.
bool gefuelltBis(const clTitelobjekt& t, double bis, std::int64_t bisMonotonMs) {
    if (!(t.NachgetragenBis > 0)) return false;
    const std::int64_t jetzt =
        std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
    const auto vergangen = [jetzt](double ole) {
        const std::int64_t spaet = unixMsAusOle(ole, Faltung::Spaeter);
        return spaet <= jetzt ? spaet : unixMsAusOle(ole, Faltung::Frueher);
    };
    const std::int64_t stromMs = t.NachgetragenBisMonotonMs > 0 && bisMonotonMs > 0
                                     ? t.NachgetragenBisMonotonMs + (vergangen(bis) - bisMonotonMs)
                                     : vergangen(t.NachgetragenBis);
    // A stream's first stamp is the whole second it arrived in: one that
    // began at or after `bis` stands in its second or later.
    return stromMs >= vergangen(GanzeSekundeVon(bis)) - static_cast<std::int64_t>(std::llround(Toleranz * 86400000.0));
}

// The margin before a gap's start (three minutes, so history's start meets
// stored trades; none in the night's first two hours), as an instant.
std::int64_t mitRand(std::int64_t ms) {
    return ms - LueckenrandVor(ms);
}

// How far back an automatic back-fill reaches: the same local time a week
// ago, read in its earlier pass.
std::int64_t fruehesterStartMs() { return unixMsAusOle(oleJetzt() - 7, Faltung::Frueher); }

// The TWS's offset against the clock that stamped a gap's start (ms, as
// TwsUhrabstand::vonMs): the run before's, saved with the stored end, or
// this PC's clock as it stood at a lost connection's last tick; none: this
// PC's clock as it is.
std::optional<std::int64_t> uhrDerLuecke(double luecke) {
    if (GespeicherteEndeUhr.ende > 0 && luecke == GespeicherteEndeUhr.ende) return GespeicherteEndeUhr.vonMs;
    if (const auto u = UhrDerVerbindungsluecke.find(luecke); u != UhrDerVerbindungsluecke.end()) return u->second;
    return std::nullopt;
}
// Of the stored end's gap, where this PC's clock was set forward or back
// after the margin before it: the offset of the clock before the step.
std::optional<std::int64_t> uhrVorDerLuecke(double luecke) {
    if (GespeicherteEndeUhr.ende > 0 && luecke == GespeicherteEndeUhr.ende) return GespeicherteEndeUhr.vorherMs;
    if (const auto u = UhrenVorDerVerbindungsluecke.find(luecke); u != UhrenVorDerVerbindungsluecke.end())
        return u->second.vorherMs;
    return std::nullopt;
}
// Whether gap `a` began before gap `b`, as the gaps are ordered: on the
// TWS's clock, each stamp moved by the offset of the clock that stamped it,
// where both are known (this PC's clock set between two gaps, the later one
// may carry the smaller stamp), else as stamped.
bool frueher(double a, double b) {
    const std::int64_t aMs = Aufzeichnung.lueckeMs(a), bMs = Aufzeichnung.lueckeMs(b);
    const auto aUhr = uhrDerLuecke(a), bUhr = uhrDerLuecke(b);
    return aUhr && bUhr ? aMs + *aUhr < bMs + *bUhr : aMs < bMs;
}
// A title of an automatic run is filled. A run over an older window may have
// taken the gaps of windows still queued behind it: they wait for their own
// runs, so they stay stored, with the instants they opened with and the
// clock that stamped them: read again from their local start, a gap of the
// repeated hour's second pass came out in its first, an hour early, and a
// title's own start with it (TitelStart).
void titelNachgetragen(Aufzeichnungsende::Lauf lauf, const clTitelobjekt& t) {
    std::vector<std::int64_t> ms;
    for (const auto& fenster : Datenpflegewarteschlange) ms.push_back(Aufzeichnung.lueckeMs(fenster[0]));
    Aufzeichnung.titelFertig(lauf, titelschluessel(t));
    for (std::size_t i = 0; i < ms.size(); ++i)
        Aufzeichnung.oeffneLuecke(Datenpflegewarteschlange[i][0], ms[i], uhrDerLuecke(Datenpflegewarteschlange[i][0]));
}
// Of the stored end's gap, where this PC's clock was set back after a clock
// before the step stamped records at or above the margin's reading: the
// smallest offset of such a clock.
std::optional<std::int64_t> uhrUeberDerLuecke(double luecke) {
    if (GespeicherteEndeUhr.ende > 0 && luecke == GespeicherteEndeUhr.ende) return GespeicherteEndeUhr.darueberMs;
    if (const auto u = UhrenVorDerVerbindungsluecke.find(luecke); u != UhrenVorDerVerbindungsluecke.end())
        return u->second.darueberMs;
    return std::nullopt;
}
// Of the stored end's gap: the largest offset of a clock ahead of the end's
// that stamped a later run's stream while the gap waited.
std::optional<std::int64_t> uhrNachDerLuecke(double luecke) {
    if (GespeicherteEndeUhr.ende > 0 && luecke == GespeicherteEndeUhr.ende) return GespeicherteEndeUhr.danachMs;
    return std::nullopt;
}
// Whether a gap is the stored end's, saved with the instant it names: its
// start is then read as that instant (else a time of the repeated hour as
// before).
bool zeitpunktDerLuecke(double luecke) {
    return GespeicherteEndeUhr.ende > 0 && luecke == GespeicherteEndeUhr.ende && GespeicherteEndeUhr.ms;
}
}  // namespace

void OeffneGespeicherteLuecke() {
    const double ende = gespeichertesEnde();
    GespeicherteEndeUhr = {ende, UhrDesEndesAus(LeseEinstellung(AppName, "Datenpflege", "IBLastEndUhr", ""), ende),
                           UhrDesEndesAus(LeseEinstellung(AppName, "Datenpflege", "IBLastEndZeitpunkt", ""), ende),
                           UhrDesEndesAus(LeseEinstellung(AppName, "Datenpflege", "IBLastEndUhrVorher", ""), ende),
                           UhrDesEndesAus(LeseEinstellung(AppName, "Datenpflege", "IBLastEndUhrDarueber", ""), ende),
                           UhrDesEndesAus(LeseEinstellung(AppName, "Datenpflege", "IBLastEndUhrDanach", ""), ende)};
    if (Optionen.AutoDatenpflege)
        Aufzeichnung.oeffneLuecke(ende, GespeicherteEndeUhr.ms.value_or(0), GespeicherteEndeUhr.vonMs);
}

bool DatenpflegeAutomatisch(double start) {
    if (DatenpflegeFenster || BackfillLaeuft) return false;
    QPointer<frmDatenpflegeFortschritt> form;
    bool ergebnis = false;
    try {
        double ende = 0;
        std::int64_t endeMonotonMs = 0;
        std::string text;
        // The gap as it was opened, before the bound and the margin; gap
        // starts are compared as instants on the TWS's clock (in the hour the
        // clocks go back a smaller local time may be the later moment, and
        // so may a stamp of this PC's clock set back since another gap).
        double luecke = start;
        std::int64_t lueckeMs = 0;
        std::int64_t startMs = 0;
        bool gebunden = false;  // the start is the bound on how far back a run reaches
        if (Datenpflegewarteschlange.empty()) {
            if (start == 0) {
                start = gespeichertesEnde();
                if (start == 0) return false;
                luecke = start;
                lueckeMs = Aufzeichnung.lueckeMs(luecke);
                startMs = std::max(lueckeMs, fruehesterStartMs());
                if (startMs != lueckeMs) {
                    start = oleAusUnixMs(startMs);
                    gebunden = true;
                }
                LetzteTickzeit = start;
            } else {
                lueckeMs = Aufzeichnung.lueckeMs(luecke);
                startMs = lueckeMs;
            }
            if (const std::int64_t mitMarge = mitRand(startMs); mitMarge != startMs) {
                start = oleAusUnixMs(mitMarge);
                startMs = mitMarge;
            }
            ende = oleJetzt();
            endeMonotonMs = monotonMs();
            text = "Auto-Backfill von " + datumZeitText(start) + " bis " + datumZeitText(ende) + " gestartet";
        } else {
            // A window asked for now waits behind the older ones; taking the
            // oldest instead of it must not drop it.
            if (start != 0)
                Datenpflegewarteschlange.push_back({start, oleJetzt(), static_cast<double>(monotonMs())});
            const std::array<double, 3> eintrag = Datenpflegewarteschlange.front();
            Datenpflegewarteschlange.pop_front();
            start = eintrag[0];
            luecke = start;
            lueckeMs = Aufzeichnung.lueckeMs(luecke);
            startMs = lueckeMs;
            ende = eintrag[1];
            endeMonotonMs = static_cast<std::int64_t>(eintrag[2]);
            text = "Backfill aus Warteschlange von " + datumZeitText(start) + " bis " + datumZeitText(ende) +
                   " gestartet";
        }

        eintragen(form);
        auto lauf = form->LaufZeiger();
        lauf->BackfillEndZeit = ende;
        lauf->AutoDatenPflegeStart = start;
        lauf->AutoDatenPflegeStartMs = startMs;
        lauf->AutoDatenPflegeUhrMs = uhrDerLuecke(luecke);
        // (a start bound to a week ago begins after the gap's margin)
        if (!gebunden) lauf->AutoDatenPflegeUhrVorherMs = uhrVorDerLuecke(luecke);
        if (!gebunden) lauf->AutoDatenPflegeUhrDarueberMs = uhrUeberDerLuecke(luecke);
        if (!gebunden) lauf->AutoDatenPflegeUhrDanachMs = uhrNachDerLuecke(luecke);
        lauf->AutoDatenPflegeStartGespeichert = !gebunden && zeitpunktDerLuecke(luecke);
        lauf->IsManuelleDatenpflege = false;
        SortiereNachBackfillPrioritaet(Titelsammlung.alle(), lauf->cAktualTitel, false);
        std::vector<std::string> titel;
        // A title whose history reached a stream that began after this
        // window's end (a run under way when its gap opened came to it later)
        // is filled already; one whose own gap began earlier (a run before
        // stopped ahead of it) is asked from there.
        std::vector<std::shared_ptr<clTitelobjekt>> gefuellt, offen;
        for (const auto& t : lauf->cAktualTitel) {
            titel.push_back(titelschluessel(*t));
            if (const double eigene = Aufzeichnung.offenFuer(titelschluessel(*t));
                eigene > 0 && frueher(eigene, luecke)) {
                luecke = eigene;
                lueckeMs = Aufzeichnung.lueckeMs(eigene);
            }
            (gefuelltBis(*t, ende, endeMonotonMs) ? gefuellt : offen).push_back(t);
        }
        const auto luecken = Aufzeichnung.beginneNachtrag(luecke, titel, lueckeMs, uhrDerLuecke(luecke));
        for (const auto& t : gefuellt) titelNachgetragen(luecken, *t);
        lauf->cAktualTitel = std::move(offen);
        lauf->TitelFertig = [luecken](const clTitelobjekt& t) { titelNachgetragen(luecken, t); };
        lauf->TitelStart = [](const clTitelobjekt& t) {
            const std::int64_t eigene = Aufzeichnung.offenFuerMs(titelschluessel(t));
            if (eigene == 0) return DatenpflegeLauf::Lueckenbeginn{};
            const double von = Aufzeichnung.offenFuer(titelschluessel(t));
            const std::int64_t startMs = std::max(eigene, fruehesterStartMs());
            // (a start bound to a week ago begins after the gap's margin)
            const bool gebunden = startMs != eigene;
            return DatenpflegeLauf::Lueckenbeginn{
                mitRand(startMs), uhrDerLuecke(von), !gebunden && zeitpunktDerLuecke(von),
                gebunden ? std::nullopt : uhrVorDerLuecke(von), gebunden ? std::nullopt : uhrUeberDerLuecke(von),
                gebunden ? std::nullopt : uhrNachDerLuecke(von)};
        };
        if (!lauf->cAktualTitel.empty()) {
            NeueStatusMeldung(text, true);
            zeigeInPane(form);
            if (form) form->StarteBackfill();
            warteAufLaufende();
        }
        lauf->cAktualTitel.clear();
        ergebnis = true;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e));
        ergebnis = false;
    }
    raeumeAuf(form);
    return ergebnis;
}

void EntladeDatenpflegeFenster() {
    QPointer<frmDatenpflegeFortschritt> form = DatenpflegeFenster;
    if (form) {
        form->Lauf().Abbruch = true;
        form->Lauf().OhneFrage = true;
        for (int i = 0; i < 100; ++i) ereignisse().einmal();
        if (form) form->Entlade();
    }
    if (DatenpflegeFenster == form) DatenpflegeFenster = nullptr;
}

namespace {
// The manual back-fill: of every active title (`markierte` null; the run
// chooses the price kinds per title) or of the title manager's marked titles,
// active or not, with the price kinds the user checks.
void manuelleDatenpflege(const std::vector<std::shared_ptr<clTitelobjekt>>* markierte) {
    if (DatenpflegeFenster || BackfillLaeuft) {
        ZeigeMeldung("Es läuft bereits eine Datenpflege (automatische Aktualisierung).");
        return;
    }
    QPointer<frmDatenpflegeFortschritt> form;
    try {
        if (!markierte) {
            bool aktive = false;
            for (const auto& t : Titelsammlung.reihe()) aktive = aktive || (t && t->Aktiv());
            if (!aktive) ZeigeMeldung("Es sind keine Titel zur Datenaufzeichnung aktiviert.");
        }

        QPointer<frmDatenpflegeOptionen> dialog = &DatenpflegeOptionenDialog();
        dialog->setWindowTitle(markierte ? QStringLiteral("Datenpflege der markierten Titel")
                                         : QStringLiteral("Datenpflege der aktiven Titel"));
        dialog->optBezahlt->setEnabled(markierte != nullptr);
        dialog->optGeldBrief->setEnabled(markierte != nullptr);
        DialogOffen = true;
        dialog->exec();
        DialogOffen = false;
        if (!dialog || dialog->Tag.isEmpty()) return;

        const double startTag = dialog->TagVon(0);
        const double startZeit = dialog->ZeitVon(0);
        const double ende = dialog->TagVon(1) + dialog->ZeitVon(1);
        const bool bisAktuell = dialog->optAktualBisAktuell->isChecked();
        const bool bezahlt = dialog->optBezahlt->isChecked();
        const bool geldBrief = dialog->optGeldBrief->isChecked();
        const bool nurHandelszeit = dialog->optUseRTH->isChecked();

        SchreibeEinstellung(AppName, "Datenpflege", "IBStartTage",
                            std::to_string(oleTage(oleJetzt() - startTag)));
        SchreibeEinstellung(AppName, "Datenpflege", "IBUhrzeit", zahlText(startZeit));
        SchreibeEinstellung(AppName, "Datenpflege", "IBEndDatum", datumZeitText(ende));
        SchreibeEinstellung(AppName, "Datenpflege", "IBAktualBisAktuell", bisAktuell ? "1" : "0");
        SchreibeEinstellung(AppName, "Datenpflege", "IBFelder",
                            std::to_string((bezahlt ? 1 : 0) + (geldBrief ? 2 : 0) + (nurHandelszeit ? 4 : 0)));

        eintragen(form);
        Datenpflegewarteschlange.clear();
        auto lauf = form->LaufZeiger();
        lauf->AlleAktivenTitelAktualisieren = markierte == nullptr;
        if (markierte)
            SortiereNachBackfillPrioritaet(*markierte, lauf->cAktualTitel, true);
        else
            SortiereNachBackfillPrioritaet(Titelsammlung.alle(), lauf->cAktualTitel, false);
        lauf->KursBezahlt = bezahlt;
        lauf->KursGeldBrief = geldBrief;
        lauf->useRTH = nurHandelszeit;
        lauf->Startdatum = startTag + startZeit;
        lauf->IsManuelleDatenpflege = true;
        lauf->EndDatum = bisAktuell ? 0 : ende;
        if (!lauf->cAktualTitel.empty()) {
            NeueStatusMeldung(markierte ? "Datenpflege markierter Titel gestartet"
                                        : "Datenpflege aktiver Titel gestartet",
                              false);
            zeigeInPane(form);
            if (form) form->StarteBackfill();
            warteAufLaufende();
            NeueStatusMeldung("Datenpflege beendet", false);
        }
        lauf->cAktualTitel.clear();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
    DialogOffen = false;
    raeumeAuf(form);
    if (!Datenpflegewarteschlange.empty()) DatenpflegeAutomatisch(0);
}
}  // namespace

void DatenpflegeAktiveTitel() { manuelleDatenpflege(nullptr); }

void DatenpflegeMarkierteTitel(const std::vector<std::shared_ptr<clTitelobjekt>>& titel) {
    manuelleDatenpflege(&titel);
}

void InstalliereDatenpflege(Datenpflegepane pane) {
    DatenpflegePane = std::move(pane);
    StarteAutoDatenpflege = &DatenpflegeAutomatisch;
    DatenpflegeFensterOffen = [] { return !DatenpflegeFenster.isNull(); };
    SchliesseDatenpflegeFenster = &EntladeDatenpflegeFenster;
}

}  // namespace vqx::IBModul
