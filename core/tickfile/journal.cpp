#include "core/tickfile/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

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

struct PruefsummeAlt {
    std::uint64_t h = 1469598103934665603ull;
    void fuege(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
};

// FNV-style over little-endian 64-bit words, the last partial word byte-wise;
// the shift folds high bits back so every input bit reaches the low ones.
// Callers feed one buffer at a time: only the last may end off a word.
struct Pruefsumme {
    std::uint64_t h = 1469598103934665603ull;
    void fuege(const std::uint8_t* p, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            h ^= w;
            h *= 1099511628211ull;
            h ^= h >> 32;
        }
        for (; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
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

// Old length back, old bytes back, old header back, on disk. errno on failure.
bool spieleZurueck(int fd, std::int64_t groesse, std::int64_t start, const std::uint8_t* kopf,
                   std::size_t kopfLaenge, const std::uint8_t* daten) {
    const auto n = static_cast<std::size_t>(groesse - start);
    if (n > 0 && !io::schreibeAlles(fd, daten, n, static_cast<off_t>(start))) return false;
    if (::ftruncate(fd, static_cast<off_t>(groesse)) != 0) return false;
    if (kopfLaenge > 0 && !io::schreibeAlles(fd, kopf, kopfLaenge, 0)) return false;
    return ::fsync(fd) == 0;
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
    std::vector<std::uint8_t> inhalt(static_cast<std::size_t>(js.st_size));
    if (io::lese(jfd, inhalt.data(), inhalt.size(), 0) != static_cast<ssize_t>(inhalt.size())) {
        ::close(jfd);  // unreadable now; maybe later
        return false;
    }

    const bool neu = inhalt.size() >= sizeof Magie && std::memcmp(inhalt.data(), Magie, sizeof Magie) == 0;
    const bool alt = inhalt.size() >= sizeof MagieAlt &&
                     std::memcmp(inhalt.data(), MagieAlt, sizeof MagieAlt) == 0;
    bool gueltig = inhalt.size() >= Vorspann + Pruefsummenlaenge && (neu || alt);
    std::int64_t groesse = 0, start = 0;
    std::size_t kopfLaenge = 0;
    if (gueltig) {
        groesse = static_cast<std::int64_t>(leseLE(inhalt.data() + 8, 8));
        start = static_cast<std::int64_t>(leseLE(inhalt.data() + 16, 8));
        kopfLaenge = static_cast<std::size_t>(leseLE(inhalt.data() + 24, 4));
        gueltig = start >= 0 && groesse >= start &&
                  (kopfLaenge == 0 || (kopfLaenge == KopfLaenge && start >= KopfLaenge)) &&
                  inhalt.size() == Vorspann + kopfLaenge + static_cast<std::size_t>(groesse - start) +
                                       Pruefsummenlaenge;
    }
    if (gueltig) {
        const std::size_t n = inhalt.size() - Pruefsummenlaenge;
        std::uint64_t h;
        if (neu) {
            Pruefsumme p;
            p.fuege(inhalt.data(), n);
            h = p.h;
        } else {
            PruefsummeAlt p;
            p.fuege(inhalt.data(), n);
            h = p.h;
        }
        gueltig = h == leseLE(inhalt.data() + n, 8);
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
    const std::uint8_t* kopf = inhalt.data() + Vorspann;
    bool ok = spieleZurueck(fd, groesse, start, kopf, kopfLaenge, kopf + kopfLaenge);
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
                               std::int64_t start, std::vector<std::uint8_t> kopf,
                               std::vector<std::uint8_t> daten) {
    pfad_ = Journalpfad(tickpfad);
    ordner_ = ordnerVon(pfad_);
    int fd = legeGesperrtAn(pfad_);
    int err = 0;

    std::uint8_t vorspann[Vorspann] = {};
    std::memcpy(vorspann, Magie, sizeof Magie);
    schreibeLE(vorspann + 8, static_cast<std::uint64_t>(groesse), 8);
    schreibeLE(vorspann + 16, static_cast<std::uint64_t>(start), 8);
    schreibeLE(vorspann + 24, kopf.size(), 4);
    Pruefsumme p;
    p.fuege(vorspann, sizeof vorspann);
    p.fuege(kopf.data(), kopf.size());
    p.fuege(daten.data(), daten.size());
    std::uint8_t summe[Pruefsummenlaenge];
    schreibeLE(summe, p.h, 8);

    off_t pos = 0;
    bool ok = io::schreibeAlles(fd, vorspann, sizeof vorspann, pos);
    pos += sizeof vorspann;
    ok = ok && io::schreibeAlles(fd, kopf.data(), kopf.size(), pos);
    pos += static_cast<off_t>(kopf.size());
    ok = ok && io::schreibeAlles(fd, daten.data(), daten.size(), pos);
    pos += static_cast<off_t>(daten.size());
    ok = ok && io::schreibeAlles(fd, summe, sizeof summe, pos);
    ok = ok && ::fsync(fd) == 0;
    if (!ok) {
        err = errno;
        ::unlink(pfad_.c_str());
        ::close(fd);
        schreibfehler(err);
    }
    syncOrdner(ordner_);
    fd_ = fd;
    groesse_ = groesse;
    start_ = start;
    kopf_ = std::move(kopf);
    daten_ = std::move(daten);
}

void Rueckrolljournal::zurueckspielen(int tickFd) const {
    if (!spieleZurueck(tickFd, groesse_, start_, kopf_.data(), kopf_.size(), daten_.data()))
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
