// The starts of data maintenance, the settings driver, the automatic login
// and the options start-up reads.
#include <gtest/gtest.h>

#include "dave/datenpflege.h"
#include "dave/einstellungen.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// The progress form as a fake: it runs until the test ends the run.
class TestDatenpflege final : public Datenpflegefenster {
  public:
    bool Sichtbar() const override { return sichtbar; }
    // Stores the job and the end callback and returns at once, so the run stays open until the
    // test calls beende(). The fake raises the module's DatenpflegeLaeuft itself, which lets a
    // test ask for a second start while the first is still running.
    void StarteBackfill(const Datenpflegeauftrag& a, Datenpflegeende e) override {
        auftrag = a;
        ende = std::move(e);
        M::DatenpflegeLaeuft = true;
        sichtbar = true;
    }
    // Needs a StarteBackfill before it, which supplies the callback. Flag and visibility are
    // cleared first, so code reached from the callback already finds the run over. The callback is
    // moved into a local, so a new run started from inside it could fill `ende` again without
    // destroying the function being executed.
    void beende(std::size_t fremdeZeilen = 0) {
        M::DatenpflegeLaeuft = false;
        sichtbar = false;
        auto e = std::move(ende);
        e({fremdeZeilen});
    }
    bool sichtbar = false;
    Datenpflegeauftrag auftrag;
    Datenpflegeende ende;
};

// Puts counting lambdas in the place of the module's window hooks, so a test sees how many
// progress windows were made and whether each pane shown was taken away again.
class Datenpflege : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        // Installed after DaveTest::SetUp, which begins by resetting the module. Each call makes a
        // new fake; the fixture shares ownership with the module, so `fenster` can still be
        // inspected after the module has let go of it.
        M::Datenpflegeanbindung.ErzeugeFenster = [this] {
            fenster = std::make_shared<TestDatenpflege>();
            ++erzeugt;
            return fenster;
        };
        M::Datenpflegeanbindung.ZeigeInPane = [this](Datenpflegefenster&) { ++panes; };
        M::Datenpflegeanbindung.EntfernePane = [this] { --panes; };
    }
    void TearDown() override {
        // The hooks capture this fixture, so they are emptied before it is destroyed; left in the
        // module they would point at a dead object in the next test.
        M::Datenpflegeanbindung = {};
        DaveTest::TearDown();
    }
    // The window made last; null until the first run that needs one, hence the
    // ASSERT_TRUE(fenster) before tests use it.
    std::shared_ptr<TestDatenpflege> fenster;
    int erzeugt = 0;
    // Panes shown minus panes removed: 1 during a run, 0 when showing and removing balance.
    int panes = 0;
};

// Offers a fixed list of windows and writes each action on them into one list of steps, so the
// order across different windows can be compared as well.
class Fensterattrappe final : public M::Fensterliste {
  public:
    bool verfuegbar() override { return da; }
    std::vector<Fenster> fenster() override { return liste; }
    void nachOben(std::uint64_t k) override { schritte.push_back("oben " + std::to_string(k)); }
    void aktiviere(std::uint64_t k) override { schritte.push_back("aktiv " + std::to_string(k)); }
    void drueckeEingabe(std::uint64_t k) override {
        schritte.push_back("Eingabe " + std::to_string(k));
    }
    bool da = true;
    std::vector<Fenster> liste;
    std::vector<std::string> schritte;
};

}  // namespace

