// The starters of the back-fill, the queue, the priority order, the options
// dialog and the progress form, with the main loop that may close the form
// while a run is going on.
#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "core/einstellungen/einstellungen.h"
#include "ib/backfill/frmDatenpflegeOptionen.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"

namespace vqx::test {
namespace {

using ::testing::ElementsAre;

// ---- Priorities ---------------------------------------------------------------

std::shared_ptr<clTitelobjekt> benannt(const std::string& name, std::int16_t prioritaet, bool aktiv = true) {
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = name;
    t->BackfillPrioritaet = prioritaet;
    t->setzeAktiv(aktiv);
    return t;
}

std::vector<std::string> namen(const std::vector<std::shared_ptr<clTitelobjekt>>& v) {
    std::vector<std::string> r;
    for (const auto& t : v) r.push_back(t->Symbol);
    return r;
}

TEST(Prioritaet, HoechsteZuerstGleicheInIhrerReihe) {
    std::vector<std::shared_ptr<clTitelobjekt>> quelle{benannt("A", 0), benannt("B", 5), benannt("C", -5),
                                                        benannt("D", 5), benannt("E", 0)};
    std::vector<std::shared_ptr<clTitelobjekt>> ziel;
    IBModul::SortiereNachBackfillPrioritaet(quelle, ziel, false);
    EXPECT_THAT(namen(ziel), ElementsAre("B", "D", "A", "E", "C"));

    quelle[2]->setzeAktiv(false);
    ziel.clear();
    IBModul::SortiereNachBackfillPrioritaet(quelle, ziel, false);
    EXPECT_THAT(namen(ziel), ElementsAre("B", "D", "A", "E"));
    ziel.clear();
    IBModul::SortiereNachBackfillPrioritaet(quelle, ziel, true);
    EXPECT_THAT(namen(ziel), ElementsAre("B", "D", "A", "E", "C"));

    quelle.push_back(benannt("F", 6));
    ziel = {benannt("X", 0)};
    try {
        IBModul::SortiereNachBackfillPrioritaet(quelle, ziel, false);
        ADD_FAILURE() << "a priority of 6 was taken";
    } catch (const Laufzeitfehler& f) {
        EXPECT_EQ(f.nummer(), 9);
    }
    EXPECT_THAT(namen(ziel), ElementsAre("X"));
}

TEST(Prioritaet, Texte) {
    const std::vector<std::pair<int, const char*>> stufen{
        {5, "Am höchsten"}, {4, "Sehr hoch"}, {3, "Noch höher"},     {2, "Höher"},       {1, "Hoch"},
        {0, "Normal"},      {-1, "Gering"},   {-2, "Geringer"},      {-3, "Noch geringer"}, {-4, "Sehr gering"},
        {-5, "Am geringsten"}, {7, ""},       {-6, ""}};
    for (const auto& [stufe, text] : stufen) {
        EXPECT_EQ(IBModul::ErmittlePrioritaetsText(static_cast<std::int16_t>(stufe), false), text) << stufe;
        EXPECT_EQ(IBModul::ErmittlePrioritaetsText(static_cast<std::int16_t>(stufe), true),
                  "(" + std::string(text) + ")")
            << stufe;
    }
}

// ---- The checks of the options dialog -----------------------------------------

struct OptionenFall {
    const char* name;
    double startTage;  // before today
    int startStunde, startMinute;
    bool bisAktuell;
    double endeTage;  // before today
    int endeStunde, endeMinute;
    bool bezahlt, geldBrief, bestaetigt;
    DatenpflegeOptionenPruefung::Art art;
    const char* meldung;
};
void PrintTo(const OptionenFall& f, std::ostream* os) { *os << f.name; }

class OptionenPruefungTest : public ::testing::TestWithParam<OptionenFall> {};

TEST_P(OptionenPruefungTest, PrueftInDerReihe) {
    const OptionenFall& f = GetParam();
    const double heute = oleDatum(2026, 12, 15);
    const double jetzt = heute + oleZeit(12, 0, 0);
    DatenpflegeOptionenEingabe e;
    e.startTag = heute - f.startTage;
    e.startZeit = oleZeit(f.startStunde, f.startMinute, 0);
    e.bisAktuell = f.bisAktuell;
    e.endeTag = heute - f.endeTage;
    e.endeZeit = oleZeit(f.endeStunde, f.endeMinute, 0);
    e.bezahlt = f.bezahlt;
    e.geldBrief = f.geldBrief;
    auto p = PruefeDatenpflegeOptionen(e, jetzt, f.bestaetigt);
    EXPECT_EQ(p.art, f.art);
    EXPECT_EQ(p.meldung, f.meldung);
    EXPECT_EQ(p.datum, e.startTag + e.startZeit);
}

constexpr const char* Zukunft =
    "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der Vergangenheit liegt.";
constexpr const char* Bis =
    "Die 'Bis'-Einstellung des Zeitraums für die Aktualisierung ist nicht korrekt (muss nach dem Startzeitpunkt "
    "liegen).";
constexpr const char* FuenfJahre = "Ungültiges Startdatum/Zeit! Das Startdatum darf höchstens 5 Jahre zurück liegen.";
constexpr const char* SiebenTage =
    "Sie starten hiermit einer Datenpflege über mehr als sieben Tage. Beachten Sie, dass die Datenpflege über einen "
    "solchen Zeitraum lange Zeit dauert und dass es vom IB-Server abhängt, ab welchem Zeitpunkt Daten geliefert "
    "werden.";
constexpr const char* Kurstyp = "Wählen Sie bitte mindestens einen Kurstyp für die Datenpflege aus.";

using A = DatenpflegeOptionenPruefung;
INSTANTIATE_TEST_SUITE_P(
    Faelle, OptionenPruefungTest,
    ::testing::Values(OptionenFall{"Gestern", 1, 9, 0, true, 0, 0, 0, true, false, false, A::Annehmen, ""},
                      OptionenFall{"EineMinuteVoraus", 0, 12, 1, true, 0, 0, 0, true, false, false, A::Abweisen, Zukunft},
                      OptionenFall{"Jetzt", 0, 12, 0, true, 0, 0, 0, true, false, false, A::Abweisen, Zukunft},
                      OptionenFall{"EndeGleichStart", 1, 9, 0, false, 1, 9, 0, true, false, false, A::Abweisen, Bis},
                      OptionenFall{"EndeDanach", 1, 9, 0, false, 1, 9, 1, true, false, false, A::Annehmen, ""},
                      OptionenFall{"EndeUnbeachtet", 1, 9, 0, true, 2, 0, 0, true, false, false, A::Annehmen, ""},
                      OptionenFall{"1826Tage", 1826, 12, 0, true, 0, 0, 0, true, false, true, A::Abweisen, FuenfJahre},
                      OptionenFall{"1825Tage", 1825, 0, 0, true, 0, 0, 0, true, false, false, A::Fragen, SiebenTage},
                      OptionenFall{"AchtTage", 8, 12, 0, true, 0, 0, 0, true, false, false, A::Fragen, SiebenTage},
                      OptionenFall{"AchtTageBestaetigt", 8, 12, 0, true, 0, 0, 0, true, false, true, A::Annehmen, ""},
                      OptionenFall{"SiebenTage", 7, 0, 0, true, 0, 0, 0, false, true, false, A::Annehmen, ""},
                      OptionenFall{"OhneKursart", 1, 9, 0, true, 0, 0, 0, false, false, false, A::Abweisen, Kurstyp},
                      OptionenFall{"OhneKursartNachFrage", 8, 9, 0, true, 0, 0, 0, false, false, true, A::Abweisen,
                                   Kurstyp}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- The starters ---------------------------------------------------------------

// The view of a main-window logic that only counts its unloads.
struct Fensteransicht : IB_HauptfensterAnsicht {
    int entladen = 0;
    void Entlade() override { ++entladen; }
};

class PlanungTest : public BackfillTest {
protected:
    std::string lies(const char* schluessel) {
        return IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", schluessel, "-");
    }
    std::vector<std::string> zeilen() const {
        std::vector<std::string> r;
        for (const auto& z : status.zeilen) r.push_back(z.first);
        return r;
    }
};

struct LastEndFall {
    const char* name;
    double jetzt;
    const char* text;
    double letzteTickzeit;
};
void PrintTo(const LastEndFall& f, std::ostream* os) { *os << f.name; }

class LastEndTest : public PlanungTest, public ::testing::WithParamInterface<LastEndFall> {};

// Without a queue and a start, the run starts at "IBLastEnd", at most seven
// days back, three minutes earlier unless the start lies before 02:00.
TEST_P(LastEndTest, StartAusIBLastEnd) {
    const LastEndFall& f = GetParam();
    uhr.setzeLokal(f.jetzt);
    ASSERT_TRUE(IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "45396.5"));
    server->unbekannterTitel("SIM1");  // every request refused at once
    titel("SIM1");
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
    EXPECT_TRUE(status.fett(f.text)) << (status.zeilen.empty() ? "" : status.zeilen.front().first);
    EXPECT_EQ(IBModul::LetzteTickzeit, f.letzteTickzeit);
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_EQ(anfragen[0].ende, Endzeittext(f.jetzt));
    EXPECT_THAT(paneTitel, ElementsAre("Datenpflege (gestartet " + datumZeitText(f.jetzt) + ")"));
    EXPECT_EQ(paneEntfernt, 1);
    EXPECT_TRUE(IBModul::DatenpflegeFenster.isNull());
    EXPECT_FALSE(IBModul::BackfillLaeuft);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LastEndTest,
    ::testing::Values(LastEndFall{"VierTage", 45400.75, "Auto-Backfill von 14.04.2024 11:57:00 bis 18.04.2024 18:00:00 gestartet", 45396.5},
                      LastEndFall{"NeunTage", 45405.0, "Auto-Backfill von 16.04.2024 bis 23.04.2024 gestartet", 45398.0}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PlanungTest, DreiMinutenFruehererStartAbZweiUhr) {
    server->unbekannterTitel("SIM1");
    titel("SIM1");
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(um(1, 59, 0)));
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(um(2, 0, 0)));
    const auto z = zeilen();
    auto beginnt = [&z](const std::string& anfang) {
        return std::any_of(z.begin(), z.end(), [&](const std::string& s) { return beginntMit(s, anfang); });
    };
    EXPECT_TRUE(beginnt("Auto-Backfill von 15.12.2026 01:59:00 bis 15.12.2026 12:00:"));
    EXPECT_TRUE(beginnt("Auto-Backfill von 15.12.2026 01:57:00 bis 15.12.2026 12:00:"));
    EXPECT_EQ(IBModul::LetzteTickzeit, 0);
}

TEST_F(PlanungTest, AbgelehnteStarts) {
    titel("SIM1");
    // No start known: nothing created, nothing logged.
    EXPECT_FALSE(IBModul::StarteAutoDatenpflege(0));
    // A run goes on, or a form is prepared.
    IBModul::BackfillLaeuft = true;
    EXPECT_FALSE(IBModul::StarteAutoDatenpflege(um(11, 0, 0)));
    IBModul::BackfillLaeuft = false;
    IBModul::DatenpflegeFenster = new frmDatenpflegeFortschritt();
    EXPECT_TRUE(IBModul::DatenpflegeFensterOffen());
    EXPECT_FALSE(IBModul::StarteAutoDatenpflege(um(11, 0, 0)));
    IBModul::SchliesseDatenpflegeFenster();
    EXPECT_FALSE(IBModul::DatenpflegeFensterOffen());
    EXPECT_TRUE(status.zeilen.empty());
    EXPECT_TRUE(anfragen.empty());
    EXPECT_TRUE(paneTitel.empty());
    EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
}

TEST_F(PlanungTest, OhneAktiveTitelGiltDerStartAlsErledigt) {
    titel("SIM1")->setzeAktiv(false);
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(um(11, 0, 0)));
    EXPECT_TRUE(status.zeilen.empty());
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_TRUE(anfragen.empty());
    EXPECT_TRUE(paneTitel.empty());
    EXPECT_TRUE(IBModul::DatenpflegeFenster.isNull());
}

// A queued window older than seven days fills nothing; the window is taken
// out of the queue all the same.
TEST_F(PlanungTest, WarteschlangeAelterAlsSiebenTage) {
    auto t = titel("SIM1", true);
    const double start = um(11, 0, 0) - 8, ende = um(12, 0, 0) - 8;
    IBModul::Datenpflegewarteschlange.push_back({start, ende});
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));
    EXPECT_TRUE(status.fett("Backfill aus Warteschlange von " + datumZeitText(start) + " bis " +
                            datumZeitText(ende) + " gestartet"));
    EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
    ASSERT_FALSE(anfragen.empty());
    EXPECT_EQ(anfragen[0].ende, Endzeittext(ende));
    for (std::int32_t k : {1, 2, 3}) EXPECT_FALSE(dateiExistiert(datei(*t, k))) << k;
}

