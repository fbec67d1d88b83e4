#include "sifter/engine/werkbank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>

#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "viewer/engine/umschreiben.h"

namespace vqx::sifter {

// The records are read as they lie in the file.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(Tickdatensatz) == SatzLaenge);

namespace {

constexpr std::int64_t StandardBlocksaetze = (std::int64_t{4} << 20) / SatzLaenge;

[[noreturn]] void lesefehler(int err) {
    throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(err));
}

// The whole-day part as oleTage() has it (0 for no usable date), inline for
// the passes; the usual positive date takes the short way.
inline std::int64_t tagVon(double d) {
    if (d >= 0 && d < OleGroesstesDatum) return static_cast<std::int64_t>(d);
    if (!(d >= OleKleinstesDatum && d < OleGroesstesDatum)) return 0;
    const auto t = static_cast<std::int64_t>(d);
    return t - (static_cast<double>(t) > d ? 1 : 0);
}

// |p - r| / r in 32-bit floats. A reference of 0 gives none (false), and so
// does a price that is no finite number on either side: it says nothing of
// how prices move.
inline bool relativeAenderung(float p, float r, float& e) {
    if (r == 0 || !std::isfinite(p) || !std::isfinite(r)) return false;
    e = std::fabs(p - r) / r;
    return true;
}

inline bool aenderungAb(float p, float r, float schwelle) {
    float e;
    return relativeAenderung(p, r, e) && e >= schwelle;
}

std::string anzahlText(std::int64_t n) { return std::to_string(n); }

const char* const NichtAnalysierbar = "Die gewählte Datei konnte nicht analysiert werden!";

// A pass over pairs of neighbours that knows the day of the record before:
// taken over from the last call when the records follow on, else read.
struct Nachbartage {
    std::int64_t naechstes = -1;
    std::int64_t vorTag = 0;
    // The days of records k - 1 and k.
    std::int64_t tage(std::int64_t k, const Tickdatensatz* s, std::int64_t& tag) {
        tag = tagVon(s[0].Zeitpunkt);
        const std::int64_t vor = k == naechstes ? vorTag : tagVon(s[-1].Zeitpunkt);
        vorTag = tag;
        naechstes = k + 1;
        return vor;
    }
};

// The statistics' first pass: gaps below 90 seconds within a day.
struct Lueckenpass {
    double summe = 0;
    std::int64_t anzahl = 0;
    Nachbartage tage;
    void operator()(std::int64_t k, const Tickdatensatz* s) {
        std::int64_t tag;
        const std::int64_t vorTag = tage.tage(k, s, tag);
        const double luecke = s[0].Zeitpunkt - s[-1].Zeitpunkt;
        if (luecke < NeunzigSekunden && tag == vorTag) {
            summe += luecke;
            ++anzahl;
        }
    }
};

}  // namespace

std::string Bannertext(const std::string& titel) {
    const std::string sterne(56, '*');
    return sterne + "\n" + titel + "\n" + sterne + "\n";
}

bool IstSpaeterTick(double zeitpunkt) {
    const Datumsteile t = teileAusOle(zeitpunkt);
    return t.stunde > 20 || (t.stunde == 20 && t.minute > 5);
}

Filterkonstanten BerechneKonstanten(const Statistik& s, int stufe) {
    const double d = stufe;
    Filterkonstanten k;
    k.nahLuecke = static_cast<float>(s.mittlereLuecke * 20.0 * (10.0 - d) / 2.0);
    k.sprungLuecke = static_cast<float>((10.0 - d) * (s.mittlereLuecke * 50.0) / 2.0);
    k.schwelle = static_cast<float>(d * s.standardabweichung + s.mittlereAenderung);
    k.sprungSchwelle = k.schwelle * 10.0f;
    return k;
}

void Werkbank::Freigabe::operator()(Tickdatensatz* p) const { ::operator delete(p); }

