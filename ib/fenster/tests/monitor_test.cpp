/*
 * Drives the monitor window through its own widgets and checks what reaches the view, the settings
 * and the disk. The window has two modes, picked by optStatisch: a log that gains a row per tick,
 * and a quote list with a row per title. Log rows reach the view at the next event pass, quote
 * cells at Zeitgeber_Timer. A double click in the quote list runs through a modal dialog and
 * perhaps a question, so the answers are prepared before the click. The fixture supplies one
 * active title, es_, and records the files handed to the viewer.
 */
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ib/kern/ibdateinamen.h"
#include "core/einstellungen/einstellungen.h"
#include "recorder/anbindung.h"
#include "recorder/frmKursartWahl.h"
#include "ib/fenster/ibmonitor.h"
#include "ib/fenster/tests/fensterhilfe.h"
#include "formulare/fensterplatz.h"
#include "formulare/tests/modalhilfe.h"

namespace vqx {
namespace {

using IBModul::LeseEinstellung;

// Answers the price-kind dialog once it is up.
void waehleKursart(int option, bool ok) {
    // Must be called before LMonitor_DblClick: that call blocks in the modal dialog, so nothing
    // after it could press a button.
    test::imModalenFenster([option, ok](QWidget* w) {
        auto* wahl = qobject_cast<frmKursartWahl*>(w);
        // A failed ASSERT_NE leaves just this lambda; the test body carries on.
        ASSERT_NE(wahl, nullptr);
        // option counts from 0, the price kind in the file name from 1: option 1 leads to pfad(2).
        wahl->optKursart[static_cast<std::size_t>(option)]->setChecked(true);
        if (ok)
            wahl->OK_Click();
        else
            wahl->Abbrechen_Click();
    });
}

class MonitorTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so umgebung_ is in place when the title is
    // created. The viewer hook is swapped for one that notes the path.
    MonitorTest() {
        es_ = test::neuerTitel("ES");
        IBModul::ShowDateninspektor = [this](const std::string& datei, QWidget*) { geoeffnet_.push_back(datei); };
    }
    // The hook is global and captures this, so it must not outlive the fixture.
    ~MonitorTest() override { IBModul::ShowDateninspektor = nullptr; }

    std::string pfad(std::int32_t kursart) {
        return IBModul::ErmittleTitelordner(*es_) + IBModul::ErmittleDateiname(*es_, kursart);
    }
    // Further titles have to be created before this call if the list is to start with their rows.
    // Row 0 gets selected because a double click without a selection does nothing.
    std::unique_ptr<IBMonitor> kursliste() {
        auto m = std::make_unique<IBMonitor>();
        m->optStatisch->setChecked(true);
        m->LMonitor->selectRow(0);
        return m;
    }

    // Declared first, so it is destroyed last, after es_.
    test::Umgebung umgebung_;
    test::Beantworter antworten_;
    test::Wachhund wachhund_;
    std::shared_ptr<clTitelobjekt> es_;
    std::vector<std::string> geoeffnet_;
};

TEST_F(MonitorTest, DoppelklickMitNeinHinterlaesstKeineDatei) {
    auto m = kursliste();
    ASSERT_EQ(m->liste().zeilenzahl(), 1);
    antworten_.antworten = {meldung::ErgebnisNein};
    waehleKursart(1, true);  // " &Brief"
    m->LMonitor_DblClick();
    // ASSERT, not EXPECT: the next checks index element 0.
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Dieser Titel enthält noch keine Daten! Soll die Datendatei jetzt angelegt werden?");
    EXPECT_EQ(antworten_.fragen[0].stil, meldung::JaNein);
    EXPECT_FALSE(std::filesystem::exists(pfad(2)));
    EXPECT_TRUE(geoeffnet_.empty());

    // A file shorter than a header is not offered a header: it opens as it
    // is, its bytes untouched. An empty one is asked about again.
    { std::ofstream(pfad(2), std::ios::binary) << std::string(100, 'x'); }
    waehleKursart(1, true);
    m->LMonitor_DblClick();
    // fragen adds up over the whole test, so 1 is still the question from the first click.
    EXPECT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(pfad(2)), 100u);
    // Comparing the whole vector also shows that answering No opened nothing.
    EXPECT_EQ(geoeffnet_, std::vector<std::string>{pfad(2)});
    { std::ofstream(pfad(2), std::ios::binary | std::ios::trunc); }
    antworten_.antworten = {meldung::ErgebnisJa};
    waehleKursart(1, true);
    m->LMonitor_DblClick();
    EXPECT_EQ(antworten_.fragen.size(), 2u);
    // 856 bytes is a file holding nothing but its header; the 100 bytes above were well short of
    // that.
    EXPECT_EQ(std::filesystem::file_size(pfad(2)), 856u);
}