// A queued window with start 0: every title finds its own start in its own
// tick file, and with it its own choice of Geld / Brief.
TEST_F(PlanungTest, WarteschlangeOhneStartJederTitelFuerSich) {
    auto a = titel("SIMA", false);
    auto b = titel("SIMB", true);
    auto c = titel("SIMC", true);
    auto d = titel("SIMD", false);
    const double letzteA = um(11, 30, 0), letzteB = um(11, 50, 0);
    schreibeDatei(*a, 1, {{um(11, 0, 0), 5, 1}, {letzteA, 5, 1}});
    std::vector<Tickdatensatz> eigeneB;
    for (int i = 0; i <= 180; ++i) eigeneB.push_back({um(11, 20 + i / 6, (i % 6) * 10), 1, 1});
    ASSERT_EQ(eigeneB.back().Zeitpunkt, letzteB);
    schreibeDatei(*b, 1, eigeneB);
    schreibeDatei(*d, 1, {});  // a header alone

    IBModul::Datenpflegewarteschlange.push_back({0, um(12, 0, 0)});
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(0));

    auto neuA = leseSaetze(*a, 1);
    ASSERT_GT(neuA.size(), 2u);
    EXPECT_EQ(neuA[0].Zeitpunkt, um(11, 0, 0));
    for (std::size_t i = 1; i < neuA.size(); ++i) EXPECT_GE(neuA[i].Zeitpunkt, letzteA);
    EXPECT_FALSE(dateiExistiert(datei(*a, 2)));

    // B's own records before its last one stay: its start is its own, not A's.
    auto neuB = leseSaetze(*b, 1);
    std::vector<Tickdatensatz> davor(neuB.begin(), neuB.begin() + static_cast<std::ptrdiff_t>(eigeneB.size() - 1));
    EXPECT_EQ(davor, std::vector<Tickdatensatz>(eigeneB.begin(), eigeneB.end() - 1));
    for (std::size_t i = eigeneB.size() - 1; i < neuB.size(); ++i) EXPECT_GE(neuB[i].Zeitpunkt, letzteB);
    for (std::int32_t k : {2, 3}) {
        auto q = leseSaetze(*b, k);
        ASSERT_FALSE(q.empty()) << k;
        EXPECT_GE(q.front().Zeitpunkt, letzteB) << k;
    }

    // Without records no start: nothing filled, no file made.
    for (std::int32_t k : {1, 2, 3}) EXPECT_FALSE(std::filesystem::exists(datei(*c, k))) << k;
    EXPECT_EQ(*dateiGroesse(datei(*d, 1)), 856u);
}