// Reads records one after the other from `ab`, from memory or the file in
// blocks of its own (the time correction reads with two at once).
class Werkbank::Leser {
public:
    Leser(const Werkbank& w, std::int64_t ab) : w_(w), i_(ab) {}
    // nullptr past the last record read at the start.
    const Tickdatensatz* naechster() {
        if (i_ >= w_.n_) return nullptr;
        if (w_.speicher_) return w_.speicher_ + i_++;
        if (i_ >= bis_) {
            const std::int64_t anzahl = std::min(w_.n_ - i_, w_.blocksaetze_);
            block_.resize(static_cast<std::size_t>(anzahl));
            w_.liesSaetze(i_, i_ + anzahl, block_.data());
            von_ = i_;
            bis_ = i_ + anzahl;
        }
        return &block_[static_cast<std::size_t>(i_++ - von_)];
    }
    std::int64_t index() const { return i_; }  // of the next record

private:
    const Werkbank& w_;
    std::int64_t i_;
    std::int64_t von_ = 0, bis_ = 0;
    std::vector<Tickdatensatz> block_;
};

Werkbank::Werkbank(Laufanzeige& anzeige, std::uint64_t speicherbudget)
    : anzeige_(anzeige), budget_(speicherbudget), blocksaetze_(StandardBlocksaetze) {}

Werkbank::~Werkbank() { Schliesse(); }

void Werkbank::Schliesse() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    n_ = 0;
    speicher_ = nullptr;
    arbeit_ = Arbeit::Keine;
}

void Werkbank::setzeMaximum(std::int64_t maximum) {
    maximum_ = maximum;
    anzeige_.SetzeFortschrittMaximum(maximum);
}

bool Werkbank::takt(std::int64_t wert, bool abbrechbar) {
    if (wert >= 0) anzeige_.SetzeFortschritt(wert);
    ereignisse().einmal();
    return !(abbrechbar && anzeige_.AbbruchVerlangt());
}

void Werkbank::liesSaetze(std::int64_t von, std::int64_t bis, Tickdatensatz* ziel) const {
    auto* p = reinterpret_cast<unsigned char*>(ziel);
    std::size_t rest = static_cast<std::size_t>((bis - von) * SatzLaenge);
    off_t pos = static_cast<off_t>(KopfLaenge + von * SatzLaenge);
    while (rest > 0) {
        const ssize_t r = io::lese(fd_, p, rest, pos);
        if (r < 0) lesefehler(errno);
        if (r == 0) lesefehler(EIO);  // shorter than when it was read
        p += r;
        pos += r;
        rest -= static_cast<std::size_t>(r);
    }
}

Tickdatensatz Werkbank::ersterSatz() const {
    if (speicher_) return speicher_[0];
    Tickdatensatz s;
    liesSaetze(0, 1, &s);
    return s;
}

namespace {

// The statistics' second pass: relative changes of prices that differ
// within a day, at most `hoechstens` apart.
struct Aenderungspass {
    double hoechstens = 0;
    double summe = 0, quadrate = 0;
    std::int64_t anzahl = 0;
    Nachbartage tage;
    void operator()(std::int64_t k, const Tickdatensatz* s) {
        std::int64_t tag;
        const std::int64_t vorTag = tage.tage(k, s, tag);
        if (s[0].Kurs == s[-1].Kurs || !(s[0].Zeitpunkt - s[-1].Zeitpunkt <= hoechstens) || tag != vorTag) return;
        float e;
        if (!relativeAenderung(s[0].Kurs, s[-1].Kurs, e)) return;
        const double ed = e;
        summe += ed;
        quadrate += ed * ed;
        ++anzahl;
    }
};

// The spike filter over every record; the last kept is `letzter` (L), each
// kept record goes to `aus`. The first record with a price is always kept,
// late or not: it is the reference for the ones behind it.
template <class Ausgabe>
struct Filterpass {
    Filterkonstanten c;
    bool spaetfilter = false;
    std::int64_t n = 0;
    Ausgabe aus;
    Tickdatensatz letzter;
    std::int64_t letzterTag = 0;
    Filterzaehler z;
    bool begonnen = false;  // a record is kept