// With 0 as the start, the module takes the stored DaveLastEnd. An end at 12:00 gives a start
// three minutes earlier, 11:57, while an end at 01:12 is expected unchanged.
TEST_F(Datenpflege, StartAusDemEndeDerAufzeichnung) {
    titel("SAP", "ETR");
    struct Fall {
        double ende;
        const char* gespeichert;
        const char* eintrag;
    };
    const double tag = oleDatum(2023, 11, 12);
    const std::vector<Fall> faelle = {
        {tag + oleZeit(12, 0, 0), nullptr, "Backfill ab 12.11.2023 11:57:00 gestartet"},
        {tag + oleZeit(1, 12, 0), nullptr, "Backfill ab 12.11.2023 01:12:00 gestartet"},
        {0, "45242,5", "Backfill ab 12.11.2023 11:57:00 gestartet"},  // stored with a comma
    };
    for (const auto& f : faelle) {
        // A case without stored text writes its number through DaveZahltext, the others write
        // their text as it is. So "45242,5", noon on 12.11.2023, tests the reading of a comma that
        // DaveZahltext does not produce.
        M::Schreibe("Datenpflege", "DaveLastEnd",
                    f.gespeichert ? f.gespeichert : M::DaveZahltext(f.ende));
        bool fertig = false;
        ASSERT_TRUE(M::StarteAutoDatenpflege(0, [&](bool ok) { fertig = ok; })) << f.eintrag;
        EXPECT_NE(log().find(f.eintrag), std::string::npos) << log();
        // The live stamp takes the stored end itself, not the back-fill start, which may lie three
        // minutes before it.
        EXPECT_EQ(M::LetzterLivestempel,
                  M::LeseDaveZahl(M::Lese("Datenpflege", "DaveLastEnd", "0")));
        ASSERT_TRUE(fenster);
        EXPECT_FALSE(fenster->auftrag.IsManuelleDatenpflege);
        EXPECT_EQ(fenster->auftrag.cAktualTitel.size(), 1u);
        EXPECT_EQ(panes, 1);
        // A second start while the run is under way is refused.
        EXPECT_FALSE(M::StarteAutoDatenpflege(oleJetzt()));
        // The refused second start must not have ended the first run; its callback fires on
        // beende() below, which also removes the pane and the module's window pointer.
        EXPECT_FALSE(fertig);
        fenster->beende();
        EXPECT_TRUE(fertig);
        EXPECT_EQ(panes, 0);
        EXPECT_EQ(M::LaufendesDatenpflegefenster(), nullptr);
    }
    EXPECT_EQ(zaehle(log(), "Backfill beendet"), 3);
}

// The first pass stores nothing and so covers the missing key; "0" and "abc" then cover a zero and
// a text that is no number. All three refuse the start before a window is made or a line logged.
TEST_F(Datenpflege, OhneEndeDerAufzeichnungNichts) {
    titel("SAP", "ETR");
    for (const char* gespeichert : {"", "0", "abc"}) {
        if (*gespeichert) M::Schreibe("Datenpflege", "DaveLastEnd", gespeichert);
        EXPECT_FALSE(M::StarteAutoDatenpflege(0)) << gespeichert;
    }
    EXPECT_EQ(erzeugt, 0);
    EXPECT_EQ(log(), "");
}

// With the one title inactive there is nothing to fetch, yet the start counts as successful: the
// callback runs before StarteAutoDatenpflege returns, and the log still gets its start and end
// lines.
TEST_F(Datenpflege, OhneAktiveTitelNurDieRahmeneintraege) {
    titel("AUS", "ETR", false);
    bool fertig = false;
    EXPECT_TRUE(M::StarteAutoDatenpflege(oleJetzt() - 1, [&](bool ok) { fertig = ok; }));
    EXPECT_TRUE(fertig);
    EXPECT_EQ(erzeugt, 0);
    EXPECT_EQ(zaehle(log(), "gestartet"), 1);
    EXPECT_EQ(zaehle(log(), "Backfill beendet"), 1);
}

// Higher priority comes first. The titles are added as A, B, C; with B at 5, C at -2 and A left at
// its default, the job must list B, A, C.
TEST_F(Datenpflege, NachPrioritaetGeordnet) {
    auto a = titel("A", "X");
    auto b = titel("B", "X");
    auto c = titel("C", "X");
    b->BackfillPrioritaet = 5;
    c->BackfillPrioritaet = -2;
    ASSERT_TRUE(M::StarteAutoDatenpflege(oleJetzt()));
    const auto& t = fenster->auftrag.cAktualTitel;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{t[0]->Symbol, t[1]->Symbol, t[2]->Symbol}),
              (std::vector<std::string>{"B", "A", "C"}));
    fenster->beende();
}

