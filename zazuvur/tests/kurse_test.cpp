// clTitelObjekt: the quote updates of a title become trade, bid and ask ticks.
#include <chrono>
#include <limits>

#include "platform/fehler.h"
#include "testhilfe.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;
using namespace std::chrono_literals;
using api::sim::SimQuote;
using api::sim::SimSeite;
using api::sim::SimZeit;

namespace {

std::shared_ptr<SimZeit> kursUm(int h, int m, int s, int ms = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
    return std::make_shared<SimZeit>(h, m, s, ms, text);
}

SimSeite kursSeite(double preis, double groesse, std::shared_ptr<SimZeit> zeit, bool mitGroesse = true) {
    return {preis, groesse, true, mitGroesse, std::move(zeit)};
}

class Kurse : public zazuvurtest::ZazuvurTest {
  protected:
    void SetUp() override {
        ZazuvurTest::SetUp();
        titel("500000", "WKN1", true);
        objekt.SymbolNr = "500000";
        objekt.Handelsplatz = "ETR";
        objekt.Abonniert = true;
        objekt.BidAsk = true;
        // The source's time as the stream of the titles recording shows it:
        // the clock's, 10:00:00.
        M::Quellzeitlauf.nimm(heute(10, 0, 0), 0);
    }
    std::vector<Tickdatensatz> bezahlt() const { return saetze(datei("WKN1-CONSOR-ETR.VQX")); }
    std::vector<Tickdatensatz> geld() const { return saetze(datei("WKN1-G-CONSOR-ETR.VQX")); }
    std::vector<Tickdatensatz> brief() const { return saetze(datei("WKN1-B-CONSOR-ETR.VQX")); }
    double heute(int h, int m, int s) const { return oleDatum(2023, 11, 13) + oleZeit(h, m, s); }

    clTitelObjekt objekt;
};

// Counts what the evaluation reads of the bid and ask sides.
class KursSpion final : public api::Quote {
  public:
    explicit KursSpion(SimQuote q) : q_(std::move(q)) {}
    mutable int geldBrief = 0;
    double LastPrice() const override { return q_.LastPrice(); }
    bool HasLastPrice() const override { return q_.HasLastPrice(); }
    double LastSize() const override { return q_.LastSize(); }
    bool HasLastSize() const override { return q_.HasLastSize(); }
    std::shared_ptr<const api::TimeOfDay> LastTime() const override { return q_.LastTime(); }
    double BidPrice() const override { return ++geldBrief, q_.BidPrice(); }
    bool HasBidPrice() const override { return ++geldBrief, q_.HasBidPrice(); }
    double BidSize() const override { return ++geldBrief, q_.BidSize(); }
    bool HasBidSize() const override { return ++geldBrief, q_.HasBidSize(); }
    std::shared_ptr<const api::TimeOfDay> BidTime() const override { return ++geldBrief, q_.BidTime(); }
    double AskPrice() const override { return ++geldBrief, q_.AskPrice(); }
    bool HasAskPrice() const override { return ++geldBrief, q_.HasAskPrice(); }
    double AskSize() const override { return ++geldBrief, q_.AskSize(); }
    bool HasAskSize() const override { return ++geldBrief, q_.HasAskSize(); }
    std::shared_ptr<const api::TimeOfDay> AskTime() const override { return ++geldBrief, q_.AskTime(); }

  private:
    SimQuote q_;
};

}  // namespace

TEST_F(Kurse, ErsteAktualisierungZweiSekundenAltSchreibtNichts) {
    SimQuote q;
    q.last = kursSeite(10.5, 100, kursUm(9, 59, 58));
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    EXPECT_TRUE(bezahlt().empty());
    EXPECT_EQ(fenster.kurse, 0);
    EXPECT_TRUE(objekt.IstLive);
    EXPECT_FLOAT_EQ(objekt.UmsatzBezahlt, 100);

    objekt.RealtimeSubscription_OnQuoteUpdate(q);  // nothing changed
    q.last.groesse = 200;
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    ASSERT_EQ(bezahlt().size(), 1u);
    EXPECT_EQ(bezahlt()[0], (Tickdatensatz{heute(9, 59, 58), 10.5f, 200.0f}));
    EXPECT_EQ(fenster.kurse, 1);
}

