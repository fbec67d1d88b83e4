#include "core/tickfile/nahtstelle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/zeitpunkt.h"

namespace vqx {
namespace {

constexpr double SekundenJeTag = 86400.0;
// History's last records the stream is looked for in when it has delivered
// nothing yet: history reaches the source's "now", a stream may lag it by a
// minute and more.
constexpr std::int64_t FensterMs = 120000;
// Bound on history's records one alignment looks at.
constexpr std::size_t HoechsterRest = 65536;
// How far back the stream's deliveries are kept for where it stands in
// history: far more than a stream lags behind its source.
constexpr double RingSpanne = 60.0 / SekundenJeTag;

std::int64_t millisekunden(double ole) { return std::llround(ole * SekundenJeTag * 1000.0); }

std::int64_t abgerundet(std::int64_t wert, std::int64_t stufe) {
    const std::int64_t q = wert / stufe;
    return (wert % stufe != 0 && wert < 0) ? q - 1 : q;
}

bool gleicherHandelBei(const Tickdatensatz& a, const Tickdatensatz& b, std::int64_t stufeMs) {
    return NahtStufe(a.Zeitpunkt, stufeMs) == NahtStufe(b.Zeitpunkt, stufeMs) && a.Kurs == b.Kurs &&
           a.Volumen == b.Volumen;
}

// A record as the alignment compares it; `trenner` is none of the records.
struct Schluessel {
    std::int64_t stufe = 0;
    std::uint32_t kurs = 0, volumen = 0;
    bool trenner = false;
    friend bool operator==(const Schluessel&, const Schluessel&) = default;
};

Schluessel schluessel(const Tickdatensatz& s, std::int64_t stufeMs) {
    // +0.0 and -0.0 are one price.
    const float k = s.Kurs == 0 ? 0.0f : s.Kurs;
    const float v = s.Volumen == 0 ? 0.0f : s.Volumen;
    return {NahtStufe(s.Zeitpunkt, stufeMs), std::bit_cast<std::uint32_t>(k), std::bit_cast<std::uint32_t>(v), false};
}

// z[i]: the length of the longest common prefix of `t` and `t[i..]`.
std::vector<std::size_t> zFunktion(const std::vector<Schluessel>& t) {
    const std::size_t n = t.size();
    std::vector<std::size_t> z(n, 0);
    if (n > 0) z[0] = n;
    for (std::size_t i = 1, l = 0, r = 0; i < n; ++i) {
        if (i < r) z[i] = std::min(r - i, z[i - l]);
        while (i + z[i] < n && t[z[i]] == t[i + z[i]]) ++z[i];
        if (i + z[i] > r) {
            l = i;
            r = i + z[i];
        }
    }
    return z;
}

// The UTC offset (ms) of a local stamp in reading `f`, in whole minutes.
std::int64_t utcVersatz(double ole, Faltung f) {
    constexpr std::int64_t Bis1970Ms = 25569LL * 86400000LL;  // the OLE epoch to 1970
    const double d = static_cast<double>(millisekunden(ole) - Bis1970Ms - unixMsAusOle(ole, f));
    return std::llround(d / 60000.0) * 60000;
}

}  // namespace

bool FeinerAlsDieSekunde(double ole) { return std::abs(ole - GanzeSekundeVon(ole)) > NahtstellenToleranz; }

std::int64_t NahtStufe(double ole, std::int64_t stufeMs) { return abgerundet(millisekunden(ole), stufeMs); }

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

namespace {
const std::string UnentschiedenSchluss =
    " an der Nahtstelle behalten: gleiche Ticks von Nachtrag und Live-Strom lassen sich nicht eindeutig "
    "zuordnen, sie könnten doppelt stehen";

std::string unentschiedene(const std::string& pfad, std::size_t anzahl) {
    return (anzahl == 1 ? std::string("Ein Tick") : std::to_string(anzahl) + " Ticks") + " für " + pfad +
           UnentschiedenSchluss;
}
}  // namespace

std::string NahtMeldung(const std::string& pfad, const NahtZaehler& z) {
    std::string text;
    if (z.ausgelassen > 0) text = AusgelasseneKopien(pfad, z.ausgelassen);
    if (z.unentschieden > 0) {
        if (!text.empty()) text += "; ";
        text += unentschiedene(pfad, z.unentschieden);
    }
    return text;
}

bool IstNahtMeldung(const std::string& pfad, const std::string& text) {
    const auto endetMit = [&](const std::string& schluss) {
        return text.size() >= schluss.size() && text.compare(text.size() - schluss.size(), schluss.size(), schluss) == 0;
    };
    for (const std::size_t n : {1, 2}) {
        const std::string a = AusgelasseneKopien(pfad, n);
        const std::string u = unentschiedene(pfad, n);
        if (endetMit(a.substr(a.find(pfad))) || endetMit(u.substr(u.find(pfad)))) return true;
    }
    return false;
}

// ---- Stromabgleich

Stromabgleich::Stromabgleich(std::vector<Tickdatensatz> rest, std::vector<std::size_t> zustaende, bool vorbei,
                             bool vorbeiBelegt, double ende, std::int64_t stufeMs)
    : rest_(std::move(rest)),
      zustaende_(std::move(zustaende)),
      vorbei_(vorbei),
      vorbeiBelegt_(vorbeiBelegt),
      ende_(ende),
      stufeMs_(std::max<std::int64_t>(stufeMs, 1)) {
    endeStufe_ = NahtStufe(ende_, stufeMs_);
    std::erase_if(zustaende_, [&](std::size_t i) { return i >= rest_.size(); });
    std::sort(zustaende_.begin(), zustaende_.end());
    zustaende_.erase(std::unique(zustaende_.begin(), zustaende_.end()), zustaende_.end());
}

void Stromabgleich::behalteAugenblicke(const Stromabgleich& schluessel) {
    versatz_.clear();
    if (!aktiv() || schluessel.rest_.size() != rest_.size()) return;
    const auto versatz = [](double stempel, double schl) {
        return utcVersatz(stempel, stempel != schl ? Faltung::Frueher : Faltung::Spaeter);
    };
    versatz_.reserve(rest_.size() + 1);
    for (std::size_t i = 0; i < rest_.size(); ++i)
        versatz_.push_back(versatz(rest_[i].Zeitpunkt, schluessel.rest_[i].Zeitpunkt));
    versatz_.push_back(versatz(ende_, schluessel.ende_));
}

std::int64_t Stromabgleich::versatzVon(double ole) const {
    if (versatz_.empty()) return 0;
    const std::int64_t frueher = utcVersatz(ole, Faltung::Frueher), spaeter = utcVersatz(ole, Faltung::Spaeter);
    if (frueher == spaeter) return frueher;
    // The stream delivers in order, near where it stands in history: the
    // reading nearest to that record's instant (or the end's).
    const std::size_t bei = zustaende_.empty() ? rest_.size() : zustaende_.front();
    const double bezugStempel = bei < rest_.size() ? rest_[bei].Zeitpunkt : ende_;
    const std::int64_t bezug = millisekunden(bezugStempel) - versatz_[std::min(bei, rest_.size())];
    const std::int64_t ms = millisekunden(ole);
    return std::llabs(ms - frueher - bezug) <= std::llabs(ms - spaeter - bezug) ? frueher : spaeter;
}

std::int64_t Stromabgleich::stromStufe(const Tickdatensatz& s) const {
    return abgerundet(millisekunden(s.Zeitpunkt) - versatzVon(s.Zeitpunkt), stufeMs_);
}

std::int64_t Stromabgleich::endeStufeAlsAugenblick() const {
    return versatz_.empty() ? endeStufe_ : abgerundet(millisekunden(ende_) - versatz_.back(), stufeMs_);
}

std::int64_t Stromabgleich::restStufe(std::size_t i) const {
    return abgerundet(millisekunden(rest_[i].Zeitpunkt) - (versatz_.empty() ? 0 : versatz_[i]), stufeMs_);
}

bool Stromabgleich::nachDemEnde(const Tickdatensatz& s) const {
    if (!endeGedeckt_ || !FeinerAlsDieSekunde(s.Zeitpunkt)) return false;
    if (versatz_.empty()) return s.Zeitpunkt > ende_ + NahtstellenToleranz;
    return millisekunden(s.Zeitpunkt) - versatzVon(s.Zeitpunkt) > millisekunden(ende_) - versatz_.back();
}

bool Stromabgleich::vorbeiMoeglich(const Tickdatensatz& s) const {
    return (vorbei_ && (vorbeiBelegt_ || stromStufe(s) >= endeStufeAlsAugenblick())) || nachDemEnde(s);
}

Stromabgleich::Urteil Stromabgleich::pruefe(const Tickdatensatz& s) {
    zuletztDahinter_ = false;
    if (zustaende_.empty()) return Urteil::Neu;
    // A trade after what history covers is past it (the stream missed the
    // rest, it delivers in order), whatever it equals in its step.
    if (nachDemEnde(s)) {
        zustaende_.clear();
        return Urteil::Neu;
    }
    // Past history's end only with a stamp that can lie there, unless the
    // stream showed already that it is past (a clock may step back since).
    const std::int64_t stufe = stromStufe(s), endeStufe = endeStufeAlsAugenblick();
    const bool vorbeiMoeglich = vorbei_ && (vorbeiBelegt_ || stufe >= endeStufe);
    std::vector<std::size_t> naechste;
    bool amEnde = false;
    for (const std::size_t i : zustaende_) {
        if (!gleicherHandelBei(rest_[i], s, stufeMs_)) continue;
        if (i + 1 < rest_.size())
            naechste.push_back(i + 1);
        else
            amEnde = true;
    }
    if ((!naechste.empty() || amEnde) && stufe < endeStufe && !vorbeiMoeglich) {
        // A record of a step history covers whole is one of history's: from
        // a place where it is not the next, the stream missed trades and it
        // is the first equal one further on (the stream may stand there
        // rather than where it is the next).
        std::size_t k = 0;
        for (const std::size_t i : zustaende_) {
            if (gleicherHandelBei(rest_[i], s, stufeMs_)) continue;
            k = std::max(k, i);
            while (k < rest_.size() && !gleicherHandelBei(rest_[k], s, stufeMs_)) ++k;
            if (k == rest_.size()) break;
            if (k + 1 < rest_.size())
                naechste.push_back(k + 1);
            else
                amEnde = true;
        }
        std::sort(naechste.begin(), naechste.end());
        naechste.erase(std::unique(naechste.begin(), naechste.end()), naechste.end());
    }
    if (naechste.empty() && !amEnde) {
        // Not the next of history's records in any place: the stream may
        // have missed trades history holds. Further on in the rest, of a step
        // history covers whole, it is a copy; of history's last step it may
        // be a trade after history's end as well.
        // (The first such record after the earliest place: one scan.)
        std::size_t weiter = *std::min_element(zustaende_.begin(), zustaende_.end());
        while (weiter < rest_.size() && !gleicherHandelBei(rest_[weiter], s, stufeMs_)) ++weiter;
        if (weiter < rest_.size()) {
            const bool amRestEnde = weiter + 1 == rest_.size();
            zustaende_.assign(amRestEnde ? 0 : 1, weiter + 1);
            if (stufe < endeStufe && !vorbeiMoeglich) {
                vorbei_ = amRestEnde;
                vorbeiBelegt_ = false;
                return Urteil::Kopie;
            }
            vorbei_ = vorbeiBelegt_ = true;
            return Urteil::Unentschieden;
        }
        // Stamped before
        // where the stream stands (a clock stepped back), a few such are
        // none of the rest's and the check goes on (whether one is a copy is
        // for what the file holds to say); otherwise the stream is past
        // history (or the data fit no alignment).
        zuletztDahinter_ = !vorbeiMoeglich && stufe < restStufe(zustaende_.front());
        if (zuletztDahinter_ && ++widersprueche_ <= HoechsteWidersprueche) return Urteil::Neu;
        zustaende_.clear();
        return Urteil::Neu;
    }
    // Where it stands first the stream may have missed history's next
    // trades though it fits at a later place: it stands past the first
    // equal record from there as well.
    const std::size_t erster = *std::min_element(zustaende_.begin(), zustaende_.end());
    if (!gleicherHandelBei(rest_[erster], s, stufeMs_)) {
        std::size_t weiter = erster + 1;
        while (weiter < rest_.size() && !gleicherHandelBei(rest_[weiter], s, stufeMs_)) ++weiter;
        if (weiter + 1 == rest_.size()) {
            amEnde = true;
        } else if (weiter + 1 < rest_.size()) {
            naechste.push_back(weiter + 1);
            std::sort(naechste.begin(), naechste.end());
            naechste.erase(std::unique(naechste.begin(), naechste.end()), naechste.end());
        }
    }
    zustaende_ = std::move(naechste);
    if (vorbeiMoeglich) {
        vorbei_ = vorbeiBelegt_ = true;
        return Urteil::Unentschieden;
    }
    vorbei_ = amEnde;
    vorbeiBelegt_ = false;
    return Urteil::Kopie;
}

void Stromabgleich::nimmNochmals(const Tickdatensatz& s) {
    const auto vorher = zustaende_;
    const bool vorbeiVorher = vorbei_, belegtVorher = vorbeiBelegt_;
    pruefe(s);
    zustaende_.insert(zustaende_.end(), vorher.begin(), vorher.end());
    std::sort(zustaende_.begin(), zustaende_.end());
    zustaende_.erase(std::unique(zustaende_.begin(), zustaende_.end()), zustaende_.end());
    vorbei_ = vorbei_ || vorbeiVorher;
    vorbeiBelegt_ = vorbeiBelegt_ && belegtVorher;
}

Stromabgleich Stromabgleich::verlaengert(std::span<const Tickdatensatz> historie, double ende) const {
    std::vector<Tickdatensatz> rest(rest_);
    std::vector<std::size_t> zustaende(zustaende_);
    // Just past the earlier end the stream stands before the first appended
    // record, or past them too: where it may be past the earlier end, nothing
    // says how far (a stream that delivered nothing yet).
    if (vorbei_) zustaende.push_back(rest.size());
    const std::int64_t neueStufe = NahtStufe(ende, stufeMs_);
    std::size_t imAltenEnde = 0, imNeuenEnde = 0;
    const double altLetzter = rest_.empty() ? -HUGE_VAL : rest_.back().Zeitpunkt;
    for (const auto& h : historie) {
        const std::int64_t st = NahtStufe(h.Zeitpunkt, stufeMs_);
        // (A record stamped after this check's last one in that step is none of those it held.)
        if (st < endeStufe_ ||
            (st == endeStufe_ && !(h.Zeitpunkt > altLetzter + NahtstellenToleranz) && imAltenEnde++ < imEnde_))
            continue;
        rest.push_back(h);
        if (st == neueStufe) ++imNeuenEnde;
    }
    // Nothing after it: the stream stands where it stood, past it perhaps.
    if (rest.size() == rest_.size()) return *this;
    // One that may have delivered records past the earlier end delivered
    // the first appended ones (history holds every trade up to its end) or
    // went past them: it may stand after any of them, not only before the
    // first or past them all (a next trade equal to the last one would end
    // the check there, and the copies after it would go in as new).
    if (vorbei_ && vorbeiBelegt_)
        for (std::size_t i = rest_.size() + 1; i < rest.size(); ++i) zustaende.push_back(i);
    Stromabgleich s(std::move(rest), std::move(zustaende), vorbei_, false, ende, stufeMs_);
    s.imEnde_ = neueStufe == endeStufe_ ? imEnde_ + imNeuenEnde : imNeuenEnde;
    return s;
}

std::span<const Tickdatensatz> Stromabgleich::letzterSchritt() const {
    if (rest_.empty()) return {};
    const std::int64_t stufe = restStufe(rest_.size() - 1);
    std::size_t ab = rest_.size() - 1;
    while (ab > 0 && restStufe(ab - 1) == stufe) --ab;
    return std::span<const Tickdatensatz>(rest_).subspan(ab);
}

bool Stromabgleich::reichtWeiter(const Stromabgleich& andere) const {
    if (!aktiv()) return false;
    if (!andere.aktiv()) return true;
    const std::int64_t andereEnde = NahtStufe(andere.ende_, stufeMs_);
    if (endeStufe_ != andereEnde) return endeStufe_ > andereEnde;
    // Ending in one step: the one that holds more of that step's trades.
    if (imEnde_ != andere.imEnde_) return imEnde_ > andere.imEnde_;
    return rest_.size() - zustaende_.front() > andere.rest_.size() - andere.zustaende_.front();
}

// ---- the alignment

Ausrichtung RichteAus(std::span<const Tickdatensatz> historie, double historieBis,
                      std::span<const Tickdatensatz> strom, std::size_t mindestens, std::int64_t stufeMs,
                      bool stromFein) {
    stufeMs = std::max<std::int64_t>(stufeMs, 1);
    Ausrichtung a;
    if (historie.empty()) {
        a.passt = true;
        return a;
    }
    const double ende = std::max(historieBis, historie.back().Zeitpunkt);
    const std::int64_t endeStufe = NahtStufe(ende, stufeMs);
    // History's records where the stream can stand: from the stream's first
    // record's step, or the last seconds before history's end and at least
    // its last step (a quiet title's last trade, sent again at a
    // subscription, may be minutes old).
    const std::int64_t abStufe =
        strom.empty() ? std::min({NahtStufe(ende - static_cast<double>(FensterMs) / (SekundenJeTag * 1000.0), stufeMs),
                                  NahtStufe(oleAusUnixMs(unixMsAusOle(ende, Faltung::Frueher) - FensterMs), stufeMs),
                                  NahtStufe(historie.back().Zeitpunkt, stufeMs)})
                      : std::max(NahtStufe(strom.front().Zeitpunkt, stufeMs), NahtStufe(historie.front().Zeitpunkt, stufeMs));
    auto anfang = std::partition_point(historie.begin(), historie.end(), [&](const Tickdatensatz& s) {
        return NahtStufe(s.Zeitpunkt, stufeMs) < abStufe;
    });
    if (historie.end() - anfang > static_cast<std::ptrdiff_t>(HoechsterRest)) {
        // Cut at a step's start: the stream's records of the steps before
        // are history's by the bound below, those of the rest's first step
        // align with all of history's there.
        anfang = historie.end() - HoechsterRest;
        while (anfang != historie.end() &&
               NahtStufe(anfang->Zeitpunkt, stufeMs) == NahtStufe((anfang - 1)->Zeitpunkt, stufeMs))
            ++anfang;
    }
    const std::span<const Tickdatensatz> rest(anfang, historie.end());

    // The stream's records of a step before history's first are none of
    // history's: they stay, and the alignment begins after them.
    const std::int64_t anfangStufe = NahtStufe(historie.front().Zeitpunkt, stufeMs);
    std::size_t vor = 0;
    while (vor < strom.size() && NahtStufe(strom[vor].Zeitpunkt, stufeMs) < anfangStufe) ++vor;
    // Those before the bound on the rest lie before history's end: by the
    // bound they are history's (only where the bound on the rest cut).
    std::size_t p0 = vor;
    if (!rest.empty() && anfang != historie.begin()) {
        const std::int64_t restStufe = NahtStufe(rest.front().Zeitpunkt, stufeMs);
        while (p0 < strom.size() && NahtStufe(strom[p0].Zeitpunkt, stufeMs) < restStufe &&
               NahtStufe(strom[p0].Zeitpunkt, stufeMs) < endeStufe)
            ++p0;
    }
    a.vorne = vor;
    p0 -= vor;
    const auto g = strom.subspan(vor + p0);
    const std::size_t d = g.size(), r = rest.size();
    // The stream's records of a step before history's end are history's, and
    // so is one stamped finer than the step (the trade's own moment) up to it.
    std::size_t mussKopie = 0;
    for (std::size_t i = 0; i < d; ++i)
        if (NahtStufe(g[i].Zeitpunkt, stufeMs) < endeStufe || (stromFein && FeinerAlsDieSekunde(g[i].Zeitpunkt) && g[i].Zeitpunkt <= ende))
            mussKopie = i + 1;
    const std::size_t mind = std::max(mussKopie, std::min(d, mindestens > p0 ? mindestens - p0 : 0));

    std::vector<Schluessel> t;
    t.reserve(d + 1 + r);
    for (const auto& s : g) t.push_back(schluessel(s, stufeMs));
    t.push_back({0, 0, 0, true});
    for (const auto& s : rest) t.push_back(schluessel(s, stufeMs));
    const auto z = zFunktion(t);

    // Each place c in the rest where the stream's first record may stand
    // (c == r: after history's end) whose records agree in order.
    std::size_t minM = SIZE_MAX, maxM = 0, minC = 0;
    std::vector<std::size_t> zustaende;
    bool vorbei = false, vorbeiBelegt = false;
    for (std::size_t c = 0; c <= r; ++c) {
        const std::size_t m = std::min(d, r - c);
        const std::size_t lcp = c < r ? z[d + 1 + c] : 0;
        if (lcp < m || m < mind) continue;
        // Of the places with the fewest copies the latest: the stream
        // continues history, it overlaps history's last records.
        if (m <= minM) minC = c;
        minM = std::min(minM, m);
        maxM = std::max(maxM, m);
        if (c + d < r) {
            zustaende.push_back(c + d);
        } else {
            vorbei = true;
            if (m < d) vorbeiBelegt = true;
        }
    }
    const std::size_t restAb = static_cast<std::size_t>(anfang - historie.begin());
    std::vector<std::size_t> paare;  // of the place taken: the rest's record of each copy
    if (minM != SIZE_MAX)
        for (std::size_t i = 0; i < minM; ++i) paare.push_back(minC + i);
    // The stream may have missed trades that history holds: each place of
    // its first record in its step, its records matched in order to the
    // rest's next equal ones, history's between them being trades it missed.
    // Where the stream fits as one block with copies, that decides what goes
    // and these only count what may be copies as well; else they decide.
    // One with fewer copies than the block decides too (the stream missed
    // history's last trades and went on after its end): the records beyond
    // its copies stay, counted, and the stream may stand past history's end.
    // (Its next records checked as history's next would be left out, and a
    // later merge, aligning what the file holds, would take the one after
    // them for that copy.)
    const bool nurZaehlen = minM != SIZE_MAX && maxM > 0;
    std::size_t wenigerM = SIZE_MAX, wenigerC = 0;
    std::vector<std::size_t> wenigerPaare;
    if (d > 0) {
        for (std::size_t c = 0; c < r && NahtStufe(rest[c].Zeitpunkt, stufeMs) == NahtStufe(g[0].Zeitpunkt, stufeMs); ++c) {
            std::vector<std::size_t> p;
            std::size_t j = c;
            for (std::size_t i = 0; i < d && j < r; ++i) {
                const Schluessel s = t[i];
                while (j < r && !(t[d + 1 + j] == s)) ++j;
                if (j == r) break;
                p.push_back(j++);
            }
            // Where the stream stands the earliest match says; which of
            // history's equal records each copy is, nothing says. Each is
            // paired with the latest one that keeps the order: the stream's
            // stamp then never lies after that record's trade (the first
            // equal one may be a trade the stream missed, or one before its
            // subscription), so history's records left unpaired keep their
            // own stamps, not a later trade's.
            if (!p.empty())
                for (std::size_t q = r; q-- > p.back() + 1;)
                    if (t[d + 1 + q] == t[p.size() - 1]) {
                        p.back() = q;
                        break;
                    }
            for (std::size_t i = p.size(); i-- > 1;) {
                std::size_t q = p[i];
                while (q-- > p[i - 1] + 1)
                    if (t[d + 1 + q] == t[i - 1]) break;
                if (q > p[i - 1] && t[d + 1 + q] == t[i - 1]) p[i - 1] = q;
            }
            const std::size_t m = p.size();
            if (m < mind) continue;
            maxM = std::max(maxM, m);
            if (nurZaehlen) {
                // The stream may stand here as well: its next records are
                // checked from this place too.
                if (j < r && m == d) zustaende.push_back(j);
                if (m < minM && m <= wenigerM) {
                    wenigerM = m;
                    wenigerC = c;
                    wenigerPaare = std::move(p);
                }
                continue;
            }
            if (m <= minM) {
                minC = c;
                paare = std::move(p);
            }
            minM = std::min(minM, m);
            if (j < r && m == d)
                zustaende.push_back(j);
            else {
                vorbei = true;
                if (m < d) vorbeiBelegt = true;
            }
        }
    }
    if (minM == SIZE_MAX) {
        // No alignment fits (history that lacks trades, a clock that
        // stepped): the caller decides.
        a.kopien = p0;
        return a;
    }
    if (wenigerM < minM) {
        minM = wenigerM;
        minC = wenigerC;
        paare = std::move(wenigerPaare);
        vorbei = vorbeiBelegt = true;
    }
    a.passt = true;
    a.kopien = p0 + minM;
    a.unentschieden = maxM - minM;
    a.historieAb = restAb + minC;
    a.gleich = minM;
    for (const std::size_t i : paare) a.historieIndizes.push_back(restAb + i);
    if (!zustaende.empty()) {
        const std::size_t ab = *std::min_element(zustaende.begin(), zustaende.end());
        for (auto& i : zustaende) i -= ab;
        a.weiter = Stromabgleich(std::vector<Tickdatensatz>(rest.begin() + static_cast<std::ptrdiff_t>(ab), rest.end()),
                                 std::move(zustaende), vorbei, vorbeiBelegt, ende, stufeMs);
        for (auto it = historie.rbegin(); it != historie.rend() && NahtStufe(it->Zeitpunkt, stufeMs) == endeStufe; ++it)
            ++a.weiter.imEnde_;
    }
    return a;
}

// ---- Nahtstelle

Nahtstelle::Nahtstelle(double aufloesung)
    : stufeMs_(std::max<std::int64_t>(1, std::llround(aufloesung * SekundenJeTag * 1000.0))) {}

namespace {
// Subscriptions are numbered across every seam of the process: the writer
// knows a stream by its seam's address and subscription, and a seam made
// where a freed one stood must not take up that one's stream.
std::uint64_t naechstesAbo() {
    static std::uint64_t zahl = 0;
    return ++zahl;
}
}  // namespace

void Nahtstelle::neuesAbo() {
    // A source sends its last trade again at a subscription.
    if (!geliefertRing_.empty()) zuletztVorErneuerung_ = geliefertRing_.back();
    // No merge told whether the last one's first record was such a copy: it stays, counted.
    if (std::exchange(nochmalsOffen_, false)) ++zaehler_.unentschieden;
    if (imDatei_ > 0) {
        frueherImDatei_ = imDatei_;
        frueherErster_ = regionErster_;
        frueherBeginnStufe_ = ersterLiveStufe_;
        frueherAbo_ = abo_;
        frueherGeliefert_ = geliefert_;
        frueherImErstenSchritt_ = imErstenSchritt_;
    } else if (ersterLive_ > 0 && frueherImDatei_ == 0) {
        // Its records lost their place at the file's end (an answer written
        // after them), yet a later answer's last step may hold its first
        // ones: where it began tells them from that step's first trades.
        frueherBeginnStufe_ = ersterLiveStufe_;
        frueherImErstenSchritt_ = imErstenSchritt_;
    }
    quellzeit_ = 0;
    ersterLive_ = 0;
    ersterLiveStufe_ = 0;
    imErstenSchritt_ = 0;
    geliefert_ = 0;
    letzterLive_ = 0;
    geliefertRing_.clear();
    abo_ = naechstesAbo();
    imDatei_ = 0;
    durch_ = false;
    // The check of the next ticks against history goes on: a title renewed
    // while its stream lags behind a merged answer still delivers history's
    // copies next (a trade sent again at the subscription is one of them).
    // One renewed after a drop delivers from the source's "now" on.
    abgleich_.erneuert();
    // Said with the next live tick rather than lost.
    if (!zaehler_.leer()) meldungFaellig_ = true;
}

void Nahtstelle::setzeQuellzeit(double jetzt) { quellzeit_ = jetzt > 0 ? jetzt : 0; }

std::optional<Zeitspanne> Nahtstelle::fehlt(double historieBis) const {
    if (!liveBegonnen() || !(historieBis > 0)) return std::nullopt;
    if (NahtStufe(historieBis, stufeMs_) > ersterLiveStufe_) return std::nullopt;
    return Zeitspanne{historieBis, std::max(historieBis, ersterLive_)};
}

Nahtstelle::Anschluss Nahtstelle::anschluss(double historieBis) const {
    if (!liveBegonnen()) return {Anschluss::Art::AufDenStromWarten, {}};
    if (const auto l = fehlt(historieBis)) return {Anschluss::Art::Nachfragen, *l};
    return {};
}

bool Nahtstelle::nimmLive(Tickdatensatz& s) {
    // A renewed subscription's first record equal to the last one's last:
    // that trade sent again, or one of its own the same. Unless a check
    // against history says which, it stays, counted.
    std::optional<Tickdatensatz> vielleichtNochmals;
    if (ersterLive_ <= 0) {
        ersterLive_ = s.Zeitpunkt;
        ersterLiveStufe_ = NahtStufe(s.Zeitpunkt, stufeMs_);
        if (zuletztVorErneuerung_ &&
            (ankunft_ ? zuletztVorErneuerung_->Kurs == s.Kurs && zuletztVorErneuerung_->Volumen == s.Volumen
                      : gleicherHandel(*zuletztVorErneuerung_, s)))
            vielleichtNochmals = zuletztVorErneuerung_;
    }
    zuletztVorErneuerung_.reset();
    if (NahtStufe(s.Zeitpunkt, stufeMs_) == ersterLiveStufe_) ++imErstenSchritt_;
    const bool ausDerDatei = std::exchange(ausDerDatei_, false);
    hinterDemStand_ = false;
    nachDerHistorie_ = false;
    // Out of the step where the check passed history's end (on, or back: a
    // clock set back sends again), an equal record may be one sent again.
    if (durch_ && NahtStufe(s.Zeitpunkt, stufeMs_) != durchStufe_) durch_ = false;
    ++geliefert_;
    letzterLive_ = s.Zeitpunkt;
    if (FeinerAlsDieSekunde(s.Zeitpunkt)) stromFein_ = true;
    geliefertRing_.push_back(s);
    while (geliefertRing_.size() > HoechsteGelieferte ||
           (geliefertRing_.size() > 1 && geliefertRing_.front().Zeitpunkt < s.Zeitpunkt - RingSpanne))
        geliefertRing_.pop_front();
    // (A check against history goes by stamps, which say nothing of a
    // record stamped on arrival.)
    if (vielleichtNochmals && !ankunft_ && abgleich_.aktiv() && mergeLaeuft_ == 0) {
        const auto urteil = Stromabgleich(abgleich_).pruefe(s);
        if (urteil == Stromabgleich::Urteil::Neu) {
            // Not history's next: the trade sent again, the check stands
            // where it stood. Where the stream stands inside history, no
            // trade of its own can come here: it is a copy.
            if (!abgleich_.vorbeiMoeglich(s)) {
                ++zaehler_.ausgelassen;
                return false;
            }
        } else {
            // The trade sent again or history's next: a copy either way
            // (or, past history's end, maybe a trade of its own).
            abgleich_.nimmNochmals(s);
            if (urteil == Stromabgleich::Urteil::Kopie) {
                ++zaehler_.ausgelassen;
                return false;
            }
        }
    } else if (abgleich_.aktiv() && mergeLaeuft_ == 0) {
        const auto urteil = abgleich_.pruefe(s);
        hinterDemStand_ = urteil == Stromabgleich::Urteil::Neu && abgleich_.zuletztDahinter();
        if (urteil == Stromabgleich::Urteil::Unentschieden) ++zaehler_.unentschieden;
        if (urteil == Stromabgleich::Urteil::Kopie) ++zaehler_.ausgelassen;
        if (!abgleich_.aktiv() && !zaehler_.leer()) meldungFaellig_ = true;
        // History's last record for certain: the stream went through all
        // of history in order (one that may be past it says not so much).
        if (urteil == Stromabgleich::Urteil::Kopie && !abgleich_.aktiv()) {
            durch_ = true;
            durchStufe_ = NahtStufe(s.Zeitpunkt, stufeMs_);
        }
        if (urteil == Stromabgleich::Urteil::Kopie) return false;
        if (urteil == Stromabgleich::Urteil::Unentschieden) vielleichtNochmals.reset();
    }
    // A merge may still tell (an answer asked before the renewal). The
    // file's last record of an earlier run: the copy stands in the file
    // until a list merges, so it is said now.
    if (vielleichtNochmals && (ausDerDatei || ankunft_)) {
        ++zaehler_.unentschieden;
        meldungFaellig_ = true;
    } else if (vielleichtNochmals) {
        nochmalsOffen_ = true;
    }
    nachDerHistorie_ = durch_;
    if (klemmen_ && NahtStufe(s.Zeitpunkt, stufeMs_) == klemmStufe_ && s.Zeitpunkt < klemmWert_)
        s.Zeitpunkt = klemmWert_;
    return true;
}

void Nahtstelle::imDateiGeschrieben(const Tickdatensatz& s) {
    if (imDatei_ == 0) regionErster_ = s;
    ++imDatei_;
    if (!klemmen_) return;
    if (NahtStufe(s.Zeitpunkt, stufeMs_) > klemmStufe_)
        klemmen_ = false;
    else
        klemmWert_ = std::max(klemmWert_, s.Zeitpunkt);
}

NahtZaehler Nahtstelle::nimmZaehler() {
    if (!meldungFaellig_) return {};
    meldungFaellig_ = false;
    return std::exchange(zaehler_, {});
}

std::size_t Nahtstelle::sicherInDerAntwort(const Anfragestand& anfrage) const {
    if (anfrage.abo != abo_) return 0;
    // The stream's first records that are no longer at the file's end (left
    // out or taken out as copies) were delivered first.
    const std::size_t weg = geliefert_ > imDatei_ ? geliefert_ - imDatei_ : 0;
    return anfrage.geliefert > weg ? anfrage.geliefert - weg : 0;
}

std::size_t Nahtstelle::geliefertSicherInDerAntwort(const Anfragestand& anfrage) const {
    if (anfrage.abo != abo_) return 0;
    const std::size_t davor = geliefert_ - geliefertRing_.size();
    return anfrage.geliefert > davor ? std::min(anfrage.geliefert - davor, geliefertRing_.size()) : 0;
}

std::size_t Nahtstelle::frueherSicherInDerAntwort(const Anfragestand& anfrage) const {
    if (frueherImDatei_ == 0) return 0;
    // Asked in this subscription: the last one's were all delivered before.
    if (anfrage.abo == abo_) return frueherImDatei_;
    if (anfrage.abo != frueherAbo_) return 0;
    const std::size_t weg = frueherGeliefert_ > frueherImDatei_ ? frueherGeliefert_ - frueherImDatei_ : 0;
    return anfrage.geliefert > weg ? anfrage.geliefert - weg : 0;
}

std::size_t Nahtstelle::mitFrueheremSicherInDerAntwort(const Anfragestand& anfrage) const {
    if (frueherImDatei_ == 0) return sicherInDerAntwort(anfrage);
    if (anfrage.abo == frueherAbo_) return frueherSicherInDerAntwort(anfrage);
    // Asked in this subscription: the last one's were all delivered before.
    if (anfrage.abo == abo_) return frueherImDatei_ + sicherInDerAntwort(anfrage);
    return 0;
}

void Nahtstelle::nachMerge(std::size_t imDatei, const Tickdatensatz& erster, double zuletzt, Stromabgleich weiter,
                           std::size_t frueherImDatei, const Tickdatensatz& frueherErster) {
    imDatei_ = imDatei;
    nochmalsOffen_ = false;
    frueherImDatei_ = frueherImDatei_ > 0 ? frueherImDatei : 0;
    if (frueherImDatei_ > 0) frueherErster_ = frueherErster;
    regionErster_ = erster;
    klemmen_ = std::isfinite(zuletzt);
    if (klemmen_) {
        klemmStufe_ = NahtStufe(zuletzt, stufeMs_);
        klemmWert_ = zuletzt;
    }
    abgleich_ = std::move(weiter);
    durch_ = false;
    if (!abgleich_.aktiv() && !zaehler_.leer()) meldungFaellig_ = true;
    if (!gehalten_.empty()) gehaltenFrei_ = true;
}

void Nahtstelle::halte(const Tickdatensatz& s, std::int64_t seitMs) { gehalten_.push_back({s, seitMs}); }

std::vector<Nahtstelle::GehaltenerSatz> Nahtstelle::gehalteneFrei(std::int64_t monotonMs, bool alle,
                                                                  bool& ohneNachtrag) {
    std::vector<GehaltenerSatz> frei;
    const bool nachMerge = std::exchange(gehaltenFrei_, false);
    ohneNachtrag = !nachMerge;
    // No merge comes (or not within the bounds): written all the same, never lost.
    while (!gehalten_.empty() && (alle || nachMerge || gehalten_.size() > HoechsteGehaltene ||
                                  monotonMs - gehalten_.front().seitMs > HoechstensGehaltenMs)) {
        frei.push_back(gehalten_.front());
        gehalten_.pop_front();
    }
    return frei;
}

void Nahtstelle::halteWieder(const std::vector<GehaltenerSatz>& saetze, bool ohneNachtrag) {
    if (saetze.empty()) return;
    gehalten_.insert(gehalten_.begin(), saetze.begin(), saetze.end());
    if (!ohneNachtrag) gehaltenFrei_ = true;
}

double Nahtstelle::anfangDerNaht() const {
    return static_cast<double>(ersterLiveStufe_ * stufeMs_) / (SekundenJeTag * 1000.0);
}

bool Nahtstelle::gleicherStempel(double a, double b) const {
    return NahtStufe(a, stufeMs_) == NahtStufe(b, stufeMs_);
}

bool Nahtstelle::gleicherHandel(const Tickdatensatz& a, const Tickdatensatz& b) const {
    return gleicherHandelBei(a, b, stufeMs_);
}

bool Nahtstelle::inDerNaht(const Tickdatensatz& s) const {
    return liveBegonnen() && NahtStufe(s.Zeitpunkt, stufeMs_) == ersterLiveStufe_;
}

}  // namespace vqx
