#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/dateien.h"
#include "platform/testhilfe.h"

using namespace vqx;

TEST(Dateien, AtomicReplaceLeavesTheOldFileWhenTheDiskFillsUp) {
    test::TempOrdner tmp;
    std::string pfad = tmp / "liste.dat";
    ASSERT_TRUE(schreibeAtomar(pfad, "alter Inhalt"));
    for (std::int64_t budget : {0, 1, 5}) {
        io::setzeSchreibbudget(budget);
        std::string fehler;
        EXPECT_FALSE(schreibeAtomar(pfad, std::string(100, 'n'), &fehler));
        io::setzeSchreibbudget(-1);
        EXPECT_FALSE(fehler.empty());
        EXPECT_EQ(leseDatei(pfad).value(), "alter Inhalt");
    }
    ASSERT_TRUE(schreibeAtomar(pfad, "neu"));
    EXPECT_EQ(leseDatei(pfad).value(), "neu");
    // No temporary file is left behind.
    int dateien = 0;
    for (auto& e : std::filesystem::directory_iterator(tmp.pfad()))
        if (e.is_regular_file()) ++dateien;
    EXPECT_EQ(dateien, 1);
}

TEST(Dateien, TemporaryFilesOfKilledWritersGoAtTheNextSave) {
    test::TempOrdner tmp;
    // A writer killed part way: its process is gone, its temporary stays.
    pid_t tot = ::fork();
    if (tot == 0) ::_exit(0);
    ASSERT_GT(tot, 0);
    ::waitpid(tot, nullptr, 0);
    const std::string verwaist = tmp / ("IB_Titel.Dat.tmp" + std::to_string(tot) + "-4711");
    // One of a writer that still runs (this process's parent), and files of
    // other names, stay.
    const std::string laufend = tmp / ("IB_Titel.Dat.tmp" + std::to_string(::getppid()) + "-1");
    for (const std::string& p : {verwaist, laufend, tmp / "IB_Titel.Dat.tmpx-1", tmp / "Andere.Dat.tmp1-1"})
        ASSERT_TRUE(schreibeAtomar(p, "rest"));
    ASSERT_TRUE(schreibeAtomar(tmp / "IB_Titel.Dat", "neu"));
    EXPECT_FALSE(std::filesystem::exists(verwaist));
    EXPECT_TRUE(std::filesystem::exists(laufend));
    EXPECT_TRUE(std::filesystem::exists(tmp / "IB_Titel.Dat.tmpx-1"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "Andere.Dat.tmp1-1"));
    EXPECT_EQ(leseDatei(tmp / "IB_Titel.Dat").value(), "neu");

    // A save killed part way, shown with the fault injector: the failed
    // write leaves no temporary either.
    io::setzeSchreibbudget(1);
    EXPECT_FALSE(schreibeAtomar(tmp / "IB_Titel.Dat", "neuer"));
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(leseDatei(tmp / "IB_Titel.Dat").value(), "neu");
}

TEST(Dateien, InjectedShortWriteReportsNoSpace) {
    test::TempOrdner tmp;
    int fd = ::open((tmp / "x").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    io::setzeSchreibbudget(10);
    EXPECT_FALSE(io::schreibeAlles(fd, "0123456789abcdef", 16, 0));
    EXPECT_EQ(errno, ENOSPC);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(*dateiGroesse(tmp / "x"), 10u);  // what a full disk leaves: a short write
    ::close(fd);
}

TEST(Dateien, FindsAnEntryWithoutRegardToCase) {
    test::TempOrdner tmp;
    std::filesystem::create_directory(tmp / "Futures");
    EXPECT_EQ(findeEintragOhneFall(tmp.pfad(), "futures").value(), "Futures");
    EXPECT_EQ(findeEintragOhneFall(tmp.pfad(), "FÜTURES"), std::nullopt);
    std::filesystem::create_directory(tmp / "futures");
    EXPECT_EQ(findeEintragOhneFall(tmp.pfad(), "futures").value(), "futures");
    EXPECT_EQ(programmOrdner(), tmp.ordner());
}

// A bound refuses a longer file without reading it; a file at the bound is read whole.
TEST(Dateien, ReadingABoundedFileRefusesALongerOneUnread) {
    test::TempOrdner tmp;
    const std::string pfad = tmp / "liste.dat";
    ASSERT_TRUE(schreibeAtomar(pfad, "0123456789"));
    struct Fall {
        std::uint64_t grenze;
        bool gelesen;
    };
    for (const Fall f : {Fall{UINT64_MAX, true}, Fall{10, true}, Fall{9, false}, Fall{0, false}}) {
        errno = 0;
        const auto inhalt = leseDatei(pfad, f.grenze);
        EXPECT_EQ(inhalt.has_value(), f.gelesen) << f.grenze;
        if (f.gelesen) {
            EXPECT_EQ(*inhalt, "0123456789");
        } else {
            EXPECT_EQ(errno, EFBIG) << f.grenze;
        }
    }
    // Four gigabytes (sparse) behind a bound of one megabyte: refused at once.
    std::filesystem::resize_file(pfad, std::uint64_t{4} << 30);
    EXPECT_FALSE(leseDatei(pfad, std::uint64_t{1} << 20));
    EXPECT_EQ(errno, EFBIG);
}

// The injected open failure hits exactly its path, for files and folders, until lifted.
TEST(Dateien, InjectedOpenFailureHitsItsPathOnly) {
    test::TempOrdner tmp;
    ASSERT_TRUE(schreibeAtomar(tmp / "a", "a"));
    ASSERT_TRUE(schreibeAtomar(tmp / "b", "b"));
    io::setzeOeffnungsfehler(tmp / "a", ENOMEDIUM);
    EXPECT_FALSE(leseDatei(tmp / "a"));
    EXPECT_EQ(errno, ENOMEDIUM);
    EXPECT_EQ(leseDatei(tmp / "b").value_or(""), "b");
    io::setzeOeffnungsfehler(tmp.pfad(), EACCES);
    EXPECT_EQ(io::oeffneOrdner(tmp.pfad()), nullptr);
    EXPECT_EQ(errno, EACCES);
    io::setzeOeffnungsfehler("", 0);
    DIR* d = io::oeffneOrdner(tmp.pfad());
    ASSERT_NE(d, nullptr);
    ::closedir(d);
    EXPECT_EQ(leseDatei(tmp / "a").value_or(""), "a");
}
