#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <limits>

#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

constexpr double kSekunde = 1.0 / 86400;

using test::satz;

struct Zeile {
    std::int32_t kursart;
    float kurs, volumen;
    bool nichtGespeichert;
};

class RealtimeTest : public test::ModulTest {
protected:
    RealtimeTest() {
        t_ = std::make_shared<clTitelDef>();
        t_->SymbolNr = 123;
        t_->WKN = "710000";
        t_->Name = "Daimler AG";
        t_->Katalog = "Aktien";
        t_->setzeAktiv(true);
        Titelsammlung.fuegeAn(t_);
        Hauptfenster.Protokolleintrag = [this](const clTitelDef&, std::int32_t k, std::int32_t, float p, float v, double,
                                               bool nicht) { monitor_.push_back({k, p, v, nicht}); };
    }
    // The file's records, after the cache was written.
    std::string saetze(std::int32_t k) {
        DatenCacheTimer();
        auto inhalt = leseDatei(ErmittleTitelordner(*t_) + ErmittleDateiname(*t_, k));
        if (!inhalt) return "(keine Datei)";
        Tickdateikopf kopf;
        BaueTickdateikopf(kopf, *t_, k);
        const auto roh = kopf.alsBytes();
        EXPECT_EQ(inhalt->substr(0, 856), std::string(roh.begin(), roh.end()));
        return inhalt->substr(856);
    }
    std::shared_ptr<clTitelDef> t_;
    std::vector<Zeile> monitor_;
    RealtimeEmpfang& e_ = Empfang;
    const double t0_ = test::dienstag(10);
};

TEST_F(RealtimeTest, TradesWithBidAskVolume) {
    t_->BidAsk = true;
    e_.Geld(123, 10.00f, 100, t0_);
    e_.Brief(123, 10.02f, 200, t0_ + kSekunde);
    e_.Bezahlt(123, 10.02f, 5, t0_ + 2 * kSekunde);   // at the ask: bought
    e_.Bezahlt(123, 10.00f, 7, t0_ + 3 * kSekunde);   // at the bid: sold
    e_.Bezahlt(123, 10.01f, 3, t0_ + 4 * kSekunde);   // inside, uptick: bought
    e_.Bezahlt(123, 10.01f, 2, t0_ + 5 * kSekunde);   // unchanged, quotes unchanged: last sign
    EXPECT_EQ(e_.Tickzaehler, 6);
    EXPECT_EQ(saetze(kursart::Geld), satz(t0_, 10.00f, 100));
    EXPECT_EQ(saetze(kursart::Brief), satz(t0_ + kSekunde, 10.02f, 200));
    EXPECT_EQ(saetze(kursart::Bezahlt), satz(t0_ + 2 * kSekunde, 10.02f, 5) + satz(t0_ + 3 * kSekunde, 10.00f, 7) +
                                            satz(t0_ + 4 * kSekunde, 10.01f, 3) + satz(t0_ + 5 * kSekunde, 10.01f, 2));
    EXPECT_EQ(saetze(kursart::BAVolumen), satz(t0_ + 2 * kSekunde, 10.02f, 5) + satz(t0_ + 3 * kSekunde, 10.00f, -7) +
                                              satz(t0_ + 4 * kSekunde, 10.01f, 3) + satz(t0_ + 5 * kSekunde, 10.01f, 2));
    EXPECT_DOUBLE_EQ(LetzterDatenempfang, oleJetzt());
}

TEST_F(RealtimeTest, OnlyBidAskVolumeKeepsQuotesForTheClassification) {
    t_->BidAsk = true;
    Optionen.NurBAVSpeichern = true;
    e_.Geld(123, 10.00f, 100, t0_);
    e_.Brief(123, 10.02f, 200, t0_);
    EXPECT_EQ(e_.Tickzaehler, 0);
    EXPECT_TRUE(monitor_.empty());
    EXPECT_EQ(t_->BidPrice, 10.00f);
    EXPECT_EQ(t_->VorigerAsk, 10.02f);  // the first quote is its own previous one
    e_.Bezahlt(123, 10.00f, 4, t0_ + kSekunde);
    EXPECT_EQ(saetze(kursart::BAVolumen), satz(t0_ + kSekunde, 10.00f, -4));
    EXPECT_EQ(saetze(kursart::Brief), "(keine Datei)");
    EXPECT_EQ(saetze(kursart::Geld), "(keine Datei)");
}

