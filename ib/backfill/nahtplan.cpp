#include "ib/backfill/nahtplan.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

constexpr double Sek = 1.0 / 86400.0;

bool zeitlichVor(const Tickdatensatz& a, const Tickdatensatz& b) { return a.Zeitpunkt < b.Zeitpunkt; }

// A local stamp read in pass `f` of the autumn night's repeated hour, moved
// by `um` (days) as an instant: by its local numbers, a move across the change
// lands an hour off. The stamp keeps its parts below the millisecond (the
// seam's tolerances).
double verschoben(double ole, double um, Faltung f) {
    const double ziel = oleAusUnixMs(unixMsAusOle(ole, f) + std::llround(um * 86400000.0));
    // Whole quarter hours beyond the numbers' move.
    return ole + um + std::round((ziel - (ole + um)) * 96.0) / 96.0;
}

// The stored records `lies` gives, without those the Uhrbuch knows as
// history in the TWS's seconds.
std::vector<Tickdatensatz> ohneBuch(std::vector<Tickdatensatz> r, const Uhrbuch* buch) {
    if (!buch || buch->leer()) return r;
    const auto tws = buch->inTwsSekunden(r);
    std::size_t n = 0;
    for (std::size_t i = 0; i < r.size(); ++i)
        if (!tws[i]) r[n++] = r[i];
    r.resize(n);
    return r;
}