TEST_F(Kurse, OhneHandelZuerstKeinGeldUndBrief) {
    SimQuote q;
    q.bid = kursSeite(10.0, 500, kursUm(10, 0, 0));
    q.ask = kursSeite(10.2, 700, kursUm(10, 0, 0));
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    EXPECT_TRUE(geld().empty());
    EXPECT_TRUE(brief().empty());

    q.bid.groesse = 600;  // the ask stays as it was
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    EXPECT_EQ(geld(), (std::vector<Tickdatensatz>{{heute(10, 0, 0), 10.0f, 600.0f}}));
    EXPECT_TRUE(brief().empty());
    EXPECT_TRUE(bezahlt().empty());
}

TEST_F(Kurse, HandelOhneGroesseNurBeiNeuerZeitMitVolumenNull) {
    SimQuote q;
    q.last = kursSeite(10.5, 100, kursUm(10, 0, 0));  // within a second of the source's time: live
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    ASSERT_EQ(bezahlt().size(), 1u);

    q.last.hatGroesse = false;
    q.last.preis = 10.6;
    objekt.RealtimeSubscription_OnQuoteUpdate(q);  // same time: nothing
    EXPECT_EQ(bezahlt().size(), 1u);
    q.last.zeit = kursUm(10, 0, 1);
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    ASSERT_EQ(bezahlt().size(), 2u);
    EXPECT_EQ(bezahlt()[1], (Tickdatensatz{heute(10, 0, 1), 10.6f, 0.0f}));
    EXPECT_FLOAT_EQ(objekt.UmsatzBezahlt, 100);
}

TEST_F(Kurse, OhneBidAskWirdGeldUndBriefNichtGelesen) {
    objekt.BidAsk = false;
    SimQuote q;
    q.last = kursSeite(10.5, 100, kursUm(10, 0, 0));
    q.bid = kursSeite(10.0, 500, kursUm(10, 0, 0));
    q.ask = kursSeite(10.2, 700, kursUm(10, 0, 0));
    KursSpion spion(q);
    objekt.RealtimeSubscription_OnQuoteUpdate(spion);
    objekt.RealtimeSubscription_OnQuoteUpdate(spion);
    EXPECT_EQ(spion.geldBrief, 0);
    EXPECT_EQ(bezahlt().size(), 1u);
}

TEST_F(Kurse, NachClearSubscriptionNichtsDanachGegenDieAltenWerte) {
    meldeAn();
    ASSERT_TRUE(objekt.InitSubscription("500000", "ETR"));
    SimQuote q;
    q.last = kursSeite(10.5, 100, kursUm(10, 0, 0));
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    ASSERT_EQ(bezahlt().size(), 1u);

    objekt.ClearSubscription();
    q.last.groesse = 300;
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    EXPECT_EQ(bezahlt().size(), 1u);
    EXPECT_FLOAT_EQ(objekt.UmsatzBezahlt, 100);

    const auto abo = objekt.RealtimeSubscription;
    ASSERT_TRUE(objekt.InitSubscription("500000", "ETR"));
    EXPECT_EQ(objekt.RealtimeSubscription, abo);  // the open one is reused
    objekt.RealtimeSubscription_OnQuoteUpdate(q);
    ASSERT_EQ(bezahlt().size(), 2u);
    EXPECT_FLOAT_EQ(bezahlt()[1].Volumen, 300);
}

TEST_F(Kurse, ZeittextDerKeineZeitIstBeendetDieAuswertung) {
    const std::string texte[] = {"", "abc", "25:61:00", std::string("\xff\x00\x01", 3),
                                 "12:00:00 Uhr"};
    for (const std::string& text : texte) {
        clTitelObjekt o;
        o.SymbolNr = "500000";
        o.Handelsplatz = "ETR";
        o.Abonniert = true;
        o.BidAsk = true;
        o.IstLive = true;
        SimQuote q;
        q.last = kursSeite(10.5, 100, std::make_shared<SimZeit>(10, 0, 0, 0, text));
        q.bid = kursSeite(10.0, 500, kursUm(10, 0, 0));
        o.RealtimeSubscription_OnQuoteUpdate(q);
        EXPECT_TRUE(o.IstLive);
        EXPECT_FLOAT_EQ(o.UmsatzBezahlt, 100);  // stored before the stamp was read
        EXPECT_EQ(o.ZeitGeld, 0);               // the bid side was not reached
    }
    EXPECT_TRUE(bezahlt().empty());
    EXPECT_TRUE(geld().empty());
}

