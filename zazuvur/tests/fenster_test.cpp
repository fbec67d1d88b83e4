// rec_zazuvur's main window without a screen: tick count and monitor, the
// title commands' questions, the unload; the settings dialog; the placement.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "formulare/fensterplatz.h"
#include "formulare/tests/modalhilfe.h"
#include "recorder/frmMonitor.h"
#include "recorder/frmSysTray.h"
#include "testhilfe.h"
#include "zazuvur/dialoge/frmVQXEinstellungen.h"
#include "zazuvur/fenster/Zazuvur_Hauptfenster.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

// Builds the main window on top of the common set-up, with one title defined. The window's
// end-of-program hook only counts, so a test can close the window and go on checking afterwards.
class Fenster : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        haupt = std::make_unique<Zazuvur_Hauptfenster>();
        haupt->Programmende = [this] { ++beendet; };
        titel("500000", "WKN1");
    }
    void TearDown() override {
        // The window goes before the base class clears up, so that it does not outlive the
        // surroundings it was built in.
        haupt.reset();
        ZazuvurTest::TearDown();
    }
    // Reads a cell as the table would display it. Rows that ZeigeNeueZeilen has not yet brought
    // into the table cannot be seen this way, and a cell without text gives an empty string.
    QString zelle(int zeile, int spalte) const {
        auto& m = haupt->MonitorTabelle();
        return m.data(m.index(zeile, spalte)).toString();
    }
    std::unique_ptr<Zazuvur_Hauptfenster> haupt;
    int beendet = 0;
};

}  // namespace

// With the monitor folded in, ticks are still recorded and counted; only the monitor's rows are
// left out.
TEST_F(Fenster, EingeklapptWirdGezaehltAberKeineZeile) {
    EXPECT_EQ(haupt->windowTitle(), QStringLiteral("rec_zazuvur"));
    EXPECT_EQ(haupt->LabelKurse->text(), QStringLiteral("0"));
    for (int i = 0; i < 3; ++i) M::VerarbeiteTickBezahlt("500000@ETR", "500000", 10, 5, oleZeit(10, 0, i));
    EXPECT_EQ(haupt->Kurszaehler, 3);
    EXPECT_EQ(haupt->LabelKurse->text(), QStringLiteral("3"));
    EXPECT_EQ(haupt->Monitor().zeilenzahl(), 0);
    EXPECT_EQ(saetze(datei("WKN1-CONSOR-ETR.VQX")).size(), 3u);
}

TEST_F(Fenster, MonitorWaechstMitUndBehaeltTausendZeilen) {
    // Remembered so that folding the monitor in again can be checked against the exact starting
    // size.
    const QSize kompakt = haupt->size();
    haupt->btnProtokoll_Click();
    EXPECT_TRUE(haupt->MonitorAusgeklappt());
    EXPECT_GT(haupt->width(), kompakt.width());
    EXPECT_GT(haupt->height(), kompakt.height());
    EXPECT_EQ(haupt->btnProtokoll->text(), QStringLiteral("Monitor <<"));
    auto& m = haupt->MonitorTabelle();
    const char* spalten[] = {"Name", "WKN", "Börse", "Uhrzeit", "Geld", "Bezahlt", "Brief", "Volume"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(spalten[i]));

    // The price is the running number of the tick, so the cells checked later tell which ticks are
    // still held.
    for (int i = 1; i <= 1000; ++i)
        M::VerarbeiteTickBezahlt("500000@ETR", "500000", static_cast<float>(i), 12345, oleZeit(10, 0, 0));
    EXPECT_EQ(haupt->Monitor().zeilenzahl(), 1000);
    M::VerarbeiteTickBezahlt("500000@ETR", "500000", 1001, 12345, oleZeit(10, 0, 0));
    // At 1000 rows the next tick first drops the oldest 100: 1000 - 100 + 1 = 901. Dropping in
    // blocks means that the count falls back and does not stay at the limit.
    EXPECT_EQ(haupt->Monitor().zeilenzahl(), 901);
    // Ticks are gathered in the monitor first; the table's row count and cells are read only after
    // this call has brought it up to date.
    m.ZeigeNeueZeilen();
    EXPECT_EQ(m.rowCount(), 901);
    EXPECT_EQ(zelle(0, 5), QStringLiteral("101"));  // the oldest 100 went
    // Row 0 holds tick 101, so row 900 holds tick 101 + 900 = 1001, the newest.
    EXPECT_EQ(zelle(900, 5), QStringLiteral("1001"));
    EXPECT_EQ(zelle(900, 0), QStringLiteral("Titel WKN1"));
    EXPECT_EQ(zelle(900, 1), QStringLiteral("WKN1"));
    EXPECT_EQ(zelle(900, 2), QStringLiteral("ETR"));
    EXPECT_EQ(zelle(900, 3), QStringLiteral("10:00:00"));
    EXPECT_EQ(zelle(900, 7), QStringLiteral("12345"));

    haupt->btnProtokoll_Click();
    EXPECT_EQ(haupt->size(), kompakt);
    // Folding in also empties the monitor, so the next unfolding does not begin with old rows.
    EXPECT_EQ(haupt->Monitor().zeilenzahl(), 0);
    EXPECT_EQ(haupt->btnProtokoll->text(), QStringLiteral("&Monitor >>"));
    M::VerarbeiteTickBezahlt("500000@ETR", "500000", 1, 1, oleZeit(10, 0, 0));
    EXPECT_EQ(haupt->Monitor().zeilenzahl(), 0);
}

