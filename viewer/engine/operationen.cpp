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
#include <random>

#include "core/tickfile/journal.h"
#include "core/tickfile/laufend.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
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

bool istLeerwert(float f) { return std::bit_cast<std::uint32_t>(f) == std::bit_cast<std::uint32_t>(Leerwert); }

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
// is missing; raises when a merge or rewrite of this program holds it.
bool oeffneAmOrt(const std::string& pfad, Datei& d) {
    StelleTickdateiWiederHer(pfad);
    d.fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
    if (d.fd < 0) {
        if (errno == ENOENT) return false;
        dateifehler(errno);
    }
    struct stat st;
    if (::fstat(d.fd, &st) != 0) dateifehler(errno);
    if (detail::findeLaufende({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}))
        throw Laufzeitfehler(dateiio_fehler::SchonOffen,
                             "Die Datei '" + pfad + "' wird gerade von einem anderen Vorgang bearbeitet.");
    return true;
}

// Records appended behind the last whole record of an open tick file, in
// blocks; a failed write cuts the file back to where the appending began.
class Anhaenger {
public:
    Anhaenger(int fd, std::int64_t ab) : fd_(fd), start_(ab), pos_(ab) {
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
        if (!io::schreibeAlles(fd_, puffer_.data(), puffer_.size(), static_cast<off_t>(pos_))) {
            const int err = errno;
            zurueck();
            dateifehler(err);
        }
        pos_ += static_cast<std::int64_t>(puffer_.size());
        puffer_.clear();
    }
    void zurueck() {
        puffer_.clear();
        anzahl_ = 0;
        (void)::ftruncate(fd_, static_cast<off_t>(start_));
    }
    std::int64_t anzahl() const { return anzahl_; }

private:
    int fd_;
    std::int64_t start_, pos_;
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

void meldeFehler(const std::exception& e) { ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK); }

// ---- Import sources ------------------------------------------------------------------

// Hands every record of the source to `f`, in source order. A tick-file
// source that fails its test gives none.
template <class F>
void leseQuelle(const std::string& quelle, F&& f) {
    Datei q;
    q.fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC);
    if (q.fd < 0) dateifehler(errno);
    if (IstTickdateiName(quelle)) {
        std::int64_t n = 0;
        if (!Hauptmodul::IstTickdatei(q.fd, true, &n)) return;
        std::vector<std::uint8_t> puffer;
        for (std::int64_t i = 0; i < n;) {
            const std::int64_t anzahl = std::min(n - i, Blocksaetze);
            puffer.resize(static_cast<std::size_t>(anzahl * SatzLaenge));
            const ssize_t r = io::lese(q.fd, puffer.data(), puffer.size(),
                                       static_cast<off_t>(KopfLaenge + i * SatzLaenge));
            if (r < 0) dateifehler(errno);
            const std::int64_t gekommen = r / SatzLaenge;
            if (gekommen == 0) break;
            for (std::int64_t k = 0; k < gekommen; ++k) f(Tickdatensatz::ausBytes(puffer.data() + k * SatzLaenge));
            i += gekommen;
        }
        return;
    }
    Ticktextdatei::Zeilenteiler teiler;
    Ticktextdatei::Zeilenleser leser;
    auto zeile = [&](std::string_view z) {
        Tickdatensatz s;
        if (leser.lese(z, s)) f(s);
    };
    std::string puffer(Textblock, '\0');
    for (off_t pos = 0;;) {
        const ssize_t r = io::lese(q.fd, puffer.data(), puffer.size(), pos);
        if (r < 0) dateifehler(errno);
        if (r == 0) break;
        teiler.fuettere(std::string_view(puffer.data(), static_cast<std::size_t>(r)), zeile);
        pos += r;
    }
    teiler.ende(zeile);
}

}  // namespace

// ---- Correction ------------------------------------------------------------------------

void Datenkorrektur(const std::string& pfad, double Startzeit, double Endzeit, int art, double wert, int feld) {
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
            case Multiplizieren: x *= wert; break;
            case Dividieren: x /= wert; break;
            case Addieren: x += wert; break;
            case Subtrahieren: x -= wert; break;
            default: return true;
        }
        if (!std::isfinite(x) || std::fabs(x) > static_cast<double>(std::numeric_limits<float>::max()))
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
            const std::int64_t zeile = static_cast<std::int64_t>(Data1);
            if (zeile < 0 || KopfLaenge + zeile * SatzLaenge >= d.laenge()) return;
            if (::ftruncate(d.fd, static_cast<off_t>(KopfLaenge + zeile * SatzLaenge)) != 0) dateifehler(errno);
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
        const double plaetze = rundeHalbGerade(static_cast<double>(static_cast<std::int64_t>(*laenge) - KopfLaenge) /
                                                   SatzLaenge +
                                               1);
        if (Data1 < plaetze) aelter = static_cast<std::int64_t>(rundeHalbGerade(plaetze - (Data1 + 1)));
    }
    std::vector<std::int64_t> zeilen = markiert;
    std::sort(zeilen.begin(), zeilen.end());
    Umschreibauftrag a;
    a.pfad = pfad;
    a.kopie = Kopiepolitik::Fragen;
    a.austausch = Austauschform::MitWiederholung;
    a.satz = [&](std::int64_t i, Tickdatensatz& s, Satzausgabe&) {
        switch (art) {
            case 0: return !std::binary_search(zeilen.begin(), zeilen.end(), i);
            case 1: return i >= aelter;
            default: return !(Data1 <= s.Zeitpunkt && s.Zeitpunkt <= Data2);
        }
    };
    SchreibeTickdateiUm(a);
}

