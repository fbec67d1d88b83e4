#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
