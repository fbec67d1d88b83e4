// The sino protocol: framing of the line stream, the field reader, the lines
// rec_dave sends (byte for byte) and the conversion of the server's time.
#include "dave/protokoll.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

using namespace vqx;
using namespace vqx::dave;

namespace {

std::vector<std::string> zeilen(Zeilenrahmen& r, const std::vector<std::string>& ankuenfte) {
    std::vector<std::string> z;
    for (const auto& a : ankuenfte) r.fuettere(a, [&](std::string_view s) { z.emplace_back(s); });
    return z;
}

}  // namespace

TEST(Zeilenrahmen, Ankuenfte) {
    struct Fall {
        const char* name;
        std::vector<std::string> ankuenfte;
        std::vector<std::string> erwartet;
        std::string rest;
    };
    const std::vector<Fall> faelle = {
        {"ohne Zeilenvorschub bleibt alles liegen", {"T|SYMBOL=SAP|EXCH"}, {}, "T|SYMBOL=SAP|EXCH"},
        {"der Rest kommt vor die nächste Ankunft",
         {"T|SYMBOL=SAP|EXCH", "ANGE=ETR|TYPE=LAST\n"},
         {"T|SYMBOL=SAP|EXCHANGE=ETR|TYPE=LAST"},
         ""},
        {"drei Zeilen in einer Ankunft", {"a\nb\nc\n"}, {"a", "b", "c"}, ""},
        {"zwei ganze und ein angefangenes Stück", {"a\nb\nc"}, {"a", "b"}, "c"},
        {"CR LF", {"T|A=1\r\nT|B=2\r\n"}, {"T|A=1", "T|B=2"}, ""},
        {"CR am Ende einer zusammengesetzten Zeile", {"T|A=1\r", "\nx"}, {"T|A=1"}, "x"},
        {"leere Zeilen werden weitergereicht", {"\n\n"}, {"", ""}, ""},
        {"Zeilenvorschub allein als Ankunft", {"abc", "\n"}, {"abc"}, ""},
    };
    for (const auto& f : faelle) {
        Zeilenrahmen r;
        EXPECT_EQ(zeilen(r, f.ankuenfte), f.erwartet) << f.name;
        EXPECT_EQ(r.rest(), f.rest) << f.name;
    }
}

TEST(Zeilenrahmen, UeberlangeZeileFaelltGanzWeg) {
    Zeilenrahmen r;
    const std::string lang(kMaxZeile, 'x');
    // Without a line feed the carry-over would grow without end.
    auto z = zeilen(r, {lang, lang, "noch dieselbe Zeile\nT|ok=1\n"});
    EXPECT_EQ(z, std::vector<std::string>{"T|ok=1"});
    EXPECT_TRUE(r.rest().empty());
    // One that arrives whole is dropped too; the next line is not.
    z = zeilen(r, {lang + "y\nT|danach=1\n"});
    EXPECT_EQ(z, std::vector<std::string>{"T|danach=1"});
}

TEST(Zeilenrahmen, ZufaelligeTeilungGibtDieselbenZeilen) {
    const std::string strom =
        "T|SYMBOL=SAP|EXCHANGE=ETR|PRICE=101.5|TYPE=LAST\r\nNP|NAME=x\n\nE|TEXT=a\nSI|b\n";
    std::mt19937 zufall(7);
    for (int runde = 0; runde < 200; ++runde) {
        Zeilenrahmen r;
        std::vector<std::string> ankuenfte;
        for (std::size_t p = 0; p < strom.size();) {
            const std::size_t n = 1 + zufall() % 9;
            ankuenfte.push_back(strom.substr(p, n));
            p += n;
        }
        EXPECT_EQ(zeilen(r, ankuenfte),
                  (std::vector<std::string>{"T|SYMBOL=SAP|EXCHANGE=ETR|PRICE=101.5|TYPE=LAST",
                                            "NP|NAME=x", "", "E|TEXT=a", "SI|b"}));
    }
}