// The negative kind carries both side and level: -105 is level 5 on the ask side, -203 is level 3
// on the bid side. The level is added to the name as "-MT5", and the price goes to column 6
// (Brief) or column 4 (Geld), leaving the other one empty.
TEST_F(Fenster, MarkttiefeZeigtEbeneUndSeite) {
    haupt->btnProtokoll_Click();
    // Title definitions are found under "K", the instrument's id, "@" and the trading place.
    const Wert& t = *M::Titeldefinitionen.finde("K500000@ETR");
    // A time with a date part is shown with its date; the entry below has only the fraction of a
    // day and shows the time alone.
    haupt->Protokolleintrag(t, -105, "500000", 10.5f, 7, oleDatum(2023, 11, 13) + oleZeit(9, 1, 2));
    haupt->Protokolleintrag(t, -203, "500000", 9.5f, 8, oleZeit(9, 1, 3));
    haupt->MonitorTabelle().ZeigeNeueZeilen();
    EXPECT_EQ(zelle(0, 0), QStringLiteral("Titel WKN1 -MT5"));
    EXPECT_EQ(zelle(0, 6), QStringLiteral("10,5"));
    EXPECT_EQ(zelle(0, 4), QString());
    EXPECT_EQ(zelle(0, 3), QStringLiteral("13.11.2023 09:01:02"));
    EXPECT_EQ(zelle(1, 0), QStringLiteral("Titel WKN1 -MT3"));
    EXPECT_EQ(zelle(1, 4), QStringLiteral("9,5"));
    EXPECT_EQ(zelle(1, 6), QString());
}

TEST_F(Fenster, TitelbefehleWartenUndFragen) {
    // A title button stays disabled until SetzeBefehle supplies its command. The data inspector
    // gets none here, so it remains disabled even after the call.
    for (QPushButton* k : {haupt->btnTitelauswahl, haupt->btnVerwaltung, haupt->btnDateninspektor})
        EXPECT_FALSE(k->isEnabled());
    int auswahl = 0, verwaltung = 0;
    Zazuvur_Befehle b;
    b.ZeigeTitelauswahl = [&] { ++auswahl; };
    b.ZeigeTitelverwaltung = [&] { ++verwaltung; };
    haupt->SetzeBefehle(b);
    EXPECT_TRUE(haupt->btnTitelauswahl->isEnabled());
    EXPECT_FALSE(haupt->btnDateninspektor->isEnabled());

    // Without a login only the message; nothing is saved.
    haupt->btnTitelauswahl->click();
    EXPECT_EQ(auswahl, 0);
    // Stops the test if no message came, before the first one is read.
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Es besteht keine Verbindung zur Zazuvur API. Starten Sie Kelmoran VQX gegebenenfalls "
              "neu, um eine Verbindung herzustellen.");
    EXPECT_FALSE(dateiExistiert(M::TitellistenPfad()));

    // Titles without a login: said, then the manager opens; the list is saved.
    antworten.fragen.clear();
    haupt->btnVerwaltung->click();
    // Unlike the selection, the manager opens without a login, as long as there are titles to
    // manage.
    EXPECT_EQ(verwaltung, 1);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_NE(antworten.fragen[0].text.find("keine Titel zur Aufzeichnung aktiviert werden"),
              std::string::npos);
    EXPECT_TRUE(dateiExistiert(M::TitellistenPfad()));

    // No titles at all, answered No: nothing opens.
    M::Titeldefinitionen.leere();
    antworten.fragen.clear();
    // Laid ready before the click, because the question is asked and answered while the click is
    // being handled.
    antworten.antworten = {meldung::ErgebnisNein};
    haupt->btnVerwaltung->click();
    EXPECT_EQ(verwaltung, 1);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_TRUE(antworten.fragen[0].system);

    // Logged in: the selection opens, the list is saved and the line counted.
    meldeAn();
    // The list was emptied above, so the info line counts this title alone; the third argument
    // switches on its bid and ask recording, hence "1 mit Geld/Brief".
    titel("7", "W7", true);
    haupt->btnTitelauswahl->click();
    EXPECT_EQ(auswahl, 1);
    EXPECT_EQ(haupt->TitelinfoLabel->text(), QStringLiteral("1 Titel aktiviert, 1 mit Geld/Brief"));
}

