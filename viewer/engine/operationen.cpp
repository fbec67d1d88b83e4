#include "viewer/engine/operationen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "core/tickfile/journal.h"
#include "core/tickfile/laufend.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "viewer/engine/inspektor.h"
#include "viewer/engine/ticktextdatei.h"
#include "viewer/engine/umschreiben.h"

namespace vqx::Dateninspektor {
namespace {

constexpr std::int64_t Blocksaetze = 65536;  // 1 MB of records per read or write
constexpr std::size_t Textblock = 1 << 20;
constexpr std::int64_t Suchblocksaetze = 16384;  // 256 KB

[[noreturn]] void dateifehler(int err) {
    throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(err));
}

bool istLeerwert(float f) {
    return std::bit_cast<std::uint32_t>(f) == std::bit_cast<std::uint32_t>(Leerwert);
}

// A record of a block read into memory, decoded in place: the scans of the
// search and the export touch every record, and the file's little-endian
// layout is this machine's own.
static_assert(std::endian::native == std::endian::little);
inline Tickdatensatz satzAus(const std::uint8_t* p) {
    Tickdatensatz s;
    std::memcpy(&s.Zeitpunkt, p, 8);
    std::memcpy(&s.Kurs, p + 8, 4);
    std::memcpy(&s.Volumen, p + 12, 4);
    return s;
}

class Datei {
  public:
    Datei() = default;
    ~Datei() { schliesse(); }
    Datei(const Datei&) = delete;
    Datei& operator=(const Datei&) = delete;
    void schliesse() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    std::int64_t laenge() const {
        struct stat st;
        if (::fstat(fd, &st) != 0) dateifehler(errno);
        return st.st_size;
    }
    int fd = -1;
};

// Opens the tick file for a change in place: false (nothing done) when it
// is missing. An interrupted merge is undone first.
bool oeffneAmOrt(const std::string& pfad, Datei& d) {
    StelleTickdateiWiederHer(pfad);
    d.fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
    if (d.fd < 0) {
        if (errno == ENOENT) return false;
        dateifehler(errno);
    }
    return true;
}

// Records appended to an open tick file, in blocks, each behind the last
// whole record and behind whatever another program appended meanwhile (never
// over it). A failure takes back what was appended here: the file is cut
// back to where the appending began; records another program appended in
// between move down to that place first.
class Anhaenger {
  public:
    // `ab`: behind the file's last whole record; `laenge`: the file's length now.
    Anhaenger(int fd, std::int64_t ab, std::int64_t laenge)
        : fd_(fd), start_(ab), pos_(ab), gesehen_(laenge) {
        puffer_.reserve(static_cast<std::size_t>(Blocksaetze * SatzLaenge));
    }
    void schreibe(const Tickdatensatz& s) {
        const std::size_t alt = puffer_.size();
        puffer_.resize(alt + SatzLaenge);
        s.schreibeNach(puffer_.data() + alt);
        ++anzahl_;
        if (puffer_.size() >= static_cast<std::size_t>(Blocksaetze * SatzLaenge)) leere();
    }
    void leere() {
        if (puffer_.empty()) return;
        const std::int64_t ende = laenge();
        if (ende > gesehen_)
            pos_ = KopfLaenge + (ende - KopfLaenge + SatzLaenge - 1) / SatzLaenge * SatzLaenge;
        const std::int64_t bis = pos_ + static_cast<std::int64_t>(puffer_.size());
        if (!eigene_.empty() && eigene_.back().second == pos_)
            eigene_.back().second = bis;
        else
            eigene_.emplace_back(pos_, bis);
        if (!io::schreibeAlles(fd_, puffer_.data(), puffer_.size(), static_cast<off_t>(pos_))) {
            const int err = errno;
            zurueck();
            dateifehler(err);
        }
        pos_ = bis;
        gesehen_ = std::max(ende, pos_);
        puffer_.clear();
        if (detail::g_nachAnhaengeblock) detail::g_nachAnhaengeblock();
    }
    void zurueck() {
        puffer_.clear();
        anzahl_ = 0;
        const std::int64_t ende = laenge();
        // What lies between and behind the blocks written here is another
        // program's: it moves down to where the appending began.
        std::vector<std::uint8_t> fremd;
        auto nimm = [&](std::int64_t von, std::int64_t bis) {
            if (bis <= von) return true;
            const std::size_t alt = fremd.size();
            fremd.resize(alt + static_cast<std::size_t>(bis - von));
            return io::lese(fd_, fremd.data() + alt, static_cast<std::size_t>(bis - von),
                            static_cast<off_t>(von)) == bis - von;
        };
        bool gelesen = true;
        std::int64_t von = start_;
        for (const auto& [a, b] : eigene_) {
            gelesen = gelesen && nimm(von, std::min(a, ende));
            von = std::max(von, b);
        }
        gelesen = gelesen && nimm(von, ende);
        if (gelesen && (fremd.empty() || io::schreibeAlles(fd_, fremd.data(), fremd.size(),
                                                           static_cast<off_t>(start_))))
            (void)::ftruncate(fd_,
                              static_cast<off_t>(start_ + static_cast<std::int64_t>(fremd.size())));
        // Else nothing is cut: every record of the other program stays.
        eigene_.clear();
    }
    std::int64_t anzahl() const { return anzahl_; }