TEST(Kurszeile, SchluesselNurAmFeldanfang) {
    // "RANK" inside "EXCHANGE=FRANKFURT" is no rank.
    Kurszeile z;
    ASSERT_TRUE(leseKurszeile("T|EXCHANGE=FRANKFURT|SYMBOL=SAP|TYPE=L2BID|PRICE=5", z));
    EXPECT_EQ(z.Exchange, "FRANKFURT");
    EXPECT_EQ(z.Rank, -1);

    Kurszeile k;
    ASSERT_TRUE(leseKurszeile("T|XSYMBOL=falsch|SYMBOL=SAP|symbol=klein|TYPE=LAST|XTYPE=BID", k));
    EXPECT_EQ(k.Symbol, "SAP");
    EXPECT_EQ(k.Type, "LAST");
}

TEST(Kurszeile, Felder) {
    struct Fall {
        const char* zeile;
        bool ok;
        std::string symbol, exchange, typ;
        double time;
        bool timeGesetzt;
        float price, size;
        std::int32_t rank;
    };
    const std::vector<Fall> faelle = {
        {"T|EXCHANGE=ETR|SYMBOL=SAP|TIME=1700000000000|PRICE=101.5|SIZE=200|TYPE=LAST", true, "SAP",
         "ETR", "LAST", 1.7e12, true, 101.5f, 200.f, -1},
        {"T|TYPE=ASK|SIZE=3|PRICE=7.25|SYMBOL=B|EXCHANGE=X", true, "B", "X", "ASK", 0, false, 7.25f,
         3.f, -1},
        {"T|SYMBOL=A|SYMBOL=B|EXCHANGE=X", true, "B", "X", "", 0, false, 0, 0, -1},
        {"T|SYMBOL=A|RANK=3|TYPE=L2BID", true, "A", "", "L2BID", 0, false, 0, 0, 3},
        {"T|SYMBOL=A|RANK=|TYPE=L2BID", true, "A", "", "L2BID", 0, false, 0, 0, -1},
        {"T|SYMBOL=A|RANK=2.5", true, "A", "", "", 0, false, 0, 0, 2},
        {"T|SYMBOL=A|RANK=3.5", true, "A", "", "", 0, false, 0, 0, 4},
        {"T|SYMBOL=A|PRICE=abc|SIZE=12x", true, "A", "", "", 0, false, 0, 12.f, -1},
        {"T|SYMBOL=A|TIME=", true, "A", "", "", 0, false, 0, 0, -1},
        {"T|SYMBOL=A|PRICE=1e39", false, "A", "", "", 0, false, 0, 0, -1},
        {"T|SYMBOL=A|TIME=1e999", false, "A", "", "", 0, false, 0, 0, -1},
        {"T|SYMBOL=A|RANK=3000000000", false, "A", "", "", 0, false, 0, 0, -1},
        {"T|||SYMBOL=|=|EXCHANGE", true, "", "", "", 0, false, 0, 0, -1},
        // The platform's own order, then a key again or a field out of it.
        {"T|EXCHANGE=X|SYMBOL=A|TIME=2000|PRICE=1.5|SIZE=2|RANK=4|TYPE=BID|SYMBOL=B", true, "B",
         "X", "BID", 2000, true, 1.5f, 2.f, 4},
        {"T|EXCHANGE=X|SYMBOL=A|PRICE=5|TIME=7|SIZE=1|EXCHANGE=Y", true, "A", "Y", "", 7, true,
         5.f, 1.f, -1},
        {"T|EXCHANGE=X|SYMBOL=A|TIME=7|PRICE=1e39", false, "A", "X", "", 7, true, 0, 0, -1},
    };
    for (const auto& f : faelle) {
        Kurszeile z;
        EXPECT_EQ(leseKurszeile(f.zeile, z), f.ok) << f.zeile;
        if (!f.ok) continue;
        EXPECT_EQ(z.Symbol, f.symbol) << f.zeile;
        EXPECT_EQ(z.Exchange, f.exchange) << f.zeile;
        EXPECT_EQ(z.Type, f.typ) << f.zeile;
        EXPECT_EQ(z.Time, f.time) << f.zeile;
        EXPECT_EQ(z.TimeGesetzt, f.timeGesetzt) << f.zeile;
        EXPECT_EQ(z.Price, f.price) << f.zeile;
        EXPECT_EQ(z.Size, f.size) << f.zeile;
        EXPECT_EQ(z.Rank, f.rank) << f.zeile;
    }
}

