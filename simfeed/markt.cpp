#include "simfeed/markt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "platform/oledate.h"
#include "simfeed/musterwerte.h"
#include "platform/zahlen.h"

namespace vqx::simfeed {

// ---------------------------------------------------------------------------
// Hashing: every random choice is a hash of the seed, the instrument and the
// place in time, so any moment can be computed without walking up to it.

namespace {

std::uint64_t mische(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t hv(std::uint64_t a) { return a; }

template <class... R>
std::uint64_t hv(std::uint64_t a, std::int64_t b, R... rest) {
    return hv(mische(a ^ mische(static_cast<std::uint64_t>(b) + 0x632be59bd9b4e019ULL)), rest...);
}

// Uniform in [0, 1).
double gleich(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

std::int64_t teileAb(std::int64_t a, std::int64_t b) {  // floor(a / b), b > 0
    std::int64_t q = a / b;
    if ((a % b) != 0 && (a < 0)) --q;
    return q;
}

std::uint64_t fnv(const std::string& s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Prices are whole ticks times the tick size; rounding keeps them free of
// binary noise such as 150.01000000000002.
double runde(double x) { return std::round(x * 1e8) / 1e8; }

constexpr std::int64_t kTiefenTakt = 3000;  // ms; the book's sizes change this often

struct Artdaten {
    double niveau;
    double tick;
    double sigma;  // volatility of the log price per square-root second
    double kursLos;
    int kursMax;
    double handelLos;
    int handelMax;
    const char* namenszusatz;
};

const Artdaten& artdaten(Art a) {
    static const Artdaten aktie{150.0, 0.01, 2e-4, 100, 30, 10, 50, "AG"};
    static const Artdaten devisen{1.1, 0.00005, 5e-5, 100000, 50, 10000, 100, "Devisen"};
    static const Artdaten index{18000.0, 0.01, 1e-4, 1, 20, 1, 10, "Index"};
    static const Artdaten future{18000.0, 0.5, 1e-4, 1, 40, 1, 10, "Future"};
    static const Artdaten option{5.0, 0.01, 8e-4, 10, 20, 1, 20, "Option"};
    switch (a) {
        case Art::Devisen:
            return devisen;
        case Art::Index:
            return index;
        case Art::Future:
            return future;
        case Art::Option:
            return option;
        case Art::Aktie:
            break;
    }
    return aktie;
}

std::string gross(const std::string& s) {
    std::string g = s;
    for (char& c : g) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return g;
}

// The symbol's root: its letters, digits and "-" up to the first other character.
std::string wurzel(const std::string& symbol) {
    std::size_t ende = 0;
    while (ende < symbol.size() &&
           (std::isalnum(static_cast<unsigned char>(symbol[ende])) || symbol[ende] == '-'))
        ++ende;
    return gross(symbol.substr(0, ende));
}

// The first two different currency codes of the symbol ("EUR.JPY",
// "USD|CASH|HKD", "EURUSD") as base and quote.
bool devisenpaar(const std::string& symbol, const Waehrung*& basis, const Waehrung*& gegen) {
    const std::string g = gross(symbol);
    const Waehrung* paar[2] = {nullptr, nullptr};
    int n = 0;
    for (std::size_t i = 0; i + 3 <= g.size() && n < 2;) {
        const Waehrung* w = FindeWaehrung(std::string_view(g).substr(i, 3));
        if (!w) {
            ++i;
            continue;
        }
        if (n == 0 || w != paar[0]) paar[n++] = w;
        i += 3;
    }
    if (n < 2) return false;
    basis = paar[0];
    gegen = paar[1];
    return true;
}

// Headlines that fit the instrument's kind.
const char* const kAktienmeldungen[] = {
    "Quartalszahlen über den Erwartungen", "Analyst hebt Kursziel an", "Analyst senkt Kursziel",
    "Hohe Umsätze im Handelsverlauf",      "Unternehmen bestätigt Prognose", "Gerüchte um Übernahme",
    "Kurs erreicht Tageshoch",             "Kurs fällt auf Tagestief",
};
const char* const kIndexmeldungen[] = {
    "Breite Käufe in fast allen Sektoren", "Gewinnmitnahmen nach starkem Wochenbeginn",
    "Index erreicht Wochenhoch",           "Konjunkturdaten drücken die Stimmung",
    "Versicherer stützen den Markt",       "Marktbreite dreht ins Negative",
};
const char* const kDevisenmeldungen[] = {
    "Notenbank lässt den Leitzins unverändert", "Inflationsdaten über den Erwartungen",
    "Arbeitsmarktbericht bewegt den Kurs",      "Händler sichern sich vor der Zinsentscheidung ab",
    "Handelsbilanz überrascht",                 "Ruhiger Handel vor dem Wochenende",
};
const char* const kFuturemeldungen[] = {
    "Rollverlauf: Umsätze wechseln in den nächsten Kontrakt", "Offene Kontrakte steigen",
    "Basis zum Kassamarkt weitet sich aus",                   "Hohes Volumen zur Eröffnung",
    "Verfall rückt näher",
};
const char* const kOptionsmeldungen[] = {
    "Implizite Volatilität steigt", "Hohe Umsätze in Kaufoptionen", "Absicherung mit Verkaufsoptionen gefragt",
    "Volatilität fällt nach Zahlen",
};

}  // namespace

namespace {
// One walk of a middle price: its level, volatility and noise; a price is a
// product of them (a currency pair: base over quote, each with its anchor).
struct Gang {
    double niveau = 0;
    double sigma = 0;
    std::uint64_t h = 0;
    int exponent = 1;
};
}  // namespace

struct Markt::Profil {
    std::string schluessel;
    std::uint64_t h = 0;  // the instrument's own: its events, sizes and book
    Art art = Art::Aktie;
    double tick = 0;
    const Artdaten* daten = nullptr;
    std::array<Gang, 6> gaenge{};
    int anzahl = 0;
    double carry = 0;      // a future over its underlying, per year up to its expiry
    bool nurWert = false;  // the TICK index: trades of size 0 at its value only
    double rate = 0;       // events a second
    std::string anzeige;   // the name in headlines
    std::string langname;
};

struct Markt::Roh {
    std::int64_t zeitMs = 0;
    bool handel = false;
    std::uint64_t h = 0;
};

MarktEinstellungen MarktEinstellungen::ausUmgebung() {
    MarktEinstellungen e;
    leseUmgebungszahl("VQX_SIM_SEED", e.seed);
    double r = 0;
    if (leseUmgebungszahl("VQX_SIM_RATE", r) && std::isfinite(r) && r > 0) e.rate = r;
    double n = 0;
    if (leseUmgebungszahl("VQX_SIM_NEWS_RATE", n) && std::isfinite(n) && n >= 0)
        e.nachrichtenProStunde = n;
    return e;
}

Markt::Markt(MarktEinstellungen e) : einstellungen_(e) {
    if (!(einstellungen_.rate >= 0.01)) einstellungen_.rate = 0.01;
    if (einstellungen_.rate > 1000) einstellungen_.rate = 1000;
    if (!(einstellungen_.nachrichtenProStunde >= 0)) einstellungen_.nachrichtenProStunde = 0;
    if (einstellungen_.nachrichtenProStunde > 3600) einstellungen_.nachrichtenProStunde = 3600;
}

double Markt::tickgroesse(Art art) { return artdaten(art).tick; }

Markt::Profil Markt::profil(const Instrument& i) const {
    Profil p;
    p.schluessel = i.symbol;
    p.schluessel += '\x1f';
    p.schluessel += static_cast<char>('0' + static_cast<int>(i.art));
    p.h = hv(einstellungen_.seed, static_cast<std::int64_t>(fnv(p.schluessel)));
    p.art = i.art;
    p.daten = &artdaten(i.art);
    p.tick = p.daten->tick;
    p.rate = einstellungen_.rate;
    for (const auto& [symbol, rate] : einstellungen_.eigeneRaten)
        if (symbol == i.symbol) p.rate = std::clamp(std::isfinite(rate) ? rate : 0.0, 0.0001, 1000.0);
    p.anzeige = i.muster.empty() ? wurzel(i.symbol) : i.muster;
    if (p.anzeige.empty()) p.anzeige = i.symbol;
    auto gang = [&](const std::string& name, double niveau, double sigma, double streuung, int exponent) {
        Gang g;
        g.h = hv(einstellungen_.seed, static_cast<std::int64_t>(fnv("Muster\x1f" + name)));
        g.niveau = niveau * std::exp(streuung * (gleich(hv(g.h, 'L')) - 0.5));
        g.sigma = sigma;
        g.exponent = exponent;
        p.gaenge[static_cast<std::size_t>(p.anzahl++)] = g;
    };

    const Waehrung *basis = nullptr, *gegen = nullptr;
    if (i.art == Art::Devisen && devisenpaar(i.symbol, basis, gegen)) {
        // Each currency's value in dollars (through its anchor): a cross is
        // always the quotient of its legs, a peg stays in its band.
        double nominal = 1;
        for (const auto& [w, exponent] : {std::pair{basis, 1}, std::pair{gegen, -1}}) {
            for (const Waehrung* c = w; c && c->anker; c = FindeWaehrung(c->anker)) {
                gang(std::string("Waehrung\x1f") + c->code, c->kurs, c->sigma, c->streuung, exponent);
                nominal *= exponent > 0 ? c->kurs : 1 / c->kurs;
            }
        }
        // Four to five places whatever the magnitude: 1.0850, 7.8100, 161.25.
        p.tick = 0.00005 * std::pow(10.0, std::max(0.0, std::floor(std::log10(nominal))));
        p.anzeige = std::string(basis->code) + "/" + gegen->code;
        return p;
    }

    // A sample entry of this kind, or a future on a sample index or share.
    const Musterwert* m = FindeMusterwert(p.anzeige);
    const bool selbst = m && m->art == i.art;
    const bool futureAuf = m && i.art == Art::Future && (m->art == Art::Index || m->art == Art::Aktie) && !m->nurWert;
    if (selbst || futureAuf) {
        const Musterwert* weg = m;
        if (selbst && m->basis)
            if (const Musterwert* b = FindeMusterwert(m->basis)) weg = b;
        const Artdaten& wegdaten = artdaten(weg->art);
        gang(weg->name, weg->niveau, wegdaten.sigma, 0.1, 1);
        if (weg != m || futureAuf) p.carry = 0.03;
        if (selbst)
            p.tick = m->tick > 0 ? m->tick : p.daten->tick;
        else
            p.tick = m->futureTick > 0 ? m->futureTick : p.daten->tick;
        p.nurWert = m->nurWert;
        if (m->langname) p.langname = futureAuf ? std::string(m->langname) + "-Future" : m->langname;
        return p;
    }

    // Any other name: its kind's level, a third up or down with the seed.
    Gang g;
    g.h = p.h;
    g.niveau = p.daten->niveau * std::exp(0.7 * (gleich(hv(p.h, 'L')) - 0.5));
    g.sigma = p.daten->sigma;
    p.gaenge[0] = g;
    p.anzahl = 1;
    return p;
}

std::shared_ptr<const Markt::Profil> Markt::profilZu(const Instrument& i) const {
    std::string schluessel = i.symbol;
    schluessel += '\x1f';
    schluessel += static_cast<char>('0' + static_cast<int>(i.art));
    schluessel += '\x1f';
    schluessel += i.muster;
    if (auto it = profile_.find(schluessel); it != profile_.end()) return it->second;
    if (profile_.size() >= 4096) profile_.clear();
    auto p = std::make_shared<const Profil>(profil(i));
    profile_.emplace(std::move(schluessel), p);
    return p;
}

bool Markt::nurWert(const Instrument& i) const { return profilZu(i)->nurWert; }

// The events of one second: floor(rate) of them, one more with the chance of
// the rate's fraction, spread over the second at distinct milliseconds.
void Markt::sekunde(const Profil& p, std::int64_t s, std::vector<Roh>& aus) const {
    double r = p.rate;
    int n = static_cast<int>(std::floor(r));
    if (gleich(hv(p.h, 'N', s)) < r - n) ++n;
    if (n <= 0) return;
    std::int64_t schritt = 1000 / n;
    for (int j = 0; j < n; ++j) {
        std::uint64_t h = hv(p.h, 'E', s, j);
        std::int64_t versatz =
            j * schritt + static_cast<std::int64_t>(gleich(h) * static_cast<double>(schritt));
        aus.push_back(Roh{s * 1000 + versatz, p.nurWert || gleich(hv(h, 'T')) < 0.4, h});
    }
}

namespace {

// A sum of ten piecewise linear noises with periods 1 s, 4 s, ... 4^9 s,
// each weighted with the square root of its period, which walks like a
// random walk at every scale up to a few days and stays near its level
// beyond.
double rauschen(std::uint64_t h, std::int64_t zeitMs) {
    double x = 0;
    std::int64_t periode = 1000;
    for (int k = 0; k < 10; ++k, periode *= 4) {
        std::int64_t i = teileAb(zeitMs, periode);
        double f = static_cast<double>(zeitMs - i * periode) / static_cast<double>(periode);
        double g0 = 2 * gleich(hv(h, 'W', k, i)) - 1;
        double g1 = 2 * gleich(hv(h, 'W', k, i + 1)) - 1;
        x += static_cast<double>(1 << k) * (g0 + (g1 - g0) * f);
    }
    return x;
}

// The TICK index: advancing minus declining issues, a count that swings
// around zero within minutes and reaches about ±2000 at its extremes.
double umNull(std::uint64_t h, std::int64_t zeitMs) {
    static constexpr double gewicht[] = {0.15, 0.25, 0.35, 0.45, 0.35, 0.25};
    double x = 0, summe = 0;
    std::int64_t periode = 1000;
    for (std::size_t k = 0; k < std::size(gewicht); ++k, periode *= 4) {
        std::int64_t i = teileAb(zeitMs, periode);
        double f = static_cast<double>(zeitMs - i * periode) / static_cast<double>(periode);
        double g0 = 2 * gleich(hv(h, 'B', static_cast<std::int64_t>(k), i)) - 1;
        double g1 = 2 * gleich(hv(h, 'B', static_cast<std::int64_t>(k), i + 1)) - 1;
        x += gewicht[k] * (g0 + (g1 - g0) * f);
        summe += gewicht[k];
    }
    return std::round(2000.0 * x / summe);
}

}  // namespace

// Middle price: the product of the walks' levels and the exponential of
// their noises, a future's with the carry left to its expiry.
double Markt::mitte(const Profil& p, std::int64_t zeitMs) const {
    if (p.nurWert) return umNull(p.gaenge[0].h, zeitMs);
    double m = 1, x = 0;
    for (int k = 0; k < p.anzahl; ++k) {
        const Gang& g = p.gaenge[static_cast<std::size_t>(k)];
        m *= g.exponent > 0 ? g.niveau : 1 / g.niveau;
        x += g.exponent * g.sigma * rauschen(g.h, zeitMs);
    }
    m *= std::exp(x);
    if (p.carry != 0) m *= 1 + p.carry * JahreBisVerfall(zeitMs);
    return m;
}

namespace {

struct Stufen {
    std::int64_t geld;
    std::int64_t brief;
};

}  // namespace

static Stufen stufenAus(double mitteInTicks, std::uint64_t h) {
    auto n = static_cast<std::int64_t>(std::floor(mitteInTicks));
    std::int64_t a = gleich(hv(h, 1)) < 0.25 ? 1 : 0;
    std::int64_t b = gleich(hv(h, 2)) < 0.25 ? 1 : 0;
    Stufen s;
    s.geld = std::max<std::int64_t>(1, n - a);
    s.brief = std::max(s.geld + 1, n + 1 + b);
    return s;
}

static double zeilengroesse(const Markt::Profil& p, int seite, std::int64_t stufe,
                            std::int64_t takt);

Kurs Markt::kursAus(const Profil& p, const Roh& r) const {
    Stufen st = stufenAus(mitte(p, r.zeitMs) / p.tick, r.h);
    std::int64_t takt = teileAb(r.zeitMs, kTiefenTakt);
    Kurs k;
    k.geld = runde(static_cast<double>(st.geld) * p.tick);
    k.brief = runde(static_cast<double>(st.brief) * p.tick);
    k.geldGroesse =
        zeilengroesse(p, 1, st.geld, takt) + p.daten->kursLos * static_cast<double>(hv(r.h, 3) % 3);
    k.briefGroesse = zeilengroesse(p, 0, st.brief, takt) +
                     p.daten->kursLos * static_cast<double>(hv(r.h, 6) % 3);
    return k;
}

static double zeilengroesse(const Markt::Profil& p, int seite, std::int64_t stufe,
                            std::int64_t takt) {
    std::uint64_t h = hv(p.h, 'Z', seite, stufe, takt);
    return p.daten->kursLos *
           static_cast<double>(1 + h % static_cast<std::uint64_t>(p.daten->kursMax));
}

static double handelsgroesse(const Markt::Profil& p, std::uint64_t h) {
    if (p.nurWert) return 0;
    return p.daten->handelLos *
           static_cast<double>(1 + hv(h, 5) % static_cast<std::uint64_t>(p.daten->handelMax));
}

Ereignis Markt::handelAus(const Profil& p, const Roh& r, const Kurs& k) const {
    Ereignis e;
    e.zeitMs = r.zeitMs;
    e.art = Ereignisart::Handel;
    if (p.nurWert)
        e.preis = runde(std::round(mitte(p, r.zeitMs) / p.tick) * p.tick);
    else
        e.preis = gleich(hv(r.h, 4)) < 0.5 ? k.brief : k.geld;
    e.groesse = handelsgroesse(p, r.h);
    e.kurs = k;
    return e;
}

std::optional<Markt::Roh> Markt::letzterRoh(const Profil& p, std::int64_t zeitMs,
                                            bool handel) const {
    std::vector<Roh> puffer;
    std::int64_t s0 = teileAb(zeitMs, 1000);
    for (std::int64_t s = s0; s > s0 - 3600; --s) {
        puffer.clear();
        sekunde(p, s, puffer);
        for (auto it = puffer.rbegin(); it != puffer.rend(); ++it)
            if (it->zeitMs <= zeitMs && it->handel == handel) return *it;
    }
    return std::nullopt;
}

// The quote event in force at a moment; after an hour without one (only at
// the lowest rates) a stand-in event at the start of the hour.
static Markt::Roh kursRohOderErsatz(const std::optional<Markt::Roh>& r, const Markt::Profil& p,
                                    std::int64_t zeitMs) {
    if (r) return *r;
    std::int64_t t = teileAb(zeitMs, 3600000) * 3600000;
    return Markt::Roh{t, false, hv(p.h, 'F', t)};
}

// The quote in force; a value without quotes has none (all 0).
Kurs Markt::kursVor(const Profil& p, std::int64_t zeitMs) const {
    if (p.nurWert) return {};
    return kursAus(p, kursRohOderErsatz(letzterRoh(p, zeitMs, false), p, zeitMs));
}

Kurs Markt::kurs(const Instrument& i, std::int64_t zeitMs) const {
    const auto pp = profilZu(i);
    return kursVor(*pp, zeitMs);
}

std::optional<Ereignis> Markt::letzterHandel(const Instrument& i, std::int64_t zeitMs) const {
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    auto r = letzterRoh(p, zeitMs, true);
    if (!r) return std::nullopt;
    return handelAus(p, *r, kursVor(p, r->zeitMs));
}

std::vector<Ereignis> Markt::ereignisse(const Instrument& i, std::int64_t vonMs,
                                        std::int64_t bisMs) const {
    std::vector<Ereignis> aus;
    if (bisMs <= vonMs) return aus;
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    // The quote in force as kursVor gives it at a moment; the second of its
    // event (INT64_MIN: the stand-in of the hour `ersatzStunde`). A trade
    // gets the quote kursVor gives at its own moment, whatever the window:
    // where the last quote event lies an hour back (a quiet title), that is
    // its hour's stand-in, not the one of the window's start.
    Kurs k;
    std::int64_t kursSek = INT64_MIN, ersatzStunde = 0;
    const auto stand = [&](std::int64_t zeitMs) {
        if (p.nurWert) return;
        const auto roh = letzterRoh(p, zeitMs, false);
        kursSek = roh ? teileAb(roh->zeitMs, 1000) : INT64_MIN;
        ersatzStunde = teileAb(zeitMs, 3600000);
        k = kursAus(p, kursRohOderErsatz(roh, p, zeitMs));
    };
    stand(vonMs);
    std::vector<Roh> puffer;
    for (std::int64_t s = teileAb(vonMs, 1000), ende = teileAb(bisMs, 1000); s <= ende; ++s) {
        puffer.clear();
        sekunde(p, s, puffer);
        for (const Roh& r : puffer) {
            if (r.zeitMs <= vonMs || r.zeitMs > bisMs) continue;
            if (r.handel) {
                if (!p.nurWert && (kursSek == INT64_MIN ? teileAb(r.zeitMs, 3600000) != ersatzStunde
                                                        : kursSek <= s - 3600))
                    stand(r.zeitMs);
                aus.push_back(handelAus(p, r, k));
            } else {
                k = kursAus(p, r);
                kursSek = s;
                Ereignis e;
                e.zeitMs = r.zeitMs;
                e.art = Ereignisart::Kurs;
                e.kurs = k;
                aus.push_back(e);
            }
        }
    }
    return aus;
}

Tiefe Markt::tiefeAus(const Profil& p, const Roh& r, int zeilen) const {
    Tiefe t;
    Kurs k = kursAus(p, r);
    Stufen st = stufenAus(mitte(p, r.zeitMs) / p.tick, r.h);
    std::int64_t takt = teileAb(r.zeitMs, kTiefenTakt);
    zeilen = std::clamp(zeilen, 0, 10);
    for (int seite = 0; seite < 2; ++seite) {
        double u = gleich(hv(p.h, 'R', seite, takt));
        int anzahl = std::min(zeilen, u < 0.08 ? 8 : (u < 0.2 ? 9 : 10));
        auto& liste = seite == 0 ? t.brief : t.geld;
        for (int pos = 0; pos < anzahl; ++pos) {
            std::int64_t stufe = seite == 0 ? st.brief + pos : st.geld - pos;
            if (stufe < 1) break;
            Tiefenzeile z;
            z.preis = runde(static_cast<double>(stufe) * p.tick);
            if (pos == 0)
                z.groesse = seite == 0 ? k.briefGroesse : k.geldGroesse;
            else
                z.groesse = zeilengroesse(p, seite == 0 ? 0 : 1, stufe, takt);
            liste.push_back(z);
        }
    }
    return t;
}

Tiefe Markt::tiefe(const Instrument& i, std::int64_t zeitMs, int zeilen) const {
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    if (p.nurWert) return {};
    return tiefeAus(p, kursRohOderErsatz(letzterRoh(p, zeitMs, false), p, zeitMs), zeilen);
}

// The trade sizes of one second. Sizes are whole lots, so every sum of
// them is exact and the same in any order: a running sum equals a fresh one.
double Markt::sekundenvolumen(const Profil& p, std::int64_t s, std::vector<Roh>& puffer) const {
    puffer.clear();
    sekunde(p, s, puffer);
    volumenarbeit_ += 1 + puffer.size();
    double v = 0;
    for (const Roh& r : puffer)
        if (r.handel) v += handelsgroesse(p, r.h);
    return v;
}

// The running sum of the moment's day that lies closest before it. One far
// behind is copied, not moved, so a walk that still needs it keeps it: a
// stream and a history walk of the same day each go on with their own. One
// being readied in pieces goes on itself.
Markt::Tageslauf& Markt::tageslauf(const Profil& p, std::int64_t zeitMs,
                                   std::int64_t versatzMs) const {
    const std::int64_t sek = teileAb(zeitMs, 1000);
    if (laeufe_.size() >= 4096) laeufe_.clear();
    auto& liste = laeufe_[p.schluessel];
    Tageslauf* bester = nullptr;
    for (auto& l : liste)
        if (l.versatzMs == versatzMs && l.anfangMs <= zeitMs && zeitMs < l.endeMs && l.sek <= sek &&
            (!bester || l.sek > bester->sek))
            bester = &l;
    constexpr std::int64_t Nah = 60;  // seconds
    if (!bester || (sek - bester->sek > Nah && !bester->unfertig)) {
        Tageslauf anfang;
        if (bester) {
            anfang = *bester;
        } else {
            // The clock's day of the moment, as a stamp of that clock (whole
            // seconds) names it.
            const double tag = std::floor(oleAusUnix(teileAb(zeitMs + versatzMs, 1000)));
            anfang.versatzMs = versatzMs;
            anfang.anfangMs = unixAusOle(tag) * 1000 - versatzMs;
            anfang.endeMs = unixAusOle(tag + 1) * 1000 - versatzMs;
            anfang.sek = teileAb(anfang.anfangMs, 1000);
            if (anfang.anfangMs != anfang.sek * 1000) {
                std::vector<Roh> puffer;
                sekunde(p, anfang.sek, puffer);
                volumenarbeit_ += 1 + puffer.size();
                for (const Roh& r : puffer)
                    if (r.handel && r.zeitMs < anfang.anfangMs)
                        anfang.summe -= handelsgroesse(p, r.h);
            }
            anfang.stundeGanz = anfang.sek % 3600 == 0;
        }
        constexpr std::size_t Hoechstens = 4;
        if (liste.size() < Hoechstens) {
            bester = &liste.emplace_back();
        } else {
            bester = &*std::min_element(liste.begin(), liste.end(),
                                        [](const Tageslauf& a, const Tageslauf& b) {
                                            return a.benutzt < b.benutzt;
                                        });
        }
        *bester = std::move(anfang);
    }
    bester->benutzt = ++laufzaehler_;
    return *bester;
}

// Moves a running sum up to the second bisS (not included): whole cached
// hours at once, other seconds one by one. With `arbeit`, stops once that
// many events are looked at; false then.
bool Markt::fuehreFort(const Profil& p, Tageslauf& l, std::int64_t bisS,
                       std::int64_t* arbeit) const {
    auto& stunden = stunden_[p.schluessel];
    std::vector<Roh> puffer;
    while (l.sek < bisS) {
        if (l.sek % 3600 == 0 && l.sek + 3600 <= bisS) {
            if (auto it = stunden.find(l.sek / 3600); it != stunden.end()) {
                l.summe += it->second;
                l.sek += 3600;
                l.stunde = 0;
                l.stundeGanz = true;
                continue;
            }
        }
        if (arbeit && *arbeit <= 0) {
            l.unfertig = true;
            return false;
        }
        double v = 0;
        if (l.sek == l.handelssekunde) {
            for (const auto& h : l.handel) v += h.second;
        } else {
            const std::uint64_t vorher = volumenarbeit_;
            v = sekundenvolumen(p, l.sek, puffer);
            if (arbeit) *arbeit -= static_cast<std::int64_t>(volumenarbeit_ - vorher);
        }
        l.summe += v;
        l.stunde += v;
        ++l.sek;
        if (l.sek % 3600 == 0) {
            if (l.stundeGanz) stunden.emplace(l.sek / 3600 - 1, l.stunde);
            l.stunde = 0;
            l.stundeGanz = true;
        }
    }
    l.unfertig = false;
    return true;
}

double Markt::tagesvolumen(const Instrument& i, std::int64_t zeitMs,
                           std::int64_t uhrVersatzMs) const {
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    if (p.nurWert) return 0;
    const std::int64_t sek = teileAb(zeitMs, 1000);
    Tageslauf& l = tageslauf(p, zeitMs, uhrVersatzMs);
    fuehreFort(p, l, sek, nullptr);
    if (l.handelssekunde != sek) {
        std::vector<Roh> puffer;
        sekunde(p, sek, puffer);
        volumenarbeit_ += 1 + puffer.size();
        l.handel.clear();
        for (const Roh& r : puffer)
            if (r.handel) l.handel.emplace_back(r.zeitMs, handelsgroesse(p, r.h));
        l.handelssekunde = sek;
    }
    double v = l.summe;
    for (const auto& [zeit, groesse] : l.handel)
        if (zeit <= zeitMs) v += groesse;
    return v;
}

bool Markt::bereiteTagesvolumen(const Instrument& i, std::int64_t zeitMs, std::int64_t& arbeit,
                                std::int64_t uhrVersatzMs) const {
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    if (p.nurWert) return true;
    return fuehreFort(p, tageslauf(p, zeitMs, uhrVersatzMs), teileAb(zeitMs, 1000), &arbeit);
}

std::vector<Balken> Markt::sekundenbalken(const Instrument& i, Balkenart art, std::int64_t vonS,
                                          std::int64_t bisS) const {
    std::vector<Balken> aus;
    if (bisS <= vonS) return aus;
    const std::int64_t vonMs = vonS * 1000 - 1;
    auto liste = ereignisse(i, vonMs, bisS * 1000 - 1);

    if (art == Balkenart::Handel) {
        double summePV = 0;
        for (const Ereignis& e : liste) {
            if (e.art != Ereignisart::Handel) continue;
            std::int64_t s = teileAb(e.zeitMs, 1000);
            if (aus.empty() || aus.back().zeit != s) {
                if (!aus.empty() && aus.back().volumen > 0)
                    aus.back().wap = summePV / aus.back().volumen;
                Balken b;
                b.zeit = s;
                b.eroeffnung = b.hoch = b.tief = b.schluss = e.preis;
                aus.push_back(b);
                summePV = 0;
            }
            Balken& b = aus.back();
            b.hoch = std::max(b.hoch, e.preis);
            b.tief = std::min(b.tief, e.preis);
            b.schluss = e.preis;
            b.volumen += e.groesse;
            b.anzahl += 1;
            summePV += e.preis * e.groesse;
        }
        if (!aus.empty() && aus.back().volumen > 0) aus.back().wap = summePV / aus.back().volumen;
        return aus;
    }

    auto wert = [art](const Kurs& k) { return art == Balkenart::Geld ? k.geld : k.brief; };
    double v = wert(kurs(i, vonMs));
    std::size_t n = 0;
    for (std::int64_t s = vonS; s < bisS; ++s) {
        Balken b;
        b.zeit = s;
        b.eroeffnung = b.hoch = b.tief = b.schluss = v;
        for (; n < liste.size() && liste[n].zeitMs < (s + 1) * 1000; ++n) {
            if (liste[n].art != Ereignisart::Kurs) continue;
            v = wert(liste[n].kurs);
            b.hoch = std::max(b.hoch, v);
            b.tief = std::min(b.tief, v);
            b.schluss = v;
            b.anzahl += 1;
        }
        b.wap = b.schluss;
        aus.push_back(b);
    }
    return aus;
}

std::vector<Nachricht> Markt::nachrichten(const Instrument& i, std::int64_t vonMs,
                                          std::int64_t bisMs) const {
    std::vector<Nachricht> aus;
    if (bisMs <= vonMs) return aus;
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    // Headlines of the instrument's kind: no quarterly figures for a currency.
    std::span<const char* const> ueberschriften = kAktienmeldungen;
    switch (p.nurWert ? Art::Index : p.art) {
        case Art::Index: ueberschriften = kIndexmeldungen; break;
        case Art::Devisen: ueberschriften = kDevisenmeldungen; break;
        case Art::Future: ueberschriften = kFuturemeldungen; break;
        case Art::Option: ueberschriften = kOptionsmeldungen; break;
        case Art::Aktie: break;
    }
    // Per minute as many items as the rate gives, one more with the chance of
    // its fraction, each in its own slice of the minute (as with the events).
    const double proMinute = einstellungen_.nachrichtenProStunde / 60.0;
    for (std::int64_t m = teileAb(vonMs, 60000), ende = teileAb(bisMs, 60000); m <= ende; ++m) {
        int anzahl = static_cast<int>(std::floor(proMinute));
        if (gleich(hv(p.h, 'M', m)) < proMinute - anzahl) ++anzahl;
        if (anzahl <= 0) continue;
        const std::int64_t scheibe = 60000 / anzahl;
        for (int j = 0; j < anzahl; ++j) {
            const std::uint64_t h = hv(p.h, 'M', m, j);
            const std::int64_t zeit =
                m * 60000 + j * scheibe + static_cast<std::int64_t>(hv(h, 1) % scheibe);
            if (zeit <= vonMs || zeit > bisMs) continue;
            Nachricht n;
            n.zeitMs = zeit;
            n.ueberschrift = i.symbol + ": " + ueberschriften[hv(h, 2) % ueberschriften.size()];
            n.text = n.ueberschrift + ". Simulierte Meldung Nr. " +
                     std::to_string((m * 60 + j) % 1000000) + ".";
            aus.push_back(std::move(n));
        }
    }
    return aus;
}

Stammdaten Markt::stammdaten(const Instrument& i) const {
    const auto pp = profilZu(i);
    const Profil& p = *pp;
    Stammdaten d;
    d.name = p.langname.empty() ? gross(i.symbol) + " " + p.daten->namenszusatz : p.langname;
    d.tickgroesse = p.tick;
    d.kennung = 10000000 + static_cast<std::int64_t>(hv(p.h, 'K') % 890000000ULL);
    return d;
}

}  // namespace vqx::simfeed
