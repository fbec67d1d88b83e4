// rec_vodidaz's start-up against an in-test simvodidaz over loopback: the
// login with a port above 32767, the symbol-list request and the titles'
// subscription; the one file the server may write, and the status lines of
// the refused ones; "/W"; the offline
// questions; a failed start tried again by the read loop; a quit during the
// login; a second instance; the start hint.
#include "core/start.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "feedlink/sim/simvodidaz.h"
#include "feedlink/sim/universum.h"
#include "feedlink/uhr.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/ansi.h"
#include "platform/einzelinstanz.h"
#include "platform/geheimnisse.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "vodidaz/dialoge/frmVodidazOptionen.h"
#include "vodidaz/fenster/Vodidaz_Hauptfenster.h"
#include "vodidaz/optionen.h"
#include "vodidaz/rec_vodidaz/start.h"
#include "vodidaz/rec_vodidaz/verdrahtung.h"
#include "vodidaz/tests/vodidaztest.h"
#include "vodidaz/titel/verwaltung.h"
#include "platform/testmeldung.h"
#include "platform/testnetz.h"
#include "feedlink/tests/stellbareuhr.h"

namespace vqx::vodidaz::test {
namespace {

class VodidazStart : public VodidazTest {
  protected:
    VodidazStart() {
        SApiShutDown();
        feedlink::setzeZurueck();  // the real TCP session
        feedlink::setzeUhr(&netzuhr);
        netzuhr.pumpe = [this] {
            if (sim) sim->takt();
        };
        geheimnisse::setzeAblage(std::make_unique<VodidazKeyring>());
        registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        M::Schreibe("Hauptfenster", "Taskbar", "0");
        M::Schreibe("Vodidaz", "LoginName", "demo");
        M::Schreibe("Vodidaz", "PW2", M::KodierePasswort("demo"));
        M::Datenordner.clear();
        M::Startverzoegerung = [this](double s) { verzoegerungen.push_back(s); };
        // A short turn of the application's own loop first: without it a
        // dialog of this test's start-up returns at once when an earlier
        // test ran a start-up in the same process.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    ~VodidazStart() override {
        if (auto* f = M::Laufendes().hauptfenster) {
            f->Programmende = [] {};
            f->Entlade();
        }
        M::Laufendes().raeumeAuf();
        M::Startverzoegerung = nullptr;
        SApiShutDown();
        sim.reset();
        feedlink::setzeUhr(nullptr);
        geheimnisse::setzeAblage(nullptr);
    }

    // The server on a free port (the kernel's ephemeral ports lie above 32767).
    void starteServer() {
        feedlink::sim::Einstellungen e;
        e.port = 0;
        sim = std::make_unique<feedlink::sim::SimVodidaz>(e);
        ASSERT_TRUE(sim->starte()) << sim->fehler();
        M::Schreibe("Vodidaz", "Port", std::to_string(sim->port()));
    }

    bool starte(const std::string& zeile, int& exitcode) {
        const bool laeuft = M::Main(zeile, exitcode);
        if (M::Laufendes().hauptfenster) M::Laufendes().hauptfenster->Programmende = [this] { ++beendet; };
        return laeuft;
    }