  private:
    std::int64_t laenge() const {
        struct stat st;
        return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : gesehen_;
    }

    int fd_;
    std::int64_t start_, pos_;
    std::int64_t gesehen_;  // the file's length after the last write here
    std::vector<std::pair<std::int64_t, std::int64_t>>
        eigene_;  // the bytes written here, [from, to)
    std::int64_t anzahl_ = 0;
    std::vector<std::uint8_t> puffer_;
};

// Reads records from a positioned file in large blocks, one after another,
// until a read brings no whole record (what is appended meanwhile is read).
class Satzleser {
  public:
    Satzleser(int fd, std::int64_t ab) : fd_(fd), naechster_(ab) {}
    // The next record and its index; false at the end.
    bool naechster(Tickdatensatz& s, std::int64_t& index) {
        if (k_ >= im_) {
            puffer_.resize(static_cast<std::size_t>(Blocksaetze * SatzLaenge));
            const ssize_t r = io::lese(fd_, puffer_.data(), puffer_.size(),
                                       static_cast<off_t>(KopfLaenge + naechster_ * SatzLaenge));
            if (r < 0) dateifehler(errno);
            im_ = r / SatzLaenge;
            k_ = 0;
            if (im_ == 0) return false;
        }
        s = satzAus(puffer_.data() + k_ * SatzLaenge);
        index = naechster_++;
        ++k_;
        return true;
    }

  private:
    int fd_;
    std::int64_t naechster_;
    std::vector<std::uint8_t> puffer_;
    std::int64_t im_ = 0, k_ = 0;
};

void meldeFehler(const std::exception& e) {
    ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
}

// ---- Import sources ------------------------------------------------------------------

// The records of an import source, one after another in source order, each
// read once. A tick-file source that fails its test gives none. A record the
// tick writer would refuse (istSchreibbar) is left out and counted in
// `abgelehnt`: a time that is no date, or 0, breaks every reader's order and
// search, a price or volume that is no number every sum over the file.
class Importquelle {
  public:
    Importquelle(const std::string& quelle, std::int64_t& abgelehnt)
        : tick_(IstTickdateiName(quelle)), abgelehnt_(abgelehnt) {
        q_.fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC);
        if (q_.fd < 0) dateifehler(errno);
        if (tick_ && !Hauptmodul::IstTickdatei(q_.fd, true, &n_)) n_ = 0;
    }
    bool naechster(Tickdatensatz& s) {
        while (k_ >= saetze_.size()) {
            if (fertig_) return false;
            saetze_.clear();
            k_ = 0;
            tick_ ? leseTickblock() : leseTextblock();
        }
        s = saetze_[k_++];
        return true;
    }

