/*
 * Drives a title through its public face and checks what survives each change of state. The
 * parameter tests take the array from WriteAllPara, often alter or shorten it, and feed it to a
 * fresh title through ReadAllPara, so defaults and loaded values can be told apart. The state
 * tests set live values first and then switch the title off or end its subscription, since only a
 * value that was there can show a reset. No test needs another's result; each builds its own
 * titles.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "ib/kern/titelobjekt.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

using namespace vqx;

namespace {
// Leaves the strike at 0 and the right empty, so a description built from it holds "0,," between
// expiry and the second currency. The title is also inactive with id 0; tests that need more set
// it themselves.
clTitelobjekt daxFuture() {
    clTitelobjekt t;
    t.Symbol = "DAX";
    t.Börsenplatz = "EUREX";
    t.Typ = "FUT";
    t.Laufzeit = "202603";
    t.Währung = "EUR";
    t.Multiplikator = "1";
    t.Katalog = "Futures";
    return t;
}
}  // namespace

TEST(Titelobjekt, CheckFlagsHaveOneEntryPerKindAndRefuseOthers) {
    clTitelobjekt t;
    // The four ends of the two accepted ranges, which sit in separate arrays: -220 maps to entry 0
    // and -100 to entry 120 of the lower one, 0 and 20 to the first and last entry of the other.
    for (int k : {-220, -100, 0, 20}) {
        EXPECT_FALSE(t.KonsistenzGecheckt(k));
        t.setzeKonsistenzGecheckt(k, true);
    }
    // Neighbours of flags just set must still read false, which shows that no two of these kinds
    // share an entry.
    EXPECT_FALSE(t.KonsistenzGecheckt(1));
    EXPECT_FALSE(t.KonsistenzGecheckt(-101));
    // One step past a range's end each: the setter throws, while the pointer form answers nullptr
    // and leaves the decision to its caller.
    for (int k : {21, -99, -221}) {
        EXPECT_THROW(t.setzeKonsistenzGecheckt(k, true), Laufzeitfehler);
        EXPECT_EQ(t.KonsistenzFlag(k), nullptr);
    }
    EXPECT_TRUE(t.KonsistenzGecheckt(-220) && t.KonsistenzGecheckt(20));
}

TEST(Titelobjekt, SwitchingOffResetsThePreviousPricesOnly) {
    clTitelobjekt t;
    t.setzeAktiv(true);
    t.LastPrice = 100;
    t.VorigerLast = 99;
    t.VorigerBid = 98;
    t.VorigesMDVorzeichen = -1;
    t.setzeAktiv(false);
    // Switching on only sets the flag. The empty previous prices below therefore come from the
    // switch-off, and nothing brings the old ones back.
    t.setzeAktiv(true);
    EXPECT_EQ(t.VorigerLast, Leerwert);
    EXPECT_EQ(t.VorigerBid, Leerwert);
    EXPECT_EQ(t.VorigesMDVorzeichen, 0);
    EXPECT_EQ(t.LastPrice, 100);
}

TEST(Titelobjekt, TitleInfo) {
    EXPECT_EQ(daxFuture().GetTitelInfo(), "Underlying: DAX,FUT,EUREX,EUR,202603,0,,EUR,1");
    clTitelobjekt lokal = daxFuture();
    // A local symbol gets the short form even with a strike set: expiry, strike, right and
    // multiplier are left out.
    lokal.IstLokalesSymbol = true;
    lokal.Basispreis = 12.5;
    EXPECT_EQ(lokal.GetTitelInfo(), "Lokales Symbol: DAX,FUT,EUREX,EUR");
    clTitelobjekt option = daxFuture();
    option.Basispreis = 18250.5;
    option.Ausübungsrecht = "Call";
    // The strike is written with a decimal comma, so 18250.5 adds a comma of its own and the text
    // can't be split into fields by counting commas.
    EXPECT_EQ(option.GetTitelInfo(), "Underlying: DAX,FUT,EUREX,EUR,202603,18250,5,Call,EUR,1");
}

TEST(Titelobjekt, ParametersRoundTripExceptWhatIsNeverLoaded) {
    clTitelobjekt a = daxFuture();
    a.id = 7;
    a.Basispreis = 1.25;
    a.Ausübungsrecht = "Put";
    a.StartZeit = 0.375;
    a.IstLokalesSymbol = true;
    a.AccountName = "U1";
    a.BackfillPrioritaet = -5;
    a.BidAsk = a.UseMarkttiefe = a.NegativeWerteErlaubt = true;
    a.Dateiname = "DAX@EUREX_FUT_202603";
    a.Flags = 42;
    a.ZeitKorrektur = 1.0 / 86400;
    a.UseGesamtVol = true;
    a.DontUseGesamtVol = true;
    a.setzeAktiv(true);
    Wert p = a.WriteAllPara();
    ASSERT_EQ(p.untereGrenze(), 0);
    ASSERT_EQ(p.obereGrenze(), 17);
    // Element 17 is reserved in the array's size but never filled, so the upper bound is 17
    // although the last value stands at 16.
    EXPECT_TRUE(p[17].istLeer());
    EXPECT_EQ(p[15][2].typ(), Wert::Typ::Ganz16);
    EXPECT_TRUE(p[15][1][2].alsBool());  // UseGesamtVol is saved...

    clTitelobjekt b;
    b.ReadAllPara(p);
    EXPECT_FALSE(b.UseGesamtVol);  // ...but never loaded
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.AccountName, "");
    EXPECT_TRUE(b.WriteAllPara()[15][1][2].alsBool() == false);
    // Of these three only UseGesamtVol matters for the comparison: it is written to [15][1][2] but
    // not read back, so b would write false where p holds true. The id and the account name aren't
    // in the array at all.
    b.UseGesamtVol = true;
    b.id = 7;
    b.AccountName = "U1";
    EXPECT_TRUE(b.WriteAllPara() == p);
    EXPECT_TRUE(b.Aktiv());
    // Loading an active title sets the flag without touching the live prices, which stay at their
    // initial empty value.
    EXPECT_EQ(b.VorigerLast, Leerwert);
}

TEST(Titelobjekt, ShortParameterArrays) {
    Wert voll = daxFuture().WriteAllPara();
    // Values other than the defaults, so that a correction or priority that was loaded differs
    // from one left at 0.
    voll[15][0] = Wert::doppel(0.5);
    voll[15][2] = Wert::ganz16(3);

    // 15 elements: loads 0..14, fails at 15 with the defaults of step 2 in place.
    Wert kurz = Wert::feld(0, 15);
    for (int i = 0; i <= 14; ++i) kurz[i] = voll[i];
    clTitelobjekt a;
    // Set beforehand to prove that the loader clears both fields before it touches element 15;
    // otherwise "x" and true would outlive the exception.
    a.Multiplikator = "x";
    a.IstLokalesSymbol = true;
    EXPECT_THROW(a.ReadAllPara(kurz), Laufzeitfehler);
    EXPECT_EQ(a.Symbol, "DAX");
    EXPECT_EQ(a.Multiplikator, "");
    EXPECT_FALSE(a.IstLokalesSymbol);
    EXPECT_EQ(a.ZeitKorrektur, 0);
    EXPECT_EQ(a.BackfillPrioritaet, 0);
    EXPECT_FALSE(a.DontUseGesamtVol);

    // 17 elements load completely; element 15 with indexes 0 and 1 keeps the priority.
    Wert siebzehn = Wert::feld(0, 17);
    for (int i = 0; i <= 16; ++i) siebzehn[i] = voll[i];
    // An upper bound of 1 means the nested array has no priority. The 3 stored above is dropped
    // here, and b must keep its own 4 instead of falling to 0.
    siebzehn[15] = Wert::feld(0, {voll[15][0], voll[15][1]});
    clTitelobjekt b;
    b.BackfillPrioritaet = 4;
    EXPECT_NO_THROW(b.ReadAllPara(siebzehn));
    EXPECT_EQ(b.BackfillPrioritaet, 4);
    EXPECT_EQ(b.ZeitKorrektur, 0.5);
    EXPECT_EQ(b.Multiplikator, "1");
}

// A stored time correction or start time that cannot be one (not a number,
// infinite, beyond a day or the date range) is damaged and reads as 0; the
// rest of the title loads.
TEST(Titelobjekt, UnbrauchbareZeitwerteLesenSichAlsNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Fall {
        double gespeichert, zeitKorrektur, startZeit;
    };
    // The same number goes into both places but is judged by different limits: 1.5 is more than a
    // day and so no correction, yet it is a valid date value and stays as the start time. Exactly
    // -1.0 is still accepted for both.
    const Fall faelle[] = {
        {nan, 0, 0},     {inf, 0, 0},          {-inf, 0, 0},        {1e300, 0, 0},
        {1.5, 0, 1.5},   {-1.0, -1.0, -1.0},   {0.375, 0.375, 0.375}, {-0.37, -0.37, -0.37},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.gespeichert);
        Wert p = daxFuture().WriteAllPara();
        p[12] = Wert::doppel(f.gespeichert);
        p[15][0] = Wert::doppel(f.gespeichert);
        // The priority follows the correction inside element 15, so reading 3 back proves that a
        // damaged correction doesn't stop the load.
        p[15][2] = Wert::ganz16(3);
        clTitelobjekt t;
        t.ReadAllPara(p);
        EXPECT_EQ(t.ZeitKorrektur, f.zeitKorrektur);
        EXPECT_EQ(t.StartZeit, f.startZeit);
        EXPECT_EQ(t.BackfillPrioritaet, 3);
    }
}

// What a subscription keeps for the back-fill (where each file's live
// records begin, its first trades, the clocks' offset) belongs to it alone:
// a new subscription, its end and the title switched off start afresh. Only
// the files a back-fill merges into have a junction.
TEST(Titelobjekt, EinAboBeginntOhneDasVorige) {
    const double zeit = oleDatum(2026, 12, 15) + oleZeit(12, 0, 0);
    const Tickdatensatz handel{zeit, 100, 5};
    // The three ways a subscription's data is dropped. The first calls Abonniert() with no
    // EndeAbo() before it, so starting anew has to clear the old state by itself.
    const std::vector<std::pair<const char*, void (*)(clTitelobjekt&)>> enden = {
        {"subscribed again", [](clTitelobjekt& t) { t.Abonniert(); }},
        {"the subscription ended", [](clTitelobjekt& t) { t.EndeAbo(); }},
        {"switched off", [](clTitelobjekt& t) { t.setzeAktiv(false); }},
    };
    for (const auto& [name, ende] : enden) {
        SCOPED_TRACE(name);
        clTitelobjekt t;
        t.setzeAktiv(true);
        t.MerkeLiveHandel(handel);  // not subscribed: not kept
        EXPECT_TRUE(t.LiveHandel().empty());
        t.Abonniert();
        EXPECT_TRUE(t.AboLaeuft());
        for (std::int32_t k : {1, 2, 3}) {
            ASSERT_NE(t.Naht(k), nullptr);
            // A copy for each junction keeps handel unchanged for the later calls, whatever
            // nimmLive does with its argument.
            auto h = handel;
            t.Naht(k)->nimmLive(h);
        }
        for (std::int32_t k : {0, 4, 5, -100}) EXPECT_EQ(t.Naht(k), nullptr);
        // Runs 513 times for a limit of 512: the last trade is dropped silently, and the first
        // ones are those kept.
        for (std::size_t i = 0; i <= clTitelobjekt::HoechsteLiveHandel; ++i) t.MerkeLiveHandel(handel);
        EXPECT_EQ(t.LiveHandel().size(), clTitelobjekt::HoechsteLiveHandel);
        t.Uhrversatz = 3;

        ende(t);
        for (std::int32_t k : {1, 2, 3}) EXPECT_EQ(t.Naht(k)->liveAb(), 0);
        EXPECT_TRUE(t.LiveHandel().empty());
        EXPECT_FALSE(t.Uhrversatz);
    }
}
