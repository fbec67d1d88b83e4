// rec_dave's main window without a screen: commands and their state, the
// offline warning with its retry timer, the status line, the title commands'
// question, the connection dialog and the unload.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/einstellungen/einstellungen.h"
#include "dave/dialoge/frmDaveBrokerOptionen.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/tests/testhilfe.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/frmKelmoranInfo.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// Gives each test a new window over a scripted socket. The window owns the socket, while hand
// keeps access to its state and plays the server. Programmende just counts, so an unload can be
// tested without ending the test program.
class Hauptfenster : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        fenster = std::make_unique<Dave_Hauptfenster>(nullptr, hand.neu());
        fenster->Programmende = [this] { ++beendet; };
    }
    void TearDown() override {
        // The window goes first: its destructor still writes to the module's global state, which
        // the base fixture clears up afterwards.
        fenster.reset();
        DaveTest::TearDown();
    }
    Sockethand hand;
    std::unique_ptr<Dave_Hauptfenster> fenster;
    int beendet = 0;
};

}  // namespace

TEST_F(Hauptfenster, BefehleOhneFormularBleibenAus) {
    // No functions have been set yet, so the commands that depend on one must be off and the rest
    // on.
    for (int id : {1020, 1021, 1022, 1028, 1037})
        EXPECT_FALSE(fenster->Befehl(id)->isEnabled()) << id;
    for (int id : {1023, 1024, 1025, 1026, 1027, 1038, 1039})
        EXPECT_TRUE(fenster->Befehl(id)->isEnabled()) << id;
    int aufrufe = 0;
    Dave_Befehle b;
    b.ZeigeEinstellungen = [&] { ++aufrufe; };
    fenster->SetzeBefehle(b);
    EXPECT_TRUE(fenster->Befehl(1028)->isEnabled());
    fenster->BefehlAusfuehren(1028);
    fenster->BefehlAusfuehren(1030);  // no such command: nothing
    EXPECT_EQ(aufrufe, 1);
    EXPECT_EQ(fenster->windowTitle(), QStringLiteral("Kelmoran VQX für sino MX-PRO"));
}

// The info box names this edition's source, not rec_ib's broker.
TEST_F(Hauptfenster, InfoNenntSino) {
    vqx::test::Wachhund wachhund;
    QString titel, produkt;
    // Has to be arranged before the command, which does not return until the modal box is closed;
    // the click on OK lets it go on.
    vqx::test::imDialog<frmKelmoranInfo>([&](frmKelmoranInfo& info) {
        titel = info.windowTitle();
        produkt = info.lblTitle->text();
        info.cmdOK->click();
    });
    fenster->BefehlAusfuehren(1023);
    EXPECT_EQ(titel, QStringLiteral("Über Kelmoran VQX für sino MX-PRO"));
    EXPECT_EQ(produkt, QStringLiteral("Kelmoran    VQX für sino MX-PRO"));
}

TEST_F(Hauptfenster, WarnungUndWiederholung) {
    hand.verbinde();
    // The server's closing must bring up the warning and start the retry timer; the second
    // verbinde() below must undo both.
    hand.schliesseVomServer();
    EXPECT_NE(log().find("Verbindung zum Server unterbrochen"), std::string::npos);
    // The window is never shown here, so isHidden is the usable question; isVisible would be false
    // in either case.
    EXPECT_FALSE(fenster->txtOfflineWarnung->isHidden());
    EXPECT_EQ(
        fenster->txtOfflineWarnung->text(),
        QStringLiteral(
            "Achtung: Keine Verbindung zum sino Server!\nEs werden keine Daten aufgezeichnet!"));
    EXPECT_TRUE(fenster->EchoZeitgeber->isActive());
    EXPECT_EQ(fenster->EchoZeitgeber->interval(), Dave_Hauptfenster::EchoIntervallMs);
    hand.verbinde();
    EXPECT_TRUE(fenster->txtOfflineWarnung->isHidden());
    EXPECT_FALSE(fenster->EchoZeitgeber->isActive());
    EXPECT_NE(log().find("Verbindung zum Server wieder hergestellt"), std::string::npos);
}

