// rec_dde's start-up without windows: the order of its steps, what ends it,
// the switches and the data folder.
#include "core/einstellungen/einstellungen.h"
#include "core/start.h"
#include "dde/start.h"
#include "dde/tests/hilfe.h"
#include "platform/einzelinstanz.h"
#include "platform/testmeldung.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;

class DDEStartTest : public DDETest {
protected:
    void SetUp() override {
        DDETest::SetUp();
        // The start opens the client itself.
        dde.beende(DDEModul::DDEInstanz);
        DDEModul::DDEInstanz = 0;
        H::Datenordner.clear();
        H::FreierSpeicher = [this](std::int32_t grenze) { return freiKB >= grenze; };
        IBModul::SchreibeEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        fenster.StartHinweis = [this](bool& nichtMehr) {
            schritte.push_back("Hinweis");
            nichtMehr = hinweisNichtMehr;
            return hinweisOk;
        };
        fenster.Warte = [this](double s) { schritte.push_back("Warte " + std::to_string(int(s))); };
        // The window's load plugs its list in.
        fenster.LadeHauptfenster = [this] {
            schritte.push_back("Lade " + std::to_string(H::Titel.Count()));
            H::Anzeige.ZeileZufuegen = [this](const std::string& k, const std::string& n, const std::string&) {
                zeilen[k][0] = n;
            };
        };
        fenster.ZeigeHauptfenster = [this](bool taskleiste, bool aktivierung) {
            schritte.push_back(std::string("Zeige ") + (taskleiste ? "T" : "-") + (aktivierung ? "A" : "-") +
                               (H::Zeitgeber().laeuft() ? "Z" : "-") + std::to_string(H::Titel.Count()));
        };
    }
    void TearDown() override {
        H::GibInstanzFrei();
        DDETest::TearDown();
    }
    // What an end of the program leaves: a fresh module on the same fake.
    void frisch() {
        H::GibInstanzFrei();
        H::NeuerLauf();
        zeilen.clear();
        DDEModul::SetzeDDE(&dde);
        H::FreierSpeicher = [this](std::int32_t grenze) { return freiKB >= grenze; };
    }
    bool starte(const std::string& zeile) {
        schritte.clear();
        exitcode = -1;
        return H::Main(zeile, fenster, exitcode);
    }
    H::Startfenster fenster;
    std::vector<std::string> schritte;
    int exitcode = -1;
    std::int64_t freiKB = 1'000'000;
    bool hinweisOk = true;
    bool hinweisNichtMehr = false;
};