// History moved into the PC's seconds by a whole number of them begins in a
// stored second that, the clocks differing by a part of one too, also holds
// the end of the bar before history's first, recorded live by a run before.
// Where history's first bars are found among the stored trades, the span
// begins with the first of them, and the stored trades before it in its
// second go in again with history; where they are not, those of the span's
// first second do (one may then stand twice, none is lost). Records a
// back-fill of a run before wrote stand in the TWS's seconds, not moved: they
// are looked for at history's own first second too (quotes and an index's
// values only there), and where they make more of its bars, the span begins
// there, so long as every stored record it then takes in is history's. What
// the Uhrbuch knows as history in the TWS's seconds is replaced by the span
// in that clock (below): the alignment looks at the other records only.
std::vector<Tickdatensatz> richteAnfangAus(const Nahtlage& lage, std::span<const Tickdatensatz> historie,
                                          std::int32_t versatz, const std::optional<Uhrbereich>& uhr,
                                          Zeitspanne& erste, double vorDemStrom, double unbewiesenBis, bool quer,
                                          bool& unsicher, std::size_t& zweifel) {
    constexpr std::size_t HoechsteSaetze = 20000;
    // From a few seconds before, and before the bars before history's first.
    const double vorher = 4 * Sek + (lage.vorBalken.empty() || historie.empty()
                                         ? 0.0
                                         : std::max(0.0, historie.front().Zeitpunkt - lage.vorBalken.front().Zeitpunkt));
    // A span from the repeated hour's first pass into its second (`quer`: its
    // end's stamp before its start's, in history's stamps at least; moved
    // into the PC's seconds they may stand in order) begins among the first
    // pass's records: they are read up to where the stamps step back, the
    // stream's stamp says nothing of them.
    // Where the merge keeps the stream's records wherever they stand, `lies`
    // reads none of them: the stored records up to the span's end are all of
    // clocks before the stream's. This PC's clock set back in the pause puts
    // the stream's first stamp before the span's start: read only up to it,
    // history's first bars were looked for among none of the records the
    // span replaces, and the trades of the bar before history's first that
    // share a stamp with its first ones went with the span.
    const double bisLesen = lage.stromBleibt ? std::max(vorDemStrom, erste.bis) : vorDemStrom;
    const auto lies = [&](double um, double bis, bool vonDerSpanne = false) {
        // Far enough for a quiet title's trades to make the bars that prove a
        // place: ten minutes as instants too (across the spring change, by
        // its numbers the reach ended in the hour skipped, before every
        // stored trade after it, and the span replaced them unseen).
        const double weit = std::max({um + 600 * Sek, oleVerschoben(um, 600.0), bis});
        const double hin = quer ? weit : std::min(weit, bisLesen);
        auto r = lage.lies(um - vorher, hin, HoechsteSaetze);
        // Where the stamps step back (this PC's clock set back), the first
        // record from a few seconds before the span's start may stand in an
        // earlier stretch of the file than the first from that start, where
        // the merge rewrites from: of what lies before that, only the records
        // just before it stamped before the start are read (the bars before
        // history's first). Read whole, that stretch went in again beside
        // itself.
        if (vonDerSpanne && !quer) {
            const auto ab = lage.lies(um - NahtstellenToleranz, hin, HoechsteSaetze);
            if (!ab.empty() && ab.size() < r.size() &&
                std::equal(ab.begin(), ab.end(), r.end() - static_cast<std::ptrdiff_t>(ab.size()))) {
                auto i = r.end() - static_cast<std::ptrdiff_t>(ab.size());
                while (i != r.begin() && (i - 1)->Zeitpunkt < um - NahtstellenToleranz) --i;
                r.erase(r.begin(), i);
            }
        }
        // (The second pass begins inside the repeated hour: a step back to a
        // stamp before it is this PC's clock set back, the records after it
        // the later clock's of the same pass.)
        if (quer)
            if (const auto zurueck = std::adjacent_find(r.begin(), r.end(), [](const auto& a, const auto& b) {
                    return b.Zeitpunkt < a.Zeitpunkt && wiederholteSekunden(b.Zeitpunkt) > 0;
                });
                zurueck != r.end())
                r.erase(zurueck + 1, r.end());
        // Read past the stream's first stamp, only the records of clocks before
        // the stream's are the span's: where the stamps step back there to the
        // stream's first stamp or below, a stream that ended before this one
        // (a lost socket) stamped them by this one's clock. Read, that step
        // counted as a clock set back at the span's start, and the start
        // search left the run before's trades of the seconds stepped back
        // beside history.
        // The book's records are passed over: history a back-fill merged
        // while a stream ran stands among its records by stamp, the TWS
        // ahead, and a step from its last bars down to the stream's later
        // records is no clock's (cut there, those records went unseen, and
        // the span replaced the trades they held of the second before
        // history's first bar).
        if (!quer && hin > vorDemStrom) {
            const std::vector<bool> tws =
                lage.buch && !lage.buch->leer() ? lage.buch->inTwsSekunden(r) : std::vector<bool>(r.size(), false);
            std::optional<std::size_t> letzter;  // the last record of the PC's seconds from the stream's first stamp on
            for (std::size_t i = 0; i < r.size(); ++i) {
                if (tws[i]) continue;
                if (!letzter) {
                    if (!(r[i].Zeitpunkt < vorDemStrom - NahtstellenToleranz)) letzter = i;
                    continue;
                }
                if (r[i].Zeitpunkt < r[*letzter].Zeitpunkt - NahtstellenToleranz &&
                    r[i].Zeitpunkt < vorDemStrom + NahtstellenToleranz) {
                    r.erase(r.begin() + static_cast<std::ptrdiff_t>(*letzter) + 1, r.end());
                    break;
                }
                letzter = i;
            }
        }
        return ohneBuch(std::move(r), lage.buch);
    };
    std::vector<Tickdatensatz> gespeichert;
    Anfangsnaht anfang;
    bool zweiUhren = false;  // stored trades that fit history read in either clock
    // `uhr` is the offset of the clock that stamped the last of the stored
    // records before the gap. Where their stamps step back, this PC's clock
    // was set back while they were written: those at the span's start carry
    // the clock before the step, whose offset was smaller by about the
    // seconds stepped back (a part of a second either way at each step).
    // Looked for by the later clock alone, history's first bars were not
    // found among them, and the span took in the stored trades of the
    // seconds before history's first bar. The search reaches that much
    // lower, and a second more for a trade that reached the stream late.
    std::optional<Uhrbereich> uhrDerStempel = uhr;
    std::int32_t zurueckgestellt = 0;
    // The first record after the last step back: from there on the clock of
    // `uhr` stamped them.
    std::size_t nachDemSchritt = std::numeric_limits<std::size_t>::max();
    if (lage.handel) {
        gespeichert = lies(erste.von, 0, true);
        if (uhr && !quer)
            for (std::size_t i = 1; i < gespeichert.size(); ++i) {
                const double a = GanzeSekundeVon(gespeichert[i - 1].Zeitpunkt);
                const double b = GanzeSekundeVon(gespeichert[i].Zeitpunkt);
                const auto zurueck = static_cast<std::int32_t>(std::llround((a - b) * 86400.0));
                // (the autumn night's hour steps the stamps back, not the clock)
                if (zurueck > 0 && !(zurueck > 1800 && wiederholteSekunden(gespeichert[i].Zeitpunkt) > 0)) {
                    zurueckgestellt += zurueck + 1;
                    nachDemSchritt = i;
                }
            }
        if (zurueckgestellt > 0) uhrDerStempel->von -= zurueckgestellt + 1;
        // The stamps step back by less than the clock where the title traded
        // nothing around the step: the clock before it, known where it began
        // stamping above the gap's margin, sets how low the search reaches.
        // Begun there, its first record is the trade the TWS sent again at
        // the subscription, made before it came: its bar may be any of the
        // bars before history's first, so many seconds lower still.
        if (zurueckgestellt > 0 && lage.uhrDarueber) {
            const double davor = lage.vorBalken.empty() || historie.empty()
                                     ? 0.0
                                     : std::max(0.0, historie.front().Zeitpunkt - lage.vorBalken.front().Zeitpunkt);
            uhrDerStempel->von = std::min(uhrDerStempel->von,
                                          lage.uhrDarueber->von - static_cast<std::int32_t>(std::ceil(davor / Sek - 0.001)));
        }
        anfang = SucheAnfangsnaht(gespeichert, historie, versatz, 120, lage.vorBalken, uhrDerStempel);
    }
    if (versatz != 0 && !historie.empty()) {
        // Read up to where the span began, so that all it would take in is seen.
        const double bisher = erste.von - NahtstellenToleranz;
        auto balken = lies(historie.front().Zeitpunkt, erste.von + Sek);
        // History's bars are followed at least up to where the span began,
        // so every stored record it takes in is proven: a start read in the
        // earlier pass of the hour the clocks go back (the gap lay in the
        // later) puts history's first bar among a back-fill's records beyond
        // the book's reach, the TWS's lead before the span.
        const auto bisZurSpanne = std::find_if(historie.begin(), historie.end(), [&](const Tickdatensatz& h) {
            return !(h.Zeitpunkt < erste.von + Sek);
        });
        const std::size_t folgen = std::clamp<std::size_t>(
            static_cast<std::size_t>(std::distance(historie.begin(), bisZurSpanne)), 120, HoechsteSaetze);
        const Anfangsnaht amBalken =
            lage.handel ? SucheAnfangsnaht(balken, historie, 0, folgen, lage.vorBalken)
                        : SucheGespeicherteHistorie(balken, historie);
        // Taken for history in the TWS's seconds only where proven.
        bool nurHistorie = amBalken.erster.has_value() && !amBalken.mehrdeutig &&
                           (balken.size() < HoechsteSaetze || !(balken.back().Zeitpunkt < bisher));
        for (std::size_t i = amBalken.erster.value_or(0); nurHistorie && i < balken.size(); ++i)
            nurHistorie = !(balken[i].Zeitpunkt < bisher) || i < amBalken.ende;
        // Live trades of a market of one price and size, or a regular one,
        // read in the TWS's seconds may fit history where they were not
        // made: where read in the PC's they fit it too, neither is proven.
        // So too where read in the PC's seconds they fit history at places
        // none of which is proven (a market of one price and size): they
        // may as well be live trades of history's first bars.
        if (nurHistorie && lage.handel &&
            ((!anfang.erster && anfang.mehrdeutig) ||
             PasstAuchAlsLive(balken, *amBalken.erster, historie, versatz, uhrDerStempel))) {
            nurHistorie = false;
            zweiUhren = true;
        }
        if (nurHistorie && !anfang.erster) {
            gespeichert = std::move(balken);
            anfang = amBalken;
            zurueckgestellt = 0;
            nachDemSchritt = std::numeric_limits<std::size_t>::max();
        } else if (nurHistorie && !(balken[*amBalken.erster] == gespeichert[*anfang.erster])) {
            // Read in the TWS's seconds and in the PC's, the stored records
            // fit history's first bars at two places (a market of one price
            // and size, a regular one): which clock they stand in is not
            // proven, so neither place is. The later one keeps every stored
            // record either reading leaves. (Where both readings meet at one
            // place, the PC's, whose reach is the clock's, says whether it is
            // proven.)
            if (balken[*amBalken.erster].Zeitpunkt > gespeichert[*anfang.erster].Zeitpunkt) {
                gespeichert = std::move(balken);
                anfang = amBalken;
                zurueckgestellt = 0;
                nachDemSchritt = std::numeric_limits<std::size_t>::max();
            }
            anfang.mehrdeutig = true;
        }
    }
    unsicher = zweiUhren;
    if (gespeichert.empty() || (!lage.handel && !anfang.erster)) return {};
    double von = erste.von - NahtstellenToleranz;
    double offenBis = std::max(unbewiesenBis, GanzeSekundeVon(erste.von) + 2 * Sek);
    // Not found in the clock before a step back either, the trades up to
    // where that clock may put history's first bar stay beside it: they may
    // be of the bars before. Those after the last step back carry the later
    // clock (`uhr`'s), by which history's first bar stands at the span's
    // start: of them only the usual seconds stay (kept up to the earlier
    // clock's reach, the stream's trades there, which history holds, stood
    // beside it, counted).
    double offenNachDemSchritt = offenBis;
    if (zurueckgestellt > 0) offenBis += (zurueckgestellt + 1) * Sek;
    if (anfang.erster) {
        const double platz = GanzeSekundeVon(gespeichert[*anfang.erster].Zeitpunkt) - NahtstellenToleranz;
        // Found in the clock before a step back, the place may stand past
        // the stamps the clock after it gave history's trades: the span keeps
        // its start, and the stored trades before the place (in the order
        // they came) stay from there on.
        von = zurueckgestellt > 0 ? std::min(platz, erste.von - NahtstellenToleranz) : platz;
        // A place of several (a regular market) is no more than the latest
        // the search found: the right one may lie a bar later. The trades of
        // its first two seconds stay beside history's, as where none is found.
        if (anfang.mehrdeutig) {
            offenBis = std::max(offenBis, platz + NahtstellenToleranz + 2 * Sek);
            offenNachDemSchritt = std::max(offenNachDemSchritt, platz + NahtstellenToleranz + 2 * Sek);
        }
    }
    const bool offen = !anfang.erster || anfang.mehrdeutig;
    std::vector<Tickdatensatz> bleiben;
    for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        const double z = gespeichert[i].Zeitpunkt;
        // Unproven, the span's first seconds stay, up to two after where the
        // learned offset puts its start: the part of a second the clocks
        // differ by and a trade that reached the stream a second late put
        // trades of the bar before history's first there.
        const bool vorDemAnfang = anfang.erster && i < *anfang.erster;
        if (!vorDemAnfang && !offen) break;
        if (z >= von && (z <= erste.bis || quer) &&
            (vorDemAnfang || VorNahtstelle(z, i >= nachDemSchritt ? offenNachDemSchritt : offenBis)))
            bleiben.push_back(gespeichert[i]);
    }
    if (!anfang.erster && bleiben.empty()) {
        // The second before the span may hold trades of history's first bar
        // too (the part of a second the clocks differ by): they stay, and
        // history may hold them as well.
        zweifel = static_cast<std::size_t>(
            std::count_if(gespeichert.begin(), gespeichert.end(), [&](const Tickdatensatz& g) {
                return g.Zeitpunkt >= erste.von - Sek - NahtstellenToleranz && VorNahtstelle(g.Zeitpunkt, erste.von);
            }));
        unsicher = zweiUhren || zweifel > 0;
        return {};
    }
    unsicher = zweiUhren || !anfang.erster || anfang.mehrdeutig;
    if (unsicher) zweifel = bleiben.size();
    erste.von = quer ? von : std::min(von, erste.bis);
    return bleiben;
}

