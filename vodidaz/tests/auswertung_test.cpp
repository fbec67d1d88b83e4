// Trade and quote records through the evaluation into tick files: records
// built with feedlink's encoder and decoded by feedlink.
#include <initializer_list>

#include "vodidaz/hauptfensterlogik.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

using feedlink::BruchAus;
using feedlink::Marktblock;

struct Zaehlansicht : Vodidaz_HauptfensterAnsicht {
    double ticks = 0;
    void ZeigeTickzahl(double n) override { ticks = n; }
};

// One field of a record: a fraction (price) or an integer (volume).
struct Feld {
    std::uint16_t id;
    double wert;
    bool preis;
};
Feld kurs(std::uint16_t id, double p) { return {id, p, true}; }
Feld menge(std::uint16_t id, double v) { return {id, v, false}; }

class VodidazAuswertung : public VodidazTest {
  protected:
    // A trade (type 1) or quote (type 2) record of the symbol in feed
    // encoding 1, prices with two decimals.
    Datensatz satz(bool handel, const std::string& symbol, std::uint8_t typ, std::uint8_t markt,
                   std::initializer_list<Feld> felder, const char* handelsart = nullptr) {
        Marktblock m(1, handel ? 1 : 2, typ, markt);
        m.symbol(symbol);
        for (const Feld& f : felder) {
            if (f.preis)
                m.bruch(f.id, BruchAus(f.wert, 2));
            else
                m.ganz(f.id, static_cast<std::int32_t>(f.wert));
        }
        if (handelsart) m.text(138, handelsart);
        return dekodiere(m.bytes());
    }
    void handel(clTitelobjekt& t, std::initializer_list<Feld> felder, const char* art = nullptr) {
        logik.WerteKursAus(satz(true, t.Symbol, static_cast<std::uint8_t>(t.TypNr),
                                static_cast<std::uint8_t>(t.BörsenplatzNr), felder, art),
                           true);
    }
    void quote(clTitelobjekt& t, std::initializer_list<Feld> felder, const char* art = nullptr) {
        logik.WerteKursAus(satz(false, t.Symbol, static_cast<std::uint8_t>(t.TypNr),
                                static_cast<std::uint8_t>(t.BörsenplatzNr), felder, art),
                           false);
    }
    // Price and volume of every record of the title's file of a kind.
    std::vector<std::pair<float, float>> ticks(clTitelobjekt& t, std::int32_t kursart) {
        std::vector<std::pair<float, float>> r;
        for (const auto& s : saetze(tickpfad(t, kursart))) r.emplace_back(s.Kurs, s.Volumen);
        return r;
    }
    using Ticks = std::vector<std::pair<float, float>>;

    Zaehlansicht ansicht;
    Vodidaz_HauptfensterLogik logik{ansicht};
};

TEST_F(VodidazAuswertung, TradeWithAndWithoutBidAskVolume) {
    auto a = titel("SAP", 1, 213);
    auto b = titel("SIE", 1, 213);
    b->BidAsk = true;
    handel(*a, {kurs(2, 10.5), menge(3, 100)});
    handel(*b, {kurs(2, 10.5), menge(3, 100)});
    EXPECT_EQ(ticks(*a, kursart::Bezahlt), (Ticks{{10.5f, 100}}));
    EXPECT_FALSE(dateiExistiert(tickpfad(*a, kursart::BAVolumen)));
    EXPECT_EQ(ticks(*b, kursart::Bezahlt), (Ticks{{10.5f, 100}}));
    // No quote yet, no previous trade: the tick rule says bought.
    EXPECT_EQ(ticks(*b, kursart::BAVolumen), (Ticks{{10.5f, 100}}));
    EXPECT_EQ(ansicht.ticks, 2);  // the BAV tick is not counted
    EXPECT_GT(M::ZeitLetzteDaten, 0);
}

TEST_F(VodidazAuswertung, PriceWithoutVolumeIsWrittenAtTheEndUnlessFiltered) {
    auto t = titel("SAP", 1, 213);
    handel(*t, {kurs(2, 11.0)});
    EXPECT_EQ(ticks(*t, kursart::Bezahlt), (Ticks{{11.0f, 0}}));
    M::Optionen.VodidazBezahlt = true;
    handel(*t, {kurs(2, 12.0)});
    handel(*t, {kurs(2, 12.5), menge(3, 7)});
    EXPECT_EQ(ticks(*t, kursart::Bezahlt), (Ticks{{11.0f, 0}, {12.5f, 7}}));
}