TEST_F(Hauptfenster, MonitorZeigtNurAufgezeichneteTiefenraenge) {
    std::vector<std::int16_t> gezeigt;
    // Takes the place of the pane's function, so the kinds can be collected without opening a
    // monitor.
    fenster->Monitor = [&](const clTitelobjekt&, std::int16_t k, double, float, float, bool) {
        gezeigt.push_back(k);
    };
    hand.verbinde();
    titel("SAP", "ETR");
    // Two depth ticks that differ in rank alone: 9 arrives as kind -210, 40000 is dropped before
    // both the monitor and the counter.
    hand.empfange(
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1700000000000|PRICE=1|SIZE=1|TYPE=L2BID|RANK=9\n"
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1700000000000|PRICE=1|SIZE=1|TYPE=L2BID|RANK=40000\n");
    // The deepest recorded rank is shown and counted; a deeper one is neither.
    EXPECT_EQ(gezeigt, std::vector<std::int16_t>{-210});
    EXPECT_EQ(fenster->Logik().Kurszaehler, 1);
}

TEST_F(Hauptfenster, Statuszeile) {
    auto t = titel("SAP", "ETR");
    // The one active title now counts in both numbers; without ticks the rate stays at 0,0.
    t->BidAsk = true;
    fenster->TitelInfoAktualisieren(false);
    EXPECT_EQ(fenster->TitelinfoLabel->text(),
              QStringLiteral("1 Titel aktiviert, 1 mit Geld/Brief (0,0 Ticks/s)"));
    // Start-up loads the titles: the line follows.
    M::Titelsammlung.leere();
    // Called through the global function, not the window, to prove that the constructor connected
    // it.
    M::Anzeige.TitelInfoAktualisieren(false);
    EXPECT_EQ(fenster->TitelinfoLabel->text(),
              QStringLiteral("0 Titel aktiviert, 0 mit Geld/Brief (0,0 Ticks/s)"));
}

TEST_F(Hauptfenster, VerwaltungOhneTitelFragtErst) {
    int geoeffnet = 0;
    Dave_Befehle b;
    b.ZeigeTitelverwaltung = [&] { ++geoeffnet; };
    fenster->SetzeBefehle(b);
    // First round: the collection is empty and the answer is no, so the dialog function must not
    // run.
    antworten.antworten = {meldung::ErgebnisNein};
    fenster->BefehlAusfuehren(1021);
    EXPECT_EQ(geoeffnet, 0);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].stil, meldung::JaNein);
    // Second round: the same question answered with yes opens the dialog once and saves the list.
    antworten.antworten = {meldung::ErgebnisJa};
    fenster->BefehlAusfuehren(1021);
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_TRUE(dateiExistiert(M::TitellistenPfad()));  // saved after the dialog
}

TEST_F(Hauptfenster, VerbindungseinstellungenBestaetigt) {
    vqx::test::Wachhund wachhund;
    // With port 0 the dialog keeps the text of its design, which the first check in the dialog
    // expects to be 40411.
    M::DavePort = 0;  // the design text stays
    vqx::test::imModalenFenster([](QWidget* w) {
        auto* d = qobject_cast<frmDaveBrokerOptionen*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->txtPort->text(), QStringLiteral("40411"));
        d->txtsinoAdresse->setText(QStringLiteral("192.168.1.5"));
        // The blanks must be trimmed before the port is read: " 40500 " is stored as "40500".
        d->txtPort->setText(QStringLiteral(" 40500 "));
        d->Okay->click();
    });
    fenster->BefehlAusfuehren(1024);
    EXPECT_EQ(M::DaveIPAdr, "192.168.1.5");
    EXPECT_EQ(M::DavePort, 40500);
    EXPECT_EQ(M::Lese("DaveConnect", "DavePort", ""), "40500");
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Die neuen Einstellungen werden erst nach einem Neustart von VQX wirksam!");
    // An empty protocol means that no call reached the socket.
    EXPECT_TRUE(hand.z->protokoll.empty());  // the open connection is not touched
}