// Where an earlier back-fill of this run wrote history (in the TWS's seconds)
// among the live records (in the PC's), each stored record is replaced by the
// span in its own clock: `spannen` (moved into the PC's seconds) replace live
// records, `twsSpannen` history. The merge's spans cover both; what they hold
// that neither replaces goes in again (`bleiben`, sorted by time, with what
// the start's alignment keeps already).
// `pcImZweiten`: the spans in this PC's seconds lie in the repeated hour's
// second pass as instants, history and the book's records in its first.
// `pcVorwaerts`: a span in this PC's seconds from before that pass into it
// whose stamps run forward (it begins before the hour).
void teileNachUhren(const Nahtlage& lage, std::vector<Zeitspanne>& spannen,
                    const std::vector<bool>& querPc, const std::vector<bool>& pcVorwaerts,
                    std::vector<Zeitspanne> twsSpannen,
                    std::vector<bool> querTws, std::vector<Tickdatensatz>& bleiben, Nahtplan& plan,
                    bool pcImZweiten) {
    const Uhrbuch* buch = lage.buch;
    if (!buch || buch->leer() || spannen.empty()) return;
    // A span from the repeated hour's first pass into its second (in
    // history's stamps its end's stamp before its start's) is read on
    // instants: the book's records (one pass's, ascending) stand in the first
    // pass there, so each record from its start up to where the stamps step
    // back is decided as inside it. The merge takes such a span as given (its
    // ends by history's records).
    const bool quer = std::find(querPc.begin(), querPc.end(), true) != querPc.end() ||
                      std::find(querTws.begin(), querTws.end(), true) != querTws.end();
    // Such a span whose stamps run forward holds, as instants, the first
    // pass's records past its end's stamp as well: history a run killed after
    // its merge left there (the book names only its ends, the stored end
    // still lies before it) is read as live records, and decided by its
    // stamps they went in again beside the new history. It is read so too,
    // up to where the second pass begins.
    const bool vorwaerts = std::find(pcVorwaerts.begin(), pcVorwaerts.end(), true) != pcVorwaerts.end();
    // A span's last second keeps what history does not hold (merge.h): the
    // spans in the TWS's seconds end a second after the book's last record.
    const double buchVon = buch->erster() - NahtstellenToleranz, buchBis = buch->letzter() + Sek;
    std::vector<Zeitspanne> twsEntscheid;
    std::size_t n = 0;
    for (std::size_t i = 0; i < twsSpannen.size(); ++i) {
        Zeitspanne z = twsSpannen[i];
        z.von = std::max(z.von, buchVon);
        if (querTws[i]) {
            // Past the book's last record as an instant nothing stands in the
            // TWS's seconds: the merge's span ends there too. Given whole, it
            // replaced the live records between the book and the span in this
            // PC's seconds, which the split below decides as outside.
            if (wiederholteSekunden(buchBis) == 0 &&
                unixMsAusOle(buchBis) < unixMsAusOle(z.bis, Faltung::Spaeter)) {
                z.bis = buchBis;
                if (!(z.von <= z.bis)) continue;
            }
            twsEntscheid.push_back({z.von, buchBis});
        } else {
            z.bis = std::min(z.bis, buchBis);
            if (!(z.von <= z.bis)) continue;
            twsEntscheid.push_back(z);
        }
        twsSpannen[n++] = z;
    }
    twsSpannen.resize(n);
    // Stored records are read by their stamps from the hour's first pass on:
    // spans of its second pass hold none of those (the book's records there
    // went in again beside themselves, the span took them for its own). They
    // replace what they hold as given.
    std::vector<Zeitspanne> pcEntscheid = pcImZweiten ? std::vector<Zeitspanne>{} : spannen;
    for (std::size_t i = 0; i < pcEntscheid.size(); ++i)
        if (querPc[i] || pcVorwaerts[i]) pcEntscheid[i].bis = HUGE_VAL;
    double von = HUGE_VAL, bis = -HUGE_VAL;
    for (const auto* liste : {&pcEntscheid, &twsEntscheid})
        for (const Zeitspanne& z : *liste) {
            von = std::min(von, z.von);
            bis = std::max(bis, z.bis);
        }
    von = std::max(von, buchVon);
    bis = std::min(bis, buchBis);
    if (!(von <= bis)) return;
    constexpr std::size_t HoechsteSaetze = 200000;
    auto gespeichert =
        lage.lies(von - NahtstellenToleranz, std::nextafter(bis + NahtstellenToleranz, HUGE_VAL), HoechsteSaetze);
    if (gespeichert.size() >= HoechsteSaetze) {
        plan.zuViele = true;
        return;
    }
    if (quer)
        if (const auto zurueck = std::adjacent_find(gespeichert.begin(), gespeichert.end(),
                                                    [](const auto& a, const auto& b) { return b.Zeitpunkt < a.Zeitpunkt; });
            zurueck != gespeichert.end())
            gespeichert.erase(zurueck + 1, gespeichert.end());
    if (vorwaerts && !quer) {
        // (by more than the few seconds two clocks leave in one file)
        if (const auto zurueck = std::adjacent_find(gespeichert.begin(), gespeichert.end(),
                                                    [](const auto& a, const auto& b) {
                                                        return b.Zeitpunkt < a.Zeitpunkt - 60 * Sek;
                                                    });
            zurueck != gespeichert.end())
            gespeichert.erase(zurueck + 1, gespeichert.end());
    }
    Uhrteilung teilung = TeileNachUhren(gespeichert, buch->inTwsSekunden(gespeichert), pcEntscheid, twsEntscheid);
    if (pcImZweiten) teilung.spannen.insert(teilung.spannen.end(), spannen.begin(), spannen.end());
    if (quer || vorwaerts) {
        // The merge's spans as given, from the same starts.
        teilung.spannen = spannen;
        teilung.spannen.insert(teilung.spannen.end(), twsSpannen.begin(), twsSpannen.end());
        for (Zeitspanne& z : teilung.spannen) z.von -= NahtstellenToleranz;
    }
    // What the start's alignment keeps already goes in once. It reads no
    // record of the book: one in the TWS's seconds goes in beside an equal
    // live one it keeps (equal stamps in two clocks, two trades).
    std::vector<Tickdatensatz> dazu;
    std::vector<bool> schon(bleiben.size(), false);
    std::vector<bool> twsVergeben(teilung.bleibenTws.size(), false);
    for (const Tickdatensatz& s : teilung.bleiben) {
        bool tws = false;
        for (std::size_t i = 0; i < teilung.bleibenTws.size() && !tws; ++i)
            if (!twsVergeben[i] && teilung.bleibenTws[i] == s) tws = twsVergeben[i] = true;
        if (tws) {
            dazu.push_back(s);
            continue;
        }
        bool doppelt = false;
        for (std::size_t i = 0; i < bleiben.size() && !doppelt; ++i)
            if (!schon[i] && bleiben[i] == s) doppelt = schon[i] = true;
        if (!doppelt) dazu.push_back(s);
    }
    // All that goes in again keeps its order in the file: within a second,
    // records of the two clocks stand as they stood. Each takes the place of
    // the first equal stored record not taken yet; one the file does not hold
    // there stands after those of its second, in the order it came.
    using Schluessel = std::tuple<double, float, float>;
    const auto schluessel = [](const Tickdatensatz& s) { return Schluessel{s.Zeitpunkt, s.Kurs, s.Volumen}; };
    std::map<Schluessel, std::vector<std::size_t>> stellen;
    for (const auto* liste : {&bleiben, &dazu})
        for (const Tickdatensatz& s : *liste) stellen.try_emplace(schluessel(s));
    for (std::size_t p = 0; p < gespeichert.size(); ++p)
        if (const auto it = stellen.find(schluessel(gespeichert[p])); it != stellen.end()) it->second.push_back(p);
    std::map<Schluessel, std::size_t> vergeben;
    std::vector<std::pair<Tickdatensatz, std::size_t>> mitStelle;
    for (const auto* liste : {&bleiben, &dazu})
        for (const Tickdatensatz& s : *liste) {
            const std::vector<std::size_t>& frei = stellen[schluessel(s)];
            std::size_t& n = vergeben[schluessel(s)];
            mitStelle.emplace_back(s, n < frei.size() ? frei[n++] : gespeichert.size() + mitStelle.size());
        }
    std::stable_sort(mitStelle.begin(), mitStelle.end(), [](const auto& a, const auto& b) {
        return a.first.Zeitpunkt < b.first.Zeitpunkt ||
               (a.first.Zeitpunkt == b.first.Zeitpunkt && a.second < b.second);
    });
    bleiben.clear();
    for (const auto& [s, stelle] : mitStelle) bleiben.push_back(s);
    plan.bleibenTws = teilung.bleibenTws;
    spannen = teilung.spannen;
}

}  // namespace