TEST_F(RealtimeTest, VolumeFiltersDropBeforeCounting) {
    Optionen.DIVOBezahlt = true;
    Optionen.DIVOAndere = true;
    e_.Bezahlt(123, 10, 0, t0_);
    e_.Brief(123, 11, 0, t0_);
    EXPECT_EQ(e_.Tickzaehler, 0);
    EXPECT_EQ(t_->AskPrice, 0);  // a dropped quote never reaches the title
    EXPECT_EQ(t_->LastPrice, 0);
    e_.Bezahlt(123, 10, 1, t0_);
    e_.Bezahlt(999, 10, 1, t0_);  // no such title: counted, nothing stored
    EXPECT_EQ(e_.Tickzaehler, 2);
    EXPECT_EQ(saetze(kursart::Bezahlt), satz(t0_, 10, 1));
}

// A volume no record can carry (NaN, an infinity) drops the tick, whatever
// its kind; the title's prices stay as they were.
TEST_F(RealtimeTest, VolumesThatAreNoNumberDropTheTick) {
    t_->BidAsk = true;
    t_->MarktTiefeSpeichern = true;
    Optionen.IndiKurseAufzeichnen = true;
    for (float kaputt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(kaputt);
        e_.Bezahlt(123, 10, kaputt, t0_);
        e_.Brief(123, 11, kaputt, t0_);
        e_.Geld(123, 9, kaputt, t0_);
        e_.BriefMT(3, 123, 12, kaputt, t0_);
        e_.IndiKurs(123, 10, kaputt, t0_);
    }
    EXPECT_EQ(e_.Tickzaehler, 0);
    EXPECT_EQ(t_->LastPrice, 0);
    EXPECT_EQ(t_->AskPrice, 0);
    for (std::int32_t k : {kursart::Bezahlt, kursart::BAVolumen, kursart::Brief, kursart::Geld, kursart::BriefTiefe(3)})
        EXPECT_EQ(saetze(k), "(keine Datei)") << k;
}

TEST_F(RealtimeTest, ZeroVolumeTicksAreMerged) {
    Optionen.TicksZusammenfassen = true;
    const double ms = kSekunde / 1000;
    e_.Bezahlt(123, 10.00f, 0, t0_);
    e_.Bezahlt(123, 10.00f, 0, t0_ + 20 * ms);    // same price within 43.2 ms: merged
    e_.Bezahlt(123, 10.01f, 0, t0_ + 30 * ms);    // a price change: kept
    e_.Bezahlt(123, 10.01f, 0, t0_ + 100 * ms);   // later than 43.2 ms: kept
    e_.Bezahlt(123, 10.01f, 3, t0_ + 110 * ms);   // with volume: kept
    EXPECT_EQ(saetze(kursart::Bezahlt), satz(t0_, 10.00f, 0) + satz(t0_ + 30 * ms, 10.01f, 0) +
                                            satz(t0_ + 100 * ms, 10.01f, 0) + satz(t0_ + 110 * ms, 10.01f, 3));
    ASSERT_EQ(monitor_.size(), 5u);
    EXPECT_TRUE(monitor_[1].nichtGespeichert);
    EXPECT_FALSE(monitor_[2].nichtGespeichert);
    EXPECT_EQ(e_.Tickzaehler, 5);
}

// After a back-fill merged history into the file before the stream began, a
// live tick is left out only where it is history's next trade the stream has
// not delivered yet, and that is said in the status log; a tick stamped
// before the merged history (the source's clock stepped back) is recorded
// like any other.
TEST_F(RealtimeTest, AfterABackFillOnlyHistorysCopiesStayOut) {
    const std::vector<Tickdatensatz> historie = {{t0_, 10, 1}, {t0_ + kSekunde, 11, 2}};
    auto& naht = t_->Naht[kursart::Bezahlt];
    naht.nachMerge(0, {}, -HUGE_VAL, RichteAus(historie, t0_ + 2 * kSekunde, {}, 0, 1000).weiter);
    e_.Bezahlt(123, 12, 1, t0_ - 300 * kSekunde);  // recorded
    e_.Bezahlt(123, 11, 2, t0_ + 1.4 * kSekunde);  // history's last trade again: left out
    e_.Bezahlt(123, 13, 1, t0_ + 2 * kSekunde);    // recorded
    EXPECT_EQ(saetze(kursart::Bezahlt), satz(t0_ - 300 * kSekunde, 12, 1) + satz(t0_ + 2 * kSekunde, 13, 1));
    const std::string log = ausAnsi(leseDatei(Programmordner + "TaiPanRTLog.txt").value_or(""));
    EXPECT_NE(log.find("Ein Tick für " + ErmittleTitelordner(*t_) + ErmittleDateiname(*t_, kursart::Bezahlt) +
                       " nicht geschrieben: der Nachtrag hatte ihn schon gespeichert"),
              std::string::npos)
        << log;
}