TEST_F(VodidazAuswertung, VolumeBeforePriceWritesTheOldPriceThenTheNewOneWithoutVolume) {
    auto t = titel("SAP", 1, 213);
    handel(*t, {kurs(2, 10.0), menge(3, 5)});
    handel(*t, {menge(3, 50), kurs(2, 11.0)});
    EXPECT_EQ(ticks(*t, kursart::Bezahlt), (Ticks{{10.0f, 5}, {10.0f, 50}, {11.0f, 0}}));
    EXPECT_EQ(t->VorigerLast, 10.0f);
}

TEST_F(VodidazAuswertung, QuoteSides) {
    auto ohne = titel("SAP", 1, 213);  // no bid and ask recording
    quote(*ohne, {kurs(4, 9.9), menge(5, 20), kurs(6, 10.1), menge(7, 30)});
    EXPECT_EQ(ohne->BidPrice, 9.9f);  // stored all the same
    EXPECT_EQ(ohne->BidVol, 0.0f);
    EXPECT_FALSE(dateiExistiert(tickpfad(*ohne, kursart::Geld)));

    auto mit = titel("SIE", 1, 213);
    mit->BidAsk = true;
    quote(*mit, {menge(5, 20), menge(7, 30)});  // no price yet: nothing
    EXPECT_FALSE(dateiExistiert(tickpfad(*mit, kursart::Geld)));
    EXPECT_EQ(mit->BidVol, 20.0f);
    quote(*mit, {kurs(4, 9.9), menge(5, 21), kurs(6, 10.1)});
    EXPECT_EQ(ticks(*mit, kursart::Geld), (Ticks{{9.9f, 21}}));
    EXPECT_EQ(ticks(*mit, kursart::Brief), (Ticks{{10.1f, 0}}));
    M::Optionen.VodidazAndere = true;
    quote(*mit, {kurs(4, 9.8), menge(7, 31)});
    EXPECT_EQ(ticks(*mit, kursart::Geld), (Ticks{{9.9f, 21}}));  // bid without volume: filtered
    EXPECT_EQ(ticks(*mit, kursart::Brief), (Ticks{{10.1f, 0}, {10.1f, 31}}));
    EXPECT_EQ(mit->VorigerBid, 9.9f);
}

// Market 126: a trade whose field 138 does not begin with "." is no regular
// trade; quotes are never checked; a record of three fields is not looked at.
TEST_F(VodidazAuswertung, USCompositeTradeMarker) {
    struct Fall {
        const char* name;
        bool handel;
        const char* art;
        bool viertesFeld;
        bool geschrieben;
    };
    const Fall faelle[] = {
        {"X", true, "X", true, false},       {"N", true, ".N", true, true},
        {"ohne", true, nullptr, true, true},  {"leer", true, "", true, false},
        {"quote", false, "X", true, true},    {"drei Felder", true, "X", false, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        M::Titel.leere();
        auto t = titel(std::string("IBM") + f.name, 1, 126);
        t->BidAsk = true;
        Marktblock m(1, f.handel ? 1 : 2, 1, 126);
        m.symbol(t->Symbol);
        m.bruch(f.handel ? 2 : 4, BruchAus(150.25, 2));
        m.ganz(f.handel ? 3 : 5, 10);
        if (f.art) m.text(138, f.art);
        if (f.viertesFeld || !f.art) m.ganz(50, 1);
        logik.WerteKursAus(dekodiere(m.bytes()), f.handel);
        EXPECT_EQ(dateiExistiert(tickpfad(*t, f.handel ? kursart::Bezahlt : kursart::Geld)),
                  f.geschrieben);
        EXPECT_EQ((f.handel ? t->LastPrice : t->BidPrice) == 150.25f, f.geschrieben);
    }
}

// The bid/ask volume classification, as the trade's BAV tick stores it.
TEST_F(VodidazAuswertung, BidAskVolumeTable) {
    struct Fall {
        const char* name;
        double vorigerHandel;  // 0: none
        bool vorigesVorzeichen;
        double handel;
        float erwartet;
    };
    const Fall faelle[] = {
        {"at the ask", 0, false, 10.02, 8},
        {"at the bid", 0, false, 10.00, -8},
        {"inside, uptick", 10.00, false, 10.01, 8},
        {"inside, no change, sold before", 10.01, true, 10.01, -8},
        {"inside, no change, nothing before", 10.01, false, 10.01, 8},
    };
    int n = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto t = titel("T" + std::to_string(++n), 1, 213);
        t->BidAsk = true;
        quote(*t, {kurs(4, 10.00), kurs(6, 10.02)});
        if (f.vorigerHandel > 0) {
            if (f.vorigesVorzeichen) t->VorigesMDVorzeichen = -1;
            t->VorigerLast = t->LastPrice = static_cast<float>(f.vorigerHandel);
        }
        handel(*t, {kurs(2, f.handel), menge(3, 8)});
        const auto bav = ticks(*t, kursart::BAVolumen);
        ASSERT_EQ(bav.size(), 1u);
        EXPECT_EQ(bav[0].second, f.erwartet);
        EXPECT_EQ(t->VorigesMDVorzeichen, f.erwartet > 0 ? 1 : -1);
    }
    // Without a trade price the classification gives 0 and keeps the sign.
    auto t = titel("OHNE", 1, 213);
    t->VorigesMDVorzeichen = -1;
    EXPECT_EQ(M::ErmittleBAVolumen(*t), 0.0f);
    EXPECT_EQ(t->VorigesMDVorzeichen, -1);
}

