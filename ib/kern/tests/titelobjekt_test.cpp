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
    for (int k : {-220, -100, 0, 20}) {
        EXPECT_FALSE(t.KonsistenzGecheckt(k));
        t.setzeKonsistenzGecheckt(k, true);
    }
    EXPECT_FALSE(t.KonsistenzGecheckt(1));
    EXPECT_FALSE(t.KonsistenzGecheckt(-101));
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
    t.setzeAktiv(true);
    EXPECT_EQ(t.VorigerLast, Leerwert);
    EXPECT_EQ(t.VorigerBid, Leerwert);
    EXPECT_EQ(t.VorigesMDVorzeichen, 0);
    EXPECT_EQ(t.LastPrice, 100);
}

TEST(Titelobjekt, TitleInfo) {
    EXPECT_EQ(daxFuture().GetTitelInfo(), "Underlying: DAX,FUT,EUREX,EUR,202603,0,,EUR,1");
    clTitelobjekt lokal = daxFuture();
    lokal.IstLokalesSymbol = true;
    lokal.Basispreis = 12.5;
    EXPECT_EQ(lokal.GetTitelInfo(), "Lokales Symbol: DAX,FUT,EUREX,EUR");
    clTitelobjekt option = daxFuture();
    option.Basispreis = 18250.5;
    option.Ausübungsrecht = "Call";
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
    EXPECT_TRUE(p[17].istLeer());
    EXPECT_EQ(p[15][2].typ(), Wert::Typ::Ganz16);
    EXPECT_TRUE(p[15][1][2].alsBool());  // UseGesamtVol is saved...

    clTitelobjekt b;
    b.ReadAllPara(p);
    EXPECT_FALSE(b.UseGesamtVol);  // ...but never loaded
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.AccountName, "");
    EXPECT_TRUE(b.WriteAllPara()[15][1][2].alsBool() == false);
    b.UseGesamtVol = true;
    b.id = 7;
    b.AccountName = "U1";
    EXPECT_TRUE(b.WriteAllPara() == p);
    EXPECT_TRUE(b.Aktiv());
    EXPECT_EQ(b.VorigerLast, Leerwert);
}

TEST(Titelobjekt, ShortParameterArrays) {
    Wert voll = daxFuture().WriteAllPara();
    voll[15][0] = Wert::doppel(0.5);
    voll[15][2] = Wert::ganz16(3);

    // 15 elements: loads 0..14, fails at 15 with the defaults of step 2 in place.
    Wert kurz = Wert::feld(0, 15);
    for (int i = 0; i <= 14; ++i) kurz[i] = voll[i];
    clTitelobjekt a;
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
    const Fall faelle[] = {
        {nan, 0, 0},     {inf, 0, 0},          {-inf, 0, 0},        {1e300, 0, 0},
        {1.5, 0, 1.5},   {-1.0, -1.0, -1.0},   {0.375, 0.375, 0.375}, {-0.37, -0.37, -0.37},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.gespeichert);
        Wert p = daxFuture().WriteAllPara();
        p[12] = Wert::doppel(f.gespeichert);
        p[15][0] = Wert::doppel(f.gespeichert);
        p[15][2] = Wert::ganz16(3);
        clTitelobjekt t;
        t.ReadAllPara(p);
        EXPECT_EQ(t.ZeitKorrektur, f.zeitKorrektur);
        EXPECT_EQ(t.StartZeit, f.startZeit);
        EXPECT_EQ(t.BackfillPrioritaet, 3);
    }
}

namespace {
constexpr double Sekunde = 1.0 / 86400.0;
// Tuesday, 15 December 2026, 12:00:00: the subscription's second.
double aboSekunde() { return oleDatum(2026, 12, 15) + oleZeit(12, 0, 0); }
// The clock `ms` milliseconds after the subscription's second began.
void stelle(StellbareUhr& uhr, int ms) { uhr.setzeLokal(aboSekunde() + ms / 86400000.0); }
}  // namespace