    void operator()(std::int64_t k, const Tickdatensatz* s) {
        if (!begonnen) {
            beginne(s);
            return;
        }
        if (spaetfilter && IstSpaeterTick(s->Zeitpunkt)) {
            ++z.spaet;
            return;
        }
        // A price that is no finite number is no price: it goes as a spike
        // does, on whatever day it lies.
        if (!std::isfinite(s->Kurs)) {
            ++z.spitzen;
            return;
        }
        const std::int64_t tag = tagVon(s->Zeitpunkt);
        if (tag == letzterTag && !bleibt(k, s)) return;
        letzter = *s;
        letzterTag = tag;
        aus(*s);
        ++z.behalten;
    }

    // A price that is no finite number cannot be the reference either: the
    // records before the first with a price go as spikes.
    void beginne(const Tickdatensatz* s) {
        if (!std::isfinite(s->Kurs)) {
            ++z.spitzen;
            return;
        }
        letzter = *s;
        letzterTag = tagVon(s->Zeitpunkt);
        aus(*s);
        ++z.behalten;
        begonnen = true;
    }

    // Record k on the day of L: false when it is dropped (and counted).
    bool bleibt(std::int64_t k, const Tickdatensatz* s) {
        // Most ticks move far less than the threshold: that is told without
        // the division, with room for its rounding (a change of a / r with
        // a < t r (1 - 2^-22) rounds to below t), so the result is the same.
        // Not for an infinite threshold: a change whose division overflows
        // the float reaches it.
        const float r = letzter.Kurs;
        if (r > 0 && c.schwelle > 0 && c.schwelle <= std::numeric_limits<float>::max() &&
            static_cast<double>(std::fabs(s->Kurs - r)) <
                static_cast<double>(c.schwelle) * static_cast<double>(r) * (1.0 - 0x1p-22))
            return true;
        const double luecke = s->Zeitpunkt - letzter.Zeitpunkt;
        float e;
        if (!relativeAenderung(s->Kurs, letzter.Kurs, e)) return true;
        if (luecke <= c.sprungLuecke && e >= c.sprungSchwelle) {
            ++z.spruenge;
            return false;
        }
        if (!(luecke <= c.nahLuecke && e >= c.schwelle)) return true;
        // A spike candidate: the next two ticks tell a single outlier from a move.
        bool weg;
        if (k >= n - 2) {
            weg = true;  // one of the last two
        } else {
            const double luecke2 = s[1].Zeitpunkt - s[0].Zeitpunkt;
            if (luecke2 <= c.nahLuecke && aenderungAb(s[1].Kurs, s[0].Kurs, c.schwelle))
                weg = true;
            else if (luecke2 > c.nahLuecke)
                weg = false;
            else
                weg = aenderungAb(s[2].Kurs, s[0].Kurs, c.schwelle);
        }
        if (weg) ++z.spitzen;
        return !weg;
    }
};

// The time correction's count: records on the shifted side of the boundary
// whose time the shift changes.
struct Zeitzaehler {
    Zeitkorrektur k;
    std::int64_t anzahl = 0;
    void operator()(std::int64_t, const Tickdatensatz* s) {
        const double d = s->Zeitpunkt;
        if ((k.nach ? d > k.grenze : d < k.grenze) && d + k.verschiebung != d) ++anzahl;
    }
};

// Cumulative volumes of consecutive ticks at one price become single ones;
// each record from the second on goes to `aus`, changed or not.
template <class Ausgabe>
struct Volumenpass {
    Ausgabe aus;
    std::int64_t anzahl = 0;
    void operator()(std::int64_t, const Tickdatensatz* s) {
        const float vorher = s[-1].Volumen;  // as read, not as corrected
        const float jetzt = s[0].Volumen;
        if (s[0].Kurs == s[-1].Kurs && vorher != Leerwert && jetzt != Leerwert && vorher < jetzt &&
            s[0].Zeitpunkt - s[-1].Zeitpunkt <= Volumenfenster) {
            Tickdatensatz neu = *s;
            neu.Volumen = jetzt - vorher;
            aus(neu);
            ++anzahl;
        } else {
            aus(*s);
        }
    }
};

// Where a pass's records go: nowhere (the counting pass) or into the copy.
struct NurZaehlen {
    void operator()(const Tickdatensatz&) const {}
};
struct InDieKopie {
    Satzausgabe* aus;
    void operator()(const Tickdatensatz& s) const { aus->schreibe(s); }
};

}  // namespace

