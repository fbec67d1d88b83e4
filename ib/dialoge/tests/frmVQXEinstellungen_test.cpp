/*
 * Drives the settings dialog as a user would, with typed text, check boxes, clicks and keys, and
 * checks what reaches the global options, the settings store, the titles and the TWS control. A
 * test first queues its step with imDialog and then calls ZeigeEinstellungen, which blocks in the
 * dialog's own event loop; the step runs inside that loop and has to close the dialog. The fixture
 * points the program folder at a temporary directory, fills the title collection and puts a
 * recording control behind the main window logic. The options, collection and control factory are
 * process-wide, so they are set before each test and cleared after it.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/dialoge/frmVQXEinstellungen.h"
#include "ib/feed/hauptfensterlogik.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "ib/tws/stilletws.h"

namespace vqx {
namespace {

namespace t = einstellungstext;

// Runs the step once the modal dialog is up; a watchdog hides any modal
// window left open, so a broken test fails instead of hanging.
void imDialog(std::function<void(frmVQXEinstellungen&)> schritt) {
    // The zero timer fires only once an event loop runs, so imDialog has to be called before the
    // blocking ZeigeEinstellungen. The step is captured by copy because the parameter is gone by
    // then; locals the step itself holds by reference stay alive, as the test waits in the
    // blocking call.
    QTimer::singleShot(0, [schritt] {
        auto* dlg = qobject_cast<frmVQXEinstellungen*>(QApplication::activeModalWidget());
        // This leaves only the lambda, not the test: the step is skipped, and a dialog still open
        // is then ended by the watchdog.
        ASSERT_NE(dlg, nullptr);
        schritt(*dlg);
    });
}

// Limits a whole test to one span of five seconds, which starts when the fixture is built and is
// not renewed for a second dialog.
class Wachhund {
public:
    Wachhund() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Hiding a modal dialog ends its exec loop, so the blocked call returns. The loop
            // repeats because a message box may lie on top of the dialog; each hide exposes the
            // next modal window.
            abgelaufen_ = true;
            while (QWidget* w = QApplication::activeModalWidget()) w->hide();
        });
        timer_.start(5000);
    }
    // Runs when the fixture is destroyed, after TearDown, which still counts towards the running
    // test.
    ~Wachhund() { EXPECT_FALSE(abgelaufen_) << "the dialog was left open"; }

private:
    QTimer timer_;
    bool abgelaufen_ = false;
};

// A TWS control that writes down the two requests the dialog makes.
struct AufzeichnendeTws : tws::StilleTws {
    // Not owned: it points at the fixture's twsAufrufe, which has to outlive the control.
    std::vector<std::string>* aufrufe;
    explicit AufzeichnendeTws(std::vector<std::string>* a) : aufrufe(a) { verbunden_ = true; }
    // The main window logic takes an empty connection time to mean no connection, so a fixed text
    // keeps this control looking connected.
    std::string connectionTime() const override { return "20240103 12:00:00 CET"; }
    void reqCurrentTime() override { aufrufe->push_back("reqCurrentTime"); }
    void reqAccountUpdates(bool, const std::string& name) override { aufrufe->push_back("reqAccountUpdates " + name); }
};

class Einstellungsdialog : public ::testing::Test {
protected:
    void SetUp() override {
        IBModul::Programmordner = tmp.ordner();
        IBModul::Optionen = {};
        IBModul::DialogOffen = false;
        IBModul::Titelsammlung.leere();
        // Has to come before Lade, which creates its control through this factory and registers
        // the logic as the main window.
        tws::setzeTwsFabrik([this] { return std::make_unique<AufzeichnendeTws>(&twsAufrufe); });
        logik.Lade();
        for (auto [symbol, boerse, typ] : {std::tuple{"FDAX", "EUREX", "FUT"}, std::tuple{"ES", "CME", "FUT"},
                                            std::tuple{"IBM", "SMART", "STK"}, std::tuple{"EUR", "IDEALPRO", "CASH"}}) {
            auto titel = std::make_shared<clTitelobjekt>();
            titel->Symbol = symbol;
            titel->Börsenplatz = boerse;
            titel->Typ = typ;
            // Ids run from 1 to 4 in the order of the list.
            titel->id = ++id;
            IBModul::Titelsammlung.fuegeAn(titel);
            // A second owner of the title, so a test can look up its flags by symbol.
            titelNach[symbol] = titel;
        }
    }
    void TearDown() override {
        IBModul::Titelsammlung.leere();
        // The factory captured this fixture, so it must not outlast it.
        tws::setzeTwsFabrik({});
        IBModul::Optionen = {};
        IBModul::Programmordner.clear();
    }

    std::string gespeichert(const char* sektion, const char* schluessel) {
        // The default tells a key that was never written from one stored as empty text.
        return IBModul::LeseEinstellung(IBModul::AppName, sektion, schluessel, "<fehlt>");
    }

    test::TempOrdner tmp;
    test::Beantworter antworten;
    Wachhund wachhund;
    // Declared before logik, as is ansicht: members are destroyed in reverse order, so the logic
    // and its control go first, while what they refer to still exists.
    std::vector<std::string> twsAufrufe;
    IB_HauptfensterAnsicht ansicht;
    IB_HauptfensterLogik logik{ansicht};
    std::map<std::string, std::shared_ptr<clTitelobjekt>> titelNach;
    std::int32_t id = 0;
};

TEST_F(Einstellungsdialog, CaptionsAndEnablingRules) {
    frmVQXEinstellungen dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Allgemeine Einstellungen"));
    EXPECT_EQ(dlg.optUmsatzfilter[0]->text(), QStringLiteral(" &Bezahlt-Kurse nicht aufzeichnen"));
    EXPECT_EQ(dlg.optKontodatenAufzeichnen->toolTip(),
              QStringLiteral("Wenn aktiviert, werden Konto-Daten wie P/L usw. als VQX-Dateien aufgezeichnet"));
    EXPECT_TRUE(dlg.Okay->isDefault());
    EXPECT_EQ(dlg.Abbruch->text(), QStringLiteral("Abbrechen"));

    // The dialog is filled directly and never shown; the enabling rules need no event loop.
    dlg.Lade(EingabenAusOptionen(IBModul::Optionen, ""));
    const std::vector<QWidget*> konto{dlg.txtKontoname, dlg.txtKontoSpeicherOrdner, dlg.optKeinKontonameVerwenden,
                                      dlg.optPortfoliopositionen};
    const std::vector<QWidget*> pause{dlg.KursAufzeichnungDeaktivStart, dlg.KursAufzeichnungDeaktivEnde,
                                      dlg.txtAufzeichnungsPauseBoersen};
    auto alle = [](const std::vector<QWidget*>& ws, bool an) {
        for (QWidget* w : ws)
            if (w->isEnabled() != an) return false;
        // Asks for the same state throughout the group, so a single widget that does not follow
        // its check box fails the test.
        return true;
    };
    EXPECT_TRUE(alle(konto, false));
    EXPECT_TRUE(alle(pause, false));
    EXPECT_FALSE(dlg.NeustartUhrzeit->isEnabled());
    EXPECT_FALSE(dlg.txtNeustartWennkeineKurseSekunden->isEnabled());

    dlg.optKontodatenAufzeichnen->setChecked(true);
    dlg.optKursaufzeichnungDeaktivieren->setChecked(true);
    dlg.optNeustartBeiUhrzeit->setChecked(true);
    dlg.optNeustartWennKeineKurse->setChecked(true);
    EXPECT_TRUE(alle(konto, true));
    EXPECT_TRUE(alle(pause, true));
    EXPECT_TRUE(dlg.NeustartUhrzeit->isEnabled());
    EXPECT_TRUE(dlg.txtNeustartWennkeineKurseSekunden->isEnabled());
    // Switching off must disable the group again, not only switching on enable it.
    dlg.optKontodatenAufzeichnen->setChecked(false);
    EXPECT_TRUE(alle(konto, false));
}

TEST_F(Einstellungsdialog, CancelChangesNothing) {
    // Values set by hand, so that the dialog can be seen to show them and a lost or changed one
    // stands out in the comparison with the copy.
    IBModul::Optionen.BFTimeOut = 77;
    IBModul::Optionen.KursAufzeichnungDeaktivieren = true;
    const IBModul::IBOptionen vorher = IBModul::Optionen;
    // One pass cancels with the button, the next with Esc. The second again expects 77, which
    // shows that the 500 typed in the first was dropped.
    for (bool mitEsc : {false, true}) {
        bool offen = false;
        imDialog([&](frmVQXEinstellungen& dlg) {
            // Read while the dialog is up: Zeitgeber_Timer skips its restart rules as long as this
            // flag is set. It also proves that the step ran.
            offen = IBModul::DialogOffen;
            EXPECT_EQ(dlg.txtBFTimeout->text(), QStringLiteral("77"));
            dlg.txtBFTimeout->setText(QStringLiteral("500"));
            dlg.optSystemzeitStellen->setChecked(true);
            dlg.optKursaufzeichnungDeaktivieren->setChecked(false);
            dlg.optBidAskNachLast->setChecked(true);
            if (mitEsc)
                QTest::keyClick(dlg.txtBFTimeout, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.Abbruch, Qt::LeftButton);
        });
        IBModul::ZeigeEinstellungen();
        EXPECT_TRUE(offen);
        EXPECT_FALSE(IBModul::DialogOffen);
    }
    EXPECT_EQ(IBModul::Optionen, vorher);
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "registry"));  // not one key written
    for (const auto& [symbol, titel] : titelNach) {
        EXPECT_FALSE(titel->AufzeichnungspauseVerwenden) << symbol;
        EXPECT_FALSE(titel->TitelBidAskWartetaufLast) << symbol;
    }
    // The ticked clock option would have led to a time request had the dialog taken it over.
    EXPECT_TRUE(twsAufrufe.empty());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Einstellungsdialog, RefusedOkKeepsTheEntriesThenOkTakesThemOver) {
    // The exchange list comes from the store, the rest from the options.
    IBModul::SchreibeEinstellung(IBModul::AppName, "Optionen", "AufzeichnungsPauseBoersen", "  eurex, cme ");
    // Differs from the stored text on purpose, so the field shows which of the two sources filled
    // it.
    IBModul::Optionen.AufzeichnungsPauseBoersen = "xetra";
    std::filesystem::create_directory(tmp / "Konten");
    std::vector<bool> offenNachKlick;
    QString boersen;
    imDialog([&](frmVQXEinstellungen& dlg) {
        boersen = dlg.txtAufzeichnungsPauseBoersen->text();
        // Replaces the dialog's check for the restart program, so the restart options below do not
        // depend on a file being present.
        dlg.Dienste.NeustartProgrammVorhanden = [] { return true; };
        dlg.optUmsatzfilter[0]->setChecked(true);
        dlg.optDatenpflege->setChecked(true);
        // The one entry that gets refused; the others are valid and have to survive the refusal.
        dlg.txtBFTimeout->setText(QStringLiteral("9"));
        dlg.optBidAskNachLast->setChecked(true);
        dlg.optKontodatenAufzeichnen->setChecked(true);
        dlg.txtKontoname->setText(QStringLiteral(" DU111,DU222 "));
        dlg.optPortfoliopositionen->setChecked(true);
        dlg.txtKontoSpeicherOrdner->setText(QString::fromStdString(tmp / "Konten"));
        dlg.optSystemzeitStellen->setChecked(true);
        dlg.optNeustartBeiUhrzeit->setChecked(true);
        dlg.NeustartUhrzeit->setTime(QTime(7, 15, 0));
        dlg.txtNeustartFehlernummern->setText(QStringLiteral("1100, 2110"));
        dlg.optNeustartWennKeineKurse->setChecked(true);
        dlg.txtNeustartWennkeineKurseSekunden->setText(QStringLiteral("120"));
        dlg.optKursaufzeichnungDeaktivieren->setChecked(true);
        // The window crosses midnight. With start after end, imPausenfenster accepts times from
        // 22:00 on or up to 06:30: 23:00 and 05:00 lie in the pause, 12:00 does not.
        dlg.KursAufzeichnungDeaktivStart->setTime(QTime(22, 0, 0));
        dlg.KursAufzeichnungDeaktivEnde->setTime(QTime(6, 30, 0));

        QTest::mouseClick(dlg.Okay, Qt::LeftButton);
        // Exactly one true is expected later: the step ran once and the refused OK left the dialog
        // open.
        offenNachKlick.push_back(dlg.isVisible());
        EXPECT_EQ(dlg.txtBFTimeout->text(), QStringLiteral("9"));
        dlg.txtBFTimeout->setText(QStringLiteral("300"));
        QTest::keyClick(dlg.txtBFTimeout, Qt::Key_Return);  // Enter presses OK
    });
    IBModul::ZeigeEinstellungen();

    // The outer blanks are trimmed, the one after the comma stays.
    EXPECT_EQ(boersen, QStringLiteral("eurex, cme"));
    EXPECT_EQ(offenNachKlick, std::vector<bool>{true});
    // Stops the test here if the count is wrong, since the next lines index the first message.
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, t::BFTimeout);
    EXPECT_EQ(antworten.fragen[0].stil, meldung::OK);
    EXPECT_FALSE(IBModul::DialogOffen);

    const IBModul::IBOptionen& o = IBModul::Optionen;
    // Verarbeite uses these two as filters: where one is set, prices of its kind with volume 0 are
    // not recorded.
    EXPECT_TRUE(o.IBBezahlt);
    EXPECT_FALSE(o.IBAndere);
    EXPECT_EQ(o.BFTimeOut, 300);
    EXPECT_EQ(o.KontenDatenKontoName, "DU111,DU222");
    // Entered without the closing slash, kept with it.
    EXPECT_EQ(o.KontenDatenSpeicherOrdner, tmp / "Konten/");
    // Split at the comma without trimming, so the second entry keeps its blank; istZahltext trims
    // before PruefeNeustartnummer compares the number.
    EXPECT_EQ(o.NeustartFehlernummern, (std::vector<std::string>{"1100", " 2110"}));
    EXPECT_EQ(o.NeuStartBeiFehlendenKursenSekunden, 120);
    EXPECT_EQ(o.AufzeichnungsPauseBoersen, "eurex, cme");

    // The 21 keys, as written.
    const std::map<std::pair<std::string, std::string>, std::string> erwartet = {
        {{"Optionen", "UseGesamtvolumen"}, "0"},
        {{"UmsatzFilter", "IBBezahlt"}, "1"},
        {{"UmsatzFilter", "IBAndere"}, "0"},
        {{"Optionen", "AutoDatenpflege"}, "1"},
        {{"Optionen", "KontenDatenAufzeichnen"}, "1"},
        {{"Optionen", "KontenDatenUseNoKontoName"}, "0"},
        {{"Optionen", "KontenDatenKontoName"}, "DU111,DU222"},
        {{"Optionen", "PortfolioAufzeichnen"}, "1"},
        {{"Optionen", "KontenDatenSpeicherOrdner"}, tmp / "Konten/"},
        {{"Optionen", "BFTimeOut"}, "300"},
        {{"Optionen", "BidAskWartetLast"}, "1"},
        {{"Optionen", "NeuStartbeiUhrzeit"}, "1"},
        {{"Optionen", "NeustartUhrzeit"}, "07:15:00"},
        {{"Optionen", "NeustartFehlernummern"}, "1100, 2110"},
        {{"Optionen", "NeuStartBeiFehlendenKursen"}, "1"},
        {{"Optionen", "NeuStartBeiFehlendenKursenSekunden"}, "120"},
        {{"Optionen", "KursAufzeichnungDeaktivieren"}, "1"},
        {{"Optionen", "KeineAufzeichungStart"}, "22:00:00"},
        {{"Optionen", "KeineAufzeichungEnde"}, "06:30:00"},
        {{"Optionen", "AufzeichnungsPauseBoersen"}, "eurex, cme"},
        {{"Optionen", "AutoUhrzeitStellen"}, "1"},
    };
    // A map silently drops a repeated key, so the count guards the table itself against a
    // duplicate row.
    EXPECT_EQ(erwartet.size(), 21u);
    for (const auto& [adresse, wert] : erwartet)
        EXPECT_EQ(gespeichert(adresse.first.c_str(), adresse.second.c_str()), wert) << adresse.second;

    // Derived flags of every title.
    EXPECT_TRUE(titelNach["FDAX"]->AufzeichnungspauseVerwenden);
    // "cme" in the list matches the exchange "CME": case and the blank after the comma do not
    // matter. SMART and IDEALPRO are not listed, so the next two titles keep recording.
    EXPECT_TRUE(titelNach["ES"]->AufzeichnungspauseVerwenden);
    EXPECT_FALSE(titelNach["IBM"]->AufzeichnungspauseVerwenden);
    EXPECT_FALSE(titelNach["EUR"]->AufzeichnungspauseVerwenden);
    // With this flag tickSize ignores bid and ask sizes until a last price has arrived on the
    // current day.
    EXPECT_TRUE(titelNach["IBM"]->TitelBidAskWartetaufLast);
    EXPECT_FALSE(titelNach["EUR"]->TitelBidAskWartetaufLast);  // cash never waits

    // The clock check asks the TWS for its time; the account data are asked for again.
    EXPECT_EQ(twsAufrufe, (std::vector<std::string>{"reqCurrentTime", "reqAccountUpdates DU111",
                                                    "reqAccountUpdates DU222"}));
}

TEST_F(Einstellungsdialog, EmptyExchangeListPausesEveryTitleAndNoPauseNone) {
    // The order matters: the first pass sets the flag on the titles, so the second shows that OK
    // also clears it, although the exchange list is still empty.
    for (bool pause : {true, false}) {
        imDialog([&](frmVQXEinstellungen& dlg) {
            dlg.optKursaufzeichnungDeaktivieren->setChecked(pause);
            dlg.txtAufzeichnungsPauseBoersen->setText(QString());
            QTest::mouseClick(dlg.Okay, Qt::LeftButton);
        });
        IBModul::ZeigeEinstellungen();
        for (const auto& [symbol, titel] : titelNach) EXPECT_EQ(titel->AufzeichnungspauseVerwenden, pause) << symbol;
    }
    EXPECT_TRUE(antworten.fragen.empty());
}

}  // namespace
}  // namespace vqx