TEST(Kurszeile, PunktAuchUnterDeutschemGebietsschema) {
    // The process locale (Qt sets it from the environment) never changes the reading.
    const char* vorher = std::setlocale(LC_NUMERIC, nullptr);
    const std::string alt = vorher ? vorher : "C";
    // Where a German locale is installed it is in force here.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "de_DE");
    Kurszeile z;
    ASSERT_TRUE(leseKurszeile("T|PRICE=12.5|SIZE=0.25", z));
    std::setlocale(LC_NUMERIC, alt.c_str());
    EXPECT_EQ(z.Price, 12.5f);
    EXPECT_EQ(z.Size, 0.25f);
}

// The hot paths read a line in place: the texts are views into it, still
// Windows-1252, the numbers as the owning reader reads them.
TEST(Kurszeile, FelderAlsSichtInDieZeile) {
    const std::string zeile = "T|EXCHANGE=B\xD6RSE|SYMBOL=SAP|TIME=1500|PRICE=12.5|SIZE=3|TYPE=LAST|RANK=2";
    Kurszeilenfelder f;
    ASSERT_TRUE(leseKurszeile(zeile, f));
    EXPECT_EQ(f.Symbol, "SAP");
    EXPECT_EQ(f.Type, "LAST");
    EXPECT_GE(f.Symbol.data(), zeile.data());
    EXPECT_LT(f.Symbol.data(), zeile.data() + zeile.size());
    EXPECT_TRUE(hatAnsiZeichen(f.Exchange));
    EXPECT_FALSE(hatAnsiZeichen(f.Symbol));
    EXPECT_EQ(alsText(f.Exchange), "B\u00D6RSE");
    EXPECT_EQ(f.Time, 1500);
    EXPECT_EQ(f.Price, 12.5f);
    EXPECT_EQ(f.Size, 3.0f);
    EXPECT_EQ(f.Rank, 2);
    Kurszeilenfelder ohne;
    ASSERT_TRUE(leseKurszeile("T|PRICE=1", ohne));
    EXPECT_TRUE(ohne.Symbol.empty());
    EXPECT_FALSE(ohne.TimeGesetzt);
    EXPECT_FALSE(leseKurszeile("T|PRICE=1e999", ohne));
}

TEST(Kurszeile, AnsiWirdUtf8) {
    Kurszeile z;
    ASSERT_TRUE(leseKurszeile("T|SYMBOL=M\xFCnchen|EXCHANGE=B\xD6RSE", z));
    EXPECT_EQ(z.Symbol, "M\xC3\xBCnchen");
    EXPECT_EQ(z.Exchange, "B\xC3\x96RSE");
}

TEST(Positionszeile, Felder) {
    Positionszeile p;
    ASSERT_TRUE(lesePositionszeile("NP|NAME=|NETPOS=2.5|ACCOUNT=U1/2|SYMBOLS=FDAX", p));
    EXPECT_EQ(p.Name, "FDAX");  // an empty name falls back to SYMBOLS
    EXPECT_EQ(p.NetPos, 2);
    EXPECT_EQ(p.Account, "U1/2");
    Positionszeile q;
    ASSERT_TRUE(lesePositionszeile("NP|SYMBOLS=X|NAME=DAX Future|NETPOS=-3", q));
    EXPECT_EQ(q.Name, "DAX Future");
    EXPECT_EQ(q.NetPos, -3);
    Positionszeile r;
    EXPECT_FALSE(lesePositionszeile("NP|NAME=A|NETPOS=1e12", r));
}