Nahtplan PlaneNaht(const Nahtlage& lage) {
    Nahtplan plan;
    plan.versatz = lage.uhrversatz;
    const double ab = lage.liveAb;
    if (lage.bisZurNaht && ab > 0) {
        if (lage.handel) {
            plan.befund = SucheHandelsnaht(lage.historie, lage.live, lage.ersterWiederholt, lage.alleLive,
                                           lage.historieBis, lage.uhr, lage.eroeffnungen);
            // The spans move by the largest offset the trades showed: a
            // bar's first trades may reach the stream in the second before
            // the most of them.
            if (plan.befund.versatz) plan.versatz = plan.befund.hoechsterVersatz.value_or(*plan.befund.versatz);
            plan.historieTws = plan.befund.historie;
        } else {
            // Quotes and an index's values: the first live record's second in
            // the TWS's clock.
            const double grenze = ab + lage.uhrversatz * Sek;
            // History reaching into the autumn change's repeated hour steps
            // back where its second pass begins; the cut lies in the pass
            // nearest history's end. A record and the cut of different passes
            // are compared as instants: by the numbers, the first pass's
            // records past the cut's stamp ended history there, and all of
            // its second pass up to the stream was lost.
            std::vector<bool> zweiter(lage.historie.size(), false);
            std::int64_t vorherMs = std::numeric_limits<std::int64_t>::min();
            for (std::size_t i = 0; i < lage.historie.size(); ++i) {
                const double t = lage.historie[i].Zeitpunkt;
                const std::int64_t frueh = unixMsAusOle(t, Faltung::Frueher);
                const std::int64_t spaet = unixMsAusOle(t, Faltung::Spaeter);
                zweiter[i] = spaet != frueh && frueh + 1000 < vorherMs;
                vorherMs = std::max(vorherMs, zweiter[i] ? spaet : frueh);
            }
            const bool grenzeZweiter =
                !lage.historie.empty() && wiederholteSekunden(grenze) > 0 &&
                (lage.stromNachDerHistorie ||
                 unixMsAusOleNahe(grenze, vorherMs) != unixMsAusOle(grenze, Faltung::Frueher));
            for (std::size_t i = 0; i < lage.historie.size(); ++i) {
                const Tickdatensatz& s = lage.historie[i];
                const bool beideInDerStunde =
                    wiederholteSekunden(s.Zeitpunkt) > 0 && wiederholteSekunden(grenze) > 0;
                const bool vor = beideInDerStunde && zweiter[i] != grenzeZweiter
                                     ? !zweiter[i]
                                     : VorNahtstelle(s.Zeitpunkt, grenze);
                if (!vor) break;
                plan.historieTws.push_back(s);
            }
            // An index's value the TWS sent again at the subscription stands
            // as the stream's first record: history's last, where it holds
            // that value within the seconds the TWS's clock leaves open
            // before the cut, is the same value.
            const double spielraum = ((lage.uhr ? lage.uhr->bis - lage.uhr->von : 2) + 3) * Sek;
            if (lage.index && lage.ersterLive && !plan.historieTws.empty() &&
                plan.historieTws.back().Kurs == lage.ersterLive->Kurs &&
                !VorNahtstelle(plan.historieTws.back().Zeitpunkt, grenze - spielraum))
                plan.historieTws.pop_back();
        }
    } else {
        plan.historieTws.assign(lage.historie.begin(), lage.historie.end());
    }
    const bool bisZurNaht = lage.bisZurNaht && ab > 0;
    const double versatz = plan.versatz * Sek;
    // The spans stop before every live record of the stream, also one a
    // clock set back meanwhile stamped before the first.
    double vorLive = ab;
    if (lage.fruehesterLive > 0) vorLive = std::min(vorLive, lage.fruehesterLive);
    const double bis = bisZurNaht ? std::nextafter(vorLive - NahtstellenToleranz, -HUGE_VAL) : HUGE_VAL;
    // The first window answered up to the TWS's "now", asked once the stream
    // had begun: it holds every trade a stored record before the stream's
    // first can be. Its span (the newest) reaches up to there, not only to its
    // last bar moved by the offset: a quiet title's last trade, recorded live
    // by a run before, lies in the PC's clock past that bar, and stays no
    // more beside it.
    const bool bisZumStrom = bisZurNaht && lage.bisZumStrom;
    // A span of trades begins at the latest second the TWS's clock allows
    // for a live stamp of history's first trade: the offset learned from the
    // stream's first trades may be a late one's. The start's alignment
    // (below) finds what of that is history's.
    const double versatzAnfang =
        lage.handel && lage.uhr ? std::max(plan.versatz, lage.uhr->bis) * Sek : versatz;
    // The first span's start lies among the stored records before the gap:
    // where another clock stamped them, it moves by that clock's offset, and
    // history's start is looked for among them by it.
    const std::int32_t versatzDavor = lage.uhrDavor ? lage.uhrDavor->mitte : plan.versatz;
    const std::optional<Uhrbereich> uhrDavor = lage.uhrDavor ? lage.uhrDavor : lage.uhr;
    const double versatzAnfangDavor =
        !lage.uhrDavor ? versatzAnfang : lage.handel ? std::max(versatzDavor, lage.uhrDavor->bis) * Sek : versatzDavor * Sek;
    std::vector<Zeitspanne> spannen;
    // The same spans as history stands, in the TWS's seconds: there they
    // replace what an earlier back-fill of this run wrote. They too end
    // before the stream's first record by the file's stamps, not by the
    // TWS's clock: the merge replaces by stamp whatever clock a record
    // stands in, and the stream writes on until it runs.
    std::vector<Zeitspanne> twsSpannen;
    std::vector<bool> querPc, querTws, pcVorwaerts;
    bool ersteDavor = false;  // the first span kept is the first window's (its start by the clock before the gap)
    // Where the first span begins by the stored end's clock too: where the
    // clock before the step put its start.
    std::optional<double> ersteVonDavor;
    // The lowest stamp of the stored records of a later run's stream, this
    // PC's clock set back before it below the first span's start, though
    // they came after the stored end (HUGE_VAL: none).
    double tieferAnfang = HUGE_VAL;
    // The records from the first span's start stand in a stretch before the
    // one the search lands in: history's start is looked for there.
    bool anfangVorDemSprung = false;
    // History's last record before its stamps step back (the repeated hour's
    // second pass begins), if they do.
    std::optional<double> rueckschritt;
    if (const auto it = std::adjacent_find(lage.historie.begin(), lage.historie.end(),
                                           [](const Tickdatensatz& a, const Tickdatensatz& b) {
                                               return b.Zeitpunkt < a.Zeitpunkt - NahtstellenToleranz;
                                           });
        it != lage.historie.end())
        rueckschritt = it->Zeitpunkt;
    // History wholly in the repeated hour's first pass, the stream begun in
    // its second (values and quotes, whose history is cut at the stream as
    // instants above): cut at the stream by the numbers, every span ended
    // before it began and was left out, and history stood beside the stored
    // records it had to replace. No span reaches the stream there; the one
    // answered up to it runs into the second pass and is read on instants.
    const bool stromDanach = lage.stromNachDerHistorie && !lage.handel && bisZurNaht && lage.durchgang == 0 &&
                             !rueckschritt && !lage.historie.empty();
    // A stamp moves by the clocks' own offset, as an instant: by its local
    // numbers, a move across a change of time lands an hour off (across the
    // spring change into the hour skipped), and the hour added for the
    // seam's reading is no offset of the clocks. With the TWS behind, before
    // the autumn change, each of its stamps is of the first pass; else one
    // inside the repeated hour names either pass and moves by the numbers. A
    // window whose stamps end before they begin names its ends' passes: its
    // start is of the first, its end of the second, each moved as an instant
    // (by the numbers, with the hour added for the seam's reading, the first
    // pass's start moved an hour late, past the stored records it covers).
    const auto ruecke = [&](double stempel, double um, std::optional<Faltung> lesung = std::nullopt) {
        if (lesung && wiederholteSekunden(stempel) != 0)
            return verschoben(stempel, -(um - lage.durchgang * Sek), *lesung);
        return lage.durchgang > 0 || wiederholteSekunden(stempel) == 0
                   ? verschoben(stempel, -(um - lage.durchgang * Sek), Faltung::Frueher)
                   : stempel - um;
    };
    // History holds nothing before the second it was asked from: a window
    // whose first bar's first reading lies before that second begins in the
    // second pass (asked from the first pass's last seconds, which held no
    // trade). Moved by its numbers, such a start left the hour backwards and
    // landed an hour early, and its span replaced the first pass's records.
    const std::int64_t abSekundeMs =
        lage.historieAbMs != 0 ? lage.historieAbMs - ((lage.historieAbMs % 1000) + 1000) % 1000 : 0;
    const auto anfangsLesung = [&](std::size_t i) -> std::optional<Faltung> {
        if (lage.spannen[i].bis < lage.spannen[i].von) return Faltung::Frueher;
        if (abSekundeMs != 0 && wiederholteSekunden(lage.spannen[i].von) != 0 &&
            unixMsAusOle(lage.spannen[i].von + NahtstellenToleranz, Faltung::Frueher) < abSekundeMs)
            return Faltung::Spaeter;
        return std::nullopt;
    };
    // This PC's clock past the autumn change at the stream's start and the
    // TWS's before it: history's stamps are of the repeated hour's first
    // pass, the stream's of its second (or after it). The cut at the stream
    // is taken on instants there: by the numbers, history's last seconds lie
    // past the stream's first, and a span ending there would end before it
    // began and be left out (history then stood beside the stream's records
    // and an earlier back-fill's).
    const bool ueberDieUmstellung = lage.durchgang > 0 && bis < HUGE_VAL;
    const std::int64_t bisMs = ueberDieUmstellung ? unixMsAusOle(bis, Faltung::Spaeter) : 0;
    // A stamp of history moved into this PC's seconds, as an instant.
    const auto imPcMs = [&](double stempel, double um) {
        return unixMsAusOle(stempel, Faltung::Frueher) -
               std::llround((um - lage.durchgang * Sek) * 86400000.0);
    };
    // Every span in this PC's seconds lies in the hour's second pass.
    bool pcImZweiten = ueberDieUmstellung;
    // Both clocks on one side of the change, the TWS's ahead and its stamps
    // outside the repeated hour, or a window stepping back across it
    // (instants known), and every span in this
    // PC's seconds in that hour's second pass: the stored records there are
    // read in that pass. From the first pass on (as a gap's start is read),
    // the first pass's records of those stamps went in again into the
    // second beside themselves.
    bool liesZweiten = lage.durchgang == 0 && lage.liesImZweiten != nullptr && !lage.spannen.empty();
    for (std::size_t i = 0; i < lage.spannen.size(); ++i) {
        Zeitspanne z = lage.spannen[i];
        // A window whose bars step back from its start on reaches from the
        // repeated hour's first pass into its second: cut at the stream, by
        // its stamps it may end before it begins, and the merge reads it so
        // (its ends by history's records).
        const bool quer = z.bis < z.von || (rueckschritt && *rueckschritt >= z.von - NahtstellenToleranz);
        // Where the merge keeps the stream's records wherever they stand, the
        // span in the TWS's seconds ends with history, not at the stream's
        // first stamp: an earlier back-fill's history stamped past it (the
        // TWS ahead of the clock that stamps the stream, this PC's clock set
        // back since) lay before the stream all the same, and stood beside
        // this history. (Not across the repeated hour, read on instants below.)
        const bool twsBisZurHistorie = lage.stromBleibt && bisZurNaht && !quer && !ueberDieUmstellung &&
                                       wiederholteSekunden(z.von) == 0 && wiederholteSekunden(z.bis) == 0;
        Zeitspanne tws{z.von, stromDanach || twsBisZurHistorie ? z.bis : std::min(z.bis, bis)};
        // Across the change, a span that runs forward as instants while its
        // stamps step back is read on instants as well.
        bool twsQuer = false;
        if (ueberDieUmstellung) {
            tws.bis = unixMsAusOle(z.bis, Faltung::Frueher) < bisMs ? z.bis : bis;
            twsQuer = tws.bis < tws.von && unixMsAusOle(z.von, Faltung::Frueher) <= bisMs;
        }
        // Its stamps stepping back as history stands (cut at the stream), or
        // the only window where history's do, it is read on instants, also
        // where its stamps (moved into the PC's seconds) stand in order.
        const bool verkehrt = quer && (tws.bis < tws.von || (rueckschritt && lage.spannen.size() == 1));
        if (tws.von <= tws.bis || quer || twsQuer) {
            twsSpannen.push_back(tws);
            querTws.push_back(verkehrt || twsQuer);
        }
        const std::optional<Faltung> lesung = anfangsLesung(i);
        const std::optional<Faltung> endeLesung =
            lesung ? std::optional{Faltung::Spaeter} : std::nullopt;
        const bool bisStrom = bisZumStrom && i + 1 == lage.spannen.size();
        z.bis = bisStrom      ? bis
                : stromDanach ? ruecke(z.bis, versatz, endeLesung)
                              : std::min(ruecke(z.bis, versatz, endeLesung), bis);
        // (the first window's start by the clock before the gap)
        const double versatzVon = i == 0 ? versatzAnfangDavor : versatzAnfang;
        z.von = ruecke(z.von, versatzVon, lesung);
        // The stored end's clock, set back after the margin, stamped the
        // window's later records up to the step's length below where the
        // clock before the step puts its start, and the first record not
        // before that start, looked for back from the file's end as the
        // merge looks, may be one of them: the plan and the merge then read
        // from there, and the earlier clock's records of history's seconds
        // before the step, with the later clock's below, stood beside
        // history. The span begins where the end's clock puts the start
        // too; the earlier clock's records from there stand before history
        // (below).
        // (So too where history's stamps step back into the repeated hour's
        // second pass after a start before it: the span still runs forward
        // by its stamps.)
        if (i == 0 && lage.uhrNachDemRand && !lesung && (!quer || z.von <= z.bis) && !ueberDieUmstellung &&
            wiederholteSekunden(lage.spannen[i].von) == 0) {
            ersteVonDavor = z.von;
            const double versatzNach = lage.handel ? std::max(lage.uhrNachDemRand->mitte, lage.uhrNachDemRand->bis)
                                                   : lage.uhrNachDemRand->mitte;
            const double nach = ruecke(lage.spannen[i].von, versatzNach * Sek);
            if (wiederholteSekunden(nach) == 0) z.von = std::min(z.von, nach);
        }
        // A later run's stream that moved no stored end, this PC's clock set
        // back before it by more: its records stand below the span's start
        // though they came after it, and history, answered up to the stream,
        // holds what they hold. They came after it where the stored end
        // stands before the step back (the last record before the step lies
        // in its last seconds, not past it: a lost connection's gap stamped
        // after the step has the run before's records above it) and they
        // all stand below it. (One that runs on past it, killed before it
        // moved the end, left its clock with the end: `uhrNachDemRand`.) The
        // stored end stamped after the step, those below came before. The
        // span reaches down over them once history's start is placed
        // (below). Set back by more than the records since stand, none from
        // the start stands in the stretch the search lands in: they are read
        // in the one before. The records are read up to the stream, not to
        // its first stamp: set back too, that may lie below the stored end,
        // and none from the start was read.
        if (i == 0 && bisZumStrom && lage.stromBleibt && !lage.uhrNachDemRand && lage.lueckenEnde > 0 && !quer &&
            !ueberDieUmstellung && lage.durchgang == 0 && lage.lies && wiederholteSekunden(z.von) == 0) {
            constexpr std::size_t HoechsteSaetze = 200000;
            auto gelesen = ohneBuch(lage.lies(z.von, HUGE_VAL, HoechsteSaetze), lage.buch);
            bool davor = false;
            if (gelesen.empty() && lage.liesVorDemSprung) {
                gelesen = ohneBuch(lage.liesVorDemSprung(z.von, HUGE_VAL, HoechsteSaetze), lage.buch);
                davor = !gelesen.empty();
            }
            const auto zurueck = std::adjacent_find(gelesen.begin(), gelesen.end(), [](const auto& a, const auto& b) {
                return b.Zeitpunkt < a.Zeitpunkt - Sek;
            });
            const double ende = lage.lueckenEnde;
            if (zurueck != gelesen.end() && !(zurueck->Zeitpunkt < ende - 2 * Sek) &&
                !(zurueck->Zeitpunkt > ende + NahtstellenToleranz) &&
                std::all_of(zurueck + 1, gelesen.end(),
                            [&](const Tickdatensatz& s) { return s.Zeitpunkt < ende - NahtstellenToleranz; }))
                for (auto it = zurueck + 1; it != gelesen.end(); ++it)
                    if (wiederholteSekunden(it->Zeitpunkt) == 0)
                        tieferAnfang = std::min(tieferAnfang, GanzeSekundeVon(it->Zeitpunkt));
            anfangVorDemSprung = davor && tieferAnfang < HUGE_VAL;
        }
        // Answered up to the stream, the span holds every trade a stored
        // record before the stream can be, whichever clock of this PC stamped
        // it: one set back while an earlier stream ran stamped records before
        // the stream began that stand past its first stamp. The merge keeps
        // the stream's records wherever they stand, so the span reaches past
        // the last stored record before them (of a span's last second the
        // merge keeps what history does not hold: it ends in the next).
        // A start in the autumn night's repeated hour, read in its first pass
        // as an instant, reaches over the stored records from there up to
        // where their stamps step back (the second pass, or a clock set back
        // while they were written): read by stamps, those after hold the
        // other pass's records. Not a start history names in the second pass,
        // moved back into the first as an instant: its span steps back from
        // there to the stream, and so reached it ended with the first pass,
        // the second pass's records before the stream left beside history.
        const bool imErsten = [&] {
            if (wiederholteSekunden(z.von) == 0 || lage.durchgang != 0 || lesung) return false;
            const std::int64_t vonMs = imPcMs(lage.spannen[i].von, versatzVon);
            return std::llabs(unixMsAusOle(z.von, Faltung::Frueher) - vonMs) <=
                   std::llabs(unixMsAusOle(z.von, Faltung::Spaeter) - vonMs);
        }();
        if (bisStrom && lage.stromBleibt && !quer && !ueberDieUmstellung && lage.lies &&
            (wiederholteSekunden(z.von) == 0 || imErsten)) {
            constexpr std::size_t HoechsteSaetze = 200000;
            double vorher = z.von;
            double vorDemStromEnde = z.bis;
            // The first span begun by the clock before the gap: its records
            // from the start up to the stored end as stamped, before any step
            // back, are that end's clock's, and history holds them. This PC's
            // clock set back since by more than the pause, the stream's first
            // stamp lies below that start: ended there, the span ended before
            // it began and was left out, and history stood beside them and
            // beside the run's ended stream below.
            const bool bisZumEnde = i == 0 && lage.uhrDavor && lage.lueckenEnde > 0;
            bool zurueck = false;
            // (set back by more than the records since stand: from the stretch before, as below)
            auto ueber = lage.lies(z.von, HUGE_VAL, HoechsteSaetze);
            if (ueber.empty() && bisZumEnde && lage.liesVorDemSprung)
                ueber = lage.liesVorDemSprung(z.von, HUGE_VAL, HoechsteSaetze);
            for (const Tickdatensatz& s : ueber) {
                if (!imErsten) {
                    // A record stamped before the span's start after them
                    // came after them: they were stamped before this PC's
                    // clock was set back, before the span's start (the
                    // clock that moved it), and are none of its records.
                    // Reached over, an outage's span replaced a run
                    // before's trades the outage's history does not hold.
                    // (Not where they came after the stored end, above: the
                    // span's start goes by the clock that stamped those.)
                    if (s.Zeitpunkt < z.von - NahtstellenToleranz) {
                        if (!(i == 0 && tieferAnfang < HUGE_VAL)) z.bis = vorDemStromEnde;
                        zurueck = true;
                    } else if (wiederholteSekunden(s.Zeitpunkt + Sek) == 0) {
                        z.bis = std::max(z.bis, s.Zeitpunkt + Sek);
                        if (bisZumEnde && !zurueck && !(s.Zeitpunkt > lage.lueckenEnde + NahtstellenToleranz))
                            vorDemStromEnde = std::max(vorDemStromEnde, s.Zeitpunkt + Sek);
                    }
                    continue;
                }
                if (s.Zeitpunkt < vorher - Sek - NahtstellenToleranz) break;
                vorher = std::max(vorher, s.Zeitpunkt);
                z.bis = std::max(z.bis, s.Zeitpunkt + Sek);
            }
        }
        bool pcQuer = stromDanach && z.bis < z.von;
        // A second-pass start moved back into the first pass, its end still
        // in the second: the span steps back, read on instants.
        if (lesung == Faltung::Spaeter && z.bis < z.von && wiederholteSekunden(z.bis) != 0) {
            const std::int64_t vonMs = unixMsAusOle(lage.spannen[i].von, Faltung::Spaeter) -
                                       std::llround((versatzVon - lage.durchgang * Sek) * 86400000.0);
            pcQuer = pcQuer || (std::llabs(unixMsAusOle(z.von, Faltung::Frueher) - vonMs) <= 1 &&
                                vonMs <= unixMsAusOle(z.bis, Faltung::Spaeter));
        }
        bool vorwaerts = false;
        if (ueberDieUmstellung) {
            const std::int64_t endeMs =
                bisStrom ? bisMs
                         : std::min<std::int64_t>(imPcMs(lage.spannen[i].bis, versatz), bisMs);
            if (!bisStrom)
                z.bis = endeMs < bisMs ? ruecke(lage.spannen[i].bis, versatz, endeLesung) : bis;
            pcQuer = z.bis < z.von && imPcMs(lage.spannen[i].von, versatzVon) <= endeMs;
            // Its end in the second pass, its start before the first pass's
            // moment of that stamp.
            const std::int64_t endeErsterMs = unixMsAusOle(z.bis, Faltung::Frueher);
            vorwaerts = !pcQuer && z.von <= z.bis && wiederholteSekunden(z.bis) > 0 &&
                        std::llabs(unixMsAusOle(z.bis, Faltung::Spaeter) - endeMs) <
                            std::llabs(endeErsterMs - endeMs) &&
                        imPcMs(lage.spannen[i].von, versatzVon) < endeErsterMs;
        }
        if (z.von <= z.bis || quer || pcQuer) {
            // (its start as an instant nearer its second reading than its first)
            const std::int64_t vonMs = imPcMs(lage.spannen[i].von, versatzVon);
            pcImZweiten = pcImZweiten && ueberDieUmstellung && !pcQuer &&
                          wiederholteSekunden(z.von) > 0 &&
                          std::llabs(unixMsAusOle(z.von, Faltung::Spaeter) - vonMs) <
                              std::llabs(unixMsAusOle(z.von, Faltung::Frueher) - vonMs);
            if (i == 0) ersteDavor = true;
            // A window whose stamps step back names its ends' passes (its
            // start of the first, its end of the second): its instants are
            // known as well. Moved into this PC's seconds, it may run forward
            // in the second pass (this PC's clock ahead of the TWS's).
            const bool alsMomente = lesung.has_value() ||
                                    (!quer && wiederholteSekunden(lage.spannen[i].von) == 0 &&
                                     wiederholteSekunden(lage.spannen[i].bis) == 0 &&
                                     unixMsAusOle(lage.spannen[i].von) >= vonMs);
            liesZweiten = liesZweiten && alsMomente && !(z.bis < z.von) && wiederholteSekunden(z.von) > 0 &&
                          std::llabs(unixMsAusOle(z.von, Faltung::Spaeter) - vonMs) <
                              std::llabs(unixMsAusOle(z.von, Faltung::Frueher) - vonMs);
            spannen.push_back(z);
            querPc.push_back(verkehrt || z.bis < z.von);
            pcVorwaerts.push_back(vorwaerts);
        }
    }
    std::optional<Nahtlage> imZweiten;
    if (liesZweiten && !spannen.empty()) {
        imZweiten = lage;
        imZweiten->lies = lage.liesImZweiten;
    }
    const Nahtlage& gelesen = imZweiten ? *imZweiten : lage;
    // (history's start looked for where the records from the first span's start stand)
    std::optional<Nahtlage> vorDemSprung;
    if (anfangVorDemSprung && !imZweiten) {
        vorDemSprung = lage;
        vorDemSprung->lies = lage.liesVorDemSprung;
    }
    std::vector<Tickdatensatz> bleiben;
    if (!spannen.empty() && gelesen.lies)
        bleiben = richteAnfangAus(vorDemSprung ? *vorDemSprung : gelesen, plan.historieTws,
                                  ersteDavor ? versatzDavor : plan.versatz,
                                  ersteDavor ? uhrDavor : lage.uhr, spannen.front(), bis,
                                  GanzeSekundeVon(ruecke(lage.spannen.front().von,
                                                         (ersteDavor ? versatzDavor : plan.versatz) * Sek,
                                                         anfangsLesung(0))) +
                                      2 * Sek,
                                  querPc.front(), plan.anfangUnsicher, plan.anfangZweifel);
    // This PC's clock set back after the gap's margin: the first span begins
    // by the clock before the step, but the clock after it stamped the
    // window's later records up to the step's length lower, behind them in
    // the file. Left below the span's start, they stood beside history. The
    // span reaches down over them; the earlier clock's records there come
    // before history's start in the file and go in again.
    // A later run's stream set back below the start (above) is reached over
    // the same way. So is a span begun before the repeated hour whose
    // history steps back into its second pass (read on instants): its
    // stamps still run forward from the start, and the later clock's
    // records below it stood beside history.
    if (!spannen.empty() && gelesen.lies && ersteDavor && (lage.uhrNachDemRand || tieferAnfang < HUGE_VAL) &&
        ((!querPc.front() && wiederholteSekunden(spannen.front().bis) == 0) ||
         (lage.uhrNachDemRand && ersteVonDavor && spannen.front().von <= spannen.front().bis)) &&
        !ueberDieUmstellung && wiederholteSekunden(spannen.front().von) == 0) {
        constexpr std::size_t HoechsteSaetze = 200000;
        Zeitspanne& erste = spannen.front();
        // Begun where the end's clock puts the start, the span holds the
        // earlier clock's records below where that clock puts it: before
        // history, they go in again (the start search keeps those of trades
        // before the place it finds already).
        if (ersteVonDavor && erste.von < *ersteVonDavor) {
            std::map<std::tuple<double, float, float>, std::size_t> schon;
            for (const Tickdatensatz& s : bleiben) ++schon[{s.Zeitpunkt, s.Kurs, s.Volumen}];
            for (const Tickdatensatz& s :
                 ohneBuch(gelesen.lies(erste.von, *ersteVonDavor - NahtstellenToleranz, HoechsteSaetze), lage.buch))
                if (std::size_t& n = schon[{s.Zeitpunkt, s.Kurs, s.Volumen}]; n > 0)
                    --n;
                else
                    bleiben.push_back(s);
            std::stable_sort(bleiben.begin(), bleiben.end(), zeitlichVor);
        }
        double tief = std::min(erste.von, tieferAnfang);
        // (from the span's first record on, any below its start came after a step back)
        if (lage.uhrNachDemRand)
            for (const Tickdatensatz& s : ohneBuch(gelesen.lies(erste.von, HUGE_VAL, HoechsteSaetze), lage.buch))
                if (s.Zeitpunkt < erste.von && s.Zeitpunkt <= erste.bis) tief = std::min(tief, s.Zeitpunkt);
        if (tief < erste.von) {
            for (const Tickdatensatz& s :
                 ohneBuch(gelesen.lies(tief - NahtstellenToleranz, erste.von, HoechsteSaetze), lage.buch))
                bleiben.push_back(s);
            std::stable_sort(bleiben.begin(), bleiben.end(), zeitlichVor);
            erste.von = tief - NahtstellenToleranz;
        }
    }
    if (gelesen.lies)
        teileNachUhren(gelesen, spannen, querPc, pcVorwaerts, twsSpannen, querTws, bleiben, plan, pcImZweiten);
    plan.historie.reserve(plan.historieTws.size() + bleiben.size());
    std::merge(plan.historieTws.begin(), plan.historieTws.end(), bleiben.begin(), bleiben.end(),
               std::back_inserter(plan.historie), zeitlichVor);
    if (spannen.empty() && !plan.historie.empty()) {
        // None left: one that holds no stored record (they stand at whole
        // seconds, plus the time correction both roads add), so nothing is
        // replaced.
        const double vor = plan.historie.front().Zeitpunkt - 2 * NahtstellenToleranz;
        spannen.push_back({vor, vor});
    }
    plan.spannen = std::move(spannen);
    plan.versatzVon = std::min(lage.uhrversatz, plan.versatz);
    plan.versatzBis = std::max(lage.uhrversatz, plan.versatz);
    return plan;
}

}  // namespace vqx