// The stream of a new connection meets history at its own first record: a
// tick of the last connection still in the cache when the connection came
// back is written, but is not where the new stream begins.
TEST_F(RealtimeTest, ATickOfTheLastConnectionIsNotWhereTheNextBegins) {
    t_->Abonniert = true;
    e_.Status(0);
    e_.Bezahlt(123, 10, 1, t0_);  // cached, not yet written
    e_.Status(-1);
    uhr_.vorstellen(std::chrono::seconds(300));  // connected again five minutes on
    e_.Status(0);
    e_.Bezahlt(123, 11, 1, t0_ + 300 * kSekunde);
    EXPECT_EQ(saetze(kursart::Bezahlt), satz(t0_, 10, 1) + satz(t0_ + 300 * kSekunde, 11, 1));
    EXPECT_EQ(t_->Naht[kursart::Bezahlt].liveAb(), t0_ + 300 * kSekunde);
}

TEST_F(RealtimeTest, IndicativePricesAreTradesWithoutPositiveVolume) {
    e_.IndiKurs(123, 10, 250, t0_);
    EXPECT_EQ(e_.Tickzaehler, 0);  // off by default
    Optionen.IndiKurseAufzeichnen = true;
    e_.IndiKurs(123, 10, 250, t0_);
    e_.IndiKurs(123, 11, -1, t0_ + kSekunde);
    EXPECT_EQ(saetze(kursart::Bezahlt), satz(t0_, 10, 0) + satz(t0_ + kSekunde, 11, -1));
    EXPECT_EQ(t_->LastPrice, 0);  // the title's prices stay
}

TEST_F(RealtimeTest, DepthNeedsBidAsk) {
    t_->MarktTiefeSpeichern = true;
    e_.BriefMT(3, 123, 10, 5, t0_);
    EXPECT_EQ(e_.Tickzaehler, 0);
    EXPECT_EQ(saetze(kursart::BriefTiefe(3)), "(keine Datei)");
    t_->BidAsk = true;
    e_.BriefMT(3, 123, 10, 5, t0_);
    e_.GeldMT(10, 123, 9, 6, t0_);
    EXPECT_EQ(saetze(kursart::BriefTiefe(3)), satz(t0_, 10, 5));
    EXPECT_EQ(saetze(kursart::GeldTiefe(10)), satz(t0_, 9, 6));
    EXPECT_DOUBLE_EQ(LetzterDatenempfang, 0);  // depth is no sign of life
}

TEST_F(RealtimeTest, TimeOfDayGetsItsDate) {
    struct Fall {
        double jetzt, zeit, erwartet;
    } faelle[] = {
        {test::dienstag(8, 30), 0.95, test::dienstag(0) - 1 + 0.95},    // evening tick after midnight
        {test::dienstag(23, 50), 0.005, test::dienstag(0) + 1 + 0.005}, // just after midnight, clock behind
        {test::dienstag(12), 0.5, test::dienstag(12)},
        {test::dienstag(8, 30), 0.6, test::dienstag(0) + 0.6},          // 14:24: not after 15:00
        {test::dienstag(8, 30), 46000.25, 46000.25},                    // a full date stays
    };
    for (const auto& f : faelle) {
        uhr_.setzeLokal(f.jetzt);
        EXPECT_DOUBLE_EQ(VervollstaendigeZeit(f.zeit), f.erwartet) << f.zeit;
    }
}

class StatusTest : public RealtimeTest {
protected:
    StatusTest() {
        Hauptfenster.ZeigeOfflineWarnung = [this](const std::string& t) { warnung_ = t; };
        Hauptfenster.VersteckeOfflineWarnung = [this] { warnung_.clear(); };
        Hauptfenster.OfflineWarnungSichtbar = [this] { return !warnung_.empty(); };
        Hauptfenster.NachVorn = [this] { ++nachVorn_; };
        Hauptfenster.ArmeDatenpflegeZeitgeber = [this](int ms) { zeitgeber_ = ms; };
        Hauptfenster.DatenpflegeAbbrechen = [this] { ++abgebrochen_; };
    }
    std::string log() { return leseDatei(ordner_ / "TaiPanRTLog.txt").value_or(""); }
    // A fresh run with the automatic back-fill on, connected at `jetzt`.
    void frischerLauf(double jetzt) {
        e_ = RealtimeEmpfang{};
        LetzterDatenempfang = LetzterLivestempel = DatenpflegeStartpunkt = 0;
        Aufzeichnungsluecken = {};
        Optionen.AutoDatenpflege = true;
        uhr_.setzeLokal(jetzt);
        e_.Status(0);
    }
    std::string warnung_;
    int nachVorn_ = 0, zeitgeber_ = 0, abgebrochen_ = 0;
};

