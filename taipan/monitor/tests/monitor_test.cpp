// rec_taipan's tick monitor: the rows by this edition's rules headless, the
// pane on the main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>

#include "recorder/frmMonitor.h"
#include "platform/registry.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/monitor/monitor.h"
#include "taipan/tests/testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

// Times count in days, so a second is 1/86400.
constexpr double kSekunde = 1.0 / 86400;

// Drives the shared list with the real TaipanMonitorart but without a form. Of the two titles only
// Daimler starts active. The list is built before the constructor body adds them, which works
// because active titles are read at the refresh.
class TaipanMonitor : public test::ModulTest {
protected:
    TaipanMonitor() {
        daimler_ = titel(123, "710000", "Daimler AG", true);
        sap_ = titel(456, "716460", "SAP SE", false);
    }
    // Registers the title in the global collection, where aktiveTitel looks for it. The returned
    // pointer shares the object, so a later setzeAktiv on it shows at the next rebuild.
    std::shared_ptr<clTitelDef> titel(std::int32_t nr, const char* wkn, const char* name, bool aktiv) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->WKN = wkn;
        t->Name = name;
        t->Börsenplatz = "Xetra";
        t->Katalog = "Aktien";
        t->setzeAktiv(aktiv);
        Titelsammlung.fuegeAn(t);
        return t;
    }
    // Goes straight to the list, past the hook and the realtime handlers.
    void tick(const clTitelDef& t, std::int16_t kursart, float kurs, float volumen, bool nichtGespeichert = false) {
        liste_.Protokolleintrag(TaipanMonitortitel(t), kursart, kurs, volumen, zeit_, nichtGespeichert);
    }
    // Cells count from 1 as in TaipanMonitorart: zelle(0, 5) reads zellen[4] of the first row.
    const std::string& zelle(int zeile, int n) const {
        return liste_.zeilen()[static_cast<std::size_t>(zeile)].zellen[static_cast<std::size_t>(n - 1)].text;
    }

    std::shared_ptr<clTitelDef> daimler_, sap_;
    Monitorliste liste_{TaipanMonitorart()};
    double zeit_ = test::dienstag(14, 30, 5);
};

// Each case adds one log row, so the case's index is also its row. Depth kinds must land in the
// price cell of their side: -101 in Brief's cell 6, -203 in Geld's cell 4.
TEST_F(TaipanMonitor, LogZeileNachKursart) {
    struct Fall {
        std::int16_t kursart;
        bool nichtGespeichert;
        const char* name;
        int preiszelle;  // 0: none
    };
    const Fall faelle[] = {
        {0, false, "Daimler AG", 5},
        {1, false, "Daimler AG", 6},
        {2, false, "Daimler AG", 4},
        {4, false, "Daimler AG", 0},  // a kind without a price column
        {-101, false, "Daimler AG -BMT1", 6},
        {-203, false, "Daimler AG -GMT3", 4},
        {0, true, "Daimler AG (ignoriert)", 5},
        {-100, true, "Daimler AG -BMT0 (ignoriert)", 6},
    };
    int zeile = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        tick(*daimler_, f.kursart, 47.11f, 999, f.nichtGespeichert);
        const Monitorzeile& z = liste_.zeilen()[static_cast<std::size_t>(zeile)];
        EXPECT_EQ(z.text, f.name);
        // Log rows carry no key; one title may have many of them.
        EXPECT_TRUE(z.schluessel.empty());
        ASSERT_EQ(z.zellen.size(), 7u);
        EXPECT_EQ(zelle(zeile, 1), "710000");
        EXPECT_EQ(zelle(zeile, 2), "Xetra");
        EXPECT_EQ(zelle(zeile, 3), "10.03.2026 14:30:05");  // the stamp's date and time
        // A price may stand only in the cell of its own kind. For kind 4 the expected cell is 0,
        // which matches none of 4 to 6, so all three must be empty.
        for (int c = 4; c <= 6; ++c) EXPECT_EQ(zelle(zeile, c), c == f.preiszelle ? "47,11" : "") << c;
        EXPECT_EQ(zelle(zeile, 7), "999");
        ++zeile;
    }
    // The loop has left `zeile` at 8, the index of this ninth row. Volume 999 stays plain, 1000
    // gets its grouping point.
    tick(*daimler_, 0, 1, 1000);
    EXPECT_EQ(zelle(zeile, 7), "1.000");
}

