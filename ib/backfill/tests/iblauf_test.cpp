// rec_ib's whole road, generated: the program started and stopped again and
// again against the simulated TWS and market on a settable clock, its start's
// back-fill walking its windows up to the new streams, the TWS's link lost
// (1100/1101) and its socket gone, the queued outage back-fill, stops inside
// a back-fill. Seeded per case: the day (an ordinary one, the autumn and the
// spring night, midnight), the TWS's clock ahead or behind by up to 600 s with
// a fraction, the moments of every stop, start and outage (inside the
// repeated hour too), the market's rate (a quiet title to 50 a second), a
// share with or without ask and bid, an index.
//
// After every stop, every title the back-fill finished and every start's
// back-fill, each file is held against the market: in the order it happened,
// no trade twice (a double only where the seam said it could not decide, and
// counted), the file's volume up to the last stream's trades the market's
// while no gap is open, ask, bid and index values not twice; and while a gap
// waits, the stored end never stands past its start.
//
// VQX_IBLAUF_SAAT (first seed), VQX_IBLAUF_FAELLE (how many cases),
// VQX_IBLAUF_ZEIGEN=1 (print each case's draw and the records around a fault),
// VQX_IBLAUF_ABBRUCH=1 or 0 (a stop inside a back-fill in every run that
// draws one, or in none; by default in half of them), VQX_IBLAUF_TOETEN=1 or
// 0 (the program killed while a merge rewrites the file or right after it,
// in every run but the last or in none; by default in a quarter of them).
// VQX_IBLAUF_STROMENDE=1 or 0 holds an ended stream's last seconds to the
// rule for doubles too (a trade it brought standing once more where the next
// back-fill's history or stream meets it) in every case or in none; by
// default in the drawn cases of odd seeds.
// Conditions whose faults are known and not yet mended wait behind switches:
// VQX_IBLAUF_UHRSPRUNG=1 steps this PC's clock in a quarter of the runs (a
// step back inside a stream leaves its live stamps of two clocks in one file:
// the next back-fill loses the trades stamped before the step; a step forward
// doubles about the step's length of history); with VQX_IBLAUF_PAUSENSPRUNG=1
// as well, each of those steps falls in the pause after its run, while the
// program does not run (a step back longer than the pause puts the next
// stream's first stamps before the stored end: the stored records past them
// stay beside history; fixed seeds below run the steps in every pause);
// VQX_IBLAUF_SPUR=1 prints each check and how far it reaches;
// VQX_IBLAUF_UMSTELLUNG=1 lets the TWS's clock
// stand up to 600 s off on the days of a change of time (the two clocks then
// lie on either side of it at a subscription).
// The fixed seeds (run unless VQX_IBLAUF_SAAT is given) are shared among
// VQX_IBLAUF_TEILE parts (default 8) so that no ctest entry runs longer than
// its time allows; VQX_IBLAUF_TEIL (default 0) picks the part, and the test's
// own drawn cases run in part 0. The build registers one entry a part;
// VQX_IBLAUF_TEILE=1 runs every fixed seed at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/aufzeichnungsende.h"
#include "core/einstellungen/einstellungen.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/tests/backfillhilfe.h"
#include "ib/backfill/tests/marktspeicher.h"
#include "ib/feed/hauptfensterlogik.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::test {
namespace iblauf {

// Noon of the midnight's day.
constexpr std::int64_t Mittag = Mitternacht + 12 * 3600000LL;

std::string uhrzeit(std::int64_t ms) {
    std::ostringstream o;
    o << datumZeitText(oleAusUnixMs(ms)) << " (" << ms << " ms)";
    return o.str();
}

// The main window's status list: every line the seam counted as kept
// undecided, per file.
struct Nahtliste : StatusListe {
    int zeilen = 0;
    std::map<std::string, std::int64_t> unentschieden;
    int Zeilenzahl() const override { return zeilen; }
    void EntferneErsteZeile() override { --zeilen; }
    void FuegeZeileAn(const std::string&, const std::string& text, bool) override {
        ++zeilen;
        anfang(text);
        const std::string schluss = " an der Nahtstelle behalten";
        const auto p = text.find(schluss);
        if (p == std::string::npos) return;
        const auto fuer = text.rfind(" für ", p);
        if (fuer == std::string::npos) return;
        const std::string pfad = text.substr(fuer + std::string(" für ").size(), p - fuer - std::string(" für ").size());
        // "Ein Tick für ..." or "N Ticks für ...", after any other part of the line.
        const auto anfang = text.rfind("; ", fuer);
        const std::string zahl = text.substr(anfang == std::string::npos ? 0 : anfang + 2);
        unentschieden[pfad] += zahl.rfind("Ein ", 0) == 0 ? 1 : std::atoll(zahl.c_str());
    }
    // Stored trades of a back-fill's first seconds its history could not be
    // placed against (too few bars before they end), kept beside it, per
    // title's file name: "Datenpflege NAME: ...; N Kurse ihrer ersten
    // Sekunden bleiben stehen und können doppelt stehen".
    std::map<std::string, std::int64_t> amAnfang;
    void anfang(const std::string& text) {
        const std::string vorn = "Datenpflege ", mitte = ": die gespeicherten Kurse, in die die Historie";
        const auto p = text.find(mitte);
        if (text.rfind(vorn, 0) != 0 || p == std::string::npos || text.find("doppelt stehen", p) == std::string::npos)
            return;
        const auto zahl = text.rfind("; ");
        if (zahl == std::string::npos || zahl < p) return;
        amAnfang[text.substr(vorn.size(), p - vorn.size())] += std::atoll(text.c_str() + zahl + 2);
    }
};

// The tick monitor, noting every new subscription before its first tick.
struct Abomonitor : Livemonitor {
    std::function<void()> vorher;
    void Protokolleintrag(clTitelobjekt& t, std::int32_t k, float kurs, float vol, bool b) override {
        if (vorher) vorher();
        Livemonitor::Protokolleintrag(t, k, kurs, vol, b);
    }
};

enum class Stoerung { Keine, Datenverlust, Socket };

class IbLaufTest : public ProgrammlaufTest {
protected:
    Abomonitor monitor;
    IbLaufTest() {
        monitor.vorher = [this] { neueAbos(); };
        startmonitor = &monitor;  // the starts run on this test's monitor
    }
    ~IbLaufTest() override {
        pumpe.nebenbei = {};
        logik.reset();
    }
    struct Titel {
        std::shared_ptr<clTitelobjekt> t;
        std::string symbol, typ;
        bool bidAsk = false;
    };

    std::mt19937_64 z;
    Marktspeicher markt;  // the market the checks hold the files against
    std::int64_t zahl(std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(z);
    }

    std::int64_t jetztMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(uhr.jetzt().time_since_epoch()).count();
    }

