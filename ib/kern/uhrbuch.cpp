#include "ib/kern/uhrbuch.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <tuple>

#include "platform/dateien.h"
#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

bool vor(const Tickdatensatz& a, const Tickdatensatz& b) {
    return std::tie(a.Zeitpunkt, a.Kurs, a.Volumen) < std::tie(b.Zeitpunkt, b.Kurs, b.Volumen);
}

bool gleich(const Tickdatensatz& a, const Tickdatensatz& b) {
    return std::abs(a.Zeitpunkt - b.Zeitpunkt) <= NahtstellenToleranz && a.Kurs == b.Kurs && a.Volumen == b.Volumen;
}

// Inside a span as the merge takes it: up to its exact end, from its start
// less `vorn` (the tolerance TeileNachUhren takes at a start, by which it
// then moves the merge's span). A stamp a hair past a span's end is outside
// for both: read as inside here, the merge would keep it and it went in again.
bool in(std::span<const Zeitspanne> spannen, double z, double vorn) {
    return std::any_of(spannen.begin(), spannen.end(),
                       [z, vorn](const Zeitspanne& s) { return z >= s.von - vorn && z <= s.bis; });
}

// The stamp `mal` reaches before `z`, counted as instants: across the night
// the clocks go forward, a stamp's number lies an hour further from the
// stamps before than the seconds between them. In the hour the clocks go
// back, no later than by its number (the book keeps more, never less).
double vorDerReichweite(double z, int mal) {
    const double sekunden = mal * Uhrbuch::Reichweite * 86400.0;
    return std::min(z - mal * Uhrbuch::Reichweite, oleVerschoben(z, -sekunden, Faltung::Frueher));
}

}  // namespace

std::vector<bool> Uhrbuch::inTwsSekunden(std::span<const Tickdatensatz> gespeichert) const {
    std::vector<bool> r(gespeichert.size(), false);
    if (saetze_.empty()) return r;
    std::vector<bool> vergeben(saetze_.size(), false);
    for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        const Tickdatensatz& s = gespeichert[i];
        auto it = std::lower_bound(saetze_.begin(), saetze_.end(), s.Zeitpunkt - NahtstellenToleranz,
                                   [](const Tickdatensatz& a, double z) { return a.Zeitpunkt < z; });
        for (; it != saetze_.end() && it->Zeitpunkt <= s.Zeitpunkt + NahtstellenToleranz; ++it) {
            const auto k = static_cast<std::size_t>(it - saetze_.begin());
            if (!vergeben[k] && gleich(*it, s)) {
                vergeben[k] = true;
                r[i] = true;
                break;
            }
        }
    }
    return r;
}

void Uhrbuch::nachMerge(std::span<const Zeitspanne> spannen, std::span<const Tickdatensatz> bleiben,
                        std::span<const Tickdatensatz> historie) {
    std::vector<Tickdatensatz> neu;
    neu.reserve(saetze_.size() + bleiben.size() + historie.size());
    double alteErste = 0;  // the earliest record the book held that this merge did not replace
    for (const auto& s : saetze_)
        if (!in(spannen, s.Zeitpunkt, 0)) {
            if (neu.empty()) alteErste = s.Zeitpunkt;
            neu.push_back(s);
        }
    neu.insert(neu.end(), bleiben.begin(), bleiben.end());
    // History's first stamp: a stop may leave its gap open, and the next
    // back-fill then begins at that start again.
    double anfang = 0;
    if (!historie.empty()) {
        const double ab = vorDerReichweite(historie.back().Zeitpunkt, 1);
        anfang = historie.front().Zeitpunkt;
        for (const auto& s : historie)
            if (s.Zeitpunkt >= ab || s.Zeitpunkt <= anfang + Reichweite) neu.push_back(s);
    }
    std::sort(neu.begin(), neu.end(), vor);
    if (neu.size() > HoechsteSaetze) neu.erase(neu.begin(), neu.end() - static_cast<std::ptrdiff_t>(HoechsteSaetze));
    // What lies further back than a later back-fill can reach goes; but what
    // an earlier merge noted stays until a merge replaces it: a stop may have
    // left the gap before that history open (its title or price kind not
    // done), and a later merge over other seconds (an outage's window) does
    // not close it: the next start's back-fill begins there again.
    if (!neu.empty()) {
        double ab = vorDerReichweite(neu.back().Zeitpunkt, 2);
        if (anfang > 0) ab = std::min(ab, vorDerReichweite(anfang, 1));
        if (alteErste > 0) ab = std::min(ab, alteErste);
        neu.erase(neu.begin(), std::find_if(neu.begin(), neu.end(), [ab](const auto& s) { return s.Zeitpunkt >= ab; }));
    }
    saetze_ = std::move(neu);
}