  private:
    void leseTickblock() {
        const std::int64_t anzahl = std::min(n_ - i_, Blocksaetze);
        if (anzahl <= 0) {
            fertig_ = true;
            return;
        }
        puffer_.resize(static_cast<std::size_t>(anzahl * SatzLaenge));
        const ssize_t r = io::lese(q_.fd, puffer_.data(), puffer_.size(),
                                   static_cast<off_t>(KopfLaenge + i_ * SatzLaenge));
        if (r < 0) dateifehler(errno);
        const std::int64_t gekommen = r / SatzLaenge;
        if (gekommen == 0) fertig_ = true;
        for (std::int64_t k = 0; k < gekommen; ++k) nimm(Tickdatensatz::ausBytes(puffer_.data() + k * SatzLaenge));
        i_ += gekommen;
    }
    void leseTextblock() {
        auto zeile = [&](std::string_view z) {
            Tickdatensatz s;
            if (leser_.lese(z, s)) nimm(s);
        };
        text_.resize(Textblock);
        const ssize_t r = io::lese(q_.fd, text_.data(), text_.size(), pos_);
        if (r < 0) dateifehler(errno);
        if (r == 0) {
            teiler_.ende(zeile);
            fertig_ = true;
            return;
        }
        teiler_.fuettere(std::string_view(text_.data(), static_cast<std::size_t>(r)), zeile);
        pos_ += r;
    }

    void nimm(const Tickdatensatz& s) {
        if (istSchreibbar(s))
            saetze_.push_back(s);
        else
            ++abgelehnt_;
    }

    Datei q_;
    bool tick_;
    std::int64_t& abgelehnt_;
    bool fertig_ = false;
    std::vector<Tickdatensatz> saetze_;  // of the block read last
    std::size_t k_ = 0;
    // A tick file: n_ records, the next at i_.
    std::int64_t n_ = 0, i_ = 0;
    std::vector<std::uint8_t> puffer_;
    // A text file: the next byte at pos_.
    off_t pos_ = 0;
    std::string text_;
    Ticktextdatei::Zeilenteiler teiler_;
    Ticktextdatei::Zeilenleser leser_;
};

}  // namespace

// ---- Correction ------------------------------------------------------------------------

void Datenkorrektur(const std::string& pfad, double Startzeit, double Endzeit, int art, double wert,
                    int feld) {
    Umschreibauftrag a;
    a.pfad = pfad;
    a.kopie = Kopiepolitik::Ablehnen;
    a.austausch = Austauschform::Einfach;
    const double neuerTag = std::trunc(wert);
    a.satz = [&](std::int64_t, Tickdatensatz& s, Satzausgabe&) {
        if (!(Startzeit <= s.Zeitpunkt && s.Zeitpunkt <= Endzeit)) return true;
        if (feld == DatumErsetzen) {
            s.Zeitpunkt = neuerTag + (s.Zeitpunkt - std::trunc(s.Zeitpunkt));
            return s.Zeitpunkt > 0;
        }
        if (feld != Kurse && feld != Umsaetze) return true;
        float& f = feld == Kurse ? s.Kurs : s.Volumen;
        if (istLeerwert(f)) return true;
        double x = f;
        switch (art) {
            case Multiplizieren:
                x *= wert;
                break;
            case Dividieren:
                x /= wert;
                break;
            case Addieren:
                x += wert;
                break;
            case Subtrahieren:
                x -= wert;
                break;
            default:
                return true;
        }
        if (!std::isfinite(x) ||
            std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max()))
            throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
        f = static_cast<float>(x);
        return true;
    };
    SchreibeTickdateiUm(a);
}

// ---- Deletion ----------------------------------------------------------------------------

