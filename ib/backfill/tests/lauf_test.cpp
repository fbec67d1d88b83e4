// The back-fill engine against the simulated TWS: windows, merge, the TWS's
// refusals and pauses, time-out, cancel, and the bar rules.
#include <gmock/gmock.h>

#include <optional>

#include "ib/backfill/tests/backfillhilfe.h"
#include "ib/tws/stilletws.h"
#include "platform/zeitpunkt.h"

namespace vqx::test {
namespace {

using ::testing::ElementsAreArray;

constexpr double Sek = 1.0 / 86400.0;

class LaufTest : public BackfillTest {
protected:
    // The oldest trade bar the simulated TWS answers for a window ending at `ende`.
    double aeltesterBalken(const std::string& symbol, double ende) {
        auto b = marktsaetze(symbol, 1, ende - 2000 * Sek, ende);
        return b.empty() ? 0 : b.front().Zeitpunkt;
    }
    static std::vector<Tickdatensatz> zwischen(const std::vector<Tickdatensatz>& s, double von, double bis) {
        std::vector<Tickdatensatz> r;
        for (const auto& x : s)
            if (x.Zeitpunkt >= von && x.Zeitpunkt <= bis) r.push_back(x);
        return r;
    }
};

// A recorded file with a hole in the middle gets exactly the seconds of the
// hole back, across several windows, and what was around it stays.
TEST_F(LaufTest, LueckeWirdSekundengenauGefuellt) {
    auto t = titel("SIM1");
    const auto alle = marktsaetze("SIM1", 1, um(10, 0, 0), um(11, 30, 0));
    std::vector<Tickdatensatz> aufgezeichnet;
    for (const auto& s : alle)
        if (s.Zeitpunkt < um(10, 20, 0) || s.Zeitpunkt > um(11, 10, 0)) aufgezeichnet.push_back(s);
    ASSERT_GT(alle.size() - aufgezeichnet.size(), 1500u);
    schreibeDatei(*t, 1, aufgezeichnet);

    auto l = lauf({t}, um(10, 20, 0), um(11, 10, 0));
    bisZumEnde(*l);

    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(alle));
    // The first window ends one second after the end asked for, every next
    // one where the bars of the one before began.
    ASSERT_EQ(anfragen.size(), 2u);
    EXPECT_EQ(anfragen[0].ende, "20261215 11:10:01");
    EXPECT_EQ(anfragen[1].ende, Endzeittext(aeltesterBalken("SIM1", um(11, 10, 1))));
    for (const auto& a : anfragen) {
        EXPECT_EQ(a.dauer, "2000");
        EXPECT_EQ(a.balken, "1 secs");
        EXPECT_EQ(a.was, "TRADES");
        EXPECT_FALSE(a.rth);
    }
    EXPECT_GE(anfragen[1].ms - anfragen[0].ms, 1000);
    const auto luecke = zwischen(alle, um(10, 20, 0), um(11, 10, 0));
    EXPECT_EQ(ansicht.kursart, "Kursart: Bezahlt (" + std::to_string(luecke.size()) + " Kurse)");
    EXPECT_EQ(ansicht.position, "Titel 1 von 1 (100,0%)");
    EXPECT_EQ(ansicht.titel, "Titel: " + IBModul::ErmittleDateiname(*t, -1));
    EXPECT_TRUE(ansicht.versteckt);
    // The bar follows the walk back over the span (3001 seconds) while the
    // windows load, then the merge's records.
    std::vector<float> laden;
    for (const auto& [maximum, wert] : ansicht.balken)
        if (maximum == 3001.0f) laden.push_back(wert);
    ASSERT_GE(laden.size(), 2u);  // the merge then starts at 0
    EXPECT_GT(laden[0], 0.0f);
    EXPECT_LT(laden[0], 3001.0f);
    EXPECT_EQ(laden[1], 3001.0f);
    EXPECT_EQ(ansicht.balken.back().first, static_cast<float>(luecke.size()));
    EXPECT_FALSE(IBModul::BackfillLaeuft);
}

// Without an end the first window ends "now" (an empty end time); the next
// ends at the oldest bar of the first.
TEST_F(LaufTest, ErstesFensterEndetJetzt) {
    auto t = titel("SIM1");
    auto l = lauf({t}, um(11, 0, 0));
    bisZumEnde(*l);
    ASSERT_EQ(anfragen.size(), 2u);
    EXPECT_EQ(anfragen[0].ende, "");
    EXPECT_EQ(anfragen[1].ende, Endzeittext(aeltesterBalken("SIM1", um(12, 0, 0))));
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(11, 0, 0), um(12, 0, 0))));
}