TEST_F(Datenpflege, AktiveTitelMitOptionen) {
    titel("SAP", "ETR");
    // Cancelled: nothing stored, nothing logged.
    M::Datenpflegeanbindung.Optionsdialog = [] { return std::optional<Datenpflegewahl>(); };
    M::DatenpflegeAktiveTitel();
    EXPECT_EQ(M::Lese("Datenpflege", "DaveStartTage", "fehlt"), "fehlt");
    EXPECT_EQ(log(), "");

    Datenpflegewahl wahl;
    wahl.Bezahlt = true;
    wahl.GeldBrief = false;
    // Three days back at 17:00. The time of day must not count: with it the distance would be
    // about 2.3 days, but DaveStartTage is expected as a whole 3.
    wahl.Datum = oleHeute() - 3 + oleZeit(17, 0, 0);
    wahl.Zeit = oleDatum(2001, 1, 1) + oleZeit(9, 0, 0);  // the picker's date does not count
    M::Datenpflegeanbindung.Optionsdialog = [&] { return std::optional<Datenpflegewahl>(wahl); };
    M::DatenpflegeAktiveTitel();
    EXPECT_EQ(M::Lese("Datenpflege", "DaveStartTage", ""), "3");
    EXPECT_EQ(M::Lese("Datenpflege", "DaveUhrzeit", ""), "0.375");
    EXPECT_EQ(M::Lese("Datenpflege", "DaveFelder", ""), "1");
    ASSERT_TRUE(fenster);
    EXPECT_TRUE(fenster->auftrag.IsManuelleDatenpflege);
    EXPECT_TRUE(fenster->auftrag.AlleAktivenTitelAktualisieren);
    // Nine o'clock is 9/24 = 0.375 of a day. The job's Startdatum is today plus that fraction; the
    // three days picked show up in the stored DaveStartTage instead.
    EXPECT_DOUBLE_EQ(fenster->auftrag.Startdatum, oleHeute() + 0.375);
    EXPECT_NE(log().find("Datenpflege aktiver Titel gestartet"), std::string::npos);
    // Running: refused with its message.
    M::DatenpflegeAktiveTitel();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Es läuft bereits eine Datenpflege (automatische Aktualisierung).");
    fenster->beende();
    EXPECT_NE(log().find("Datenpflege beendet"), std::string::npos);
}

// Writing uses a point and 15 significant digits, so 45244.967592592592 becomes 45244.9675925926.
// Reading accepts point and comma alike, and an empty text gives 0, which the start of a back-fill
// treats as no stored end.
TEST_F(Datenpflege, UhrzeitMitPunktUndKomma) {
    EXPECT_EQ(M::DaveZahltext(0.375), "0.375");
    EXPECT_EQ(M::DaveZahltext(45244.967592592592), "45244.9675925926");
    EXPECT_EQ(M::LeseDaveZahl("0,375"), 0.375);
    EXPECT_EQ(M::LeseDaveZahl("0.375"), 0.375);
    EXPECT_EQ(M::LeseDaveZahl(""), 0);
}

TEST_F(DaveTest, EinstellungenAbgebrochen) {
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik(ansicht, hand.neu());
    // The state is set directly instead of through hand.verbinde(), so the logic's connect handler
    // does not run and `gesendet` shows what the dialog caused. The socket must count as
    // connected, or an empty list would prove nothing about cancelling.
    hand.z->state = sockzustand::Verbunden;
    M::Einstellungsdialog = [](const Einstellungswerte&) {
        return std::optional<Einstellungswerte>();
    };
    M::ZeigeEinstellungen();
    M::Einstellungsdialog = nullptr;
    EXPECT_TRUE(hand.gesendet().empty());
    // Cancelling must not even create the settings file; a file holding unchanged values would
    // fail here.
    EXPECT_FALSE(dateiExistiert(tmp / "registry/rec_dave.ini"));
}

