// Quote and position lines through the main window's logic: lookup, stamp,
// filters, the handlers per kind, depth, the recording pause, positions, and
// the other lines of the realtime connection (E|, SI|).
#include <gtest/gtest.h>

#include <random>

#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

class Kurszeilen : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        // The state is set directly, so the tests begin on an established connection without going
        // through Connect.
        hand.z->state = sockzustand::Verbunden;
    }
    std::string datei(const std::string& name, const std::string& katalog = "Aktien") const {
        return M::Datenordner + katalog + "/" + name;
    }
    // A trade line at the given UTC time of 13.11.2023.
    static std::string handel(const std::string& symbol, const std::string& boerse, int stunde,
                              int minute, int sekunde, const std::string& preis = "10",
                              const std::string& groesse = "5") {
        // Hour 9 adds 32400 seconds to midnight and gives 1699866000000 ms. The LL suffixes keep
        // the sum in 64 bits, as milliseconds since 1970 no longer fit in 32.
        const long long ms = (1699833600LL + stunde * 3600LL + minute * 60LL + sekunde) *
                             1000LL;  // 13.11.2023 00:00 UTC
        return "T|SYMBOL=" + symbol + "|EXCHANGE=" + boerse + "|TIME=" + std::to_string(ms) +
               "|PRICE=" + preis + "|SIZE=" + groesse + "|TYPE=LAST";
    }

    Sockethand hand;
    TestAnsicht ansicht;
    // Declared last because it is built from ansicht and hand; members are initialised in
    // declaration order and destroyed in reverse.
    Dave_HauptfensterLogik logik{ansicht, hand.neu()};
};

}  // namespace

TEST_F(Kurszeilen, BeispielzeileGestempeltUndGeschrieben) {
    auto t = titel("SAP", "ETR");
    t->BidAsk = true;
    // The offset is in minutes. 1700000000000 ms is 14.11.2023 22:13:20 UTC, so the record must
    // stand at 23:13:20, which is day 45244 plus 83600/86400.
    M::UTCVersatz = 60;
    logik.WerteKurszeileAus(
        "T|EXCHANGE=ETR|SYMBOL=SAP|TIME=1700000000000|PRICE=101.5|SIZE=200|TYPE=LAST");
    const auto s = saetze(datei("SAP@ETR.VQX"));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].Zeitpunkt, 45244.967592592, 1e-8);
    const Datumsteile d = teileAusOle(s[0].Zeitpunkt);
    EXPECT_EQ((std::vector<int>{d.tag, d.monat, d.jahr, d.stunde, d.minute, d.sekunde}),
              (std::vector<int>{14, 11, 2023, 23, 13, 20}));
    EXPECT_EQ(s[0].Kurs, 101.5f);
    EXPECT_EQ(s[0].Volumen, 200.f);
    // Bid and ask are recorded: the classified volume comes first.
    EXPECT_EQ(saetze(datei("SAP@ETR-BAV.VQX")).size(), 1u);
    ASSERT_EQ(ansicht.eintraege.size(), 1u);
    EXPECT_EQ(ansicht.eintraege[0].kursart, 1);
    EXPECT_EQ(logik.Kurszaehler, 1);
    // The arrival time comes from the clock, not from the tick's own stamp; exact equality works
    // because the test clock stands still.
    EXPECT_EQ(M::LetzteTickzeit, oleJetzt());
}

TEST_F(Kurszeilen, SucheOhneGrossUndKleinschreibung) {
    titel("SAP", "ETR");
    logik.WerteKurszeileAus(handel("sap", "Etr", 9, 0, 0));
    // The file carries the spelling of the registered title, not that of the line.
    EXPECT_EQ(saetze(datei("SAP@ETR.VQX")).size(), 1u);
}

TEST_F(Kurszeilen, VorigerKurs) {
    auto t = titel("SAP", "ETR");
    logik.WerteKurszeileAus(handel("SAP", "ETR", 9, 0, 0, "10"));
    // The first tick has no predecessor, so its own price fills both fields. The second moves 10
    // to VorigerLast and puts 11 in LastPrice.
    EXPECT_EQ(t->VorigerLast, 10.f);
    logik.WerteKurszeileAus(handel("SAP", "ETR", 9, 0, 1, "11"));
    EXPECT_EQ(t->VorigerLast, 10.f);
    EXPECT_EQ(t->LastPrice, 11.f);
    // Bids keep their own pair of prices: the first bid yields 9 for both, untouched by the last
    // trade at 11.
    logik.WerteKurszeileAus("T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=9|SIZE=1|TYPE=BID");
    EXPECT_EQ(t->VorigerBid, 9.f);
    EXPECT_EQ(t->BidPrice, 9.f);
}

