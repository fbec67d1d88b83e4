// rec_taipan in process, offscreen, on its simulated server: a title chosen
// from a catalogue in the selection (command 1020) and activated has tick
// files within seconds, and the title list is saved when the form closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "recorder/frmSysTray.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/modul.h"
#include "taipan/rec_taipan/start.h"
#include "taipan/titel/frmTitelauswahl.h"

using namespace vqx;
namespace M = vqx::TaiPanRTModul;
namespace fs = std::filesystem;

namespace {
// Collects the .VQX files anywhere below `ordner` that are larger than 856 bytes; smaller ones do
// not count yet. A folder that does not exist gives an empty list, where the iterator would throw,
// so the function can be polled before recording has created anything.
std::vector<fs::path> tickdateien(const fs::path& ordner) {
    std::vector<fs::path> d;
    if (!fs::exists(ordner)) return d;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_regular_file() && e.path().extension() == ".VQX" && e.file_size() > 856) d.push_back(e.path());
    return d;
}
}  // namespace

TEST(Szenario, TitleChosenFromACatalogueRecordsWithinTenSeconds) {
    test::TempOrdner tmp;
    test::Beantworter antworten;
    registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    registry::schreibe(M::AppName, "Hauptfenster", "Taskbar", "1");
    M::NeuerLauf();
    M::Programmordner = tmp.ordner();
    int exitcode = 0;
    ASSERT_TRUE(M::Main("", exitcode));
    DIVO_Hauptfenster* f = M::Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Befehl(1020)->isEnabled());
    ASSERT_TRUE(f->SysTray());
    EXPECT_EQ(f->SysTray()->MenuItemKey(2), "Titelauswahl");
    EXPECT_TRUE(f->SysTray()->IsEnabledMenuItem(2));
    ASSERT_TRUE(M::Titelsammlung.leer());

    // The user picks "Aktien Deutschland", its first title, all price kinds, and closes.
    bool bedient = false;
    // Command 1020 blocks in the modal selection window, so the user's part is played by a timer
    // that looks every 10 ms whether the window is there.
    QTimer bediener;
    QObject::connect(&bediener, &QTimer::timeout, [&] {
        auto* d = qobject_cast<taipan::frmTitelauswahl*>(QApplication::activeModalWidget());
        if (!d || bedient) return;
        // Set before the first action, because listing the catalogue can run events and let the
        // timer fire again. The steps are thereby carried out only once.
        bedient = true;
        const auto kataloge = d->LKatalogListe->findItems(QStringLiteral("Aktien Deutschland"), Qt::MatchExactly);
        ASSERT_EQ(kataloge.size(), 1);
        kataloge.front()->setSelected(true);
        d->LKatalogListe_ItemClick();
        ASSERT_GT(d->LTitelliste->topLevelItemCount(), 0);
        d->LTitelliste->topLevelItem(0)->setSelected(true);
        // Activation has to come before Okay, which closes the window and ends the blocking
        // command.
        d->btnAktivierenBidAsk->click();
        d->Okay->click();
    });
    bediener.start(10);
    // Taken before the command, so the ten seconds include the time spent in the selection.
    const auto beginn = std::chrono::steady_clock::now();
    f->BefehlAusfuehren(1020);
    bediener.stop();
    ASSERT_TRUE(bedient);
    ASSERT_EQ(M::Titelsammlung.Count(), 1u);
    const auto t = M::Titelsammlung.reihe()[0];
    EXPECT_TRUE(t->Aktiv());
    EXPECT_TRUE(t->BidAsk);
    EXPECT_EQ(t->Katalog, "Aktien Deutschland");
    EXPECT_TRUE(fs::exists(M::TitellistenPfad()));

    const fs::path ordner = fs::path(M::Datenordner) / "Aktien Deutschland";
    while (tickdateien(ordner).empty() && std::chrono::steady_clock::now() - beginn < std::chrono::seconds(10)) {
        // Server, recorder and test share this thread's event loop, so the events have to be
        // turned over here for the recording to get anywhere. The loop ends with the first file
        // that is large enough or after ten seconds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(tickdateien(ordner).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - beginn, std::chrono::seconds(10));

    // Replaced by an empty function before Entlade, so that unloading the main window does not end
    // the test process. The clean-up and the new run afterwards keep this run's state away from
    // later tests.
    f->Programmende = [] {};
    f->Entlade();
    M::Laufendes().raeumeAuf();
    M::NeuerLauf();
}
