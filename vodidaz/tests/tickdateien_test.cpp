// rec_vodidaz's tick files: names, folder, headers byte for byte, the
// append and the files it leaves alone.
#include <cstring>

#include "core/tickfile/tickschreiber.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

// A header laid out by hand: each text at its offset, blank-padded to its
// width (Windows-1252), MitVolumen -1, the rest zero.
struct Kopfbild {
    std::string titelname, kurzname, beschreibung, langname, langkurzname, kontrakt, kursartname;

    // The offsets join without gaps up to 666; bytes 666 to 673 and those from 686 on stay zero.
    std::string bytes() const {
        std::string k(856, '\0');
        // Cuts first and then pads, so each text replaces exactly `breite` bytes. Later offsets
        // hold and the image stays at 856 bytes.
        auto setze = [&](std::size_t ab, std::size_t breite, const std::string& text) {
            std::string f = text.substr(0, breite);
            f.resize(breite, ' ');
            k.replace(ab, breite, f);
        };
        setze(0, 36, "PNW QuoteCatcher-Datei Version 01.00");
        // -1 as a 16-bit integer has both bytes 0xFF.
        k[36] = k[37] = '\xFF';
        setze(38, 50, titelname);
        setze(88, 18, kurzname);
        setze(106, 250, beschreibung);
        setze(356, 2, "Ja");
        setze(358, 130, langname);
        setze(488, 68, langkurzname);
        setze(556, 10, "Vodidaz");
        setze(566, 100, kontrakt);
        // Without a kind name the twelve bytes stay zero instead of turning blank, as the market
        // depth files need.
        if (!kursartname.empty()) setze(674, 12, kursartname);
        return k;
    }
};