TEST_F(Kurszeilen, ZeilenOhneWirkung) {
    titel("SAP", "ETR");
    titel("AUS", "ETR", false);
    // Each line must be dropped before it writes a file, raises the counter or moves the arrival
    // time. Rank 10 is the first one outside 0 to 9. The last entry passes its length of 52
    // explicitly, because a plain C string would end at the zero byte after SAP.
    const std::vector<std::string> zeilen = {
        "T|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=LAST",                // no symbol
        "T|SYMBOL=SAP|TIME=1|PRICE=1|SIZE=1|TYPE=LAST",                  // no exchange
        "T|SYMBOL=SAP|EXCHANGE=XETRA|TIME=1|PRICE=1|SIZE=1|TYPE=LAST",   // unknown title
        "T|SYMBOL=AUS|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=LAST",     // switched off
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1e39|SIZE=1|TYPE=LAST",  // price beyond a float
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=last",  // the type compares exactly
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=L2ASK|RANK=10",
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=L2ASK",
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=L2BID",
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=L2BID|RANK=-1",
        // A bid rank whose price kind would not fit in 32 bits.
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|TYPE=L2BID|RANK=2147483647",
        // "RANK" inside the exchange is no rank: the line has none and is ignored.
        "T|SYMBOL=SAP|EXCHANGE=FRANKFURT|TIME=1|PRICE=1|SIZE=1|TYPE=L2BID",
        // Malformed: fields without "=", empty pieces, a 64 KiB line, bytes that are no text.
        "T|SYMBOLSAP|EXCHANGEETR|TIME1|PRICE1|TYPELAST",
        "T||||=|SYMBOL|EXCHANGE=|",
        "T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|TYPE=LAST" + std::string(65536, 'x'),
        std::string("T|SYMBOL=SAP\0|EXCHANGE=ETR\xFF|TIME=1|PRICE=1|TYPE=LAST", 52),
    };
    for (const auto& z : zeilen) logik.WerteKurszeileAus(z);
    // The folder must be wholly empty, so even a catalogue folder created for a dropped tick would
    // fail the test.
    EXPECT_TRUE(std::filesystem::is_empty(M::Datenordner)) << "a line left a file behind";
    EXPECT_EQ(logik.Kurszaehler, 0);
    EXPECT_EQ(M::LetzteTickzeit, 0);
}

TEST_F(Kurszeilen, FrankfurtAlsBoerse) {
    titel("SAP", "FRANKFURT");
    // A plain text search for RANK would first hit the inside of FRANKFURT; the real field comes
    // later. Ranks count from 0 and files from 1, hence rank 2 goes to BIDMT3.
    logik.WerteKurszeileAus(
        "T|EXCHANGE=FRANKFURT|SYMBOL=SAP|TIME=1700000000000|PRICE=5|SIZE=1|RANK=2|TYPE=L2BID");
    EXPECT_EQ(saetze(datei("SAP@FRANKFURT-BIDMT3.VQX")).size(), 1u);
}

// The stream's first seconds after either change of the clock, before the
// main timer has looked at the offset again: each trade stands at the local
// time of its own moment.
TEST_F(Kurszeilen, ErsteSekundenNachDerZeitumstellung) {
    titel("SAP", "ETR");
    // The clock changes at 01:00 UTC, the second moment of each group of three. The old offset is
    // kept on purpose: applied as it stands, it would give 02:00:00 in March, an hour that day
    // does not have, and 03:00:00 in October instead of 02:00:00.
    const struct {
        long long ms;
        std::int32_t versatzVorher;
        const char* ortszeit;
    } faelle[] = {
        {1774745999000LL, 60, "29.03.2026 01:59:59"},
        {1774746000000LL, 60, "29.03.2026 03:00:00"},
        {1774746001000LL, 60, "29.03.2026 03:00:01"},
        {1792889999000LL, 120, "25.10.2026 02:59:59"},
        {1792890000000LL, 120, "25.10.2026 02:00:00"},
        {1792890001000LL, 120, "25.10.2026 02:00:01"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.ortszeit);
        ::unlink(datei("SAP@ETR.VQX").c_str());
        // The file is deleted between the cases, so what the title holds in Schreibziele from the
        // last case must go too; each case then starts afresh and expects exactly one record.
        M::Titelsammlung.finde("SAP", "ETR")->Schreibziele.clear();
        M::UTCVersatz = f.versatzVorher;
        logik.WerteKurszeileAus("T|EXCHANGE=ETR|SYMBOL=SAP|TIME=" + std::to_string(f.ms) +
                                "|PRICE=10|SIZE=5|TYPE=LAST");
        const auto s = saetze(datei("SAP@ETR.VQX"));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(datumZeitText(s[0].Zeitpunkt), f.ortszeit);
    }
}