// An empty answer without an error moves the end back by 2000 seconds; a
// first window that ended now and brought nothing ends the price kind.
TEST_F(LaufTest, LeereAntwortGehtZweitausendSekundenZurueck) {
    uhr.setzeLokal(um(20, 0, 0));  // after the regular trading hours (09:00 to 17:30)
    auto t = titel("SIM1");
    auto l = lauf({t}, um(17, 0, 0), um(20, 0, 0));
    l->useRTH = true;
    bisZumEnde(*l);

    ASSERT_EQ(anfragen.size(), 6u);
    // The first end lies a part of a second after the TWS's "now", which it
    // takes instead: its answer begins 2000 seconds before that, and the next
    // window ends there.
    const std::vector<std::string> leer{"20261215 20:00:01", "20261215 19:26:40", "20261215 18:53:20",
                                        "20261215 18:20:00", "20261215 17:46:40"};
    for (std::size_t i = 0; i < leer.size(); ++i) EXPECT_EQ(anfragen[i].ende, leer[i]);
    EXPECT_TRUE(anfragen[0].rth);
    EXPECT_EQ(anfragen[5].ende,
              Endzeittext(marktsaetze("SIM1", 1, um(17, 46, 40) - 2000 * Sek, um(17, 30, 0)).front().Zeitpunkt));
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(17, 0, 0), um(17, 30, 0))));

    anfragen.clear();
    auto jetzt = lauf({t}, um(17, 0, 0));
    jetzt->useRTH = true;
    bisZumEnde(*jetzt);
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_EQ(anfragen[0].ende, "");
}

// Windows the TWS answers without bars (here the night, outside the regular
// hours) replace nothing: what was recorded live then stays between the
// evening's bars and the morning's, which replace what was recorded in their
// own spans.
TEST_F(LaufTest, FensterOhneBalkenErsetzenNichts) {
    uhr.setzeLokal(um(9, 30, 0));  // Tuesday; Monday is a day earlier
    auto t = titel("SIM1");
    // The regular hours end before 17:30; at 09:30 its second is not over.
    const auto abend = marktsaetze("SIM1", 1, um(17, 0, 0) - 1, um(17, 30, 0) - 1);
    const auto morgen = marktsaetze("SIM1", 1, um(9, 0, 0), um(9, 30, 0));
    ASSERT_FALSE(abend.empty());
    ASSERT_FALSE(morgen.empty());
    const std::vector<Tickdatensatz> live = {{um(16, 0, 0) - 1, 1, 1},
                                             {abend.front().Zeitpunkt + 0.5 * Sek, 2, 1},
                                             {um(20, 0, 0) - 1, 3, 1},
                                             {um(7, 0, 0), 4, 1},
                                             {morgen.back().Zeitpunkt - 0.5 * Sek, 5, 1}};
    schreibeDatei(*t, 1, live);

    auto l = lauf({t}, um(17, 0, 0) - 1, um(9, 30, 0));
    l->useRTH = true;
    bisZumEnde(*l);

    std::vector<Tickdatensatz> soll = abend;
    soll.push_back(live[2]);
    soll.push_back(live[3]);
    soll.insert(soll.end(), morgen.begin(), morgen.end());
    soll.insert(soll.begin(), live[0]);
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(soll));
}

struct PacingFall {
    const char* name;
    bool freigabe;         // the TWS sends 2107 after 30 s
    std::int64_t pauseMs;  // until the window is asked for again
};
void PrintTo(const PacingFall& f, std::ostream* os) { *os << f.name; }

class PacingTest : public LaufTest, public ::testing::WithParamInterface<PacingFall> {};

// A pacing violation holds the window until the TWS lets go (2107) or for
// ten minutes, then asks for the same window again.
TEST_P(PacingTest, WartetUndFragtDasFensterNeu) {
    const PacingFall fall = GetParam();
    server->stoereHistorie(tws::HistorienStoerung::Pacing);
    auto t = titel("SIM1");
    auto l = lauf({t}, um(11, 40, 0));
    bool gesendet = false;
    if (fall.freigabe)
        pumpe.nebenbei = [&] {
            if (!gesendet && anfragen.size() == 1 && monotonMs() - anfragen[0].ms >= 30000) {
                letzteTws->sendeFehler(-1, 2107);
                gesendet = true;
            }
        };
    bisZumEnde(*l);

    EXPECT_TRUE(status.enthaelt("Datenpflege wartet wegen 'pacing violation' (Zugriffsbegrenzung des IB Servers)"));
    EXPECT_EQ(status.enthaelt("Datenpflege kann fortgesetzt werden"), fall.freigabe);
    ASSERT_FALSE(ansicht.datumRotTexte.empty());
    EXPECT_TRUE(endetMit(ansicht.datumRotTexte[0], ": 'Pacing Violation' - Datenpflege wartet max. 10 Minuten"));
    ASSERT_GE(anfragen.size(), 2u);
    EXPECT_EQ(anfragen[1].ende, anfragen[0].ende);
    EXPECT_GE(anfragen[1].ms - anfragen[0].ms, fall.pauseMs);
    EXPECT_LT(anfragen[1].ms - anfragen[0].ms, fall.pauseMs + 1000);
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(11, 40, 0), anfragen[1].sekunde)));
}

