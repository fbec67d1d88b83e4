// The automatic back-fill's walk across the changes of time and midnight, as
// instants: generated stored ends and starts, the TWS reading an end time of
// the repeated hour in either pass. Every request must cover, under either
// reading of its end text, what lies between the window before and its own
// beginning; the walk must end having covered the gap, and the file must hold
// every trade of the market once, in the order it happened.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>

#include "core/aufzeichnungsende.h"
#include "core/einstellungen/einstellungen.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "platform/zeitpunkt.h"

namespace vqx::test {
namespace {

constexpr std::int64_t Stunde = 3600000;

std::string uhrzeit(std::int64_t ms) {
    std::ostringstream o;
    o << datumZeitText(oleAusUnixMs(ms)) << " (" << ms / 1000 << ")";
    return o.str();
}

// Both instants an end text names (one outside the repeated hour).
std::vector<std::int64_t> lesungen(const std::string& text) {
    int j = 0, mo = 0, t = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%4d%2d%2d %d:%d:%d", &j, &mo, &t, &h, &mi, &s) != 6) return {};
    const double ole = oleDatum(j, mo, t) + oleZeit(h, mi, s);
    const std::int64_t a = unixMsAusOle(ole, Faltung::Frueher), b = unixMsAusOle(ole, Faltung::Spaeter);
    return a == b ? std::vector<std::int64_t>{a} : std::vector<std::int64_t>{a, b};
}

class FaltfensterTest : public BackfillTest {
protected:
    // The market's trades of a title, one record per second with volume,
    // for the seconds von <= s < bis (instants), stamped in local time.
    std::vector<Tickdatensatz> handel(const std::string& symbol, std::int64_t vonMs, std::int64_t bisMs) {
        simfeed::Instrument i;
        i.symbol = gross(symbol) + "|STK|USD|||";
        i.art = simfeed::Art::Aktie;
        std::vector<Tickdatensatz> r;
        for (const auto& b : server->markt().sekundenbalken(i, simfeed::Balkenart::Handel, vonMs / 1000, bisMs / 1000))
            if (b.volumen > 0)
                r.push_back({oleAusUnixMs(b.zeit * 1000), static_cast<float>(b.schluss), static_cast<float>(b.volumen)});
        return r;
    }

    // One case: "" when it passed, else what went wrong.
    std::string fall(std::uint64_t saat) {
        std::mt19937_64 z(saat);
        const auto zahl = [&z](std::int64_t von, std::int64_t bis) {
            return std::uniform_int_distribution<std::int64_t>(von, bis)(z);
        };
        const int art = static_cast<int>(zahl(0, 9));
        const std::int64_t anker = art < 6 ? Herbst : art < 8 ? Fruehling : Mitternacht;
        // The stored end, whole seconds, within hours of the change; the
        // start from seconds to hours later.
        const std::int64_t stopp = anker + zahl(-150, 150) * 60000 + zahl(0, 59) * 1000;
        const std::int64_t jetzt = stopp + (zahl(0, 3) == 0 ? zahl(20, 600) : zahl(600, 13000)) * 1000;
        const Faltung lesart = zahl(0, 1) ? Faltung::Spaeter : Faltung::Frueher;
        std::ostringstream beschreibung;
        beschreibung << "stored end " << uhrzeit(stopp) << ", start " << uhrzeit(jetzt) << ", TWS reads the "
                     << (lesart == Faltung::Spaeter ? "second" : "first") << " pass; ";

        IBModul::Titelsammlung.leere();
        IBModul::Aufzeichnung = Aufzeichnungsende{};
        IBModul::Datenpflegewarteschlange.clear();
        anfragen.clear();
        server->setzeEndzeitFaltung(lesart);
        const std::string symbol = "FALT" + std::to_string(saat % 100000);
        auto t = titel(symbol);
        const std::vector<Tickdatensatz> gespeichert = handel(symbol, stopp - 20 * 60000, stopp);
        schreibeDatei(*t, 1, gespeichert);
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd",
                                     Aufzeichnungsende::alsText(oleAusUnixMs(stopp)));
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(jetzt)));
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::OeffneGespeicherteLuecke();