Uhrbuch Uhrbuch::mitVorgemerkter(std::span<const Tickdatensatz> historie) const {
    Uhrbuch r = *this;
    r.nachMerge({}, {}, historie);
    return r;
}

std::optional<Uhrbuch> Uhrbuch::aus(std::vector<Tickdatensatz> saetze) {
    if (saetze.size() > HoechsteSaetze) return std::nullopt;
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        const Tickdatensatz& s = saetze[i];
        if (!std::isfinite(s.Zeitpunkt) || !std::isfinite(s.Kurs) || !std::isfinite(s.Volumen)) return std::nullopt;
        if (i > 0 && vor(s, saetze[i - 1])) return std::nullopt;
    }
    Uhrbuch r;
    r.saetze_ = std::move(saetze);
    return r;
}

namespace {

constexpr std::string_view UhrbuchKennung = "VQXUHRBUCH1\n";
// A tick file's name is far shorter; a longer one is no side record's.
constexpr std::size_t HoechsterName = 1024;

void haengeAn(std::string& b, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

std::uint32_t liesZahl(std::string_view b, std::size_t pos) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(b[pos + static_cast<std::size_t>(i)]);
    return n;
}

// FNV-1a, 64 bits.
std::uint64_t pruefsumme(std::string_view b) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : b) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

std::string Uhrbuchpfad(const std::string& tickpfad) { return tickpfad + ".vqxuhrbuch"; }

std::size_t HoechsteUhrbuchBytes() {
    return UhrbuchKennung.size() + 4 + HoechsterName + 4 + Uhrbuch::HoechsteSaetze * SatzLaenge + 8;
}

std::string UhrbuchBytes(const Uhrbuch& buch, std::string_view dateiname) {
    std::string b(UhrbuchKennung);
    haengeAn(b, static_cast<std::uint32_t>(dateiname.size()));
    b.append(dateiname);
    haengeAn(b, static_cast<std::uint32_t>(buch.saetze().size()));
    for (const Tickdatensatz& s : buch.saetze()) {
        const auto bytes = s.alsBytes();
        b.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::uint64_t summe = pruefsumme(b);
    haengeAn(b, static_cast<std::uint32_t>(summe));
    haengeAn(b, static_cast<std::uint32_t>(summe >> 32));
    return b;
}

std::optional<Uhrbuch> UhrbuchAusBytes(std::string_view b, std::string_view dateiname) {
    if (b.size() > HoechsteUhrbuchBytes() || b.size() < UhrbuchKennung.size() + 4 + 4 + 8 ||
        b.substr(0, UhrbuchKennung.size()) != UhrbuchKennung)
        return std::nullopt;
    const std::string_view inhalt = b.substr(0, b.size() - 8);
    const std::uint64_t summe = liesZahl(b, b.size() - 8) | (std::uint64_t{liesZahl(b, b.size() - 4)} << 32);
    if (summe != pruefsumme(inhalt)) return std::nullopt;
    std::size_t pos = UhrbuchKennung.size();
    const std::size_t laenge = liesZahl(inhalt, pos);
    pos += 4;
    if (laenge > HoechsterName || inhalt.size() - pos < laenge + 4) return std::nullopt;
    if (inhalt.substr(pos, laenge) != dateiname) return std::nullopt;
    pos += laenge;
    const std::size_t anzahl = liesZahl(inhalt, pos);
    pos += 4;
    if (anzahl > Uhrbuch::HoechsteSaetze || inhalt.size() - pos != anzahl * SatzLaenge) return std::nullopt;
    std::vector<Tickdatensatz> saetze;
    saetze.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i, pos += SatzLaenge)
        saetze.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt.data() + pos)));
    return Uhrbuch::aus(std::move(saetze));
}

namespace {

std::string dateinameVon(const std::string& pfad) {
    const auto p = pfad.find_last_of('/');
    return p == std::string::npos ? pfad : pfad.substr(p + 1);
}

}  // namespace