// Unknown and inactive titles go to the host's depth titles only; the depth
// fields of an active title reach the depth hooks, after the pass the title
// itself.
TEST_F(VodidazAuswertung, DepthHooksAndTitlesNotRecorded) {
    std::vector<std::string> nurLevelII;
    std::vector<std::pair<int, double>> tiefe;
    std::vector<std::string> danach;
    logik.haken.NurLevelII = [&](std::string_view k, const Datensatz&) { nurLevelII.emplace_back(k); };
    logik.haken.TiefenVolumen = [&](clTitelobjekt&, std::int32_t id, std::int32_t v) {
        tiefe.emplace_back(id, v);
    };
    logik.haken.TiefenKurs = [&](clTitelobjekt&, std::int32_t id, float p) { tiefe.emplace_back(id, p); };
    logik.haken.NachDenFeldern = [&](clTitelobjekt& t, std::string_view k) {
        danach.push_back(t.ID + "|" + std::string(k));
    };
    auto aktiv = titel("FDAX", 3, 201);
    auto ruht = titel("FESX", 3, 201, false);
    logik.WerteKursAus(satz(false, "fdax", 3, 201, {menge(175, 300), kurs(181, 10.25), kurs(4, 10)}),
                       false);
    logik.WerteKursAus(satz(true, "FESX", 3, 201, {kurs(2, 5000)}), true);
    logik.WerteKursAus(satz(true, "ABC", 1, 213, {kurs(2, 1)}), true);
    EXPECT_EQ(tiefe, (std::vector<std::pair<int, double>>{{175, 300}, {181, 10.25}}));
    EXPECT_EQ(danach, std::vector<std::string>{"FDAX@3@201|FDAX@3@201"});  // the key folded
    EXPECT_EQ(nurLevelII, (std::vector<std::string>{"FESX@3@201", "ABC@1@213"}));
    EXPECT_EQ(ruht->LastPrice, Leerwert);
    EXPECT_EQ(aktiv->BidPrice, 10.0f);
}