void LoescheZeilen(const std::string& pfad, int art, double Data1, double Data2,
                   const std::vector<std::int64_t>& markiert) {
    if (art == 3) {
        // The cut in place: the row and everything behind it go.
        try {
            Datei d;
            if (!oeffneAmOrt(pfad, d)) return;
            std::int64_t n = 0;
            if (!Hauptmodul::IstTickdatei(d.fd, true, &n)) return;
            Vorgangssperre sperre;
            sperre.halte(pfad, d.fd);
            const std::int64_t zeile = static_cast<std::int64_t>(Data1);
            if (zeile < 0 || KopfLaenge + zeile * SatzLaenge >= d.laenge()) return;
            if (::ftruncate(d.fd, static_cast<off_t>(KopfLaenge + zeile * SatzLaenge)) != 0)
                dateifehler(errno);
            sperre.gibFrei();
        } catch (const std::exception& e) {
            meldeFehler(e);
        }
        return;
    }
    if (art < 0 || art > 2) return;
    std::int64_t aelter = 0;  // kind 1: the oldest records that go
    if (art == 1) {
        const auto laenge = dateiGroesse(pfad);
        if (!laenge) return;
        const double plaetze = rundeHalbGerade(
            static_cast<double>(static_cast<std::int64_t>(*laenge) - KopfLaenge) / SatzLaenge + 1);
        if (Data1 < plaetze)
            aelter = static_cast<std::int64_t>(rundeHalbGerade(plaetze - (Data1 + 1)));
    }
    std::vector<std::int64_t> zeilen = markiert;
    std::sort(zeilen.begin(), zeilen.end());
    Umschreibauftrag a;
    a.pfad = pfad;
    a.kopie = Kopiepolitik::Fragen;
    a.austausch = Austauschform::MitWiederholung;
    a.satz = [&](std::int64_t i, Tickdatensatz& s, Satzausgabe&) {
        switch (art) {
            case 0:
                return !std::binary_search(zeilen.begin(), zeilen.end(), i);
            case 1:
                return i >= aelter;
            default:
                return !(Data1 <= s.Zeitpunkt && s.Zeitpunkt <= Data2);
        }
    };
    SchreibeTickdateiUm(a);
}

// ---- Insertion -----------------------------------------------------------------------------

void ZeilenEinfuegen(const std::string& pfad, std::int64_t StartZeile, std::int32_t Anzahl,
                     bool VorAktZeile, bool AmEnde) {
    // A copy a killed rewrite left goes; any other blocks the insertion.
    if (RaeumeKopieAuf(pfad) != Kopiezustand::Keine) {
        ZeigeMeldung("Um diese Funktion zu verwenden löschen Sie bitte zunächst die Datei " +
                         TempKopiePfad(pfad) + ", oder benennen Sie diese Datei um.",
                     meldung::OK);
        return;
    }
    if (Anzahl < 0) Anzahl = 0;
    if (AmEnde) {
        try {
            Datei d;
            if (!oeffneAmOrt(pfad, d)) return;
            std::int64_t n = 0;
            if (!Hauptmodul::IstTickdatei(d.fd, false, &n)) return;
            Vorgangssperre sperre;
            sperre.halte(pfad, d.fd);
            Tickdatensatz vorlage{oleJetzt(), 1000.0f, 0.0f};
            if (n > 0 && !Hauptmodul::LeseSatz(d.fd, n - 1, vorlage)) dateifehler(EIO);
            Anhaenger anh(d.fd, KopfLaenge + n * SatzLaenge, d.laenge());
            for (std::int32_t k = 0; k < Anzahl; ++k) anh.schreibe(vorlage);
            anh.leere();
            sperre.gibFrei();
        } catch (const std::exception& e) {
            meldeFehler(e);
        }
        return;
    }
    Umschreibauftrag a;
    a.pfad = pfad;
    a.kopie = Kopiepolitik::Ablehnen;
    a.austausch = Austauschform::MitWiederholung;
    a.nurKopfGenuegt = true;
    a.leereVerwerfen = false;  // the copies of an empty row are written all the same
    a.satz = [&](std::int64_t i, Tickdatensatz& s, Satzausgabe& aus) {
        if (i != StartZeile) return s.Zeitpunkt > 0;
        if (VorAktZeile) {
            for (std::int32_t k = 0; k < Anzahl; ++k) aus.schreibe(s);
            return s.Zeitpunkt > 0;
        }
        if (s.Zeitpunkt > 0) aus.schreibe(s);
        for (std::int32_t k = 0; k < Anzahl; ++k) aus.schreibe(s);
        return false;
    };
    SchreibeTickdateiUm(a);
}

// ---- Import -----------------------------------------------------------------------------------