TEST_F(Kurse, PreiseUndGroessenDieKeineZahlSindWerdenNichtAufgezeichnet) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Fall {
        double preis, groesse;
    } faelle[] = {{nan, 100}, {inf, 100}, {-inf, 100}, {1e300, 100}, {10.5, nan}, {10.5, inf}};
    objekt.IstLive = true;
    int sekunde = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(sekunde);
        SimQuote q;
        q.last = kursSeite(f.preis, f.groesse, kursUm(10, 0, sekunde));
        q.bid = kursSeite(f.preis, f.groesse, kursUm(10, 0, sekunde));
        q.ask = kursSeite(10.75, 20 + sekunde++, kursUm(10, 0, 0));
        objekt.RealtimeSubscription_OnQuoteUpdate(q);
        // The update ends at the value: no side after it is evaluated either.
        EXPECT_TRUE(bezahlt().empty() && geld().empty() && brief().empty());
        EXPECT_EQ(fenster.kurse, 0);
    }
    SimQuote gut;
    gut.last = kursSeite(10.5, 100, kursUm(10, 0, 30));
    objekt.RealtimeSubscription_OnQuoteUpdate(gut);
    ASSERT_EQ(bezahlt().size(), 1u);
    EXPECT_FLOAT_EQ(bezahlt()[0].Kurs, 10.5f);
}

// The first update of a title's new subscription carries the quote in
// force; it is written only when its trade lies within a second of the
// source's time now, as the stream of the titles already recording shows it
// (before any stream has shown it, this PC's clock stands in).
// This PC's clock has no say: minutes off the source's, it took a stale
// trade for new (it and the quote in force written again, the earlier run's
// records twice) and a new one for stale (lost where no back-fill runs), and
// read a trade before midnight a day away.
TEST_F(Kurse, DieErsteAktualisierungZaehltNachDerUhrDerQuelle) {
    const double tag = oleDatum(2023, 11, 13);
    const struct {
        const char* name;
        double pc;       // this PC's clock
        double strom;    // the last trade of a title already recording (0: none, the program's first quotes)
        int h, m, s, ms;  // the new title's trade in force
        bool geschrieben;
    } faelle[] = {
        {"first quotes, clocks alike: a trade of this PC's last second", tag + oleZeit(10, 0, 0), 0, 9, 59, 59,
         800, true},
        {"source 5 min ahead: its trade 5 min old at this PC's second", tag + oleZeit(9, 55, 0),
         tag + oleZeit(10, 0, 0), 9, 55, 0, 0, false},
        {"source 5 min ahead: a trade of its last second", tag + oleZeit(9, 55, 0), tag + oleZeit(10, 0, 0), 9,
         59, 59, 800, true},
        {"source 5 min behind: a trade of its last second", tag + oleZeit(10, 0, 0), tag + oleZeit(9, 55, 0), 9,
         54, 59, 800, true},
        {"clocks alike: a trade two seconds old", tag + oleZeit(10, 0, 0), tag + oleZeit(10, 0, 0), 9, 59, 58,
         0, false},
        {"first quotes, clocks alike: a trade two seconds old", tag + oleZeit(10, 0, 0), 0, 9, 59, 58, 0,
         false},
        {"after midnight: a trade of the day's last second", tag + 1 + oleZeit(0, 0, 0), tag + 1 + oleZeit(0, 0, 0),
         23, 59, 59, 800, true},
        {"source ahead across midnight: a trade of its new day", tag + oleZeit(23, 59, 59), tag + 1 + oleZeit(0, 0, 0),
         0, 0, 0, 200, true},
    };
    titel("500173", "WKN2");
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        M::Quellzeitlauf = Quellzeit{};
        for (const char* n : {"WKN1-CONSOR-ETR.VQX", "WKN1-G-CONSOR-ETR.VQX", "WKN1-B-CONSOR-ETR.VQX",
                              "WKN2-CONSOR-ETR.VQX"})
            std::filesystem::remove(datei(n));
        uhr.setzeLokal(f.pc + 0.3 / 86400);
        if (f.strom > 0) {
            // The stream of a title already recording, its trade just now.
            clTitelObjekt anderer;
            anderer.SymbolNr = "500173";
            anderer.Handelsplatz = "ETR";
            anderer.Abonniert = anderer.IstLive = true;
            const Datumsteile z = teileAusOle(f.strom);
            SimQuote q;
            q.last = kursSeite(20.5, 10, kursUm(z.stunde, z.minute, z.sekunde));
            anderer.RealtimeSubscription_OnQuoteUpdate(q);
            ASSERT_EQ(saetze(datei("WKN2-CONSOR-ETR.VQX")).size(), 1u);
        }
        clTitelObjekt neu;
        neu.SymbolNr = "500000";
        neu.Handelsplatz = "ETR";
        neu.Abonniert = neu.BidAsk = true;
        SimQuote q;
        q.last = kursSeite(10.5, 100, kursUm(f.h, f.m, f.s, f.ms));
        q.bid = kursSeite(10.4, 500, kursUm(f.h, f.m, f.s));
        q.ask = kursSeite(10.6, 700, kursUm(f.h, f.m, f.s));
        neu.RealtimeSubscription_OnQuoteUpdate(q);
        EXPECT_TRUE(neu.IstLive);
        EXPECT_EQ(bezahlt().size(), f.geschrieben ? 1u : 0u);
        EXPECT_EQ(geld().size(), f.geschrieben ? 1u : 0u);
        EXPECT_EQ(brief().size(), f.geschrieben ? 1u : 0u);
    }
}