// A window asked for while older ones wait is queued behind them.
TEST_F(PlanungTest, NeuesFensterReihtSichHintenAn) {
    server->unbekannterTitel("SIM1");
    titel("SIM1");
    IBModul::Datenpflegewarteschlange.push_back({um(9, 0, 0), um(9, 30, 0)});
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(um(11, 0, 0)));
    EXPECT_TRUE(status.enthaelt("Backfill aus Warteschlange von 15.12.2026 09:00:00 bis 15.12.2026 09:30:00 gestartet"));
    ASSERT_EQ(IBModul::Datenpflegewarteschlange.size(), 1u);
    EXPECT_EQ(IBModul::Datenpflegewarteschlange.front()[0], um(11, 0, 0));
    EXPECT_EQ(IBModul::Datenpflegewarteschlange.front()[1], um(12, 0, 0));
}

// ---- The main loop closes the form -----------------------------------------------

class HauptschleifeTest : public PlanungTest {
protected:
    HauptschleifeTest() { logik.Lade(); }
    // The main loop once a second, as its timer runs it.
    void hauptschleifeJedeSekunde() {
        pumpe.nebenbei = [this] {
            const auto s = monotonMs() / 1000;
            if (s != letzteSekunde_) {
                letzteSekunde_ = s;
                logik.Zeitgeber_Timer();
            }
        };
    }
    Fensteransicht fenster;
    IB_HauptfensterLogik logik{fenster};

private:
    std::int64_t letzteSekunde_ = 0;
};