// ---- Reading ---------------------------------------------------------------------

bool Werkbank::LeseTickdatei(const std::string& pfad, bool markeFragen, bool statistikVorlauf) {
    Schliesse();
    lueckenFertig_ = false;
    anzeige_.Status("Daten lesen...");
    pfad_ = pfad;
    fd_ = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < KopfLaenge + SatzLaenge) {
        Schliesse();
        return false;
    }
    std::uint8_t kopf[KopfLaenge];
    if (io::lese(fd_, kopf, sizeof kopf, 0) != static_cast<ssize_t>(sizeof kopf)) {
        Schliesse();
        return false;
    }
    if (markeFragen && kopf[MarkenOffset] == Konvertierungsmarke &&
        ZeigeSystemMeldung("Das Volumen der Datei " + pfad +
                               " wurde offenbar bereits schon einmal konvertiert. Die Konvertierung "
                               "sollte nur einmal durchgeführt werden. Dennoch jetzt fortfahren?",
                           meldung::JaNein) != meldung::ErgebnisJa) {
        Schliesse();
        return false;
    }
    // Whole records only: a part of one at the end (a recorder writing it
    // just now) is no record and stays out of the rewrite.
    n_ = (static_cast<std::int64_t>(st.st_size) - KopfLaenge) / SatzLaenge;
    try {
        if (static_cast<std::uint64_t>(n_) * SatzLaenge <= budget_ && !liesInSpeicher(statistikVorlauf)) {
            Schliesse();
            return false;
        }
    } catch (const Laufzeitfehler&) {
        Schliesse();
        return false;
    }
    return true;
}

// The whole file into memory, block by block; the statistics' first pass
// follows each block. False on a cancel request.
bool Werkbank::liesInSpeicher(bool statistikVorlauf) {
    if (kapazitaet_ < n_) {
        puffer_.reset();
        kapazitaet_ = 0;
        try {
            puffer_.reset(static_cast<Tickdatensatz*>(
                ::operator new(static_cast<std::size_t>(n_) * sizeof(Tickdatensatz))));
        } catch (const std::bad_alloc&) {
            return true;  // read by each pass instead
        }
        kapazitaet_ = n_;
    }
    Tickdatensatz* ziel = puffer_.get();
    if (statistikVorlauf) {
        setzeMaximum(2 * n_ + 2);
        lueckenSumme_ = 0;
        lueckenAnzahl_ = 0;
    }
    Lueckenpass koerper;
    for (std::int64_t a = 0; a < n_;) {
        const std::int64_t b = std::min(n_, a + blocksaetze_);
        liesSaetze(a, b, ziel + a);
        if (statistikVorlauf) {
            const bool weiter = bereich(ziel, 0, std::max<std::int64_t>(a, 1), b, koerper, true, 0);
            lueckenSumme_ = koerper.summe;
            lueckenAnzahl_ = koerper.anzahl;
            if (!weiter) return false;
        } else if (!takt(-1, true)) {
            return false;
        }
        a = b;
    }
    speicher_ = ziel;
    lueckenFertig_ = statistikVorlauf;
    return true;
}

// ---- Passes ----------------------------------------------------------------------