TEST_F(MonitorTest, DoppelklickMitJaLegtDieDateiAnUndOeffnetSie) {
    auto m = kursliste();
    antworten_.antworten = {meldung::ErgebnisJa};
    waehleKursart(0, true);  // " Be&zahlt"
    m->LMonitor_DblClick();
    ASSERT_TRUE(std::filesystem::exists(pfad(1)));
    EXPECT_EQ(std::filesystem::file_size(pfad(1)), 856u);
    ASSERT_EQ(geoeffnet_.size(), 1u);
    EXPECT_EQ(geoeffnet_[0], pfad(1));

    // The file has its header now: no question, straight to the viewer.
    antworten_.fragen.clear();
    // The questions were cleared above, so the check below sees those of the second click alone.
    waehleKursart(0, true);
    m->LMonitor_DblClick();
    EXPECT_TRUE(antworten_.fragen.empty());
    // geoeffnet_ was not cleared: one entry from each double click.
    EXPECT_EQ(geoeffnet_.size(), 2u);
}

TEST_F(MonitorTest, DoppelklickAbgebrochenOderOhneAuswahlTutNichts) {
    auto m = kursliste();
    // Option 2 is ticked and then cancelled, so a file would show up as pfad(3).
    waehleKursart(2, false);
    m->LMonitor_DblClick();
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_FALSE(std::filesystem::exists(pfad(3)));
    // A cancelled dialog leaves no choice behind in its Tag, even though an option was ticked.
    EXPECT_TRUE(KursartWahlDialog().Tag.isEmpty());

    m->LMonitor->clearSelection();
    m->LMonitor_DblClick();  // no dialog would come up: the watchdog would notice
    m->optStatisch->setChecked(false);
    m->LMonitor_DblClick();  // log mode
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_TRUE(geoeffnet_.empty());
}

TEST_F(MonitorTest, ModuswechselSpeichertDieBreitenDerAltenSpalten) {
    IBMonitor m;
    ASSERT_FALSE(m.optStatisch->isChecked());
    // Column 0 is the row's name and the cells follow: 7 cells make 8 columns in the log, 9 make
    // 10 in the quote list.
    ASSERT_EQ(m.modell().columnCount(), 8);
    EXPECT_EQ(m.LMonitor->horizontalHeader()->sectionSize(0), 170);
    m.LMonitor->horizontalHeader()->resizeSection(0, 200);
    m.LMonitor->horizontalHeader()->resizeSection(7, 90);  // "Volume"

    m.optStatisch->setChecked(true);
    // Widths are stored as pixels times 100 under the column's key: 200 becomes "20000". They have
    // to be written before the columns change, or the new set could not take over the shared ones.
    EXPECT_EQ(LeseEinstellung("Kelmoran", "IB-MonitorListe", "Name", ""), "20000");
    ASSERT_EQ(m.modell().columnCount(), 10);
    EXPECT_EQ(m.modell().headerData(5, Qt::Horizontal).toString(), QStringLiteral("Vol. Geld"));
    // Caption and key differ for this column, so code that looks a column up by key must use this
    // role, not the displayed text.
    EXPECT_EQ(m.modell().headerData(5, Qt::Horizontal, SpaltenschluesselRolle).toString(), QStringLiteral("Geld-Vol"));
    EXPECT_EQ(m.LMonitor->horizontalHeader()->sectionSize(0), 200);  // shared column keeps its width
    EXPECT_EQ(m.LMonitor->horizontalHeader()->sectionSize(7), 90);   // "Volume" is column 7 in both
    // Not stored: the design width, widened to its caption.
    EXPECT_EQ(m.LMonitor->horizontalHeader()->sectionSize(9),
              std::max(61, m.LMonitor->horizontalHeader()->sectionSizeHint(9)));

    // Unloading stores the mode, which the next window reads when it is built.
    m.Form_Unload();
    EXPECT_EQ(LeseEinstellung("Kelmoran", "IB-Monitor", "Statisch", ""), "1");

    IBMonitor wieder;  // the next one starts as a quote list
    EXPECT_TRUE(wieder.optStatisch->isChecked());
    EXPECT_EQ(wieder.liste().zeilenzahl(), 1);
}