// The price equals the tick's number, which tells the rows apart. 2000 rows are still allowed; the
// 2001st makes the list drop ticks 1 to 100, leaving 1901 with tick 101 in front.
TEST_F(TaipanMonitor, LogVerliertPast2000DieAeltesten100) {
    for (int i = 1; i <= 2000; ++i) tick(*daimler_, 0, static_cast<float>(i), 1);
    ASSERT_EQ(liste_.zeilenzahl(), 2000);
    tick(*daimler_, 0, 2001, 1);
    EXPECT_EQ(liste_.zeilenzahl(), 1901);
    EXPECT_EQ(zelle(0, 5), "101");
    EXPECT_EQ(zelle(1900, 5), "2001");  // the new row is the last
}

// The quote list has one row per title, and ticks change it in two stages: they are taken in first
// and shown by Aktualisiere, whose result counts the rows it refreshed.
TEST_F(TaipanMonitor, KurslisteNachSymbolnummer) {
    liste_.RefreshListe(true);
    ASSERT_EQ(liste_.zeilenzahl(), 1);  // SAP is not active
    EXPECT_EQ(liste_.zeilen()[0].schluessel, "K123");
    EXPECT_EQ(liste_.zeilen()[0].text, "Daimler AG");
    EXPECT_EQ(zelle(0, 1), "710000");
    EXPECT_EQ(zelle(0, 2), "Xetra");
    ASSERT_EQ(liste_.zeilen()[0].zellen.size(), 9u);

    // Market depth leaves the list as it is.
    tick(*daimler_, -101, 5, 5);
    // SAP has no row, and a depth tick must not create one; its Bezahlt tick at the end of this
    // test does.
    tick(*sap_, -203, 5, 5);
    EXPECT_EQ(liste_.zeilenzahl(), 1);
    EXPECT_EQ(liste_.zeilen()[0].tag, "");
    EXPECT_EQ(liste_.Aktualisiere(), 0);

    // The prices of a row keep the most decimals seen; volumes group from 1000.
    tick(*daimler_, 0, 1.234f, 999);
    tick(*daimler_, 0, 1.5f, 1000, true);  // not stored: shown like any tick
    tick(*daimler_, 2, 1.25f, 7);
    tick(*daimler_, 1, 1.75f, 8);
    EXPECT_EQ(zelle(0, 6), "");  // shown by the refresh only
    // Four ticks of one title count as one refreshed row.
    EXPECT_EQ(liste_.Aktualisiere(), 1);
    EXPECT_EQ(liste_.zeilen()[0].text, "Daimler AG");
    EXPECT_EQ(zelle(0, 3), "14:30:05");
    EXPECT_EQ(zelle(0, 4), "1,250");
    EXPECT_EQ(zelle(0, 5), "7");
    EXPECT_EQ(zelle(0, 6), "1,500");
    EXPECT_EQ(zelle(0, 7), "1.000");
    EXPECT_EQ(zelle(0, 8), "1,750");
    EXPECT_EQ(zelle(0, 9), "8");

    // A kind without columns refreshes only the time.
    zeit_ += 2 * kSekunde;
    tick(*daimler_, 4, 9, 9);
    liste_.Aktualisiere();
    EXPECT_EQ(zelle(0, 3), "14:30:07");
    EXPECT_EQ(zelle(0, 6), "1,500");

    // A title without a row gets one at the end under its key.
    tick(*sap_, 0, 100, 1);
    ASSERT_EQ(liste_.zeilenzahl(), 2);
    EXPECT_EQ(liste_.finde("K456"), 1);
    EXPECT_EQ(liste_.zeilen()[1].text, "SAP SE");
}

// ---- The pane on the main window -------------------------------------------------

