// Quit signals close whatever dialog is open; without a display the dialogs
// that wait for an answer are written to standard error.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>

#include "formulare/meldung.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"

namespace vqx {
namespace {

using test::imModalenFenster;
using test::Wachhund;

class Beenden : public ::testing::Test {
protected:
    void SetUp() override {
        installiereMeldungsdialog();
        SetzeBeendenZurueck();
        setzeOhneBildschirm(false);
    }
    void TearDown() override {
        SetzeBeendenZurueck();
        setzeOhneBildschirm(false);
    }
};

// A dialog of a start window's kind: a text, "OK" and "Abbrechen".
struct Startfenster : QDialog {
    Startfenster() {
        setWindowTitle(QStringLiteral("Hinweis"));
        auto* l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QStringLiteral("Der Recorder zeichnet auf."), this));
        auto* ok = new QPushButton(QStringLiteral("&OK"), this);
        auto* abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
        l->addWidget(ok);
        l->addWidget(abbrechen);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    }
};

TEST_F(Beenden, SignalSchliesstOffeneFrageMitAbbruchantwort) {
    Wachhund wachhund;
    int beendet = 0;
    installiereBeendeSignale([&beendet] { ++beendet; });
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    EXPECT_EQ(ZeigeMeldung("Bereits empfangene Daten speichern?", meldung::JaNein), meldung::ErgebnisNein);
    EXPECT_EQ(beendet, 1);
    EXPECT_TRUE(Beendet());
    // Questions asked later get their cancel answer without showing.
    EXPECT_EQ(ZeigeMeldung("Weiter?", meldung::OKAbbrechen), meldung::ErgebnisAbbrechen);
    EXPECT_EQ(ZeigeMeldung("Erneut?", meldung::AbbrechenIgnorieren), meldung::ErgebnisAbbruch);
    EXPECT_EQ(ZeigeSystemMeldung("Fehlt.", meldung::OK), meldung::ErgebnisOK);
    installiereBeendeSignale({});
}

// Ctrl+C, TERM and a hang-up (the terminal closed, a logout) each end the
// program through its own quit.
TEST_F(Beenden, InterruptTermUndAuflegenLaufenUeberDasProgrammende) {
    for (const int nummer : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(nummer));
        SetzeBeendenZurueck();
        int beendet = 0;
        installiereBeendeSignale([&beendet] { ++beendet; });
        // A signal left at its default action would end the test program.
        struct sigaction jetzt {};
        ASSERT_EQ(::sigaction(nummer, nullptr, &jetzt), 0);
        ASSERT_NE(jetzt.sa_handler, SIG_DFL);
        std::raise(nummer);
        EXPECT_TRUE(ereignisse().warteBis([] { return Beendet(); }, std::chrono::seconds(5)));
        EXPECT_EQ(beendet, 1);
    }
    installiereBeendeSignale({});
}

// Started to outlive its terminal ("nohup": the hang-up ignored), a program
// keeps running when the terminal goes.
TEST_F(Beenden, IgnorierterHangupBleibtIgnoriert) {
    int beendet = 0;
    ::signal(SIGHUP, SIG_IGN);
    installiereBeendeSignale([&beendet] { ++beendet; });
    std::raise(SIGHUP);
    ereignisse().einmal();
    EXPECT_FALSE(BeendenSignalisiert());
    EXPECT_EQ(beendet, 0);
    ::signal(SIGHUP, SIG_DFL);
    installiereBeendeSignale({});
}

TEST_F(Beenden, VerschachtelteDialogeSchliessenAlle) {
    Wachhund wachhund;
    int meldung = -1;
    Startfenster fenster;
    imModalenFenster([&meldung](QWidget*) {
        // Inside the start window a message without a cancel button opens,
        // and the signal comes while both wait.
        QTimer::singleShot(0, [] { BeendeWieAufSignal(); });
        meldung = ZeigeMeldung("Der Ordner wurde nicht gefunden.", meldung::OK);
    });
    EXPECT_EQ(fenster.exec(), QDialog::Rejected);
    EXPECT_EQ(meldung, meldung::ErgebnisOK);

    // A dialog opened after the signal closes at once.
    Startfenster spaeter;
    EXPECT_EQ(spaeter.exec(), QDialog::Rejected);
}

TEST_F(Beenden, OhneBildschirmStehenWartendeFensterAufStderr) {
    Wachhund wachhund;
    setzeOhneBildschirm(true);
    testing::internal::CaptureStderr();
    imModalenFenster([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(ZeigeMeldung("Soll VQX ohne Datenverbindung starten?", meldung::JaNein), meldung::ErgebnisNein);
    Startfenster fenster;
    imModalenFenster([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(fenster.exec(), QDialog::Accepted);
    const std::string aus = testing::internal::GetCapturedStderr();
    EXPECT_NE(aus.find("Soll VQX ohne Datenverbindung starten?"), std::string::npos) << aus;
    EXPECT_NE(aus.find("[Ja] [Nein]"), std::string::npos) << aus;
    EXPECT_NE(aus.find("Hinweis"), std::string::npos) << aus;
    EXPECT_NE(aus.find("Der Recorder zeichnet auf."), std::string::npos) << aus;
    EXPECT_NE(aus.find("[OK] [Abbrechen]"), std::string::npos) << aus;

    // A system message's text stands there once.
    testing::internal::CaptureStderr();
    imModalenFenster([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    ZeigeSystemMeldung("Kelmoran VQX wurde bereits gestartet!", meldung::OK);
    const std::string system = testing::internal::GetCapturedStderr();
    const auto erste = system.find("bereits gestartet!");
    ASSERT_NE(erste, std::string::npos) << system;
    EXPECT_EQ(system.find("bereits gestartet!", erste + 1), std::string::npos) << system;

    // A window that closes by itself (a run's progress) waits for no answer.
    testing::internal::CaptureStderr();
    Startfenster fortschritt;
    SchliesstSelbst(fortschritt);
    imModalenFenster([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(fortschritt.exec(), QDialog::Accepted);
    const std::string selbst = testing::internal::GetCapturedStderr();
    EXPECT_EQ(selbst.find("wartet auf eine Antwort"), std::string::npos) << selbst;

    // With a display nothing is written.
    setzeOhneBildschirm(false);
    testing::internal::CaptureStderr();
    imModalenFenster([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    ZeigeMeldung("Still?", meldung::JaNein);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vqx