bool IstTickdateiName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ende = name.substr(name.size() - 4);
    for (char& c : ende) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ende == ".vqx";
}

std::int64_t Importieren(const std::string& pfad, const std::string& quelle, Importplatz platz) {
    constexpr double Eps = 1e-6;
    std::int64_t anzahl = 0;
    std::int64_t abgelehnt = 0;  // records of the source no tick file may take
    bool zielGeprueft = false;  // the tick file passed its test: a result is told
    try {
        // A copy left from an earlier run goes without a question (one that a
        // running rewrite holds stays: the import then finds the file busy).
        if (RaeumeKopieAuf(pfad) == Kopiezustand::Bleibt) {
            const std::string kopie = TempKopiePfad(pfad);
            if (::unlink(kopie.c_str()) != 0 && errno != ENOENT) dateifehler(errno);
        }
        if (platz == Importplatz::Ende) {
            Datei d;
            if (!oeffneAmOrt(pfad, d)) return 0;
            std::int64_t n = 0;
            if (!Hauptmodul::IstTickdatei(d.fd, false, &n)) return 0;
            zielGeprueft = true;
            Vorgangssperre sperre;
            sperre.halte(pfad, d.fd);
            Anhaenger anh(d.fd, KopfLaenge + n * SatzLaenge, d.laenge());
            try {
                Importquelle q(quelle, abgelehnt);
                for (Tickdatensatz s; q.naechster(s);) anh.schreibe(s);
                anh.leere();
            } catch (...) {
                anh.zurueck();
                throw;
            }
            anzahl = anh.anzahl();
            sperre.gibFrei();
        } else {
            Umschreibauftrag a;
            a.pfad = pfad;
            a.kopie = Kopiepolitik::Loeschen;
            a.austausch = Austauschform::Einfach;
            a.nurKopfGenuegt = true;
            a.leereVerwerfen = false;  // old records stay as they are, empty ones included
            a.systemMeldung = true;
            auto importiere = [&](Satzausgabe& aus, Importquelle& q) {
                for (Tickdatensatz s; q.naechster(s);) {
                    aus.schreibe(s);
                    ++anzahl;
                }
            };
            // Nothing imported: the file stays as it was.
            a.tauschen = [&] { return anzahl > 0; };
            // The time block: the old records dated before the first imported
            // one stay in front, those after the last one go behind it, those
            // in between go. The source is read once: its first record gives
            // the start, the last one read the end.
            std::optional<Importquelle> block;
            Tickdatensatz erster;
            double blockEnde = 0;
            std::int64_t vorne = -1, hinten = 0, alteSaetze = 0;
            Datei alt;
            auto setzeBlock = [&](Satzausgabe& aus) {
                if (!block) return;
                aus.schreibe(erster);
                ++anzahl;
                blockEnde = erster.Zeitpunkt;
                for (Tickdatensatz s; block->naechster(s);) {
                    aus.schreibe(s);
                    ++anzahl;
                    blockEnde = s.Zeitpunkt;
                }
                block.reset();
                if (alteSaetze > 0)
                    hinten = Hauptmodul::AnzahlNachDatum(alt.fd, alteSaetze, blockEnde);
            };
            if (platz == Importplatz::Anfang || platz == Importplatz::Ersetzen) {
                a.anfang = [&](Satzausgabe& aus) {
                    zielGeprueft = true;
                    Importquelle q(quelle, abgelehnt);
                    importiere(aus, q);
                };
                if (platz == Importplatz::Ersetzen)
                    a.satz = [](std::int64_t, Tickdatensatz&, Satzausgabe&) { return false; };
            } else {
                alt.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
                if (alt.fd < 0) {
                    if (errno == ENOENT) return 0;
                    dateifehler(errno);
                }
                if (!Hauptmodul::IstTickdatei(alt.fd, false, &alteSaetze)) return 0;
                zielGeprueft = true;
                block.emplace(quelle, abgelehnt);
                if (block->naechster(erster)) {
                    if (alteSaetze > 0) {
                        vorne = Hauptmodul::AnzahlNachDatum(alt.fd, alteSaetze, erster.Zeitpunkt);
                        Tickdatensatz r;
                        // 0 also means "none": record 0 only counts when it qualifies.
                        if (!(Hauptmodul::LeseSatz(alt.fd, vorne, r) && r.Zeitpunkt > 0 &&
                              r.Zeitpunkt < erster.Zeitpunkt - Eps))
                            vorne = -1;
                    }
                    a.anfang = [&](Satzausgabe& aus) {
                        if (vorne < 0) setzeBlock(aus);
                    };
                    a.satz = [&](std::int64_t i, Tickdatensatz& r, Satzausgabe& aus) {
                        if (i <= vorne) return true;
                        setzeBlock(aus);
                        return i >= hinten && r.Zeitpunkt > blockEnde + Eps;
                    };
                    a.ende = [&](Satzausgabe& aus) { setzeBlock(aus); };
                } else {
                    block.reset();
                }
            }
            // A time block without records is not written at all.
            if (platz != Importplatz::Zeitblock || a.satz) {
                const Umschreibergebnis erg = SchreibeTickdateiUm(a);
                if (erg == Umschreibergebnis::Fehler || erg == Umschreibergebnis::Abgebrochen)
                    return 0;  // told
            }
        }
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
        return 0;
    }
    if (!zielGeprueft) return anzahl;
    // What was left out is said in the same box as the result.
    const std::string ausgelassen =
        abgelehnt == 0 ? std::string()
        : abgelehnt == 1
            ? std::string("Ein Datensatz mit ungültiger Zeit, ungültigem Kurs oder ungültigem Volumen wurde "
                          "nicht eingelesen.")
            : std::to_string(abgelehnt) +
                  " Datensätze mit ungültiger Zeit, ungültigem Kurs oder ungültigem Volumen wurden nicht "
                  "eingelesen.";
    if (anzahl == 0) {
        const std::string keine = IstTickdateiName(quelle) ? "Es wurden keine Daten eingelesen. Prüfen "
                                                             "Sie bitte, ob die zu importierende Datei "
                                                             "eine VQX-Datei ist und auch Daten enthält."
                                                           : "Es konnten keine Daten eingelesen werden. "
                                                             "Überprüfen Sie bitte das Format der zu "
                                                             "importierenden Textdatei.";
        ZeigeSystemMeldung(ausgelassen.empty() ? keine : keine + " " + ausgelassen, meldung::OK);
    } else if (!ausgelassen.empty()) {
        ZeigeSystemMeldung(ausgelassen, meldung::OK);
    }
    return anzahl;
}