TEST(DDEStartSchalter, ActivationIntervalFromTheCommandLine) {
    struct Fall {
        const char* zeile;
        std::int32_t sekunden;
    } faelle[] = {
        {"", 0},          {"/A3", 5},       {"/a1500", 999}, {"/A0", 0},      {"/A-2", 0},
        {"/A", 0},        {"/A 7.6", 8},    {"/A4.4", 5},    {"/A5.5", 6},    {"/A0.4", 0},
        {"/A1E999", 999}, {"/A-1E999", 0},  {"/K /A20 /A3", 20}, {"/AutoNeustart /A3", 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(H::Aktivierungsintervall(start::LeseKommandozeile(f.zeile).ASekunden), f.sekunden) << f.zeile;

    EXPECT_FALSE(H::TaskleisteGesetzt(""));
    EXPECT_FALSE(H::TaskleisteGesetzt("0"));
    EXPECT_TRUE(H::TaskleisteGesetzt("1"));
    EXPECT_TRUE(H::TaskleisteGesetzt("-1"));
}

TEST_F(DDEStartTest, AFullStartLoadsTheTitlesBeforeTheWindowShowsAndRunsTheTimer) {
    // Two titles stored by an earlier run.
    titel("A");
    titel("B");
    H::SpeichereTitelliste();
    frisch();
    IBModul::SchreibeEinstellung("rec_dde", "Hauptfenster", "Taskbar", "1");

    ASSERT_TRUE(starte("/k /a3 /W2"));
    EXPECT_EQ(exitcode, 0);
    EXPECT_EQ(schritte, (std::vector<std::string>{"Warte 2", "Lade 0", "Zeige TAZ2"}));
    EXPECT_TRUE(H::KeineBeendenFrage);
    EXPECT_EQ(H::AutoAktivierungsIntervall, 5);
    EXPECT_NE(DDEModul::DDEInstanz, 0u);
    EXPECT_EQ(H::Datenordner, tmp.ordner() + "RealtimeData/");
    EXPECT_EQ(IBModul::LeseEinstellung("Kelmoran", "Programm", "VQXPfad", ""), start::OhneEndtrenner(tmp.ordner()));
    EXPECT_EQ(zeilen.size(), 2u);  // the window's rows
    EXPECT_TRUE(antworten.fragen.empty());
    frisch();

    // No "/A", no "Taskbar", a delay below one second: no labels, no wait, no button.
    IBModul::SchreibeEinstellung("rec_dde", "Hauptfenster", "Taskbar", "");
    ASSERT_TRUE(starte("/W0.5"));
    EXPECT_EQ(schritte, (std::vector<std::string>{"Lade 0", "Zeige --Z2"}));
    EXPECT_FALSE(H::KeineBeendenFrage);
}

TEST_F(DDEStartTest, WhatEndsTheStart) {
    // A second instance.
    {
        Einzelinstanz erste(H::AppName, H::Programmordner);
        ASSERT_TRUE(erste.erworben());
        EXPECT_FALSE(starte(""));
        EXPECT_EQ(systemMeldungen("Kelmoran VQX wurde bereits gestartet!"), 1);
        EXPECT_TRUE(schritte.empty());
        EXPECT_NE(exitcode, 0);
        // Without a display no window waits: the text goes to standard error.
        vqx::test::OhneBildschirm ohne;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(starte("/Quit"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kelmoran VQX wurde bereits gestartet!\n");
        EXPECT_EQ(systemMeldungen("Kelmoran VQX wurde bereits gestartet!"), 1);
        EXPECT_NE(exitcode, 0);
    }

    // The start hint: cancelled ends silently; its box is kept either way.
    IBModul::SchreibeEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", "0");
    hinweisOk = false;
    hinweisNichtMehr = true;
    EXPECT_FALSE(starte(""));
    EXPECT_EQ(schritte, std::vector<std::string>{"Hinweis"});
    EXPECT_EQ(IBModul::LeseEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", ""), "1");
    EXPECT_EQ(DDEModul::DDEInstanz, 0u);
    H::GibInstanzFrei();
    EXPECT_TRUE(starte(""));
    EXPECT_EQ(schritte.front(), "Lade 0");  // not asked again
    frisch();

    // The client's initialisation: four results end the start, others do not.
    const std::string kopf = "Die DDE-Funktionalität konnte nicht initialisiert werden.";
    struct Fall {
        std::uint32_t ergebnis, kennung;
        std::string meldung;  // empty: the start goes on
    } faelle[] = {
        {ddeml::DMLERR_NO_ERROR, 0, "DDE konnte aus unbekannten Gründen nicht korrekt initialisiert werden!"},
        {ddeml::DMLERR_INVALIDPARAMETER, 1, kopf + "DDEML meldet fehlerhaften Parameter"},
        {ddeml::DMLERR_DLL_USAGE, 1, kopf + "Fehler in der Windows-Bibliothek aufgetreten (Überlastung des Systems)."},
        {ddeml::DMLERR_SYS_ERROR, 1, kopf + "Fehler im Windows-System aufgetreten (Überlastung des Systems)."},
        {ddeml::DMLERR_LOW_MEMORY, 1, ""},
    };
    for (const auto& f : faelle) {
        antworten.fragen.clear();
        dde.initialisierungsfehler = f.ergebnis;
        dde.instanzkennung = f.kennung;
        const bool weiter = starte("");
        EXPECT_EQ(weiter, f.meldung.empty()) << f.ergebnis;
        if (!f.meldung.empty()) {
            ASSERT_EQ(antworten.fragen.size(), 1u) << f.ergebnis;
            EXPECT_EQ(antworten.fragen[0].text.rfind(f.meldung, 0), 0u) << antworten.fragen[0].text;
            EXPECT_TRUE(schritte.empty());
            EXPECT_NE(exitcode, 0);
        }
        frisch();
    }
}

TEST_F(DDEStartTest, AQuitWhileTheTitlesLoadKeepsTheListAndEndsTheStart) {
    // Three active titles, each on a loop of its own of a slow server, their
    // files in the program folder's data folder.
    H::Datenordner = tmp.ordner() + "RealtimeData/";
    for (const char* wkn : {"A", "B", "C"}) {
        srv.setze(wkn, "1");
        auto t = titel(wkn, wkn);
        t->Aktiv = true;  // as saved by a run that recorded it
        t->WriteToFile(true);
    }
    H::SpeichereTitelliste();
    const auto liste = leseDatei(H::Titellistenpfad());
    frisch();
    srv.verzoegerung = 1000;
    // The quit comes while the second title waits for its server.
    const int vorher = dde.zaehler.advStart;
    bool beendet = false;
    pumpe.jedeRunde = [&] {
        if (beendet || dde.zaehler.advStart != vorher + 2) return;
        beendet = true;
        H::BeendeDDE();  // what the window's unload does
    };
    EXPECT_FALSE(starte(""));
    pumpe.jedeRunde = nullptr;
    ASSERT_TRUE(beendet);
    EXPECT_EQ(exitcode, 0);
    EXPECT_EQ(schritte, std::vector<std::string>{"Lade 0"});  // never shown
    EXPECT_FALSE(H::Zeitgeber().laeuft());
    EXPECT_EQ(dde.zaehler.advStart, vorher + 2);  // the third never started
    EXPECT_EQ(leseDatei(H::Titellistenpfad()), liste);
    EXPECT_TRUE(H::Titel.leer());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(DDEStartTest, TheDataFolderAndItsFreeSpace) {
    // A stored title list stays as it is when the start ends at the folder.
    titel("A");
    H::SpeichereTitelliste();
    const auto liste = leseDatei(H::Titellistenpfad());
    frisch();

    IBModul::SchreibeEinstellung("rec_dde", "Optionen", "Datenpfad", tmp.ordner() + "fehlt/daten");
    EXPECT_FALSE(starte(""));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Der Ordner " + tmp.ordner() +
                                            "fehlt/daten wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder "
                                            "ändern Sie den Speicherordner für Realtimedaten auf den gewünschten "
                                            "Ort. Starten Sie dann VQX erneut.");
    EXPECT_FALSE(std::filesystem::exists(tmp / "fehlt"));
    EXPECT_EQ(DDEModul::DDEInstanz, 0u);
    EXPECT_EQ(leseDatei(H::Titellistenpfad()), liste);
    frisch();

    // A trailing separator is dropped, the missing last folder made; too
    // little room there is told and the start goes on.
    antworten.fragen.clear();
    freiKB = 19999;
    IBModul::SchreibeEinstellung("rec_dde", "Optionen", "Datenpfad", tmp.ordner() + "daten/");
    EXPECT_TRUE(starte(""));
    EXPECT_EQ(H::Datenordner, tmp.ordner() + "daten/");
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "daten"));
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Warnung: der verwendete Datenträger (Laufwerk " + tmp.ordner() +
                                                 "daten) hat weniger als 20 MB",
                                             0),
              0u);
}

}  // namespace