TEST_F(MonitorTest, KurslisteWirdVomZeitgeberSichtbar) {
    auto nq = test::neuerTitel("NQ");
    auto aa = test::neuerTitel("AA");
    auto m = kursliste();
    ASSERT_EQ(m->liste().zeilenzahl(), 3);
    // Sorted by name.
    EXPECT_TRUE(m->sortierung().index(0, 0).data().toString().startsWith(QStringLiteral("AA@")));
    EXPECT_TRUE(m->sortierung().index(2, 0).data().toString().startsWith(QStringLiteral("NQ@")));

    m->Protokolleintrag(*es_, 1, 101.25f, 12345, false);
    // The index belongs to the unsorted model, so the row comes from finde and not from the sorted
    // position. Column 6 is the price of kind 1, column 7 its volume.
    const QModelIndex zelle = m->modell().index(m->liste().finde("#1"), 6);
    EXPECT_EQ(zelle.data().toString(), QString());
    m->Zeitgeber_Timer();
    EXPECT_EQ(zelle.data().toString(), QStringLiteral("101,25"));
    EXPECT_EQ(m->modell().index(zelle.row(), 7).data().toString(), QStringLiteral("12.345"));

    m->LMonitor_ColumnClick(0);  // same column again: descending
    EXPECT_TRUE(m->sortierung().index(0, 0).data().toString().startsWith(QStringLiteral("NQ@")));
}

TEST_F(MonitorTest, SpaltenPassenZumInhaltGespeicherteBreitenGelten) {
    // A name this long needs far more room than the 40 pixels set further down.
    auto lang = test::neuerTitel("EINSEHRLANGESSYMBOLMITVIELENBUCHSTABEN");
    for (bool statisch : {false, true}) {
        SCOPED_TRACE(statisch);
        IBMonitor m;
        m.resize(1200, 400);
        m.show();
        m.optStatisch->setChecked(statisch);
        // The switch stored the log's widths: only "Zeit" counts as stored here.
        for (int c = 0; c < m.modell().columnCount(); ++c)
            IBModul::LoescheRegistry("Kelmoran", "IB-MonitorListe",
                                     MonitorModell::spaltenschluessel(true, c).toStdString());
        // 3000 stands for 30 pixels, too narrow for a time, so a column fitted to its content
        // would be noticed.
        IBModul::SchreibeEinstellung("Kelmoran", "IB-MonitorListe", "Zeit", "3000");
        // Comes after the registry changes so that the layout goes by them.
        m.RefreshListe();
        QApplication::processEvents();
        for (auto* t : {es_.get(), lang.get()}) {
            m.Protokolleintrag(*t, 1, 20661.125f, 1300000, false);
            m.Protokolleintrag(*t, 3, 20661.25f, 2500000, false);
        }
        m.Zeitgeber_Timer();
        QHeaderView* kopf = m.LMonitor->horizontalHeader();
        for (int c = 0; c < m.modell().columnCount(); ++c) {
            SCOPED_TRACE(c);
            if (c == 3) {
                EXPECT_EQ(kopf->sectionSize(c), 30);  // stored: kept, even if clipped
                continue;
            }
            int inhalt = 0;
            // sizeHintForIndex needs indexes of the view's own model, which need not be
            // m.modell().
            QAbstractItemModel* angezeigt = m.LMonitor->model();
            for (int z = 0; z < angezeigt->rowCount(); ++z)
                inhalt = std::max(inhalt, m.LMonitor->sizeHintForIndex(angezeigt->index(z, c)).width());
            // Without rows inhalt would stay 0 and the next comparison would pass without testing
            // anything.
            EXPECT_GT(inhalt, 0);
            EXPECT_GE(kopf->sectionSize(c), inhalt);
            EXPECT_GE(kopf->sectionSize(c), kopf->sectionSizeHint(c));
        }
        // A column the user sized is left as it is.
        kopf->resizeSection(0, 40);
        // The long title ticks again, so a renewed fit to content would push column 0 past 40.
        m.Protokolleintrag(*lang, 1, 1, 1, false);
        m.Zeitgeber_Timer();
        EXPECT_EQ(kopf->sectionSize(0), 40);
    }
}