TEST_F(StatusTest, LostConnectionAndBack) {
    e_.Status(0);
    EXPECT_NE(log().find(": Verbindung zu Tai-Pan Realtime hergestellt\r\n"), std::string::npos);
    EXPECT_EQ(zeitgeber_, 0);  // nothing received yet: no maintenance

    e_.Status(-4);
    EXPECT_EQ(e_.LastRealtimeStatus, -1);
    EXPECT_NE(log().find(": Tai-Pan RT meldet Status -4 (Verbindungsabbruch)\r\n"), std::string::npos);
    EXPECT_EQ(warnung_, "Achtung: Tai-Pan RT ist offline!\r\nEs werden keine Daten aufgezeichnet!");
    EXPECT_EQ(nachVorn_, 1);
    e_.Status(-3);  // the warning is up already: no second raise
    EXPECT_EQ(e_.LastRealtimeStatus, -3);
    EXPECT_EQ(nachVorn_, 1);
    EXPECT_NE(warnung_.find("(automatische Neuverbindung von\r\nTai-Pan RT ist deaktiviert)!"), std::string::npos);
    const std::string vorher = log();
    e_.Status(-2);
    EXPECT_EQ(log(), vorher);
    EXPECT_EQ(e_.LastRealtimeStatus, -3);

    e_.Status(0);
    EXPECT_TRUE(warnung_.empty());
    EXPECT_NE(log().find(": Tai-Pan RT meldet Status 0 (Feed online)\r\n"), std::string::npos);
    EXPECT_EQ(e_.LastRealtimeStatus, 0);
    EXPECT_DOUBLE_EQ(LetzterDatenempfang, oleJetzt());
}

TEST_F(StatusTest, AReconnectionAfterAGapQueuesTheMaintenance) {
    Optionen.AutoDatenpflege = true;
    e_.Bezahlt(123, 10, 1, t0_);
    const double letzter = LetzterDatenempfang;
    e_.Status(-1);
    uhr_.vorstellen(std::chrono::minutes(5));
    OffenerDatenpflegeStart = letzter - 1;  // an older unfinished one wins
    DatenpflegeLaeuft = true;
    e_.Status(0);
    EXPECT_EQ(zeitgeber_, 1000);
    EXPECT_DOUBLE_EQ(DatenpflegeStartpunkt, letzter - 1);
    EXPECT_EQ(abgebrochen_, 1);
    EXPECT_NE(log().find("Laufende Datenpflege wird abgebrochen (und neu gestartet)"), std::string::npos);

    // While a manual maintenance runs the start waits in the queue, once.
    ManuelleDatenpflegeLaeuft = true;
    uhr_.vorstellen(std::chrono::minutes(5));
    e_.Status(0);
    ASSERT_EQ(DatenpflegeWarteschlange.size(), 1u);
    const double erste = DatenpflegeWarteschlange.front();
    uhr_.vorstellen(std::chrono::minutes(5));
    e_.Status(0);
    EXPECT_EQ(DatenpflegeWarteschlange, std::vector<double>{erste});
    EXPECT_NE(log().find("Datenpflege ab " + datumZeitText(erste) + " wird nach der manuellen Datepflege gestartet"),
              std::string::npos);
}

// The server's clock runs 40 s behind the PC's: a lost connection's gap and
// its back-fill begin at the last trade's stamp as the file has it (a time of
// day completed with its date), not at its arrival; an online status alone
// carries no stamp and moves nothing.
TEST_F(StatusTest, TheGapBeginsAtTheServersStampNotAtTheArrival) {
    const double stempel = t0_ - 40 * kSekunde;
    for (const double zeit : {stempel, stempel - std::floor(stempel)}) {
        SCOPED_TRACE(zeit);
        frischerLauf(t0_);
        e_.Bezahlt(123, 10, 1, zeit);
        EXPECT_DOUBLE_EQ(LetzterDatenempfang, oleJetzt());
        EXPECT_DOUBLE_EQ(LetzterLivestempel, stempel);
        e_.Status(-1);
        uhr_.vorstellen(std::chrono::minutes(5));
        zeitgeber_ = 0;
        e_.Status(0);
        EXPECT_EQ(zeitgeber_, 1000);
        EXPECT_DOUBLE_EQ(DatenpflegeStartpunkt, stempel - 10.0 / 1440);
        EXPECT_DOUBLE_EQ(LetzterLivestempel, stempel);
        EXPECT_DOUBLE_EQ(Aufzeichnungsluecken.zuSpeichern(LetzterLivestempel), stempel);
    }
}

}  // namespace