TEST_F(VodidazAuswertung, DepthTicksPerLevelWithAVolumeInTheRecord) {
    auto t = titel("FDAX", 3, 201);
    t->UseMarkttiefe = true;
    // Bid level 3: volume and price in one record.
    quote(*t, {menge(175, 300), kurs(181, 10.25)});
    EXPECT_EQ(ticks(*t, kursart::GeldTiefe(3)), (Ticks{{10.25f, 300}}));
    EXPECT_EQ(ansicht.ticks, 1);
    // Ask level 7 volume without a price since start: price 0.
    quote(*t, {menge(234, 5)});
    EXPECT_EQ(ticks(*t, kursart::BriefTiefe(7)), (Ticks{{0, 5}}));
    // Prices alone write nothing; the next volume of the level takes the kept price.
    quote(*t, {kurs(197, 10.5), kurs(182, 10.1)});
    EXPECT_EQ(ansicht.ticks, 2);
    quote(*t, {menge(191, 7)});
    EXPECT_EQ(ticks(*t, kursart::BriefTiefe(1)), (Ticks{{10.5f, 7}}));
    // Level 10 of both sides, no volume filter.
    M::Optionen.VodidazAndere = true;
    quote(*t, {menge(225, 0), kurs(229, 9), menge(237, 1), kurs(241, 11)});
    EXPECT_EQ(ticks(*t, kursart::GeldTiefe(10)), (Ticks{{9, 0}}));
    EXPECT_EQ(ticks(*t, kursart::BriefTiefe(10)), (Ticks{{11, 1}}));
    EXPECT_EQ(ansicht.ticks, 5);
}

TEST_F(VodidazAuswertung, TheHostsTitleIsFedWithOrWithoutRecording) {
    auto liiTitel = [](const char* schluessel) {
        auto l = std::make_shared<clLevelIITitel>();
        M::Markttiefentitel.fuegeAn(schluessel, l);
        return l;
    };
    // A recorded title without UseMarkttiefe: the host's title gets the
    // book and the quotes, no depth file is written.
    auto t = titel("FDAX", 3, 201);
    t->BidAsk = true;
    auto host = liiTitel("fdax@3@201");
    quote(*t, {menge(173, 40), kurs(179, 99.5), menge(191, 30), kurs(197, 100), kurs(4, 99.5),
               menge(5, 40)});
    EXPECT_TRUE(host->HasChanged);
    EXPECT_EQ(host->Kurse[9], 99.5f);
    EXPECT_EQ(host->Volumen[9], 40);
    EXPECT_EQ(host->Kurse[10], 100);
    EXPECT_EQ(host->Volumen[10], 30);
    EXPECT_EQ(host->Volumen[0], 0);  // levels without a volume keep what they had
    EXPECT_EQ(host->LastGeld, 99.5f);
    EXPECT_EQ(host->LastGeldVol, 40);
    EXPECT_EQ(host->LastDate, oleJetzt());
    EXPECT_FALSE(std::filesystem::exists(tickpfad(*t, kursart::GeldTiefe(1))));

    // Keys only the host watches (an inactive title or none): the host's
    // title alone, by the record's fields.
    auto ruht = titel("FESX", 3, 201, false);
    auto nurHost = liiTitel("FESX@3@201");
    handel(*ruht, {kurs(2, 5000), menge(3, 12), menge(174, 8), kurs(180, 4999), menge(235, 6),
                   kurs(239, 5003), kurs(6, 5001), menge(7, 2)});
    EXPECT_EQ(nurHost->LastBezahlt, 5000);
    EXPECT_EQ(nurHost->LastBezahltVol, 12);
    EXPECT_EQ(nurHost->LastBrief, 5001);
    EXPECT_EQ(nurHost->LastBriefVol, 2);
    EXPECT_EQ(nurHost->Kurse[8], 4999);   // bid level 2
    EXPECT_EQ(nurHost->Volumen[8], 8);
    EXPECT_EQ(nurHost->Kurse[17], 5003);  // ask level 8
    EXPECT_EQ(nurHost->Volumen[17], 6);
    EXPECT_TRUE(nurHost->HasChanged);
    EXPECT_EQ(ruht->GetMTVol(false, 2), -1);
    EXPECT_FALSE(std::filesystem::exists(tickpfad(*ruht, kursart::Bezahlt)));
}

// Volumes near the top of the 32-bit range round past it as the floats the
// title keeps; back as whole numbers they stay at the top, so the host's book
// shows them and their depth tick is written.
TEST_F(VodidazAuswertung, VolumesAtTheTopOfTheRangeStayThere) {
    struct Fall {
        std::int32_t volumen, ganz;
    };
    const Fall faelle[] = {{2147483520, 2147483520},
                           {2147483583, 2147483520},
                           {2147483584, INT32_MAX},
                           {INT32_MAX, INT32_MAX}};
    auto t = titel("FDAX", 3, 201);
    t->UseMarkttiefe = true;
    auto host = std::make_shared<clLevelIITitel>();
    M::Markttiefentitel.fuegeAn("FDAX@3@201", host);
    Ticks erwartet;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.volumen);
        quote(*t, {menge(175, f.volumen), kurs(181, 10.25)});  // bid level 3
        erwartet.emplace_back(10.25f, static_cast<float>(f.ganz));
        EXPECT_EQ(ticks(*t, kursart::GeldTiefe(3)), erwartet);
        handel(*t, {kurs(2, 10.5), menge(3, f.volumen)});
        EXPECT_EQ(host->LastBezahltVol, f.ganz);
    }
}

