// rec_dave's monitor rows (log and quote list) and its pane in the main
// window; the settings dialog's rules and its road into the options.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

#include "dave/dialoge/frmVQXEinstellungen.h"
#include "dave/einstellungen.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/fenster/davemonitor.h"
#include "dave/tests/testhilfe.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/frmMonitor.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// The hour, minute and second are all single digits except none of the rows may show them so: the
// expected text is "09:05:07", with leading zeros.
const double kZeit = oleDatum(2023, 11, 13) + oleZeit(9, 5, 7);

class Monitor : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        sap = titel("SAP", "ETR");
    }
    // The monitor's view of the title is built anew from sap on each call. Setting nicht marks the
    // tick as not recorded.
    void ein(Monitorliste& l, std::int16_t k, float kurs, float vol, bool nicht = false) {
        l.Protokolleintrag(M::DaveMonitortitel(*sap), k, kurs, vol, kZeit, nicht);
    }
    // Rows count from 0 but cells from 1, so cell 1 is zellen[0]. The result refers into the list
    // itself and must not be kept across a change to it.
    static const std::string& zelle(const Monitorliste& l, int zeile, int zelle) {
        return l.zeilen()[static_cast<std::size_t>(zeile)]
            .zellen[static_cast<std::size_t>(zelle - 1)]
            .text;
    }
    // Counts as zelle does. In the quote list the tag holds a value that has arrived but is not
    // yet shown.
    static const std::string& tag(const Monitorliste& l, int zeile, int zelle) {
        return l.zeilen()[static_cast<std::size_t>(zeile)]
            .zellen[static_cast<std::size_t>(zelle - 1)]
            .tag;
    }
    std::shared_ptr<clTitelobjekt> sap;
};

}  // namespace

TEST_F(Monitor, TickListe) {
    Monitorliste l(M::DaveMonitorart());
    l.RefreshListe(false);
    ein(l, 1, 101.5f, 999);
    ein(l, 2, 101.75f, 1000, true);
    // Negative kinds are market depth: -203 is the third bid level and lands under Geld, -101 the
    // first ask level and lands under Brief.
    ein(l, -203, 100.25f, 12);
    ein(l, -101, 101.8f, 3);
    ein(l, 6, 1, 1);
    ASSERT_EQ(l.zeilenzahl(), 5);
    // Name, WKN, Börse, Zeit, Geld, Bezahlt, Brief, Volume.
    EXPECT_EQ(l.zeilen()[0].text, "SAP@ETR");
    // The heading Name is the row's own text, so the cells start at WKN: 3 is Zeit, 4 Geld, 5
    // Bezahlt, 6 Brief and 7 Volume.
    EXPECT_EQ(zelle(l, 0, 1), "SAP");
    EXPECT_EQ(zelle(l, 0, 2), "ETR");
    EXPECT_EQ(zelle(l, 0, 3), "09:05:07");
    EXPECT_EQ(zelle(l, 0, 5), "101,5");
    EXPECT_EQ(zelle(l, 0, 7), "999");
    EXPECT_EQ(l.zeilen()[1].text, "Verworfen: SAP@ETR");
    EXPECT_EQ(zelle(l, 1, 6), "101,75");
    EXPECT_EQ(zelle(l, 1, 7), "1.000");
    EXPECT_EQ(zelle(l, 2, 1), "SAP (Bid 3)");
    EXPECT_EQ(zelle(l, 2, 4), "100,25");
    EXPECT_EQ(zelle(l, 3, 1), "SAP (Ask 1)");
    EXPECT_EQ(zelle(l, 3, 6), "101,8");
    for (int c : {4, 5, 6}) EXPECT_EQ(zelle(l, 4, c), "") << c;  // a kind without a column
    EXPECT_EQ(zelle(l, 4, 7), "1");
}

TEST_F(Monitor, TickListeBehaeltDieNeuesten) {
    Monitorliste l(M::DaveMonitorart());
    l.RefreshListe(false);
    // Filling up to exactly 2000 rows must not drop anything yet; the price doubles as the row's
    // serial number.
    for (int i = 1; i <= 2000; ++i) ein(l, 1, static_cast<float>(i), 1);
    EXPECT_EQ(l.zeilenzahl(), 2000);
    // Row 2001 makes the list shed its oldest 1000 in one go: 1 to 1000 go, 1001 to 2001 stay,
    // which leaves 1001 rows.
    ein(l, 1, 2001, 1);
    ASSERT_EQ(l.zeilenzahl(), 1001);
    EXPECT_EQ(zelle(l, 0, 5), "1001");
    EXPECT_EQ(zelle(l, 1000, 5), "2001");
}