TEST_F(DaveTest, EinstellungenUebernommen) {
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik(ansicht, hand.neu());
    hand.z->state = sockzustand::Verbunden;
    auto eurex = titel("FDAX", "Eurex");
    auto xetra = titel("SAP", "XETRA");
    auto andere = titel("EURUSD", "FOREX");
    // Starts from the values in force, so the fields left alone below must come out as defaults,
    // such as 06:00:00 for KeineAufzeichungEnde.
    Einstellungswerte w = M::AktuelleEinstellungswerte();
    EXPECT_EQ(w.BFTimeOut, 15);
    w.KontenDatenAufzeichnen = true;
    w.BFTimeOut = 6000;
    w.KursAufzeichnungDeaktivieren = true;
    // The list is split at the comma, its parts trimmed and compared without regard to case:
    // "eurex" must match the exchange "Eurex". The stored text loses just its outer blanks and
    // stays "XETRA , eurex".
    w.AufzeichnungsPauseBoersen = "  XETRA , eurex ";
    w.KeineAufzeichungStart = oleDatum(2023, 5, 1) + oleZeit(5, 30, 0);  // a picker with a date
    w.DaveTrennEnde = oleZeit(3, 15, 0);
    M::Einstellungsdialog = [&](const Einstellungswerte&) {
        return std::optional<Einstellungswerte>(w);
    };
    M::ZeigeEinstellungen();
    M::ZeigeEinstellungen();  // confirmed again without a change: NPR goes out again
    // The dialog hook belongs to the module and captures the local `w` by reference, so it is
    // removed before the test ends.
    M::Einstellungsdialog = nullptr;
    EXPECT_EQ(hand.gesendet(), (std::vector<std::string>{"NPR|UPDATE=ON\n", "NPR|UPDATE=ON\n"}));
    EXPECT_TRUE(eurex->AufzeichnungspauseVerwenden);
    EXPECT_TRUE(xetra->AufzeichnungspauseVerwenden);
    EXPECT_FALSE(andere->AufzeichnungspauseVerwenden);
    EXPECT_EQ(M::Optionen.BFTimeOut, 6000);
    // The picker's date is dropped and the time of day kept, as 05:30 in the option and as
    // "05:30:00" in the store.
    EXPECT_DOUBLE_EQ(M::Optionen.KeineAufzeichungStart, oleZeit(5, 30, 0));
    const std::vector<std::pair<std::string, std::string>> gespeichert = {
        {"BFTimeOut", "6000"},
        {"KontenDatenAufzeichnen", "1"},
        {"KeineAufzeichungStart", "05:30:00"},
        {"KeineAufzeichungEnde", "06:00:00"},
        {"DaveTrennStart", "02:30:00"},
        {"DaveTrennEnde", "03:15:00"},
        {"AufzeichnungsPauseBoersen", "XETRA , eurex"},
        {"KontenDatenUseNoKontoName", "0"},
        {"KontenDatenKontoName", ""},
        {"PortfolioAufzeichnen", "0"},
        {"KursAufzeichnungDeaktivieren", "1"},
    };
    for (const auto& [schluessel, wert] : gespeichert)
        EXPECT_EQ(M::Lese("Optionen", schluessel, "fehlt"), wert) << schluessel;
    EXPECT_EQ(M::Lese("UmsatzFilter", "DaveBezahlt", "fehlt"), "0");
    // An empty list: every title gets the switch.
    w.AufzeichnungsPauseBoersen = " ";
    // Applied without the dialog. A list of blanks counts as empty, so the FOREX title, switched
    // off by the earlier list, is now switched on too.
    M::UebernimmEinstellungen(w);
    EXPECT_TRUE(andere->AufzeichnungspauseVerwenden);
}

TEST_F(DaveTest, OptionenBeimStart) {
    auto lese = [] { return M::LeseOptionen(); };
    auto hinweise = lese();
    EXPECT_TRUE(hinweise.empty());
    EXPECT_EQ(M::Optionen.BFTimeOut, 15);
    EXPECT_TRUE(M::Optionen.DaveReconnect);
    EXPECT_TRUE(M::Optionen.DaveAutoLogin);
    EXPECT_DOUBLE_EQ(M::Optionen.KeineAufzeichungStart, oleZeit(5, 0, 0));
    // A stored 3 is raised to 10 instead of falling back to the default of 15 that applies when
    // nothing is stored.
    M::Schreibe("Optionen", "BFTimeOut", "3");
    M::Schreibe("Optionen", "DaveReconnect", "0");
    M::Schreibe("Optionen", "KeineAufzeichungStart", "24.12.2022 07:45:00");
    M::Schreibe("Optionen", "KeineAufzeichungEnde", "abc");
    M::Schreibe("Optionen", "DaveTrennStart", "");
    M::Schreibe("Optionen", "AufzeichnungsPauseBoersen", "  ETR ");
    hinweise = lese();
    EXPECT_EQ(M::Optionen.BFTimeOut, 10);
    EXPECT_FALSE(M::Optionen.DaveReconnect);
    EXPECT_DOUBLE_EQ(M::Optionen.KeineAufzeichungStart, oleZeit(7, 45, 0));
    // A stored text that is no time keeps the default, and the log says so.
    EXPECT_DOUBLE_EQ(M::Optionen.KeineAufzeichungEnde, oleZeit(6, 0, 0));
    EXPECT_DOUBLE_EQ(M::Optionen.DaveTrennStart, oleZeit(2, 30, 0));
    // Two hints, for "abc" and for the empty text. DaveTrennStart comes first although it was
    // written after KeineAufzeichungEnde, so the hints do not follow the order of writing.
    ASSERT_EQ(hinweise.size(), 2u);
    EXPECT_EQ(hinweise[0],
              "Ungültige Uhrzeit '' in der VQX-Einstellung DaveTrennStart: es gilt die Vorgabe "
              "02:30:00.");
    EXPECT_EQ(M::Optionen.AufzeichnungsPauseBoersen, "ETR");
    // A port with a fraction is rounded, not cut: 40411.5 gives 40412. The host has nothing stored
    // and keeps its default.
    M::Schreibe("DaveConnect", "DavePort", "40411.5");
    M::LeseVerbindungswerte();
    EXPECT_EQ(M::DavePort, 40412);
    EXPECT_EQ(M::DaveIPAdr, "127.0.0.1");
}

