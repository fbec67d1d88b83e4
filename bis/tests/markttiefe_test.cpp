// Order books of the host's market-depth server: the depth field table, a
// record applied to a book, the data the host gets, the host's symbol text.
#include <set>
#include <tuple>

#include "bis/tests/bistest.h"
#include "platform/fehler.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::BisUmgebung;
using test::tagUm;
using D = BISKursdaten;

class Markttiefe : public BisUmgebung {};

D tiefensatz(std::initializer_list<std::pair<int, float>> felder) {
    D d = D::leer();
    for (auto [i, w] : felder) d[i] = w;
    return d;
}

TEST_F(Markttiefe, FeldtabelleInIhrerOrdnung) {
    ASSERT_TRUE(Markttiefefelder(3));
    EXPECT_EQ(*Markttiefefelder(3),
              (std::vector<std::int16_t>{99, 100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(*Markttiefefelder(284),
              (std::vector<std::int16_t>{276, 277, 278, 279, 280, 287, 288, 289, 290}));
    EXPECT_EQ(Markttiefefelder(23)->size(), 4u);
    EXPECT_FALSE(Markttiefefelder(2));
    // Every field of the table maps back to its venue, and the levels of a
    // venue are 1 to n once each.
    for (std::int32_t hp : {3, 1, 343, 291, 48, 23, 284}) {
        std::set<std::int16_t> ebenen;
        for (std::int16_t f : *Markttiefefelder(hp)) {
            std::int16_t feld = f;
            ebenen.insert(AnfragenUndAuswertungen::OrdneMarkttiefeFeldZu(feld));
            EXPECT_EQ(feld, hp) << f;
        }
        EXPECT_EQ(ebenen.size(), Markttiefefelder(hp)->size()) << hp;
        EXPECT_EQ(*ebenen.begin(), 1) << hp;
    }
    std::int16_t enams = 250;  // ENAMS's number is a VIRTX depth field
    EXPECT_EQ(AnfragenUndAuswertungen::OrdneMarkttiefeFeldZu(enams), 1);
    EXPECT_EQ(enams, 343);
    std::int16_t xetra = 3;
    EXPECT_EQ(AnfragenUndAuswertungen::OrdneMarkttiefeFeldZu(xetra), 0);
    EXPECT_EQ(xetra, 3);
}

TEST_F(Markttiefe, TiefensatzInSeinenPlatz) {
    clLevelIITitel b;
    // Field 182 is EUREX level 3: bid slot 6.
    std::int16_t feld = 182;
    const auto ebene = AnfragenUndAuswertungen::OrdneMarkttiefeFeldZu(feld);
    D d = tiefensatz({{D::Geld, 101.5f}, {D::GeldVolumen, 300}, {D::Uhrzeit, 100000}});
    WerteMarkttiefeAus(b, d, ebene);
    EXPECT_EQ(b.L2Kurse()[6], 101.5f);
    EXPECT_EQ(b.L2Vol()[6], 300);
    EXPECT_TRUE(b.HasChanged);
    EXPECT_DOUBLE_EQ(b.LastDate, tagUm(10, 0, 0));
    // Field 99 is XETRA level 5: slot 4 and slot 15; depth volumes as they come.
    feld = 99;
    d = tiefensatz({{D::Geld, 9.5f}, {D::GeldVolumen, 10.5f}, {D::Brief, 10.5f}, {D::BriefVolumen, 20}});
    WerteMarkttiefeAus(b, d, AnfragenUndAuswertungen::OrdneMarkttiefeFeldZu(feld));
    EXPECT_EQ(b.L2Kurse()[4], 9.5f);
    EXPECT_EQ(b.L2Vol()[4], 10.5f);
    EXPECT_EQ(b.L2Kurse()[15], 10.5f);
    EXPECT_EQ(b.LastGeld, 0);  // depth records leave the best quotes alone
    // A field sent as -1 keeps the level's value.
    d = tiefensatz({{D::GeldVolumen, 11}});
    WerteMarkttiefeAus(b, d, 5);
    EXPECT_EQ(b.L2Kurse()[4], 9.5f);
    EXPECT_EQ(b.L2Vol()[4], 11);
}

TEST_F(Markttiefe, BesteKurseUndVolumenDesHandels) {
    clLevelIITitel b;
    uhr_.setzeLokal(tagUm(10, 0, 30));
    // Without a time: the local clock corrected by the difference (none yet).
    D d = tiefensatz({{D::Letzter, 10},
                {D::Umsatz, 5},
                {D::Gesamtumsatz, 5000},
                {D::Geld, 9.9f},
                {D::GeldVolumen, 100.5f},
                {D::Brief, 10.1f},
                {D::BriefVolumen, 200}});
    WerteMarkttiefeAus(b, d, 0);
    EXPECT_EQ(d[D::Uhrzeit], 100030);
    // The first trade after the object was made: the whole day's volume.
    EXPECT_EQ(b.LastBezahltVol, 5000);
    EXPECT_EQ(b.LastBezahlt, 10);
    EXPECT_EQ(b.LastGeldVol, 100);  // rounded halves to even
    EXPECT_EQ(b.L2Kurse()[9], 9.9f);
    EXPECT_EQ(b.L2Vol()[9], 100);
    EXPECT_EQ(b.L2Kurse()[10], 10.1f);
    EXPECT_EQ(b.L2Vol()[10], 200);
    // Same day, a lower day's volume and no trade volume: 0, and the lower one kept.
    d = tiefensatz({{D::Letzter, 10}, {D::Umsatz, 0}, {D::Gesamtumsatz, 4000}, {D::Uhrzeit, 100040}});
    WerteMarkttiefeAus(b, d, 0);
    EXPECT_EQ(b.LastBezahltVol, 0);
    EXPECT_EQ(b.LetzterGesamtUmsatz, 4000);
    EXPECT_EQ(b.TimeDiff, -10);
    // The next record without a time takes the server's time.
    uhr_.vorstellen(std::chrono::seconds(5));
    d = tiefensatz({{D::Geld, 9.8f}});
    WerteMarkttiefeAus(b, d, 0);
    EXPECT_EQ(d[D::Uhrzeit], 100045);
    // A trade at the last price past 2^24 (the float total steps by 16 at
    // 2^27): its own size, not the total's growth; a repeat leaves 0.
    const float basis = 134217728.0f;
    for (const auto& [umsatz, gesamt, soll] : {std::tuple{100.0f, basis, 100L}, std::tuple{450.0f, basis + 450, 450L},
                                               std::tuple{450.0f, basis + 450, 0L}}) {
        d = tiefensatz({{D::Letzter, 10}, {D::Umsatz, umsatz}, {D::Gesamtumsatz, gesamt}, {D::Uhrzeit, 100050}});
        WerteMarkttiefeAus(b, d, 0);
        EXPECT_EQ(b.LastBezahltVol, soll) << umsatz << " " << gesamt;
    }
}

TEST_F(Markttiefe, DatenEinesNeuenUndEinesGefuelltenBuchs) {
    clLevelIITitel b;
    auto d = b.GetData();
    EXPECT_EQ(d.LastDatum, 0);
    EXPECT_EQ(d.L2Kurse, (std::array<float, 20>{}));
    EXPECT_EQ(d.MaxVol, 0);
    EXPECT_EQ(d.MinDiff, 0);
    EXPECT_EQ(d.MaxKurs, -1E+33f);
    EXPECT_EQ(d.MinKurs, 1E+33f);
    EXPECT_EQ(d.MaxVolBid, 0);
    EXPECT_EQ(d.MaxVolAsk, 0);
    EXPECT_EQ(d.MaxKumVol, 0);

    // Prices rising by 0.5 a slot with a gap in slot 12.
    for (int i = 0; i < 20; ++i) {
        b.SetKurs(i, i == 12 ? 0 : 100 + 0.5f * i);
        b.SetVolume(i, static_cast<float>(i < 10 ? 10 - i : i));
    }
    b.SetKurs(20, 1);  // beyond the book: nothing
    d = b.GetData();
    EXPECT_EQ(d.MinDiff, 0.5f);
    EXPECT_EQ(d.MaxKurs, 109.5f);
    EXPECT_EQ(d.MinKurs, 100.0f);
    EXPECT_EQ(d.MaxVol, 19);
    EXPECT_EQ(d.MaxVolBid, 10);
    EXPECT_EQ(d.MaxVolAsk, 19);
    EXPECT_EQ(d.MaxKumVol, 145);  // 10 + ... + 19 on the ask side
    EXPECT_EQ(d.L2Kurse[12], 0);
}

TEST_F(Markttiefe, EineSeiteAufEinmal) {
    clLevelIITitel b;
    std::array<float, 11> kurse{}, volumen{};
    for (int k = 1; k <= 10; ++k) {
        kurse[static_cast<std::size_t>(k)] = 100 + k;
        volumen[static_cast<std::size_t>(k)] = static_cast<float>(k);
    }
    kurse[3] = -1;   // kept
    volumen[4] = 0;  // stored
    b.SetKurs(12, 7);
    b.SetAllData(true, kurse, volumen);
    EXPECT_EQ(b.L2Kurse()[10], 101);  // the best ask
    EXPECT_EQ(b.L2Kurse()[19], 110);
    EXPECT_EQ(b.L2Kurse()[12], 7);
    EXPECT_EQ(b.L2Vol()[13], 0);
    b.SetAllData(false, kurse, volumen);
    EXPECT_EQ(b.L2Kurse()[9], 101);  // the best bid
    EXPECT_EQ(b.L2Kurse()[0], 110);
}

TEST_F(Markttiefe, SymbolDesHosts) {
    clLevelIITitel b;
    clTitelDef t;
    EXPECT_EQ(b.ParseSymbol(t, "1,846959,0,0"), "");
    EXPECT_EQ(b.Symbol, "1,846959,0,0");
    EXPECT_EQ(b.TitelID, "T-846959-1-0-0");
    EXPECT_EQ(t.WKN, "846959");
    EXPECT_EQ(t.Handelsplatz.alsText(), "1");
    EXPECT_EQ(t.ExpirePreis.alsText(), "0");
    EXPECT_TRUE(t.UseMarkttiefe());
    // Not four numbers of their width: an error, and nothing taken over.
    for (const char* falsch :
         {"1,846959,0", "x,846959,0,0", "1,846959,40000,0", "1,,0,0", "1;846959;0;0"}) {
        clLevelIITitel c;
        clTitelDef u;
        EXPECT_THROW(c.ParseSymbol(u, falsch), Laufzeitfehler) << falsch;
        EXPECT_TRUE(c.Symbol.empty()) << falsch;
        EXPECT_TRUE(u.WKN.empty()) << falsch;
        EXPECT_FALSE(u.UseMarkttiefe()) << falsch;
    }
}

}  // namespace
}  // namespace vqx::bis