// Quit is asked for while the run waits for an answer: the main loop cancels
// and unloads the form, and the starter comes back without touching it.
TEST_F(HauptschleifeTest, SchliesstDieFormWaehrendDesWartens) {
    auto t = titel("SIM1");
    nachAnfrage = [&](std::size_t n) {
        if (n == 2) IBModul::SchreibeRegistry(IBModul::AppName, "Kommando", "DoQuit", "1");
    };
    server->setzeAntwortVerzoegerung(std::chrono::milliseconds(3000));
    hauptschleifeJedeSekunde();
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(um(10, 0, 0)));
    EXPECT_EQ(fenster.entladen, 1);
    EXPECT_EQ(anfragen.size(), 2u);
    EXPECT_TRUE(IBModul::DatenpflegeFenster.isNull());
    EXPECT_FALSE(IBModul::BackfillLaeuft);
    EXPECT_EQ(paneEntfernt, 1);
    // The first window was kept, without a question: nobody need be there to
    // answer when the program ends or restarts itself.
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_FALSE(leseSaetze(*t, 1).empty());
}

// Quit is asked for while the run merges its records (the merge lets events
// run): the form is unloaded under the merge, which finishes its file.
TEST_F(HauptschleifeTest, SchliesstDieFormWaehrendDesSpeicherns) {
    auto t = titel("SIM1");
    bool gesetzt = false;
    pumpe.nebenbei = [&] {
        auto f = IBModul::DatenpflegeFenster;
        if (!gesetzt && f && f->Statuslabel->text().startsWith(QStringLiteral("Status: Daten speichern"))) {
            IBModul::SchreibeRegistry(IBModul::AppName, "Kommando", "DoQuit", "1");
            gesetzt = true;
            logik.Zeitgeber_Timer();
        }
    };
    EXPECT_TRUE(IBModul::StarteAutoDatenpflege(um(11, 30, 0)));
    EXPECT_TRUE(gesetzt);
    EXPECT_EQ(fenster.entladen, 1);
    EXPECT_TRUE(IBModul::DatenpflegeFenster.isNull());
    EXPECT_FALSE(IBModul::BackfillLaeuft);
    const auto s = leseSaetze(*t, 1);
    EXPECT_TRUE(istWohlgeformt(static_cast<std::int64_t>(*dateiGroesse(datei(*t, 1)))));
    EXPECT_THAT(s, ::testing::ElementsAreArray(marktsaetze("SIM1", 1, um(11, 27, 0), um(12, 0, 0))));
}