// One record is 16 bytes: the time as an 8-byte double, then price and volume as 4-byte floats.
std::string satzbytes(double zeit, float kurs, float volumen) {
    const auto b = Tickdatensatz{zeit, kurs, volumen}.alsBytes();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

class VodidazTickdateien : public VodidazTest {
  protected:
    // The stamp expected of a tick without a time correction while the test clock stands at its
    // starting time.
    double jetzt() const { return oleDatum(2026, 3, 2) + oleZeit(10, 0, 0); }
};

TEST_F(VodidazTickdateien, HeadersOfEveryKindByteForByte) {
    auto t = titel("FDAX", 3, 201);
    t->FullName = "DAX-Future";
    const std::string basis = "FDAX@EUREX_Futures";
    struct Fall {
        std::int32_t kursart;
        const char* suffix;
        const char* feed;
        const char* kursartname;
    };
    // Negative kinds are market depth: the hundreds give the side (1 ask, 2 bid) and the rest the
    // level, so -103 is ask level 3 and -210 is bid level 10.
    const Fall faelle[] = {
        {1, "", "Datenfeed Vodidaz", "Bezahlt"},
        {2, "-ASK", "Datenfeed Vodidaz", "Brief"},
        {5, "-BAV", "Datenfeed Vodidaz", "BAVolume"},
        {-103, "-ASKMT3", "Datenfeed Vodidaz Markttiefe", ""},
        {-210, "-BIDMT10", "Datenfeed Vodidaz Markttiefe", ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.kursart);
        const std::string n = basis + f.suffix;
        // The first tick of a kind creates the file, so header and record are both checked from a
        // single call.
        M::SchreibeTick(*t, f.kursart, 18000.5f, 3);
        const std::string pfad = M::Datenordner + "Test/" + n + ".VQX";
        ASSERT_EQ(tickpfad(*t, f.kursart), pfad);
        // The base name is exactly 18 characters long and fills the short name field. The suffix
        // is cut off there, and all five files carry the same short name.
        const Kopfbild kopf{"DAX-Future (" + n + ")", n, std::string(f.feed) + "\r\n" + n,
                            std::string("DAX-Future") + f.suffix + " (FDAX)", n, "FDAX@3@201",
                            f.kursartname};
        // A BAV tick's volume is the classification's: 0 before the first trade price.
        EXPECT_EQ(leseDatei(pfad).value_or(""),
                  kopf.bytes() + satzbytes(jetzt(), 18000.5f, f.kursart == 5 ? 0 : 3));
    }
}

TEST_F(VodidazTickdateien, NamesFromSymbolMarketAndTypeKeptInTheTitle) {
    auto t = titel("EUR/USD", 20, 240);
    // The first call builds the base name, with "/" turned into "-", and stores it in `Dateiname`.
    // Later calls just add the suffix and extension to the stored name; `OhneDatei` adds neither.
    EXPECT_EQ(M::ErmittleDateiname(*t, kursart::Bezahlt), "EUR-USD@FOREX Crossrates_Forex.VQX");
    EXPECT_EQ(M::ErmittleDateiname(*t, kursart::Brief), "EUR-USD@FOREX Crossrates_Forex-ASK.VQX");
    EXPECT_EQ(M::ErmittleDateiname(*t, kursart::Geld), "EUR-USD@FOREX Crossrates_Forex-BID.VQX");
    EXPECT_EQ(M::ErmittleDateiname(*t, kursart::OhneDatei), "EUR-USD@FOREX Crossrates_Forex");
    EXPECT_EQ(t->Dateiname, "EUR-USD@FOREX Crossrates_Forex");
    // The stored name stays when the market's text changes.
    t->Börsenplatz = "Anders";
    EXPECT_EQ(M::ErmittleDateiname(*t, kursart::Bezahlt), "EUR-USD@FOREX Crossrates_Forex.VQX");
    // A stored name from a list file never leads out of the folder.
    t->Dateiname = "../../etc/x";
    // The separators are replaced and the dots stay: without a separator they are part of a plain
    // file name.
    EXPECT_EQ(M::ErmittleDateiname(*t, kursart::Bezahlt), "..-..-etc-x.VQX");
    t->Katalog = "..";
    // As a folder name ".." alone would mean the parent folder, so here the dots are replaced too.
    EXPECT_EQ(M::ErmittleTitelordner(*t), M::Datenordner + "--/");
}

TEST_F(VodidazTickdateien, EmptyFullNameAndShortNameCut) {
    auto t = titel("ABCDEFGHIJ", 1, 213);  // base "ABCDEFGHIJ@XETRA_Stocks", 23 characters
    M::SchreibeTick(*t, kursart::Geld, 1.5f, 0);
    const std::string n = "ABCDEFGHIJ@XETRA_Stocks-BID";
    // With an empty full name the long name is the same text as the title name, with the file name
    // in brackets. With a full name it has the symbol there.
    const Kopfbild kopf{" (" + n + ")", n, "Datenfeed Vodidaz\r\n" + n, " (" + n + ")", n,
                        "ABCDEFGHIJ@1@213", "Geld"};
    const std::string datei = leseDatei(tickpfad(*t, kursart::Geld)).value_or("");
    EXPECT_EQ(datei, kopf.bytes() + satzbytes(jetzt(), 1.5f, 0));
    // The 27 characters are cut to "ABCDEFGHIJ@XETRA_S", so this field does not tell the bid file
    // from the others.
    EXPECT_EQ(datei.substr(88, 18), n.substr(0, 18));
}

TEST_F(VodidazTickdateien, AppendsToWellFormedFilesAndLeavesOthersAlone) {
    auto t = titel("SAP", 1, 213);
    const std::string pfad = tickpfad(*t, kursart::Bezahlt);
    M::SchreibeTick(*t, kursart::Bezahlt, 100.0f, 5);
    // 856 bytes of header and one record of 16; the second tick adds 16 more and no second header.
    EXPECT_EQ(dateiGroesse(pfad).value_or(0), 872u);
    M::SchreibeTick(*t, kursart::Bezahlt, 100.5f, 6);
    EXPECT_EQ(dateiGroesse(pfad).value_or(0), 888u);

    // A header of another program is not touched.
    t = titel("SIE", 1, 213);
    const std::string fremd = tickpfad(*t, kursart::Bezahlt);
    // The length alone decides: 856 bytes count as a header whatever they hold, and the record
    // goes right behind them.
    std::string kopf(856, 'x');
    ASSERT_TRUE(schreibeAtomar(fremd, kopf));
    M::SchreibeTick(*t, kursart::Bezahlt, 50.0f, 1);
    EXPECT_EQ(leseDatei(fremd).value_or(""), kopf + satzbytes(jetzt(), 50.0f, 1));

    // 1 to 855 bytes: not ours; said once, every tick dropped.
    t = titel("BMW", 1, 213);
    const std::string kurz = tickpfad(*t, kursart::Bezahlt);
    // The two ends of the refused range; an empty file is not part of it.
    for (std::size_t n : {std::size_t{1}, std::size_t{855}}) {
        // The file is swapped behind the program's back. Clearing the flag lets the second length
        // be judged afresh instead of by the verdict on the first.
        ASSERT_TRUE(schreibeAtomar(kurz, std::string(n, 'k')));
        *t->KonsistenzFlag(kursart::Bezahlt) = false;
        M::SchreibeTick(*t, kursart::Bezahlt, 70.0f, 1);
        M::SchreibeTick(*t, kursart::Bezahlt, 70.0f, 1);
        EXPECT_EQ(leseDatei(kurz).value_or(""), std::string(n, 'k'));
    }
    // A status line, once; never a message.
    const std::string log = leseDatei(M::Protokollpfad()).value_or("");
    EXPECT_NE(log.find("Keine Ticks in " + kurz), std::string::npos);
    // First and last find are the same place: four dropped ticks over two lengths leave a single
    // mention of the path.
    EXPECT_EQ(log.find(kurz), log.rfind(kurz));
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(VodidazTickdateien, PartialLastRecordIsCutOnce) {
    auto t = titel("SAP", 1, 213);
    const std::string pfad = tickpfad(*t, kursart::Bezahlt);
    M::SchreibeTick(*t, kursart::Bezahlt, 100.0f, 5);
    std::string inhalt = *leseDatei(pfad);
    // The file now has 880 bytes, 24 behind the header: one whole record and half of another. The
    // 8 bytes must go, or each later record would be read from a shifted position.
    ASSERT_TRUE(schreibeAtomar(pfad, inhalt + std::string(8, '\x01')));
    // The length is checked once per file and run, so without this reset the damaged end would not
    // be noticed.
    for (auto& [k, z] : t->Schreibziele) *z.ziel.geprueft = false;  // a new run
    M::SchreibeTick(*t, kursart::Bezahlt, 101.0f, 6);
    EXPECT_EQ(leseDatei(pfad).value_or(""), inhalt + satzbytes(jetzt(), 101.0f, 6));
    const std::string log = leseDatei(M::Protokollpfad()).value_or("");
    EXPECT_NE(log.find("letzten Datensatz (8 Bytes) in " + pfad), std::string::npos);
}

TEST_F(VodidazTickdateien, CorrectionAndBidAskVolume) {
    auto t = titel("SAP", 1, 213);
    // A correction is in days, so 1/24 moves the stamp from 10:00 to 11:00.
    t->ZeitKorrektur = 1.0 / 24;
    M::SchreibeTick(*t, kursart::Bezahlt, 100.0f, 5);
    ASSERT_EQ(saetze(tickpfad(*t, kursart::Bezahlt)).size(), 1u);
    EXPECT_NEAR(saetze(tickpfad(*t, kursart::Bezahlt))[0].Zeitpunkt,
                oleDatum(2026, 3, 2) + oleZeit(11, 0, 0), 1e-9);

    // BAV: the volume the classification gives at the append, not the one passed.
    t->ZeitKorrektur = 0;
    // The trade at 10.00 meets the bid and lies below the ask of 10.02, so it counts as a sale: 40
    // becomes -40, and the sign is kept in the title for the next classification.
    t->BidPrice = 10.0f;
    t->AskPrice = 10.02f;
    t->LastPrice = 10.0f;
    t->LastVol = 40;
    M::SchreibeTick(*t, kursart::BAVolumen, 10.0f, 40);
    ASSERT_EQ(saetze(tickpfad(*t, kursart::BAVolumen)).size(), 1u);
    EXPECT_EQ(saetze(tickpfad(*t, kursart::BAVolumen))[0].Volumen, -40.0f);
    EXPECT_EQ(t->VorigesMDVorzeichen, -1);
}

TEST_F(VodidazTickdateien, FailuresAreSaidOncePerFileUntilAWriteSucceeds) {
    auto t = titel("SAP", 1, 213);
    const std::string pfad = tickpfad(*t, kursart::Bezahlt);
    // Counts how often the path stands in the log, which here is the number of failures reported
    // for this file.
    auto zeilen = [&] {
        const std::string log = leseDatei(M::Protokollpfad()).value_or("");
        int n = 0;
        for (std::size_t p = log.find(pfad); p != std::string::npos; p = log.find(pfad, p + 1)) ++n;
        return n;
    };
    // A budget of 0 makes writes fail as on a full disk; -1 lifts the limit again.
    io::setzeSchreibbudget(0);
    M::SchreibeTick(*t, kursart::Bezahlt, 1.0f, 1);
    M::SchreibeTick(*t, kursart::Bezahlt, 1.0f, 1);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(zeilen(), 1);
    M::SchreibeTick(*t, kursart::Bezahlt, 1.0f, 1);
    // The two failed ticks are lost, not written later: the file holds just the third.
    EXPECT_EQ(saetze(pfad).size(), 1u);
    io::setzeSchreibbudget(0);
    M::SchreibeTick(*t, kursart::Bezahlt, 1.0f, 1);
    io::setzeSchreibbudget(-1);
    // The successful write in between ended the silence, so the next failure is reported again.
    EXPECT_EQ(zeilen(), 2);

    // A catalogue folder removed while the program runs is made again.
    std::filesystem::remove_all(M::ErmittleTitelordner(*t));
    M::SchreibeTick(*t, kursart::Bezahlt, 2.0f, 1);
    // One record, not two: the old file went with its folder, and the tick started a new one.
    EXPECT_EQ(saetze(pfad).size(), 1u);
}

}  // namespace
}  // namespace vqx::vodidaz::test
