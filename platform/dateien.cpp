#include "platform/dateien.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/text.h"

namespace vqx {

std::string mitTrenner(std::string ordner) {
    if (!ordner.empty() && ordner.back() != '/') ordner.push_back('/');
    return ordner;
}

std::string ausfuehrbareDatei() {
    char puffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", puffer, sizeof puffer - 1);
    return n <= 0 ? std::string() : std::string(puffer, static_cast<std::size_t>(n));
}

std::string ausfuehrungsOrdner() {
    const std::string pfad = ausfuehrbareDatei();
    auto p = pfad.rfind('/');
    return p == std::string::npos ? std::string("./") : pfad.substr(0, p + 1);
}

std::string programmOrdner() {
    if (const char* e = std::getenv("VQX_PROGRAM_DIR"); e && *e) return mitTrenner(e);
    return ausfuehrungsOrdner();
}

bool dateiExistiert(const std::string& pfad) {
    struct stat st;
    return ::stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ordnerExistiert(const std::string& pfad) {
    struct stat st;
    return ::stat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> dateiGroesse(const std::string& pfad) {
    struct stat st;
    if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string systemFehlertext(int n) {
    char puffer[256];
    // GNU strerror_r returns the text, which may not be in the buffer.
    const char* t = ::strerror_r(n, puffer, sizeof puffer);
    return t ? std::string(t) : std::string("Unbekannter Fehler.");
}

void syncOrdner(const std::string& ordner) {
    int fd = ::open(ordner.empty() ? "." : ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace io {
// The errno value injected for this path, 0 for none.
int injizierterOeffnungsfehler(const std::string& pfad);
}  // namespace io

namespace {
// "<name>.tmp<pid>-<n>" left by a writer that died (its process is gone).
void entferneVerwaisteTemporaere(const std::string& ordner, const std::string& name) {
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return;
    const std::string muster = name + ".tmp";
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n.size() <= muster.size() || n.substr(0, muster.size()) != muster) continue;
        n.remove_prefix(muster.size());
        const auto strich = n.find('-');
        if (strich == 0 || strich == std::string_view::npos || strich + 1 == n.size() || strich > 9) continue;
        bool ziffern = true;
        for (std::size_t i = 0; i < n.size(); ++i)
            if (i != strich && (n[i] < '0' || n[i] > '9')) ziffern = false;
        if (!ziffern) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(n.substr(0, strich))));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}
}  // namespace

bool schreibeAtomar(const std::string& pfad, std::string_view inhalt, std::string* fehler) {
    auto p = pfad.rfind('/');
    std::string ordner = p == std::string::npos ? std::string(".") : pfad.substr(0, p);
    if (ordner.empty()) ordner = "/";
    entferneVerwaisteTemporaere(ordner, p == std::string::npos ? pfad : pfad.substr(p + 1));
    std::random_device zufall;
    std::string temp = pfad + ".tmp" + std::to_string(::getpid()) + "-" +
                       std::to_string(zufall() % 1000000);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (fehler) *fehler = systemFehlertext(errno);
        return false;
    }
    // Keep the mode of the file being replaced.
    struct stat alt;
    if (::stat(pfad.c_str(), &alt) == 0) ::fchmod(fd, alt.st_mode & 07777);
    bool ok = io::schreibeAlles(fd, inhalt.data(), inhalt.size(), 0) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), pfad.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (fehler) *fehler = systemFehlertext(err);
        return false;
    }
    syncOrdner(ordner);
    return true;
}

std::optional<std::string> leseDatei(const std::string& pfad, std::uint64_t hoechstens) {
    if (const int f = io::injizierterOeffnungsfehler(pfad)) {
        errno = f;
        return std::nullopt;
    }
    // Not blocking: a FIFO put in a file's place must not hold the program in
    // open() for a writer that never comes.
    int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    auto scheitern = [fd](int fehler) -> std::optional<std::string> {
        ::close(fd);
        errno = fehler;
        return std::nullopt;
    };
    // Only a regular file is read (a folder, a FIFO or a device is no file's
    // contents). The size known beforehand refuses a long file unread; the
    // reads below stop at the bound too, should it grow meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0) return scheitern(errno);
    if (S_ISDIR(st.st_mode)) return scheitern(EISDIR);
    if (!S_ISREG(st.st_mode)) return scheitern(EINVAL);
    if (static_cast<std::uint64_t>(st.st_size) > hoechstens) return scheitern(EFBIG);
    std::string inhalt;
    char puffer[65536];
    off_t pos = 0;
    for (;;) {
        ssize_t n = io::lese(fd, puffer, sizeof puffer, pos);
        if (n < 0) return scheitern(errno);
        if (n == 0) break;
        if (static_cast<std::uint64_t>(inhalt.size()) + static_cast<std::uint64_t>(n) > hoechstens)
            return scheitern(EFBIG);
        inhalt.append(puffer, static_cast<std::size_t>(n));
        pos += n;
    }
    ::close(fd);
    return inhalt;
}

std::optional<double> freierSpeicherKB(const std::string& pfad) {
    struct statvfs st;
    if (::statvfs(pfad.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / 1024.0;
}

std::optional<std::string> findeEintragOhneFall(const std::string& ordner, std::string_view name) {
    DIR* d = ::opendir(ordner.empty() ? "." : ordner.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> treffer;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (n == name) {
            treffer = std::string(n);
            break;
        }
        if (!treffer && gleichOhneFall(n, name)) treffer = std::string(n);
    }
    ::closedir(d);
    return treffer;
}

namespace io {
namespace {
std::int64_t g_budget = -1;
std::string g_fehlerPfad;
int g_fehlerNummer = 0;
}  // namespace

void setzeSchreibbudget(std::int64_t bytes) { g_budget = bytes; }
std::int64_t schreibbudget() { return g_budget; }

void setzeOeffnungsfehler(const std::string& pfad, int fehlernummer) {
    g_fehlerPfad = pfad;
    g_fehlerNummer = fehlernummer;
}

int injizierterOeffnungsfehler(const std::string& pfad) {
    return g_fehlerNummer != 0 && pfad == g_fehlerPfad ? g_fehlerNummer : 0;
}

DIR* oeffneOrdner(const std::string& pfad) {
    if (const int f = injizierterOeffnungsfehler(pfad)) {
        errno = f;
        return nullptr;
    }
    return ::opendir(pfad.c_str());
}

bool schreibeAlles(int fd, const void* daten, std::size_t n, off_t pos) {
    auto* p = static_cast<const char*>(daten);
    while (n > 0) {
        std::size_t jetzt = n;
        bool gekappt = false;
        if (g_budget >= 0) {
            if (g_budget == 0) {
                errno = ENOSPC;
                return false;
            }
            if (static_cast<std::int64_t>(jetzt) > g_budget) {
                jetzt = static_cast<std::size_t>(g_budget);
                gekappt = true;
            }
        }
        ssize_t r = ::pwrite(fd, p, jetzt, pos);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (g_budget >= 0) g_budget -= r;
        p += r;
        pos += r;
        n -= static_cast<std::size_t>(r);
        if (gekappt && n > 0) {
            errno = ENOSPC;
            return false;
        }
    }
    return true;
}

ssize_t lese(int fd, void* daten, std::size_t n, off_t pos) {
    auto* p = static_cast<char*>(daten);
    std::size_t gelesen = 0;
    while (gelesen < n) {
        ssize_t r = ::pread(fd, p + gelesen, n - gelesen, pos + static_cast<off_t>(gelesen));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        gelesen += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(gelesen);
}

}  // namespace io
}  // namespace vqx