TEST_F(Monitor, Kursliste) {
    titel("BMW", "ETR", false);
    sap->Dateiname = "SAP Aktie";
    Monitorliste l(M::DaveMonitorart());
    // With true the list keeps one row per title and ticks overwrite its values; with false each
    // tick adds a row.
    l.RefreshListe(true);
    ASSERT_EQ(l.zeilenzahl(), 1);  // active titles only, keyed by id without "#" in front
    EXPECT_EQ(l.finde("SAP#ETR"), 0);
    EXPECT_EQ(l.zeilen()[0].text, "SAP Aktie");

    ein(l, -203, 1, 1);  // depth: nothing at all
    EXPECT_TRUE(l.zeilen()[0].tag.empty());
    ein(l, 1, 100, 5);  // no decimals yet: the plain text
    EXPECT_EQ(tag(l, 0, 6), "100");
    ein(l, 1, 101.25f, 5, true);  // not stored: shown all the same
    ein(l, 1, 101.5f, 1500);
    // Name, WKN, Börse, Zeit, Geld, Vol. Geld, Bezahlt, Volume, Brief, Vol. Brief.
    EXPECT_EQ(tag(l, 0, 3), "09:05:07");
    // After 101.25 the title's prices carry two decimals in each price column: 101.5 reads
    // "101,50" and the whole 102 below reads "102,00".
    EXPECT_EQ(tag(l, 0, 6), "101,50");
    EXPECT_EQ(tag(l, 0, 7), "1.500");
    ein(l, 3, 99.5f, 7);
    ein(l, 2, 102, 8);
    EXPECT_EQ(tag(l, 0, 4), "99,50");
    EXPECT_EQ(tag(l, 0, 5), "7");
    EXPECT_EQ(tag(l, 0, 8), "102,00");
    EXPECT_EQ(tag(l, 0, 9), "8");
    EXPECT_EQ(zelle(l, 0, 6), "");  // visible only at the refresh
    // Five ticks have changed the one row, and the result is 1, so it counts neither ticks nor
    // cells.
    EXPECT_EQ(l.Aktualisiere(), 1);
    EXPECT_EQ(zelle(l, 0, 6), "101,50");
    EXPECT_EQ(l.zeilen()[0].text, "SAP Aktie");
}

// Pane 1 opens and closes with command 1026; ticks reach it only while open.
TEST_F(Monitor, PaneImHauptfenster) {
    // Declared before the window, so it is destroyed after the window that uses its socket.
    Sockethand hand;
    Dave_Hauptfenster f(nullptr, hand.neu());
    hand.verbinde();
    // RANK counts from 0, so rank 2 is shown as "Bid 3". The line break at the end completes the
    // line for the receiver.
    const std::string zeile =
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1700000000000|PRICE=5|SIZE=1|TYPE=L2BID|RANK=2\n";
    hand.empfange(zeile);  // closed: nothing to show, nothing breaks
    EXPECT_FALSE(f.MonitorForm());
    QAction* a = f.Befehl(1026);
    // QAction::setChecked does not emit triggered, so the test sets the state first and then runs
    // the command itself.
    a->setChecked(true);
    f.BefehlAusfuehren(1026);
    ASSERT_TRUE(f.MonitorForm());
    ASSERT_TRUE(f.MonitorPane());
    // The quote list ignores depth, so the pane has to be switched to the tick list before this
    // line can produce a row.
    f.MonitorForm()->optStatisch->setChecked(false);
    f.MonitorForm()->RefreshListe();
    hand.empfange(zeile);
    ASSERT_EQ(f.MonitorForm()->liste().zeilenzahl(), 1);
    EXPECT_EQ(zelle(f.MonitorForm()->liste(), 0, 1), "SAP (Bid 3)");
    a->setChecked(false);
    f.BefehlAusfuehren(1026);
    EXPECT_FALSE(f.MonitorForm());
    EXPECT_FALSE(f.Monitor);
}

TEST(Einstellungsdialog, BackfillTimeout) {
    // Both limits are inclusive. With the decimal comma "8,5" rounds to 8 and is refused, while
    // "9,5" rounds to 10 and just passes.
    const std::vector<std::pair<const char*, bool>> faelle = {
        {"9", false},   {"6001", false}, {"abc", false}, {"", false}, {"10", true},
        {"6000", true}, {"8,5", false},  {"9,5", true},  // whole value, halves to even
    };
    for (const auto& [text, gilt] : faelle)
        EXPECT_EQ(LeseBFTimeout(text).has_value(), gilt) << text;
}

