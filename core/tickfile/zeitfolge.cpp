#include "core/tickfile/zeitfolge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include "core/tickfile/nahtstelle.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/deutsch.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

namespace vqx {

Quellzeitrahmen QuellzeitrahmenZu(double stand, std::int64_t jetztMs, std::int64_t vorlaufMs) {
    if (!(stand > 0)) return {};
    return {stand, jetztMs, jetztMs + vorlaufMs, oleAusUnixMs(jetztMs + vorlaufMs)};
}

namespace detail {
namespace {

// Stamps this close are one (two roads' arithmetic for one moment).
constexpr double Toleranz = NahtstellenToleranz;
// Records read at once.
constexpr std::int64_t Block = 256;
// A count that reaches this is said at once: a long run of odd records is
// heard of before it ends.
constexpr std::size_t HoechsteZahl = 100000;

// One file's run of odd records, while it lasts.
struct Lauf {
    std::size_t kopien = 0, hinter = 0, voraus = 0;
    std::size_t behalten = 0;  // equal to a stored record, yet maybe a trade of its own
    std::size_t ohneNachtrag = 0;  // held for the gap's merge, written without one
    std::size_t eingefuegt = 0;  // behind an end ahead of the source's time, handed on to go in at their time
    double ersteHinter = 0, ersteVoraus = 0;  // the first odd stamps, as they came
    // A pass of records sent again: it matches among the `vorher` records the
    // file held when it began (what went in since is the stream's own), each
    // once; `getroffen` holds the matched ones of the stamp it stands at
    // (records [von, bis), stamped `stempel`).
    bool wiederholung = false;
    std::int64_t vorher = 0;
    double stempel = 0;
    std::int64_t stempelMs = 0;  // its instant
    std::int64_t von = 0, bis = 0;
    std::int64_t bisMs = 0;  // the instant of record bis - 1
    std::vector<std::int64_t> getroffen;
    // The file as this writer left it: changed by anyone else, the matches
    // say nothing of it any more.
    std::int64_t groesse = -1;
    Dateischluessel schluessel;
    bool leer() const {
        return kopien == 0 && hinter == 0 && voraus == 0 && behalten == 0 && ohneNachtrag == 0 && eingefuegt == 0;
    }
};

// Single UI thread: no lock. An entry lives while its file's run is open.
std::unordered_map<std::string, Lauf>& laeufe() {
    static std::unordered_map<std::string, Lauf> l;
    return l;
}

// Where a subscription's stream stands against a file's end: the instant of
// the file's last record when its first record came, or the source's time
// then where that end lies after it, and whether a record after it came since.
struct Stromstand {
    const Nahtstelle* naht = nullptr;
    std::uint64_t abo = 0;
    bool hatGrenze = false;
    std::int64_t grenzeMs = 0;
    bool vorbei = false;
    bool nichtsGeschrieben = true;  // none of its records went in yet
    // Its first records after the end yet in the end's step (the stream's
    // stamps finer than history's) are checked against that step's stored
    // records, in order, until one is not among them.
    bool imSchritt = true;
    double grenzeStempel = 0;
};
// One entry per file a seam's stream was written to.
std::unordered_map<std::string, Stromstand>& stroeme() {
    static std::unordered_map<std::string, Stromstand> s;
    return s;
}

// The latest source time each file's records came at. The source's time
// seen going back (the stream as a whole went on behind it: the source's
// clock was set back) means the source runs again what it sent up to there.
// A file quiet while it went back sees that by its running time's count.
struct Quellstand {
    std::int64_t hoechsteMs = 0;
    std::uint64_t lauf = 0;
    std::uint64_t zurueckgestellt = 0;
};
std::unordered_map<std::string, Quellstand>& quellzeiten() {
    static std::unordered_map<std::string, Quellstand> q;
    return q;
}

// Where records of the source's time went in at their time behind stored
// records ahead of it (written before the source's clock was set back): the
// first record handed on and the first stored record after it. The stream's
// records after the first one's step (from the first one on where the file
// held none of its step) and before that stored one are its own: nothing
// else is stored there, and what the source sends again lies among the
// stored ones, so the copy check does not take an equal trade for one handed
// on before it.
struct Einfuegung {
    double ersterStempel = 0;
    std::int64_t ersterMs = 0;
    bool ersterSchrittLeer = false;
    std::int64_t vorausAbMs = 0;  // 0: none handed on yet
    std::uint64_t lauf = 0;
    std::uint64_t zurueckgestellt = 0;
    std::int64_t stufeMs = 0;  // the copy check's step in the file
};
std::unordered_map<std::string, Einfuegung>& einfuegungen() {
    static std::unordered_map<std::string, Einfuegung> e;
    return e;
}

// How far ahead of the source's time an end may lie for records behind it to
// go in at their time: a source's clock is set back by minutes; an end hours
// ahead is an odd stamp, and records behind it go on as they come.
constexpr std::int64_t VorausHoechstensMs = 3600000;

// A file's last record as this writer left it, with the instant it was read
// as: read again later, a stamp of the repeated hour could name the other
// pass. Kept while the file is the length and file this writer left.
struct Ende {
    std::int64_t groesse = -1;  // -1: the append is still to come (it may fail)
    std::int64_t erwartet = 0;  // the length the append leaves
    Dateischluessel schluessel;
    double stempel = 0;
    std::int64_t ms = 0;
};
std::unordered_map<std::string, Ende>& enden() {
    static std::unordered_map<std::string, Ende> e;
    return e;
}

// The instant of the file's last record `ende`: as this writer left it, else
// the latest reading not after the source's time now (a run before wrote it
// before now; read nearest to now, a first pass's end is a second pass's
// stamp just ahead once that pass came), and only an end after now in
// either reading is read nearest to now.
std::int64_t endeAlsMs(const std::string& pfad, const Dateistand& stand, double ende, std::int64_t jetztMs,
                       bool* gelesen = nullptr) {
    const auto& alle = enden();
    if (const auto it = alle.find(pfad); it != alle.end()) {
        const Ende& e = it->second;
        if (e.groesse == stand.groesse && e.schluessel == stand.schluessel && e.stempel == ende) return e.ms;
    }
    if (gelesen) *gelesen = true;
    for (const Faltung f : {Faltung::Spaeter, Faltung::Frueher})
        if (const std::int64_t ms = unixMsAusOle(ende, f); ms <= jetztMs) return ms;
    return unixMsAusOleNahe(ende, jetztMs);
}

// Two stamps of the repeated hour's two passes lie an hour apart; of one
// pass, closer than this.
constexpr std::int64_t EinDurchgangMs = 1800000;

// Stamps compared for the copy check, each with its instant: one where they
// name one step in which both roads stamp one trade alike (the junction's
// resolution: a trade the stream recorded in milliseconds stands as
// history's whole second; else one within the tolerance) in one pass of the
// clock, else as their instants. Negative, 0, positive.
struct Stufe {
    std::int64_t ms = 0;
    int vergleiche(double a, std::int64_t aMs, double b, std::int64_t bMs) const {
        if (std::llabs(aMs - bMs) < EinDurchgangMs &&
            (ms > 0 ? NahtStufe(a, ms) == NahtStufe(b, ms) : std::abs(a - b) <= Toleranz))
            return 0;
        if (aMs != bMs) return aMs < bMs ? -1 : 1;
        return a < b ? -1 : 1;
    }
};

// A stored stamp's instant next to a neighbour's, in a file in time order:
// walking back, the latest reading not after the later record's instant;
// walking on, the earliest not before the earlier one's.
std::int64_t alsMsBis(double ole, std::int64_t bisMs) {
    const std::int64_t spaeter = unixMsAusOle(ole, Faltung::Spaeter);
    return spaeter <= bisMs + 1 ? spaeter : unixMsAusOle(ole, Faltung::Frueher);
}
std::int64_t alsMsAb(double ole, std::int64_t abMs) {
    const std::int64_t frueher = unixMsAusOle(ole, Faltung::Frueher);
    return frueher >= abMs - 1 ? frueher : unixMsAusOle(ole, Faltung::Spaeter);
}

// Records [von, von + n) of the file; fewer where it ends.
std::int64_t lies(clDateiIO& datei, std::int64_t von, std::int64_t n, std::vector<Tickdatensatz>& aus) {
    std::vector<std::uint8_t> roh(static_cast<std::size_t>(n * SatzLaenge));
    datei.SeekAbsolute(KopfLaenge + von * SatzLaenge);
    const auto gelesen = static_cast<std::int64_t>(datei.ReadRaw(roh.data(), roh.size())) / SatzLaenge;
    aus.resize(static_cast<std::size_t>(gelesen));
    for (std::int64_t i = 0; i < gelesen; ++i)
        aus[static_cast<std::size_t>(i)] = Tickdatensatz::ausBytes(roh.data() + i * SatzLaenge);
    return gelesen;
}

// The instant of the first of the file's last records that lie after `jetztMs`
// (the last at `endeMs`), looked for within the bound back.
std::int64_t erstesVoraus(clDateiIO& datei, std::int64_t anzahl, std::int64_t endeMs, std::int64_t jetztMs) {
    std::vector<Tickdatensatz> blick;
    std::int64_t erstes = endeMs, danachMs = endeMs;
    const std::int64_t grenze = std::max<std::int64_t>(0, anzahl - 1 - ZeitfolgeRueckschau);
    for (std::int64_t hinten = anzahl - 1; hinten > grenze;) {
        const std::int64_t n = std::min(Block, hinten - grenze);
        if (lies(datei, hinten - n, n, blick) != n) return erstes;
        for (std::int64_t i = n; i-- > 0;) {
            danachMs = alsMsBis(blick[static_cast<std::size_t>(i)].Zeitpunkt, danachMs);
            if (danachMs <= jetztMs) return erstes;
            erstes = danachMs;
        }
        hinten -= n;
    }
    return erstes;
}

// Whether a stored record before the file's last `ende` is stamped after it
// as a number in the hour that comes twice, `ab` to `bis` (local dates): the
// file ran back there, so its end lies in that hour's second pass, unless
// that reading has the source's clock gone back further since (`zurueckMs`:
// from it to the source's time now and the stamps' lead) than the file ran
// back: a clock set back minutes in the first pass stored what came next as
// it came, behind what it had stored. The walk is not bound by the copy
// check's reach: it ends before the hour or where the file ran back, and a
// busy title's second pass may hold more records before the end than that.
bool nachZweitemDurchgang(clDateiIO& datei, std::int64_t anzahl, double ende, double ab, double bis,
                          std::int64_t zurueckMs) {
    std::vector<Tickdatensatz> blick;
    for (std::int64_t hinten = anzahl - 1; hinten > 0;) {
        const std::int64_t n = std::min(Block, hinten);
        if (lies(datei, hinten - n, n, blick) != n) return false;
        for (std::int64_t i = n; i-- > 0;) {
            const double t = blick[static_cast<std::size_t>(i)].Zeitpunkt;
            if (t > ende + Toleranz && t < bis) return std::llround((t - ende) * 86400000.0) > zurueckMs;
            if (t < ab) return false;  // before the hour: nothing of it ran back
        }
        hinten -= n;
    }
    return false;
}

// Records [von, bis) of the stamp `t` (instant `tMs`) among the first
// `grenze`, looked for from `ab` on (the record before it at `abMs`),
// forward: bis < 0 when none (within the bound).
struct Stelle {
    std::int64_t von = -1, bis = -1;
    std::int64_t bisMs = 0;  // the instant of record bis - 1
};
Stelle vorwaerts(clDateiIO& datei, std::int64_t ab, std::int64_t abMs, std::int64_t grenze, double t,
                 std::int64_t tMs, const Stufe& stufe) {
    std::vector<Tickdatensatz> blick;
    Stelle st;
    const std::int64_t ende = std::min(grenze, ab + ZeitfolgeRueckschau);
    std::int64_t zuvorMs = abMs;
    for (std::int64_t vorn = ab; vorn < ende;) {
        const std::int64_t n = lies(datei, vorn, std::min(Block, ende - vorn), blick);
        if (n <= 0) break;
        for (std::int64_t i = 0; i < n; ++i) {
            const double z = blick[static_cast<std::size_t>(i)].Zeitpunkt;
            zuvorMs = alsMsAb(z, zuvorMs);
            const int v = stufe.vergleiche(z, zuvorMs, t, tMs);
            if (v == 0) {
                if (st.von < 0) st.von = vorn + i;
                st.bis = vorn + i + 1;
                st.bisMs = zuvorMs;
            } else if (st.von >= 0 || v > 0) {
                return st;
            }
        }
        vorn += n;
    }
    return st;
}
// The same back from `grenze` (record grenze - 1 at `grenzeMs`): the
// stamp's latest records.
Stelle rueckwaerts(clDateiIO& datei, std::int64_t grenze, std::int64_t grenzeMs, double t, std::int64_t tMs,
                   const Stufe& stufe) {
    std::vector<Tickdatensatz> blick;
    Stelle st;
    const std::int64_t anfang = std::max<std::int64_t>(0, grenze - ZeitfolgeRueckschau);
    std::int64_t danachMs = grenzeMs;
    for (std::int64_t hinten = grenze; hinten > anfang;) {
        const std::int64_t vorn = std::max(anfang, hinten - Block);
        if (lies(datei, vorn, hinten - vorn, blick) < hinten - vorn) break;
        for (std::int64_t i = hinten - vorn - 1; i >= 0; --i) {
            const double z = blick[static_cast<std::size_t>(i)].Zeitpunkt;
            danachMs = alsMsBis(z, danachMs);
            const int v = stufe.vergleiche(z, danachMs, t, tMs);
            if (v == 0) {
                if (st.bis < 0) {
                    st.bis = vorn + i + 1;
                    st.bisMs = danachMs;
                }
                st.von = vorn + i;
            } else if (st.bis >= 0 || v < 0) {
                return st;
            }
        }
        hinten = vorn;
    }
    return st;
}

// The stored record that `s` (at instant `sMs`) is a copy of, matched in
// `l`'s pass; -1: none. The file holds `anzahl` records, its last at
// `endeMs`. A pass runs forward through the stored records as the source
// sends them again; a record stamped before the pass's stamp begins a new
// one. Stamps are compared as instants: the repeated hour's first pass sent
// again after its second began is behind it. `geliefert`: history's records
// of the stamp that the stream went through before `s` (Zeitfolgesatz::
// nachDerHistorie); as many equal stored ones are theirs, none is `s`'s.
std::int64_t findeKopie(clDateiIO& datei, std::int64_t anzahl, std::int64_t endeMs, const Tickdatensatz& s,
                        std::int64_t sMs, Lauf& l, const Stufe& stufe,
                        std::span<const Tickdatensatz> geliefert = {}) {
    const int zumLauf = l.wiederholung ? stufe.vergleiche(s.Zeitpunkt, sMs, l.stempel, l.stempelMs) : -1;
    const bool neu = zumLauf < 0;
    const bool gleicherStempel = zumLauf == 0;
    const std::int64_t grenze = neu ? anzahl : std::min(l.vorher, anzahl);
    const Stelle st = gleicherStempel ? Stelle{l.von, l.bis, l.bisMs}
                      : neu          ? rueckwaerts(datei, grenze, endeMs, s.Zeitpunkt, sMs, stufe)
                                     : vorwaerts(datei, l.bis, l.bisMs, grenze, s.Zeitpunkt, sMs, stufe);
    if (st.bis < 0) return -1;
    std::vector<Tickdatensatz> lauf;
    const std::int64_t n = lies(datei, st.von, std::min(st.bis - st.von, ZeitfolgeRueckschau), lauf);
    // (Which of equal stored records is history's the file says not, only how many.)
    std::vector<bool> schonGeliefert(lauf.size(), false);
    for (const auto& h : geliefert)
        for (std::size_t i = 0; i < lauf.size(); ++i)
            if (!schonGeliefert[i] && lauf[i].Kurs == h.Kurs && lauf[i].Volumen == h.Volumen) {
                schonGeliefert[i] = true;
                break;
            }
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t index = st.von + i;
        // The search found the stamp's records: price and volume decide.
        const Tickdatensatz& gespeichert = lauf[static_cast<std::size_t>(i)];
        if (gespeichert.Kurs != s.Kurs || gespeichert.Volumen != s.Volumen) continue;
        if (schonGeliefert[static_cast<std::size_t>(i)]) continue;
        if (gleicherStempel && std::find(l.getroffen.begin(), l.getroffen.end(), index) != l.getroffen.end())
            continue;
        if (neu) l.vorher = anzahl;
        if (!gleicherStempel) l.getroffen.clear();
        l.wiederholung = true;
        l.stempel = s.Zeitpunkt;
        l.stempelMs = sMs;
        l.von = st.von;
        l.bis = st.bis;
        l.bisMs = st.bisMs;
        l.getroffen.push_back(index);
        return index;
    }
    return -1;
}

std::string anzahlText(std::size_t n) { return n == 1 ? std::string("einer") : std::to_string(n); }

// How many records each file kept though they may stand twice, said so far
// this run of the program. Each batch says its own: two batches' lines alike
// would be one line to a log that drops a line equal to the one before it,
// so a line after the first carries the total.
std::unordered_map<std::string, std::size_t>& behaltenGesagt() {
    static std::unordered_map<std::string, std::size_t> b;
    return b;
}

// `bisher`: the file's kept records said so far, these included.
std::string zeile(const std::string& pfad, const Lauf& l, std::size_t bisher) {
    std::string text = "Ticks für " + pfad + " in Zeitfolge gehalten: ";
    std::string teile;
    const auto teil = [&](const std::string& t) {
        if (!teile.empty()) teile += "; ";
        teile += t;
    };
    if (l.kopien > 0)
        teil(anzahlText(l.kopien) +
             " nicht noch einmal geschrieben (die Quelle hat gesendet, was die Datei schon hält)");
    if (l.behalten > 0)
        teil(anzahlText(l.behalten) +
             " behalten, obwohl die Quelle sie vielleicht noch einmal gesendet hat (gleich einem gespeicherten "
             "der letzten Sekunde, nachdem die Zeit der Quelle zurückging)" +
             (bisher > l.behalten ? ", seit dem Start zusammen " + std::to_string(bisher) : std::string()));
    if (l.ohneNachtrag > 0)
        teil(anzahlText(l.ohneNachtrag) +
             " behalten, obwohl ein Nachtrag sie vielleicht noch speichert (mit einer Zeit in der noch offenen "
             "Lücke vor dem Abo gesendet, nachdem die Zeit der Quelle zurückging; kein Nachtrag kam)");
    if (l.eingefuegt > 0)
        teil(anzahlText(l.eingefuegt) +
             " an ihrer Zeit vor gespeicherten eingefügt, die nach der Zeit der Quelle liegen (vor dem Zurückstellen "
             "ihrer Uhr geschrieben)");
    if (l.hinter > 0)
        teil(anzahlText(l.hinter) + " mit einer Zeit vor dem Dateiende (zuerst " + datumZeitText(l.ersteHinter) +
             ") mit der Zeit des Dateiendes geschrieben");
    if (l.voraus > 0)
        teil(anzahlText(l.voraus) + " mit einer Zeit nach der Zeit der Quelle (zuerst " +
             datumZeitText(l.ersteVoraus) + ") mit der Zeit der Quelle geschrieben");
    return text + teile;
}

}  // namespace

bool NachDerQuellzeit(Zeitfolgesatz& z, const Quellzeitrahmen& r) {
    // Local dates as numbers first: only one past the bound is read as an
    // instant (the repeated hour's numbers run back).
    if (!r.bekannt() || !r.bestaetigt || z.satz.Zeitpunkt <= r.bis) return false;
    if (unixMsAusOleNahe(z.satz.Zeitpunkt, r.jetztMs) <= r.bisMs) return false;
    z.gesendet = z.satz.Zeitpunkt;
    z.satz.Zeitpunkt = r.stand;
    z.voraus = true;
    return true;
}

void OrdneEin(const std::string& pfad, clDateiIO& datei, const Dateistand& stand, const Quellzeitrahmen& r,
              const Nahtstelle* naht, std::vector<Zeitfolgesatz>& saetze, Meldungsziel& meldung,
              Nahtstelle* halteIn, std::vector<Zeitfolgesatz>* anIhrerZeit) {
    if (!r.bekannt() || saetze.empty()) return;
    const Stufe stufe{naht ? naht->stufeMs() : 0};
    auto& alle = laeufe();
    auto it = alle.find(pfad);
    if (it != alle.end() && (it->second.groesse != stand.groesse || !(it->second.schluessel == stand.schluessel)))
        it->second.wiederholung = false;
    const std::int64_t anzahl = stand.groesse > KopfLaenge ? (stand.groesse - KopfLaenge) / SatzLaenge : 0;
    std::vector<Tickdatensatz> letzter;
    bool hatEnde = anzahl > 0 && lies(datei, anzahl - 1, 1, letzter) == 1;
    double ende = hatEnde ? letzter[0].Zeitpunkt : 0;
    // Live records are read next to the source's time now; the end is read
    // once (endeAlsMs) and moves with what goes in.
    const auto alsMs = [&](double ole) { return unixMsAusOleNahe(ole, r.jetztMs); };
    bool gelesen = false;
    std::int64_t endeMs = hatEnde ? endeAlsMs(pfad, stand, ende, r.jetztMs, &gelesen) : 0;
    // An end so read in the repeated hour's first pass whose second pass lies
    // within a stamp's lead after now (a back-fill of a run before wrote up
    // to the source's now, which a late stream's stamps reach only later) is
    // that second pass's where the stream's first record is a copy of a
    // stored one in that reading: a record of the first pass an hour ago
    // does not come again with the stored neighbours of the second.
    if (gelesen) {
        const std::int64_t spaeter = unixMsAusOle(ende, Faltung::Spaeter);
        const Tickdatensatz& erster = saetze.front().satz;
        const std::int64_t ersterMs = alsMs(erster.Zeitpunkt);
        Lauf probe;
        if (spaeter != endeMs && spaeter > r.jetztMs && spaeter <= r.bisMs && ersterMs < spaeter &&
            findeKopie(datei, anzahl, spaeter, erster, ersterMs, probe, stufe) >= 0)
            endeMs = spaeter;
    }
    // An end so read in the repeated hour's first pass (the source's time
    // now lies there: its clock set back across the change) whose stored
    // records ran back as numbers before it lies in the second pass.
    if (gelesen) {
        const std::int64_t frueher = unixMsAusOle(ende, Faltung::Frueher);
        const std::int64_t spaeter = unixMsAusOle(ende, Faltung::Spaeter);
        if (spaeter != frueher && endeMs == frueher) {
            const double stunde = std::floor(ende * 24.0 + 1e-9) / 24.0;
            if (nachZweitemDurchgang(datei, anzahl, ende, stunde, stunde + 1.0 / 24, spaeter - r.bisMs))
                endeMs = spaeter;
        }
    }
    const std::int64_t dateiEndeMs = endeMs;  // the stored records' last, for the copy check
    // The open gap's start at the instant its back-fill asks from, where the
    // edition knows it (read otherwise, a record the answer reaches would
    // count as before the gap and go in at a stored record's time of the
    // other pass); else, stored before now, its latest reading not after now.
    std::int64_t lueckeAbMs = std::numeric_limits<std::int64_t>::max();
    if (halteIn && halteIn->lueckeAb() > 0 && halteIn->lueckeAbMs() != 0) {
        lueckeAbMs = halteIn->lueckeAbMs();
    } else if (halteIn && halteIn->lueckeAb() > 0) {
        lueckeAbMs = unixMsAusOleNahe(halteIn->lueckeAb(), r.jetztMs);
        for (const Faltung f : {Faltung::Spaeter, Faltung::Frueher})
            if (const std::int64_t ms = unixMsAusOle(halteIn->lueckeAb(), f); ms <= r.jetztMs) {
                lueckeAbMs = ms;
                break;
            }
    }
    // An end after the source's time is an odd stamp itself (written before
    // the stream showed it, or the source's clock went back since): a record
    // behind it goes in as it comes, unless it is one sent again.
    const auto endeJenseits = [&] { return endeMs > r.bisMs; };

    // The seam's region (zeitfolge.h): until the subscription's stream
    // delivers a record after the file's end as it stood when the stream
    // began, and while the junction checks it against a back-fill. No
    // history holds a trade after the source's time: an end after it (a run
    // before, the source's clock set back since) bounds no back-fill, and
    // what the stream sends of it again is the copy check's.
    Stromstand* strom = nullptr;
    if (naht) {
        Stromstand& st = stroeme()[pfad];
        const std::uint64_t abo = naht->anfrageGesendet().abo;
        if (st.naht != naht || st.abo != abo)
            st = {naht, abo, hatEnde, std::min(endeMs, r.jetztMs), false, true, true, ende};
        strom = &st;
    }

    Quellstand& quelle = quellzeiten()[pfad];
    const std::int64_t zuvorMs = quelle.hoechsteMs;
    const bool zurueck = r.jetztMs < zuvorMs || (zuvorMs > 0 && r.lauf != 0 && quelle.lauf == r.lauf &&
                                                 quelle.zurueckgestellt != r.zurueckgestellt);
    quelle = {std::max(quelle.hoechsteMs, r.jetztMs), r.lauf, r.zurueckgestellt};

    const auto lauf = [&]() -> Lauf& {
        if (it == alle.end()) it = alle.emplace(pfad, Lauf{}).first;
        return it->second;
    };
    const auto sage = [&](Lauf& l) {
        const std::size_t bisher = l.behalten > 0 ? (behaltenGesagt()[pfad] += l.behalten) : 0;
        meldung.NeueZaehlmeldung(zeile(pfad, l, bisher));
        l.kopien = l.hinter = l.voraus = l.behalten = l.ohneNachtrag = 0;
    };
    const auto gezaehlt = [&](Lauf& l) {
        if (l.kopien + l.hinter + l.voraus + l.behalten + l.ohneNachtrag >= HoechsteZahl) sage(l);
    };
    // A record went in as it came: the run is over.
    const auto schliesse = [&] {
        if (it == alle.end()) return;
        if (!it->second.leer()) sage(it->second);
        alle.erase(it);
        it = alle.end();
    };

    std::vector<Zeitfolgesatz> raus;
    raus.reserve(saetze.size());
    bool behaltenHier = false;
    for (Zeitfolgesatz& z : saetze) {
        Tickdatensatz& s = z.satz;
        const std::int64_t sMs = alsMs(s.Zeitpunkt);
        bool aufsEnde = false;  // written with the end's stamp: at its instant
        // Behind the end and at it as instants: the repeated hour's second
        // pass runs back only as numbers, its first sent again runs on.
        const bool amEnde =
            hatEnde && std::abs(s.Zeitpunkt - ende) <= Toleranz && std::llabs(sMs - endeMs) < EinDurchgangMs;
        const bool hinter = hatEnde && !amEnde && sMs < endeMs;
        const std::span<const Tickdatensatz> geliefert =
            z.nachDerHistorie && naht ? naht->abgleich().letzterSchritt() : std::span<const Tickdatensatz>();
        if (strom && !strom->vorbei && (!strom->hatGrenze || sMs > strom->grenzeMs)) strom->vorbei = true;
        // Past the first stored record after those put in at their time
        // (sent again, written, or one put in at its time itself), the
        // stream has run through their stretch: what comes into it later is
        // checked as any other, and a record put in at its time from here
        // begins a stretch of its own. At the end's own stamp the source may
        // still be sending the stored ones again.
        if (anIhrerZeit && !amEnde)
            if (const auto e = einfuegungen().find(pfad);
                e != einfuegungen().end() && e->second.vorausAbMs > 0 && sMs > e->second.vorausAbMs)
                einfuegungen().erase(e);
        // An end after the source's time was written by no back-fill up to
        // now: a record of the region behind it is checked as one the source
        // sent again. So is one the junction checked against a merged answer
        // where that end lies past the answer's end step: the records stored
        // there came from a stream before the source's clock was set back,
        // which the check does not know.
        const bool hinterFremdemEnde = hinter && endeMs > r.jetztMs;
        const bool nachDerAntwort = z.abgleich && hinterFremdemEnde && naht && stufe.ms > 0 &&
                                    endeMs >= (alsMs(naht->abgleich().ende()) / stufe.ms + 1) * stufe.ms;
        // Behind the file's end and a step before the open gap's start (the
        // source's clock set back before the running time followed it): the
        // back-fill asks from that start, so no answer reaches the record and
        // the junction cannot decide it. The writer does, as any other.
        const bool vorDerLuecke = hinter && halteIn && halteIn->lueckeAb() > 0 &&
                                  stufe.vergleiche(s.Zeitpunkt, sMs, halteIn->lueckeAb(), lueckeAbMs) < 0;
        const bool inDerNaht = strom && ((z.abgleich && !nachDerAntwort) ||
                                         (!strom->vorbei && !hinterFremdemEnde && !vorDerLuecke));
        // A late stream's first records in the step of the end an earlier
        // start's back-fill wrote (its stamps finer than history's, so after
        // that end): how far history reached within that step is not known
        // here, so one equal to a stored record of the step (in order) may be
        // its copy or a trade of its own made after it: kept, and counted.
        // Once each equal stored one was matched, a record after the
        // stream's last is a trade of its own (the stream sends in order);
        // one at the last one's own stamp may as well be the step sent again
        // (the source's clock set back to it, which its running time need
        // not have noticed): equal to a stored record, it begins a new pass
        // over them, and is kept and counted too.
        if (strom && strom->imSchritt && !z.abgleich && !z.voraus) {
            Lauf probe;
            Lauf& l = it != alle.end() ? it->second : probe;
            const auto imSchrittGleich = [&] {
                if (findeKopie(datei, anzahl, dateiEndeMs, s, sMs, l, stufe, geliefert) >= 0) return true;
                if (!amEnde || !l.wiederholung || stufe.vergleiche(s.Zeitpunkt, sMs, l.stempel, l.stempelMs) != 0)
                    return false;
                const Lauf bisher = l;
                l.wiederholung = false;
                if (findeKopie(datei, std::min(bisher.vorher, anzahl), dateiEndeMs, s, sMs, l, stufe, geliefert) >= 0)
                    return true;
                l = bisher;
                return false;
            };
            if (strom->hatGrenze && stufe.ms > 0 &&
                stufe.vergleiche(s.Zeitpunkt, sMs, strom->grenzeStempel, strom->grenzeMs) == 0 && imSchrittGleich()) {
                Lauf& gemerkt = it != alle.end() ? it->second : (lauf() = std::move(probe));
                ++gemerkt.behalten;
                gezaehlt(gemerkt);
                behaltenHier = true;
                endeMs = sMs;
                ende = s.Zeitpunkt;
                strom->nichtsGeschrieben = false;
                raus.push_back(z);
                continue;
            }
            strom->imSchritt = false;
        }
        if (z.voraus) {
            Lauf& l = lauf();
            if (l.voraus++ == 0) l.ersteVoraus = z.gesendet;
            // In the seam's region as the junction saw it.
            if (!inDerNaht && hinter && !endeJenseits()) {
                s.Zeitpunkt = ende;
                aufsEnde = true;
            } else if (!hinter && !amEnde) {
                // After the end: a pass of records sent again is over (what
                // the source sends again next begins one of its own).
                l.wiederholung = false;
            }
            gezaehlt(l);
        } else if (inDerNaht) {
            // A stream's first records behind the end that the file holds
            // already (a late stream after an earlier run's back-fill stored
            // them) are copies: no answer asked from the file's end reaches
            // them, so no junction could take them out again. The first one
            // the file lacks and all after it are the junction's. While such
            // a pass runs, the end's own stamp is its last record sent again.
            const bool imLauf = it != alle.end() && it->second.wiederholung;
            if (!z.abgleich && (hinter || (amEnde && imLauf)) && strom->nichtsGeschrieben) {
                Lauf probe;
                Lauf& l = it != alle.end() ? it->second : probe;
                if (findeKopie(datei, anzahl, dateiEndeMs, s, sMs, l, stufe, geliefert) >= 0) {
                    Lauf& gemerkt = it != alle.end() ? it->second : (lauf() = std::move(probe));
                    ++gemerkt.kopien;
                    gezaehlt(gemerkt);
                    continue;
                }
            }
            // As the junction left it; a run of records sent again is over.
            schliesse();
        } else if (hatEnde) {
            const bool imLauf = it != alle.end() && it->second.wiederholung;
            // At the end's own stamp a record may be the end's second sent
            // again once the source runs its last seconds again (its clock
            // set back): checked against the stored records of that second,
            // matched in order. Stamped behind the source's time now by more
            // than a stamp may lag, it comes from the source's past: a copy.
            // Near the source's time after that time went back (not after
            // where it stood before), an equal record may as well be a trade
            // of its own made in that second: kept, and counted.
            const bool ausDerVergangenheit = sMs < r.jetztMs - (r.bisMs - r.jetztMs);
            // Records went in at their time before the stored ones ahead: the
            // source passes those again, so the end's own stamp is checked
            // as after its time went back.
            const auto vorher = einfuegungen().find(pfad);
            const bool vorausEingefuegt = anIhrerZeit && vorher != einfuegungen().end() &&
                                          vorher->second.vorausAbMs > 0 && vorher->second.lauf == r.lauf &&
                                          vorher->second.zurueckgestellt == r.zurueckgestellt &&
                                          vorher->second.vorausAbMs <= endeMs;
            const bool zurueckGegangen = (zurueck && sMs <= zuvorMs) || vorausEingefuegt;
            // Behind an end ahead of the source's time now by minutes (stored
            // before its clock was set back), a record not after that time
            // is one the source had not reached then, unless it is a stored
            // one sent again: it goes in at its time, before the stored ones.
            // So is one from the source's past behind an end not after that
            // time, by minutes: the running time follows a set-back clock
            // only once several stamps confirm it, and till then the trades
            // the source makes again from the earlier moment come behind the
            // end as well; the end's stamp would be none of theirs. So does
            // one held for a gap's merge and let go without one (the bounds):
            // the next back-fill's span replaces it, as one let go at a stop.
            const bool anSeinerZeit =
                hinter && anIhrerZeit && sMs <= r.jetztMs &&
                (endeMs > r.jetztMs ? endeMs - r.jetztMs <= VorausHoechstensMs
                                    : ausDerVergangenheit && endeMs - sMs <= VorausHoechstensMs);
            Einfuegung* einfuegung = nullptr;
            if (anSeinerZeit) {
                einfuegung = &einfuegungen()[pfad];
                if (einfuegung->lauf != r.lauf || einfuegung->zurueckgestellt != r.zurueckgestellt ||
                    einfuegung->vorausAbMs > endeMs)
                    *einfuegung = {0, 0, false, 0, r.lauf, r.zurueckgestellt};
            }
            bool nachEingefuegten = false;
            if (einfuegung && einfuegung->vorausAbMs > 0 && sMs < einfuegung->vorausAbMs) {
                const int zumErsten =
                    stufe.vergleiche(s.Zeitpunkt, sMs, einfuegung->ersterStempel, einfuegung->ersterMs);
                nachEingefuegten =
                    zumErsten > 0 || (zumErsten == 0 && einfuegung->ersterSchrittLeer && sMs >= einfuegung->ersterMs);
            }
            if (!nachEingefuegten &&
                (hinter || ((imLauf || ausDerVergangenheit || zurueckGegangen) &&
                            stufe.vergleiche(s.Zeitpunkt, sMs, ende, endeMs) == 0))) {
                Lauf probe;
                Lauf& l = it != alle.end() ? it->second : probe;
                if (findeKopie(datei, anzahl, dateiEndeMs, s, sMs, l, stufe, geliefert) >= 0) {
                    Lauf& gemerkt = it != alle.end() ? it->second : (lauf() = std::move(probe));
                    if (hinter || imLauf || ausDerVergangenheit) {
                        ++gemerkt.kopien;
                        gezaehlt(gemerkt);
                        continue;
                    }
                    // Undecided: it begins no run that would take the next
                    // equal records for copies.
                    gemerkt.wiederholung = false;
                    ++gemerkt.behalten;
                    gezaehlt(gemerkt);
                    behaltenHier = true;
                }
            }
            // Stamped inside the gap still open before this subscription's
            // first record (the source's clock set back sends it again):
            // the file holds none of that stretch yet, the back-fill's merge
            // will. Held until a merge has written; its copy check then
            // decides (held again where that merge did not reach it). That
            // gap may begin before the file's end: an earlier start's
            // stream wrote after a gap its back-fill did not fill.
            const auto merkeEinfuegung = [&] {
                if (einfuegung->vorausAbMs == 0)
                    *einfuegung = {s.Zeitpunkt, sMs,
                                   rueckwaerts(datei, anzahl, dateiEndeMs, s.Zeitpunkt, sMs, stufe).bis < 0,
                                   erstesVoraus(datei, anzahl, dateiEndeMs, sMs), r.lauf, r.zurueckgestellt,
                                   stufe.ms};
            };
            if (hinter && halteIn && !z.ohneNachtrag && strom && strom->hatGrenze && halteIn->liveBegonnen() &&
                sMs > std::min(strom->grenzeMs, lueckeAbMs) && sMs < alsMs(halteIn->liveAb())) {
                // A held record goes in at its time too (where no merge
                // holds its copy): the stream's next ones after it are its
                // own, not copies of it.
                if (anSeinerZeit) merkeEinfuegung();
                halteIn->halte(s, z.gehaltenSeit >= 0 ? z.gehaltenSeit : monotonMs());
                continue;
            }
            if (anSeinerZeit) {
                merkeEinfuegung();
                ++lauf().eingefuegt;
                gezaehlt(lauf());
                anIhrerZeit->push_back(z);
                continue;
            }
            if (hinter && endeJenseits()) {
                schliesse();
            } else if (hinter) {
                Lauf& l = lauf();
                if (l.hinter++ == 0) l.ersteHinter = s.Zeitpunkt;
                s.Zeitpunkt = ende;
                aufsEnde = true;
                gezaehlt(l);
            } else if (!amEnde) {
                // After the end: the stream is past whatever ran. At the
                // end's own stamp a run may still send that second again.
                schliesse();
            }
        } else {
            schliesse();
        }
        if (z.ohneNachtrag) ++lauf().ohneNachtrag;
        if (!aufsEnde) endeMs = sMs;
        hatEnde = true;
        ende = s.Zeitpunkt;
        if (strom) strom->nichtsGeschrieben = strom->imSchritt = false;
        raus.push_back(z);
    }
    // Let go without a merge (a stop): no record may come after them. So
    // with those kept though they may stand twice (a quiet title's last
    // record may be the last this run writes): the run that would say them
    // may not close before a stop.
    if (it != alle.end() && (it->second.ohneNachtrag > 0 || behaltenHier)) sage(it->second);
    // The end as it will stand once the append is done (ZeitfolgeGeschrieben).
    if (hatEnde) {
        const std::int64_t erwartet =
            std::max<std::int64_t>(stand.groesse, KopfLaenge) + static_cast<std::int64_t>(raus.size()) * SatzLaenge;
        enden()[pfad] = {-1, erwartet, stand.schluessel, ende, endeMs};
    } else {
        enden().erase(pfad);
    }
    saetze = std::move(raus);
}

void ZeitfolgeEnde(const std::string& pfad, const Dateistand& stand, double stempel, std::int64_t ms) {
    // The end this writer wrote, read next to the source's time as it came,
    // is still the file's last record: its pass is known (the merge reads a
    // stamp of the repeated hour from its neighbours and the answer's start,
    // which a source's clock set back may lie after).
    Ende& e = enden()[pfad];
    if (e.groesse >= 0 && e.stempel == stempel && std::llabs(e.ms - ms) == 3600000) ms = e.ms;
    e = {stand.groesse, stand.groesse, stand.schluessel, stempel, ms};
}

void ZeitfolgeNachtragGeschrieben(const std::string& pfad, std::int64_t bisMs) {
    const auto e = einfuegungen().find(pfad);
    if (e == einfuegungen().end()) return;
    Einfuegung& f = e->second;
    if (bisMs <= 0 || f.vorausAbMs == 0 || bisMs >= f.vorausAbMs) {
        einfuegungen().erase(e);
        return;
    }
    // History ended before the stretch: it holds only the stream's own still.
    const double bis = oleAusUnixMs(bisMs);
    if (Stufe{f.stufeMs}.vergleiche(bis, bisMs, f.ersterStempel, f.ersterMs) < 0) return;
    // Up to history's end step the stream's next records are checked against
    // what it wrote; after it, up to the stored records ahead, only what the
    // stream put in at its time stands: an equal trade there is one of its
    // own, not a copy of one it put in before.
    f.ersterStempel = bis;
    f.ersterMs = bisMs;
    f.ersterSchrittLeer = false;
}

void ZeitfolgeAnIhrerZeitEingefuegt(const std::string& pfad, const std::vector<std::int64_t>& ms) {
    auto& alle = laeufe();
    const auto it = alle.find(pfad);
    if (it == alle.end() || ms.empty()) return;
    Lauf& l = it->second;
    // After the stored records of the pass's stamp they shift none of those
    // it matched, only the stored ones ahead; anywhere else the matches say
    // nothing of the file any more, as after anyone else's write.
    const bool danach = std::all_of(ms.begin(), ms.end(), [&](std::int64_t m) { return m > l.bisMs; });
    if (!l.wiederholung || l.groesse < 0 || !danach) {
        l.wiederholung = false;
        return;
    }
    const auto n = static_cast<std::int64_t>(ms.size());
    l.groesse += n * SatzLaenge;
    l.vorher += n;
}

std::int64_t ZeitfolgeBekanntesEnde(const std::string& pfad, const Dateistand& stand, double stempel) {
    const auto& alle = enden();
    const auto it = alle.find(pfad);
    if (it == alle.end()) return 0;
    const Ende& e = it->second;
    return e.groesse == stand.groesse && e.schluessel == stand.schluessel && e.stempel == stempel ? e.ms : 0;
}

void ZeitfolgeGeschrieben(const std::string& pfad, const Dateistand& stand) {
    // An append OrdneEin did not see (held ticks) leaves an end unread.
    auto& en = enden();
    if (auto e = en.find(pfad); e != en.end()) {
        if (e->second.groesse < 0 && e->second.erwartet == stand.groesse && e->second.schluessel == stand.schluessel)
            e->second.groesse = stand.groesse;
        else
            en.erase(e);
    }
    auto& alle = laeufe();
    if (auto it = alle.find(pfad); it != alle.end()) {
        it->second.groesse = stand.groesse;
        it->second.schluessel = stand.schluessel;
    }
}

}  // namespace detail
}  // namespace vqx