// ---- Insertion -----------------------------------------------------------------------------

void ZeilenEinfuegen(const std::string& pfad, std::int64_t StartZeile, std::int32_t Anzahl, bool VorAktZeile,
                     bool AmEnde) {
    const std::string kopie = TempKopiePfad(pfad);
    if (dateiExistiert(kopie)) {
        ZeigeMeldung("Um diese Funktion zu verwenden löschen Sie bitte zunächst die Datei " + kopie +
                         ", oder benennen Sie diese Datei um.",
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
            Tickdatensatz vorlage{oleJetzt(), 1000.0f, 0.0f};
            if (n > 0 && !Hauptmodul::LeseSatz(d.fd, n - 1, vorlage)) dateifehler(EIO);
            Anhaenger anh(d.fd, KopfLaenge + n * SatzLaenge);
            for (std::int32_t k = 0; k < Anzahl; ++k) anh.schreibe(vorlage);
            anh.leere();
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
    bool zielGeprueft = false;  // the tick file passed its test: a result is told
    try {
        // A copy left from an earlier run goes without a question.
        const std::string kopie = TempKopiePfad(pfad);
        if (::unlink(kopie.c_str()) != 0 && errno != ENOENT) dateifehler(errno);
        if (platz == Importplatz::Ende) {
            Datei d;
            if (!oeffneAmOrt(pfad, d)) return 0;
            std::int64_t n = 0;
            if (!Hauptmodul::IstTickdatei(d.fd, false, &n)) return 0;
            zielGeprueft = true;
            Anhaenger anh(d.fd, KopfLaenge + n * SatzLaenge);
            try {
                leseQuelle(quelle, [&](const Tickdatensatz& s) { anh.schreibe(s); });
                anh.leere();
            } catch (...) {
                anh.zurueck();
                throw;
            }
            anzahl = anh.anzahl();
        } else {
            Umschreibauftrag a;
            a.pfad = pfad;
            a.kopie = Kopiepolitik::Loeschen;
            a.austausch = Austauschform::Einfach;
            a.nurKopfGenuegt = true;
            a.leereVerwerfen = false;  // old records stay as they are, empty ones included
            a.systemMeldung = true;
            auto importiere = [&](Satzausgabe& aus) {
                leseQuelle(quelle, [&](const Tickdatensatz& s) {
                    aus.schreibe(s);
                    ++anzahl;
                });
            };
            // The time block's span and the last old record in front of it
            // (-1: none) and the first old one that may follow it.
            double blockAnfang = 0, blockEnde = 0;
            std::int64_t vorne = -1, hinten = 0;
            bool block = false;
            auto setzeBlock = [&](Satzausgabe& aus) {
                if (block) return;
                block = true;
                importiere(aus);
            };
            // Nothing imported: the file stays as it was.
            a.tauschen = [&] { return anzahl > 0; };
            if (platz == Importplatz::Anfang) {
                a.anfang = [&](Satzausgabe& aus) {
                    zielGeprueft = true;
                    importiere(aus);
                };
            } else if (platz == Importplatz::Ersetzen) {
                a.anfang = [&](Satzausgabe& aus) {
                    zielGeprueft = true;
                    importiere(aus);
                };
                a.satz = [](std::int64_t, Tickdatensatz&, Satzausgabe&) { return false; };
            } else {
                // The time block: the span of the imported records is read
                // first; old records before it stay in front, those after it
                // go behind, those within it go.
                {
                    Datei d;
                    d.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
                    if (d.fd < 0) {
                        if (errno == ENOENT) return 0;
                        dateifehler(errno);
                    }
                    if (!Hauptmodul::IstTickdatei(d.fd, false)) return 0;
                }
                zielGeprueft = true;
                std::int64_t gefunden = 0;
                leseQuelle(quelle, [&](const Tickdatensatz& r) {
                    if (gefunden++ == 0) blockAnfang = r.Zeitpunkt;
                    blockEnde = r.Zeitpunkt;
                });
                if (gefunden > 0) {
                    Datei d;
                    d.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
                    if (d.fd < 0) dateifehler(errno);
                    std::int64_t n = 0;
                    if (Hauptmodul::IstTickdatei(d.fd, false, &n) && n > 0) {
                        vorne = Hauptmodul::AnzahlNachDatum(d.fd, n, blockAnfang);
                        Tickdatensatz r;
                        // 0 also means "none": record 0 only counts when it qualifies.
                        if (!(Hauptmodul::LeseSatz(d.fd, vorne, r) && r.Zeitpunkt > 0 &&
                              r.Zeitpunkt < blockAnfang - Eps))
                            vorne = -1;
                        hinten = Hauptmodul::AnzahlNachDatum(d.fd, n, blockEnde);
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
                }
            }
            // A time block without records is not written at all.
            if (platz != Importplatz::Zeitblock || a.satz) {
                const Umschreibergebnis erg = SchreibeTickdateiUm(a);
                if (erg == Umschreibergebnis::Fehler || erg == Umschreibergebnis::Abgebrochen) return 0;  // told
                if (erg == Umschreibergebnis::Ersetzt) return anzahl;
            }
        }
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
        return 0;
    }
    if (zielGeprueft && anzahl == 0) {
        ZeigeSystemMeldung(IstTickdateiName(quelle)
                               ? "Es wurden keine Daten eingelesen. Prüfen Sie bitte, ob die zu importierende Datei "
                                 "eine VQX-Datei ist und auch Daten enthält."
                               : "Es konnten keine Daten eingelesen werden. Überprüfen Sie bitte das Format der zu "
                                 "importierenden Textdatei.",
                           meldung::OK);
    }
    return anzahl;
}

// ---- Search ---------------------------------------------------------------------------------------

namespace {
inline bool vergleiche(int relation, float suchwert, float wert) {
    switch (relation) {
        case 0: return wert == suchwert;
        case 1: return wert > suchwert;
        case 2: return wert < suchwert;
        default: return false;
    }
}
}  // namespace

bool VergleicheSuchwert(int relation, float suchwert, float wert) { return vergleiche(relation, suchwert, wert); }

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
            if (!leseZahl(e.Suchwert, w)) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
            if (std::fabs(w) > static_cast<double>(std::numeric_limits<float>::max()))
                throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
            wert = static_cast<float>(w);
        }
        // One minute in days as the original stored it, a hair below 1/1440.
        const double schwelle = static_cast<double>(wert) * std::bit_cast<double>(0x3F46C16C16C16C00ull) / 60.0;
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
            std::vector<std::uint8_t> puffer(static_cast<std::size_t>(Suchblocksaetze * SatzLaenge));
            std::int64_t bisEscape = Escapeabstand;
            for (std::int64_t naechster = ab;;) {
                const ssize_t gelesen = io::lese(d.fd, puffer.data(), puffer.size(),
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
            float diff = static_cast<float>(static_cast<double>(jetzt) - static_cast<double>(vorher));
            if (absolut) diff = std::fabs(diff);
            return vergleiche(relation, wert, diff);
        };
        switch (art) {
            case 0: lauf([&](const Tickdatensatz& s) { return s.Zeitpunkt >= abDatum; }); break;
            case 1: lauf([&](const Tickdatensatz& s) { return !istLeerwert(s.Kurs) && vergleiche(relation, wert, s.Kurs); }); break;
            case 2:
                lauf([&](const Tickdatensatz& s) { return !istLeerwert(s.Volumen) && vergleiche(relation, wert, s.Volumen); });
                break;
            case 3:
                lauf([&](const Tickdatensatz& s) {
                    const double diff = s.Zeitpunkt - vor.Zeitpunkt;
                    return (relation == 0 && diff == schwelle) || (relation == 1 && diff > schwelle) ||
                           (relation == 2 && diff < schwelle);
                });
                break;
            case 4: lauf([&](const Tickdatensatz& s) { return differenzTreffer(s.Kurs, vor.Kurs, false); }); break;
            case 5: lauf([&](const Tickdatensatz& s) { return differenzTreffer(s.Kurs, vor.Kurs, true); }); break;
            case 6: lauf([&](const Tickdatensatz& s) { return differenzTreffer(s.Volumen, vor.Volumen, false); }); break;
        }
    } catch (const std::exception& ex) {
        ZeigeSystemMeldung("Fehler beim Suchen aufgetreten: " + Fehlertext(ex), meldung::OK);
    }
    return r;
}

// ---- Export ------------------------------------------------------------------------------------------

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

std::int64_t Exportieren(const std::string& pfad, const std::string& ziel, double Startzeit, double Endzeit) {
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
        temp = ziel + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(zufall() % 1000000);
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
                if (s.Zeitpunkt <= 0 || s.Zeitpunkt < von) continue;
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
    ZeigeSystemMeldung("Es wurden " + Hauptmodul::Tausender(anzahl) + " Kurse gespeichert.", meldung::OK);
    return anzahl;
}

}  // namespace vqx::Dateninspektor
