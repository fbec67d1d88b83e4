// rec_dde's placement: the state under its own name and never read back,
// column widths in twips × 100.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTreeWidget>

#include "core/einstellungen/einstellungen.h"
#include "dde/fenster/fensterplatz.h"
#include "platform/testhilfe.h"

namespace {

using namespace vqx;
namespace H = vqx::dde::Hauptmodul;

// A maximised window is saved, then a second one is loaded under the same name. The saved state
// must be there and still have no effect.
TEST(DDEFensterplatz, TheStateIsWrittenUnderRecDdeAndNeverRestored) {
    test::TempOrdner tmp;
    QWidget form;
    form.setGeometry(100, 60, 300, 200);
    form.setWindowState(Qt::WindowMaximized);
    H::SpeichereFensterzustand(&form, "Hauptfenster");
    EXPECT_EQ(IBModul::LeseEinstellung("rec_dde", "Hauptfenster", "WinState", ""), "2");
    // The default "-" comes back only if nothing was stored under this name.
    EXPECT_EQ(IBModul::LeseEinstellung("Kelmoran", "Hauptfenster", "WinState", "-"), "-");
    QWidget wieder;
    H::LadeFensterzustand(&wieder, "Hauptfenster");
    EXPECT_FALSE(wieder.isMaximized());
}

TEST(DDEFensterplatz, ColumnWidthsAreTwipsTimesHundred) {
    test::TempOrdner tmp;
    QTreeWidget liste;
    liste.setColumnCount(2);
    // The key in the header's data, not the visible caption, names the setting that holds a
    // column's width.
    liste.headerItem()->setData(0, SpaltenschluesselRolle, "Titel");
    liste.headerItem()->setData(1, SpaltenschluesselRolle, "WKN");
    liste.header()->resizeSection(0, 100);
    liste.header()->resizeSection(1, 50);
    H::SpeichereSpaltenbreiten(&liste, "VQXDDETitel");
    // A pixel is 15 twips at 96 dpi, so 100 pixels give 100 × 15 × 100 = 150000.
    EXPECT_EQ(IBModul::LeseEinstellung("Kelmoran", "VQXDDETitel", "Titel", ""), "150000");
    IBModul::SchreibeEinstellung("Kelmoran", "VQXDDETitel", "Titel", "300000");
    IBModul::SchreibeEinstellung("Kelmoran", "VQXDDETitel", "WKN", "1000000");  // ignored
    H::LeseSpaltenbreiten(&liste, "VQXDDETitel");
    // The way back: 300000 / 1500 = 200 pixels. The other entry would be about 667 pixels and is
    // passed over, so that column keeps its 50.
    EXPECT_EQ(liste.header()->sectionSize(0), 200);
    EXPECT_EQ(liste.header()->sectionSize(1), 50);
}

}  // namespace
