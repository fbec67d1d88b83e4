// The data folder that dirsetter sets is where rec_ib records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "foldertree/FolderTreeView.h"
#include "foldertree/dirsetter/frmHauptfenster.h"
#include "foldertree/dirsetter/frmOrdnerwahl.h"
#include "formulare/tests/modalhilfe.h"
#include "ib/tws/tests/simtwsprozess.h"
#include "platform/dateien.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx {
namespace {

namespace fs = std::filesystem;

// Calls b at least once, even with a wait of zero, and never again after it has returned true. The
// waitpid condition in the test relies on that, as a child can be reaped only once.
bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds hoechstens) {
    auto ende = std::chrono::steady_clock::now() + hoechstens;
    while (!b()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A folder that is missing or can't be read sets ec, which ends the scan with false; the polling
// caller then starts a fresh scan. The extension is compared with its case, so ".vqx" does not
// count.
bool hatTickdatei(const std::string& ordner) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ordner, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".VQX") return true;
    return false;
}

// Sets the folder through dirsetter's own window, then starts rec_ib as a separate process, so the
// two can share the choice only through what was stored.
TEST(DirsetterUndRecIb, RecIbRecordsIntoTheFolderDirsetterSet) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempOrdner tmp;
    // rec_ib records from simtws, as with the run command.
    test::SimTwsProzess simtws(SIMTWS_PROGRAMM);
    ASSERT_TRUE(simtws.laeuft());
    ASSERT_EQ(std::system(("VQX_SIM_TWS_PORT=" + std::to_string(simtws.port()) + " " +
                           REC_IB_DEMOPROFIL + " " + tmp.pfad() + " >/dev/null")
                              .c_str()),
              0);
    fs::create_directories(tmp / "Kurse");

    {
        test::Beantworter antworten;  // "Ja" to the save question
        test::Wachhund wachhund;
        frmHauptfenster f;
        // Prepared before the click below, because the folder choice runs modally inside that
        // click.
        test::imModalenFenster([&](QWidget* w) {
            auto* d = qobject_cast<frmOrdnerwahl*>(w);
            ASSERT_TRUE(d);
            d->Ordnerliste->setzePath(QString::fromStdString(tmp / "Kurse"));
            d->btnOK->click();
        });
        f.btnOrdnerwahl[4]->click();
        // The folder was picked without a closing slash and comes back with one: ".../Kurse"
        // becomes ".../Kurse/".
        ASSERT_EQ(f.txtOrdner[4]->text().toStdString(), tmp / "Kurse/");
        f.btnFertigstellen->click();
        ASSERT_FALSE(f.Geaendert());
    }

    pid_t kind = ::fork();
    if (kind == 0) {
        ::execl(REC_IB_PROGRAMM, REC_IB_PROGRAMM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(kind, 0);
    // Kept in a variable instead of asserted here: a failed ASSERT would return at once and leave
    // the child running.
    const bool aufgezeichnet =
        warteBis([&] { return hatTickdatei(tmp / "Kurse"); }, std::chrono::seconds(30));
    ::kill(kind, SIGTERM);  // ends as "/Quit" does
    int status = 0;
    const bool beendet = warteBis([&] { return ::waitpid(kind, &status, WNOHANG) == kind; },
                                  std::chrono::seconds(15));
    if (!beendet) ::kill(kind, SIGKILL), ::waitpid(kind, &status, 0);
    EXPECT_TRUE(aufgezeichnet);
    EXPECT_TRUE(beendet);
    // RealtimeData is where rec_ib records when no folder is set, so its absence shows that the
    // setting was followed.
    EXPECT_FALSE(ordnerExistiert(tmp / "RealtimeData"));
}

}  // namespace
}  // namespace vqx