namespace {

// One stamp the stream contradicts, the last before the connection drops:
// the gap and the stored end stay at the stream's own last stamp, so the
// back-fill asks for the minutes really missed.
TEST_F(StatusTest, OneOddStampBeforeADropMovesNeitherTheGapNorTheStoredEnd) {
    constexpr std::int32_t unbekannt = 999;
    const double acht = test::dienstag(8);
    struct Fall {
        const char* name;
        std::int32_t nr;
        double zeit;
    } faelle[] = {
        {"a day ahead", 123, acht + 1 + 2 * kSekunde},
        {"a time of day completed four hours ahead", 123, 0.5},
        {"a week old", 123, acht - 7},
        {"an unknown title", unbekannt, acht + 1.0 / 24},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerLauf(acht);
        e_.Bezahlt(123, 10, 1, acht);
        uhr_.vorstellen(std::chrono::seconds(1));
        e_.Bezahlt(123, 10, 1, acht + kSekunde);
        uhr_.vorstellen(std::chrono::seconds(1));
        e_.Bezahlt(f.nr, 10, 1, f.zeit);
        e_.Status(-1);
        uhr_.vorstellen(std::chrono::minutes(5));
        zeitgeber_ = 0;
        e_.Status(0);
        EXPECT_EQ(zeitgeber_, 1000);
        EXPECT_DOUBLE_EQ(LetzterLivestempel, acht + kSekunde);
        EXPECT_DOUBLE_EQ(DatenpflegeStartpunkt, acht + kSekunde - 10.0 / 1440);
        EXPECT_DOUBLE_EQ(Aufzeichnungsluecken.zuSpeichern(LetzterLivestempel), acht + kSekunde);
    }
}

}  // namespace

namespace {

// A quiet title's back-fill ended before its stream brought anything: its gap
// closes where the source's time has not passed the day asked, else it stays
// open from that day's end. The running time says the source's time only
// where the source's own instants since the answer keep to it: the answer's
// end, or a stamp taken after it. After the source's clock was set back the
// answer ends at the earlier moment while the running time has not followed:
// the end waits until it has.
TEST_F(StatusTest, AQuietTitlesEndIsDecidedOnTheSourcesInstantsSinceItsAnswer) {
    const double acht = test::dienstag(8);
    const double tag = std::floor(acht);
    constexpr double keine = std::numeric_limits<double>::quiet_NaN();
    struct Fall {
        const char* name;
        double fensterEnde;
        double antwortBis;            // seconds from acht; NaN: the answer held no record
        std::vector<double> danach;   // the stream's stamps after the answer, a second apart (seconds from acht)
        bool ueberDasEnde;            // the source's time had passed the day asked
    } faelle[] = {
        {"the answer's end keeps to the running time", tag + 1, -1, {}, false},
        {"the source's clock set back before the answer", tag + 1, -176, {-175, -174, -173}, false},
        {"an answer without a record", tag + 1, keine, {3}, false},
        {"the day asked ended before the running time", tag, -8 * 3600, {3}, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        frischerLauf(acht);
        OffeneTitelenden.clear();
        DatenpflegeWarteschlange.clear();
        for (int s = 0; s <= 2; ++s) {
            if (s > 0) uhr_.vorstellen(std::chrono::seconds(1));
            e_.Bezahlt(123, 10, 1, acht + s * kSekunde);
        }
        int fertig = 0;
        double bis = 0;
        EntscheideTitelende({f.fensterEnde, std::isnan(f.antwortBis) ? 0 : unixMsAusOle(acht + f.antwortBis * kSekunde),
                             [&] { ++fertig; }, [&](double b) { bis = b; }});
        for (const double s : f.danach) {
            EXPECT_EQ(fertig, 0);
            EXPECT_EQ(bis, 0);
            uhr_.vorstellen(std::chrono::seconds(1));
            e_.Bezahlt(123, 10, 1, acht + s * kSekunde);
        }
        EXPECT_EQ(fertig, f.ueberDasEnde ? 0 : 1);
        EXPECT_EQ(bis, f.ueberDasEnde ? f.fensterEnde : 0);
        EXPECT_TRUE(OffeneTitelenden.empty());
        EXPECT_EQ(DatenpflegeWarteschlange, f.ueberDasEnde ? std::vector<double>{f.fensterEnde} : std::vector<double>{});
    }
}

}  // namespace