TEST(Fehlerzeile, Texte) {
    const std::vector<std::pair<const char*, const char*>> faelle = {
        {"E|TEXT=Symbol unbekannt", "Symbol unbekannt"},
        {"E|Verbindung verweigert", "Verbindung verweigert"},
        {"E|CODE=17|TEXT=Kein Abo", "Kein Abo"},
        {"E|TEXT=a TEXT=b", "a TEXT=b"},
        {"E|", ""},
    };
    for (const auto& [zeile, text] : faelle) EXPECT_EQ(fehlertext(zeile), text) << zeile;
    EXPECT_EQ(infotext("SI|NAME=sino|REV=2.24"), "NAME=sino|REV=2.24");
}

TEST(Zeilentypen, Erkennung) {
    EXPECT_TRUE(istKurszeile("T|SYMBOL=A"));
    EXPECT_FALSE(istKurszeile("T"));
    EXPECT_FALSE(istKurszeile("TX|"));
    EXPECT_TRUE(istPositionszeile("NP|NAME=A"));
    EXPECT_FALSE(istPositionszeile("NPR|UPDATE=ON"));
    EXPECT_TRUE(istFehlerzeile("E|TEXT=a"));
    EXPECT_TRUE(istInfozeile("SI|x"));
    EXPECT_FALSE(istInfozeile("SI"));
    EXPECT_FALSE(istKurszeile(""));
}

TEST(Gesendet, ZeilenBytegenau) {
    EXPECT_EQ(ciZeile(kRevRealtime, kNameRealtime), "CI|REV=2.24|NAME=Kelmoran-VQX\n");
    EXPECT_EQ(apiformatZeile(), "APIFORMAT|T=BARE|INST=SYMBOL\n");
    EXPECT_EQ(nprZeile(true), "NPR|UPDATE=ON\n");
    EXPECT_EQ(nprZeile(false), "NPR|UPDATE=OFF\n");
    EXPECT_EQ(qtsZeile("SAP", "ETR", "L2"), "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=L2\n");
    EXPECT_EQ(qtsZeile("EUR/USD", "IDEALPRO", "ALL"),
              "QTS|SYMBOL=EUR/USD|EXCHANGE=IDEALPRO|MODE=ALL\n");
    EXPECT_EQ(qtsZeile("SAP", "ETR", "OFF"), "QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=OFF\n");
}

TEST(Gesendet, WerteDieDieZeileSprengen) {
    // The protocol has no escaping: such a value would smuggle in a field or a line.
    for (const char* wert : {"A|MODE=OFF", "A\r", "A\nQTS|SYMBOL=B", "|"}) {
        EXPECT_FALSE(qtsZeile(wert, "ETR", "LTO")) << wert;
        EXPECT_FALSE(qtsZeile("SAP", wert, "LTO")) << wert;
    }
    EXPECT_TRUE(qtsZeile("S&P 500", "CBOE", "LTO"));
}

TEST(Zeit, MillisekundenAufGanzeSekundenHalbZurGeraden) {
    const double epoche = oleDatum(1970, 1, 1);
    const std::vector<std::pair<double, int>> faelle = {
        {1500, 2},   {2500, 2},   {3500, 4},   {499, 0},     {501, 1},    {-1500, -2},
        {-2500, -2}, {-501, -1},  {-499, 0},   {1500.25, 2}, {2499.9, 2}, {999.5, 1}};
    for (const auto& [ms, sekunden] : faelle)
        EXPECT_DOUBLE_EQ(oleAusMillisekunden(ms), epoche + sekunden / 86400.0) << ms;
    const Datumsteile t = teileAusOle(oleAusMillisekunden(1700000000000.0));
    EXPECT_EQ((std::vector<int>{t.jahr, t.monat, t.tag, t.stunde, t.minute, t.sekunde}),
              (std::vector<int>{2023, 11, 14, 22, 13, 20}));
}