// koerper(k, s) for k in [von, bis): s points at record k inside the records
// at `p` (record pIndex first), so s[-1], s[1] and s[2] may be read where the
// caller put them there. A takt at every multiple of Taktsaetze.
template <class Koerper>
bool Werkbank::bereich(const Tickdatensatz* p, std::int64_t pIndex, std::int64_t von, std::int64_t bis,
                       Koerper& koerper, bool abbrechbar, std::int64_t versatz) {
    for (std::int64_t k = von; k < bis;) {
        const std::int64_t grenze = std::min(bis, (k / Taktsaetze + 1) * Taktsaetze);
        const Tickdatensatz* s = p + (k - pIndex);
        // The pass's state in a local copy, so it can stay in registers.
        Koerper lokal = koerper;
        for (; k < grenze; ++k, ++s) lokal(k, s);
        koerper = lokal;
        if (k % Taktsaetze == 0 && !takt(versatz + k, abbrechbar)) return false;
    }
    return true;
}

// koerper(k, s) for every record from `von` on, with the record before it and
// the two after it (where the file has them) readable through s.
template <class Koerper>
bool Werkbank::durchlaufe(std::int64_t von, Koerper&& koerper, bool abbrechbar, std::int64_t versatz) {
    if (speicher_) return bereich(speicher_, 0, von, n_, koerper, abbrechbar, versatz);
    for (std::int64_t basis = von; basis < n_;) {
        const std::int64_t ende = std::min(n_, basis + blocksaetze_);
        const std::int64_t lesenAb = std::max<std::int64_t>(0, basis - 1);
        const std::int64_t lesenBis = std::min(n_, ende + 2);
        block_.resize(static_cast<std::size_t>(lesenBis - lesenAb));
        liesSaetze(lesenAb, lesenBis, block_.data());
        if (!bereich(block_.data(), lesenAb, basis, ende, koerper, abbrechbar, versatz)) return false;
        basis = ende;
    }
    return true;
}

// ---- Statistics ------------------------------------------------------------------

bool Werkbank::BerechneStatistik(Statistik& st) {
    const std::int64_t n = n_;
    const std::string zuWenige = "Die gewählte Datei enthält zu wenige Daten für die Analyse!";
    if (n < 30) {
        ZeigeSystemMeldung(zuWenige);
        return false;
    }
    anzeige_.Status("Daten analysieren...");
    setzeMaximum(2 * n + 2);
    anzeige_.SetzeFortschritt(1);
    if (!lueckenFertig_) {
        lueckenSumme_ = 0;
        lueckenAnzahl_ = 0;
        Lueckenpass luecken;
        if (!durchlaufe(1, luecken, true, 0)) return false;
        lueckenSumme_ = luecken.summe;
        lueckenAnzahl_ = luecken.anzahl;
        lueckenFertig_ = true;
    }
    if (lueckenAnzahl_ < 30) {
        ZeigeSystemMeldung(zuWenige);
        return false;
    }
    const double mittel = lueckenSumme_ / static_cast<double>(lueckenAnzahl_);
    const double hoechstens = 10.0 * mittel;

    Aenderungspass aenderungen;
    aenderungen.hoechstens = hoechstens;
    const bool fertig = durchlaufe(1, aenderungen, true, n);
    if (!fertig) return false;
    const std::int64_t m = aenderungen.anzahl;
    const double summe = aenderungen.summe, quadrate = aenderungen.quadrate;
    if (m < 2) {
        ZeigeSystemMeldung(NichtAnalysierbar);
        return false;
    }
    const double md = static_cast<double>(m);
    const double varianz = (md * quadrate - summe * summe) / (md * md);
    // A change whose division overflows the float, or a gap between dates
    // far out of range, leaves no measure to filter by.
    if (!std::isfinite(mittel) || !std::isfinite(summe) || !std::isfinite(varianz)) {
        ZeigeSystemMeldung(NichtAnalysierbar);
        return false;
    }
    st.mittlereLuecke = mittel;
    st.mittlereAenderung = summe / md;
    // Rounding can leave the variance of equal changes a hair below 0.
    st.standardabweichung = std::sqrt(std::max(0.0, varianz));
    return true;
}

// ---- Spike filter ----------------------------------------------------------------