        // After every request: what it covers whichever reading the TWS
        // takes (and whether it takes an end after its "now" as "now").
        std::string fehler;
        std::int64_t bedecktAb = jetzt;  // covered for certain from here to the start
        std::int64_t hoechstes = 0;      // the latest moment an answer reached
        const std::size_t hoechsteAnfragen = static_cast<std::size_t>((jetzt - stopp) / 2000000 + 12);
        nachAnfrage = [&](std::size_t n) {
            if (!fehler.empty()) return;
            const Anfrage& a = anfragen[n - 1];
            const std::int64_t tws = server->jetztMs() / 1000 * 1000;
            const std::int64_t dauer = std::atoll(a.dauer.c_str()) * 1000;
            std::vector<std::int64_t> enden = a.ende.empty() ? std::vector<std::int64_t>{tws} : lesungen(a.ende);
            if (enden.empty() || dauer <= 0) {
                fehler = "request " + std::to_string(n) + " unreadable: '" + a.ende + "' " + a.dauer;
                return;
            }
            // Under either reading of the end text the answer reaches up to
            // where the walk had come down to and below it; the TWS takes
            // an end after its "now" as "now".
            std::int64_t bis = std::numeric_limits<std::int64_t>::max(), unten = std::numeric_limits<std::int64_t>::min();
            for (const std::int64_t r : enden) {
                bis = std::min(bis, std::min(r, tws));
                unten = std::max(unten, std::min(r, tws) - dauer);
            }
            // The end the simulated TWS took: by its rule, never after its "now".
            const std::int64_t genommen =
                std::min(enden.size() > 1 && lesart == Faltung::Spaeter ? enden.back() : enden.front(), tws);
            hoechstes = std::max(hoechstes, genommen);
            std::ostringstream o;
            o << "request " << n << " (end '" << a.ende << "', " << a.dauer << " s) ";
            if (bis < bedecktAb - (n == 1 ? 1000 : 0)) {
                o << "covers for certain only up to " << uhrzeit(bis) << ", the walk had come down to "
                  << uhrzeit(bedecktAb);
                fehler = o.str();
            } else if (unten >= bedecktAb && n > 1) {
                o << "does not go back from " << uhrzeit(bedecktAb);
                fehler = o.str();
            } else if (n > hoechsteAnfragen) {
                o << "is one too many: the walk does not end";
                fehler = o.str();
            }
            bedecktAb = std::min(bedecktAb, genommen - dauer);
            if (!fehler.empty())
                if (auto f = IBModul::DatenpflegeFenster) {
                    f->Lauf().Abbruch = true;
                    f->Lauf().OhneFrage = true;
                }
        };
        const std::int64_t grenze = pumpe.schritte + 2000000;
        pumpe.grenze = grenze;
        const bool gelaufen = IBModul::StarteAutoDatenpflege(0);
        nachAnfrage = {};
        pumpe.grenze = 20'000'000;
        if (!fehler.empty()) return beschreibung.str() + fehler;
        if (!gelaufen || IBModul::BackfillLaeuft) return beschreibung.str() + "the back-fill did not end";
        if (bedecktAb > stopp)
            return beschreibung.str() + "the walk stopped at " + uhrzeit(bedecktAb) + ", after the gap's start";
        if (IBModul::Aufzeichnung.lueckeOffen()) return beschreibung.str() + "the gap stays open";

        // Every trade once, in the order it happened: the market's from where
        // the file begins up to the latest moment an answer reached. The file
        // begins where it did, or earlier where history reaches back further
        // (a start in the repeated hour is asked from its earlier reading, and
        // a bar of that hour is kept where its pass is in doubt), but at most
        // the repeated hour and the margin before the stored end.
        const auto ist = leseSaetze(*t, 1);
        const auto soll = handel(symbol, stopp - 20 * 60000 - 2 * Stunde, hoechstes);
        const std::size_t vorher = handel(symbol, stopp - 20 * 60000 - 2 * Stunde, stopp - 20 * 60000).size();
        if (ist.size() > soll.size() || soll.size() - ist.size() > vorher) {
            std::ostringstream o;
            o << "the file holds " << ist.size() << " records, the market " << soll.size() - vorher
              << " from the first stored one on (and " << vorher << " in the two hours before)";
            const auto vergleich = GleicheSaetze(ist, {soll.begin() + static_cast<std::ptrdiff_t>(std::min(vorher, soll.size())), soll.end()});
            return beschreibung.str() + o.str() + ": " + vergleich.message();
        }
        const std::vector<Tickdatensatz> ab(soll.end() - static_cast<std::ptrdiff_t>(ist.size()), soll.end());
        const auto vergleich = GleicheSaetze(ist, ab);
        if (!vergleich) return beschreibung.str() + "the file: " + vergleich.message();
        return "";
    }
};