class TaipanMonitorpane : public TaipanMonitor {
protected:
    TaipanMonitorpane() {
        registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
        fenster_ = std::make_unique<DIVO_Hauptfenster>();
        fenster_->Programmende = [] {};
        DIVO_Befehle b = fenster_->Befehle();
        // Only this entry is replaced in the copied command set; the others go back unchanged. It
        // lets command 1026 open and close the pane as a user would.
        b.ZeigeMonitor = [this](bool an) { ZeigeMonitor(*fenster_, an); };
        fenster_->SetzeBefehle(b);
    }
    // The window goes first, taking an open pane with it. Deletions still pending are then carried
    // out here, as no event loop runs between tests and they would reach into the next one.
    ~TaipanMonitorpane() override {
        fenster_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void abarbeiten() {
        // processEvents alone does not carry out deleteLater outside a running event loop, so
        // these events are sent by name first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // The form's own settings lie under a different application name than AppName, which holds the
    // dock place. "fehlt" tells a missing value from an empty one.
    std::string lese(const char* sektion, const char* schluessel) {
        return registry::lese("Kelmoran", sektion, schluessel, "fehlt");
    }
    std::unique_ptr<DIVO_Hauptfenster> fenster_;
};

// Follows a tick the whole way: handler, hook, form, view. The tick sent before opening must leave
// no trace, hence the empty list right after the command.
TEST_F(TaipanMonitorpane, BefehlZeigtDieTicksDesEmpfangs) {
    QAction* befehl = fenster_->Befehl(1026);
    ASSERT_TRUE(befehl->isEnabled());
    Empfang.Bezahlt(123, 10, 5, test::dienstag(10));  // no monitor: nothing to show
    befehl->trigger();
    ASSERT_NE(Monitor(), nullptr);
    EXPECT_TRUE(befehl->isChecked());
    EXPECT_EQ(fenster_->dockWidgetArea(MonitorPane()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(Monitor()->liste().zeilenzahl(), 0);

    Empfang.Bezahlt(123, 10.5f, 7, test::dienstag(10, 0, 1));
    QApplication::processEvents();  // the view takes the row at the next pass
    ASSERT_EQ(Monitor()->liste().zeilenzahl(), 1);
    EXPECT_EQ(Monitor()->liste().zeilen()[0].text, "Daimler AG");
    // Column 0 is the row's text, so column 5 is log cell 5, the Bezahlt price.
    EXPECT_EQ(Monitor()->modell().index(0, 5).data().toString(), QStringLiteral("10,5"));

    // The pane's close box: unchecked, form gone, no more feed, place saved.
    MonitorPane()->close();
    // schliesse has already emptied the pointers; this also destroys pane and form, so the last
    // tick below runs with the widgets really gone.
    abarbeiten();
    EXPECT_EQ(Monitor(), nullptr);
    EXPECT_EQ(MonitorPane(), nullptr);
    EXPECT_FALSE(befehl->isChecked());
    EXPECT_FALSE(static_cast<bool>(Hauptfenster.Protokolleintrag));
    EXPECT_EQ(registry::lese(AppName, "Monitor", "DockPos", ""), "3");
    Empfang.Bezahlt(123, 11, 5, test::dienstag(10, 0, 2));  // nothing left to reach
}

// Mode and column widths have to survive the form: they are stored while the first one lives and
// read by a second one built afresh.
TEST_F(TaipanMonitorpane, ModusKommtNachDemNeuladenWieder) {
    fenster_->show();
    ZeigeMonitor(*fenster_, true);
    abarbeiten();
    ASSERT_NE(Monitor(), nullptr);
    EXPECT_FALSE(Monitor()->optStatisch->isChecked());
    // The docked pane must not push the central widget beyond the window's edges, nor hide the
    // status messages.
    EXPECT_TRUE(fenster_->rect().contains(fenster_->centralWidget()->geometry()));
    EXPECT_TRUE(fenster_->StatusmeldungenRahmen->isVisible());
    Monitor()->optStatisch->setChecked(true);
    EXPECT_EQ(lese("DIVO-MonitorListe", "Name"), "17000");  // the log's widths, saved at the switch
    ZeigeMonitor(*fenster_, false);
    abarbeiten();
    EXPECT_EQ(Monitor(), nullptr);
    EXPECT_FALSE(fenster_->Befehl(1026)->isChecked());
    EXPECT_EQ(lese("DIVO-Monitor", "Statisch"), "1");

    // Activated while no monitor is open: the new form comes up in list mode and fills itself from
    // the active titles, in the collection's order, Daimler before SAP.
    sap_->setzeAktiv(true);
    fenster_->Befehl(1026)->trigger();
    ASSERT_NE(Monitor(), nullptr);
    EXPECT_TRUE(Monitor()->optStatisch->isChecked());
    ASSERT_EQ(Monitor()->liste().zeilenzahl(), 2);
    EXPECT_EQ(Monitor()->liste().finde("K123"), 0);
    EXPECT_EQ(Monitor()->liste().finde("K456"), 1);

    // A title activated later comes in at the next rebuild.
    titel(789, "A0B1C2", "Neu AG", true);
    // Takes effect because the list mode is checked; the third row comes from the collection,
    // without any tick for the new title.
    AktualisiereMonitor();
    EXPECT_EQ(Monitor()->liste().zeilenzahl(), 3);
}

}  // namespace