// The filter over the records read, each kept record to `aus`. False on a
// cancel request.
template <class Ausgabe>
bool Werkbank::filterlauf(Ausgabe aus, bool abbrechbar) {
    Filterpass<Ausgabe> pass{konstanten_, filter_.spaetfilter, n_, aus, {}, 0, {}};
    const bool fertig = durchlaufe(0, pass, abbrechbar, 0);
    zaehler_ = pass.z;
    return fertig;
}

bool Werkbank::FiltereTicks(const Statistik& s, const Filtereinstellungen& e) {
    arbeit_ = Arbeit::Keine;
    anzeige_.Status("Daten filtern...");
    setzeMaximum(n_ + 1);
    filter_ = e;
    konstanten_ = BerechneKonstanten(s, e.stufe);
    // A constant that is no number fails every comparison: the filter would
    // keep everything and call that a result.
    const Filterkonstanten& c = konstanten_;
    if (std::isnan(c.nahLuecke) || std::isnan(c.sprungLuecke) || std::isnan(c.schwelle) ||
        std::isnan(c.sprungSchwelle)) {
        ZeigeSystemMeldung(NichtAnalysierbar);
        return false;
    }
    if (!filterlauf(NurZaehlen{}, true)) return false;
    if (zaehler_.behalten <= 1) {
        anzeige_.Status("Es wurde nichts gefiltert, da nach dem Filtern keine Daten übrig bleiben würden...");
        return false;
    }
    anzeige_.Status(anzahlText(zaehler_.spruenge + zaehler_.spitzen) + " Trades gefiltert");
    if (zaehler_.spaet > 0) anzeige_.Status(anzahlText(zaehler_.spaet) + " Trades nach 20:05 gelöscht");
    arbeit_ = Arbeit::Filter;
    return true;
}

// ---- Time correction -------------------------------------------------------------

bool Werkbank::KorrigiereZeitstempel(const Zeitkorrektur& k) {
    arbeit_ = Arbeit::Keine;
    anzeige_.Status("Zeit korrigieren...");
    setzeMaximum(n_ + 1);
    Zeitzaehler zaehler{k};
    if (!durchlaufe(0, zaehler, true, 0)) return false;
    const std::int64_t anzahl = zaehler.anzahl;
    if (anzahl == 0) {
        anzeige_.Status("Es wurde nichts korrigiert.");
        return false;
    }
    anzeige_.Status(anzahlText(anzahl) + " Zeitstempel korrigiert.");
    zeit_ = k;
    arbeit_ = Arbeit::Zeit;
    return true;
}

// The shifted and the unshifted records, each in file order, merged by their
// new times (at equal times the one earlier in the file first), so the file
// stays in time order wherever the shift moves a record.
void Werkbank::zeitlauf(Satzausgabe& aus) {
    const Zeitkorrektur k = zeit_;
    auto verschoben = [&](double d) { return k.nach ? d > k.grenze : d < k.grenze; };
    struct Kopf {
        Tickdatensatz satz;
        std::int64_t index = -1;  // -1: this group has no record left
    };
    auto naechster = [&](Leser& l, bool gruppe, Kopf& kopf) {
        while (const Tickdatensatz* s = l.naechster()) {
            if (verschoben(s->Zeitpunkt) != gruppe) continue;
            kopf.satz = *s;
            if (gruppe) kopf.satz.Zeitpunkt += k.verschiebung;
            kopf.index = l.index() - 1;
            return;
        }
        kopf.index = -1;
    };
    Leser la(*this, 0), lb(*this, 0);
    Kopf a, b;
    naechster(la, true, a);
    naechster(lb, false, b);
    std::int64_t geschrieben = 0;
    while (a.index >= 0 || b.index >= 0) {
        const bool nimmA = b.index < 0 ||
                           (a.index >= 0 && (a.satz.Zeitpunkt < b.satz.Zeitpunkt ||
                                             (!(b.satz.Zeitpunkt < a.satz.Zeitpunkt) && a.index < b.index)));
        if (nimmA) {
            aus.schreibe(a.satz);
            naechster(la, true, a);
        } else {
            aus.schreibe(b.satz);
            naechster(lb, false, b);
        }
        if (++geschrieben % Taktsaetze == 0) takt(-1, false);
    }
}

