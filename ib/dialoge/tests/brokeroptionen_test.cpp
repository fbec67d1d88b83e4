/*
 * Tests the rules for client id and port on two levels: directly through PruefeBrokerEingaben, and
 * through the modal dialog that ZeigeBrokerOptionen opens. The table pins the verdict for each
 * pair of texts together with the id in use. The dialog tests register a callback first, because
 * the call that shows the window blocks; the callback types and clicks while scripted answers
 * serve the message boxes. Afterwards the options in memory and the stored keys are compared. The
 * options are global, so the fixture resets them around each test.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/dialoge/frmIBBrokerOptionen.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx {
namespace {

// Compared in full with what the check returns, so a change of wording there has to be repeated
// here.
const std::string kClientFormat = "Ungültiges Format für die Client-ID. Geben Sie bitte einen ganzzahligen Wert an.";
const std::string kPortFormat = "Ungültiges Format für den Port. Geben Sie bitte einen ganzzahligen Wert an.";
const std::string kPortBereich = "Geben Sie als Port bitte einen Wert zwischen 1 und 65535 an.";
const std::string kClientBereich = "Geben Sie als Client-ID bitte einen Wert zwischen 10000 und 900000000 an.";

struct Eingabe {
    const char* clientId;
    const char* port;
    // The id in force before the dialog. If the typed id equals it, the range check for the id and
    // the question are both skipped.
    std::int32_t inGebrauch;
    BrokerPruefung::Art art;
    std::string meldung;  // Abweisen only
};

class Pruefung : public ::testing::TestWithParam<Eingabe> {};

TEST_P(Pruefung, Urteil) {
    const Eingabe e = GetParam();
    const BrokerPruefung p = PruefeBrokerEingaben(e.clientId, e.port, e.inGebrauch);
    EXPECT_EQ(p.art, e.art);
    // Only refusals have their message compared here. The text of the question is the same for
    // each new id and is tested once in TrimmtUndFragt.
    if (e.art == BrokerPruefung::Abweisen) {
        EXPECT_EQ(p.meldung, e.meldung);
    }
}

// The id a fresh IBOptionen starts with, as the dialog tests below confirm.
constexpr std::int32_t kVorgabe = 255281497;
using A = BrokerPruefung;

// The rows follow the order of the checks: format of the id, format and range of the port, then
// range of a changed id, then the question. Numbers must be written plainly, so a leading zero or
// plus sign is a format error, while -12345 is a whole number and fails only at the range. Both
// limits are inclusive: 9999 is refused but 10000 leads to the question, and 900000000 still
// passes where 900000001 does not.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, Pruefung,
    ::testing::Values(
        // client id format
        Eingabe{"012345", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"12345.0", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"12345,0", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"12 345", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"+12345", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"-0", "7496", kVorgabe, A::Abweisen, kClientFormat},
        Eingabe{"99999999999", "7496", kVorgabe, A::Abweisen, kClientFormat},  // beyond 32 bits
        // the client id is checked before the port
        Eingabe{"abc", "abc", kVorgabe, A::Abweisen, kClientFormat},
        // port format and range
        Eingabe{"12345", "abc", kVorgabe, A::Abweisen, kPortFormat},
        Eingabe{"12345", "07496", kVorgabe, A::Abweisen, kPortFormat},
        Eingabe{"12345", "", kVorgabe, A::Abweisen, kPortFormat},
        Eingabe{"12345", "0", kVorgabe, A::Abweisen, kPortBereich},
        Eingabe{"12345", "-5", kVorgabe, A::Abweisen, kPortBereich},
        Eingabe{"12345", "70000", kVorgabe, A::Abweisen, kPortBereich},
        Eingabe{"255281497", "0", kVorgabe, A::Abweisen, kPortBereich},  // also with the id unchanged
        // unchanged id: accepted without the question, even outside the range
        Eingabe{"255281497", "7496", kVorgabe, A::Annehmen, ""},
        Eingabe{"5", "65535", 5, A::Annehmen, ""},
        Eingabe{" 5 ", "1", 5, A::Annehmen, ""},
        // a new id: range, then the question
        Eingabe{"9999", "7496", kVorgabe, A::Abweisen, kClientBereich},
        Eingabe{"900000001", "7496", kVorgabe, A::Abweisen, kClientBereich},
        Eingabe{"-12345", "7496", kVorgabe, A::Abweisen, kClientBereich},
        Eingabe{"10000", "7496", kVorgabe, A::Fragen, ""},
        Eingabe{"900000000", "7496", kVorgabe, A::Fragen, ""}));

// 12345 differs from the id in use and lies within the range, so the verdict is the question. The
// result also carries both texts without their outer blanks.
TEST(Pruefung, TrimmtUndFragt) {
    const BrokerPruefung p = PruefeBrokerEingaben("  12345  ", " 7497 ", kVorgabe);
    EXPECT_EQ(p.art, A::Fragen);
    EXPECT_EQ(p.clientIdText, "12345");
    EXPECT_EQ(p.portText, "7497");
    EXPECT_EQ(p.meldung,
              "Möchten Sie die Client-ID von VQX für die TWS wirklich ändern? Dies ist nur nötig, wenn Sie mit VQX "
              "auf mehreren Rechnern arbeiten und (über das Netzwerk) auf die selbe TWS zugreifen möchten.\r\n"
              "Die Änderung wird erst nach einer Neuverbindung mit der TWS wirksam.");
}

// ---- The dialog -----------------------------------------------------------------

class Verbindungsdialog : public ::testing::Test {
protected:
    void SetUp() override {
        IBModul::Optionen = IBModul::IBOptionen{};
        // Port 0 stands for a port that was never set; the dialog then offers 7496, which two of
        // the tests rely on.
        IBModul::Optionen.IBPort = 0;
        IBModul::DialogOffen = false;
    }
    // Leaves default options behind, so tests outside this fixture do not inherit an address or
    // id.
    void TearDown() override { IBModul::Optionen = IBModul::IBOptionen{}; }

    std::string gespeichert(const std::string& schluessel) {
        // The fallback text tells a key that was never written from one stored as an empty string.
        // Both occur below: an empty address is saved after OK, while cancelling leaves the key
        // missing.
        return IBModul::LeseEinstellung(IBModul::AppName, "IBConnect", schluessel, "<fehlt>");
    }

    // Created anew for each test, so neither scripted answers nor recorded questions carry over to
    // the next one.
    test::TempOrdner ordner;
    test::Beantworter antworten;
    test::Wachhund wachhund;
};

TEST_F(Verbindungsdialog, FormularTexte) {
    frmIBBrokerOptionen dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Interactive Brokers"));
    EXPECT_EQ(dlg.txtPort->text(), QStringLiteral("7496"));
    EXPECT_EQ(dlg.txtPort->toolTip(), QStringLiteral("Port-Einstellung gemäss TWS/Configure/Socket"));
    EXPECT_EQ(dlg.Okay->text(), QStringLiteral("OK"));
    EXPECT_TRUE(dlg.Okay->isDefault());
    EXPECT_EQ(dlg.Abbruch->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(dlg.Abbruch->toolTip(), QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
}

// Goes through OK three times in one session: a refused port, a question answered No and the same
// question answered Yes. Only the last may close the dialog and save.
TEST_F(Verbindungsdialog, NeueWerteNachAblehnungUndFrage) {
    // Used up in this order: OK for the port message, No for the first question, Yes for the
    // second. An extra or missing box would shift the answers.
    antworten.antworten = {meldung::ErgebnisOK, meldung::ErgebnisNein, meldung::ErgebnisJa};
    QString portAnfangs;
    bool offenWaehrendDesDialogs = false;
    std::vector<bool> nachKlickOffen;
    test::imModalenFenster([&](QWidget* w) {
        auto* dlg = qobject_cast<frmIBBrokerOptionen*>(w);
        ASSERT_NE(dlg, nullptr);
        portAnfangs = dlg->txtPort->text();
        offenWaehrendDesDialogs = IBModul::DialogOffen;
        dlg->txtIPAdresse->setText(QStringLiteral("192.168.1.5"));
        dlg->txtIBClientID->setText(QStringLiteral("  12345 "));
        dlg->txtPort->setText(QStringLiteral("0"));
        QTest::mouseClick(dlg->Okay, Qt::LeftButton);  // port refused
        nachKlickOffen.push_back(dlg->isVisible());
        dlg->txtPort->setText(QStringLiteral("7497"));
        QTest::mouseClick(dlg->Okay, Qt::LeftButton);  // question: No
        nachKlickOffen.push_back(dlg->isVisible());
        // Ends the modal loop. Had the key not reached the default button, ZeigeBrokerOptionen
        // would not return.
        QTest::keyClick(dlg->txtPort, Qt::Key_Return);  // Enter answers OK; question: Yes
    });
    EXPECT_TRUE(IBModul::ZeigeBrokerOptionen());

    EXPECT_EQ(portAnfangs, QStringLiteral("7496"));
    EXPECT_TRUE(offenWaehrendDesDialogs);
    EXPECT_FALSE(IBModul::DialogOffen);
    // After the refusal and after No the window was still open, so the entries could be corrected.
    EXPECT_EQ(nachKlickOffen, (std::vector<bool>{true, true}));
    // An ASSERT, because the following lines index the list and must not run if it is shorter.
    ASSERT_EQ(antworten.fragen.size(), 3u);
    EXPECT_EQ(antworten.fragen[0].text, kPortBereich);
    EXPECT_EQ(antworten.fragen[0].stil, 0);
    EXPECT_EQ(antworten.fragen[1].stil, 4);
    EXPECT_EQ(antworten.fragen[2].stil, 4);

    EXPECT_EQ(IBModul::Optionen.IBIPAdr, "192.168.1.5");
    EXPECT_EQ(IBModul::Optionen.IBPort, 7497);
    EXPECT_EQ(IBModul::Optionen.IBLoginID, 12345);
    EXPECT_EQ(gespeichert("IBIPAdr"), "192.168.1.5");
    EXPECT_EQ(gespeichert("IBPort"), "7497");
    EXPECT_EQ(gespeichert("IBLoginID"), "12345");
}

// Confirms the dialog without touching it. The unset port is saved as the 7496 that was shown, and
// as the id did not change no question comes up.
TEST_F(Verbindungsdialog, UnveraenderteIdOhneFrageUndPortVorgabe) {
    test::imModalenFenster([&](QWidget* w) {
        auto* dlg = qobject_cast<frmIBBrokerOptionen*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->txtIBClientID->text(), QStringLiteral("255281497"));
        QTest::mouseClick(dlg->Okay, Qt::LeftButton);
    });
    EXPECT_TRUE(IBModul::ZeigeBrokerOptionen());
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(IBModul::Optionen.IBPort, 7496);
    EXPECT_EQ(gespeichert("IBPort"), "7496");
    EXPECT_EQ(gespeichert("IBIPAdr"), "");
    EXPECT_EQ(gespeichert("IBLoginID"), "255281497");
}

TEST_F(Verbindungsdialog, AbbrechenAendertNichts) {
    IBModul::Optionen.IBPort = 4001;
    IBModul::Optionen.IBIPAdr = "10.0.0.2";
    // Runs the same scenario with the button and with Escape, since both have to leave options and
    // stored keys alone.
    for (bool mitEsc : {false, true}) {
        test::imModalenFenster([&](QWidget* w) {
            auto* dlg = qobject_cast<frmIBBrokerOptionen*>(w);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->txtPort->text(), QStringLiteral("4001"));
            dlg->txtPort->setText(QStringLiteral("7000"));
            // A changed id would raise the question if the checks ran. That fragen is empty at the
            // end therefore proves that cancelling bypasses them.
            dlg->txtIBClientID->setText(QStringLiteral("54321"));
            if (mitEsc)
                QTest::keyClick(dlg->txtPort, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg->Abbruch, Qt::LeftButton);
        });
        EXPECT_FALSE(IBModul::ZeigeBrokerOptionen());
        EXPECT_FALSE(IBModul::DialogOffen);
        EXPECT_EQ(IBModul::Optionen.IBPort, 4001);
        EXPECT_EQ(IBModul::Optionen.IBIPAdr, "10.0.0.2");
        EXPECT_EQ(IBModul::Optionen.IBLoginID, 255281497);
        EXPECT_EQ(gespeichert("IBPort"), "<fehlt>");
        EXPECT_EQ(gespeichert("IBLoginID"), "<fehlt>");
    }
    EXPECT_TRUE(antworten.fragen.empty());
}

}  // namespace
}  // namespace vqx