INSTANTIATE_TEST_SUITE_P(Faelle, PacingTest,
                         ::testing::Values(PacingFall{"Freigabe", true, 30000},
                                           PacingFall{"ZehnMinuten", false, 600000}),
                         [](const auto& i) { return std::string(i.param.name); });

// No answer within BFTimeOut: logged, the price kind ends and what it had
// collected is saved; the run goes on.
TEST_F(LaufTest, ZeitueberschreitungSpeichertDasGesammelte) {
    IBModul::Optionen.BFTimeOut = 20;
    auto t = titel("SIM1");
    auto t2 = titel("SIM2");
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) server->stoereHistorie(tws::HistorienStoerung::Stumm);
    };
    auto l = lauf({t, t2}, um(10, 0, 0));
    std::int64_t ende = 0;
    pumpe.nebenbei = [&] {
        if (!ende && anfragen.size() == 3) ende = anfragen[2].ms;
    };
    bisZumEnde(*l);

    EXPECT_TRUE(status.enthaelt("Backfill Timeout " + t->Dateiname));
    EXPECT_FALSE(status.fett("Backfill Timeout " + t->Dateiname));
    ASSERT_GE(anfragen.size(), 3u);
    EXPECT_GT(ende - anfragen[1].ms, 20000);
    EXPECT_LT(ende - anfragen[1].ms, 21000);  // the merge lets events run, and time goes on
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(12, 0, 0) - 2000 * Sek, um(12, 0, 0))));
    EXPECT_FALSE(leseSaetze(*t2, 1).empty());  // the next title was filled
}

// The TWS loses its servers (1100): the window waits and is asked for again
// when they are back (1102). When they stay away, the run ends after half an
// hour and says so, so nobody who waits for the run is held longer.
TEST_F(LaufTest, VerloreneSerververbindungWirdAbgewartet) {
    auto t = titel("SIM1");
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) server->gehtOffline();
    };
    bool zurueck = false;
    pumpe.nebenbei = [&] {
        if (!zurueck && !anfragen.empty() && monotonMs() - anfragen[0].ms >= 60000) {
            server->kommtOnline(true);
            zurueck = true;
        }
    };
    auto l = lauf({t}, um(11, 40, 0));
    bisZumEnde(*l);
    ASSERT_FALSE(ansicht.datumRotTexte.empty());
    EXPECT_TRUE(endetMit(ansicht.datumRotTexte[0], ": 'Verbindungsabbruch!' - Datenpflege wartet max. 30 Minuten"));
    ASSERT_EQ(anfragen.size(), 2u);
    EXPECT_EQ(anfragen[1].ende, "");
    EXPECT_GE(anfragen[1].ms - anfragen[0].ms, 60000);
    EXPECT_LT(anfragen[1].ms - anfragen[0].ms, 61000);
    EXPECT_THAT(leseSaetze(*t, 1), ElementsAreArray(marktsaetze("SIM1", 1, um(11, 40, 0), anfragen[1].sekunde)));
}

TEST_F(LaufTest, OhneSerververbindungEndetDerLaufNachDreissigMinuten) {
    auto t = titel("SIM1");
    auto t2 = titel("SIM2");
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) server->gehtOffline();
    };
    auto l = lauf({t, t2}, um(11, 40, 0));
    bisZumEnde(*l);
    const std::string text = "Datenpflege abgebrochen: Die Verbindung zu IB war 30 Minuten lang unterbrochen";
    EXPECT_TRUE(status.fett(text));
    EXPECT_EQ(status.anzahl(text), 1);
    EXPECT_EQ(anfragen.size(), 1u);  // the second title is not tried
    const std::int64_t dauer = monotonMs() - anfragen[0].ms;
    EXPECT_GE(dauer, 1800 * 1000);
    EXPECT_LT(dauer, 1801 * 1000);
}

// The back-fill connection itself is gone: after the time-out the run ends
// instead of timing out title after title.
TEST_F(LaufTest, GeschlosseneVerbindungBeendetDenLaufNachDerZeitueberschreitung) {
    auto t = titel("SIM1");
    auto t2 = titel("SIM2");
    nachAnfrage = [&](std::size_t n) {
        if (n == 1) letzteTws->trenne();
    };
    auto l = lauf({t, t2}, um(11, 40, 0));
    bisZumEnde(*l);
    EXPECT_TRUE(status.enthaelt("Backfill Timeout " + t->Dateiname));
    EXPECT_TRUE(status.fett("Datenpflege abgebrochen: Die Verbindung zu IB besteht nicht mehr"));
    EXPECT_EQ(anfragen.size(), 1u);
    EXPECT_LT(monotonMs() - anfragen[0].ms, 61 * 1000);
}