TEST_F(DaveTest, EinstellungsdialogOkayUndPause) {
    vqx::test::Wachhund wachhund;
    frmVQXEinstellungen d;
    Einstellungswerte w;
    w.BFTimeOut = 15;
    w.DaveTrennStart = oleZeit(2, 30, 0);
    w.DaveTrennEnde = oleZeit(3, 0, 0);
    w.KeineAufzeichungStart = oleZeit(5, 0, 0);
    w.KeineAufzeichungEnde = oleZeit(6, 0, 0);
    w.AufzeichnungsPauseBoersen = "  ETR, XETRA ";
    w.DaveAndere = true;
    d.Lade(w);
    EXPECT_EQ(d.txtBFTimeout->text(), QStringLiteral("15"));
    // Only the outer blanks are trimmed; the one after the comma stays.
    EXPECT_EQ(d.txtAufzeichnungsPauseBoersen->text(), QStringLiteral("ETR, XETRA"));
    EXPECT_EQ(d.ServerdownZeit[0]->time(), QTime(2, 30));
    // The pause box switches its three controls.
    EXPECT_FALSE(d.KursAufzeichnungDeaktivStart->isEnabled());
    EXPECT_FALSE(d.txtAufzeichnungsPauseBoersen->isEnabled());
    d.optKursaufzeichnungDeaktivieren->setChecked(true);
    EXPECT_TRUE(d.KursAufzeichnungDeaktivStart->isEnabled());
    EXPECT_TRUE(d.KursAufzeichnungDeaktivEnde->isEnabled());
    EXPECT_TRUE(d.txtAufzeichnungsPauseBoersen->isEnabled());

    // One above the limit: the click must show exactly one message and leave Tag empty, since "OK"
    // in Tag marks accepted input.
    d.txtBFTimeout->setText(QStringLiteral("6001"));
    d.Okay_Click();
    EXPECT_TRUE(d.Tag.isEmpty());
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(
        antworten.fragen[0].text,
        "Geben Sie für das Backfill-Timeout bitte einen Wert zwischen 10 und 6000 Sekunden an.");
    d.txtBFTimeout->setText(QStringLiteral("6000"));
    d.Okay_Click();
    EXPECT_EQ(d.Tag, QStringLiteral("OK"));
    const Einstellungswerte r = d.Werte();
    EXPECT_EQ(r.BFTimeOut, 6000);
    EXPECT_TRUE(r.KursAufzeichnungDeaktivieren);
    EXPECT_TRUE(r.DaveAndere);
    EXPECT_FALSE(r.DaveBezahlt);
    // The end time was never touched, so it must survive the way through the time control and
    // back.
    EXPECT_DOUBLE_EQ(r.DaveTrennEnde, oleZeit(3, 0, 0));
}

// Command 1028's road: the form shown modally, its values into the options
// and the store; "Abbrechen" changes nothing.
TEST_F(DaveTest, EinstellungenUeberDasFormular) {
    vqx::test::Wachhund wachhund;
    M::Einstellungsdialog = M::ZeigeEinstellungsformular;
    // Has to be set up before ZeigeEinstellungen, because the modal form holds that call until it
    // is closed.
    vqx::test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) { d.Abbruch->click(); });
    M::ZeigeEinstellungen();
    // The fallback "-" comes back, which shows that cancelling wrote no entry.
    EXPECT_EQ(M::Lese("Optionen", "BFTimeOut", "-"), "-");
    vqx::test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) {
        d.txtBFTimeout->setText(QStringLiteral("120"));
        d.optAutoLogin->setChecked(false);
        // Index 1 is the end of the disconnection window, index 0 its start.
        d.ServerdownZeit[1]->setTime(QTime(3, 15));
        d.Okay->click();
    });
    M::ZeigeEinstellungen();
    EXPECT_EQ(M::Optionen.BFTimeOut, 120);
    EXPECT_FALSE(M::Optionen.DaveAutoLogin);
    EXPECT_EQ(M::Lese("Optionen", "BFTimeOut", "-"), "120");
    EXPECT_EQ(M::Lese("Optionen", "DaveTrennEnde", "-"), "03:15:00");
    // The hook is shared by the whole module and would outlive this test. The checks above are all
    // EXPECT, which do not leave the function, so a failed one still gets here.
    M::Einstellungsdialog = nullptr;
}