// After a restored connection the main loop runs the gap's back-fill inside
// its pass. When the back-fill's TWS then loses its servers for good, the run
// gives up after its half hour and the main loop reads its mailbox again.
TEST_F(HauptschleifeTest, VerloreneVerbindungHaeltDieHauptschleifeNichtFest) {
    titel("SIM1");
    IBModul::LetzteTickzeit = um(11, 40, 0);
    logik.WiederverbundenUm = oleJetzt();
    logik.MarktdatenFarmBereit = true;
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) server->gehtOffline();
    };
    const std::int64_t anfang = monotonMs();
    logik.Zeitgeber_Timer();
    EXPECT_TRUE(status.fett("Datenpflege abgebrochen: Die Verbindung zu IB war 30 Minuten lang unterbrochen"));
    EXPECT_LT(monotonMs() - anfang, 1801 * 1000);
    EXPECT_FALSE(logik.ZeitgeberLaeuft);

    IBModul::SchreibeRegistry(IBModul::AppName, "Kommando", "DoQuit", "1");
    logik.Zeitgeber_Timer();
    EXPECT_EQ(fenster.entladen, 1);
}

// ---- Command 1037 -----------------------------------------------------------------

class AktiveTitelTest : public PlanungTest {
protected:
    ~AktiveTitelTest() override { delete &IBModul::DatenpflegeOptionenDialog(); }

    // Fills the dialog when it is up and presses "Starten". A watchdog hides
    // every modal window after a few seconds, so a broken test fails instead
    // of hanging.
    void starteImDialog(double startTag, double startZeit, bool* dialogOffen) {
        QTimer::singleShot(0, &kontext_, [=] {
            auto* d = qobject_cast<frmDatenpflegeOptionen*>(QApplication::activeModalWidget());
            if (!d) return;
            *dialogOffen = IBModul::DialogOffen;
            d->setzeTag(0, startTag);
            d->setzeZeit(0, startZeit);
            d->Okay->click();
        });
        QTimer::singleShot(5000, &kontext_, [] {
            while (QWidget* w = QApplication::activeModalWidget()) w->hide();
            ADD_FAILURE() << "a modal window was left open";
        });
    }

private:
    QObject kontext_;
};