TEST_F(Hauptfenster, VerbindungseinstellungenAbgebrochen) {
    vqx::test::Wachhund wachhund;
    vqx::test::imModalenFenster([](QWidget* w) {
        auto* d = qobject_cast<frmDaveBrokerOptionen*>(w);
        ASSERT_TRUE(d);
        // 1 would be a valid port, so the unchanged 40411 below shows that cancelling discards the
        // input, not that the check refused it.
        d->txtPort->setText(QStringLiteral("1"));
        d->Abbruch->click();
    });
    fenster->BefehlAusfuehren(1024);
    EXPECT_EQ(M::DavePort, 40411);
    EXPECT_TRUE(antworten.fragen.empty());
}

// Accepts plain decimal digits from 0 to 65535. A leading zero, sign, fraction, hexadecimal form
// or trailing letter gives nullopt, so "040411" fails where "40411" passes.
TEST(Porttext, Regel) {
    const std::vector<std::pair<const char*, std::optional<int>>> faelle = {
        {"40411", 40411},         {"0", 0},
        {"65535", 65535},         {"40411a", std::nullopt},
        {"040411", std::nullopt}, {"", std::nullopt},
        {"70000", std::nullopt},  {"-1", std::nullopt},
        {"4.5", std::nullopt},    {"&H10", std::nullopt},
    };
    for (const auto& [text, port] : faelle) EXPECT_EQ(LesePorttext(text), port) << text;
}

TEST_F(Hauptfenster, FalscherPortBleibtImDialog) {
    vqx::test::Wachhund wachhund;
    frmDaveBrokerOptionen d;
    d.txtPort->setText(QStringLiteral(" "));
    // Called directly on a dialog that is not shown. The blank is trimmed to an empty text, which
    // is no port: one message appears and Tag stays empty, so the dialog does not count as
    // confirmed.
    d.Okay_Click();
    EXPECT_TRUE(d.Tag.isEmpty());
    EXPECT_EQ(d.txtPort->text(), QString());  // trimmed
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Ungültiges Format für den Port. Geben Sie bitte einen ganzzahligen Wert an.");
}

TEST_F(Hauptfenster, Entladen) {
    titel("SAP", "ETR");
    hand.verbinde();
    // A stamp with a fraction shows that the number is stored with a point, whatever the German
    // number format.
    M::LetzterLivestempel = 45000.5;
    int andereRaeume = 0;
    Dave_Befehle b;
    b.Entladen = [&] { ++andereRaeume; };
    fenster->SetzeBefehle(b);
    fenster->Entlade();
    // The second call must change nothing, which is why both counters below expect 1.
    fenster->Entlade();
    EXPECT_EQ(beendet, 1);
    EXPECT_EQ(andereRaeume, 1);
    EXPECT_TRUE(fenster->IstEntladen());
    // The subscription is cancelled as the last message sent, while the connection is still open;
    // the socket is closed after it.
    EXPECT_EQ(hand.gesendet().back(), "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n");
    EXPECT_EQ(hand.z->state, sockzustand::Geschlossen);
    EXPECT_EQ(M::Lese("Datenpflege", "DaveLastEnd", ""), "45000.5");
    // No tray icon was built in this test, so there is no check mark and "0" is stored.
    EXPECT_EQ(M::Lese("Hauptfenster", "Taskbar", ""), "0");
    EXPECT_FALSE(fenster->TickzaehlerTimer->isActive());
}

TEST_F(Hauptfenster, BriefkastenBeendetDasFenster) {
    // The quit request is left in the settings store. The timer's handler is called by hand to
    // pick it up, so the test need not wait a second.
    IBModul::SchreibeRegistry(M::AppName, "Kommando", "DoQuit", "1");
    fenster->Logik().TickzaehlerTimer_Timer();
    EXPECT_EQ(beendet, 1);
}