    // The server reads what the program sent.
    void lassServerLesen() {
        for (int i = 0; i < 50; ++i) {
            sim->takt();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool gesendet(const std::string& kommando) const {
        const auto& k = sim->kommandos();
        return std::find(k.begin(), k.end(), kommando) != k.end();
    }

    int fragenMit(const std::string& teil) const {
        int n = 0;
        for (const auto& f : antworten.fragen) n += f.text.find(teil) != std::string::npos;
        return n;
    }

    std::string protokoll() const { return leseDatei(M::Protokollpfad()).value_or(""); }

    feedlink::test::Stellbareuhr netzuhr{5'000'000, 1'772'445'600, false};
    std::unique_ptr<feedlink::sim::SimVodidaz> sim;
    std::vector<double> verzoegerungen;
    int beendet = 0;
};

TEST_F(VodidazStart, LogsInAsksForTheSymbolListAndSubscribesTheTitles) {
    starteServer();
    ASSERT_GT(sim->port(), 32767);
    auto t = titel("SAP.xe", 1, 213);
    t->BidAsk = true;
    M::SpeichereTitelliste();
    M::Titel.leere();

    int exitcode = -1;
    ASSERT_TRUE(starte("", exitcode));
    EXPECT_EQ(exitcode, 0);
    EXPECT_TRUE(M::Verbunden);
    auto* f = M::Laufendes().hauptfenster;
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->feedlinkTimer->isActive());
    EXPECT_TRUE(f->Startinfo->isHidden());
    EXPECT_EQ(f->txtOrdner->text().toStdString(), "in " + M::Datenordner);
    EXPECT_EQ(M::Datenordner, ordner.ordner() + "RealtimeData/");
    EXPECT_EQ(registry::lese("Kelmoran", "Programm", "VQXPfad", ""), start::OhneEndtrenner(M::Programmordner));
    EXPECT_NE(f->SysTray(), nullptr);
    EXPECT_EQ(M::Titel.alle().size(), 1u);
    EXPECT_NE(protokoll().find("Verbindung hergestellt mit IP 127.0.0.1"), std::string::npos);

    lassServerLesen();
    EXPECT_TRUE(gesendet("FileRequest /Name=SATDATA.ini"));
    EXPECT_TRUE(gesendet("symbolrequest /symbol=SAP.xe /mkt=213 /sec=1 /actreal /flt"));
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_TRUE(verzoegerungen.empty());
}

// The program as main() joins it: the title commands reach their forms,
// and the host's depth server starts after the login.
// The server answers the symbol-list request under a name of its choice:
// only the name asked for is written, byte for byte; the program, a peer's
// executable and the title list stay.
TEST_F(VodidazStart, TheServerWritesTheSymbolListOnly) {
    const std::string programm = "\177ELF rec_dave";
    struct Fall {
        const char* ziel;  // the server's name for the file; empty: the one asked for
        bool geschrieben;
    };
    for (const Fall& f : {Fall{"", true}, Fall{"rec_dave", false}, Fall{"Vodidaz_Titel.Dat", false},
                          Fall{"RealtimeData\\x.VQX", false}}) {
        SCOPED_TRACE(f.ziel);
        std::filesystem::remove(ordner / "SATDATA.ini");
        { std::ofstream(ordner / "rec_dave", std::ios::binary) << programm; }
        std::filesystem::permissions(ordner / "rec_dave", std::filesystem::perms(0755));
        titel("SAP.xe", 1, 213);
        M::SpeichereTitelliste();
        M::Titel.leere();
        const std::string liste = leseDatei(M::TitellistenPfad()).value_or("");
        starteServer();
        sim->setzeUebertragungsziel(f.ziel);
        int exitcode = -1;
        ASSERT_TRUE(starte("", exitcode));
        auto* fenster = M::Laufendes().hauptfenster;
        for (int i = 0; i < 100; ++i) {
            sim->takt();
            fenster->Leseschleife().feedlinkTimer_Timer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(gesendet("FileRequest /Name=SATDATA.ini"));
        EXPECT_EQ(leseDatei(ordner / "rec_dave").value_or(""), programm);
        EXPECT_EQ(leseDatei(M::TitellistenPfad()).value_or(""), liste);
        EXPECT_FALSE(std::filesystem::exists(ordner / "RealtimeData/x.VQX"));
        if (f.geschrieben)
            EXPECT_EQ(leseDatei(ordner / "SATDATA.ini").value_or(""),
                      feedlink::sim::symbollistendatei());
        else
            EXPECT_FALSE(std::filesystem::exists(ordner / "SATDATA.ini"));
        // A refused transfer is one line of the status log.
        EXPECT_EQ(protokoll().find("wurde nicht angefordert") != std::string::npos, !f.geschrieben)
            << protokoll();
        fenster->Programmende = [] {};
        fenster->Entlade();
        M::Laufendes().raeumeAuf();
        SApiShutDown();
        sim.reset();
        M::NeuerLauf();
        M::Programmordner = ordner.ordner();
    }
}

// A server that starts transfer after transfer under names nobody asked
// for: a name is said once, a connection says at most a few such lines and
// counts the rest in one line at its end, and its own line stays in the log.
TEST_F(VodidazStart, RefusedTransfersDoNotFloodTheStatusLog) {
    titel("SAP.xe", 1, 213);
    M::SpeichereTitelliste();
    M::Titel.leere();
    starteServer();
    int exitcode = -1;
    ASSERT_TRUE(starte("", exitcode));
    auto* fenster = M::Laufendes().hauptfenster;
    constexpr int Starts = 30'000, Gleich = 10;
    for (int i = 0; i < Starts; ++i) {
        sim->uebertrage(i < Gleich ? std::string("rec_dave") : "n" + std::to_string(i) + ".ini", {});
        if (i % 1000 == 999)
            for (int r = 0; r < 20; ++r) {
                sim->takt();
                fenster->Leseschleife().feedlinkTimer_Timer();
            }
    }
    // The log is written in the Windows code page.
    const auto zeilenMit = [this](const std::string& text) {
        int n = 0;
        const std::string p = protokoll(), teil = zuAnsi(text);
        for (std::size_t i = p.find(teil); i != std::string::npos; i = p.find(teil, i + 1)) ++n;
        return n;
    };
    EXPECT_EQ(zeilenMit("Dateiübertragung"), 5) << protokoll();
    EXPECT_EQ(zeilenMit("\"rec_dave\" wurde nicht angefordert"), 1);
    EXPECT_EQ(zeilenMit("\"n10.ini\" wurde nicht angefordert"), 1);
    EXPECT_EQ(zeilenMit("Verbindung hergestellt mit IP 127.0.0.1"), 1);

    fenster->Programmende = [] {};
    fenster->Entlade();
    EXPECT_EQ(zeilenMit("Dateiübertragungen: " + std::to_string(Starts - 5) + " weitere"), 1)
        << protokoll();
    EXPECT_EQ(zeilenMit("Dateiübertragung"), 6);
}

TEST_F(VodidazStart, TheProgramJoinsTheTitleFormsAndTheDepthServer) {
    starteServer();
    titel("SAP.xe", 1, 213);
    M::SpeichereTitelliste();  // not the first start: no symbol lists asked for
    M::Titel.leere();
    M::VerdrahteProgramm();
    int serverstarts = 0;
    const auto starteServerWirklich = M::StarteMarkttiefenserver;
    M::StarteMarkttiefenserver = [&] { ++serverstarts; };

    int exitcode = -1;
    const bool laeuft = starte("", exitcode);
    M::VerdrahteFenster = nullptr;
    M::StarteMarkttiefenserver = nullptr;
    M::StoppeMarkttiefenserver = nullptr;
    Verwaltung = {};
    ASSERT_TRUE(laeuft);
    ASSERT_TRUE(starteServerWirklich);
    auto* f = M::Laufendes().hauptfenster;
    EXPECT_TRUE(f->Befehle().ZeigeTitelauswahl);
    EXPECT_TRUE(f->Befehle().ZeigeTitelverwaltung);
    EXPECT_TRUE(f->Befehle().ZeigeTickdateiwahl);
    EXPECT_TRUE(f->btnTitelauswahl->isEnabled());
    EXPECT_TRUE(f->btnVerwaltung->isEnabled());
    EXPECT_EQ(serverstarts, 1);
    EXPECT_TRUE(M::ZeigeTickkonverter);
    M::ZeigeTickkonverter = nullptr;
}

TEST_F(VodidazStart, StartDelayFromTheCommandLine) {
    struct Fall {
        const char* zeile;
        std::vector<double> erwartet;
    };
    const Fall faelle[] = {
        {"/W0", {}}, {"/W", {}}, {"/W-5", {}}, {"/W40000", {32000}}, {"/w7 /K", {7}},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.zeile);
        verzoegerungen.clear();
        M::Schreibe("Vodidaz", "LoginName", "");  // no login: nothing is tried
        M::Schreibe("Vodidaz", "IPAdr", "");
        antworten.antworten = {meldung::ErgebnisJa};
        vqx::test::imDialog<frmVodidazOptionen>([](frmVodidazOptionen& d) { d.Abbruch_Click(); });
        int exitcode = -1;
        ASSERT_TRUE(starte(fall.zeile, exitcode));
        EXPECT_EQ(verzoegerungen, fall.erwartet);
        EXPECT_EQ(M::KeineBeendenFrage, std::string(fall.zeile).find("/K") != std::string::npos);
        M::Laufendes().hauptfenster->Entlade();
        M::Laufendes().raeumeAuf();
    }

    // The shell's window: "Abbrechen" ends the wait at once (the clock runs
    // 50 ms on for every 5 ms of real time meanwhile).
    M::Startverzoegerung = nullptr;
    QTimer takt;
    QObject::connect(&takt, &QTimer::timeout, [this] { uhr.vorstellen(std::chrono::milliseconds(50)); });
    takt.start(5);
    QTimer::singleShot(20, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<frmStartverzögerung*>(w); d && d->isVisible()) d->Abbruch->click();
    });
    const auto anfang = std::chrono::steady_clock::now();
    int exitcode = -1;
    antworten.antworten = {meldung::ErgebnisJa};
    vqx::test::imDialog<frmVodidazOptionen>([](frmVodidazOptionen& d) { d.Abbruch_Click(); });
    const double vorher = oleJetzt();
    ASSERT_TRUE(starte("/W30", exitcode));
    takt.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - anfang, std::chrono::seconds(10));
    EXPECT_LT((oleJetzt() - vorher) * 86400.0, 30.0);
}

TEST_F(VodidazStart, WithoutLoginNameTheOptionsDialogComesThenTheOfflineQuestion) {
    M::Schreibe("Vodidaz", "LoginName", "");
    int optionen = 0;
    vqx::test::imDialog<frmVodidazOptionen>([&](frmVodidazOptionen& d) {
        ++optionen;
        d.Abbruch_Click();
    });
    antworten.antworten = {meldung::ErgebnisNein};
    int exitcode = -1;
    EXPECT_FALSE(starte("", exitcode));
    EXPECT_EQ(optionen, 1);
    EXPECT_EQ(fragenMit("Verbindungsangaben korrigieren."), 1);
    EXPECT_NE(protokoll().find("Fehlender Username"), std::string::npos);
    EXPECT_TRUE(M::Laufendes().hauptfenster->IstEntladen());
}

TEST_F(VodidazStart, AStoredPasswordThatCannotBeDecodedAsksTheOtherQuestion) {
    starteServer();
    M::Schreibe("Vodidaz", "PW2", "kein Kode");
    antworten.antworten = {meldung::ErgebnisJa};
    int exitcode = -1;
    ASSERT_TRUE(starte("", exitcode));
    EXPECT_EQ(fragenMit("Verbindungsinformationen korrigieren."), 1);
    EXPECT_FALSE(M::Verbunden);
    EXPECT_TRUE(M::Laufendes().hauptfenster->isEnabled());
}

TEST_F(VodidazStart, AFailedStartIsTriedAgainUntilTheServerAnswers) {
    // No server yet: the login fails, the user starts without a connection.
    M::Schreibe("Vodidaz", "Port", "1");
    antworten.antworten = {meldung::ErgebnisJa};
    int exitcode = -1;
    ASSERT_TRUE(starte("", exitcode));
    EXPECT_FALSE(M::Verbunden);
    EXPECT_EQ(fragenMit("Verbindungsangaben korrigieren."), 1);
    auto* f = M::Laufendes().hauptfenster;
    EXPECT_TRUE(f->feedlinkTimer->isActive());

    starteServer();
    M::Port = sim->port();
    uhr.vorstellen(std::chrono::seconds(20));
    f->Leseschleife().feedlinkTimer_Timer();
    EXPECT_FALSE(M::Verbunden);  // not yet 30 seconds
    uhr.vorstellen(std::chrono::seconds(11));
    f->Leseschleife().feedlinkTimer_Timer();
    EXPECT_TRUE(M::Verbunden);
    EXPECT_EQ(antworten.fragen.size(), 1u);  // no further question or warning
}


// Ctrl+C or TERM while the login blocks: the login ends within a wait round,
// no further address is tried, and the program ends through its unload
// (unsubscribed, IBLastEnd written), long before the quit's grace time runs
// out. A quit that the events between two addresses handle leaves the next
// address untried.
TEST_F(VodidazStart, AQuitDuringTheLoginEndsThroughTheUnload) {
    installiereBeendeSignale([] { M::BeendeVonAussen(); });
    struct Fall {
        const char* name;
        bool nimmtNichtAn;      // else the server accepts and never answers the login
        bool zwischenAdressen;  // else the signal comes 1 s into the first login
    };
    const Fall faelle[] = {
        {"server accepts, never answers", false, false},
        {"server never accepts", true, false},
        {"between two addresses", false, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        SetzeBeendenZurueck();
        starteServer();
        vqx::test::VollerPort voll;
        if (f.nimmtNichtAn) M::Schreibe("Vodidaz", "Port", std::to_string(voll.port));
        M::Schreibe("Vodidaz", "IPAdr2", "127.0.0.1");  // the next address answers at once
        M::Schreibe("Datenpflege", "IBLastEnd", "");
        const std::int64_t anfang = netzuhr.ms;
        std::int64_t signal = -1;
        if (f.zwischenAdressen) {
            // The first login is refused; the events after it see the quit.
            sim->verweigereAnmeldungen(9, "gesperrt");
            netzuhr.pumpe = [&] {
                sim->takt();
                if (signal < 0 && !sim->eingaenge().empty() && sim->eingaenge().back().art == 79) {
                    signal = netzuhr.ms;
                    sim->verweigereAnmeldungen(0, {});
                    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
                }
            };
        } else {
            sim->verzoegereAnmeldung(60'000, 0);
            netzuhr.pumpe = [&] {
                sim->takt();
                if (signal < 0 && netzuhr.ms >= anfang + 1000) {
                    signal = netzuhr.ms;
                    std::raise(SIGTERM);
                }
            };
        }
        const auto beginn = std::chrono::steady_clock::now();
        int exitcode = -1;
        EXPECT_FALSE(starte("", exitcode));
        EXPECT_EQ(exitcode, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - beginn, std::chrono::seconds(5));
        ASSERT_GE(signal, 0);
        EXPECT_LE(netzuhr.ms - signal, 100);  // one round of the login's waits
        auto* fenster = M::Laufendes().hauptfenster;
        ASSERT_NE(fenster, nullptr);
        EXPECT_TRUE(fenster->IstEntladen());
        EXPECT_FALSE(M::Verbunden);
        EXPECT_EQ(sim->anmeldungen(), 0);  // no login after the quit
        EXPECT_LE(std::count_if(sim->eingaenge().begin(), sim->eingaenge().end(),
                                [](const feedlink::sim::Eingang& e) { return e.art == 77; }),
                  f.nimmtNichtAn ? 0 : 1);
        EXPECT_NE(M::Lese("Datenpflege", "IBLastEnd", ""), "");
        EXPECT_NE(protokoll().find("VQX wird durch ein Signal des Systems beendet"),
                  std::string::npos);
        EXPECT_NE(protokoll().find("Beenden von VQX f"), std::string::npos);
        EXPECT_EQ(protokoll().find("Verbindung hergestellt"), std::string::npos);
        EXPECT_EQ(fragenMit("Verbindungsangaben korrigieren."), 0);
        // The signal's wake-up is read before the next case.
        for (int i = 0; i < 100 && !Beendet(); ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(Beendet());
        M::Laufendes().raeumeAuf();
        netzuhr.pumpe = [this] {
            if (sim) sim->takt();
        };
        sim.reset();
        M::NeuerLauf();
        M::Programmordner = ordner.ordner();
        M::Schreibe("Vodidaz", "Port", "1");
    }
    installiereBeendeSignale({});
    SetzeBeendenZurueck();
}

TEST_F(VodidazStart, SecondInstanceAndStartHint) {
    {
        Einzelinstanz andere(M::AppName, ordner.ordner());
        int exitcode = -1;
        EXPECT_FALSE(starte("", exitcode));
        EXPECT_EQ(fragenMit("rec_vodidaz wurde bereits gestartet!"), 1);
        EXPECT_EQ(M::Laufendes().hauptfenster, nullptr);
        EXPECT_NE(exitcode, 0);
        // Without a display no window waits: the text goes to standard error.
        vqx::test::OhneBildschirm ohne;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(starte("/Quit", exitcode));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "rec_vodidaz wurde bereits gestartet!\n");
        EXPECT_EQ(fragenMit("rec_vodidaz wurde bereits gestartet!"), 1);
        EXPECT_NE(exitcode, 0);
    }

    // The hint declined ends silently; "OK" with the box ticked is not shown again.
    registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "0");
    int abgelehnt = 0;
    vqx::test::imDialog<frmStartHinweis>([&](frmStartHinweis& d) {
        ++abgelehnt;
        d.btnAbbrechen->click();
    });
    int exitcode = -1;
    EXPECT_FALSE(starte("", exitcode));
    EXPECT_EQ(abgelehnt, 1);
    EXPECT_EQ(M::Laufendes().hauptfenster, nullptr);
    EXPECT_EQ(registry::lese("Kelmoran", "VQXStart", "VersionsHinweis", ""), "0");

    starteServer();
    vqx::test::imDialog<frmStartHinweis>([](frmStartHinweis& d) {
        EXPECT_NE(d.Text->text().indexOf(QStringLiteral("Vodidaz")), -1);
        d.optNichtmehrAnzeigen->setChecked(true);
        d.Okay->click();
    });
    EXPECT_TRUE(starte("", exitcode));
    EXPECT_EQ(registry::lese("Kelmoran", "VQXStart", "VersionsHinweis", ""), "1");
}

}  // namespace
}  // namespace vqx::vodidaz::test