// Ends the program once with and once without the question and checks what the unload leaves
// behind: subscriptions ended, session logged out, titles cleared, window settings stored.
TEST_F(Fenster, EntladenInDerReihenfolgeOhneFrageBeiK) {
    meldeAn();
    auto o = std::make_shared<clTitelObjekt>();
    ASSERT_TRUE(o->InitSubscription(sim->universum().instrumente[3].Id, "ETR"));
    M::Titelobjekte.fuegeAn(o->Key(), o);
    // Gives up the test's own reference, so that it does not keep the title object alive when the
    // unload clears M::Titelobjekte.
    o.reset();
    haupt->InitSysTray();
    ASSERT_TRUE(haupt->SysTray());
    // The session is logged in, but no command was set in this test, so the tray entry for the
    // title selection stays disabled like its button.
    EXPECT_FALSE(haupt->SysTray()->IsEnabledMenuItem(Hauptfensterbasis::TrayTitelauswahl));
    EXPECT_EQ(haupt->SysTray()->ToolTip(), QStringLiteral("rec_zazuvur"));

    // Without "/K" the close asks; No keeps the program.
    antworten.fragen.clear();
    antworten.antworten = {meldung::ErgebnisNein};
    haupt->close();
    EXPECT_EQ(beendet, 0);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Möchten Sie rec_zazuvur beenden?");

    // Takes the place of the "/K" switch; from here on closing the window asks nothing and unloads
    // at once.
    M::KeineBeendenFrage = true;
    antworten.fragen.clear();
    haupt->close();
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(beendet, 1);
    EXPECT_TRUE(haupt->IstEntladen());
    // Subscriptions end before the session logs out; the list is not written.
    const auto& a = sim->aufrufe();
    const auto ab = std::find(a.begin(), a.end(), "Unsubscribe");
    const auto aus = std::find(a.begin(), a.end(), "Logout");
    // Both calls must be found before their order is compared: a missing "Logout" would leave the
    // end iterator, and the comparison would pass although nothing had logged out.
    ASSERT_NE(ab, a.end());
    ASSERT_NE(aus, a.end());
    EXPECT_LT(ab, aus);
    EXPECT_TRUE(M::Titeldefinitionen.leer());
    EXPECT_EQ(M::Sitzung()->Status(), 0);
    EXPECT_FALSE(dateiExistiert(M::TitellistenPfad()));
    EXPECT_EQ(M::Lese("Hauptfenster", "Taskbar", ""), "-1");
    EXPECT_FALSE(M::Lese("Hauptfenster", "Anzeigen", "").empty());
    EXPECT_FALSE(IBModul::LeseEinstellung("Kelmoran", Zazuvur_Hauptfenster::Platzsektion, "Links", "")
                     .empty());
}

