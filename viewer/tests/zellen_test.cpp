// The tick-file test and record count, the texts of the grid and the
// write-back of one edited cell, against small files built here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "tickhilfe.h"
#include "viewer/engine/inspektor.h"

namespace vqx {
namespace {

// Fixture that holds one file, a.VQX, in a temporary folder and one descriptor to it. The tests
// write the file with oeffne, hand the descriptor to Hauptmodul and compare the bytes on disk
// through inhalt.
class Zellen : public ::testing::Test {
protected:
    // Replaces a.VQX and closes the descriptor of the call before, so a descriptor from an earlier
    // call must not be used again. The fixture owns the result; it is opened for writing too,
    // because SchreibeZelle edits through it.
    int oeffne(const std::string& inhalt) {
        if (fd_ >= 0) ::close(fd_);
        const std::string pfad = ordner_ / "a.VQX";
        schreibeAtomar(pfad, inhalt);
        fd_ = ::open(pfad.c_str(), O_RDWR);
        return fd_;
    }
    // Reads by path, not through fd_, and dereferences the result unchecked, so oeffne has to come
    // first.
    std::string inhalt() { return *leseDatei(ordner_ / "a.VQX"); }
    // Closes the file before ordner_ goes, since members are destroyed only after this body.
    ~Zellen() override {
        if (fd_ >= 0) ::close(fd_);
    }
    test::TempOrdner ordner_;
    int fd_ = -1;
};

TEST_F(Zellen, TickdateitestUndGanzeSaetze) {
    const std::string kopf = test::tickBytes({});
    struct Fall {
        std::string inhalt;
        bool mitKopf;       // shown by the window
        bool mitSaetzen;    // accepted by the operations
        std::int64_t anzahl;
    };
    // Only the first byte differs, so the refusal must come from the content and not from the
    // length.
    std::string fremd = kopf;
    fremd[0] = 'X';
    // The count comes from the size alone: 16 bytes a record behind the header, rounded down, so
    // 24 extra bytes give 1 and 56 give 3. That is why the foreign file still counts 1. The
    // operations want more than the bare header, but a fragment of 8 bytes is enough for them.
    const Fall faelle[] = {
        {kopf, true, false, 0},
        {kopf.substr(0, 855), false, false, 0},
        {kopf + std::string(8, 'a'), true, true, 0},
        {kopf + std::string(24, 'a'), true, true, 1},
        {kopf + std::string(56, 'a'), true, true, 3},
        {fremd + std::string(16, 'a'), false, false, 1},
    };
    for (const auto& f : faelle) {
        const int fd = oeffne(f.inhalt);
        std::int64_t n = -1;
        EXPECT_EQ(Hauptmodul::IstTickdatei(fd, false, &n), f.mitKopf) << f.inhalt.size();
        EXPECT_EQ(Hauptmodul::IstTickdatei(fd, true), f.mitSaetzen) << f.inhalt.size();
        EXPECT_EQ(Hauptmodul::AnzahlSaetze(static_cast<std::int64_t>(f.inhalt.size())), f.anzahl);
    }
}

TEST(Zellentexte, KursVolumenDatum) {
    EXPECT_EQ(Hauptmodul::ZelleKurs(Leerwert, "0.00"), "K/A");
    EXPECT_EQ(Hauptmodul::ZelleVolumen(Leerwert), "K/A");
    // The format is written with a point, the text comes out with the German comma.
    EXPECT_EQ(Hauptmodul::ZelleKurs(12.5f, "0.000"), "12,500");
    EXPECT_EQ(Hauptmodul::ZelleKurs(3.0f, "0"), "3");
    struct {
        float v;
        const char* text;
    } const volumen[] = {{999, "999"}, {1000, "1.000"}, {2500000, "2.500.000"}, {0.5f, "0,5"}, {250, "250"}, {0, "0"}};
    for (const auto& f : volumen) EXPECT_EQ(Hauptmodul::ZelleVolumen(f.v), f.text) << f.v;
    EXPECT_EQ(Hauptmodul::ZelleDatum(0), "30.12.1899 00:00:00");
    // 08:51:29 is 31889/86400 of a day, which has no exact binary form; cutting off instead of
    // rounding could show a second too few.
    EXPECT_EQ(Hauptmodul::ZelleDatum(oleDatum(2026, 12, 12) + oleZeit(8, 51, 29)), "12.12.2026 08:51:29");
    // A damaged record's time is no date.
    for (double d : {1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan(""), 2958466.0})
        EXPECT_EQ(Hauptmodul::ZelleDatum(d), "Ungültiges Datum") << d;
    // The last second that is still a date; 2958466 in the loop above is the midnight right after
    // it.
    EXPECT_EQ(Hauptmodul::ZelleDatum(oleDatum(9999, 12, 31) + oleZeit(23, 59, 59)), "31.12.9999 23:59:59");
    // The size is divided by 1024: 198400 bytes are 193.75, shown as 193,8.
    EXPECT_EQ(Hauptmodul::DateiInfoText(12345, 198400), "12.345 Kurse (193,8KB)");
    EXPECT_EQ(Hauptmodul::DateiInfoText(0, 856), "00 Kurse (0,8KB)");
}

TEST(Zellentexte, NachkommastellenKnoepfe) {
    struct {
        const char* vorher;
        bool mehr;
        const char* nachher;
    } const faelle[] = {{"0", true, "0.0"},           {"0.00000", true, "0.000000"}, {"0.000000", true, "0.000000"},
                        {"quatsch", true, "0.000000"}, {"0", false, "0"},           {"0.0", false, "0"},
                        {"0.000000", false, "0.00000"}};
    // One step adds or removes a decimal within 0 to 6. Going down from "0.0" drops the point as
    // well, and an unknown format ends at six decimals when more are asked for.
    for (const auto& f : faelle) EXPECT_EQ(Hauptmodul::NaechstesZahlenformat(f.vorher, f.mehr), f.nachher) << f.vorher;
}

TEST(Zellentexte, Anzeigepfad) {
    EXPECT_EQ(Hauptmodul::Anzeigepfad("/kurse/ABC.VQX"), "/kurse/ABC.VQX");
    EXPECT_EQ(Hauptmodul::Anzeigepfad("/daten/kurse/intraday/aktien/ABC.VQX"), "/daten/kurse/intraday/aktien/ABC.VQX");
    // The first two and the last two parts of the path stay; the folders between them become
    // "...".
    EXPECT_EQ(Hauptmodul::Anzeigepfad("/home/ein-sehr-sehr-langer-ordnername/noch-ein-langer-ordnername/x/US-Aktien/ABC.VQX"),
              "/home/ein-sehr-sehr-langer-ordnername/.../US-Aktien/ABC.VQX");
}

TEST_F(Zellen, Preisformat) {
    // Builds a file in which only the prices vary; time and volume are the same in each record.
    auto mit = [](std::vector<float> kurse) {
        std::vector<Tickdatensatz> v;
        for (float k : kurse) v.push_back({46000, k, 1});
        return test::tickBytes(v);
    };
    // The price with the most decimals decides: 1.125 needs three. An empty value in the list
    // leads to the widest format.
    EXPECT_EQ(Hauptmodul::BerechneZahlenFormat(oeffne(mit({1.5f, 1.25f, 1.125f}))), "0.000");
    EXPECT_EQ(Hauptmodul::BerechneZahlenFormat(oeffne(mit({1, 2, 300}))), "0");
    EXPECT_EQ(Hauptmodul::BerechneZahlenFormat(oeffne(mit({1, Leerwert}))), "0.000000");
    EXPECT_EQ(Hauptmodul::BerechneZahlenFormat(oeffne(test::tickBytes({}))), "0");
    // The first and the last 5,000 records count, the middle does not.
    std::vector<Tickdatensatz> v(12000, Tickdatensatz{46000, 7, 1});
    // Index 6000 lies between the first block (0 to 4999) and the last (7000 to 11999), so its
    // five decimals must not show; 7.25 at the very end gives the two expected.
    v[6000].Kurs = 1.23456f;
    v[11999].Kurs = 7.25f;
    // The 7 stray bytes at the end check that the last block is counted from whole records, not
    // from the end of the file.
    EXPECT_EQ(Hauptmodul::BerechneZahlenFormat(oeffne(test::tickBytes(v, 7))), "0.00");
}

TEST_F(Zellen, EditSchreibtNurSeinenPlatz) {
    const std::vector<Tickdatensatz> v = {{46000.5, 1, 10}, {46000.6, 2, 20}, {46000.7, 3, 30}};
    const std::string vorher = test::tickBytes(v, 9);  // and a fragment behind the last record
    const int fd = oeffne(vorher);

    // The arguments after the descriptor are the record count, the row from 0, the column (0 time,
    // 1 price, 2 volume) and the text as typed.
    ASSERT_TRUE(Hauptmodul::SchreibeZelle(fd, 3, 1, 1, "12,5"));
    auto erwartet = v;
    erwartet[1].Kurs = 12.5f;
    // Comparing the whole file shows that header, neighbours and the 9 stray bytes stayed as they
    // were.
    EXPECT_EQ(inhalt(), test::tickBytes(erwartet, 9));

    // A date without a time replaces the whole time stamp, so the old .7 of a day is gone.
    ASSERT_TRUE(Hauptmodul::SchreibeZelle(fd, 3, 2, 0, "05.03.2026"));
    erwartet[2].Zeitpunkt = oleDatum(2026, 3, 5);
    // The point separates thousands here, so this is 1500 and not 1.5.
    ASSERT_TRUE(Hauptmodul::SchreibeZelle(fd, 3, 0, 2, "1.500"));
    erwartet[0].Volumen = 1500;
    EXPECT_EQ(inhalt(), test::tickBytes(erwartet, 9));

    // Refused: no number, no date, a float overflow, no such row or column.
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 1, 1, "zwölf"));
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 1, 0, "32.13.2026"));
    // The time 0 marks an empty record: a file's check would cut it off.
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 2, 0, "30.12.1899"));
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 2, 0, "30.12.1899 00:00:00"));
    // A float ends near 3.4E+38, so this number parses but does not fit.
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 1, 2, "1E+39"));
    // With 3 records the rows end at 2; row 3 would land on the fragment behind them.
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 3, 1, "1"));
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, -1, 1, "1"));
    EXPECT_FALSE(Hauptmodul::SchreibeZelle(fd, 3, 0, 3, "1"));
    EXPECT_EQ(inhalt(), test::tickBytes(erwartet, 9));
}

}  // namespace
}  // namespace vqx