bool SchreibeUhrbuch(const std::string& tickpfad, const Uhrbuch& buch, std::string* fehler) {
    const std::string pfad = Uhrbuchpfad(tickpfad);
    if (buch.leer()) {
        if (std::remove(pfad.c_str()) != 0 && errno != ENOENT) {
            if (fehler) *fehler = systemFehlertext(errno);
            return false;
        }
        return true;
    }
    return schreibeAtomar(pfad, UhrbuchBytes(buch, dateinameVon(tickpfad)), fehler);
}

GelesenesUhrbuch LeseUhrbuch(const std::string& tickpfad) {
    GelesenesUhrbuch r;
    const std::string pfad = Uhrbuchpfad(tickpfad);
    errno = 0;
    const auto bytes = leseDatei(pfad, HoechsteUhrbuchBytes());
    if (!bytes) {
        // None is no fault; anything else in its place (one that cannot be
        // read or is too long, a folder, a FIFO, a link loop) is.
        r.unbrauchbar = errno != ENOENT;
        return r;
    }
    if (auto buch = UhrbuchAusBytes(*bytes, dateinameVon(tickpfad)))
        r.buch = std::move(*buch);
    else
        r.unbrauchbar = true;
    return r;
}

Uhrteilung TeileNachUhren(std::span<const Tickdatensatz> gespeichert, const std::vector<bool>& tws,
                          std::span<const Zeitspanne> pcSpannen, std::span<const Zeitspanne> twsSpannen) {
    Uhrteilung r;
    r.spannen.assign(pcSpannen.begin(), pcSpannen.end());
    r.spannen.insert(r.spannen.end(), twsSpannen.begin(), twsSpannen.end());
    // The merge takes a span as it stands, the decision below takes a stamp
    // within the tolerance before its start as inside: a record there is
    // replaced and goes in again, not kept beside its copy.
    for (Zeitspanne& z : r.spannen) z.von -= NahtstellenToleranz;
    // The merge joins overlapping spans, and of a joined span's last second
    // keeps the stored records history does not hold (merge.h): a record
    // that stays there stands already and does not go in again.
    std::vector<Zeitspanne> verbunden;
    for (const Zeitspanne& z : r.spannen)
        if (z.von <= z.bis) verbunden.push_back(z);
    std::sort(verbunden.begin(), verbunden.end(), [](const auto& a, const auto& b) { return a.von < b.von; });
    std::size_t n = 0;
    for (std::size_t i = 1; i < verbunden.size(); ++i) {
        if (verbunden[i].von <= verbunden[n].bis)
            verbunden[n].bis = std::max(verbunden[n].bis, verbunden[i].bis);
        else
            verbunden[++n] = verbunden[i];
    }
    if (!verbunden.empty()) verbunden.resize(n + 1);
    constexpr std::int64_t SekundeMs = 1000;
    const auto imLetztenSchritt = [&](double z) {
        const auto it = std::upper_bound(verbunden.begin(), verbunden.end(), z,
                                         [](double x, const Zeitspanne& s) { return x < s.von; });
        return it != verbunden.begin() && z <= std::prev(it)->bis &&
               NahtStufe(z, SekundeMs) == NahtStufe(std::prev(it)->bis, SekundeMs);
    };
    for (std::size_t i = 0; i < gespeichert.size(); ++i) {
        const Tickdatensatz& s = gespeichert[i];
        if (!in(r.spannen, s.Zeitpunkt, 0)) continue;
        const bool inTws = i < tws.size() && tws[i];
        if (in(inTws ? twsSpannen : pcSpannen, s.Zeitpunkt, NahtstellenToleranz)) continue;
        if (!imLetztenSchritt(s.Zeitpunkt)) r.bleiben.push_back(s);
        if (inTws) r.bleibenTws.push_back(s);
    }
    return r;
}

void MergeMitUhrbuch(Uhrbuch& buch, std::span<const Zeitspanne> spannen, std::span<const Tickdatensatz> bleibenTws,
                     std::span<const Tickdatensatz> historieTws, const std::function<bool()>& merge,
                     const std::function<void(const Uhrbuch&)>& sichere) {
    // Killed after the merge, before the side record followed it, the next
    // start would else read the merge's history in this PC's seconds.
    sichere(buch.mitVorgemerkter(historieTws));
    if (merge()) buch.nachMerge(spannen, bleibenTws, historieTws);
    sichere(buch);
}

}  // namespace vqx