    // The case.
    std::vector<Titel> titelliste;
    Nahtliste liste;
    std::int64_t versatzMs = 0;
    double von = 0;            // history's first second (local, outside a repeated hour)
    std::int64_t vonMs = 0;
    std::string fehler;        // the first fault found
    std::string ort;           // where the case stands (for the message)
    // Every record the streams dispatched in all runs (title id, kind).
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<Tickdatensatz>> alleLive;
    // Per title: the monitor's first entry of its last subscription, and the
    // TWS's moment of it.
    std::map<std::int32_t, std::pair<std::size_t, std::int64_t>> abo;
    std::size_t abosGesehen = 0;
    // Every subscription of this run per title, and the streams of the runs before.
    std::map<std::int32_t, std::vector<std::pair<std::size_t, std::int64_t>>> abosDesLaufs;
    std::map<std::int32_t, std::vector<std::pair<std::vector<Tickdatensatz>, std::int64_t>>> fruehereStroeme;
    // The start of the earliest gap not yet filled (this PC's time; 0: none).
    bool strengAmStromende = false;  // VQX_IBLAUF_STROMENDE=1
    bool umstellung = false;         // VQX_IBLAUF_UMSTELLUNG=1
    bool amStromende = false;        // this case held to it (VQX_IBLAUF_STROMENDE)
    int bekannteDoppel = 0;
    // Kills and this PC's clock steps are drawn from a stream of their own,
    // so the other draws of a seed stay as they were (and seeds found before
    // them, run without them, keep their case).
    std::mt19937_64 z2;
    bool toetenUndSpringen = true;
    bool toetenErzwungen = false;  // a fixed seed whose fault shows with a kill in every run
    // A fixed seed whose fault shows with this PC's clock stepped in every
    // pause (as VQX_IBLAUF_UHRSPRUNG=1 VQX_IBLAUF_PAUSENSPRUNG=1).
    bool pausensprungErzwungen = false;
    // A fixed seed whose fault shows with this PC's clock stepped while the
    // program runs (as VQX_IBLAUF_UHRSPRUNG=1).
    bool sprungErzwungen = false;
    std::int64_t zahl2(std::int64_t von, std::int64_t bis) {
        return std::uniform_int_distribution<std::int64_t>(von, bis)(z2);
    }
    std::int64_t kleinsterVersatzMs = 0;  // the TWS's least lead over this PC's clock in the case
    std::int64_t spruenge = 0;            // this PC's clock's steps, summed as lengths
    std::int64_t zurueckgestellt = 0;     // the same, of its steps back
    bool getoetet = false;                // the run was killed: what it did since stands nowhere
    int getoetetImMerge = 0, getoetetNachMerge = 0, gesprungenZahl = 0;
    // This PC's clock set by `ms` (the TWS's not).
    void springe(std::int64_t ms) {
        ++gesprungenZahl;
        uhr.setze(uhr.jetzt() + std::chrono::milliseconds(ms));
        versatzMs -= ms;
        server->setzeUhrversatz(std::chrono::milliseconds(versatzMs));
        kleinsterVersatzMs = std::min(kleinsterVersatzMs, versatzMs);
        spruenge += std::llabs(ms);
        if (ms < 0) zurueckgestellt -= ms;
    }
    // After a kill inside a merge, the next start is checked before its
    // back-fill, which would replace what the merge left: a file the
    // program looked at (its journal gone) must be as before the merge.
    bool nachTodImMerge = false, nurOhneJournal = false;
    // The stored end as last seen and a moment near its writing. A kill
    // leaves the stored end as it stood, which may have been written an hour
    // before, in the repeated hour's other pass: it is read nearest the
    // moment it was written, not the kill's.
    std::string endeGesehen;
    std::int64_t endeGeschriebenUmMs = 0;
    void sieheEnde() {
        std::string e = IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "0");
        if (e != endeGesehen) {
            endeGesehen = std::move(e);
            endeGeschriebenUmMs = jetztMs();
        }
    }

    simfeed::Instrument instrumentVon(const Titel& t) const {
        return {gross(t.symbol) + "|" + gross(t.typ) + "|USD|||",
                t.typ == "IND" ? simfeed::Art::Index : simfeed::Art::Aktie};
    }

    void melde(const std::string& was) {
        if (fehler.empty()) fehler = ort + ": " + was;
    }

    void neueAbos() {
        for (; abosGesehen < abos.size(); ++abosGesehen) {
            abo[abos[abosGesehen]] = {monitor.eintraege.size(), server->jetztMs()};
            abosDesLaufs[abos[abosGesehen]].push_back(abo[abos[abosGesehen]]);
        }
    }

    // A record's instant after the record before it (at `vorher`): a stamp
    // of the repeated hour in its first pass unless that lies before by a
    // whole second or more (a run of the second pass may begin a second
    // behind the first pass's last record) beyond the seconds this PC's
    // clock was set back: a stream begun after such a step stamps the first
    // pass's seconds again, behind history a back-fill wrote before it in
    // the TWS's seconds, which lead the stream's by the step.
    std::int64_t moment(double stamp, std::int64_t vorher) const {
        const std::int64_t frueher = unixMsAusOle(stamp, Faltung::Frueher);
        return frueher + 1000 + zurueckgestellt > vorher ? frueher : unixMsAusOle(stamp, Faltung::Spaeter);
    }

    // The file in the order it happened (by instants, a repeated hour read
    // nearest the record before).
    void pruefeFolge(clTitelobjekt& t, std::int32_t k, const std::vector<Tickdatensatz>& saetze) {
        std::int64_t vorher = vonMs - 3600000;
        for (std::size_t i = 0; i < saetze.size(); ++i) {
            // (live records stamp by this PC's clock: set back, they step back
            // with it; read in the second pass, the next run's records of
            // that pass stood before them)
            const std::int64_t m = moment(saetze[i].Zeitpunkt, vorher);
            if (i > 0 && m + 1 + (zurueckgestellt > 0 ? zurueckgestellt + 1000 : 0) < vorher) {
                std::ostringstream o;
                o << t.Symbol << " kind " << k << ": record #" << i << " " << ::testing::PrintToString(saetze[i])
                  << " stands after " << ::testing::PrintToString(saetze[i - 1]) << " (out of order)";
                melde(o.str());
                return;
            }
            vorher = std::max(vorher, m);
        }
    }

    // A share's trades. Every stream record is the market's trade it
    // carries: a subscription's first is the last trade made at its moment
    // (the TWS sends it again), the next ones follow in the market's order.
    // With each stored stream record put back in its trade's second of the
    // TWS's clock, no second holds more than the market's trades (beyond what
    // the seam counted as undecided), and while no gap is open every second
    // from the stored end on up to the last stream's trades holds them all.
    void pruefeHandel(const Titel& ti, std::int64_t ganzBisMs) {
        clTitelobjekt& t = *ti.t;
        if (nurOhneJournal && dateiExistiert(datei(t, 1) + ".vqxjournal")) return;
        const auto saetze = leseSaetze(t, 1);
        pruefeFolge(t, 1, saetze);
        if (!fehler.empty()) return;
        const auto a = abo.find(t.id);
        if (a == abo.end()) return;
        const auto gleich = [](const simfeed::Ereignis& x, const Tickdatensatz& s) {
            return static_cast<float>(x.preis) == s.Kurs && static_cast<float>(x.groesse) == s.Volumen;
        };
        using Schluessel = std::tuple<double, float, float>;
        std::map<Schluessel, std::vector<std::pair<std::int64_t, bool>>> gehandelt;  // stream record -> its trade's moment, an ended stream's
        std::map<Schluessel, std::vector<int>> stromDesHandels;  // beside it: which stream, counted from the first
        std::map<Schluessel, std::vector<std::size_t>> platzImStrom;  // and its place in that stream
        int strom = 0;
        std::int64_t bisMs = 0;        // the last stream's last trade
        std::size_t letzteLaenge = 0;  // its records
        double groesste = 0;
        const auto ordne = [&](const std::vector<Tickdatensatz>& l, std::int64_t aboMs, bool letzter) {
            if (l.empty()) return;
            ++strom;
            std::vector<simfeed::Ereignis> handel;
            // The stream's last record by this PC's clock, its stamps read in
            // the order they came (into the repeated hour's second pass too).
            std::int64_t letzteMs = unixMsAusOleNahe(l.front().Zeitpunkt, aboMs - versatzMs);
            for (const auto& s : l) letzteMs = std::max(letzteMs, moment(s.Zeitpunkt, letzteMs));
            for (const auto& x : markt.ereignisse(instrumentVon(ti), aboMs - 3600000,
                                                  std::max(aboMs, letzteMs + versatzMs) + 60000 + 2 * spruenge))
                if (x.art == simfeed::Ereignisart::Handel) handel.push_back(x);
            std::size_t wieder = handel.size();
            for (std::size_t i = handel.size(); i-- > 0 && wieder == handel.size();) {
                bool folgt = handel[i].zeitMs <= aboMs;
                for (std::size_t j = 0; folgt && j < l.size() && j < 8 && i + j < handel.size(); ++j)
                    folgt = gleich(handel[i + j], l[j]);
                if (folgt) wieder = i;
            }
            if (wieder == handel.size()) {
                melde(t.Symbol + ": a stream's first trade is not the market's last before its subscription at " +
                      uhrzeit(aboMs));
                return;
            }
            for (std::size_t j = 0; j < l.size(); ++j) {
                if (wieder + j >= handel.size() || !gleich(handel[wieder + j], l[j])) {
                    melde(t.Symbol + ": a stream's trade #" + std::to_string(j) + " " + ::testing::PrintToString(l[j]) +
                          " is not the market's next");
                    return;
                }
                gehandelt[{l[j].Zeitpunkt, l[j].Kurs, l[j].Volumen}].push_back({handel[wieder + j].zeitMs, !letzter});
                stromDesHandels[{l[j].Zeitpunkt, l[j].Kurs, l[j].Volumen}].push_back(strom);
                platzImStrom[{l[j].Zeitpunkt, l[j].Kurs, l[j].Volumen}].push_back(j);
                if (letzter) bisMs = handel[wieder + j].zeitMs;
            }
            if (letzter) letzteLaenge = l.size();
        };
        for (const auto& [l, aboMs] : fruehereStroeme[t.id]) ordne(l, aboMs, false);
        const auto jetzige = stroeme(t.id);
        for (std::size_t i = 0; i < jetzige.size(); ++i)
            ordne(jetzige[i].first, jetzige[i].second, i + 1 == jetzige.size());
        if (!fehler.empty()) return;
        if (bisMs == 0) bisMs = a->second.second;  // nothing streamed yet

        // The file's volume by the TWS's seconds, the market's beside it.
        std::map<std::int64_t, std::pair<double, double>> je;
        std::map<std::int64_t, double> alteStroeme;  // by TWS second: what ended streams brought
        std::int64_t vorher = vonMs;
        // Records equal to a stream's (stamp, price, size) that may as well be
        // history's bar of their own second: (that second, the trade's, size, price).
        std::vector<std::tuple<std::int64_t, std::int64_t, double, bool, float>> zweideutig;
        // Records of the repeated hour's two passes may be equal by stamp,
        // price and size: a record takes the stream's trade of its key made
        // within half an hour of its reading where one is left (an earlier
        // stream's copy may be gone, replaced by history), else the first
        // left; read an hour off every trade left, it is none of them where
        // the file holds more such records after it than trades are left (a
        // bar of the other pass).
        std::map<Schluessel, std::size_t> uebrig;
        for (const auto& s : saetze) ++uebrig[{s.Zeitpunkt, s.Kurs, s.Volumen}];
        std::map<Schluessel, std::vector<bool>> vergeben;
        // The stream trade the record before took (stream, place; none: -1).
        int vorigerStrom = -1;
        std::size_t vorigerPlatz = 0;
        for (const auto& s : saetze) {
            std::int64_t m = moment(s.Zeitpunkt, vorher);
            vorher = std::max(vorher, m);
            const Schluessel k{s.Zeitpunkt, s.Kurs, s.Volumen};
            const std::size_t danach = --uebrig[k];
            const auto g = gehandelt.find(k);
            std::size_t wahl = 0, frei = 0;
            bool nahe = false;
            if (g != gehandelt.end()) {
                auto& v = vergeben[k];
                v.resize(g->second.size(), false);
                wahl = g->second.size();
                for (std::size_t i = 0; i < g->second.size(); ++i) {
                    if (v[i]) continue;
                    ++frei;
                    if (wahl == g->second.size()) wahl = i;
                    // Of the near ones the latest stream's: the merge keeps its
                    // records by their place and replaces an earlier stream's
                    // equal one that history covers, and the file cannot tell
                    // the two (this PC's clock set back between two runs gives
                    // both streams the same stamps).
                    const std::vector<int>& nr = stromDesHandels[k];
                    if ((!nahe || nr[i] > nr[wahl]) &&
                        std::llabs(m - (g->second[i].first - versatzMs)) <= 1800000) {
                        wahl = i;
                        nahe = true;
                    }
                }
                // Right after the record of its stream's trade before, it is
                // that stream's next trade: the merge keeps a stream's records
                // in the order they came, and a later stream's equal one
                // (this PC's clock set back in between) may be gone, replaced
                // by history.
                for (std::size_t i = 0; i < g->second.size(); ++i)
                    if (!v[i] && stromDesHandels[k][i] == vorigerStrom && platzImStrom[k][i] == vorigerPlatz + 1) {
                        wahl = i;
                        nahe = true;
                        break;
                    }
            }
            vorigerStrom = -1;
            if (frei > 0 && (nahe || danach < frei)) {
                vergeben[k][wahl] = true;
                vorigerStrom = stromDesHandels[k][wahl];
                vorigerPlatz = platzImStrom[k][wahl];
                const auto& [ms, alt] = g->second[wahl];
                if (m / 1000 != ms / 1000)
                    zweideutig.emplace_back(m / 1000, ms / 1000, s.Volumen, alt, s.Kurs);
                m = ms;
                if (alt) alteStroeme[m / 1000] += s.Volumen;
            }
            if (m >= vonMs) je[m / 1000].first += s.Volumen;
        }
        for (const auto& x : markt.ereignisse(instrumentVon(ti), vonMs - 1, bisMs))
            if (x.art == simfeed::Ereignisart::Handel && x.zeitMs >= vonMs) {
                je[x.zeitMs / 1000].second += x.groesse;
                groesste = std::max(groesste, x.groesse);
            }
        // A bar whose close and volume equal a stream's trade stamped in the
        // same second is that second's history where the trade's second has
        // the record once more than it traded and the bar's second lacks it,
        // or where the market's trades of that second make exactly that bar:
        // the file cannot tell the two records apart, and the bar's second may
        // hold a double the seam counted beside it, or lie before the seconds
        // the file owes (history reaches three minutes back).
        for (const auto& [eigene, handel, volumen, alt, kurs] : zweideutig) {
            if (handel * 1000 < vonMs) continue;
            auto& h = je[handel];
            if (h.first - h.second < volumen - 0.5) continue;
            const bool geschuldet = eigene * 1000 >= vonMs;
            bool istBalken = false;
            if (!geschuldet || je[eigene].second - je[eigene].first < volumen - 0.5) {
                double summe = 0;
                float schluss = 0;
                for (const auto& x : markt.ereignisse(instrumentVon(ti), eigene * 1000 - 1, eigene * 1000 + 999))
                    if (x.art == simfeed::Ereignisart::Handel && x.zeitMs / 1000 == eigene) {
                        summe += x.groesse;
                        schluss = static_cast<float>(x.preis);
                    }
                istBalken = std::fabs(summe - volumen) < 0.5 && schluss == kurs;
                if (!istBalken) continue;
            }
            h.first -= volumen;
            if (geschuldet) je[eigene].first += volumen;
            if (alt) alteStroeme[handel] -= volumen;
        }
        const std::int64_t gezaehlt = liste.unentschieden[datei(t, 1)] + liste.amAnfang[t.Dateiname];
        double mehr = 0, weniger = 0;
        std::vector<std::pair<std::int64_t, std::pair<double, double>>> falsch;
        for (const auto& [sek, v] : je) {
            if (sek * 1000 > bisMs) break;
            const bool fehlt = v.first < v.second && sek < std::min(bisMs, ganzBisMs) / 1000;
            // A trade an ended stream brought, standing once more in history's
            // second or a later stream's (left to its switch).
            const bool bekannt = v.first > v.second && !strengAmStromende &&
                                 v.first - v.second <= alteStroeme[sek] + 0.5;
            if (v.first > v.second && !bekannt) mehr += v.first - v.second;
            if (bekannt) ++bekannteDoppel;
            if (fehlt) weniger += v.second - v.first;
            if (((v.first > v.second && !bekannt) || fehlt) && falsch.size() < 12) falsch.push_back({sek, v});
        }
        const bool doppelt = mehr > 0 && (gezaehlt == 0 || mehr > static_cast<double>(gezaehlt) * groesste);
        if (!doppelt && weniger == 0) return;
        std::ostringstream o;
        o << t.Symbol << ": volume " << mehr << " more than the market's, " << weniger
          << " less (the last stream's " << letzteLaenge << " trades up to " << uhrzeit(bisMs) << ", " << gezaehlt
          << " counted undecided):";
        for (const auto& [sek, v] : falsch)
            o << "\n    TWS second " << uhrzeit(sek * 1000) << ": file " << v.first << ", market " << v.second;
        if (std::getenv("VQX_IBLAUF_ZEIGEN") && !falsch.empty()) {
            const std::int64_t s0 = falsch.front().first;
            std::int64_t vorher = vonMs;
            for (const auto& s : saetze) {
                const std::int64_t m = moment(s.Zeitpunkt, vorher);
                vorher = std::max(vorher, m);
                const Schluessel k{s.Zeitpunkt, s.Kurs, s.Volumen};
                const auto g = gehandelt.find(k);
                if (std::llabs(m / 1000 - s0) <= 2 || (g != gehandelt.end() && std::llabs(g->second[0].first / 1000 - s0) <= 1))
                    o << "\n    file " << ::testing::PrintToString(s) << (g != gehandelt.end() ? " (stream, made " + uhrzeit(g->second[0].first) + ")" : "");
            }
            for (const auto& x : server->markt().ereignisse(instrumentVon(ti), s0 * 1000 - 1, s0 * 1000 + 999))
                if (x.art == simfeed::Ereignisart::Handel) o << "\n    market " << uhrzeit(x.zeitMs) << " " << x.preis << " x " << x.groesse;
        }
        melde(o.str());
    }

    // The subscriptions of this run of a title: their stream's trade records
    // and the TWS's moment of each.
    std::vector<std::pair<std::vector<Tickdatensatz>, std::int64_t>> stroeme(std::int32_t id) const {
        std::vector<std::pair<std::vector<Tickdatensatz>, std::int64_t>> r;
        const auto a = abosDesLaufs.find(id);
        if (a == abosDesLaufs.end()) return r;
        for (std::size_t n = 0; n < a->second.size(); ++n) {
            const std::size_t bis = n + 1 < a->second.size() ? a->second[n + 1].first : monitor.eintraege.size();
            std::vector<Tickdatensatz> l;
            for (std::size_t i = a->second[n].first; i < bis; ++i)
                if (monitor.eintraege[i].id == id && monitor.eintraege[i].kursart == 1) l.push_back(monitor.eintraege[i].satz);
            r.push_back({std::move(l), a->second[n].second});
        }
        return r;
    }

    // Records without volume (an index's values, ask, bid): none more often
    // than the streams dispatched it and the market has its bar.
    void pruefeOhneHandel(const Titel& ti, std::int32_t k) {
        clTitelobjekt& t = *ti.t;
        if (nurOhneJournal && dateiExistiert(datei(t, k) + ".vqxjournal")) return;
        const auto saetze = leseSaetze(t, k);
        pruefeFolge(t, k, saetze);
        using Schluessel = std::tuple<double, float, float>;
        // Only a record standing more than once can stand too often.
        std::vector<Schluessel> sortiert;
        sortiert.reserve(saetze.size());
        for (const auto& s : saetze) sortiert.emplace_back(s.Zeitpunkt, s.Kurs, s.Volumen);
        std::sort(sortiert.begin(), sortiert.end());
        std::map<Schluessel, int> datei, erlaubt;
        for (std::size_t i = 0, j = 0; i < sortiert.size(); i = j) {
            for (j = i + 1; j < sortiert.size() && sortiert[j] == sortiert[i];) ++j;
            if (j - i > 1) datei[sortiert[i]] = static_cast<int>(j - i), erlaubt[sortiert[i]] = 0;
        }
        if (erlaubt.empty()) return;
        const auto zaehle = [&erlaubt](const Tickdatensatz& s) {
            if (const auto e = erlaubt.find({s.Zeitpunkt, s.Kurs, s.Volumen}); e != erlaubt.end()) ++e->second;
        };
        for (const auto& s : alleLive[{t.id, k}]) zaehle(s);
        for (std::size_t i = 0; i < monitor.eintraege.size(); ++i)
            if (monitor.eintraege[i].id == t.id && monitor.eintraege[i].kursart == k) zaehle(monitor.eintraege[i].satz);
        const auto art = k == 2 ? simfeed::Balkenart::Brief : k == 3 ? simfeed::Balkenart::Geld : simfeed::Balkenart::Handel;
        for (auto& [s, n] : erlaubt)
            n += markt.balkenschluss(instrumentVon(ti), art, vonMs / 1000 - 3600, server->jetztMs() / 1000 + 2, s);
        for (const auto& [s, n] : datei)
            if (n > std::max(1, erlaubt[s])) {
                std::ostringstream o;
                o << t.Symbol << " kind " << k << ": "
                  << ::testing::PrintToString(Tickdatensatz{std::get<0>(s), std::get<1>(s), std::get<2>(s)})
                  << " stands " << n << " times";
                melde(o.str());
                return;
            }
    }

    void pruefe(const std::string& wann, std::int64_t ganzBisMs) {
        if (!fehler.empty() || getoetet) return;
        const std::string alt = ort;
        ort += ", " + wann;
        if (std::getenv("VQX_IBLAUF_SPUR"))
            std::cout << "    check " << wann << " up to " << (ganzBisMs == INT64_MAX ? std::string("all") : uhrzeit(ganzBisMs))
                      << ", the TWS at " << uhrzeit(server->jetztMs()) << std::endl;
        neueAbos();
        for (const auto& ti : titelliste) {
            if (ti.typ == "IND")
                pruefeOhneHandel(ti, 1);
            else
                pruefeHandel(ti, ganzBisMs);
            if (ti.bidAsk)
                for (const std::int32_t k : {2, 3}) pruefeOhneHandel(ti, k);
        }
        ort = alt;
    }

    double gespeichertesEnde() {
        return zahlAmAnfang(IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd", "0"));
    }
    // Up to where the file owes every trade: the stored end (a stream's
    // stamp, this PC's clock) by the TWS's, less the fraction and a second.
    // It is a moment passed: a stamp of the repeated hour whose reading
    // nearest now lies ahead of now (now in the second pass) is the first
    // pass's.
    std::int64_t gespeichertBisMs(std::int64_t naheMs = 0) {
        const double e = gespeichertesEnde();
        if (e <= 0) return 0;
        const std::int64_t bezug = naheMs ? naheMs : jetztMs();
        std::int64_t ms = unixMsAusOleNahe(e, bezug);
        if (ms > bezug + zurueckgestellt + 1000) ms = unixMsAusOle(e, Faltung::Frueher);
        return ms + kleinsterVersatzMs - 2000;
    }

    // One run of the program from now: `dauer` seconds long unless a stop
    // inside a back-fill ends it first; the start's back-fill after 5 s.
    struct Lauf {
        double dauer = 60;
        Stoerung stoerung = Stoerung::Keine;
        double stoerungNach = 0, stoerungDauer = 0;  // seconds from the start
        double stoppImNachtrag = -1;                 // seconds from the start (a stop inside a back-fill)
        // Killed inside the run's n-th merge (its journal beside the file),
        // at the given step of it, or, where it ends first, right after it
        // (with the side record as it stood while the merge ran, where
        // `seitensatzDavor`: killed before it followed).
        int toetenImMerge = 0;
        bool imSchreiben = false;  // while it rewrote the file, this part of it written
        double geschrieben = 0;
        bool seitensatzDavor = false;
        // This PC's clock stepped by `sprungMs` (the TWS's not), `sprungNach`
        // seconds from the start, or the first moment after it a back-fill
        // runs (in its merge's wait where the TWS is ahead); or in the pause
        // after the run, while the program does not run.
        std::int64_t sprungMs = 0;
        double sprungNach = 0;
        bool sprungImNachtrag = false;
        bool sprungInDerPause = false;
    };

    // Every file of the data folder: a kill leaves it as it stands.
    std::map<std::filesystem::path, std::string> dateistand() const {
        std::map<std::filesystem::path, std::string> r;
        for (const auto& d : std::filesystem::recursive_directory_iterator(tmp / "RealtimeData"))
            if (d.is_regular_file())
                if (auto inhalt = leseDatei(d.path().string())) r[d.path()] = std::move(*inhalt);
        return r;
    }
    bool mergeLaeuft() const {
        for (const auto& d : std::filesystem::recursive_directory_iterator(tmp / "RealtimeData"))
            if (d.is_regular_file() && d.path().extension() == ".vqxjournal") return true;
        return false;
    }

    // The stored end and the clock saved beside it, as a kill leaves them.
    static constexpr std::array<const char*, 6> EndeSchluessel = {"IBLastEnd",          "IBLastEndUhr",
                                                                  "IBLastEndUhrVorher", "IBLastEndUhrDarueber",
                                                                  "IBLastEndZeitpunkt", "IBLastEndUhrDanach"};
    static std::array<std::string, EndeSchluessel.size()> endeStand() {
        std::array<std::string, EndeSchluessel.size()> r;
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", EndeSchluessel[i], "");
        return r;
    }

    // Each case's files in a folder of their own: the tick writer keeps what
    // it learned of a file (the source's latest time it came at, its end's
    // instant, its stream) by path for as long as the process lives, and a
    // case must run the same after others as alone.
    int faelle = 0;
    std::filesystem::path ordnerDesFalls;
    void programmDesFalls() {
        frischesProgramm(tmp, &liste);
        IBModul::Datenordner = ordnerDesFalls.string() + "/";
    }

    void einLauf(const Lauf& l, int nr) {
        ort = "run " + std::to_string(nr);
        programmDesFalls();
        IBModul::Optionen.AutoDatenpflege = true;
        IBModul::Optionen.BFTimeOut = 60;
        for (auto& ti : titelliste) ti.t = titel(ti.symbol, ti.bidAsk, ti.typ);
        for (const auto& e : monitor.eintraege) alleLive[{e.id, e.kursart}].push_back(e.satz);
        for (const auto& [id, _] : abosDesLaufs)
            for (auto& s : stroeme(id)) fruehereStroeme[id].push_back(std::move(s));
        abosDesLaufs.clear();
        monitor.eintraege.clear();
        abo.clear();
        abosGesehen = abos.size();
        sieheEnde();
        starte();
        neueAbos();
        tws::SimTws* haupt = letzteTws;
        const auto beginn = uhr.monoton();
        bool gestartet = false, nachtragFertig = false, gestoppt = false, weg = false, zurueck = false;
        bool nachtragSeitAusfall = false, nachtragEnde = false;
        const void* gesehenerLauf = nullptr;
        // The kill: the data folder, the stored end and the streams' records
        // as they stood at its moment.
        getoetet = false;
        bool imMerge = false, imMergeGetoetet = false, gesprungen = false;
        int merges = 0;
        std::map<std::filesystem::path, std::string> stand, seitensaetze, vorMerge;
        std::array<std::string, EndeSchluessel.size()> endeVorMerge;
        std::int64_t endeVorMergeUmMs = 0;
        std::size_t liveVorMerge = 0;
        std::array<std::string, EndeSchluessel.size()> standEnde;
        std::int64_t standEndeUmMs = 0;
        std::size_t standLive = 0;
        const auto toete = [&](bool imMergeNoch) {
            getoetet = true;
            imMergeGetoetet = imMergeNoch;
            stand = dateistand();
            if (l.seitensatzDavor && !imMergeNoch) {
                for (auto it = stand.begin(); it != stand.end();)
                    it = it->first.extension() == ".vqxuhrbuch" ? stand.erase(it) : std::next(it);
                for (const auto& [pfad, inhalt] : seitensaetze) stand[pfad] = inhalt;
            }
            sieheEnde();
            standEnde = endeStand();
            standEndeUmMs = endeGeschriebenUmMs;
            standLive = monitor.eintraege.size();
        };
        // Once the program holds no gap open after a back-fill since the
        // outage, the file owes every trade up to its stream; and whenever
        // the stored end moves, every trade up to it.
        bool geschlossen = false;
        double ende = gespeichertesEnde();
        const auto gefuellt = [&] {
            const bool jetzt = (!weg || (zurueck && nachtragSeitAusfall)) && nachtragEnde && !IBModul::BackfillLaeuft &&
                               IBModul::Datenpflegewarteschlange.empty() && !IBModul::Aufzeichnung.lueckeOffen();
            if (jetzt && !geschlossen) pruefe("the gaps filled", INT64_MAX);
            geschlossen = jetzt;
            sieheEnde();
            if (const double e = gespeichertesEnde(); e != ende) {
                ende = e;
                pruefe("the stored end moved to " + datumZeitText(e), gespeichertBisMs());
            }
        };
        pumpe.nebenbei = [&] {
            const double sek = std::chrono::duration<double>(uhr.monoton() - beginn).count();
            neueAbos();
            if (l.stoerung != Stoerung::Keine && !weg && sek >= l.stoerungNach) {
                weg = true;
                if (l.stoerung == Stoerung::Datenverlust) {
                    server->gehtOffline();
                } else {
                    server->verweigereVerbindungen(true);
                    haupt->socketFehler();
                    if (auto f = IBModul::DatenpflegeFenster)
                        if (auto* c = dynamic_cast<MitschreibendeTws*>(f->Lauf().IBBackfill()); c && c->sim().verbunden())
                            c->sim().socketFehler();
                }
            }
            if (weg && !zurueck && sek >= l.stoerungNach + l.stoerungDauer) {
                zurueck = true;
                if (l.stoerung == Stoerung::Datenverlust)
                    server->kommtOnline(false);
                else
                    server->verweigereVerbindungen(false);
            }
            if (zurueck && IBModul::BackfillLaeuft) nachtragSeitAusfall = true;
            if (l.toetenImMerge > 0 && !getoetet) {
                if (mergeLaeuft()) {
                    if (!imMerge) {
                        imMerge = true;
                        ++merges;
                        vorMerge = dateistand();
                        sieheEnde();
                        endeVorMerge = endeStand();
                        endeVorMergeUmMs = endeGeschriebenUmMs;
                        liveVorMerge = monitor.eintraege.size();
                        seitensaetze.clear();
                        for (const auto& [pfad, inhalt] : vorMerge)
                            if (pfad.extension() == ".vqxuhrbuch") seitensaetze[pfad] = inhalt;
                    }
                } else if (imMerge) {
                    imMerge = false;
                    if (merges == l.toetenImMerge) {
                        toete(false);
                        if (l.imSchreiben) {
                            // Killed while it rewrote the file: the file as before, its
                            // changed part written over so far, the journal beside it.
                            // The data folder, the stored end and the streams' records
                            // all as at that moment: what the writer appended to other
                            // files since came after the kill, as did the merges that
                            // followed this one before the pump looked again.
                            imMergeGetoetet = true;
                            standEnde = endeVorMerge;
                            standEndeUmMs = endeVorMergeUmMs;
                            standLive = liveVorMerge;
                            const auto danach = std::move(stand);
                            stand = vorMerge;
                            for (const auto& [pfad, journal] : vorMerge) {
                                if (pfad.extension() != ".vqxjournal") continue;
                                auto tick = pfad;
                                tick.replace_extension();
                                const auto nachMerge = danach.find(tick);
                                const std::string alt = vorMerge.count(tick) ? vorMerge[tick] : "",
                                                  neu = nachMerge != danach.end() ? nachMerge->second : "";
                                std::size_t ab = 0;
                                while (ab < alt.size() && ab < neu.size() && alt[ab] == neu[ab]) ++ab;
                                const auto bis = ab + static_cast<std::size_t>(static_cast<double>(neu.size() - std::min(ab, neu.size())) * l.geschrieben);
                                std::string halb = alt;
                                if (halb.size() < bis) halb.resize(bis);
                                for (std::size_t i = ab; i < bis; ++i) halb[i] = neu[i];
                                stand[tick] = halb;
                                stand[pfad] = journal;
                            }
                        }
                    }
                }
            }
            if (getoetet && !gestoppt && IBModul::DatenpflegeFenster) {
                gestoppt = true;
                IBModul::SchliesseDatenpflegeFenster();
            }
            if (l.sprungMs != 0 && !l.sprungInDerPause && !gesprungen && sek >= l.sprungNach &&
                (!l.sprungImNachtrag || IBModul::BackfillLaeuft)) {
                gesprungen = true;
                if (std::getenv("VQX_IBLAUF_ZEIGEN"))
                    std::cout << "    this PC's clock stepped at " << uhrzeit(jetztMs()) << ", the TWS's "
                              << uhrzeit(server->jetztMs()) << (IBModul::BackfillLaeuft ? " in a back-fill" : "") << std::endl;
                springe(l.sprungMs);
            }
            // Every title the back-fill finished: its files against the market.
            if (auto f = IBModul::DatenpflegeFenster; f && gesehenerLauf != &f->Lauf()) {
                gesehenerLauf = &f->Lauf();
                auto fertig = f->Lauf().TitelFertig;
                f->Lauf().TitelFertig = [this, fertig](const clTitelobjekt& t) {
                    if (fertig) fertig(t);
                    pruefe("after " + t.Symbol + "'s back-fill", 0);
                };
            }
            if (!gestoppt && l.stoppImNachtrag >= 0 && sek >= l.stoppImNachtrag && IBModul::DatenpflegeFenster) {
                gestoppt = true;
                IBModul::SchliesseDatenpflegeFenster();
            }
            if (pumpe.schritte % 10 == 0) {
                logik->Zeitgeber_Timer();
                gefuellt();
            }
            if (nachTodImMerge && sek >= 4.5) {
                nachTodImMerge = false;
                nurOhneJournal = true;
                pruefe("before the start's back-fill", gespeichertBisMs(endeGeschriebenUmMs));
                nurOhneJournal = false;
            }
            if (!gestartet && sek >= 5) {
                gestartet = true;
                const bool gemacht = IBModul::StarteAutoDatenpflege(0);
                nachtragEnde = true;
                if (gemacht && !gestoppt) pruefe("after the start's back-fill", 0);
                nachtragFertig = gemacht;
            }
        };
        pumpe.warteBis([&] { return gestoppt || getoetet || !fehler.empty(); },
                       std::chrono::milliseconds(std::llround(l.dauer * 1000)));
        (void)nachtragFertig;
        pumpe.nebenbei = {};
        if (!gestoppt) gefuellt();
        // The stop: the back-fill's form unloads, the main window stores the end.
        if (IBModul::DatenpflegeFenster) IBModul::SchliesseDatenpflegeFenster();
        if (weg && !zurueck) {
            if (l.stoerung == Stoerung::Datenverlust)
                server->kommtOnline(false);
            else
                server->verweigereVerbindungen(false);
        }
        logik->BeendeVerbindung();
        if (getoetet) {
            // Killed: the files and the stored end as at that moment (a merge
            // under way left its journal: the next start's first look at the
            // file must undo it).
            for (const auto& d : dateistand()) std::filesystem::remove(d.first);
            for (const auto& [pfad, inhalt] : stand) ASSERT_TRUE(schreibeAtomar(pfad.string(), inhalt));
            for (std::size_t i = 0; i < standEnde.size(); ++i)
                IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", EndeSchluessel[i], standEnde[i]);
            monitor.eintraege.resize(standLive);
            getoetet = false;
            ort += imMergeGetoetet ? ", killed inside a merge" : ", killed after a merge";
            ++(imMergeGetoetet ? getoetetImMerge : getoetetNachMerge);
            nachTodImMerge = imMergeGetoetet;
            endeGesehen = standEnde[0];
            endeGeschriebenUmMs = standEndeUmMs;
            if (imMergeGetoetet) return;
            pruefe("after the stop (the stored end " + datumZeitText(gespeichertesEnde()) + ")",
                   gespeichertBisMs(endeGeschriebenUmMs));
            return;
        }
        ort += ", stopped";
        // A gap still waiting keeps the stored end a run before wrote, maybe
        // in the repeated hour's other pass: read it nearest its writing too.
        sieheEnde();
        pruefe("after the stop (the stored end " + datumZeitText(gespeichertesEnde()) + ")",
               gespeichertBisMs(endeGeschriebenUmMs));
    }

    // One case: "" when it passed, else what went wrong.
    std::string fall(std::uint64_t saat, bool zeigen) {
        z.seed(saat);
        z2.seed(saat ^ 0x70E7E75B2ULL);
        // The main loop's timer runs every tenth step: counted from the case's
        // own start, a case runs the same alone as after others.
        pumpe.schritte = 0;
        fehler.clear();
        nachTodImMerge = false;
        // (what an earlier case counted undecided must not excuse this one's doubles)
        liste.unentschieden.clear();
        liste.amAnfang.clear();
        alleLive.clear();
        abosDesLaufs.clear();
        fruehereStroeme.clear();
        bekannteDoppel = 0;
        // (counts of an earlier case's files excuse nothing here)
        liste.unentschieden.clear();
        liste.amAnfang.clear();
        strengAmStromende = amStromende;
        const int art = static_cast<int>(zahl(0, 9));
        const std::int64_t anker = art < 3 ? Mittag : art < 6 ? Herbst : art < 8 ? Fruehling : Mitternacht;
        versatzMs = zahl(0, 2) == 0 ? zahl(-30000, 30000) : zahl(-600000, 600000);
        // Left to its switch: the two clocks on either side of a change of
        // time (the seam then cuts history by local stamps).
        if (anker != Mittag && anker != Mitternacht && !umstellung)
            versatzMs = zahl(-900, 900);
        const double raten[] = {0.3, 2, 8, 20, 50};
        const double rate = raten[zahl(0, 4)];
        // The first start well before a repeated hour: history's first
        // second names one instant.
        std::int64_t jetzt = anker - (art >= 3 && art < 6 ? zahl(75, 110) : zahl(0, 40)) * 60000 - zahl(0, 59999);
        const std::int64_t gespeichert = jetzt - zahl(60, 900) * 1000;
        std::ostringstream b;
        b << "TWS " << versatzMs << " ms ahead, rate " << rate << ", stored end " << uhrzeit(gespeichert);

        neuerMarkt(rate);
        markt.setze(server);
        server->setzeUhrversatz(std::chrono::milliseconds(versatzMs));
        kleinsterVersatzMs = versatzMs;
        spruenge = 0;
        zurueckgestellt = 0;
        server->setzeAntwortVerzoegerung(std::chrono::milliseconds(zahl(0, 2500)));
        server->setzeEndzeitFaltung(zahl(0, 1) ? Faltung::Spaeter : Faltung::Frueher);
        leereDatenordner();
        ordnerDesFalls = std::filesystem::path(tmp / "RealtimeData") / ("fall" + std::to_string(++faelle));
        std::filesystem::create_directories(ordnerDesFalls);
        programmDesFalls();
        monitor.eintraege.clear();
        titelliste.clear();
        titelliste.push_back({nullptr, "SIM1", "STK", zahl(0, 1) == 1});
        if (zahl(0, 1)) titelliste.push_back({nullptr, "DAX", "IND", false});
        if (zahl(0, 3) == 0) titelliste.push_back({nullptr, "SIM2", "STK", false});
        uhr.setze(std::chrono::system_clock::time_point(std::chrono::milliseconds(jetzt)));
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEnd",
                                     Aufzeichnungsende::alsText(oleAusUnixMs(gespeichert)));
        endeGesehen = Aufzeichnungsende::alsText(oleAusUnixMs(gespeichert));
        endeGeschriebenUmMs = gespeichert;
        // Beside it, the TWS's offset as the run that stored it knew it (the
        // whole second the TWS told, less this PC's time).
        const std::int64_t twsSekunde = (gespeichert + versatzMs) / 1000 * 1000;
        IBModul::SchreibeEinstellung(IBModul::AppName, "Datenpflege", "IBLastEndUhr",
                                     IBModul::UhrDesEndesText(oleAusUnixMs(gespeichert), twsSekunde - gespeichert));
        // The file owes every trade from the stored end on, by the TWS's clock
        // (a second's slack for the fraction).
        vonMs = (gespeichert + versatzMs) / 1000 * 1000 + 2000;
        von = oleAusUnixMs(vonMs);

        const int laeufe = static_cast<int>(zahl(2, 4));
        for (int n = 1; n <= laeufe && fehler.empty(); ++n) {
            Lauf l;
            l.dauer = static_cast<double>(zahl(15, 300)) + static_cast<double>(zahl(0, 9)) / 10;
            const int s = static_cast<int>(zahl(0, 5));
            if (s >= 3 || n == laeufe) {
                // (the last run ends with its gaps filled: the check is whole)
            } else {
                l.stoerung = s == 0 ? Stoerung::Datenverlust : s == 1 ? Stoerung::Socket : Stoerung::Keine;
                l.stoerungNach = static_cast<double>(zahl(50, l.dauer > 60 ? static_cast<std::int64_t>(l.dauer * 10) - 100 : 400)) / 10;
                l.stoerungDauer = static_cast<double>(zahl(5, 300)) / 10;
                // A third of them in the first seconds of the start's back-fill.
                if (zahl(0, 2) == 0) l.stoerungNach = 5 + static_cast<double>(zahl(0, 30)) / 10;
                if (s == 2) {
                    l.stoerung = Stoerung::Keine;
                    const std::int64_t nach = zahl(55, 400);
                    // A stop inside a back-fill in half of these runs (those
                    // at an even tenth, so no later draw moves), in all or
                    // none with VQX_IBLAUF_ABBRUCH=1 or 0.
                    const std::uint64_t abbruch = umgebung("VQX_IBLAUF_ABBRUCH", 2);
                    if (abbruch == 1 || (abbruch == 2 && nach % 2 == 0))
                        l.stoppImNachtrag = static_cast<double>(nach) / 10;
                }
            }
            if (n == laeufe) l.dauer = std::max(l.dauer, 200.0);
            // Kills (not in the last run: it ends with its gaps filled) and
            // this PC's clock stepped, each in a quarter of the runs by
            // default; VQX_IBLAUF_TOETEN / VQX_IBLAUF_UHRSPRUNG =1 or 0: in
            // all or none.
            if (toetenUndSpringen) {
                const std::uint64_t toeten = umgebung("VQX_IBLAUF_TOETEN", 2);
                const bool t = zahl2(0, 3) == 0;
                const int welcher = static_cast<int>(zahl2(1, 3));
                const bool imSchreiben = zahl2(0, 1) == 1;
                const double geschrieben = static_cast<double>(zahl2(0, 9)) / 10;
                const bool davor = zahl2(0, 1) == 1;
                if (n < laeufe && (toeten == 1 || toetenErzwungen || (toeten == 2 && t))) {
                    l.toetenImMerge = welcher;
                    l.imSchreiben = imSchreiben;
                    l.geschrieben = geschrieben;
                    l.seitensatzDavor = davor;
                }
                const std::uint64_t springen =
                    pausensprungErzwungen || sprungErzwungen ? 1 : umgebung("VQX_IBLAUF_UHRSPRUNG", 0);
                const bool sp = zahl2(0, 3) == 0;
                const std::int64_t weit = zahl2(0, 1) ? zahl2(200, 5000) : zahl2(5000, 200000);
                const std::int64_t sprung = zahl2(0, 1) ? weit : -weit;
                const double nach = static_cast<double>(zahl2(0, static_cast<std::int64_t>(l.dauer * 10))) / 10;
                const bool imNachtrag = zahl2(0, 1) == 1;
                if (springen == 1 || (springen == 2 && sp)) {
                    l.sprungMs = sprung;
                    l.sprungNach = nach;
                    l.sprungImNachtrag = imNachtrag;
                    l.sprungInDerPause =
                        pausensprungErzwungen || (!sprungErzwungen && umgebung("VQX_IBLAUF_PAUSENSPRUNG", 0) == 1);
                }
            }
            b << "\n  run " << n << " at " << uhrzeit(jetztMs()) << ", " << l.dauer << " s";
            if (l.stoerung != Stoerung::Keine)
                b << (l.stoerung == Stoerung::Datenverlust ? ", 1100/1101" : ", socket lost") << " at " << l.stoerungNach
                  << " s for " << l.stoerungDauer << " s";
            if (l.stoppImNachtrag >= 0) b << ", stopped inside a back-fill at " << l.stoppImNachtrag << " s";
            if (l.toetenImMerge > 0)
                b << ", killed " << (l.imSchreiben ? "while rewriting the file (" + std::to_string(l.geschrieben) + " written) in" : "right after")
                  << " merge " << l.toetenImMerge
                  << (!l.imSchreiben && l.seitensatzDavor ? ", before the side record followed it" : "");
            if (l.sprungMs != 0 && l.sprungInDerPause)
                b << ", this PC's clock stepped by " << l.sprungMs << " ms in the pause after it";
            else if (l.sprungMs != 0)
                b << ", this PC's clock stepped by " << l.sprungMs << " ms at " << l.sprungNach << " s"
                  << (l.sprungImNachtrag ? " or later in a back-fill" : "");
            if (zeigen) std::cout << "  " << b.str() << std::endl;
            einLauf(l, n);
            if (l.sprungMs != 0 && l.sprungInDerPause) springe(l.sprungMs);
            // The pause: seconds, minutes, or to a moment of the repeated
            // hour's first or second pass.
            const int p = static_cast<int>(zahl(0, 9));
            std::int64_t pause = p < 3 ? zahl(1000, 20000) : p < 6 ? zahl(20000, 600000) : zahl(600000, 3600000);
            if (anker == Herbst && p >= 8) {
                const std::int64_t ziel = Herbst - 3600000 + zahl(0, 7199999);
                if (ziel > jetztMs() + 1000) pause = ziel - jetztMs();
            }
            uhr.vorstellen(std::chrono::milliseconds(pause));
        }
        if (fehler.empty()) return "";
        return b.str() + "\n  " + fehler;
    }
};

