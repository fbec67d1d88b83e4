#include "feedlink/uebertragung.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "feedlink/sitzung.h"
#include "feedlink/tcpprotokoll.h"

namespace vqx::feedlink {
namespace {

std::int64_t kopierbudget = -1;

void bestaetige(std::uint32_t nummer) {
    char text[64];
    std::snprintf(text, sizeof text, "qsinternal/ftxconfirm/number=%d", int(nummer));
    TApiSendCommand(text);
}

bool schreibeAlles(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool schreibeKopie(int fd, const std::uint8_t* p, std::size_t n) {
    if (kopierbudget >= 0) {
        const std::size_t erlaubt = std::min<std::size_t>(n, std::size_t(kopierbudget));
        kopierbudget -= std::int64_t(erlaubt);
        if (!schreibeAlles(fd, p, erlaubt) || erlaubt < n) {
            errno = ENOSPC;
            return false;
        }
        return true;
    }
    return schreibeAlles(fd, p, n);
}

// The folder of the target, opened one step at a time below the current
// folder and made where missing. A step that is a link or no folder ends it:
// a planted link never carries the file elsewhere.
int oeffneZielordner(const std::string& ziel) {
    int ordner = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t anfang = 0, i = ziel.find('/'); ordner >= 0 && i != std::string::npos;
         anfang = i + 1, i = ziel.find('/', anfang)) {
        const std::string teil = ziel.substr(anfang, i - anfang);
        int naechster = -1;
        if (::mkdirat(ordner, teil.c_str(), 0777) == 0 || errno == EEXIST)
            naechster = ::openat(ordner, teil.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(ordner);
        ordner = naechster;
    }
    return ordner;
}

std::string letzterTeil(const std::string& ziel) {
    const std::size_t schnitt = ziel.rfind('/');
    return schnitt == std::string::npos ? ziel : ziel.substr(schnitt + 1);
}

// A new file of its own beside the target, never an entry that was there.
int legeKopieAn(int ordner, const std::string& name, std::string& kopie) {
    static std::uint32_t zaehler = 0;
    std::random_device zufall;
    for (int versuch = 0; versuch < 100; ++versuch) {
        char endung[32];
        std::snprintf(endung, sizeof endung, ".%d-%u", int(::getpid()), (zufall() ^ ++zaehler) % 1000000u);
        kopie = name + endung;
        const int fd = ::openat(ordner, kopie.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

// The collected file under its target name, replaced in one step: a copy
// beside the target, synced, then renamed over it and the folder synced. A
// failure on the way leaves the old target as it was.
Dateiuebertragung::Einsetzen Dateiuebertragung::setzeEin() const {
    const int ordner = oeffneZielordner(ziel_);
    if (ordner < 0) return Einsetzen::Fehler;
    const std::string name = letzterTeil(ziel_);
    struct stat st {};
    if (::fstatat(ordner, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a file is replaced; a link, a folder or a pipe under the name
        // stays as it is, and so does what it leads to.
        Einsetzen e = Einsetzen::Gut;
        if (!S_ISREG(st.st_mode))
            e = Einsetzen::KeineDatei;
        else if ((st.st_mode & 0111) != 0)
            e = Einsetzen::Ausfuehrbar;  // the program or one of its peers
        if (e != Einsetzen::Gut) {
            ::close(ordner);
            return e;
        }
    }
    std::string kopie;
    const int fd = legeKopieAn(ordner, name, kopie);
    if (fd < 0) {
        ::close(ordner);
        return Einsetzen::Fehler;
    }
    bool gut = true;
    std::vector<std::uint8_t> puffer(64 * 1024);
    for (off_t pos = 0; gut;) {
        ssize_t n = ::pread(fd_, puffer.data(), puffer.size(), pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) gut = false;
        if (n <= 0) break;
        gut = schreibeKopie(fd, puffer.data(), std::size_t(n));
        pos += n;
    }
    gut = gut && ::fsync(fd) == 0;
    gut = ::close(fd) == 0 && gut;
    gut = gut && ::renameat(ordner, kopie.c_str(), ordner, name.c_str()) == 0;
    if (gut)
        ::fsync(ordner);
    else
        ::unlinkat(ordner, kopie.c_str(), 0);
    ::close(ordner);
    return gut ? Einsetzen::Gut : Einsetzen::Fehler;
}

namespace {

bool gleichOhneFall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

const Dateiannahme* annahmeFuer(const std::string& ziel) {
    for (const Dateiannahme& a : sitzung().dateiannahmen)
        if (gleichOhneFall(a.ziel, ziel)) return &a;
    return nullptr;
}

}  // namespace

void Dateiuebertragung::setzeKopierbudget(std::int64_t bytes) { kopierbudget = bytes; }

bool Dateiuebertragung::nimmAn(std::string_view name, std::int64_t hoechstens) {
    const auto ziel = sicheresZiel(name);
    if (!ziel || hoechstens < 1) return false;
    auto& liste = sitzung().dateiannahmen;
    for (Dateiannahme& a : liste)
        if (gleichOhneFall(a.ziel, *ziel)) {
            a = {*ziel, hoechstens};
            return true;
        }
    if (liste.size() >= MaxDateiannahmen) return false;
    liste.push_back({*ziel, hoechstens});
    return true;
}

std::optional<std::string> Dateiuebertragung::sicheresZiel(std::string_view name) {
    if (name.empty() || name.size() > tcp::MaxZugangstext) return std::nullopt;
    if (name[0] == '\\' || name[0] == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    std::string pfad;
    std::size_t anfang = 0;
    while (anfang <= name.size()) {
        std::size_t ende = name.find_first_of("\\/", anfang);
        if (ende == std::string_view::npos) ende = name.size();
        const std::string_view teil = name.substr(anfang, ende - anfang);
        if (teil == "..") return std::nullopt;
        if (!teil.empty() && teil != ".") {
            if (!pfad.empty()) pfad += '/';
            pfad += teil;
        }
        anfang = ende + 1;
    }
    // A name that ends in a separator names a folder, not a file.
    if (pfad.empty() || name.back() == '\\' || name.back() == '/') return std::nullopt;
    return pfad;
}

Dateiuebertragung::~Dateiuebertragung() { beende(); }

// Over: nothing more is written to or put in place from the collected file.
void Dateiuebertragung::beende() {
    aktiv_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Dateiuebertragung::start(const std::uint8_t* m, std::size_t n) {
    if (n < 33) {
        spur("Dateiübertragung: Startnachricht zu kurz (%d Bytes), verworfen\n", int(n));
        return;
    }
    const std::uint32_t nummer = tcp::lies32(m + 8);
    const char* name = reinterpret_cast<const char*>(m + 32);
    const std::string_view text(name, strnlen(name, n - 32));
    const auto ziel = sicheresZiel(text);
    if (!ziel) {
        beende();
        spur("Dateiübertragung %d abgelehnt: unzulässiger Zielname \"%.*s\"\n", int(nummer),
             int(std::min<std::size_t>(text.size(), tcp::MaxZugangstext)), text.data());
        return;
    }
    const Dateiannahme* annahme = annahmeFuer(*ziel);
    if (!annahme) {
        beende();
        spur("Dateiübertragung %d abgelehnt: \"%.*s\" wurde nicht angefordert\n", int(nummer),
             int(text.size()), text.data());
        return;
    }
    beende();
    // A new file of our own: whatever stands under the name (a link
    // somebody put there) goes first, and is never written through.
    ::unlink(Zwischendatei);
    fd_ = ::open(Zwischendatei, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        spur("Unable to create temporary file for file transfer.");
        return;
    }
    aktiv_ = true;
    nummer_ = nummer;
    name_ = text;
    ziel_ = annahme->ziel;
    hoechstens_ = annahme->hoechstens;
    geschrieben_ = 0;
    bloecke_ = 0;
    bestaetige(nummer_);
}

// A transfer past its bound or one that cannot be collected (a full disk, a
// file-size limit): what was collected goes, nothing is put in place.
void Dateiuebertragung::brichAb() {
    beende();
    ::unlink(Zwischendatei);
}

void Dateiuebertragung::daten(const std::uint8_t* m, std::size_t n) {
    if (!aktiv_) return;
    if (n < 14 || 14 + std::size_t(tcp::lies16(m + 12)) > n) {
        beende();
        spur("Dateiübertragung %d: Datennachricht fehlerhaft, abgebrochen\n", int(nummer_));
        return;
    }
    if (tcp::lies32(m + 8) != nummer_) {
        beende();
        return;
    }
    const std::size_t d = tcp::lies16(m + 12);
    if (geschrieben_ + std::int64_t(d) > hoechstens_) {
        spur("Dateiübertragung %d: \"%s\" ist länger als %lld Bytes und wird verworfen\n",
             int(nummer_), ziel_.c_str(), static_cast<long long>(hoechstens_));
        brichAb();
        return;
    }
    if (!schreibeAlles(fd_, m + 14, d)) {
        spur("Dateiübertragung %d: \"%s\" konnte nicht in %s gesammelt werden und wird verworfen\n",
             int(nummer_), ziel_.c_str(), Zwischendatei);
        brichAb();
        return;
    }
    geschrieben_ += std::int64_t(d);
    if (++bloecke_ == 4) {
        bestaetige(nummer_);
        bloecke_ = 0;
    }
}

// A transfer ends once: what comes after its end without a new start is
// not put in place again.
void Dateiuebertragung::ende(const std::uint8_t* m, std::size_t n) {
    if (!aktiv_ || n < 12 || tcp::lies32(m + 8) != nummer_) return;
    const Einsetzen e = setzeEin();
    beende();
    switch (e) {
        case Einsetzen::Gut:
            break;
        case Einsetzen::Ausfuehrbar:
            spur("Dateiübertragung %d: \"%s\" ist ausführbar und wird nicht ersetzt\n",
                 int(nummer_), ziel_.c_str());
            return;
        case Einsetzen::KeineDatei:
            spur("Dateiübertragung %d: \"%s\" ist keine Datei und wird nicht ersetzt\n",
                 int(nummer_), ziel_.c_str());
            return;
        case Einsetzen::Fehler:
            spur("Dateiübertragung %d: \"%s\" konnte nicht geschrieben werden\n", int(nummer_),
                 ziel_.c_str());
            return;
    }
    // The server knows the file by the folder and the name it sent, joined
    // with a backslash as its clients write paths.
    std::vector<char> ordner(4096);
    if (!::getcwd(ordner.data(), ordner.size())) {
        spur("Dateiübertragung %d: der aktuelle Ordner ist nicht zu ermitteln, keine "
             "Bestätigung\n",
             int(nummer_));
        return;
    }
    const std::string text = "qsinternal/ftxconfirm/number=" + std::to_string(int(nummer_)) +
                             "/file=\"" + ordner.data() + "\\" + name_ + "\"";
    if (!TApiSendCommand(text.c_str()))
        spur("Dateiübertragung %d: die Bestätigung ist mit %d Zeichen zu lang und wird nicht "
             "gesendet\n",
             int(nummer_), int(text.size()));
}

}  // namespace vqx::feedlink

extern "C" int32_t SApiAcceptFile(const char* name, int32_t maxBytes) {
    using vqx::feedlink::Dateiuebertragung;
    using vqx::feedlink::sitzung;
    try {
        if (!name) {
            sitzung().dateiannahmen.clear();
            return 1;
        }
        const std::string_view text(name, strnlen(name, 4096));
        return Dateiuebertragung::nimmAn(text, maxBytes) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