// ---- Search ------------------------------------------------------------------------------

namespace {
inline bool vergleiche(int relation, float suchwert, float wert) {
    switch (relation) {
        case 0:
            return wert == suchwert;
        case 1:
            return wert > suchwert;
        case 2:
            return wert < suchwert;
        default:
            return false;
    }
}
}  // namespace

bool VergleicheSuchwert(int relation, float suchwert, float wert) {
    return vergleiche(relation, suchwert, wert);
}

Escapeblick::Escapeblick(std::function<bool()> gedrueckt)
    : gedrueckt_(std::move(gedrueckt)), letzte_(uhr().monoton()) {}

bool Escapeblick::operator()() {
    const auto jetzt = uhr().monoton();
    if (jetzt - letzte_ >= Abstand) {
        letzte_ = jetzt;
        ereignisse().einmal();
    }
    return gedrueckt_ && gedrueckt_();
}

Suchergebnis SucheDaten(const std::string& pfad, const Sucheinstellungen& e, std::int64_t AktZeile,
                        const std::function<bool()>& escape) {
    Suchergebnis r;
    try {
        const int art = e.Suchart;
        if (art < 0 || art > 6) return r;
        Datei d;
        d.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
        if (d.fd < 0) {
            if (errno == ENOENT) return r;
            dateifehler(errno);
        }
        if (!Hauptmodul::IstTickdatei(d.fd, true)) return r;
        float wert = 0;
        if (art != 0) {
            double w = 0;
            if (!leseZahl(e.Suchwert, w))
                throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
            if (std::fabs(w) > static_cast<double>(std::numeric_limits<float>::max()))
                throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
            wert = static_cast<float>(w);
        }
        // One minute in days as the original stored it, a hair below 1/1440.
        const double schwelle =
            static_cast<double>(wert) * std::bit_cast<double>(0x3F46C16C16C16C00ull) / 60.0;
        const double abDatum = e.Suchdatum - 1e-8;

        Tickdatensatz vor{};
        std::int64_t ab = 0;
        if (e.Suchbereich == 1) {
            if (AktZeile < 0 || !Hauptmodul::LeseSatz(d.fd, AktZeile, vor)) return r;
            ab = AktZeile + 1;
        }
        const bool differenz = art >= 3;
        if (differenz && vor.Zeitpunkt == 0) {
            if (!Hauptmodul::LeseSatz(d.fd, ab, vor)) return r;
            ++ab;
        }
        const int relation = e.Relation;

        // One pass in large blocks; each kind gets its own tight loop.
        auto lauf = [&](auto treffer) {
            // A block the size of the processor's second-level cache: read
            // right after the system copied it in.
            std::vector<std::uint8_t> puffer(
                static_cast<std::size_t>(Suchblocksaetze * SatzLaenge));
            std::int64_t bisEscape = Escapeabstand;
            for (std::int64_t naechster = ab;;) {
                const ssize_t gelesen =
                    io::lese(d.fd, puffer.data(), puffer.size(),
                             static_cast<off_t>(KopfLaenge + naechster * SatzLaenge));
                if (gelesen < 0) dateifehler(errno);
                const std::int64_t n = gelesen / SatzLaenge;
                if (n == 0) return;
                const std::uint8_t* p = puffer.data();
                for (std::int64_t k = 0; k < n; ++k, p += SatzLaenge) {
                    if (--bisEscape == 0) {
                        bisEscape = Escapeabstand;
                        if (escape && escape()) {
                            r.abgebrochen = true;
                            return;
                        }
                    }
                    const Tickdatensatz s = satzAus(p);
                    if (s.Zeitpunkt == 0) {
                        r.nullDatum = true;
                        r.Zeile = naechster + k - 1;
                        return;
                    }
                    if (treffer(s)) {
                        r.Zeile = naechster + k;
                        return;
                    }
                    if (differenz) vor = s;
                }
                naechster += n;
            }
        };
        // Leerwert is no price or volume: it never takes part in a comparison.
        auto differenzTreffer = [&](float jetzt, float vorher, bool absolut) {
            if (istLeerwert(jetzt) || istLeerwert(vorher)) return false;
            float diff =
                static_cast<float>(static_cast<double>(jetzt) - static_cast<double>(vorher));
            if (absolut) diff = std::fabs(diff);
            return vergleiche(relation, wert, diff);
        };
        switch (art) {
            case 0:
                lauf([&](const Tickdatensatz& s) { return s.Zeitpunkt >= abDatum; });
                break;
            case 1:
                lauf([&](const Tickdatensatz& s) {
                    return !istLeerwert(s.Kurs) && vergleiche(relation, wert, s.Kurs);
                });
                break;
            case 2:
                lauf([&](const Tickdatensatz& s) {
                    return !istLeerwert(s.Volumen) && vergleiche(relation, wert, s.Volumen);
                });
                break;
            case 3:
                lauf([&](const Tickdatensatz& s) {
                    const double diff = s.Zeitpunkt - vor.Zeitpunkt;
                    return (relation == 0 && diff == schwelle) ||
                           (relation == 1 && diff > schwelle) || (relation == 2 && diff < schwelle);
                });
                break;
            case 4:
                lauf([&](const Tickdatensatz& s) {
                    return differenzTreffer(s.Kurs, vor.Kurs, false);
                });
                break;
            case 5:
                lauf([&](const Tickdatensatz& s) {
                    return differenzTreffer(s.Kurs, vor.Kurs, true);
                });
                break;
            case 6:
                lauf([&](const Tickdatensatz& s) {
                    return differenzTreffer(s.Volumen, vor.Volumen, false);
                });
                break;
        }
    } catch (const std::exception& ex) {
        ZeigeSystemMeldung("Fehler beim Suchen aufgetreten: " + Fehlertext(ex), meldung::OK);
    }
    return r;
}

