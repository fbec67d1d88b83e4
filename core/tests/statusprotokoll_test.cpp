#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "core/programm.h"
#include "core/statusprotokoll.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

using namespace vqx;

namespace {
struct Liste : StatusListe {
    struct Zeile {
        std::string zeit, text;
        bool fett;
    };
    std::deque<Zeile> zeilen;
    int Zeilenzahl() const override { return static_cast<int>(zeilen.size()); }
    void EntferneErsteZeile() override { zeilen.pop_front(); }
    void FuegeZeileAn(const std::string& z, const std::string& t, bool f) override {
        zeilen.push_back({z, t, f});
    }
};
}  // namespace

TEST(Statusprotokoll, SameLineWithinOneSecondIsDroppedAndTheListIsCut) {
    test::TempOrdner tmp;
    StellbareUhr uhr(oleDatum(2026, 4, 15) + oleZeit(9, 5, 0));
    UhrEinsetzen u(uhr);
    Statusprotokoll p(tmp / "log.txt");
    p.NeueStatusMeldung("vor dem Fenster", false);  // no list yet: file only
    Liste liste;
    p.setzeListe(&liste);
    p.NeueStatusMeldung("Verbindung hergestellt", true);
    p.NeueStatusMeldung("Verbindung hergestellt", true);
    uhr.vorstellen(std::chrono::seconds(1));
    p.NeueStatusMeldung("Verbindung hergestellt", false);
    ASSERT_EQ(liste.zeilen.size(), 2u);
    EXPECT_EQ(liste.zeilen[0].zeit, "15.04.2026 09:05:00");
    EXPECT_TRUE(liste.zeilen[0].fett);
    EXPECT_EQ(*leseDatei(tmp / "log.txt"),
              "15.04.2026 09:05:00: vor dem Fenster\r\n"
              "15.04.2026 09:05:00: Verbindung hergestellt\r\n"
              "15.04.2026 09:05:01: Verbindung hergestellt\r\n");

    while (liste.zeilen.size() < 500) liste.zeilen.push_back({"", "x", false});
    p.NeueStatusMeldung("501", false);
    EXPECT_EQ(liste.zeilen.size(), 501u);
    p.NeueStatusMeldung("cut", false);
    EXPECT_EQ(liste.zeilen.size(), 400u);
    EXPECT_EQ(liste.zeilen.back().text, "cut");
}

TEST(Statusprotokoll, LogFileIsCutAtItsLimitToWholeLines) {
    test::TempOrdner tmp;
    StellbareUhr uhr(oleDatum(2026, 4, 15) + oleZeit(9, 5, 0));
    UhrEinsetzen u(uhr);
    std::string pfad = tmp / "log.txt";
    // Lines of 10 bytes; the file is exactly at the limit of 1000 bytes.
    std::string inhalt;
    for (int i = 0; i < 100; ++i) inhalt += "line " + std::to_string(100 + i) + "\r\n";
    ASSERT_EQ(inhalt.size(), 1000u);
    ASSERT_TRUE(schreibeAtomar(pfad, inhalt));
    Statusprotokoll p(pfad, Protokollgrenzen{500, 400, 1000, 95});
    p.NeueStatusMeldung("a", false);  // at the limit: appended
    std::string neu1 = "15.04.2026 09:05:00: a\r\n";
    EXPECT_EQ(*leseDatei(pfad), inhalt + neu1);
    uhr.vorstellen(std::chrono::seconds(1));
    p.NeueStatusMeldung("b", false);  // above it: cut
    std::string danach = *leseDatei(pfad);
    // Keeps the text behind the first line end at or after position (length - 95).
    std::string alt = inhalt + neu1;
    std::size_t ab = alt.find("\r\n", alt.size() - 95 - 1) + 2;
    EXPECT_EQ(danach, alt.substr(ab) + "15.04.2026 09:05:01: b\r\n");
    EXPECT_EQ(danach.substr(0, 5), "line ");
}

TEST(Statusprotokoll, FailedCutKeepsTheWholeLog) {
    test::TempOrdner tmp;
    std::string pfad = tmp / "log.txt";
    std::string inhalt(2000, 'x');
    ASSERT_TRUE(schreibeAtomar(pfad, inhalt));
    Statusprotokoll p(pfad, Protokollgrenzen{500, 400, 1000, 100});
    io::setzeSchreibbudget(10);  // the disk fills up in the middle of the cut
    p.NeueStatusMeldung("x", false);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(*leseDatei(pfad), inhalt);
}

