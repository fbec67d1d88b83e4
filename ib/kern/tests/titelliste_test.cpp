/*
 * Checks how the title list is loaded, saved and filled, and how loading spreads out the price
 * subscriptions. Helpers build the stored bytes by hand, so the file format is tested against
 * something other than the program's own writer. The tests share global collections, a counter and
 * the callbacks in Anbindung, which the fixture resets around each of them; saving and loading
 * meet in IB_Titel.Dat in a temporary folder. The last test puts in its own clock and event loop,
 * so that waiting takes no real time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "ib/kern/ibdateinamen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

// Stored bytes written out by hand, one helper per row of the type table.
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Lowest byte first: 18 becomes 12 00 00 00. Negative numbers keep their two's complement bytes.
std::string le32(std::int64_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
// A type mark, the length in bytes and the characters without a closing zero: "DAX" becomes 08 00
// 03 00 44 41 58.
std::string txt(const std::string& ansi) { return le16(0x0008) + le16(static_cast<int>(ansi.size())) + ansi; }
std::string dbl(double d) {
    std::string s(8, '\0');
    // Copies the number in the machine's own byte order, which matches the file only on a
    // little-endian machine.
    std::memcpy(s.data(), &d, 8);
    return le16(0x0005) + s;
}
// True is stored as two FF bytes. The zeros need a string with an explicit length, because a
// literal would end at the first one.
std::string bol(bool b) { return le16(0x000B) + (b ? std::string("\xFF\xFF") : std::string(2, '\0')); }
std::string i32(std::int32_t v) { return le16(0x0003) + le32(v); }
std::string i16(int v) { return le16(0x0002) + le16(v); }
// The 12-byte head of an array with one dimension: type mark, number of dimensions, element count,
// lowest index. The elements follow directly.
std::string feld(int anzahl, int untergrenze) {
    return le16(0x200C) + le16(1) + le32(anzahl) + le32(untergrenze);
}
// An empty value is a type mark of zero with no data after it.
const std::string kLeer = le16(0);

// Builds one title as an array of 18 fields starting at index 0. The fields have no names in the
// file, so their order is the format. The sixteenth is itself an array of three, whose middle
// element is a further array of three holding the multiplier; the priority closes the outer one.
std::string titelBytes(const std::string& sym, const std::string& boerse, const std::string& typ,
                       const std::string& laufzeit, double strike, const std::string& recht,
                       const std::string& waehrung, const std::string& katalog,
                       const std::string& datei, const std::string& multi, int prio) {
    return feld(18, 0) + txt(sym) + txt(boerse) + txt(typ) + txt(laufzeit) + dbl(strike) +
           txt(recht) + txt(waehrung) + bol(true) + bol(true) + txt(katalog) + i32(0) +
           txt(datei) + dbl(0) + bol(false) + bol(false) +
           (feld(3, 0) + dbl(0) + (feld(3, 0) + txt(multi) + bol(false) + bol(false)) + i16(prio)) +
           bol(false) + kLeer;
}

class TitellisteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Programmordner = tmp.ordner();
        Datenordner = tmp.ordner();
        Titelsammlung.leere();
        Katalogsammlung.leere();
        // Tests that look up titles by number rely on counting from the start.
        Titelzaehler = 0;
        TitellisteNichtGeladen = false;
        Anbindung = {};
    }
    void TearDown() override {
        Titelsammlung.leere();
        Katalogsammlung.leere();
        // Callbacks set by a test refer to its local variables and must not be called once it has
        // ended.
        Anbindung = {};
        Programmordner.clear();
        Datenordner.clear();
    }
    std::string datei() const { return tmp / "IB_Titel.Dat"; }

    test::TempOrdner tmp;
    test::Beantworter antworten;
};

}  // namespace

TEST_F(TitellisteTest, FileWithTwoTitlesReadsAndWritesBackByteForByte) {
    std::string bytes = "Kelmoran VQX IBDefs 01.00.00" + feld(2, 1) +
                        titelBytes("DAX", "EUREX", "FUT", "202603", 0, "", "EUR", "Futures",
                                   "DAX@EUREX_FUT_202603", "1", 0) +
                        titelBytes("ODAX", "EUREX", "OPT", "202606", 18250.5, "Call", "EUR",
                                   "Optionen", "ODAX@EUREX_OPT_202606_18250,5_Call_EUR", "5", -5);
    // Checks the helpers themselves against literal bytes. The signature is 28 characters long;
    // then come the head of the list, two titles from index 1, and the head of the first title
    // with its 18 (0x12) fields. The length 24 keeps the zero bytes in the string.
    ASSERT_EQ(bytes.substr(28, 24), std::string("\x0C\x20\x01\x00\x02\x00\x00\x00\x01\x00\x00\x00"
                                                "\x0C\x20\x01\x00\x12\x00\x00\x00\x00\x00\x00\x00",
                                                24));
    ASSERT_TRUE(schreibeAtomar(datei(), bytes));

    LadeTitelliste();
    ASSERT_EQ(Titelsammlung.Count(), 2u);
    // The text key is the id after a number sign; ids follow the order in the file, so the second
    // title is found here.
    auto opt = Titelsammlung.finde("#2");
    ASSERT_TRUE(opt);
    EXPECT_EQ(opt->Symbol, "ODAX");
    EXPECT_EQ(opt->Basispreis, 18250.5);
    EXPECT_EQ(opt->Ausübungsrecht, "Call");
    EXPECT_EQ(opt->BackfillPrioritaet, -5);
    EXPECT_EQ(opt->Multiplikator, "5");
    EXPECT_TRUE(opt->Aktiv());
    EXPECT_EQ(Katalogsammlung.namen(), (std::vector<std::string>{"Futures", "Optionen"}));
    EXPECT_TRUE(antworten.fragen.empty());

    // With the file gone, the comparison below can only succeed on what the save has written.
    std::filesystem::remove(datei());
    SpeichereTitelliste();
    EXPECT_EQ(*leseDatei(datei()), bytes);
}

TEST_F(TitellisteTest, EmptyMissingAndForeignFilesLoadNothingSilently) {
    LadeTitelliste();  // missing: created empty
    EXPECT_TRUE(dateiExistiert(datei()));
    EXPECT_TRUE(Titelsammlung.leer());

    ASSERT_TRUE(schreibeAtomar(datei(), "Kelmoran VQX IBDefs 01.00.00" + kLeer));  // 30 bytes
    LadeTitelliste();
    EXPECT_TRUE(Titelsammlung.leer());
    // An empty list is a valid one, so a later save has no reason to ask first.
    EXPECT_FALSE(TitellisteNichtGeladen);

    ASSERT_TRUE(schreibeAtomar(datei(), "Kelmoran VQX DAZIDDefs 01.00 something else"));
    LadeTitelliste();
    EXPECT_TRUE(Titelsammlung.leer());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(TitellisteTest, AFileThatFailedToLoadIsNotOverwrittenUnasked) {
    // The head promises five titles, but a text stands where the first title's array should begin.
    std::string kaputt = "Kelmoran VQX IBDefs 01.00.00" + feld(5, 1) + txt("nur ein Teil");
    ASSERT_TRUE(schreibeAtomar(datei(), kaputt));
    LadeTitelliste();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    // Only the beginning is compared, since the rest of the message depends on the cause.
    EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler beim Laden der Titeldefinitionen aufgetreten: ", 0), 0u);

    FuegeTitelHinzu("AAPL", "SMART", "STK", "USD", "", "US-Aktien", false, "", "", "");
    antworten.antworten = {meldung::ErgebnisNein};
    // The answer No leaves the file alone and does not settle the matter: the next save asks
    // again.
    SpeichereTitelliste();
    EXPECT_EQ(*leseDatei(datei()), kaputt);
    antworten.antworten = {meldung::ErgebnisJa};
    SpeichereTitelliste();
    EXPECT_NE(*leseDatei(datei()), kaputt);
    LadeTitelliste();
    EXPECT_EQ(Titelsammlung.Count(), 1u);
}

TEST_F(TitellisteTest, ArrayBoundsBeyondThirtyTwoBitsAreALoadError) {
    // An empty array at the lowest index: its upper bound would wrap to the
    // highest, and 2^32 titles would be made.
    const std::string leerTief("\x0c\x20\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80", 12);
    // One element at the highest index is fine; two go beyond it.
    const std::string zweiHoch = std::string("\x0c\x20\x01\x00\x02\x00\x00\x00\xff\xff\xff\x7f", 12) +
                                 std::string(4, '\0');
    // The first case has no elements from -2147483648 on. The second has two from 2147483647 on,
    // so its last index would be 2147483648; the two empty values behind it make sure that the
    // bounds are at fault and not a lack of data.
    for (const std::string& rest : {leerTief, zweiHoch}) {
        // Questions pile up over the rounds, and the check below expects exactly one for each.
        antworten.fragen.clear();
        ASSERT_TRUE(schreibeAtomar(datei(), "Kelmoran VQX IBDefs 01.00.00" + rest));
        LadeTitelliste();
        EXPECT_TRUE(Titelsammlung.leer());
        ASSERT_EQ(antworten.fragen.size(), 1u);
        EXPECT_EQ(antworten.fragen[0].text,
                  "Fehler beim Laden der Titeldefinitionen aufgetreten: Ungültiger Inhalt der Datei (Feldgrenzen)");
    }
}

TEST_F(TitellisteTest, SaveNeverLeavesAHalfWrittenList) {
    FuegeBeispieltitelHinzu(false, false, false, true);
    SpeichereTitelliste();
    std::string vorher = *leseDatei(datei());
    // More titles make the new list differ from the saved one, so a partial write could not go
    // unnoticed.
    FuegeBeispieltitelHinzu(true, false, false, false);
    io::setzeSchreibbudget(100);  // the disk fills up in the middle of the save
    SpeichereTitelliste();
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(*leseDatei(datei()), vorher);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler beim Speichern der Titeldefinitionen aufgetreten: ", 0), 0u);

    // A shorter list simply gives a shorter file, and loads exactly.
    Titelsammlung.leere();
    FuegeTitelHinzu("ES", "CME", "FUT", "USD", "202603", "Futures", false, "1", "", "");
    SpeichereTitelliste();
    // Emptied before loading, so that the count comes from the file alone.
    Titelsammlung.leere();
    LadeTitelliste();
    EXPECT_EQ(Titelsammlung.Count(), 1u);
    // Bytes of the longer list left at the end would show up in the size.
    EXPECT_LT(leseDatei(datei())->size(), vorher.size());
}

TEST_F(TitellisteTest, IdsFollowFileOrderAndAreNotReused) {
    FuegeBeispieltitelHinzu(false, false, false, true);  // 8 stocks
    SpeichereTitelliste();
    LadeTitelliste();
    ASSERT_EQ(Titelsammlung.Count(), 8u);
    // The row counts from 0, the ids from 1.
    for (std::int32_t i = 1; i <= 8; ++i) EXPECT_EQ(Titelsammlung.reihe()[i - 1]->id, i);
    Titelsammlung.entferne(2);
    FuegeTitelHinzu("IBM", "SMART", "STK", "USD", "", "US-Aktien", false, "", "", "");
    // Seven titles remain after the removal, yet the new one gets 9: neither the gap at 2 nor the
    // count decides the id.
    EXPECT_EQ(Titelsammlung.reihe().back()->id, 9);
    EXPECT_FALSE(Titelsammlung.finde(2));
    SpeichereTitelliste();
    LadeTitelliste();
    // Loading numbers the titles afresh in file order, so IBM, the last of eight, now has 8.
    EXPECT_EQ(Titelsammlung.reihe().back()->id, 8);
    EXPECT_EQ(Titelsammlung.reihe().back()->Symbol, "IBM");
}

TEST_F(TitellisteTest, DuplicatesAreSkipped) {
    FuegeBeispieltitelHinzu(false, false, false, true);
    std::size_t n = Titelsammlung.Count();
    FuegeTitelHinzu("aapl", "smart", "stk", "usd", "", "X", true, "100", "", "");
    EXPECT_EQ(Titelsammlung.Count(), n);  // same contract despite multiplier and local flag
    // Another contract whose base file name equals an existing one without regard to case.
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = "BAR";
    // The symbol differs from FOO, so only the file name can make the next title a duplicate.
    t->Dateiname = "FOO@SMART_STK_USD";
    RegistriereTitel(t);
    n = Titelsammlung.Count();
    FuegeTitelHinzu("foo", "smart", "stk", "usd", "", "X", false, "", "", "");
    EXPECT_EQ(Titelsammlung.Count(), n);
    FuegeTitelHinzu("foo", "smart", "stk", "usd", "", "X", false, "", "1", "");  // strike differs
    EXPECT_EQ(Titelsammlung.Count(), n + 1);
}

TEST_F(TitellisteTest, TheTitleLineFollowsEveryAddedTitle) {
    // What the main window's line would count when it is refreshed.
    std::size_t gezaehlt = 0;
    Anbindung.TitelInfoAktualisieren = [&gezaehlt](bool nurRate) {
        if (!nurRate) gezaehlt = Titelsammlung.Count();
    };
    FuegeBeispieltitelHinzu(true, false, false, true);
    // A refresh that came before its title was added would leave this count one short.
    EXPECT_EQ(gezaehlt, Titelsammlung.Count());
    // Without this check, two zeros would pass as equal.
    EXPECT_GT(gezaehlt, 0u);
}

TEST_F(TitellisteTest, FrontQuarterOfTheSampleFutures) {
    EXPECT_EQ(FrontQuartal(oleDatum(2025, 12, 15)), "202603");
    EXPECT_EQ(FrontQuartal(oleDatum(2026, 2, 10)), "202603");
    // In March the March contract is no longer chosen, even before it expires; the next quarter is
    // taken.
    EXPECT_EQ(FrontQuartal(oleDatum(2026, 3, 5)), "202606");
    FuegeBeispieltitelHinzu(true, true, true, true);
    EXPECT_EQ(Titelsammlung.Count(), 15u + 4 + 4 + 2 + 2 + 8);
    EXPECT_EQ(Katalogsammlung.namen(),
              (std::vector<std::string>{"Devisen", "Futures", "Indizes", "US-Aktien"}));
    // Looking up by number works because SetUp has reset the counter, so the first sample title
    // has id 1.
    auto eurUsd = Titelsammlung.finde(15);
    EXPECT_EQ(eurUsd->Symbol + "." + eurUsd->Währung, "EUR.USD");
    EXPECT_EQ(ErmittleDateiname(*Titelsammlung.finde(1), kursart::Basisname),
              "EUR@IdealPro_Cash_AUD");
}

namespace {
// Advances the clock by 100 ms whenever the loader lets events run.
struct UhrPumpe : Ereignisschleife {
    // Held by reference, so the clock must outlive the pump.
    StellbareUhr& uhr;
    explicit UhrPumpe(StellbareUhr& u) : uhr(u) {}
    void einmal() override { uhr.vorstellen(std::chrono::milliseconds(100)); }
    // Tests the condition before each step and once more at the end, so a condition met by the
    // last step still counts. Time moves in whole steps: a limit of 250 ms ends after 300 ms.
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds h) override {
        auto ende = uhr.monoton() + h;
        while (!b() && uhr.monoton() < ende) einmal();
        return b();
    }
};
}  // namespace

TEST_F(TitellisteTest, LoadingPacesSubscriptions) {
    for (int i = 0; i < 65; ++i) {
        FuegeTitelHinzu("S" + std::to_string(i), "SMART", "STK", "USD", "", "A", false, "", "", "");
        Titelsammlung.reihe().back()->UseMarkttiefe = true;
    }
    SpeichereTitelliste();

    // Ten in the morning keeps the seconds since midnight from starting again at 0 during the
    // test.
    StellbareUhr uhr(oleDatum(2026, 1, 5) + oleZeit(10, 0, 0));
    UhrEinsetzen u(uhr);
    UhrPumpe pumpe(uhr);
    EreignisschleifeEinsetzen e(pumpe);
    std::vector<std::int32_t> gewartetVor;
    // Must be read after the test clock is in place, or the first comparison would mix two clocks.
    double letzteZeit = sekundenSeitMitternacht();
    int anfragen = 0;
    Anbindung.TwsVerbunden = [] { return true; };
    Anbindung.AbonniereKurse = [&](clTitelobjekt& t) -> std::int16_t {
        // Only the pump moves the clock, so a jump of more than half a second means that the
        // loader waited before this title.
        if (sekundenSeitMitternacht() > letzteZeit + 0.5) gewartetVor.push_back(t.id);
        letzteZeit = sekundenSeitMitternacht();
        anfragen += 2;
        // Reports two requests per title, which is what the loader's pacing has to count.
        return 2;
    };
    LadeTitelliste();
    EXPECT_EQ(anfragen, 130);
    // A wait comes after every 16 titles, that is 32 requests. The 65th title is there to bring
    // about the fourth wait, after 64.
    EXPECT_EQ(gewartetVor, (std::vector<std::int32_t>{17, 33, 49, 65}));
}
