#include "core/tickfile/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/fehler.h"

namespace vqx {
namespace {
using detail::leseLE;
using detail::schreibeLE;

// Layout, little-endian: magic (8), length of the file (8), start of the saved
// bytes (8), header length 0 or 856 (4), 0 (4), header, saved bytes, checksum
// of everything before it (8). "VQXJRNL2" sums eight bytes a step, since the
// saved tail can be megabytes; "VQXJRNL1" (byte-wise FNV-1a 64) is still read,
// so a journal left by an older build is restored, not thrown away.
constexpr char Magie[8] = {'V', 'Q', 'X', 'J', 'R', 'N', 'L', '2'};
constexpr char MagieAlt[8] = {'V', 'Q', 'X', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t Vorspann = 32;
constexpr std::size_t Pruefsummenlaenge = 8;

// Bytes copied at a time between tick file and journal.
constexpr std::size_t Kopierblock = std::size_t{1} << 20;

struct PruefsummeAlt {
    std::uint64_t h = 1469598103934665603ull;
    void fuege(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    std::uint64_t ende() const { return h; }
};

// FNV-style over little-endian 64-bit words, a last partial word byte-wise;
// the shift folds high bits back so every input bit reaches the low ones.
// Fed in pieces of any length, it sums as if fed the whole at once.
struct Pruefsumme {
    std::uint64_t h = 1469598103934665603ull;
    std::uint8_t offen[8] = {};
    std::size_t offenN = 0;

    void wort(const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        h ^= w;
        h *= 1099511628211ull;
        h ^= h >> 32;
    }
    void fuege(const std::uint8_t* p, std::size_t n) {
        if (offenN > 0) {
            while (offenN < 8 && n > 0) {
                offen[offenN++] = *p++;
                --n;
            }
            if (offenN < 8) return;
            wort(offen);
            offenN = 0;
        }
        for (; n >= 8; p += 8, n -= 8) wort(p);
        offenN = n;  // below 8 here
        if (n > 0) std::memcpy(offen, p, n);  // an empty piece may come without a buffer
    }
    std::uint64_t ende() {
        for (std::size_t i = 0; i < offenN; ++i) {
            h ^= offen[i];
            h *= 1099511628211ull;
        }
        offenN = 0;
        return h;
    }
};

std::string ordnerVon(const std::string& pfad) {
    auto p = pfad.rfind('/');
    if (p == std::string::npos) return ".";
    return p == 0 ? std::string("/") : pfad.substr(0, p);
}

[[noreturn]] void schreibfehler(int err) {
    throw Laufzeitfehler(dateiio_fehler::Schreibfehler, "Write Error." + systemtextZu(err),
                         DateiIOQuelle);
}

// Old length back, old bytes back (read from the journal `jfd` at `datenAb`
// a block at a time), old header back, on disk. errno on failure.
bool spieleZurueck(int fd, std::int64_t groesse, std::int64_t start, const std::uint8_t* kopf,
                   std::size_t kopfLaenge, int jfd, std::int64_t datenAb) {
    const std::int64_t n = groesse - start;
    std::vector<std::uint8_t> puffer(
        static_cast<std::size_t>(std::min<std::int64_t>(n, Kopierblock)));
    for (std::int64_t ab = 0; ab < n;) {
        const auto stueck = static_cast<std::size_t>(std::min<std::int64_t>(n - ab, Kopierblock));
        const ssize_t r = io::lese(jfd, puffer.data(), stueck, static_cast<off_t>(datenAb + ab));
        if (r != static_cast<ssize_t>(stueck)) {
            if (r >= 0) errno = EIO;
            return false;
        }
        if (!io::schreibeAlles(fd, puffer.data(), stueck, static_cast<off_t>(start + ab)))
            return false;
        ab += static_cast<std::int64_t>(stueck);
    }
    if (::ftruncate(fd, static_cast<off_t>(groesse)) != 0) return false;
    if (kopfLaenge > 0 && !io::schreibeAlles(fd, kopf, kopfLaenge, 0)) return false;
    return ::fsync(fd) == 0;
}

// The checksum of the journal's first `n` bytes, read a block at a time.
template <class Summe>
bool summiere(int jfd, std::int64_t n, std::uint64_t& ergebnis) {
    Summe summe;
    std::vector<std::uint8_t> puffer(
        static_cast<std::size_t>(std::min<std::int64_t>(n, Kopierblock)));
    for (std::int64_t ab = 0; ab < n;) {
        const auto stueck = static_cast<std::size_t>(std::min<std::int64_t>(n - ab, Kopierblock));
        if (io::lese(jfd, puffer.data(), stueck, static_cast<off_t>(ab)) !=
            static_cast<ssize_t>(stueck))
            return false;
        summe.fuege(puffer.data(), stueck);
        ab += static_cast<std::int64_t>(stueck);
    }
    ergebnis = summe.ende();
    return true;
}

void verwerfe(const std::string& journal, int fd) {
    ::unlink(journal.c_str());
    syncOrdner(ordnerVon(journal));
    ::close(fd);
}

}  // namespace

std::string Journalpfad(const std::string& pfad) { return pfad + ".vqxjournal"; }

bool StelleTickdateiWiederHer(const std::string& pfad) {
    const std::string journal = Journalpfad(pfad);
    int jfd = ::open(journal.c_str(), O_RDWR | O_CLOEXEC);
    if (jfd < 0) return false;
    // A running merge holds the lock; so does a restore elsewhere.
    if (::flock(jfd, LOCK_EX | LOCK_NB) != 0) {
        ::close(jfd);
        return false;
    }
    struct stat js;
    if (::fstat(jfd, &js) != 0 || js.st_nlink == 0) {  // removed since we opened it
        ::close(jfd);
        return false;
    }
    const std::int64_t laenge = js.st_size;
    std::uint8_t vorspann[Vorspann] = {};
    std::uint8_t summe[Pruefsummenlaenge] = {};
    std::uint8_t kopf[KopfLaenge] = {};
    const bool lang = laenge >= static_cast<std::int64_t>(Vorspann + Pruefsummenlaenge);
    if (lang &&
        (io::lese(jfd, vorspann, sizeof vorspann, 0) != static_cast<ssize_t>(sizeof vorspann) ||
         io::lese(jfd, summe, sizeof summe, static_cast<off_t>(laenge - Pruefsummenlaenge)) !=
             static_cast<ssize_t>(sizeof summe))) {
        ::close(jfd);  // unreadable now; maybe later
        return false;
    }

    const bool neu = lang && std::memcmp(vorspann, Magie, sizeof Magie) == 0;
    const bool alt = lang && std::memcmp(vorspann, MagieAlt, sizeof MagieAlt) == 0;
    bool gueltig = neu || alt;
    std::int64_t groesse = 0, start = 0;
    std::size_t kopfLaenge = 0;
    if (gueltig) {
        groesse = static_cast<std::int64_t>(leseLE(vorspann + 8, 8));
        start = static_cast<std::int64_t>(leseLE(vorspann + 16, 8));
        kopfLaenge = static_cast<std::size_t>(leseLE(vorspann + 24, 4));
        // Checked so that no sum can overflow: the saved bytes fit in the journal.
        gueltig = start >= 0 && groesse >= start && groesse - start <= laenge &&
                  (kopfLaenge == 0 || (kopfLaenge == KopfLaenge && start >= KopfLaenge)) &&
                  laenge == static_cast<std::int64_t>(Vorspann + kopfLaenge + Pruefsummenlaenge) +
                                (groesse - start);
    }
    if (gueltig) {
        std::uint64_t h = 0;
        const std::int64_t n = laenge - static_cast<std::int64_t>(Pruefsummenlaenge);
        if (!(neu ? summiere<Pruefsumme>(jfd, n, h) : summiere<PruefsummeAlt>(jfd, n, h)) ||
            (kopfLaenge > 0 &&
             io::lese(jfd, kopf, kopfLaenge, Vorspann) != static_cast<ssize_t>(kopfLaenge))) {
            ::close(jfd);  // unreadable now; maybe later
            return false;
        }
        gueltig = h == leseLE(summe, 8);
    }
    if (!gueltig) {  // never completed: the file was not touched
        verwerfe(journal, jfd);
        return false;
    }

    int fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
    struct stat ts;
    if (fd < 0 || ::fstat(fd, &ts) != 0 || ts.st_size < start) {
        // The file is gone or was replaced since: the journal no longer fits it.
        if (fd >= 0) ::close(fd);
        verwerfe(journal, jfd);
        return false;
    }
    bool ok = spieleZurueck(fd, groesse, start, kopf, kopfLaenge, jfd,
                            static_cast<std::int64_t>(Vorspann + kopfLaenge));
    ::close(fd);
    if (!ok) {
        ::close(jfd);
        return false;
    }
    verwerfe(journal, jfd);
    return true;
}

namespace detail {

Rueckrolljournal::~Rueckrolljournal() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Creates the journal and holds its lock; the fresh journal is empty.
int legeGesperrtAn(const std::string& pfad) {
    int fd = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) schreibfehler(errno);
    // A restore elsewhere may have taken the fresh, empty journal for a stale
    // one and removed it before we held the lock.
    struct stat st;
    int err = 0;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0)
        err = errno;
    else if (st.st_nlink == 0)
        err = ENOENT;
    if (err != 0) {
        ::close(fd);
        schreibfehler(err);
    }
    return fd;
}

}  // namespace

void Rueckrolljournal::sperren(const std::string& tickpfad) {
    pfad_ = Journalpfad(tickpfad);
    ordner_ = ordnerVon(pfad_);
    fd_ = legeGesperrtAn(pfad_);
}

void Rueckrolljournal::anlegen(const std::string& tickpfad, std::int64_t groesse,
                               std::int64_t start, std::vector<std::uint8_t> kopf, int quellFd) {
    schreibeJournal(tickpfad, groesse, start, std::move(kopf),
                    [quellFd, start](std::uint8_t* ziel, std::size_t n, std::int64_t ab) {
                        const ssize_t r =
                            io::lese(quellFd, ziel, n, static_cast<off_t>(start + ab));
                        if (r >= 0 && r != static_cast<ssize_t>(n)) errno = EIO;  // cut meanwhile
                        return r == static_cast<ssize_t>(n);
                    });
}

void Rueckrolljournal::anlegen(const std::string& tickpfad, std::int64_t groesse,
                               std::int64_t start, std::vector<std::uint8_t> kopf,
                               const std::vector<std::uint8_t>& daten) {
    if (static_cast<std::int64_t>(daten.size()) != groesse - start) schreibfehler(EINVAL);
    schreibeJournal(tickpfad, groesse, start, std::move(kopf),
                    [&daten](std::uint8_t* ziel, std::size_t n, std::int64_t ab) {
                        std::memcpy(ziel, daten.data() + ab, n);
                        return true;
                    });
}

void Rueckrolljournal::schreibeJournal(const std::string& tickpfad, std::int64_t groesse,
                                       std::int64_t start, std::vector<std::uint8_t> kopf,
                                       const Quelle& quelle) {
    pfad_ = Journalpfad(tickpfad);
    ordner_ = ordnerVon(pfad_);
    int fd = legeGesperrtAn(pfad_);

    std::uint8_t vorspann[Vorspann] = {};
    std::memcpy(vorspann, Magie, sizeof Magie);
    schreibeLE(vorspann + 8, static_cast<std::uint64_t>(groesse), 8);
    schreibeLE(vorspann + 16, static_cast<std::uint64_t>(start), 8);
    schreibeLE(vorspann + 24, kopf.size(), 4);
    Pruefsumme p;
    p.fuege(vorspann, sizeof vorspann);
    p.fuege(kopf.data(), kopf.size());

    off_t pos = 0;
    bool ok = io::schreibeAlles(fd, vorspann, sizeof vorspann, pos);
    pos += sizeof vorspann;
    ok = ok && io::schreibeAlles(fd, kopf.data(), kopf.size(), pos);
    pos += static_cast<off_t>(kopf.size());
    const std::int64_t datenAb = pos;
    const std::int64_t n = groesse - start;
    bool lesefehler = false;
    if (ok && n > 0) {
        std::vector<std::uint8_t> puffer(
            static_cast<std::size_t>(std::min<std::int64_t>(n, Kopierblock)));
        for (std::int64_t ab = 0; ok && ab < n;) {
            const auto stueck =
                static_cast<std::size_t>(std::min<std::int64_t>(n - ab, Kopierblock));
            if (!quelle(puffer.data(), stueck, ab)) {
                ok = false;
                lesefehler = true;
                break;
            }
            p.fuege(puffer.data(), stueck);
            ok = io::schreibeAlles(fd, puffer.data(), stueck, pos);
            pos += static_cast<off_t>(stueck);
            ab += static_cast<std::int64_t>(stueck);
        }
    }
    std::uint8_t summe[Pruefsummenlaenge];
    schreibeLE(summe, p.ende(), 8);
    ok = ok && io::schreibeAlles(fd, summe, sizeof summe, pos);
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        const int err = errno;
        ::unlink(pfad_.c_str());
        ::close(fd);
        if (lesefehler)
            throw Laufzeitfehler(dateiio_fehler::Schreibfehler, "Read Error." + systemtextZu(err),
                                 DateiIOQuelle);
        schreibfehler(err);
    }
    syncOrdner(ordner_);
    fd_ = fd;
    groesse_ = groesse;
    start_ = start;
    datenAb_ = datenAb;
    kopf_ = std::move(kopf);
}