TEST_F(LaufTest, OhneVerbindungWirdNichtsGefuellt) {
    server->verweigereVerbindungen(true);
    auto t = titel("SIM1");
    auto automatisch = lauf({t}, um(11, 0, 0));
    automatisch->IsManuelleDatenpflege = false;
    bisZumEnde(*automatisch);
    EXPECT_TRUE(status.fett("Es konnte keine Verbindung zu IB hergestellt werden (Datenpflege)"));
    EXPECT_TRUE(antworten.fragen.empty());

    auto manuell = lauf({t}, um(11, 0, 0));
    bisZumEnde(*manuell);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Es konnte keine Verbindung zu IB hergestellt werden.");
    EXPECT_TRUE(anfragen.empty());
    EXPECT_FALSE(dateiExistiert(datei(*t, 1)));
    EXPECT_FALSE(IBModul::BackfillLaeuft);
}

// Each box with whether a back-fill still counted as running while it waited.
class IbLaufFehlerboxen final : public Meldungsanzeige {
public:
    IbLaufFehlerboxen() : vorher_(meldungsanzeige()) { setzeMeldungsanzeige(this); }
    ~IbLaufFehlerboxen() override { setzeMeldungsanzeige(vorher_); }
    IbLaufFehlerboxen(const IbLaufFehlerboxen&) = delete;
    IbLaufFehlerboxen& operator=(const IbLaufFehlerboxen&) = delete;
    std::vector<std::pair<std::string, bool>> boxen;
    int zeige(const std::string& text, int stil, int) override {
        boxen.emplace_back(text, IBModul::BackfillLaeuft);
        return Standardergebnis(stil);
    }
    int zeigeSystem(const std::string& text, int stil) override { return zeige(text, stil, 0); }

private:
    Meldungsanzeige* vorher_;
};

// A run that fails (here: no TWS control could be made) has ended before its
// error is shown: a back-fill after it is not refused while a box waits, and
// an automatic run, which nobody may watch, logs the error instead.
TEST_F(LaufTest, FehlerImLaufBeendetIhnVorDerMeldung) {
    const std::string text = "Fehler bei Kurspflege aufgetreten: Objektvariable nicht festgelegt";
    tws::setzeTwsFabrik([] { return std::unique_ptr<tws::TwsControl>(); });
    auto t = titel("SIM1");
    for (const bool manuell : {false, true}) {
        SCOPED_TRACE(manuell ? "manuell" : "automatisch");
        status.zeilen.clear();
        IbLaufFehlerboxen boxen;
        auto l = lauf({t}, um(11, 0, 0));
        l->IsManuelleDatenpflege = manuell;
        bisZumEnde(*l);
        EXPECT_FALSE(IBModul::BackfillLaeuft);
        if (manuell) {
            EXPECT_EQ(boxen.boxen, (std::vector<std::pair<std::string, bool>>{{text, false}}));
            EXPECT_FALSE(status.enthaelt(text));
        } else {
            EXPECT_TRUE(boxen.boxen.empty());
            EXPECT_TRUE(status.fett(text));
        }
    }
}

struct AbbruchFall {
    const char* name;
    std::size_t nachAnfrage;  // cancel right after this request (0: one second after the start)
    bool bezahlt;
    std::deque<int> antworten;
    std::vector<std::string> fragen;
    std::size_t anfragen;
    bool datei;  // records saved (Bezahlt, or Brief)
};
void PrintTo(const AbbruchFall& f, std::ostream* os) { *os << f.name; }

class AbbruchTest : public LaufTest, public ::testing::WithParamInterface<AbbruchFall> {};