// Each stamp in the offset of its own moment: the seconds around both
// changes of the clock (Europe/Berlin) read as the local time they had.
TEST(Zeit, OrtszeitImVersatzIhresAugenblicks) {
    const struct {
        long long ms;
        const char* ortszeit;
    } faelle[] = {
        {1774745999000LL, "29.03.2026 01:59:59"},  // spring: the last second of winter time
        {1774746000000LL, "29.03.2026 03:00:00"},
        {1774746000499LL, "29.03.2026 03:00:00"},
        {1774746000500LL, "29.03.2026 03:00:00"},  // halves to the even second
        {1792889999000LL, "25.10.2026 02:59:59"},  // autumn: the first pass's last second
        {1792889999600LL, "25.10.2026 02:00:00"},  // rounded into the second pass
        {1792890000000LL, "25.10.2026 02:00:00"},
        {1792893600000LL, "25.10.2026 03:00:00"},
        {1794610799000LL, "13.11.2026 23:59:59"},
        {1794610800000LL, "14.11.2026"},  // midnight, written without its time
    };
    for (const auto& f : faelle)
        EXPECT_EQ(datumZeitText(ortszeitAusMillisekunden(static_cast<double>(f.ms))), f.ortszeit) << f.ms;
    // A whole history of the autumn night read line by line: two passes of the hour.
    EXPECT_DOUBLE_EQ(ortszeitAusMillisekunden(1792886400000.0), ortszeitAusMillisekunden(1792890000000.0));
}

// A request as local text names one instant at or before the start asked
// for, whatever reading the platform takes of its text.
TEST(Zeit, AnfragestartNenntEinenAugenblick) {
    const double herbst = oleDatum(2026, 10, 25), fruehling = oleDatum(2026, 3, 29);
    const struct {
        double start;
        const char* gefragt;
        long long ms;
    } faelle[] = {
        {herbst + oleZeit(1, 30, 0), "25.10.2026 01:30:00", 1792884600000LL},
        {herbst + oleZeit(1, 59, 59), "25.10.2026 01:59:59", 1792886399000LL},
        {herbst + oleZeit(2, 0, 0), "25.10.2026 01:59:59", 1792886399000LL},  // both passes
        {herbst + oleZeit(2, 47, 13), "25.10.2026 01:59:59", 1792886399000LL},
        {herbst + oleZeit(3, 0, 0), "25.10.2026 03:00:00", 1792893600000LL},
        {fruehling + oleZeit(2, 30, 0), "29.03.2026 01:30:00", 1774744200000LL},  // skipped
        {fruehling + oleZeit(3, 0, 0), "29.03.2026 03:00:00", 1774746000000LL},
        {fruehling + oleZeit(1, 59, 59) + 0.4 / 86400, "29.03.2026 01:59:59", 1774745999000LL},
    };
    for (const auto& f : faelle) {
        const Anfragestart a = AnfragestartFuer(f.start);
        EXPECT_EQ(datumZeitText(a.ole), f.gefragt) << datumZeitText(f.start);
        EXPECT_EQ(a.ms, f.ms) << datumZeitText(f.start);
        EXPECT_EQ(wiederholteSekunden(a.ole), 0) << datumZeitText(f.start);
    }
}