// ---- Volume correction -----------------------------------------------------------

// Cumulative volumes of consecutive ticks at one price become single ones;
// each record goes to `aus`, changed or not.
template <class Ausgabe>
bool Werkbank::volumenlauf(Ausgabe aus, bool abbrechbar) {
    aus(ersterSatz());
    Volumenpass<Ausgabe> pass{aus};
    const bool fertig = durchlaufe(1, pass, abbrechbar, 0);
    geaendert_ = pass.anzahl;
    return fertig;
}

bool Werkbank::KorrigiereVolumina() {
    arbeit_ = Arbeit::Keine;
    anzeige_.Status("Volumen korrigieren...");
    setzeMaximum(n_ + 1);
    if (!volumenlauf(NurZaehlen{}, true)) return false;
    if (geaendert_ == 0) {
        anzeige_.Status("Es wurde nichts korrigiert.");
        return false;
    }
    anzeige_.Status(anzahlText(geaendert_) + " Volumina korrigiert.");
    arbeit_ = Arbeit::Volumen;
    return true;
}

// ---- Saving ----------------------------------------------------------------------

// The path still names the file that was read, at least as long as then.
bool Werkbank::dateiUnveraendert() const {
    struct stat gelesen, jetzt;
    return ::fstat(fd_, &gelesen) == 0 && ::stat(pfad_.c_str(), &jetzt) == 0 &&
           gelesen.st_dev == jetzt.st_dev && gelesen.st_ino == jetzt.st_ino &&
           jetzt.st_size >= KopfLaenge + n_ * SatzLaenge;
}

bool Werkbank::SchreibeTickdatei() {
    const Arbeit arbeit = arbeit_;
    arbeit_ = Arbeit::Keine;
    if (arbeit == Arbeit::Keine) return false;  // no pass worked out a change
    anzeige_.Status("Daten speichern...");
    bool ersetzt = false;
    {
        Umschreibauftrag a;
        a.pfad = pfad_;
        a.kopie = Kopiepolitik::Fragen;
        a.austausch = Austauschform::Einfach;
        a.leereVerwerfen = false;
        a.systemMeldung = true;
        a.konvertierungsmarke = true;
        a.ab = n_;
        std::int64_t uebernommen = 0;
        a.uebernommen = &uebernommen;
        bool fremd = false;
        a.anfang = [&](Satzausgabe& aus) {
            // A file replaced or cut since reading keeps what it holds now.
            if (!dateiUnveraendert()) {
                fremd = true;
                return;
            }
            const InDieKopie schreibe{&aus};
            switch (arbeit) {
                case Arbeit::Filter: filterlauf(schreibe, false); break;
                case Arbeit::Zeit: zeitlauf(aus); break;
                case Arbeit::Volumen: volumenlauf(schreibe, false); break;
                case Arbeit::Keine: break;
            }
        };
        a.tauschen = [&] { return !fremd; };
        const Umschreibergebnis r = SchreibeTickdateiUm(a);
        ersetzt = r == Umschreibergebnis::Ersetzt;
        if (r == Umschreibergebnis::Unveraendert) {
            if (!dateiExistiert(pfad_))
                ZeigeSystemMeldung("Die Zieldatei '" + pfad_ + "' existiert nicht.");
            else
                ZeigeSystemMeldung("Die Zieldatei '" + pfad_ +
                                   "' wurde seit dem Lesen verändert und wird nicht überschrieben.");
        }
        if (ersetzt && uebernommen > 0)
            anzeige_.Status(anzahlText(uebernommen) + " inzwischen angehängte Ticks übernommen");
    }
    anzeige_.SetzeFortschritt(maximum_);
    anzeige_.Status("FERTIG!!!!!!!!");
    return ersetzt;
}

}  // namespace vqx::sifter