// Cancel: nothing collected ends without a question; with records the user
// decides whether they are kept; the other titles are skipped, and a Geld run
// after a cancelled Brief run sends its first request and ends without asking.
TEST_P(AbbruchTest, FragtNurNachGesammeltenDaten) {
    const AbbruchFall& fall = GetParam();
    server->setzeAntwortVerzoegerung(std::chrono::milliseconds(fall.nachAnfrage == 0 ? 5000 : 0));
    auto t = titel("SIM1", true);
    auto t2 = titel("SIM2", true);
    auto l = lauf({t, t2}, um(10, 0, 0));
    l->KursBezahlt = fall.bezahlt;
    l->KursGeldBrief = true;
    antworten.antworten = fall.antworten;
    if (fall.nachAnfrage > 0)
        nachAnfrage = [&](std::size_t n) {
            if (n == fall.nachAnfrage) l->Abbruch = true;
        };
    else
        pumpe.nebenbei = [&] {
            if (!anfragen.empty() && monotonMs() - anfragen[0].ms >= 1000) l->Abbruch = true;
        };
    bisZumEnde(*l);

    std::vector<std::string> gefragt;
    for (const auto& f : antworten.fragen) {
        gefragt.push_back(f.text);
        EXPECT_EQ(f.stil, meldung::JaNein);
    }
    EXPECT_EQ(gefragt, fall.fragen);
    EXPECT_EQ(anfragen.size(), fall.anfragen);
    const std::int32_t k = fall.bezahlt ? 1 : 2;
    EXPECT_EQ(dateiExistiert(datei(*t, k)), fall.datei);
    if (fall.datei) {  // the first window; the second was cancelled before its answer
        EXPECT_THAT(leseSaetze(*t, k), ElementsAreArray(marktsaetze("SIM1", 1, um(12, 0, 0) - 2000 * Sek, um(12, 0, 0))));
    }
    EXPECT_FALSE(dateiExistiert(datei(*t, 3)));
    EXPECT_FALSE(dateiExistiert(datei(*t2, 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AbbruchTest,
    ::testing::Values(AbbruchFall{"OhneDaten", 0, true, {}, {}, 1, false},
                      AbbruchFall{"MitDatenJa", 2, true, {meldung::ErgebnisJa}, {"Bereits empfangene Daten speichern?"}, 2, true},
                      AbbruchFall{"MitDatenNein", 2, true, {meldung::ErgebnisNein}, {"Bereits empfangene Daten speichern?"}, 2, false},
                      AbbruchFall{"BriefDannGeld", 2, false, {meldung::ErgebnisNein}, {"Bereits empfangene Daten speichern?"}, 3, false}),
    [](const auto& i) { return std::string(i.param.name); });

// Which ends of a title let its gap count as filled: an answer back to the
// start, also the TWS's refusal for a title without history; not a refusal
// that says nothing of the title, a missing answer, lost servers, a cancel or
// a merge that failed.
TEST_F(LaufTest, NurEinTitelBisZuSeinemEndeGiltAlsNachgetragen) {
    using S = tws::HistorienStoerung;
    struct Fall {
        const char* name;
        std::optional<S> antwort;                           // how the TWS answers the request
        std::function<void(DatenpflegeLauf&)> nachAnfrage;  // what happens once it went out
        bool fertig;
    } faelle[] = {
        {"bars merged", {}, {}, true},
        {"no data (162)", S::KeineDaten, {}, true},
        {"no security definition (200)", S::KeineDefinition, {}, true},
        {"not allowed (203)", S::NichtErlaubt, {}, true},
        {"too many tickers (101)", S::MaxTicker, {}, false},
        {"duplicate id (102)", S::DoppelteId, {}, false},
        {"no answer", S::Stumm, {}, false},
        {"servers lost", {}, [this](DatenpflegeLauf&) { server->gehtOffline(); }, false},
        {"cancelled", {},
         [](DatenpflegeLauf& l) {
             l.Abbruch = true;
             l.OhneFrage = true;
         },
         false},
        {"merge failed", {}, [](DatenpflegeLauf&) { io::setzeSchreibbudget(SatzLaenge * 10); }, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto t = titel("SIM1");
        std::filesystem::remove(datei(*t, 1));
        anfragen.clear();
        if (f.antwort) server->stoereHistorie(*f.antwort);
        auto l = lauf({t}, um(11, 40, 0));
        nachAnfrage = [&](std::size_t n) {
            if (n == 1 && f.nachAnfrage) f.nachAnfrage(*l);
        };
        std::vector<std::string> fertig;
        l->TitelFertig = [&](const clTitelobjekt& x) { fertig.push_back(x.Symbol); };
        bisZumEnde(*l);
        io::setzeSchreibbudget(-1);
        server->kommtOnline(true);
        EXPECT_EQ(fertig, f.fertig ? std::vector<std::string>{"SIM1"} : std::vector<std::string>{});
    }
}

// The TWS's messages: what is logged and which flags they set.
TEST_F(LaufTest, MeldungenDerTws) {
    auto l = DatenpflegeLauf::Erzeuge();
    l->errMsg(-1, 2107, "HMDS data farm connection is inactive", "");
    l->errMsg(-1, 2104, "Market data farm connection is OK:usfarm", "");
    l->errMsg(-1, 366, "No historical data query found for ticker id:1", "");
    l->errMsg(1, 200, "No security definition has been found for the request", "");
    EXPECT_THAT(std::vector<std::string>({status.zeilen[0].first, status.zeilen[1].first}),
                ::testing::ElementsAre("HMDS data farm connection is inactive (2107)",
                                       "IB-Backfill: No security definition has been found for the request (200)"));
    EXPECT_EQ(status.zeilen.size(), 2u);
    EXPECT_TRUE(l->PacingFreigabe);

    // A later pacing violation clears the release again, so its wait is not cut short.
    l->errMsg(1, 162, "Historical Market Data Service error message:Historical data request pacing violation", "");
    EXPECT_TRUE(l->PacingWartet);
    EXPECT_FALSE(l->PacingFreigabe);
    l->errMsg(-1, 2107, "HMDS data farm connection is inactive", "");
    EXPECT_EQ(status.zeilen.back().first, "Datenpflege kann fortgesetzt werden");
    EXPECT_FALSE(l->PacingWartet);

    l->errMsg(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.", "");
    EXPECT_TRUE(l->VerbindungVerloren);
    EXPECT_FALSE(l->VerbindungWieder);
    l->errMsg(-1, 1101, "Connectivity between IB and TWS has been restored- data lost.", "");
    EXPECT_FALSE(l->VerbindungVerloren);
    EXPECT_TRUE(l->VerbindungWieder);
}

// ---- The start of a title from its tick file ----------------------------------

struct StartFall {
    const char* name;
    std::int64_t saetze;  // whole records behind the header
    std::int64_t rest;    // bytes of a partial record at the end
    bool kennung;
    bool gefunden;
};
void PrintTo(const StartFall& f, std::ostream* os) { *os << f.name; }

class StartdatumTest : public LaufTest, public ::testing::WithParamInterface<StartFall> {};

TEST_P(StartdatumTest, LiestNurDenLetztenGanzenSatz) {
    const StartFall& fall = GetParam();
    auto t = titel("SIM1");
    std::vector<Tickdatensatz> s;
    for (std::int64_t i = 0; i < fall.saetze; ++i) s.push_back({um(11, 0, 0) + i * Sek, 10.5f, 1});
    schreibeDatei(*t, 1, s);
    {
        std::ofstream f(datei(*t, 1), std::ios::binary | std::ios::app);
        f << std::string(static_cast<std::size_t>(fall.rest), '\x41');
    }
    if (!fall.kennung) {
        std::fstream f(datei(*t, 1), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(0);
        f << "XNW";
    }
    auto l = DatenpflegeLauf::Erzeuge();
    double start = -1;
    EXPECT_EQ(l->ErmittleStartDatum(*t, start), fall.gefunden);
    if (fall.gefunden) {
        EXPECT_EQ(start, um(11, 0, 0) + (fall.saetze - 1) * Sek);
    }
    EXPECT_EQ(*dateiGroesse(datei(*t, 1)), static_cast<std::uint64_t>(856 + 16 * fall.saetze + fall.rest));
    EXPECT_TRUE(antworten.fragen.empty());
}

INSTANTIATE_TEST_SUITE_P(Faelle, StartdatumTest,
                         ::testing::Values(StartFall{"NurKopf", 0, 0, true, false},
                                           StartFall{"EinSatz", 1, 0, true, true},
                                           StartFall{"DreiSaetze", 3, 0, true, true},
                                           StartFall{"TeilsatzAmEnde", 2, 12, true, true},
                                           StartFall{"KopfUndTeilsatz", 0, 15, true, false},
                                           StartFall{"FremdeKennung", 2, 0, false, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(LaufTest, StartdatumLegtKeineDateiAn) {
    auto t = titel("SIM1");
    auto l = DatenpflegeLauf::Erzeuge();
    double start = 0;
    EXPECT_FALSE(l->ErmittleStartDatum(*t, start));
    EXPECT_FALSE(std::filesystem::exists(datei(*t, 1)));

    // A file copied from elsewhere with its extension in lower case is found.
    schreibeDatei(*t, 1, {{um(9, 0, 0), 1, 1}});
    const std::string klein = datei(*t, 1).substr(0, datei(*t, 1).size() - 4) + ".vqx";
    std::filesystem::rename(datei(*t, 1), klein);
    EXPECT_TRUE(l->ErmittleStartDatum(*t, start));
    EXPECT_EQ(start, um(9, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(datei(*t, 1)));
}

// ---- Pieces without state -------------------------------------------------------

TEST(Balkenzeit, Schreibweisen) {
    const double erwartet = oleDatum(2024, 4, 15) + oleZeit(9, 30, 5);
    EXPECT_EQ(LeseBalkenzeit("20240415 09:30:05"), erwartet);
    // Two blanks, and a zone name after the time: converted to local time
    // (Berlin, summer time), the zone's name may hold a "-".
    EXPECT_EQ(LeseBalkenzeit("20240415  09:30:05"), erwartet);
    EXPECT_EQ(LeseBalkenzeit("20240415 03:30:05 US/Eastern"), erwartet);
    EXPECT_EQ(LeseBalkenzeit("20240415  16:30:05 Asia/Tokyo"), erwartet);
    EXPECT_EQ(LeseBalkenzeit("20240415 09:30:05 Europe/Berlin"), erwartet);
    EXPECT_EQ(LeseBalkenzeit("20240415 09:30:05 Etc/GMT-2"), erwartet);
    EXPECT_EQ(LeseBalkenzeit("20240415 20:30:05 US/Eastern"), oleDatum(2024, 4, 16) + oleZeit(2, 30, 5));
    // An unknown zone: the time as it stands, the zone named once for the log.
    Balkentag mars;
    EXPECT_EQ(LeseBalkenzeit("20240415 09:30:05 Mars/Olympus", &mars), erwartet);
    EXPECT_EQ(mars.unbekannt, "Mars/Olympus");
    mars.unbekannt.clear();
    EXPECT_EQ(LeseBalkenzeit("20240415 09:30:06 Mars/Olympus", &mars), oleDatum(2024, 4, 15) + oleZeit(9, 30, 6));
    EXPECT_EQ(mars.unbekannt, "");
    EXPECT_EQ(LeseBalkenzeit("20240415-09:30:05"), erwartet);
    EXPECT_EQ(LeseBalkenzeit("  20240415 09:30:05  "), erwartet);
    EXPECT_EQ(LeseBalkenzeit("20240415 9:30:05"), erwartet);
    for (const char* unbrauchbar :
         {"20240415", "2024041 09:30:05", "20241315 09:30:05", "20240415 25:00:00",
          "20240415 15.04.2024", "1713166205", "", "finished-20240415 09:00:00-20240415 09:33:20"})
        EXPECT_EQ(LeseBalkenzeit(unbrauchbar), std::nullopt) << unbrauchbar;

    // The day kept from the row before is taken only for that day.
    Balkentag tag;
    EXPECT_EQ(LeseBalkenzeit("20240415 23:59:59", &tag), oleDatum(2024, 4, 15) + oleZeit(23, 59, 59));
    EXPECT_EQ(LeseBalkenzeit("20240416 00:00:00 US/Eastern", &tag), oleDatum(2024, 4, 16) + oleZeit(6, 0, 0));
    EXPECT_EQ(LeseBalkenzeit("20240416-00:00:01", &tag), oleDatum(2024, 4, 16) + oleZeit(0, 0, 1));
    EXPECT_EQ(LeseBalkenzeit("20250416 00:00:02", &tag), oleDatum(2025, 4, 16) + oleZeit(0, 0, 2));
    EXPECT_EQ(LeseBalkenzeit("2025x416 00:00:02", &tag), std::nullopt);
}

TEST(Balkenzeit, EndzeitUndTitelposition) {
    EXPECT_EQ(Endzeittext(oleDatum(2024, 4, 15) + oleZeit(9, 30, 5)), "20240415 09:30:05");
    EXPECT_EQ(Endzeittext(oleDatum(2024, 4, 15) + oleZeit(9, 30, 6) - 1.0 / 86400), "20240415 09:30:05");
    EXPECT_EQ(Titelpositionstext(3, 12), "Titel 3 von 12 (25,0%)");
    EXPECT_EQ(Titelpositionstext(1, 3), "Titel 1 von 3 (33,3%)");
    EXPECT_EQ(Titelpositionstext(1, 16), "Titel 1 von 16 (6,3%)");
    EXPECT_EQ(Titelpositionstext(1, 35), "Titel 1 von 35 (2,9%)");
}

// Where history ends, as an instant: a quote's history ending in the
// repeated hour's last second of the first pass (02:59:59 summer time) ended,
// read as the stamp a second later, after the whole hour; a stream begun in
// the second pass then seemed to lie before it, the spans ended before they
// began, and history stood beside the stored quotes it had to replace.
TEST(Balkenzeit, DasEndeEinerSekundeIstEinAugenblick) {
    constexpr std::int64_t Falte = 1792886400000LL;  // 25.10.2026 02:00 summer time
    const double letzteDesErsten = oleAusUnixMs(Falte + 3599'000);  // 02:59:59
    const double gewoehnlich = oleDatum(2026, 12, 15) + oleZeit(10, 30, 5);
    const struct {
        const char* name;
        double sekunde;
        std::int64_t bisMs;
        std::int64_t soll;
    } faelle[] = {
        {"the first pass's last second, now 10 s into the second", letzteDesErsten, Falte + 3610'000, Falte + 3600'000},
        {"the second pass's last second, now past the hour", letzteDesErsten, Falte + 7205'000, Falte + 7200'000},
        {"the last second before the hour", oleAusUnixMs(Falte - 1000), Falte + 10'000, Falte},
        {"an ordinary second", gewoehnlich, unixMsAusOle(gewoehnlich) + 60'000, unixMsAusOle(gewoehnlich) + 1000},
    };
    for (const auto& f : faelle) EXPECT_EQ(SekundenendeMs(f.sekunde, f.bisMs), f.soll) << f.name;
}

TEST(Balkenzeit, ClientIdLiegtUeberDenenDerHauptverbindung) {
    std::int32_t kleinste = 2147483647, groesste = 0;
    for (std::uint64_t saat = 0; saat < 20000; ++saat) {
        const std::int32_t id = ZieheBackfillClientId(saat);
        kleinste = std::min(kleinste, id);
        groesste = std::max(groesste, id);
    }
    EXPECT_GE(kleinste, 920000002);
    EXPECT_LE(groesste, 921000002);
    EXPECT_LT(kleinste, 920100000);
    EXPECT_GT(groesste, 920900000);
}

// ---- The bar rules, with a TWS that answers from a script -----------------------

struct Zeile {
    const char* datum;
    double kurs;
    double volumen;
};

class SkriptTws final : public tws::StilleTws {
public:
    // The rows of the n-th history request (1-based); none after the last.
    std::vector<std::vector<Zeile>> fenster;
    std::size_t gefragt = 0;

    void takt() {
        auto jetzt = std::move(warte_);
        warte_.clear();
        for (auto& f : jetzt) f();
    }
    void reqHistoricalData(int id, const tws::TwsContract&, const std::string&, const std::string&,
                           const std::string&, const std::string&, bool, int, bool,
                           const tws::TwsTagList&) override {
        std::vector<Zeile> zeilen = gefragt < fenster.size() ? fenster[gefragt] : std::vector<Zeile>{};
        ++gefragt;
        warte_.push_back([this, id, zeilen] {
            for (const auto& z : zeilen) e_->historicalData(id + 7, z.datum, 0, 0, 0, z.kurs, z.volumen, 0, 0, false);
            e_->historicalData(id, "finished-20261215 10:00:00-20261215 12:00:00", -1, -1, -1, -1, -1, -1, -1, false);
            e_->historicalDataEnd(id, "", "");
        });
    }

private:
    std::vector<std::function<void()>> warte_;
};

struct RegelFall {
    const char* name;
    const char* typ;
    bool bezahlt;  // else Brief (and Geld with the same rows)
    std::vector<std::vector<Zeile>> fenster;
    std::vector<Tickdatensatz> erwartet;
};
void PrintTo(const RegelFall& f, std::ostream* os) { *os << f.name; }

class BalkenregelTest : public LaufTest, public ::testing::WithParamInterface<RegelFall> {};

TEST_P(BalkenregelTest, NimmtNurDieRichtigenBalken) {
    const RegelFall& fall = GetParam();
    SkriptTws* skript = nullptr;
    tws::setzeTwsFabrik([&] {
        auto s = std::make_unique<SkriptTws>();
        skript = s.get();
        return s;
    });
    auto t = titel("SIM1", false, fall.typ);
    auto l = lauf({t}, um(11, 0, 0), um(11, 59, 59));
    ASSERT_NE(skript, nullptr);
    skript->fenster = fall.fenster;
    l->KursBezahlt = fall.bezahlt;
    l->KursGeldBrief = !fall.bezahlt;
    pumpe.nebenbei = [&] { skript->takt(); };
    bisZumEnde(*l);
    EXPECT_THAT(leseSaetze(*t, fall.bezahlt ? 1 : 2), ElementsAreArray(fall.erwartet));
}

double z(int h, int m, int s) { return oleDatum(2026, 12, 15) + oleZeit(h, m, s); }

INSTANTIATE_TEST_SUITE_P(
    Faelle, BalkenregelTest,
    ::testing::Values(
        // Trades: bars without volume are dropped; the time in its spellings (two
        // blanks, a zone name: MET is local time in Berlin in December);
        // a bar before the start is dropped, one exactly at it is kept.
        RegelFall{"Bezahlt",
                  "STK",
                  true,
                  {{{"20261215 11:30:00", 10, 5},
                    {"20261215 11:30:01", 10, 0},
                    {"20261215-11:30:02", 11, 3},
                    {"20261215  11:30:03", 12, 1},
                    {"20261215 11:30:04 MET", 13, 2}},
                   {{"20261215 10:59:59", 9, 1}, {"20261215 11:00:00", 9.5, 1}, {"20261215 11:10:00", 9.75, -1}}},
                  {{z(11, 0, 0), 9.5f, 1},
                   {z(11, 30, 0), 10, 5},
                   {z(11, 30, 2), 11, 3},
                   {z(11, 30, 3), 12, 1},
                   {z(11, 30, 4), 13, 2}}},
        // Quotes: a close that repeats the last kept one is dropped, the first
        // bar of every window is kept, a volume of -1 is stored as 0.
        RegelFall{"Brief",
                  "STK",
                  false,
                  {{{"20261215 11:30:00", 10, -1}, {"20261215 11:30:01", 10, 5}, {"20261215 11:30:02", 11, 2}},
                   {{"20261215 11:00:00", 11, -1}, {"20261215 11:00:01", 11, 1}, {"20261215 11:00:02", 12, 1}}},
                  {{z(11, 0, 0), 11, 0}, {z(11, 0, 2), 12, 1}, {z(11, 30, 0), 10, 0}, {z(11, 30, 2), 11, 2}}},
        // A volume a record cannot carry (NaN, infinite, the largest double)
        // is none: no trade, a quote without volume.
        RegelFall{"VolumenOhneZahlBezahlt",
                  "STK",
                  true,
                  {{{"20261215 11:30:00", 10, std::numeric_limits<double>::quiet_NaN()},
                    {"20261215 11:30:01", 11, std::numeric_limits<double>::max()},
                    {"20261215 11:30:02", 12, std::numeric_limits<double>::infinity()},
                    {"20261215 11:30:03", 13, 4}}},
                  {{z(11, 30, 3), 13, 4}}},
        RegelFall{"VolumenOhneZahlBrief",
                  "STK",
                  false,
                  {{{"20261215 11:30:00", 10, std::numeric_limits<double>::max()},
                    {"20261215 11:30:01", 11, 1e300}}},
                  {{z(11, 30, 0), 10, 0}, {z(11, 30, 1), 11, 0}}},
        // An index keeps only changes of its price, without volume, also as trades.
        RegelFall{"Index",
                  "ind",
                  true,
                  {{{"20261215 11:30:00", 100, 0}, {"20261215 11:30:01", 100, 7}, {"20261215 11:30:02", 101, 7}}},
                  {{z(11, 30, 0), 100, 0}, {z(11, 30, 2), 101, 0}}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vqx::test
