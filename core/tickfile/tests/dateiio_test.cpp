/*
 * Runs clDateiIO against real files in a temporary folder and checks what callers can observe:
 * error numbers and texts, file positions, sizes and the state after closing. Expected errors go
 * through fehlerVon, which turns a throw into a value to compare. The write budget is shared
 * outside the object, so the test that sets it also puts it back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "core/tickfile/dateiio.h"
#include "hilfe.h"
#include "platform/fehler.h"
#include "platform/testhilfe.h"

using namespace vqx;
using namespace vqx::test;

namespace {

// If nothing is thrown, the test is marked failed and an error numbered 0 comes back, so the
// caller's comparisons still run. Other exception types pass through.
Laufzeitfehler fehlerVon(const std::function<void()>& f) {
    try {
        f();
    } catch (const Laufzeitfehler& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return Laufzeitfehler(0, "");
}

}  // namespace

TEST(DateiIO, NumberedErrorsAndTheirTexts) {
    TempOrdner tmp;
    const std::string offen = tmp / "offen.VQX";
    const std::string fehlt = tmp / "fehlt/x.VQX";
    clDateiIO datei;
    clDateiIO zu;

    // The lambdas capture by reference and run only in the loop below, so the table can be built
    // before datei is open. zu stays closed throughout.
    struct Fall {
        const char* wozu;
        std::function<void()> tu;
        int nummer;
        std::string text;
    } faelle[] = {
        {"size of a closed object", [&] { zu.FileSize(); }, 45603, "There is no open file."},
        {"seek on a closed object", [&] { zu.SeekAbsolute(0); }, 45603, "There is no open file."},
        {"close of a closed object", [&] { zu.CloseFile(); }, 45603, "There is no open file."},
        {"second open names the open file",
         [&] { datei.OpenFile(tmp / "anderes.VQX"); }, 45601,
         "The file '" + offen + "' is already open."},
        {"missing folder", [&] { zu.OpenFile(fehlt); }, 45602,
         "Error opening '" + fehlt + "'.\r\nError 2\r\n" + systemFehlertext(ENOENT)},
        {"seek before the start", [&] { datei.SeekRelative(-1); }, 45604,
         "Seek Error.\r\nError 22.\r\n22"},
    };
    datei.OpenFile(offen);
    for (auto& f : faelle) {
        auto e = fehlerVon(f.tu);
        EXPECT_EQ(e.nummer(), f.nummer) << f.wozu;
        EXPECT_EQ(e.beschreibung(), f.text) << f.wozu;
        EXPECT_EQ(e.quelle(), "Win32File Object") << f.wozu;
    }
    // Nothing changed by the refused calls.
    EXPECT_TRUE(datei.IsOpen());
    EXPECT_EQ(datei.FileName(), offen);
    EXPECT_FALSE(zu.IsOpen());
    EXPECT_EQ(zu.FileName(), "");
    // The second open must be refused before it creates its file.
    EXPECT_FALSE(dateiExistiert(tmp / "anderes.VQX"));
}

TEST(DateiIO, OpenCreatesAMissingFileEvenReadOnlyAndCloseResets) {
    TempOrdner tmp;
    clDateiIO datei;
    EXPECT_FALSE(datei.IsOpen());
    EXPECT_EQ(datei.FileHandle(), -1);
    datei.OpenFile(tmp / "neu.VQX", true);
    EXPECT_TRUE(dateiExistiert(tmp / "neu.VQX"));
    EXPECT_EQ(datei.FileSize(), 0);
    datei.AutoFlush(true);
    datei.CloseFile();
    // AutoFlush was switched on just before closing, so this shows that CloseFile resets it.
    EXPECT_FALSE(datei.AutoFlush());
    EXPECT_EQ(datei.FileName(), "");
    EXPECT_EQ(datei.FileHandle(), -1);

    datei.OpenFile(tmp / "zwei.VQX");
    datei.WriteBytes({1, 2, 3, 4, 5});
    EXPECT_EQ(datei.GetFilePointer(), 5);
    // From position 5 back to 2, so the read begins at the byte 3.
    datei.SeekRelative(-3);
    auto b = datei.ReadBytes(6);  // two bytes beyond the end stay 0
    EXPECT_EQ(b, (Bytes{3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(datei.FileName(), tmp / "zwei.VQX");
}

TEST(DateiIO, SizesAndPositionsBeyondFourGigabytes) {
    TempOrdner tmp;
    clDateiIO datei;
    datei.OpenFile(tmp / "gross.VQX");
    // The later seeks and sizes depend on this length, hence ASSERT. 5000000000 lies above 2^32 =
    // 4294967296.
    ASSERT_EQ(::ftruncate(datei.FileHandle(), 5000000000LL), 0);  // sparse
    EXPECT_EQ(datei.FileSize(), 5000000000LL);
    datei.SeekAbsolute(3000000000LL);
    EXPECT_EQ(datei.GetFilePointer(), 3000000000LL);
    datei.WriteBytes({0xAB});
    datei.SeekAbsolute(4999999999LL);
    // 4999999999 - 1999999999 = 3000000000, the offset of the byte 0xAB. Reading it moves the
    // position to 3000000001, which is where SetzeDateiEnde then cuts the file.
    datei.SeekRelative(-1999999999);
    EXPECT_EQ(datei.ReadBytes(1), Bytes{0xAB});
    datei.SetzeDateiEnde();
    EXPECT_EQ(datei.FileSize(), 3000000001LL);
}

TEST(DateiIO, FailedOrShortWriteIsAnError) {
    TempOrdner tmp;
    clDateiIO datei;
    datei.OpenFile(tmp / "x.VQX");
    // Three of the five bytes fit, so the write falls short and counts as a full disk (ENOSPC,
    // 28).
    io::setzeSchreibbudget(3);
    auto e = fehlerVon([&] { datei.WriteBytes({1, 2, 3, 4, 5}); });
    // Put back before the checks, so that a failing one can't leave the limit on for later tests.
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(e.nummer(), 45600);
    EXPECT_EQ(e.beschreibung(), "Write Error.\r\nError 28\r\n" + systemFehlertext(ENOSPC));
    // A partial write must not move the position, not even by the three bytes.
    EXPECT_EQ(datei.GetFilePointer(), 0);
}

TEST(DateiIO, Convert64to32DividesTheFixedPointValueByTenThousand) {
    auto r = clDateiIO::convert64to32(Festkomma64::ausGanzzahl(12345678));
    // roh keeps the integer unchanged and only wert() scales it: 12345678 / 10000 = 1234.5678.
    EXPECT_EQ(r.roh, 12345678);
    EXPECT_DOUBLE_EQ(r.wert(), 1234.5678);
    EXPECT_EQ(clDateiIO::convert64to32(Festkomma64::ausGanzzahl(5)).roh, 5);
    EXPECT_DOUBLE_EQ(clDateiIO::convert64to32(Festkomma64::ausGanzzahl(5)).wert(), 0.0005);
}