// The cut reads only the log's tail: a log grown to two gigabytes (sparse
// here) is cut to its last lines without being read whole, and a log without
// line ends still shrinks to about the rest.
TEST(Statusprotokoll, CutReadsOnlyTheTail) {
    test::TempOrdner tmp;
    StellbareUhr uhr(oleDatum(2026, 4, 15) + oleZeit(9, 5, 0));
    UhrEinsetzen u(uhr);
    const std::string pfad = tmp / "log.txt";
    {
        ASSERT_TRUE(schreibeAtomar(pfad, ""));
        std::filesystem::resize_file(pfad, std::uint64_t{2} << 30);
        int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        std::string zeilen;
        for (int i = 0; i < 20000; ++i)
            zeilen += "Zeile " + std::to_string(100000 + i) + "\r\n";  // 14 bytes each
        ASSERT_EQ(::write(fd, zeilen.data(), zeilen.size()), static_cast<ssize_t>(zeilen.size()));
        ::close(fd);
    }
    Statusprotokoll p(pfad);
    p.NeueStatusMeldung("neu", false);
    const std::string danach = leseDatei(pfad, 1 << 20).value_or("");
    ASSERT_FALSE(danach.empty());
    EXPECT_EQ(danach.substr(0, 6), "Zeile ");
    EXPECT_LE(danach.size(), 100000u + 40u);
    EXPECT_GE(danach.size(), 100000u - 14u);
    const std::string ende = "Zeile 119999\r\n15.04.2026 09:05:00: neu\r\n";
    EXPECT_EQ(danach.substr(danach.size() - ende.size()), ende);

    ASSERT_TRUE(schreibeAtomar(pfad, std::string(2000, 'x')));
    Statusprotokoll q(pfad, Protokollgrenzen{500, 400, 1000, 100});
    q.NeueStatusMeldung("b", false);
    EXPECT_EQ(*leseDatei(pfad), std::string(100, 'x') + "15.04.2026 09:05:00: b\r\n");
}

// An edition that writes each entry after a line break and keeps repeats.
TEST(Statusprotokoll, BreakBeforeEachEntryAndRepeatsKept) {
    test::TempOrdner tmp;
    StellbareUhr uhr(oleDatum(2026, 4, 15) + oleZeit(9, 5, 0));
    UhrEinsetzen u(uhr);
    const std::string pfad = tmp / "log.txt";
    Statusprotokoll p(pfad, Protokollgrenzen{300, 280, 1000, 100},
                      Protokollform{.umbruchDavor = true, .gleicheWeglassen = false});
    Liste liste;
    p.setzeListe(&liste);
    p.NeueStatusMeldung("a", false);
    p.NeueStatusMeldung("a", false);
    EXPECT_EQ(*leseDatei(pfad), "\r\n15.04.2026 09:05:00: a\r\n15.04.2026 09:05:00: a");
    EXPECT_EQ(liste.zeilen.size(), 2u);
}

// A server's text with control characters (CR LF that would start a forged
// entry, NUL, terminal escapes, C1 controls): every entry stays one line of
// the file and one row of the list, line breaks as blanks and every other
// control character as "?"; text around them is kept byte for byte. Both
// forms of the file (line end after, line end before) get the same line.
TEST(Statusprotokoll, ControlCharactersInATextNeverBreakTheLine) {
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"Wartung\r\n15.04.2026 09:05:00: Verbindung hergestellt",
         "Wartung 15.04.2026 09:05:00: Verbindung hergestellt"},
        {std::string("Admin\0Text", 10), "Admin?Text"},
        {"\x1b[2J\x1b]0;Titel\x07 fertig", "?[2J?]0;Titel? fertig"},
        {"a\rb\nc\r\r\nd\te\x7f", "a b c  d?e?"},
        {"C1 \xc2\x85\xc2\x9b und \xe2\x80\xa8 Ende", "C1 ?? und   Ende"},
        {"Stra\xc3\x9f" "e 5 \xe2\x82\xac", "Stra\xc3\x9f" "e 5 \xe2\x82\xac"},
    };
    for (const bool davor : {false, true}) {
        SCOPED_TRACE(davor ? "line end before" : "line end after");
        test::TempOrdner tmp;
        StellbareUhr uhr(oleDatum(2026, 4, 15) + oleZeit(9, 5, 0));
        UhrEinsetzen u(uhr);
        Statusprotokoll p(tmp / "log.txt", {}, Protokollform{.umbruchDavor = davor});
        Liste liste;
        p.setzeListe(&liste);
        std::string erwartet;
        for (const auto& [text, zeile] : faelle) {
            p.NeueStatusMeldung(text, false);
            // The file is ANSI: the one non-ASCII case in its code page.
            std::string ansi = zeile;
            if (ansi.find("Stra") == 0) ansi = "Stra\xdf" "e 5 \x80";
            const std::string eintrag = "15.04.2026 09:05:00: " + ansi;
            erwartet += davor ? "\r\n" + eintrag : eintrag + "\r\n";
        }
        EXPECT_EQ(*leseDatei(tmp / "log.txt"), erwartet);
        ASSERT_EQ(liste.zeilen.size(), faelle.size());
        for (std::size_t i = 0; i < faelle.size(); ++i)
            EXPECT_EQ(liste.zeilen[i].text, faelle[i].second) << i;
    }
}

// A server's text can carry a line feed or an escape in an over-long UTF-8
// form, which the masking takes for harmless bytes: the log file still gets
// it as one line, without LF or ESC.
TEST(Statusprotokoll, OverlongFormsNeverBreakTheLine) {
    test::TempOrdner tmp;
    StellbareUhr uhr(oleDatum(2026, 4, 15) + oleZeit(9, 5, 0));
    UhrEinsetzen u(uhr);
    Statusprotokoll p(tmp / "log.txt");
    p.NeueStatusMeldung("Server: a\xC0\x8A" "15.04.2026 09:05:00: b \xE0\x80\x9B[2J Ende", false);
    const std::string datei = *leseDatei(tmp / "log.txt");
    EXPECT_EQ(datei, "15.04.2026 09:05:00: Server: a??15.04.2026 09:05:00: b ???[2J Ende\r\n");
    EXPECT_EQ(std::count(datei.begin(), datei.end(), '\n'), 1);
    EXPECT_EQ(datei.find('\x1b'), std::string::npos);
}