// Where the live stream takes over: the second after the one whose last
// delivery came closest to its end, among the subscription's first 32
// seconds that are over; plus the title's time correction.
TEST(Titelobjekt, DerLiveStromUebernimmtNachDerSpaetestenLieferungVorEinerSekundengrenze) {
    struct Fall {
        const char* name;
        std::vector<std::pair<int, int>> eingaenge;  // ticks: second from the subscription's, millisecond in it
        int jetzt;                                   // ms after the subscription's second began
        int nach;                                    // the chosen second follows this one
    } faelle[] = {
        {"a delivery late in a later second", {{0, 800}, {1, 600}, {2, 990}, {3, 700}}, 4100, 2},
        {"the last delivery of a second counts", {{0, 950}, {1, 990}, {1, 998}, {2, 999}, {2, 999}}, 3000, 2},
        {"a second without a delivery is the farthest", {{1, 10}}, 3000, 1},
        {"no delivery at all", {}, 5000, 0},
        {"ties: the earliest", {{0, 950}, {1, 950}, {2, 950}}, 3000, 0},
        {"ties after the subscription's second", {{0, 400}, {1, 700}, {2, 700}}, 3000, 1},
        {"a second not over yet is not taken", {{0, 700}, {1, 999}}, 1999, 0},
        {"once it is over it is", {{0, 700}, {1, 999}}, 2000, 1},
        {"no second over yet", {{0, 900}}, 999, 0},
        {"only the first 32 seconds", {{0, 500}, {31, 900}, {32, 999}, {40, 999}}, 60000, 31},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        StellbareUhr uhr;
        UhrEinsetzen eingesetzt(uhr);
        clTitelobjekt t;
        t.ZeitKorrektur = 2 * Sekunde;
        stelle(uhr, 300);
        t.Abonniert();
        EXPECT_NEAR(t.LiveAb, aboSekunde() + 3 * Sekunde, 1e-9);
        for (const auto& [sekunde, ms] : f.eingaenge) {
            stelle(uhr, sekunde * 1000 + ms);
            t.MerkeEingang(uhr.jetzt());
        }
        stelle(uhr, f.jetzt);
        EXPECT_NEAR(WaehleLiveAb(t), aboSekunde() + (f.nach + 1) * Sekunde + t.ZeitKorrektur, 1e-9);
        EXPECT_EQ(t.LiveAb, WaehleLiveAb(t));
    }
}

// One choice for a subscription: later deliveries do not move it; a new
// subscription chooses anew, without the deliveries of the one before; a
// title not subscribed has no moment.
TEST(Titelobjekt, EineWahlJeAbo) {
    StellbareUhr uhr;
    UhrEinsetzen eingesetzt(uhr);
    clTitelobjekt t;
    EXPECT_EQ(WaehleLiveAb(t), 0);
    stelle(uhr, 300);
    t.Abonniert();
    stelle(uhr, 1990);
    t.MerkeEingang(uhr.jetzt());
    stelle(uhr, 3000);
    const double k = WaehleLiveAb(t);
    EXPECT_NEAR(k, aboSekunde() + 2 * Sekunde, 1e-9);
    stelle(uhr, 2999);
    t.MerkeEingang(uhr.jetzt());
    stelle(uhr, 5000);
    EXPECT_EQ(WaehleLiveAb(t), k);

    // Subscribed again a second later: the deliveries kept for the last
    // subscription, late in its seconds, do not count for this one.
    stelle(uhr, 1100);
    t.Abonniert();
    stelle(uhr, 2500);
    t.MerkeEingang(uhr.jetzt());
    stelle(uhr, 4000);
    EXPECT_NEAR(WaehleLiveAb(t), aboSekunde() + 3 * Sekunde, 1e-9);

    t.LiveAb = 0;  // the subscription ended
    EXPECT_EQ(WaehleLiveAb(t), 0);
}