TEST_F(FaltfensterTest, TheWalkCoversEveryGapAsInstantsAndEveryTradeStandsOnce) {
    const std::uint64_t basis = umgebung("VQX_IBFALT_SAAT", 0x1BFA17);
    const std::uint64_t anzahl = umgebung("VQX_IBFALT_FAELLE", 40);
    int fehler = 0;
    for (std::uint64_t n = 0; n < anzahl && fehler < 3; ++n) {
        const std::string f = fall(basis + n);
        if (f.empty()) continue;
        ++fehler;
        ADD_FAILURE() << "seed 0x" << std::hex << basis + n << std::dec << ": " << f << "\n(again: VQX_IBFALT_SAAT=0x"
                      << std::hex << basis + n << " VQX_IBFALT_FAELLE=1)";
    }
}

// An outage's back-fill while one title still waits for an older gap (a run
// before stopped ahead of it): every title is filled from the oldest gap the
// run takes, the gaps compared as instants (a start in the hour the clocks go
// back is then read in its earlier pass, as every start is), and a record
// stored before it stays as it was. Here the record the file holds ten
// minutes before that start is one history does not have: merged from an
// earlier moment, it would be lost.
TEST_F(FaltfensterTest, TheOutagesBackfillBeginsAtTheOldestGapAsAnInstant) {
    constexpr std::int64_t Minute = 60000;
    constexpr std::int64_t Tag = 14 * Stunde;  // 15.12.2026, 14:00
    struct Fall {
        const char* name;
        std::int64_t ausfall;  // the outage's gap (the last tick before it)
        std::int64_t eigene;   // the older gap the first title still waits for
        bool wartet;           // the outage's window waited in the queue
        std::int64_t start;    // where history must begin (the margin before the older gap)
    };
    const Fall faelle[] = {
        {"ordinary day", Mitternacht + Tag + 10 * Minute, Mitternacht + Tag - 20 * Minute, false,
         Mitternacht + Tag - 23 * Minute},
        {"ordinary day, queued", Mitternacht + Tag + 10 * Minute, Mitternacht + Tag - 20 * Minute, true,
         Mitternacht + Tag - 23 * Minute},
        {"both in the repeated hour's first pass", Herbst - 20 * Minute, Herbst - 40 * Minute, false,
         Herbst - 43 * Minute},
        // 02:10 of the second pass is a smaller number than 02:40 of the
        // first, the later moment.
        {"the outage in the second pass, the older gap in the first", Herbst + 10 * Minute, Herbst - 20 * Minute,
         false, Herbst - 23 * Minute},
        {"the outage in the second pass, the older gap in the first, queued", Herbst + 10 * Minute,
         Herbst - 20 * Minute, true, Herbst - 23 * Minute},
        // 02:02 and 02:17 of the second pass, read in the first.
        {"both in the second pass", Herbst + 30 * Minute, Herbst + 5 * Minute, false, Herbst - 58 * Minute},
        {"the older gap in the second pass, the outage after it", Herbst + 65 * Minute, Herbst + 20 * Minute, false,
         Herbst - 43 * Minute},
        {"around the hour skipped", Fruehling + 10 * Minute, Fruehling - 10 * Minute, false,
         Fruehling - 13 * Minute},
        {"around midnight", Mitternacht + 5 * Minute, Mitternacht - 10 * Minute, false, Mitternacht - 13 * Minute},
        // No margin in the night's first two hours.
        {"after midnight", Mitternacht + 50 * Minute, Mitternacht + 20 * Minute, false, Mitternacht + 20 * Minute},
    };
    IBModul::Optionen.AutoDatenpflege = true;
    server->setzeEndzeitFaltung(Faltung::Frueher);
    int nr = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        IBModul::Titelsammlung.leere();
        IBModul::Aufzeichnung = Aufzeichnungsende{};
        IBModul::Datenpflegewarteschlange.clear();
        anfragen.clear();
        const std::int64_t jetzt = f.ausfall + 25 * Minute;
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(jetzt)));
        ++nr;
        auto a = titel("EIGA" + std::to_string(nr));
        auto b = titel("EIGB" + std::to_string(nr));
        // Both recorded up to the outage; the record history lacks stands
        // ten minutes before where history is to begin.
        struct Datei {
            std::shared_ptr<clTitelobjekt> t;
            Tickdatensatz fremd;
        };
        std::vector<Datei> dateien;
        for (const auto& t : {a, b}) {
            const std::int64_t fremdMs = f.start - 10 * Minute;
            const Tickdatensatz fremd{oleAusUnixMs(fremdMs), 1.25f, 7.0f};
            std::vector<Tickdatensatz> gespeichert;
            for (const auto& s : handel(t->Symbol, f.eigene - 40 * Minute, fremdMs)) gespeichert.push_back(s);
            gespeichert.push_back(fremd);
            for (const auto& s : handel(t->Symbol, fremdMs + 1000, f.ausfall + 1000)) gespeichert.push_back(s);
            schreibeDatei(*t, 1, gespeichert);
            dateien.push_back({t, fremd});
        }
        const std::string schluesselA = "#" + std::to_string(a->id), schluesselB = "#" + std::to_string(b->id);
        // The older gap, its run stopped after the second title, then the outage's.
        IBModul::Aufzeichnung.oeffneLuecke(oleAusUnixMs(f.eigene), f.eigene);
        const auto vorher = IBModul::Aufzeichnung.beginneNachtrag(oleAusUnixMs(f.eigene), {schluesselB, schluesselA},
                                                                  f.eigene);
        IBModul::Aufzeichnung.titelFertig(vorher, schluesselB);
        IBModul::Aufzeichnung.oeffneLuecke(oleAusUnixMs(f.ausfall), f.ausfall);
        pumpe.grenze = pumpe.schritte + 2000000;
        bool gelaufen = false;
        if (f.wartet) {
            IBModul::Datenpflegewarteschlange.push_back({oleAusUnixMs(f.ausfall), oleAusUnixMs(jetzt - Minute)});
            gelaufen = IBModul::StarteAutoDatenpflege(0);
        } else {
            gelaufen = IBModul::StarteAutoDatenpflege(oleAusUnixMs(f.ausfall));
        }
        pumpe.grenze = 20'000'000;
        ASSERT_TRUE(gelaufen);
        ASSERT_FALSE(IBModul::BackfillLaeuft);
        EXPECT_FALSE(IBModul::Aufzeichnung.lueckeOffen());
        for (const auto& d : dateien) {
            SCOPED_TRACE(d.t->Symbol + " from " + uhrzeit(f.start));
            // The record history lacks where it stood (in place of the
            // market's trade of its second), and the market's trades from the
            // first stored one on, each once, at least up to the outage.
            const auto ist = leseSaetze(*d.t, 1);
            auto markt = handel(d.t->Symbol, f.eigene - 40 * Minute, f.start - 10 * Minute);
            for (const auto& s : handel(d.t->Symbol, f.start - 10 * Minute + 1000, jetzt + Stunde)) markt.push_back(s);
            const auto fremd = std::find_if(ist.begin(), ist.end(), [&](const Tickdatensatz& s) {
                return s.Kurs == d.fremd.Kurs && s.Volumen == d.fremd.Volumen;
            });
            if (fremd == ist.end()) {
                ADD_FAILURE() << "the record stored at " << datumZeitText(d.fremd.Zeitpunkt)
                              << ", before the oldest gap, is gone";
                continue;
            }
            std::vector<Tickdatensatz> ohne(ist.begin(), fremd);
            ohne.insert(ohne.end(), fremd + 1, ist.end());
            ASSERT_GE(markt.size(), ohne.size());
            EXPECT_GE(ohne.size(), handel(d.t->Symbol, f.eigene - 40 * Minute, f.ausfall + 1000).size());
            EXPECT_TRUE(GleicheSaetze(ohne, {markt.begin(), markt.begin() + static_cast<std::ptrdiff_t>(ohne.size())}));
        }
    }
}

