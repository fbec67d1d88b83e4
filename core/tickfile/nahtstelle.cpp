#include "core/tickfile/nahtstelle.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vqx {
namespace {

constexpr double SekundenJeTag = 86400.0;

std::int64_t millisekunden(double ole) { return std::llround(ole * SekundenJeTag * 1000.0); }

std::int64_t abgerundet(std::int64_t wert, std::int64_t stufe) {
    const std::int64_t q = wert / stufe;
    return (wert % stufe != 0 && wert < 0) ? q - 1 : q;
}

// The step of `ole` at `stufeMs`: two stamps of one trade made by different
// arithmetic fall into one step.
std::int64_t stufeVon(double ole, std::int64_t stufeMs) { return abgerundet(millisekunden(ole), stufeMs); }
std::int64_t sekundeVon(double ole) { return stufeVon(ole, 1000); }

bool gleicherHandelBei(const Tickdatensatz& a, const Tickdatensatz& b, std::int64_t stufeMs) {
    return stufeVon(a.Zeitpunkt, stufeMs) == stufeVon(b.Zeitpunkt, stufeMs) && a.Kurs == b.Kurs &&
           a.Volumen == b.Volumen;
}

}  // namespace

double GanzeSekundeVon(double ole) {
    const double s = ole * SekundenJeTag;
    const double ganz = std::round(s);
    if (std::abs(s - ganz) * 1000.0 < 0.1) return ganz / SekundenJeTag;
    return std::floor(s) / SekundenJeTag;
}

std::string AusgelasseneKopien(const std::string& pfad, std::size_t anzahl) {
    if (anzahl == 1)
        return "Ein Tick für " + pfad + " nicht geschrieben: der Nachtrag hatte ihn schon gespeichert";
    return std::to_string(anzahl) + " Ticks für " + pfad +
           " nicht geschrieben: der Nachtrag hatte sie schon gespeichert";
}

// ---- Historienvergleich

Historienvergleich::Historienvergleich(std::span<const Tickdatensatz> geschrieben, std::int64_t stufeMs,
                                       bool nurMitVolumen)
    : stufeMs_(std::max<std::int64_t>(stufeMs, 1)) {
    const auto zaehlt = [&](const Tickdatensatz& s) { return !nurMitVolumen || s.Volumen > 0; };
    auto it = geschrieben.end();
    while (it != geschrieben.begin() && !zaehlt(*(it - 1))) --it;
    if (it == geschrieben.begin()) return;
    // The last second and the one before: a source sends its last trades
    // again, a trade of the junction's second comes on both roads.
    bisSekunde_ = sekundeVon((it - 1)->Zeitpunkt);
    while (it != geschrieben.begin() && saetze_.size() < HoechsteSaetze) {
        --it;
        if (sekundeVon(it->Zeitpunkt) < bisSekunde_ - 1) break;
        if (zaehlt(*it)) saetze_.push_back(*it);
    }
    std::reverse(saetze_.begin(), saetze_.end());
    genommen_.assign(saetze_.size(), false);
}

bool Historienvergleich::istKopie(const Tickdatensatz& s) {
    if (saetze_.empty()) return false;
    const std::int64_t stufe = stufeVon(s.Zeitpunkt, stufeMs_);
    auto it = std::lower_bound(saetze_.begin(), saetze_.end(), stufe,
                               [this](const Tickdatensatz& h, std::int64_t st) {
                                   return stufeVon(h.Zeitpunkt, stufeMs_) < st;
                               });
    for (; it != saetze_.end() && stufeVon(it->Zeitpunkt, stufeMs_) == stufe; ++it) {
        const auto i = static_cast<std::size_t>(it - saetze_.begin());
        if (!genommen_[i] && gleicherHandelBei(*it, s, stufeMs_)) {
            genommen_[i] = true;
            return true;
        }
    }
    return false;
}

bool Historienvergleich::vorbei(const Tickdatensatz& s) const {
    return sekundeVon(s.Zeitpunkt) > bisSekunde_;
}

// ---- Nahtstelle

Nahtstelle::Nahtstelle(double aufloesung)
    : stufeMs_(std::max<std::int64_t>(1, std::llround(aufloesung * SekundenJeTag * 1000.0))) {}

void Nahtstelle::neuesAbo() {
    quellzeit_ = 0;
    ersterLive_ = 0;
    ersterLiveStufe_ = 0;
    liveDerNaht_.clear();
    liveDerNaht_.shrink_to_fit();
    vergleich_ = {};
    ausgelassen_ = 0;
    meldungFaellig_ = false;
}

void Nahtstelle::setzeQuellzeit(double jetzt) { quellzeit_ = jetzt > 0 ? jetzt : 0; }

