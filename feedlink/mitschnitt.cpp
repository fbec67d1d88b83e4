// Recording decoded blocks into a feed dump file and replaying such a file
// in place of the live transport.
//
// Dump file: "FE FD", version 1, offset of the first block, flags (1: 16-bit
// length before each block, 20 hex: a 32-bit tick count after it, 40 hex:
// start again at the end), creation time; then the blocks. A file without
// the magic is a headerless list of length-prefixed blocks.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "feedlink/datensatz.h"
#include "feedlink/sitzung.h"
#include "feedlink/uhr.h"

namespace vqx::feedlink {
namespace {

constexpr std::uint16_t Magic = 0xFDFE;
constexpr std::uint32_t FlagLaenge = 0x01, FlagTickzahl = 0x20, FlagVonVorn = 0x40;
constexpr std::size_t Kopfbytes = 16;
// Replay reads through a buffer of its own: no system call per block.
constexpr std::size_t Lesepuffer = 64 * 1024;

bool schreibeGanz(int fd, const iovec* teile, int anzahl) {
    iovec v[3];
    std::memcpy(v, teile, sizeof(iovec) * std::size_t(anzahl));
    int i = 0;
    while (i < anzahl) {
        ssize_t n = ::writev(fd, v + i, anzahl - i);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto rest = std::size_t(n);
        while (i < anzahl && rest >= v[i].iov_len) rest -= v[i++].iov_len;
        if (i < anzahl) {
            v[i].iov_base = static_cast<char*>(v[i].iov_base) + rest;
            v[i].iov_len -= rest;
        }
    }
    return true;
}

bool liesGanz(std::FILE* f, void* ziel, std::size_t n) { return std::fread(ziel, 1, n, f) == n; }

// Reads the header (or takes the headerless form); false when the file
// cannot be replayed.
bool liesKopf(Wiedergabe& w) {
    std::uint8_t kopf[Kopfbytes];
    std::size_t n = std::fread(kopf, 1, sizeof kopf, w.datei);
    if (n < 2 || lies16(kopf) != Magic) {
        w.ersterBlock = 0;
        w.flags = FlagLaenge;
    } else {
        if (n < Kopfbytes || lies16(kopf + 2) != 1) return false;
        w.ersterBlock = lies32(kopf + 4);
        w.flags = lies32(kopf + 8);
    }
    w.kopfGelesen = true;
    return std::fseek(w.datei, long(w.ersterBlock), SEEK_SET) == 0;
}

// End of the file (or a block cut short by it): rewind or close.
void dateiende(Wiedergabe& w) {
    if (w.flags & FlagVonVorn) {
        std::fseek(w.datei, long(w.ersterBlock), SEEK_SET);
        std::printf("Rewinding dump file %s\n", w.pfad.c_str());
    } else {
        std::printf("EOF dump file %s reached\n", w.pfad.c_str());
        SchliesseWiedergabedatei();
    }
    std::fflush(stdout);
}

// Skips a block longer than any transport delivers; false at the end of
// the file.
bool ueberspringe(std::FILE* f, std::size_t n) {
    std::uint8_t weg[512];
    while (n > 0) {
        std::size_t stueck = n < sizeof weg ? n : sizeof weg;
        if (!liesGanz(f, weg, stueck)) return false;
        n -= stueck;
    }
    return true;
}

bool gleicheDatei(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Recording into the file being replayed (or chosen for replay) would empty
// it under the replay.
bool istWiedergabedatei(int fd) {
    const TApiSession& s = sitzung();
    struct stat a, w;
    if (::fstat(fd, &a) != 0) return false;
    if (s.wiedergabe.datei && ::fstat(::fileno(s.wiedergabe.datei), &w) == 0 && gleicheDatei(a, w))
        return true;
    return s.replaySwitch && ::stat(s.wiedergabe.pfad.c_str(), &w) == 0 && gleicheDatei(a, w);
}

}  // namespace

std::size_t WriteDumpBlock(const std::uint8_t* block, std::size_t laenge) {
    Aufzeichnung& a = sitzung().aufzeichnung;
    if (!a.ein) return 0;
    if (a.fd < 0) {
        int fd = ::open(a.pfad.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return 0;  // lost; the next block tries again
        if (istWiedergabedatei(fd)) {
            ::close(fd);
            spur("Aufzeichnung in \"%s\" abgelehnt: die Datei wird wiedergegeben\n",
                 a.pfad.c_str());
            a.ein = false;
            return 0;
        }
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return 0;
        }
        std::uint8_t kopf[Kopfbytes];
        schreibe16(kopf, Magic);
        schreibe16(kopf + 2, 1);
        schreibe32(kopf + 4, Kopfbytes);
        schreibe32(kopf + 8, FlagLaenge);
        schreibe32(kopf + 12, std::uint32_t(uhr().sekundenSeit1970()));
        iovec v{kopf, sizeof kopf};
        if (!schreibeGanz(fd, &v, 1)) {
            ::close(fd);
            return 0;
        }
        a.fd = fd;
    }
    std::uint8_t praefix[2];
    schreibe16(praefix, std::uint32_t(laenge));
    iovec v[2] = {{praefix, 2}, {const_cast<std::uint8_t*>(block), laenge}};
    return schreibeGanz(a.fd, v, 2) ? laenge : 0;
}

void SchliesseAufzeichnung() {
    Aufzeichnung& a = sitzung().aufzeichnung;
    if (a.fd >= 0) ::close(a.fd);
    a.fd = -1;
}

void SchliesseWiedergabedatei() {
    Wiedergabe& w = sitzung().wiedergabe;
    if (w.datei) std::fclose(w.datei);
    w.datei = nullptr;
    w.kopfGelesen = false;
    w.ersterBlock = w.flags = 0;
}

bool SwitchReplay(bool ein, const char* pfad) {
    TApiSession& s = sitzung();
    s.replaySwitch = ein;
    SchliesseWiedergabedatei();
    if (!ein) {
        s.connectRoutine = Weg::Live;
        return true;
    }
    if (pfad && *pfad) s.wiedergabe.pfad = pfad;
    std::FILE* probe = std::fopen(s.wiedergabe.pfad.c_str(), "rb");
    if (!probe) return false;
    std::fclose(probe);
    s.connectRoutine = Weg::Wiedergabe;
    return true;
}

bool OpenDumpFile() {
    TApiSession& s = sitzung();
    Wiedergabe& w = s.wiedergabe;
    SchliesseWiedergabedatei();
    w.datei = std::fopen(w.pfad.c_str(), "rb");
    if (!w.datei) return false;
    std::setvbuf(w.datei, nullptr, _IOFBF, Lesepuffer);
    if (!liesKopf(w)) {
        SchliesseWiedergabedatei();
        return false;
    }
    s.connected = true;
    s.verbundenUeber = Weg::Wiedergabe;
    w.letzterLesezeitpunkt = uhr().monotonMs();
    return true;
}

std::size_t ReadDumpBlock(std::uint8_t* ziel) {
    Wiedergabe& w = sitzung().wiedergabe;
    std::int64_t jetzt = 0;
    if (w.leseverzoegerung > 0) {
        jetzt = uhr().monotonMs();
        if (jetzt - w.letzterLesezeitpunkt < w.leseverzoegerung) return 0;
    }
    std::size_t laenge = 0;
    if (w.datei) {
        std::uint8_t praefix[2], tick[4];
        bool ganz = true;
        if (w.flags & FlagLaenge) {
            ganz = liesGanz(w.datei, praefix, 2);
            if (ganz) laenge = lies16(praefix);
        }
        if (ganz && (w.flags & FlagTickzahl)) ganz = liesGanz(w.datei, tick, 4);
        if (ganz && laenge > MaxBlock) {
            ganz = ueberspringe(w.datei, laenge);
            if (ganz)
                spur("Block mit %d Bytes im Mitschnitt ist zu lang und wird verworfen\n",
                     int(laenge));
            laenge = 0;
        } else if (ganz && laenge > 0) {
            ganz = liesGanz(w.datei, ziel, laenge);
        }
        if (!ganz) {
            // A block cut short by the end of the file is the end of the file.
            laenge = 0;
            dateiende(w);
        }
    }
    if (w.leseverzoegerung > 0) w.letzterLesezeitpunkt = jetzt;
    return laenge;
}

void CloseDumpFile() {
    SchliesseWiedergabedatei();
    TApiSession& s = sitzung();
    s.connected = false;
}

}  // namespace vqx::feedlink

using namespace vqx::feedlink;

extern "C" {

int32_t TApiSaveDataToFile(int32_t on, const char* path) {
    Aufzeichnung& a = sitzung().aufzeichnung;
    try {
        if (on) {
            if (path && *path) a.pfad = path;
            if (a.fd >= 0) return 1;
            a.ein = true;
            return 0;
        }
    } catch (...) {
        return 0;
    }
    SchliesseAufzeichnung();
    a.ein = false;
    return 0;
}

int32_t TApiEmulateFeedServer(const char* path) {
    TApiSession& s = sitzung();
    bool ok = false;
    try {
        ok = SwitchReplay(true, path);
    } catch (...) {
    }
    s.replayWaiver = ok;
    return ok ? 1 : 0;
}

int32_t TApiRealtimeFeedServer(void) {
    sitzung().replayWaiver = false;
    SwitchReplay(false, nullptr);
    return 1;
}

int32_t TApiSetReadDelay(int32_t milliseconds) {
    sitzung().wiedergabe.leseverzoegerung = milliseconds;
    return milliseconds;
}

}  // extern "C"