// No active title: the hint, then the dialog, and after "Starten" only the
// values are saved.
TEST_F(AktiveTitelTest, OhneAktiveTitelNurDieWerte) {
    titel("SIM1")->setzeAktiv(false);
    bool offen = false;
    starteImDialog(oleDatum(2026, 12, 13), oleZeit(9, 30, 0), &offen);
    IBModul::DatenpflegeAktiveTitel();
    ASSERT_FALSE(antworten.fragen.empty());
    EXPECT_EQ(antworten.fragen[0].text, "Es sind keine Titel zur Datenaufzeichnung aktiviert.");
    EXPECT_TRUE(offen);
    EXPECT_FALSE(IBModul::DialogOffen);
    EXPECT_EQ(lies("IBStartTage"), "2");
    EXPECT_EQ(lies("IBUhrzeit"), zahlText(oleZeit(9, 30, 0)));
    EXPECT_EQ(lies("IBAktualBisAktuell"), "1");
    EXPECT_EQ(lies("IBFelder"), "1");
    EXPECT_NE(lies("IBEndDatum"), "-");
    EXPECT_TRUE(status.zeilen.empty());
    EXPECT_TRUE(anfragen.empty());
    EXPECT_EQ(IBModul::DatenpflegeOptionenDialog().windowTitle(), QStringLiteral("Datenpflege der aktiven Titel"));
    EXPECT_FALSE(IBModul::DatenpflegeOptionenDialog().optBezahlt->isEnabled());
    // The greyed boxes say that the run chooses the price kinds per title.
    auto* hinweis = IBModul::DatenpflegeOptionenDialog().JeTitelHinweis;
    EXPECT_TRUE(hinweis->isVisibleTo(&IBModul::DatenpflegeOptionenDialog()));
    EXPECT_TRUE(hinweis->text().contains(QStringLiteral("je Titel")));
}

// Windows queued before the run are dropped; windows queued during it are
// worked off after it.
TEST_F(AktiveTitelTest, WarteschlangeVorherVerworfenDanachAbgearbeitet) {
    server->unbekannterTitel("SIM1");
    titel("SIM1");
    IBModul::Datenpflegewarteschlange.push_back({um(8, 0, 0), um(8, 30, 0)});
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) IBModul::Datenpflegewarteschlange.push_back({um(9, 0, 0), um(9, 30, 0)});
    };
    bool offen = false;
    starteImDialog(oleDatum(2026, 12, 14), oleZeit(11, 0, 0), &offen);
    IBModul::DatenpflegeAktiveTitel();
    EXPECT_THAT(zeilen(), ::testing::IsSupersetOf({"Datenpflege aktiver Titel gestartet", "Datenpflege beendet",
                                                   "Backfill aus Warteschlange von 15.12.2026 09:00:00 bis "
                                                   "15.12.2026 09:30:00 gestartet"}));
    for (const auto& z : zeilen()) EXPECT_EQ(z.find("08:00:00"), std::string::npos) << z;
    EXPECT_TRUE(IBModul::Datenpflegewarteschlange.empty());
    ASSERT_GE(anfragen.size(), 2u);
    EXPECT_EQ(anfragen[0].ende, "");  // until now
    EXPECT_EQ(anfragen[1].ende, Endzeittext(um(9, 30, 0)));
    EXPECT_EQ(paneTitel.size(), 2u);
    EXPECT_EQ(paneEntfernt, 2);
}

// ---- The dialog and the form as widgets ---------------------------------------------