TEST_F(Fenster, EinstellungenBestaetigtUndVerworfen) {
    vqx::test::Wachhund wachhund;
    // Has to be set up before ZeigeEinstellungen, which returns only when the dialog has been
    // closed. The function works on the open dialog and ends it with a click.
    vqx::test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Allgemeine Einstellungen"));
        d.optUmsatzfilter[0]->setChecked(true);
        d.optUmsatzfilter[1]->setChecked(true);
        d.Okay->click();
    });
    EXPECT_TRUE(M::ZeigeEinstellungen());
    EXPECT_EQ(M::Lese("UmsatzFilter", "ZazuvurBezahlt", ""), "1");
    EXPECT_EQ(M::Lese("UmsatzFilter", "ZazuvurAndere", ""), "1");
    // Confirming stores all three options, the untouched one too, which is why the automatic
    // back-fill reads "0" and not an empty text.
    EXPECT_EQ(M::Lese("Optionen", "AutoDatenpflege", ""), "0");
    // Volume-less trades and quotes are no longer recorded.
    M::VerarbeiteTickBezahlt("500000@ETR", "500000", 10, 0, oleZeit(10, 0, 0));
    M::VerarbeiteTickGeld("500000@ETR", "500000", 10, 0, oleZeit(10, 0, 0));
    // Each tick has volume 0 and meets its own filter, the trade the one for trades and the bid
    // the one for the others. The unchanged count shows that neither got through.
    EXPECT_EQ(haupt->Kurszaehler, 0);

    vqx::test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) {
        // The second dialog starts from the options confirmed before, so the cancel below has real
        // values to lose.
        EXPECT_TRUE(d.optUmsatzfilter[0]->isChecked());
        d.optUmsatzfilter[0]->setChecked(false);
        d.optDatenpflege->setChecked(true);
        d.Abbruch->click();
    });
    EXPECT_FALSE(M::ZeigeEinstellungen());
    // After a cancel both places must be unchanged: the options in use and the stored texts.
    EXPECT_TRUE(M::Optionen.ZazuvurBezahlt);
    EXPECT_FALSE(M::Optionen.AutoDatenpflege);
    EXPECT_EQ(M::Lese("UmsatzFilter", "ZazuvurBezahlt", ""), "1");
    EXPECT_EQ(M::Lese("Optionen", "AutoDatenpflege", ""), "0");
}

TEST_F(Fenster, PlatzNurLinksUndObenMitNegativemLinkenRand) {
    IBModul::SchreibeEinstellung("Kelmoran", Zazuvur_Hauptfenster::Platzsektion, "Links", "1500");
    // Positions are stored in units of 15 to the pixel: 1500 on the left gives x = 100. The top
    // would be at -60, above the screen, and is moved to its upper edge. The stored width is
    // ignored, since the window always starts at its compact size.
    IBModul::SchreibeEinstellung("Kelmoran", Zazuvur_Hauptfenster::Platzsektion, "Oben", "-900");
    IBModul::SchreibeEinstellung("Kelmoran", Zazuvur_Hauptfenster::Platzsektion, "Breite", "99999");
    Zazuvur_Hauptfenster zweites;
    EXPECT_EQ(zweites.size(), QSize(zweites.KompaktBreite, zweites.KompaktHoehe));
    EXPECT_EQ(zweites.frameGeometry().x(), 100);
    EXPECT_EQ(zweites.frameGeometry().y(), QGuiApplication::primaryScreen()->geometry().y());

    // A second screen left of the primary: a place on it stays as saved,
    // one beyond its left edge keeps half the window on the desktop.
    const Bildschirmgrenzen g =
        bildschirmGrenzen({QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)});
    // The left limit is that of the whole desktop, not of the primary screen: -1280 * 15 = -19200.
    // The place at -15000 lies to the right of it and is kept.
    EXPECT_EQ(g.links, -1280 * 15);
    const Fensterrechteck drauf = haltAufBildschirm({-15000, 1500, 7050, 2490}, g);
    EXPECT_EQ(drauf.links, -15000);
    // -30000 lies too far left. The window may stick out by half its width, 7050 / 2 = 3525, so it
    // is brought to -19200 - 3525 = -22725.
    const Fensterrechteck weit = haltAufBildschirm({-30000, 1500, 7050, 2490}, g);
    EXPECT_EQ(weit.links, -1280 * 15 - 7050 / 2.0);
}