// Whatever arrives, the reader neither crashes nor reads outside the line
// (the sanitizer build runs this too).
TEST(Zeilenrahmen, BeliebigeBytes) {
    std::mt19937 zufall(11);
    const std::string stuecke[] = {
        "T|",      "NP|",    "E|",    "SI|", "SYMBOL=", "EXCHANGE=",
        "RANK=",   "PRICE=", "1e999", "|",   "\n",      "\r",
        "=",       "TEXT=",  "-",     ".",   "\xFF",    std::string(1, '\0'),
        "NETPOS=", "9"};
    for (int runde = 0; runde < 2000; ++runde) {
        std::string daten;
        const int n = static_cast<int>(zufall() % 40);
        for (int i = 0; i < n; ++i) daten += stuecke[zufall() % std::size(stuecke)];
        Zeilenrahmen r;
        r.fuettere(daten, [](std::string_view z) {
            Kurszeile k;
            Positionszeile p;
            (void)leseKurszeile(z, k);
            (void)lesePositionszeile(z, p);
            (void)fehlertext(z);
            (void)infotext(z);
        });
    }
}

// The quote lines' quick path for plain decimals reads every number exactly
// as the general reader does (which takes over for everything else).
TEST(Kurszeile, ZahlenWieDerAllgemeineLeser) {
    std::vector<std::string> werte = {"101.25",
                                      "-3",
                                      "0.1",
                                      "1700000000000",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "123456789012345678901",
                                      "1.5e3",
                                      "2D2",
                                      "12.5abc",
                                      ".5",
                                      "-.5",
                                      "1.",
                                      "00012.50",
                                      "0.30000000000000004",
                                      "1.2.3",
                                      "-",
                                      "+7",
                                      " 8",
                                      "&H10",
                                      "0.0000000000000000000001",
                                      "nan",
                                      "-nan",
                                      "inf",
                                      "-Infinity"};
    std::mt19937_64 zufall(5);
    for (int i = 0; i < 2000; ++i) {
        const std::string ganz = std::to_string(zufall() % 100000000000000ULL);
        const std::size_t punkt = zufall() % (ganz.size() + 1);
        werte.push_back((i % 3 == 0 ? "-" : "") + ganz.substr(0, punkt) + "." + ganz.substr(punkt));
    }
    // At the line's end and before another field (where the reader takes
    // eight bytes at a time).
    // Alone, and in the platform's order of fields.
    for (const auto& w : werte)
        for (const std::string danach : {"", "|SIZE=7|TYPE=LAST", "|PRICE=2|SIZE=7"}) {
            Kurszeile z;
            const std::string vorn = danach == "|PRICE=2|SIZE=7" ? "T|EXCHANGE=E|SYMBOL=S|TIME=" : "T|TIME=";
            ASSERT_TRUE(leseKurszeile(vorn + w + danach, z)) << w;
            EXPECT_EQ(z.Time, zahlAmAnfang(w)) << w << danach;
            EXPECT_EQ(z.Size, danach.empty() ? 0.f : 7.f) << w << danach;
        }
    // Prices and sizes are floats: the general reader's double rounded to a
    // float, in the platform's order of fields too, also around 2^24 where
    // a float stops holding every whole number.
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t n = i < 6 ? 16777214 + static_cast<std::uint64_t>(i) : zufall() % 40000000;
        std::string ziffern = std::to_string(n);
        const std::size_t stellen = 1 + zufall() % 7;
        if (ziffern.size() <= stellen) ziffern.insert(0, stellen - ziffern.size() + 1, '0');
        werte.push_back(ziffern.substr(0, ziffern.size() - stellen) + "." + ziffern.substr(ziffern.size() - stellen));
    }
    for (const auto& w : werte) {
        const double d = zahlAmAnfang(w);
        if (!(std::fabs(d) <= std::numeric_limits<float>::max())) continue;
        Kurszeile z;
        ASSERT_TRUE(leseKurszeile("T|EXCHANGE=E|SYMBOL=S|TIME=1|PRICE=" + w + "|SIZE=" + w, z)) << w;
        EXPECT_EQ(z.Price, static_cast<float>(d)) << w;
        EXPECT_EQ(z.Size, static_cast<float>(d)) << w;
    }
}