TEST_F(PlanungTest, OptionendialogLaedtUndWeistAb) {
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBFelder", "5");
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBStartTage", "2");
    IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBUhrzeit", zahlText(oleZeit(9, 0, 0)));
    frmDatenpflegeOptionen d;
    d.Lade();
    EXPECT_TRUE(d.optBezahlt->isChecked());
    EXPECT_FALSE(d.optGeldBrief->isChecked());
    EXPECT_TRUE(d.optUseRTH->isChecked());
    EXPECT_EQ(d.Datumfeld[0]->date(), QDate(2026, 12, 13));
    EXPECT_EQ(d.Zeitfeld[0]->time(), QTime(9, 0, 0));
    EXPECT_TRUE(d.optAktualBisAktuell->isChecked());
    EXPECT_FALSE(d.Datumfeld[1]->isEnabled());
    d.optAktualBisAktuell->click();
    EXPECT_TRUE(d.Datumfeld[1]->isEnabled());
    EXPECT_TRUE(d.Zeitfeld[1]->isEnabled());

    d.show();
    d.setzeTag(1, oleDatum(2026, 12, 13));
    d.setzeZeit(1, oleZeit(9, 0, 0));
    d.Okay->click();  // the end equals the start
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, Bis);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.Tag.isEmpty());

    d.setzeZeit(1, oleZeit(10, 0, 0));
    d.setzeTag(0, oleDatum(2026, 12, 5));
    antworten.antworten = {meldung::ErgebnisAbbrechen};
    d.Okay->click();  // ten days back: the question, cancelled
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[1].text, SiebenTage);
    EXPECT_TRUE(d.isVisible());

    d.Okay->click();  // agreed this time
    EXPECT_EQ(d.Tag, QStringLiteral("OK"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Datum, oleDatum(2026, 12, 5) + oleZeit(9, 0, 0));

    d.show();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.Tag.isEmpty());
    EXPECT_FALSE(d.isVisible());
}

// Shown as a window of its own the form starts the run itself and hides
// itself at the end.
TEST_F(PlanungTest, FormStartetAlsEigenesFenster) {
    server->unbekannterTitel("SIM1");
    auto* f = new frmDatenpflegeFortschritt();
    IBModul::DatenpflegeFenster = f;
    f->Lauf().cAktualTitel = {titel("SIM1")};
    f->Lauf().Startdatum = um(11, 0, 0);
    f->Lauf().KursBezahlt = true;
    f->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->Lauf().Laeuft());
    EXPECT_TRUE(IBModul::BackfillLaeuft);
    pumpe.warteBis([] { return !IBModul::BackfillLaeuft; }, std::chrono::minutes(5));
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(anfragen.size(), 1u);
}

// The cancel button asks; Escape is the cancel button; while the red no-data
// notice shows, the button cancels at once and the notice asks.
TEST_F(PlanungTest, AbbrechenFragtUndDerHinweisFragtSelbst) {
    IBModul::Optionen.IBAndere = true;  // quotes come without volume: nothing is written
    auto t = titel("SIM1");
    auto* f = new frmDatenpflegeFortschritt();
    IBModul::DatenpflegeFenster = f;
    f->Lauf().cAktualTitel = {t};
    f->Lauf().Startdatum = um(11, 50, 0);
    f->Lauf().KursGeldBrief = true;
    f->StarteBackfill();

    antworten.antworten = {meldung::ErgebnisNein};
    f->btnAbbruch->click();
    EXPECT_FALSE(f->Lauf().Abbruch);
    antworten.antworten = {meldung::ErgebnisNein};
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(f->Lauf().Abbruch);
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[1].text, "Datenpflege jetzt abbrechen?");

    // Brief: the notice shows for six seconds, then Geld follows.
    pumpe.warteBis([f] { return f->Lauf().HinweisSichtbar(); }, std::chrono::minutes(5));
    EXPECT_EQ(f->Statuslabel->text(), QString::fromUtf8("Es wurden keine Daten gespeichert (Umsatzfilter prüfen)!"));
    const std::int64_t hinweis = monotonMs();
    pumpe.warteBis([this] { return !nur("BID").empty(); }, std::chrono::minutes(5));
    EXPECT_GE(monotonMs() - hinweis, 6000);
    EXPECT_LT(monotonMs() - hinweis, 7000);

    // Geld: cancelled during its notice.
    pumpe.warteBis([f] { return f->Lauf().HinweisSichtbar(); }, std::chrono::minutes(5));
    antworten.antworten = {meldung::ErgebnisJa};
    f->btnAbbruch->click();
    EXPECT_EQ(antworten.fragen.size(), 2u);  // the button did not ask
    EXPECT_TRUE(f->Lauf().Abbruch);
    pumpe.warteBis([] { return !IBModul::BackfillLaeuft; }, std::chrono::minutes(5));
    ASSERT_EQ(antworten.fragen.size(), 3u);
    EXPECT_EQ(antworten.fragen[2].text, "Datenpflege jetzt abbrechen?");
    EXPECT_FALSE(dateiExistiert(datei(*t, 2)) && !leseSaetze(*t, 2).empty());
}

}  // namespace
}  // namespace vqx::test