TEST_F(Kurszeilen, Startzeit) {
    auto t = titel("SAP", "ETR");
    // Compared with local time, and the start itself is included: 07:59:59 UTC is 08:59:59 here
    // and dropped, 08:00:00 UTC is 09:00:00 and kept. That leaves the prices 2 and 3.
    t->StartZeit = oleZeit(9, 0, 0);
    M::UTCVersatz = 60;  // 08:00 UTC is 09:00 here
    logik.WerteKurszeileAus(handel("SAP", "ETR", 7, 59, 59, "1"));
    logik.WerteKurszeileAus(handel("SAP", "ETR", 8, 0, 0, "2"));
    logik.WerteKurszeileAus(handel("SAP", "ETR", 8, 0, 1, "3"));
    const auto s = saetze(datei("SAP@ETR.VQX"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Kurs, 2.f);
}

TEST_F(Kurszeilen, Wertfilter) {
    struct Fall {
        const char* name;
        bool negativErlaubt, keinNullVolumen, filterBezahlt;
        std::string preis, groesse;
        bool geschrieben;
    };
    // By default a price of 0 is refused but a volume of 0 is written. The paid-volume filter
    // drops 0 yet lets -2 through, so it is no test for "greater than zero".
    const std::vector<Fall> faelle = {
        {"Preis 0", false, false, false, "0", "5", false},
        {"Preis 0 erlaubt", true, false, false, "0", "5", true},
        {"negativer Preis erlaubt", true, false, false, "-3", "5", true},
        {"Volumen 0", false, false, false, "1", "0", true},
        {"Volumen 0 ohne Null-Volumen", false, true, false, "1", "0", false},
        {"Volumenfilter Bezahlt", false, false, true, "1", "0", false},
        {"negatives Volumen am Filter vorbei", false, false, true, "1", "-2", true},
    };
    int n = 0;
    for (const auto& f : faelle) {
        // Each case has a symbol of its own, T0 to T6, so a record from one case cannot be counted
        // in another.
        const std::string symbol = "T" + std::to_string(n++);
        auto t = titel(symbol, "ETR");
        t->NegativeWerteErlaubt = f.negativErlaubt;
        t->KeinNullVolumen = f.keinNullVolumen;
        M::Optionen.DaveBezahlt = f.filterBezahlt;
        // Reset for each case, so that a value above 0 further down can only come from this tick.
        M::LetzteTickzeit = 0;
        logik.WerteKurszeileAus(handel(symbol, "ETR", 9, 0, 0, f.preis, f.groesse));
        EXPECT_EQ(saetze(datei(symbol + "@ETR.VQX")).size(), f.geschrieben ? 1u : 0u) << f.name;
        // The volume filter drops the tick, yet the line arrived.
        if (f.filterBezahlt) {
            EXPECT_GT(M::LetzteTickzeit, 0) << f.name;
        }
    }
}

TEST_F(Kurszeilen, GeldUndBriefMitFilter) {
    titel("EURUSD", "FOREX");
    // This option filters bid and ask, where DaveBezahlt does so for trades. Of each pair of lines
    // the one with size 0 is dropped, which leaves one record per file.
    M::Optionen.DaveAndere = true;
    logik.WerteKurszeileAus("T|SYMBOL=EURUSD|EXCHANGE=FOREX|TIME=1|PRICE=1.1|SIZE=0|TYPE=BID");
    logik.WerteKurszeileAus("T|SYMBOL=EURUSD|EXCHANGE=FOREX|TIME=1|PRICE=1.1|SIZE=3|TYPE=BID");
    logik.WerteKurszeileAus("T|SYMBOL=EURUSD|EXCHANGE=FOREX|TIME=1|PRICE=1.2|SIZE=0|TYPE=ASK");
    logik.WerteKurszeileAus("T|SYMBOL=EURUSD|EXCHANGE=FOREX|TIME=1|PRICE=1.2|SIZE=4|TYPE=ASK");
    EXPECT_EQ(saetze(datei("EURUSD@FOREX-BID.VQX")).size(), 1u);
    EXPECT_EQ(saetze(datei("EURUSD@FOREX-ASK.VQX")).size(), 1u);
}

TEST_F(Kurszeilen, Markttiefe) {
    titel("FDAX", "EUREX");
    const std::string z = "T|SYMBOL=FDAX|EXCHANGE=EUREX|TIME=1700000000000|PRICE=15000|SIZE=2|";
    // Rank 0 is the best level and lands in ASKMT1, rank 9 in ASKMT10; the file number is the rank
    // plus one.
    logik.WerteKurszeileAus(z + "TYPE=L2ASK|RANK=0");
    logik.WerteKurszeileAus(z + "TYPE=L2ASK|RANK=9");
    logik.WerteKurszeileAus(z + "TYPE=L2BID|RANK=9");
    for (const auto& [name, n] :
         std::vector<std::pair<std::string, std::size_t>>{{"FDAX@EUREX-ASKMT1.VQX", 1},
                                                          {"FDAX@EUREX-ASKMT10.VQX", 1},
                                                          {"FDAX@EUREX-BIDMT10.VQX", 1}})
        EXPECT_EQ(saetze(datei(name)).size(), n) << name;
    EXPECT_EQ(logik.Kurszaehler, 3);
    EXPECT_EQ(M::LetzteTickzeit, 0);  // depth is no arrival of a trade, bid or ask
    EXPECT_EQ(ansicht.eintraege.back().kursart, -210);
    // Ranks from 10 on, on either side, are dropped: 300 ranks leave the ten
    // files of each side, and the log says so once.
    for (int rang = 0; rang < 300; ++rang)
        for (const char* seite : {"L2BID", "L2ASK"})
            logik.WerteKurszeileAus(z + "TYPE=" + seite + "|RANK=" + std::to_string(rang));
    std::size_t dateien = 0;
    // Counts files with MT in their names. Neither FDAX nor EUREX contains these letters, so only
    // depth files are found: three from above and 17 new ones.
    for (const auto& e : std::filesystem::directory_iterator(M::Datenordner + "Aktien"))
        dateien += e.path().filename().string().find("MT") != std::string::npos;
    EXPECT_EQ(dateien, 20u);
    // Of the 600 lines only ranks 0 to 9 on both sides count, 20 in all, on top of the three
    // before the loop.
    EXPECT_EQ(logik.Kurszaehler, 3 + 20);
    EXPECT_EQ(zaehle(log(), "Markttiefe: Rang "), 1) << log();
    // The log names the rank as the line sends it, counted from 0, not the file number. Rank 10 is
    // the first one refused, and later ones add no further entry.
    EXPECT_NE(log().find("Rang 10 von FDAX (EUREX) wird nicht aufgezeichnet"), std::string::npos);
}

TEST_F(Kurszeilen, Aufzeichnungspause) {
    auto t = titel("SAP", "ETR");
    t->AufzeichnungspauseVerwenden = true;
    M::Optionen.KeineAufzeichungStart = oleZeit(9, 0, 0);
    M::Optionen.KeineAufzeichungEnde = oleZeit(11, 0, 0);  // the clock stands at 10:00
    logik.WerteKurszeileAus(handel("SAP", "ETR", 9, 0, 0));
    // TIME=1 lies in 1970, far from the pause, and the tick is still held back: the clock decides,
    // not the tick's stamp. The view gets both ticks all the same, marked as not saved.
    logik.WerteKurszeileAus("T|SYMBOL=SAP|EXCHANGE=ETR|TIME=1|PRICE=1|SIZE=1|RANK=0|TYPE=L2BID");
    ASSERT_EQ(ansicht.eintraege.size(), 2u);
    EXPECT_TRUE(ansicht.eintraege[0].nichtSpeichern);
    EXPECT_TRUE(ansicht.eintraege[1].nichtSpeichern);
    EXPECT_EQ(logik.Kurszaehler, 1);  // the depth tick counts, the trade does not
    EXPECT_TRUE(std::filesystem::is_empty(M::Datenordner));

    struct Fall {
        double start, ende;
        bool pause;
    };
    // The clock stands at 10:00:00.
    const std::vector<Fall> faelle = {
        {oleZeit(10, 0, 0), oleZeit(12, 0, 0), true},
        {oleZeit(8, 0, 0), oleZeit(10, 0, 0), true},
        {oleZeit(10, 0, 1), oleZeit(12, 0, 0), false},
        {oleZeit(22, 0, 0), oleZeit(10, 30, 0), true},  // across midnight
        {oleZeit(22, 0, 0), oleZeit(9, 0, 0), false},
        {oleZeit(10, 0, 0), oleZeit(10, 0, 0), false}};
    for (const auto& f : faelle) {
        M::Optionen.KeineAufzeichungStart = f.start;
        M::Optionen.KeineAufzeichungEnde = f.ende;
        EXPECT_EQ(logik.PruefeAufzeichnungspause(*t), f.pause)
            << zeitText(f.start) << "-" << zeitText(f.ende);
    }
    t->AufzeichnungspauseVerwenden = false;
    EXPECT_FALSE(logik.PruefeAufzeichnungspause(*t));
}

TEST_F(Kurszeilen, OhneZeitangabeGiltDieAnkunft) {
    auto t = titel("SAP", "ETR");
    // The correction is a fraction of a day, here two seconds, and also applies to a time taken
    // from the arrival.
    t->ZeitKorrektur = 2.0 / 86400;
    // Set to show that it is not added here: the clock already gives local time, and adding the
    // offset again would put the record an hour ahead.
    M::UTCVersatz = 60;
    logik.WerteKurszeileAus("T|SYMBOL=SAP|EXCHANGE=ETR|PRICE=1|SIZE=1|TYPE=LAST");
    // An empty TIME is treated like a missing one. Both ticks are recorded, but the log mentions
    // the case only once.
    logik.WerteKurszeileAus("T|SYMBOL=SAP|EXCHANGE=ETR|TIME=|PRICE=2|SIZE=1|TYPE=LAST");
    const auto s = saetze(datei("SAP@ETR.VQX"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NEAR(s[0].Zeitpunkt, oleJetzt() + 2.0 / 86400, 1e-9);  // never 1899-12-30
    EXPECT_EQ(zaehle(log(), "ohne Zeitangabe"), 1);
}

TEST_F(Kurszeilen, Positionen) {
    M::Optionen.KontenDatenAufzeichnen = true;
    // An empty NAME and a missing one both fall back to SYMBOLS, so the two lines share one pseudo
    // title, FDAX. The fields may come in either order.
    hand.empfange(
        "NP|NAME=|NETPOS=3|ACCOUNT=U1/2|SYMBOLS=FDAX\nNP|SYMBOLS=FDAX|NETPOS=-2|ACCOUNT=U1/2\n");
    // The slash in the account U1/2 becomes a hyphen, as it would otherwise name a subfolder. The
    // net position is stored as the price, sign included, with volume 0.
    const auto s = saetze(datei("FDAX@U1-2.VQX", "Kontodaten"));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Kurs, 3.f);
    EXPECT_EQ(s[1].Kurs, -2.f);
    EXPECT_EQ(s[0].Volumen, 0.f);
    EXPECT_EQ(M::Positionstitel.size(), 1u);
    EXPECT_TRUE(ansicht.eintraege.empty());
    EXPECT_EQ(logik.Kurszaehler, 0);
    // Not recorded while account data is off.
    M::Optionen.KontenDatenAufzeichnen = false;
    hand.empfange("NP|NAME=ES|NETPOS=1|ACCOUNT=U9\n");
    EXPECT_FALSE(dateiExistiert(datei("ES@U9.VQX", "Kontodaten")));
}

TEST_F(Kurszeilen, PositionstitelBegrenzt) {
    // A server that names ever new instruments: the pseudo titles stop at
    // their bound, said once; the positions already there go on.
    M::Optionen.KontenDatenAufzeichnen = true;
    std::string zeilen;
    // The loop runs to the bound inclusive, so it already sends one name too many. The line after
    // it adds another new name and then P0 again: two refusals must give one log entry, and P0
    // must end with two records.
    for (std::size_t i = 0; i <= M::HoechstePositionstitel; ++i)
        zeilen += "NP|NAME=P" + std::to_string(i) + "|NETPOS=1|ACCOUNT=K\n";
    hand.empfange(zeilen + "NP|NAME=P" + std::to_string(M::HoechstePositionstitel + 1) +
                  "|NETPOS=1|ACCOUNT=K\nNP|NAME=P0|NETPOS=2|ACCOUNT=K\n");
    EXPECT_EQ(M::Positionstitel.size(), M::HoechstePositionstitel);
    EXPECT_FALSE(dateiExistiert(
        datei("P" + std::to_string(M::HoechstePositionstitel) + "@K.VQX", "Kontodaten")));
    EXPECT_EQ(saetze(datei("P0@K.VQX", "Kontodaten")).size(), 2u);
    EXPECT_EQ(zaehle(log(), "Kontodaten: mehr als 1000 Positionen"), 1) << log();
}

TEST_F(Kurszeilen, AnkunftMitCrLfUndInStuecken) {
    titel("SAP", "ETR");
    hand.empfange("T|SYMBOL=SAP|EXCH");
    // The pieces break inside a field name and inside the time, whose parts 17 and 00000001000
    // join to 1700000001000. The unfinished rest has to be kept until its line end comes. The
    // carriage return must go as well, since the type compares exactly and "LAST\r" would not
    // match.
    hand.empfange(
        "ANGE=ETR|TIME=1700000000000|PRICE=1|SIZE=1|TYPE=LAST\r\nT|SYMBOL=SAP|EXCHANGE=ETR|TIME="
        "17");
    hand.empfange("00000001000|PRICE=2|SIZE=1|TYPE=LAST\r\n");
    EXPECT_EQ(saetze(datei("SAP@ETR.VQX")).size(), 2u);
}

TEST_F(Kurszeilen, FehlerUndInfozeilen) {
    // The text after TEXT= is logged without the key; a line lacking the key is logged with all
    // that follows E|.
    hand.empfange("E|TEXT=Symbol unbekannt\nE|anders\n");
    EXPECT_NE(log().find(": Symbol unbekannt\r\n"), std::string::npos);
    EXPECT_NE(log().find(": anders\r\n"), std::string::npos);
    // SI: logged, answered with the format; NPR only while account data is recorded.
    hand.empfange("SI|NAME=sino|REV=2.24\n");
    EXPECT_NE(log().find(": NAME=sino|REV=2.24\r\n"), std::string::npos);
    EXPECT_EQ(hand.gesendet(), std::vector<std::string>{"APIFORMAT|T=BARE|INST=SYMBOL\n"});
    M::Optionen.KontenDatenAufzeichnen = true;
    hand.empfange("SI|x\n");
    // The list holds everything sent so far, so the first answer appears again ahead of the two
    // new lines.
    EXPECT_EQ(hand.gesendet(),
              (std::vector<std::string>{"APIFORMAT|T=BARE|INST=SYMBOL\n",
                                        "APIFORMAT|T=BARE|INST=SYMBOL\n", "NPR|UPDATE=ON\n"}));
}

// Whatever values the platform sends for a known title, the evaluation
// neither crashes nor overflows (the sanitizer build runs this too).
TEST_F(Kurszeilen, BeliebigeWerte) {
    titel("SAP", "ETR");
    titel("EUR", "FX");
    std::mt19937 zufall(7);
    // Values around the limits: 9 and 10 for the rank, 2147483647 and 2147483648 for 32 bits, 1e38
    // and 3.5e38 on either side of the largest float, and 1e999 beyond a double.
    const std::string werte[] = {"0",     "-1",     "1",          "9",          "10",
                                 "1e999", "-1e999", "1e300",      "-1e300",     "nan",
                                 "inf",   "",       "2147483647", "2147483648", "-2147483648",
                                 "1.5",   "x",      "1e38",       "3.5e38"};
    const std::string typen[] = {"LAST", "BID", "ASK", "L2ASK", "L2BID", "VOL", ""};
    for (int runde = 0; runde < 300; ++runde) {
        std::string z =
            zufall() % 4 == 0 ? "NP|NAME=SAP|SYMBOLS=SAP|ACCOUNT=K/1" : "T|SYMBOL=SAP|EXCHANGE=ETR";
        // This can replace a position line chosen just before, so about one round in six stays NP.
        if (zufall() % 3 == 0) z = "T|SYMBOL=EUR|EXCHANGE=FX";
        // Each field is missing in about a quarter of the rounds, so absent and extreme values
        // meet in one line.
        for (const char* feld : {"TIME", "PRICE", "SIZE", "RANK", "NETPOS"})
            if (zufall() % 4 != 0)
                z += std::string("|") + feld + "=" + werte[zufall() % std::size(werte)];
        z += "|TYPE=" + typen[zufall() % std::size(typen)];
        // Goes through the choice by line kind, as NP and T lines are mixed here.
        logik.VerarbeiteZeile(z);
    }
    SUCCEED();
}