TEST_F(MonitorTest, LogZeigtDieNeuesteZeileNachDemSchub) {
    IBMonitor m;
    m.resize(600, 200);
    // The window has to be shown at a small size, so that 300 rows cannot fit and the view must
    // scroll.
    m.show();
    for (int i = 0; i < 300; ++i) m.Protokolleintrag(*es_, 1, static_cast<float>(i), 1, false);
    QApplication::processEvents();  // one scroll for the whole burst
    // rowAt gives -1 below the last row; the next line then takes the last row as the visible one.
    const int letzte = m.LMonitor->rowAt(m.LMonitor->viewport()->height() - 1);
    EXPECT_EQ(letzte < 0 ? m.LMonitor->model()->rowCount() - 1 : letzte, 299);
    // Row 0 is out of sight, which proves that the view really scrolled.
    EXPECT_GT(m.LMonitor->rowAt(0), 0);
}

TEST_F(MonitorTest, LogZeigtJedenTickSofort) {
    IBMonitor m;
    for (int i = 0; i < 2001; ++i) m.Protokolleintrag(*es_, 1, 100, 1, false);
    QApplication::processEvents();  // the next paint: the whole burst in one insert
    // Row 2001 triggers the cut of the oldest 1000, which leaves 1001. No timer call is needed in
    // log mode.
    EXPECT_EQ(m.modell().rowCount(), 1001);
    EXPECT_EQ(m.LMonitor->model()->rowCount(), 1001);  // what the view shows
    EXPECT_EQ(m.modell().index(1000, 5).data().toString(), QStringLiteral("100"));
}

// A burst reaches the view in one insert at the next event pass, and the
// log's cut in one removal; the rows shown are always the list's.
TEST_F(MonitorTest, EinSchubEinEinfuegen) {
    IBMonitor m;
    int eingefuegt = 0, entfernt = 0;
    QObject::connect(&m.modell(), &QAbstractItemModel::rowsInserted, [&] { ++eingefuegt; });
    QObject::connect(&m.modell(), &QAbstractItemModel::rowsRemoved, [&] { ++entfernt; });
    for (int schub = 0; schub < 3; ++schub) {
        for (int i = 0; i < 900; ++i)
            m.Protokolleintrag(*es_, 1, static_cast<float>(schub * 1000 + i), 1, false);
        QApplication::processEvents();
        // One insert per burst, also for the third, in which the cut falls.
        EXPECT_EQ(eingefuegt, schub + 1);
        ASSERT_EQ(m.modell().rowCount(), m.liste().zeilenzahl());
        const int letzte = m.modell().rowCount() - 1;
        // The last price names its burst: 899, 1899, then 2899.
        EXPECT_EQ(m.modell().index(letzte, 5).data().toString(),
                  QString::fromStdString(einzelText(static_cast<float>(schub * 1000 + 899))));
    }
    EXPECT_EQ(entfernt, 1);  // 2700 rows: the cut past 2000 left 1700
    // The cut at row 2001 leaves 1001, and the remaining 699 ticks bring it to 1700.
    EXPECT_EQ(m.liste().zeilenzahl(), 1700);
    // Between a tick and the next pass the view still reads consistent rows.
    m.Protokolleintrag(*es_, 1, 7, 1, false);
    EXPECT_EQ(m.modell().rowCount(), 1700);
    // The cut took the 900 rows of burst 0 and the first 100 of burst 1, so the top row is 1000 +
    // 100.
    EXPECT_EQ(m.modell().index(0, 5).data().toString(), QString::fromStdString(einzelText(1100)));
}

}  // namespace
}  // namespace vqx