// The request road by itself: an end of the repeated hour is asked at a
// local time that names one instant, and the duration reaches back to one.
TEST(PlaneFensterTest, EveryWindowIsCoveredWhicheverReadingTheTwsTakes) {
    std::mt19937_64 z(umgebung("VQX_IBFALT_SAAT", 0x1BFA17));
    for (int i = 0; i < 4000; ++i) {
        const std::int64_t anker = i % 3 == 0 ? Herbst : i % 3 == 1 ? Fruehling : Mitternacht;
        const std::int64_t ende =
            anker + std::uniform_int_distribution<std::int64_t>(-3 * 3600, 3 * 3600)(z) * 1000;
        const Fensteranfrage f = PlaneFenster(ende, ende + 4 * Stunde, 0);
        const auto enden = lesungen(f.ende);
        ASSERT_EQ(enden.size(), 1u) << uhrzeit(ende) << ": '" << f.ende << "'";
        EXPECT_GE(enden.front(), ende) << uhrzeit(ende);
        EXPECT_EQ(enden.front() - f.dauer * 1000, f.abMs) << uhrzeit(ende);
        EXPECT_LE(f.abMs, ende - Fenstersekunden * 1000) << uhrzeit(ende);
        EXPECT_EQ(wiederholteSekunden(oleAusUnixMs(f.abMs)), 0) << uhrzeit(ende);
    }
}

}  // namespace
}  // namespace vqx::test