TEST_F(VodidazAuswertung, MonitorRowsOnlyWhileShown) {
    auto t = titel("SAP", 1, 213);
    t->BidAsk = true;
    t->ZeitKorrektur = 1.0 / 24;
    handel(*t, {kurs(2, 100.5), menge(3, 1500)});
    EXPECT_EQ(logik.Monitor().zeilenzahl(), 0);
    logik.MonitorSichtbar = true;
    handel(*t, {kurs(2, 100.25), menge(3, 1500)});
    quote(*t, {kurs(4, 100.0), menge(5, 3)});
    const auto& z = logik.Monitor().zeilen();
    ASSERT_EQ(z.size(), 2u);  // the trade's BAV tick has no row of its own
    EXPECT_EQ(z[0].text, "SAP@XETRA_Stocks");
    EXPECT_EQ(z[0].zellen[0].text, "SAP");
    EXPECT_EQ(z[0].zellen[1].text, "XETRA");
    EXPECT_EQ(z[0].zellen[2].text, "11:00:00");
    EXPECT_EQ(z[0].zellen[4].text, "100,25");  // Bezahlt
    EXPECT_EQ(z[0].zellen[6].text, "1500");    // the float's text
    EXPECT_EQ(z[1].zellen[3].text, "100");     // Geld
    EXPECT_EQ(z[1].zellen[6].text, "3");

    for (int i = 0; i < 999; ++i) logik.Protokolleintrag(*t, kursart::BriefTiefe(2), 1.0f, 1.0f);
    EXPECT_EQ(logik.Monitor().zeilenzahl(), 901);  // the 1001st row took the oldest 100
    EXPECT_EQ(logik.Monitor().zeilen().back().zellen[0].text, "SAP (Ask 2)");
}

TEST_F(VodidazAuswertung, TitleLine) {
    Zaehlansicht a;
    struct Ansicht : Vodidaz_HauptfensterAnsicht {
        std::string text;
        void ZeigeTitelInfo(const std::string& t) override { text = t; }
    } ansicht2;
    Vodidaz_HauptfensterLogik l(ansicht2);
    titel("SAP", 1, 213)->BidAsk = true;
    titel("SIE", 1, 213);
    titel("BMW", 1, 213, false)->BidAsk = true;
    l.TitelInfoAktualisieren();
    EXPECT_EQ(ansicht2.text, "2 Titel aktiviert, 1 mit Geld/Brief");
}

TEST_F(VodidazAuswertung, FieldValues) {
    Marktblock m(2, 6, 1, 213);
    m.symbol("SAP").text(12, "SAP SE").text(13, "").ganz(14, -5).bruch(15, BruchAus(1.5, 1));
    m.gleitend(16, 2.5f).doppelt(17, 3.5);
    const Datensatz s = dekodiere(m.bytes());
    ASSERT_EQ(s.Feldzahl(), 6);
    EXPECT_EQ(M::ErmittleFeldwert(s, 30), Wert::text("SAP SE"));
    EXPECT_TRUE(M::ErmittleFeldwert(s, 37).istLeer());  // an empty text is no value
    EXPECT_EQ(M::ErmittleFeldwert(s, 44), Wert::ganz32(-5));
    EXPECT_EQ(M::ErmittleFeldwert(s, 51), Wert::einzel(1.5f));
    EXPECT_TRUE(M::ErmittleFeldwert(s, 58).istLeer());  // type 9
    EXPECT_TRUE(M::ErmittleFeldwert(s, 65).istLeer());  // type 10
    for (std::int32_t falsch : {0, 31, 72, -7}) EXPECT_TRUE(M::ErmittleFeldwert(s, falsch).istLeer());
}

}  // namespace
}  // namespace vqx::vodidaz::test