std::optional<Zeitspanne> Nahtstelle::fehlt(double historieBis) const {
    if (!liveBegonnen() || !(historieBis > 0)) return std::nullopt;
    if (stufeVon(historieBis, stufeMs_) > ersterLiveStufe_) return std::nullopt;
    return Zeitspanne{historieBis, std::max(historieBis, ersterLive_)};
}

bool Nahtstelle::nimmLive(const Tickdatensatz& s) {
    if (ersterLive_ <= 0) {
        ersterLive_ = s.Zeitpunkt;
        ersterLiveStufe_ = stufeVon(s.Zeitpunkt, stufeMs_);
        liveDerNaht_.push_back(s);
    } else if (liveDerNaht_.size() < HoechsteLiveSaetze && stufeVon(s.Zeitpunkt, stufeMs_) == ersterLiveStufe_) {
        liveDerNaht_.push_back(s);
    }
    if (vergleich_.leer()) return true;
    if (vergleich_.vorbei(s)) {
        vergleich_ = {};
        meldungFaellig_ = ausgelassen_ > 0;
        return true;
    }
    if (!vergleich_.istKopie(s)) return true;
    ++ausgelassen_;
    return false;
}

std::size_t Nahtstelle::nimmAusgelassene() {
    if (!meldungFaellig_) return 0;
    meldungFaellig_ = false;
    return std::exchange(ausgelassen_, 0);
}

std::vector<Tickdatensatz> Nahtstelle::historieVorDerNaht(std::span<const Tickdatensatz> neu) const {
    const double ab = liveAb();
    if (!(ab > 0)) return {neu.begin(), neu.end()};
    const std::int64_t naht = stufeVon(ab, stufeMs_);
    // The junction's own stamp: a trade the stream brought already stands
    // once, the trades of that stamp before it come from here. The stream
    // began within that stamp, so its trades are among the last ones history
    // has of it: each is matched from the back, so a trade before the stream
    // that looks like one of the stream's keeps its place.
    std::vector<bool> desStroms(neu.size(), false);
    std::vector<bool> vergeben(liveDerNaht_.size(), false);
    for (std::size_t k = neu.size(); k-- > 0;) {
        const std::int64_t st = stufeVon(neu[k].Zeitpunkt, stufeMs_);
        if (st > naht) continue;
        if (st < naht) break;
        for (std::size_t i = 0; i < liveDerNaht_.size() && !desStroms[k]; ++i)
            if (!vergeben[i] && gleicherHandelBei(liveDerNaht_[i], neu[k], stufeMs_)) vergeben[i] = desStroms[k] = true;
    }
    std::vector<Tickdatensatz> r;
    r.reserve(neu.size());
    for (std::size_t k = 0; k < neu.size(); ++k) {
        const std::int64_t st = stufeVon(neu[k].Zeitpunkt, stufeMs_);
        if (st < naht || (st == naht && !desStroms[k])) r.push_back(neu[k]);
    }
    return r;
}

Nahtstelle::GespeicherteDerNaht Nahtstelle::gespeicherteDerNaht(std::vector<Tickdatensatz> historie) const {
    GespeicherteDerNaht g;
    g.stufeMs_ = stufeMs_;
    g.live_ = liveDerNaht_;
    g.historie_ = std::move(historie);
    g.liveVergeben_.assign(g.live_.size(), false);
    g.historieVergeben_.assign(g.historie_.size(), false);
    return g;
}

bool Nahtstelle::GespeicherteDerNaht::bleibt(const Tickdatensatz& s) {
    const auto nimm = [&](const std::vector<Tickdatensatz>& von, std::vector<bool>& vergeben) {
        for (std::size_t i = 0; i < von.size(); ++i)
            if (!vergeben[i] && gleicherHandelBei(von[i], s, stufeMs_)) {
                vergeben[i] = true;
                return true;
            }
        return false;
    };
    if (nimm(live_, liveVergeben_)) return true;
    return !nimm(historie_, historieVergeben_);
}

double Nahtstelle::anfangDerNaht() const {
    return static_cast<double>(ersterLiveStufe_ * stufeMs_) / (SekundenJeTag * 1000.0);
}

bool Nahtstelle::gleicherStempel(double a, double b) const {
    return stufeVon(a, stufeMs_) == stufeVon(b, stufeMs_);
}

bool Nahtstelle::gleicherHandel(const Tickdatensatz& a, const Tickdatensatz& b) const {
    return gleicherHandelBei(a, b, stufeMs_);
}

bool Nahtstelle::inDerNaht(const Tickdatensatz& s) const {
    return liveBegonnen() && stufeVon(s.Zeitpunkt, stufeMs_) == ersterLiveStufe_;
}

void Nahtstelle::uebernimm(Historienvergleich vergleich) {
    // Ticks left out by an earlier comparison are said now rather than lost.
    if (ausgelassen_ > 0) meldungFaellig_ = true;
    vergleich_ = std::move(vergleich);
}

}  // namespace vqx