// ---- Export ------------------------------------------------------------------------------

std::string ExportVorschlag(const std::string& tickpfad) {
    const auto p = tickpfad.rfind('/');
    std::string name = p == std::string::npos ? tickpfad : tickpfad.substr(p + 1);
    if (IstTickdateiName(name)) name = name.substr(0, name.size() - 4) + ".txt";
    return "Export_" + name;
}

std::string MitTextendung(const std::string& pfad) {
    const auto p = pfad.rfind('/');
    const std::string name = p == std::string::npos ? pfad : pfad.substr(p + 1);
    return name.find('.') == std::string::npos ? pfad + ".txt" : pfad;
}

bool SelbeDatei(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::int64_t Exportieren(const std::string& pfad, const std::string& ziel, double Startzeit,
                         double Endzeit) {
    constexpr std::int64_t Sprung = 20000;
    constexpr double Toleranz = 1e-7;
    std::int64_t anzahl = 0;
    std::string temp;
    Datei aus;
    try {
        if (SelbeDatei(pfad, ziel))
            throw Laufzeitfehler(fehlernr::DateiEAFehler,
                                 "Die Tickdatei kann nicht ihre eigene Exportdatei sein.");
        // Written beside the target and renamed over it when complete.
        std::random_device zufall;
        temp =
            ziel + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(zufall() % 1000000);
        aus.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (aus.fd < 0) {
            temp.clear();
            dateifehler(errno);
        }
        off_t pos = 0;
        std::string text;
        auto schreibe = [&] {
            if (!io::schreibeAlles(aus.fd, text.data(), text.size(), pos)) dateifehler(errno);
            pos += static_cast<off_t>(text.size());
            text.clear();
        };
        Datei tick;
        tick.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
        if (tick.fd < 0 && errno != ENOENT) dateifehler(errno);
        if (tick.fd >= 0 && Hauptmodul::IstTickdatei(tick.fd, true)) {
            text += Ticktextdatei::Kopfzeile;
            // The start: probe every 20,000th record; the scan begins one
            // jump before the first probe that reached the range.
            std::int64_t j = 0;
            for (;;) {
                Tickdatensatz s;
                if (!Hauptmodul::LeseSatz(tick.fd, j, s)) break;
                if (s.Zeitpunkt >= Startzeit) {
                    if (j > 0) j -= Sprung;
                    break;
                }
                if (tick.laenge() < KopfLaenge + SatzLaenge * (j + Sprung)) break;
                j += Sprung;
            }
            const double von = Startzeit - Toleranz, bis = Endzeit + Toleranz;
            Satzleser leser(tick.fd, j);
            Ticktextdatei::Zeilenschreiber zeilen;
            Tickdatensatz s;
            std::int64_t index = 0;
            while (leser.naechster(s, index)) {
                // A time outside the range of dates (a damaged record) is in
                // no range and ends none: it is passed over.
                if (!oleGueltig(s.Zeitpunkt) || s.Zeitpunkt <= 0 || s.Zeitpunkt < von) continue;
                if (s.Zeitpunkt > bis) break;
                zeilen.schreibe(text, s);
                ++anzahl;
                if (text.size() >= Textblock) schreibe();
            }
        }
        schreibe();
        if (::fsync(aus.fd) != 0) dateifehler(errno);
        aus.schliesse();
        if (::rename(temp.c_str(), ziel.c_str()) != 0) dateifehler(errno);
        temp.clear();
        const auto p = ziel.rfind('/');
        syncOrdner(p == std::string::npos ? "." : (p == 0 ? "/" : ziel.substr(0, p)));
    } catch (const std::exception& e) {
        aus.schliesse();
        if (!temp.empty()) ::unlink(temp.c_str());
        anzahl = 0;
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    ZeigeSystemMeldung("Es wurden " + Hauptmodul::Tausender(anzahl) + " Kurse gespeichert.",
                       meldung::OK);
    return anzahl;
}

}  // namespace vqx::Dateninspektor