TEST_F(IbLaufTest, EveryTradeStandsOnceOverStopsStartsAndOutages) {
    const std::uint64_t basis = umgebung("VQX_IBLAUF_SAAT", 0x1B1A0F);
    const std::uint64_t anzahl = umgebung("VQX_IBLAUF_FAELLE", gezogeneFaelle(12, 6));
    const bool zeigen = umgebung("VQX_IBLAUF_ZEIGEN", 0) != 0;
    // Seeds of mended faults, run as well unless a seed is given: a 1101 in
    // the first seconds of the start's back-fill with the TWS ahead, whose
    // queued outage window wrote the ask a second time; the socket lost
    // there, the title waiting for the start's gap (another title's, or its
    // ask's and bid's), whose queued window merged its trades again from
    // that gap, beyond the book's reach: an ended stream's trades stood
    // three times (0x1b1a60 shows it with ask and bid, at 15 s a case); a
    // stop inside the start's back-fill with the TWS ahead, whose merge did
    // not wait for this PC's clock to pass history's end (live records then
    // stood behind it); a gap's start moved into the TWS's seconds by its
    // offset rounded, past a trade made after the stream ended (0x3f2).
    // The history before the spring night's change cut by local stamps with
    // the TWS 202 s ahead, past the change (everything from 03:00 lost); the
    // side record's reach counted by local stamps across it (history's last
    // seconds before it written twice); a bar equal to a trade an ended
    // stream stamped in its second, a stream into the repeated hour's second
    // pass (the check's own reading: 0x1b1ace, 0x1b1ac2, 0x1c000e, 0x1b1a2c).
    // A stop after a title's back-fill merged, its gap left open: the next
    // start's history met the merged first bar as a live record and kept it
    // beside its own (0x7011, a bar three times). The autumn night, the TWS's
    // clock minutes off: a window's bars of the repeated hour kept before the
    // gap's start where either pass was after it, the whole hour merged again
    // (0x2007, 0x5015). The spring night: an outage's start moved into the
    // TWS's seconds by local numbers into the hour skipped, an hour late, the
    // outage left unfilled (0x2035). The TWS's clock past the autumn change
    // and this PC's before it at a subscription: the seam looked for the
    // stream's trades an hour off the bars, history's last seconds stood
    // beside them (0x5019). The TWS's clock minutes behind, a start in the
    // repeated hour's second pass after a stop in its first: the gap's start
    // taken as not yet passed by its local numbers and not moved into the
    // TWS's seconds, and the spans moved by local numbers past the change,
    // an hour late: the stream's last trades before the stop lost (0x504a).
    // History's bar equal by stamp, price and size to a later trade an ended
    // stream stamped a second before it, the bar's second holding a counted
    // double beside it (the check's own reading: 0x20e0; 0xe071 with kills,
    // the bar three minutes before the seconds the file owes).
    // A start after the autumn change whose gap began in the repeated hour,
    // the file holding both passes: the seam's reading of the stored records
    // from history's first second (halving the file by stamps) landed in the
    // second pass, behind the first pass's records from there; history's
    // first seconds then took the wrong pass's trades for its own, a stream's
    // trades lost (0x8a15c3be0bb5, 0x2f95353033f3 and 0x1b1a1f above, each
    // run alone) or history's stood twice (0x2f95353033f3 with an ended
    // stream held to the rule). A start in the repeated hour's second pass
    // after a run in its first, its socket lost seconds in: the outage's gap
    // from the last tick, numerically before the start's gap but after it as
    // an instant, taken as the older and stored, the start's gap left
    // unfilled (0x912a). The TWS's clock minutes behind, this PC's past the
    // autumn change at a subscription and the TWS's before it: the seam
    // plan cut its spans at the stream by local numbers, so history's span
    // in this PC's seconds ended before it began and was left out, and one
    // wholly in the second pass took the first pass's stored records for
    // its own; an outage's span in this PC's seconds, holding none of
    // history's records, was read by the merge from the second pass on and
    // replaced nothing: history stood beside the stream's records (0x3f059,
    // with an ended stream held to the rule). A bar of the repeated hour's
    // first pass equal by stamp, price and size to a stream's trade stamped
    // in its second (the check's own reading: 0x3f062); a stream's trade
    // of the second pass equal by stamp, price and size to an earlier
    // stream's of the first, whose record history had replaced, taken for
    // that one (the check's own reading: 0x3f023, rate 50). An index's
    // values (quotes alike) through the first pass into the second, cut at
    // the stream by local numbers: ended at the first pass's reading of the
    // stream's second, the second pass lost and the stored values the plan
    // put in again standing twice (0x3f01a; it also ran into the check's
    // reading of a first pass's stored end as ahead of now). A stored end in
    // the repeated hour's second pass, read in its first, the TWS's clock
    // minutes behind: history began among the first pass's records a
    // back-fill wrote, beyond the book's reach, and the seam plan proved
    // only its first two minutes of them as history's, so the rest up to
    // the span stood twice (0x3c008).
    // The autumn night, the TWS's clock minutes off. A window from the first
    // pass into the second, this PC's clock before the change and the TWS's
    // after it: its start moved by the numbers with the hour added for the
    // seam's reading, an hour late, history doubled or lost (0x3c041). The
    // stream begun in the first pass, history asked after the TWS's clock
    // went back: the seam looked for the stream in the second pass's first
    // seconds, history was not cut at it and stood beside the stream's
    // trades (0x7727).
    // A stored end in the repeated hour's second pass, this PC's clock in
    // it at the next start and the TWS's minutes ahead, past the hour: the
    // seam plan read
    // the stored records of its spans from the first pass on, so the first
    // pass's records of those stamps went in again into the second beside
    // themselves (0x5a00d, 0x3f015, 0x3f146).
    // The TWS's clock minutes ahead, in the second pass, and this PC's still
    // in the first at a subscription: the merge's wait for this PC's clock to
    // pass history's end compared local numbers and merged at once, history's
    // second pass stood before the stream's first-pass records (0xa10035,
    // 0x3f159). Waiting on instants, this PC's clock passes the change in the
    // wait: the stream's second-pass stamps, before its first by their
    // numbers, were taken for a clock set back, and the spans cut there
    // replaced nothing, history stood twice (0x7b0026). The stream begun in
    // the first pass by both clocks, the TWS's minutes ahead and history
    // asked once it was in the second: the seam read the bars stepping into
    // the second pass an hour before the stream's trades, beyond the TWS's
    // clock, did not take their place, and history stood beside the stream's
    // first trades (0x7b0012, 0x13d9a3199e1f). A stored end in the repeated
    // hour's first pass, the next start in its second and the TWS's clock
    // minutes behind: the gap's start, moved into the TWS's seconds as the
    // latest moment not after now, landed in the second pass, history began
    // an hour late and stood after the stored records, out of order
    // (0x7b003f; the stored end is saved with its instant now). Both clocks
    // together, a start seconds before the change with its gap from before
    // the hour over an earlier back-fill's first pass: the long window's plan
    // came after this PC's clock went back, took the stream's second-pass
    // stamps for a clock set back and ended the spans at the hour's start,
    // so history's first pass stood beside the stored one (0x19d7b971c532).
    // A run of the second pass begun a whole second behind the first pass's
    // last record: the check read its first record in the first pass, out of
    // order (0xe1b74fd81f1b, the program right). An outage in the repeated
    // hour's second pass, its back-fill asked from the first pass's reading
    // of its start, among a back-fill's records beyond the book's reach: the
    // start search took history's first trade, equal to the bar before's
    // last, for that bar's own two seconds late, and so found two places;
    // the stored first trades stood beside history's (0xce3da4db589c).
    const bool umstellungGesetzt = umgebung("VQX_IBLAUF_UMSTELLUNG", 0) != 0;
    std::vector<std::pair<std::uint64_t, bool>>
        saaten;  // seed, the clocks on either side of a change
    for (std::uint64_t n = 0; n < anzahl; ++n) saaten.push_back({basis + n, umstellungGesetzt});
    if (!std::getenv("VQX_IBLAUF_SAAT"))
        for (const std::uint64_t w : {0x3f4ULL, 0x3f2ULL, 0x912aULL}) saaten.push_back({w, false});
    // (0x1b1a3f's case runs minutes in the sanitizer build, beyond the per-test time.)
    if (!std::getenv("VQX_IBLAUF_SAAT") && !UnterSanitizer)
        for (const auto& w : {std::pair{0x1b1a3fULL, false},       std::pair{0x1b1a1fULL, false},
                              std::pair{0x3ecULL, true},           std::pair{0x1b1aa4ULL, false},
                              std::pair{0x1b1aceULL, false},       std::pair{0x1b1ac2ULL, false},
                              std::pair{0x1c000eULL, false},       std::pair{0x1b1a2cULL, false},
                              std::pair{0x7011ULL, false},         std::pair{0x2007ULL, true},
                              std::pair{0x5015ULL, true},          std::pair{0x2035ULL, true},
                              std::pair{0x5019ULL, true},          std::pair{0x504aULL, true},
                              std::pair{0x20e0ULL, false},         std::pair{0x771bULL, true},
                              std::pair{0x8a15c3be0bb5ULL, false}, std::pair{0x3f059ULL, true},
                              std::pair{0x3f062ULL, true},         std::pair{0x3f023ULL, true},
                              std::pair{0x3f01aULL, true},         std::pair{0x3c041ULL, true},
                              std::pair{0x7727ULL, true},          std::pair{0x3c008ULL, true},
                              std::pair{0x5a00dULL, true},         std::pair{0x3f015ULL, true},
                              std::pair{0x3f146ULL, true},         std::pair{0xa10035ULL, true},
                              std::pair{0x3f159ULL, true},         std::pair{0x7b0026ULL, true},
                              std::pair{0x7b0012ULL, true},        std::pair{0x13d9a3199e1fULL, true},
                              std::pair{0x7b003fULL, true},        std::pair{0x19d7b971c532ULL, false},
                              std::pair{0xe1b74fd81f1bULL, false}, std::pair{0xce3da4db589cULL, false}})
            saaten.push_back(w);
    // Run as with VQX_IBLAUF_STROMENDE=1: a quiet title's last trade, sent
    // again by the TWS at the next start's subscription, stood beside the
    // ended stream's copy uncounted until a back-fill merged. 0x5019 (above)
    // as well: with the TWS's clock past the autumn change and this PC's
    // before it, the spans moved by the hour added for the seam's reading, a
    // gap's start before the change an hour late: the ended stream's last
    // trade stood beside history's bar. 0x771b the same across the spring
    // change, the TWS's clock past it: the spans moved by local numbers into
    // the hour skipped, an hour late.
    const std::vector<std::uint64_t> strengeSaaten = {0x2005, 0x225c,         0xe071,  0x5019,
                                                      0x771b, 0x2f95353033f3, 0x3f059, 0x3f023,
                                                      0xe42f8b66d3c3, 0xc28693653eef, 0x1b1a5009,
                                                      0xd898e9ee0287, 0x77a1000b, 0x9e31003c, 0x9e310009,
                                                      0x9e31002f, 0x9e310023, 0x9e310063, 0x9e3100ef, 0x9e310059,
                                                      0x9e310029, 0x6053, 0x7c5e0017, 0x7c700027, 0x9e310339,
                                                      0x9e310235, 0x7c600108, 0x6201, 0x7c600125, 0x6239,
                                                      0x9e310200, 0x974bfa05e085, 0x6236, 0x6158, 0x7b84,
                                                      0x88f0a295fc89, 0xf7df0800991b, 0xfec03a5c1e37,
                                                      0x23d99a355ba5};
    if (!std::getenv("VQX_IBLAUF_SAAT"))
        for (const std::uint64_t w : {0x2005ULL, 0x225cULL}) saaten.push_back({w, false});
    if (!std::getenv("VQX_IBLAUF_SAAT") && !UnterSanitizer)
        saaten.push_back({0x2f95353033f3ULL, false});
    // Kills in every run (VQX_IBLAUF_TOETEN=1): the merge's journal not
    // restoring a file killed while it was rewritten (0xa002); the side record
    // not naming the merge's history before it, killed after the merge
    // (0xc005: the next start read that history as live records); 0xe071
    // (above) held to the rule for an ended stream's doubles as well. The
    // autumn night, the TWS minutes behind, killed after a merge whose
    // history reached from before the repeated hour into its first pass, the
    // next start in its second: the spans in this PC's seconds, running
    // forward by their stamps, left that history's middle (which the book
    // does not name) beside the new one (0x3c00b, 0x3f059, with the switch).
    const std::size_t ohneToeten = saaten.size();
    // Kills as a drawn case has them (held to the rule for an ended stream's
    // doubles as well). The autumn night before the repeated hour, a quiet
    // title: killed while a merge rewrote the file, the next start's
    // subscription read the file's last live trade from the half-written
    // file before its journal put the old one back, so the trade the TWS
    // sent again stood beside the ended stream's copy uncounted
    // (0xe42f8b66d3c3). Killed after a merge in the repeated hour's second
    // pass, the stored end left as a stop in the first pass wrote it: the
    // check read it in the second pass (its own reading: 0xc28693653eef).
    // The autumn night, the TWS's clock minutes behind, a run before the
    // repeated hour killed in or right after a merge, the next start in its
    // second pass: the start's one window reached from before the hour
    // through both passes, and its span in the TWS's seconds went to the
    // merge whole, past the book's last record: the live records between the
    // book and the span in this PC's seconds, which the split left to
    // neither, were lost (0x3f262, 0xe804c97aa614, 0x7adca455f114, with the
    // switch). An index's values, a run in the repeated hour's first pass
    // killed right after its merge, the next start 5 s into the second pass
    // with no value of the index there before it: history (the first pass's
    // last 50 minutes) was cut at the stream's first value by the numbers,
    // the spans ended before they began, and history stood beside the
    // stored values (0xf05c1f6f15d8). A start seconds before the autumn
    // change, its first window asked only once this PC's clock was in the
    // repeated hour's second pass: by its numbers the request stood before
    // the stream's first-pass trades, the seam found none of them in the
    // bars and the newest span ended at history's last bar, so history's
    // first pass stood beside the stored one and the stream's trades
    // (0x2068170d3110; 0x1b1a5009 held to the rule for an ended stream's
    // doubles). The same start 2 s before the change with the stream's
    // trades not found in the bars: history, cut at the stream's second by
    // its stamps, ran on through the bars of the second pass (0x5b74ed069dd4).
    // A start in the repeated hour's second pass after a stop in its first,
    // the socket lost in its back-fill: the index's gap from the first pass
    // still waited, so the stop kept that stored end, and the check read it
    // in the second pass and asked for the outage's trades (the check's own
    // reading: 0xd898e9ee0287; the next start fills both). A run killed in
    // a merge just before the autumn change, the next one's socket lost
    // across it: the outage's quotes ended at the first pass's last second,
    // whose end, read as the stamp a second later, fell after the whole
    // hour; the stream of the second pass seemed to begin before history,
    // and history stood beside the stored quotes (0x3e2325817ecd).
    if (!std::getenv("VQX_IBLAUF_SAAT"))
        for (const auto& w : {std::pair{0xe42f8b66d3c3ULL, false}, std::pair{0xc28693653eefULL, false},
                              std::pair{0x3f262ULL, true}, std::pair{0xe804c97aa614ULL, true},
                              std::pair{0x7adca455f114ULL, true}, std::pair{0xf05c1f6f15d8ULL, false},
                              std::pair{0x2068170d3110ULL, false}, std::pair{0x1b1a5009ULL, false},
                              std::pair{0x5b74ed069dd4ULL, false}, std::pair{0xd898e9ee0287ULL, false},
                              std::pair{0x3e2325817ecdULL, false}})
            saaten.push_back(w);
    const std::size_t wieGezogen = saaten.size();
    if (!std::getenv("VQX_IBLAUF_SAAT") && !UnterSanitizer)
        for (const auto& w : {std::pair{0xa002ULL, false}, std::pair{0xc005ULL, false}, std::pair{0xe071ULL, false},
                              std::pair{0x3c00bULL, true}, std::pair{0x3f059ULL, true}})
            saaten.push_back(w);
    // This PC's clock stepped in every pause, while the program did not
    // run: the next start's back-fill moved the stored end and its margin
    // into the TWS's seconds by the offset it learned then, not by the one of
    // the clock that stamped the stored records: about the step's length of
    // them lost where history begins (0x1b1a16: 3.9 s back, at the margin;
    // 0x6024: 137 s back; 0x6000: 49 s back, the next start past the spring
    // night's change, at 5 s a case). Set back in the pause by more than
    // the gap before the next stream: the stored trades of the run before
    // stood at stamps past the new stream's first, and the spans, ended at
    // that stamp, left them beside history (0x6123: 52.5 s back; 0x610f:
    // 102 s; 0x6127: 133 s, the run before stopped inside a back-fill whose
    // history in the TWS's seconds reached past it too; 0x6133, 0x615a).
    // 0x6131: in the autumn night, this PC's clock 2 min ahead, a window from
    // the repeated hour's first pass into its second ran forward in the
    // second pass by this PC's seconds; its stored records were read from the
    // first pass, which went in again beside itself. Set back 156 s in the
    // pause, the socket lost in the next start's back-fill: the outage's gap,
    // a stamp of the clock after the step, lay below the stored end's though
    // it came after it, was taken for the older gap, and its margin, moved by
    // the new clock, replaced the run before's first trades (0x7c60000a).
    // Set back by more than the next start's window reaches before the
    // stored end: the new
    // stream's first stamp lay before the window's start among the stored
    // trades, the seam looked for history's first bars only up to that
    // stamp and found none, and the trades of the bar before history's
    // first sharing a stamp with its first ones went with the span (0x601f:
    // 195.6 s back; 0x6158: 114.7 s, the spring night). Set back 5.4 s
    // after a run, the next one started within those seconds: its stream
    // gave a trade of one price and size the stamp the run before's stream
    // gave one, history replaced the earlier one, and the check took the
    // later for it (its own reading: 0x6027). The autumn night, this PC's
    // clock set back 4.6 and 66.7 s in two pauses, the TWS 70 s ahead of it
    // in the repeated hour's first pass: the stream's records after the history
    // the start's back-fill wrote stepped back by that lead, the merge took
    // the step for the hour's second pass, and the outage's span in the
    // TWS's seconds, read there, left that history beside the new (0x6001).
    // The same night, the clock set back 98 s in the pause, the TWS 35 s
    // behind it after: the new stream's first record stepped back behind the
    // ended stream's last, which the merge took for the second pass (the
    // earlier history beside the new), and the newest span, answered up to
    // the stream, did not reach over the ended stream's records past its
    // first stamp inside the repeated hour (0x6053, held to the rule for an
    // ended stream's trades: those are what stood beside history).
    // Set back 176 s in the pause after run 1, run 2's TWS link lost 14 s
    // in and the program stopped while its gap waited: the gap's margin lay
    // before run 2's stream, among run 1's trades its start's back-fill left
    // before its own margin, but only a clock set back within run 2 was taken
    // for the one that stamped them. Moved into the TWS's seconds by run 2's
    // clock, run 4's history began the step's length after them and its
    // first span replaced them: lost (0x7003, TWS 371 s ahead). Set back
    // 153 s after run 1, the next run's connection lost: the outage's
    // span, answered up to the new stream, reached over run 1's records
    // stamped past its start by the clock before the step, though run 2's
    // records below that start followed them, and replaced them (0x7b84).
    // The autumn night's repeated hour, its first pass: set back 165.6 s
    // after run 2, the newest span of run 3's start reached over run 2's
    // records past the new stream's first stamp, and the merge read its end,
    // and so the span, in the second pass: run 2's trades stood beside
    // history (0x7c600108, held to the rule for an ended stream's trades).
    // The same hour, set back 151.6 s after run 3: run 4's stream's first
    // record stood 137 s behind the history in the TWS's seconds before it,
    // and the check read that step as the second pass's start, all history
    // after it an hour late (its own reading: 0x6201, held to the rule for
    // an ended stream's trades, which needs the merge's reading above too).
    // The spring night, set forward 102 s, then back 174 s before a run
    // stopped 21 s into its back-fill: its stream's records, stamped below
    // the stored end the next start's span began at, stood beside history
    // (0x7c600125, held to the rule for an ended stream's trades). The same
    // set back 124.5 s, that run's stream 1,700 records long: the first
    // record from the span's start, looked for back from where the next
    // stream begins, was looked for among them, all below it, and none was
    // read (0x6239, 50 trades a second, held to the same rule).
    // Set back in the pause before a run that left the stored end where it
    // was, its stream going on past it by its stamps: killed right after its
    // start's back-fill, before the end moved (0x7ba3: 64.7 s, the autumn
    // night; 0x7c600133: 138.5 s; 0x6158: the spring night, 114.7 s, held to
    // the rule for an ended stream's trades), or its start's back-fill cut
    // off by a lost socket (0x6236: 144 s, held to the same rule). A stop
    // stores the waiting end's clocks again and a kill nothing: the next
    // start knew no clock of that run's stream, its first span began at the
    // stored end by the end's clock, and that stream's records below it
    // stood beside history. Set back 153 s after run 1, run 2's connection
    // lost: the new stream's first stamp lay below the stored end, the
    // records from the first span's start were read only up to it (none),
    // and the span, ended there, was dropped: run 2's first stream stood
    // beside history (0x7b84, held to the same rule). The autumn night, set
    // back 198.9 s in a pause of 61 s: run 2's stream began below the stored
    // end, its socket lost before its start's back-fill merged, and the
    // outage's stream too began below the first span's start by the clock
    // before the step: the span ended before it began and was left out, and
    // history stood beside run 1's last seconds and run 2's ended stream
    // (0xfec03a5c1e37, held to the same rule). The autumn night, set back
    // 182.6 s after run 3 in the repeated hour's first pass: run 4's span in
    // the TWS's seconds ran from the first pass into the second, while its
    // stream by this PC's clock still stamped in the first; the merge read
    // the span's end in the first pass, before the stream's first record,
    // so before the span's start, and dropped it: run 3's last seconds of
    // history stood beside run 4's (0xd3b59d3a1e22). Set back 50.3 s in a
    // pause of 19 s, run 2's first stream cut off by its lost link inside
    // run 1's last seconds: two of run 1's trades equal by stamp, price and
    // size to that stream's stood in run 1's place, that stream replaced by
    // history; the check booked them to the latest stream (its own reading;
    // 0xbc5d0573fc67).
    const std::size_t ohnePausensprung = saaten.size();
    if (!std::getenv("VQX_IBLAUF_SAAT"))
        for (const std::uint64_t w : {0x1b1a16ULL, 0x6024ULL, 0x6123ULL, 0x610fULL, 0x6127ULL, 0x6133ULL, 0x615aULL,
                                      0x6131ULL, 0x601fULL, 0x6158ULL, 0x6027ULL, 0x6001ULL, 0x6053ULL,
                                      0x7c60000aULL, 0x7003ULL, 0x7b84ULL, 0x7c600108ULL, 0x6201ULL,
                                      0x7c600125ULL, 0x6239ULL, 0x7ba3ULL, 0x7c600133ULL, 0x6236ULL,
                                      0xfec03a5c1e37ULL, 0xd3b59d3a1e22ULL, 0xbc5d0573fc67ULL})
            saaten.push_back({w, false});
    if (!std::getenv("VQX_IBLAUF_SAAT") && !UnterSanitizer) saaten.push_back({0x6000ULL, false});
    // This PC's clock stepped while the program ran (as with
    // VQX_IBLAUF_UHRSPRUNG=1): the socket lost, the clock set 115 s forward
    // before the connection came back, no margin before the gap (01:11): the
    // outage's back-fill moved the gap's start into the TWS's seconds by the
    // offset learned after the step, not by the one of the clock that stamped
    // it, and its history reached back over the first stream's trades
    // (0x77a1000b). The clock set forward a few seconds inside a back-fill,
    // after a subscribed title's stream began and before its first window
    // was asked: the stream's trades since carry the new clock's stamps, and
    // taken into the seam's search they fit no place, so history went up to
    // the stream's first second beside its trades (0x9e310020: 3.2 s;
    // 0x9e31003c: 4.2 s, killed after a merge; 0x9e310009: 2.7 s in the
    // second run; 0x9e310006, 0x9e310028, 0x9e31002f: 103, 93 and 155 s
    // forward, 0x9e310028 with the socket lost). Set forward 192 s in the
    // stream's first second, the stream's first trades were two seconds
    // old at once by the new clock, and the first window was asked before
    // their bars were complete (0x9e310023, a market of two trades a second).
    // Set back in the run's last minutes, within the margin before the
    // stored end: the next start looked for history's start among the
    // stored trades by the clock the stored end was saved with, the trades
    // there carried the clock before the step, and the span took in those
    // of the seconds before history's first bar (0x9e31003a: 4.8 s back;
    // 0x9e310032: 24 s; 0x9e31000d: 38.2 s, a quiet title).
    // Set back by 164 s in a run's back-fill: the file's stamps step back,
    // and the next start's seam read the stored trades from where halving
    // landed, behind the step, while the merge rewrote from the first of
    // them before it: run 1's history and the trades before the step were
    // replaced unseen (0x9e310058, read again after an outage).
    // Set back by 187 s inside run 1's back-fill, the TWS 4.5 s behind: run
    // 2's stream (the TWS 182 s ahead of its clock) began at a stamp before
    // run 1's history's last seconds and run 1's stream's records before the
    // step; the plan's spans ended at the stream's first stamp in both
    // clocks, and those stood beside run 2's history (0x9e310007). Set back
    // 169 s at the end of run 2, the next start's stream began at a stamp
    // before run 2's stream's last trades before the step, which stood beside
    // history (0x9e310063, held to the rule for an ended stream's trades, at
    // 7 s a case). Set forward by 172 s 1.5 s into run 1 and stopped 15 s
    // on: run 2's start (the stored end by the clock after the step, its
    // margin before the step) began its first span by the later clock, and
    // run 1's stream's trades before the step, below it by their stamps,
    // stood beside history (0x9e310041, also 0x9e31003f, 0x9e310043). Set
    // forward 98 s early in run 1, stopped 135 s on in the night's first two
    // hours (no margin): the clock before the step stamped nothing after the
    // gap's start, and run 2's first span begun by it took in the later
    // clock's trades before the gap (0x5eed7a13). Set back 1.5 s in run 2
    // after the margin before its stop: the clock before the step stamped
    // the trades at the margin's reading, and run 3's back-fill moved the
    // gap into the TWS's seconds by the stored end's clock, so history began
    // 1.5 s after them and its first span took one in (0x71c3e51e; also
    // 0x9e3100ba, the spring night's first hours without a margin: set back
    // 33 s 2.4 s before the stop, run 2 lost that clock's 12 s of trades
    // stamped above the stored end). Set back 112 s in run 1, its stream
    // begun after the margin's reading by the clock before the step (run 1's
    // history there): that clock's trades above it came before the margin by
    // the end's clock, and run 2's history, its gap moved by the end's
    // clock, began after them; some were lost, others stood twice
    // (0x9e3100ef, held to the rule for an ended stream's trades). Set back
    // 152.5 s early in run 2, its connection lost 82 s on: the lost
    // connection's gap carried only the later clock, its margin's reading
    // before run 2's stream began, where run 1's trades stand by the stored
    // end's clock; moved into the TWS's seconds by the later clock, history
    // began 152 s after them and run 3 lost them (0x9e3100ee).
    // Set back 175 s in the spring night's run 3 begun just after the
    // change, the next start's gap (the margin before the stored end) began
    // before it: the stored trades
    // were read ten minutes on by the stamps' numbers, into the hour skipped
    // only, and the span replaced the trades before the step unseen, those
    // before history's first bar lost (0x9e310059). Set back 186 s in run
    // 1's back-fill, the trades that came during a merge three minutes later
    // went in by their stamps among the earlier clock's records of their
    // second, and the next start's search for history's start kept them as
    // made before it, beside history (0x9e310029, 2,580 twice; the merge and
    // that search then met further faults: the plan read the stored records
    // from another stretch of the stepping stamps than the merge rewrote,
    // looked for back from the end of a file the stream had grown since, or
    // from a few seconds before the span's start; and two streams' trades
    // alike in stamp, price and size were taken for the earlier stream's;
    // at 15 s a case).
    // Set forward 193 s in run 3's back-fill over 03:00 summer time, the
    // autumn night: the first window's request, put back by the step by its
    // local numbers, stood an hour before SIM2's stream, the seam was not
    // found and history stood beside the stream's first trades (0x9e3100ac).
    // Set forward shortly before a stop in other places of a run (0x7c5e0017,
    // 0x7c700027, held to the rule for an ended stream's trades): the run
    // before's trades from before the step stood beside history.
    // Set back 84 s while run 2's merge waited (TWS 21 s ahead, run 1 set
    // back 193 s): the spans were cut before the later clock's stamps, and
    // run 1's history above them stood beside run 2's (0x9e3100b8). Set
    // back 107 s in run 2 (TWS 564.6 s behind), stopped 229 s later, past
    // the margin's reach: the clock before the step, which stamped trades
    // above the margin's reading, was forgotten, run 3's gap moved by the
    // end's clock, and run 3 lost those trades (0x71c4000d, held to the rule
    // for an ended stream's trades). Set back 178 s in run 2, 22 s after the
    // margin run 3's gap begins at: the first span began by the clock before
    // the step, and the later clock's records, up to the step's length
    // lower, stood beside history (0x9e310339, a quiet title, held to the
    // rule for an ended stream's trades: those are what stood beside
    // history). Set back 143 s in run 1
    // in the night's first hours (no margin), 46 s after run 2's history
    // begins: the later clock's last records stood past the first span's
    // start, the plan and the merge found its first record among them and
    // read from there, and the earlier clock's records of history's seconds
    // stood beside it as well (0x9e310235, 50 trades a second, held to the
    // same rule).
    // Set back in a run in the autumn night's repeated hour's first pass
    // (0x71c40017: 4.2 s, a quiet title; 0x9e3100c5: 167 s): the next
    // start's merge took the step back for the second pass, read the ended
    // stream's records after it and the new stream an hour late, and history
    // of the first pass stood beside the stored records it had to replace.
    // Set back in run 3 before its back-fill asked a window up to "now"
    // reaching back to the repeated hour's start (0x9e31012c: 25 s, the TWS
    // 49 s ahead; 0x9e310121: 3.7 s): planned by the TWS's offset as told
    // before the step, the window began by the TWS's clock inside the hour,
    // and the next one ended where it was asked from by this PC's clock,
    // before its first bar: the seconds before 02:00:00 summer time were lost.
    // Set back 158 s in run 1's outage
    // back-fill 53 s before its stop, in the night's first hours (no margin):
    // the clock before the step had read the stored end's stamp as well, so
    // run 2's first span began by its offset, above the stamps the end's
    // clock gave the trades after the step, and those stood beside history
    // (0x9e310200, held to the rule for an ended stream's trades).
    // Set back 173 s in run 1 (the autumn night), the socket lost 80 s
    // later: the stream run 1's back-fill reached began at a stamp after the
    // connection's return by the clock after the step, the title was taken
    // as filled, the outage's gap closed unfilled, and its 29 s of trades
    // were lost (0x9dd4266575b9).
    // Set back 132 s in run 2, 60 s after its start, stopped 36 s later
    // below its start's stamp: run 2's end was not stored (the program's
    // first ten seconds counted by this PC's clock), run 3 filled from run
    // 1's stored end, and run 2's trades after the step, stamped below it,
    // stood beside history (0x974bfa05e085; 0x88f0a295fc89: 198.5 s back
    // 14.3 s in; both held to the rule for an ended stream's trades).
    // Set back 72 s in run 1 12 s before it was killed, in the night's first
    // hours (no margin), run 2's socket lost in its start's back-fill before
    // it merged: the outage's run filled SIM1 from its own gap, the stored
    // end, but by the end's clock alone (the clock before the step was not
    // taken over with it): its history began 72 s after the trades the clock
    // before the step stamped there, and its span replaced them (0x1b6c9aa9b42).
    // Set back 1.4 s in run 2 (01:49), stopped 11 s on; run 3 began in the
    // repeated hour's second pass, its history from the stored end through
    // both passes: the start search read the stored records only up to
    // their first step back, taken for the second pass's start, saw none of
    // the later clock's, and the span replaced those of the second before
    // history's first (0x246c1bf55b83, 650 volume lost; 0x822038090a88: run
    // 3's history stood before its stream's last records before the hour,
    // 2,900 lost).
    // Set back 108.8 s in run 1, forward 4.1 s in run 2 over the spring
    // change, 70 s before its stop; run 3's socket lost before SIM2's start
    // back-fill: the outage's run asked SIM2 from its own gap, the stored
    // end, by the end's clock alone (not the clock before the step, 4.1 s
    // further behind the TWS), its first span began above that clock's
    // record of history's first trade, and it stood beside history
    // (0xf7df0800991b, a quiet title, held to the rule for an ended stream's
    // trades). Set back 197 s in run 3's back-fill, which moved no stored
    // end (run 2's, 00:57:53): run 4's stream, by that clock, began below
    // its first span's start by the end's clock, the span ended before it
    // began and was left out, and run 3's history and stream stood beside
    // run 4's history (0x4b7a59bb4b43, 22,700 twice; run 3's clock is now
    // kept with the waiting end, and the span reaches down by it).
    // Set back 193.5 s 20 s into run 3, a quiet title: its stream's first
    // two records, stamped by the clock before the step above run 4's
    // margin, stood 163 s after the later clock's next ones, the first the
    // trade the TWS sent again at the subscription, 9 s old. Run 4's search
    // for history's start reached only the stamps' step lower, found no
    // place, and the first span replaced that trade, whose bar lay before
    // history's first: lost (0xcdef2db6b7ff, 470).
    // Set back 198.6 s in run 1 (the autumn night) 63 s before its stop, run
    // 2 killed in its second merge: run 2's history ran from the stored end
    // into the repeated hour's second pass, its stamps stepping back, and
    // the first span did not reach down by the end's clock: run 1's trades
    // after the step stood beside history (0x9ff7610cbb2f, 49,090 twice).
    // Set back 8.9 s in run 2's start back-fill, which merged 7 min on, the
    // TWS 446 s ahead: its history's last bars, sorted among the stream's
    // records by stamp, stood past the stream's later records; run 3's start
    // search read the stored records only up to the first bar past its span
    // and took the step from the bars down to the stream for a clock's, saw
    // none of run 2's last second, and the span replaced the trades of the
    // second before history's first (0xc3203e5d7e78, midnight, 1,810 lost).
    // Socket lost 18 s into run 3 (midnight), set back 178 s in its outage
    // back-fill; stopped while that gap waited: the stored end, the gap's
    // start, went with the clock before the step alone, run 4's first span
    // began by it above the stamps run 3's stream had after the step, and
    // those 150 s stood beside history (0x23d99a355ba5, 758,650 twice, held
    // to the rule for an ended stream's trades).
    const std::size_t ohneSprung = saaten.size();
    if (!std::getenv("VQX_IBLAUF_SAAT"))
        for (const std::uint64_t w : {0x77a1000bULL, 0x9e310020ULL, 0x9e31003cULL, 0x9e310009ULL, 0x9e310006ULL,
                                      0x9e310028ULL, 0x9e31002fULL, 0x9e310023ULL, 0x9e31003aULL, 0x9e310032ULL,
                                      0x9e31000dULL, 0x9e310058ULL, 0x9e310007ULL, 0x9e310041ULL, 0x9e31003fULL,
                                      0x9e310043ULL, 0x5eed7a13ULL, 0x71c3e51eULL, 0x9e3100baULL, 0x9e3100efULL,
                                      0x9e310059ULL, 0x9e3100eeULL, 0x9e3100acULL, 0x7c5e0017ULL, 0x7c700027ULL,
                                      0x9e3100b8ULL, 0x71c4000dULL, 0x9e310339ULL, 0x9e310235ULL, 0x71c40017ULL,
                                      0x9e3100c5ULL, 0x9e31012cULL, 0x9e310121ULL, 0x9e310200ULL,
                                      0x9dd4266575b9ULL, 0x974bfa05e085ULL, 0x88f0a295fc89ULL, 0x1b6c9aa9b42ULL,
                                      0x246c1bf55b83ULL, 0xf7df0800991bULL, 0x4b7a59bb4b43ULL, 0xcdef2db6b7ffULL,
                                      0x9ff7610cbb2fULL, 0xc3203e5d7e78ULL})
            saaten.push_back({w, false});
    // (the longest, not under the sanitizers)
    if (!std::getenv("VQX_IBLAUF_SAAT") && !UnterSanitizer)
        for (const std::uint64_t w : {0x9e310063ULL, 0x9e310029ULL, 0x822038090a88ULL, 0x23d99a355ba5ULL})
            saaten.push_back({w, false});
    const std::uint64_t teile = std::max<std::uint64_t>(1, umgebung("VQX_IBLAUF_TEILE", 8));
    const std::uint64_t teil = umgebung("VQX_IBLAUF_TEIL", 0) % teile;
    int fehlschlaege = 0;
    std::uint64_t gelaufen = 0;
    for (std::uint64_t n = 0; n < saaten.size() && fehlschlaege < 3; ++n) {
        if (n < anzahl ? teil != 0 : (n - anzahl) % teile != teil) continue;
        ++gelaufen;
        const auto [saat, mitUmstellung] = saaten[n];
        umstellung = mitUmstellung;
        // An ended stream held to the rule for doubles: in the drawn cases of
        // odd seeds (in all or none with VQX_IBLAUF_STROMENDE=1 or 0), in the
        // fixed ones where it failed.
        const std::uint64_t stromende = umgebung("VQX_IBLAUF_STROMENDE", 2);
        amStromende = stromende == 1 || (n < anzahl && stromende == 2 && saat % 2 == 1) ||
                      (n >= anzahl && std::find(strengeSaaten.begin(), strengeSaaten.end(), saat) != strengeSaaten.end());
        if (zeigen) std::cout << "seed 0x" << std::hex << saat << std::dec << std::endl;
        toetenUndSpringen = n < anzahl || n >= ohneToeten;
        toetenErzwungen = n >= wieGezogen && n < ohnePausensprung;
        pausensprungErzwungen = n >= ohnePausensprung && n < ohneSprung;
        sprungErzwungen = n >= ohneSprung;
        const std::string f = fall(saat, zeigen);
        if (f.empty()) continue;
        ++fehlschlaege;
        // The line names every switch the case ran with: a fixed seed runs
        // without kills and clock steps, the same seed given alone draws
        // them (another case under the same name).
        std::string schalter;
        const auto gesetzt = [&schalter](const char* name, const std::string& wert) {
            schalter += std::string(name) + "=" + wert + " ";
        };
        if (const char* a = std::getenv("VQX_IBLAUF_ABBRUCH")) gesetzt("VQX_IBLAUF_ABBRUCH", a);
        if (!toetenUndSpringen) {
            gesetzt("VQX_IBLAUF_TOETEN", "0");
            if (std::getenv("VQX_IBLAUF_UHRSPRUNG")) gesetzt("VQX_IBLAUF_UHRSPRUNG", "0");
        } else {
            if (toetenErzwungen)
                gesetzt("VQX_IBLAUF_TOETEN", "1");
            else if (const char* t = std::getenv("VQX_IBLAUF_TOETEN"))
                gesetzt("VQX_IBLAUF_TOETEN", t);
            if (pausensprungErzwungen) {
                gesetzt("VQX_IBLAUF_UHRSPRUNG", "1");
                gesetzt("VQX_IBLAUF_PAUSENSPRUNG", "1");
            } else if (sprungErzwungen) {
                gesetzt("VQX_IBLAUF_UHRSPRUNG", "1");
                gesetzt("VQX_IBLAUF_PAUSENSPRUNG", "0");
            } else {
                if (const char* u = std::getenv("VQX_IBLAUF_UHRSPRUNG")) gesetzt("VQX_IBLAUF_UHRSPRUNG", u);
                if (const char* p = std::getenv("VQX_IBLAUF_PAUSENSPRUNG")) gesetzt("VQX_IBLAUF_PAUSENSPRUNG", p);
            }
        }
        ADD_FAILURE() << "seed 0x" << std::hex << saat << std::dec << ": " << f << "\n(again: "
                      << (mitUmstellung ? "VQX_IBLAUF_UMSTELLUNG=1 " : "") << (amStromende ? "VQX_IBLAUF_STROMENDE=1 " : "VQX_IBLAUF_STROMENDE=0 ")
                      << schalter
                      << "VQX_IBLAUF_SAAT=0x" << std::hex << saat
                      << " VQX_IBLAUF_FAELLE=1)";
    }
    std::cout << "[ ib run     ] " << gelaufen << " cases; killed " << getoetetImMerge << " times inside a merge, "
              << getoetetNachMerge << " after one; this PC's clock stepped " << gesprungenZahl << " times" << std::endl;
}

}  // namespace iblauf
}  // namespace vqx::test