void Rueckrolljournal::lese(std::int64_t pos, std::uint8_t* ziel, std::size_t n) const {
    if (fd_ < 0 || pos < start_ || pos + static_cast<std::int64_t>(n) > groesse_)
        throw Laufzeitfehler(dateiio_fehler::Schreibfehler, "Read Error.", DateiIOQuelle);
    const ssize_t r = io::lese(fd_, ziel, n, static_cast<off_t>(datenAb_ + (pos - start_)));
    if (r != static_cast<ssize_t>(n))
        throw Laufzeitfehler(dateiio_fehler::Schreibfehler,
                             "Read Error." + systemtextZu(r < 0 ? errno : EIO), DateiIOQuelle);
}

void Rueckrolljournal::zurueckspielen(int tickFd) const {
    if (!spieleZurueck(tickFd, groesse_, start_, kopf_.data(), kopf_.size(), fd_, datenAb_))
        schreibfehler(errno);
}

void Rueckrolljournal::entfernen() {
    if (fd_ < 0) return;
    if (::unlink(pfad_.c_str()) != 0) {
        // A journal that outlives its merge would undo it later: make it one
        // that a restore throws away.
        if (::ftruncate(fd_, 0) == 0) ::fsync(fd_);
    }
    syncOrdner(ordner_);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace detail
}  // namespace vqx