TEST_F(DaveTest, AutomatischeAnmeldung) {
    auto liste = std::make_unique<Fensterattrappe>();
    // The module takes over the list below, so the test keeps a plain pointer to read the steps;
    // it is valid as long as the module holds that list.
    Fensterattrappe* f = liste.get();
    using F = M::Fensterliste::Fenster;
    // The title must match exactly, including case. Window 4 is built with an explicit length of
    // 24 (19 characters, a null, "Rest") and matches because the comparison stops at the null.
    // Windows 2, 3 and 6 differ by case, by a suffix and by 300 trailing blanks, and are left
    // alone.
    f->liste = {
        F{1, "Login | sino MX_pro"},     F{2, "login | sino mx_pro"},
        F{3, "Login | sino MX_pro - 2"}, F{4, std::string("Login | sino MX_pro\0Rest", 24)},
        F{5, "Login | sino MX_pro"},     F{6, "Login | sino MX_pro" + std::string(300, ' ')}};
    M::SetzeFensterliste(std::move(liste));
    M::StarteAutoLogin();
    // Each window is raised, activated and given its Enter key before the next one is touched, so
    // the key press follows the activation of its own window.
    EXPECT_EQ(f->schritte,
              (std::vector<std::string>{"oben 1", "aktiv 1", "Eingabe 1", "oben 4", "aktiv 4",
                                        "Eingabe 4", "oben 5", "aktiv 5", "Eingabe 5"}));
    // Without a window system: said once in the status log.
    f->da = false;
    f->schritte.clear();
    M::StarteAutoLogin();
    uhr.vorstellen(std::chrono::seconds(10));
    M::StarteAutoLogin();
    EXPECT_TRUE(f->schritte.empty());
    EXPECT_EQ(zaehle(log(), "Automatische Anmeldung bei sino MX-PRO nicht möglich"), 1);
}

// The platform unreachable at start: the start's back-fill waits and runs
// once the main window's timer finds the connection made, without a restart,
// from the stored end.
TEST_F(Datenpflege, DieDatenpflegeDesStartsWartetAufDiePlattform) {
    titel("SAP", "ETR");
    M::Optionen.AutoDatenpflege = true;
    M::Optionen.DaveReconnect = false;  // the test connects
    M::Schreibe("Datenpflege", "DaveLastEnd", "45242.5");
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik{ansicht, hand.neu()};
    // Logs that it waits and makes no window; the request stays pending in the module until a
    // timer pass finds the connection made.
    M::StarteDatenpflegeDesStarts(false);
    EXPECT_EQ(erzeugt, 0);
    EXPECT_EQ(zaehle(log(), "Datenpflege beim Programmstart wartet auf die Verbindung zu sino MX-PRO"), 1);
    logik.Zeitgeber_Timer();  // still unreachable
    EXPECT_EQ(erzeugt, 0);
    hand.verbinde();
    uhr.vorstellen(std::chrono::seconds(1));
    logik.Zeitgeber_Timer();
    ASSERT_EQ(erzeugt, 1);
    // 3.0 / 1440 is three minutes as a fraction of a day: the stored noon of 12.11.2023 gives
    // 11:57, the same shift as for a start by hand from the stored end.
    EXPECT_EQ(fenster->auftrag.AutoDatenPflegeStart, 45242.5 - 3.0 / 1440);
    fenster->beende();
    // Another timer pass with the connection still up: the pending request must have been used up
    // by the first run.
    uhr.vorstellen(std::chrono::seconds(1));
    logik.Zeitgeber_Timer();
    EXPECT_EQ(erzeugt, 1);  // once
}
