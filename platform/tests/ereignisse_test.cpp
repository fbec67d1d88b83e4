// The Qt event loop's wait: it sleeps while nothing happens, ends as soon as
// an event makes the condition true, holds its deadline in nested waits, and
// a test's settable clock still moves it on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "platform/ereignisse.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

using namespace std::chrono_literals;
using Uhrzeit = std::chrono::steady_clock;

void mitAnwendung() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives to the end
}

// CPU time this process used so far, in seconds.
double cpuSekunden() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

TEST(QtWarten, OhneEreignisseSchlaeftDieWarteBisZumEnde) {
    mitAnwendung();
    int blicke = 0;
    const double cpu = cpuSekunden();
    const auto beginn = Uhrzeit::now();
    EXPECT_FALSE(QtEreignisschleife().warteBis(
        [&] {
            ++blicke;
            return false;
        },
        300ms));
    const auto dauer = Uhrzeit::now() - beginn;
    EXPECT_GE(dauer, 300ms);
    EXPECT_LT(dauer, 2s);
    EXPECT_LT(cpuSekunden() - cpu, 0.05);
    EXPECT_LT(blicke, 10);  // not one look per turn of a busy loop
}

TEST(QtWarten, EinEreignisBeendetDieWarteSofort) {
    mitAnwendung();
    bool fertig = false;
    QTimer::singleShot(150ms, [&] { fertig = true; });
    const double cpu = cpuSekunden();
    const auto beginn = Uhrzeit::now();
    EXPECT_TRUE(QtEreignisschleife().warteBis([&] { return fertig; }, 10s));
    EXPECT_LT(Uhrzeit::now() - beginn, 2s);
    EXPECT_LT(cpuSekunden() - cpu, 0.05);
}

// A wait inside an event of another: each ends by its own condition or
// deadline, the outer one also when its deadline passed during the inner.
TEST(QtWarten, VerschachtelteWarten) {
    mitAnwendung();
    QtEreignisschleife schleife;
    bool innenFertig = false, aussenFertig = false, innenErgebnis = false;
    QTimer::singleShot(20ms, [&] {
        QTimer::singleShot(40ms, [&] { innenFertig = true; });
        innenErgebnis = schleife.warteBis([&] { return innenFertig; }, 10s);
        aussenFertig = true;
    });
    auto beginn = Uhrzeit::now();
    EXPECT_TRUE(schleife.warteBis([&] { return aussenFertig; }, 10s));
    EXPECT_TRUE(innenErgebnis);
    EXPECT_LT(Uhrzeit::now() - beginn, 2s);

    QTimer::singleShot(10ms, [&] { schleife.warteBis([] { return false; }, 200ms); });
    beginn = Uhrzeit::now();
    EXPECT_FALSE(schleife.warteBis([] { return false; }, 50ms));
    const auto dauer = Uhrzeit::now() - beginn;
    EXPECT_GE(dauer, 200ms);
    EXPECT_LT(dauer, 2s);
}

// The settable clock moves the deadline on, from an event or from the
// condition itself, however long the wait is on it.
TEST(QtWarten, StellbareUhrTreibtDieFrist) {
    mitAnwendung();
    StellbareUhr uhr;
    UhrEinsetzen einsetzen(uhr);
    QTimer::singleShot(20ms, [&] { uhr.vorstellen(std::chrono::hours(2)); });
    auto beginn = Uhrzeit::now();
    EXPECT_FALSE(QtEreignisschleife().warteBis([] { return false; }, std::chrono::hours(1)));
    EXPECT_LT(Uhrzeit::now() - beginn, 2s);

    int blicke = 0;
    beginn = Uhrzeit::now();
    EXPECT_FALSE(QtEreignisschleife().warteBis(
        [&] {
            ++blicke;
            uhr.vorstellen(100ms);
            return false;
        },
        2s));
    EXPECT_EQ(blicke, 21);
    EXPECT_LT(Uhrzeit::now() - beginn, 2s);
}

}  // namespace
}  // namespace vqx