TEST(ZazuvurUhrzeit, WandleUhrzeitUm) {
    const SimZeit z(12, 30, 15, 500, "12:30:15");
    EXPECT_DOUBLE_EQ(ZazuvurModul::WandleUhrzeitUm(z), 45015.5 / 86400);
    EXPECT_NEAR(ZazuvurModul::WandleUhrzeitUm(z), 0.52101273148, 1e-11);
}

TEST_F(Kurse, VomSimuliertenAboBisInDieDatei) {
    meldeAn();
    const std::string id = sim->universum().instrumente[7].Id;
    M::Titeldefinitionen.fuegeAn("K" + id + "@ETR",
                                 M::NeuerTitelDef(id, "SIM", "Simuliert", "Aktien", "ETR", true,
                                                  true, true));
    auto o = std::make_shared<clTitelObjekt>();
    o->BidAsk = true;
    ASSERT_TRUE(o->InitSubscription(id, "ETR"));
    M::Titelobjekte.fuegeAn(o->Key(), o);
    sim->Verarbeite();  // the quote in force: written only with a trade of the last second
    EXPECT_LE(fenster.kurse, 3);
    for (int i = 0; i < 30; ++i) {
        uhr.vorstellen(1s);
        sim->Verarbeite();
    }
    const auto trades = saetze(datei("SIM-CONSOR-ETR.VQX"));
    const auto bids = saetze(datei("SIM-G-CONSOR-ETR.VQX"));
    const auto asks = saetze(datei("SIM-B-CONSOR-ETR.VQX"));
    EXPECT_FALSE(trades.empty());
    EXPECT_FALSE(bids.empty());
    EXPECT_EQ(fenster.kurse, static_cast<int>(trades.size() + bids.size() + asks.size()));
    for (const auto& s : trades) {
        EXPECT_GE(s.Zeitpunkt, heute(9, 59, 59));
        EXPECT_LE(s.Zeitpunkt, heute(10, 0, 30));
    }

    // The title object goes: its subscription ends.
    M::Titelobjekte.leere();
    o.reset();
    EXPECT_EQ(sim->aktiveAbos(), 0);
}
