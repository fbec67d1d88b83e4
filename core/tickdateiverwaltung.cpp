#include "core/tickdateiverwaltung.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/dateinamen.h"
#include "core/programm.h"
#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "platform/dateien.h"
#include "platform/meldung.h"

namespace vqx {
namespace {

bool gleichAsciiOhneFall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string ordnerVon(const std::string& pfad) {
    auto p = pfad.rfind('/');
    return p == std::string::npos ? std::string(".") : pfad.substr(0, p + 1);
}

std::string nameVon(const std::string& pfad) {
    auto p = pfad.rfind('/');
    return p == std::string::npos ? pfad : pfad.substr(p + 1);
}

bool selbeDatei(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A merge that died part way leaves its journal beside the file; the file is
// put right before it moves, or the journal would stay behind, separated from
// its file. False when a journal is still there (a merge is running on it).
bool ohneOffenesJournal(const std::string& pfad) {
    if (!dateiExistiert(Journalpfad(pfad))) return true;
    StelleTickdateiWiederHer(pfad);
    return !dateiExistiert(Journalpfad(pfad));
}

struct Fehler {
    int nummer;
};

// Copies the source into a temporary file beside the target, syncs it and
// renames it over the target; only then the source goes. A failure at any
// step leaves the source as it was and no temporary file behind.
void kopiereUndLoesche(const std::string& quelle, const std::string& ziel) {
    int ein = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC);
    if (ein < 0) throw Fehler{errno};
    struct stat st;
    if (::fstat(ein, &st) != 0) {
        int e = errno;
        ::close(ein);
        throw Fehler{e};
    }
    const std::string zielOrdner = ordnerVon(ziel);
    std::string tmp = zielOrdner + "." + nameVon(ziel) + ".XXXXXX";
    int aus = ::mkstemp(tmp.data());
    if (aus < 0) {
        int e = errno;
        ::close(ein);
        throw Fehler{e};
    }
    auto scheitern = [&](int e) {
        ::close(aus);
        ::unlink(tmp.c_str());
        ::close(ein);
        throw Fehler{e};
    };

    std::vector<char> puffer(1 << 20);
    off_t pos = 0;
    for (;;) {
        ssize_t n = io::lese(ein, puffer.data(), puffer.size(), pos);
        if (n < 0) scheitern(errno);
        if (n == 0) break;
        if (!io::schreibeAlles(aus, puffer.data(), static_cast<std::size_t>(n), pos)) scheitern(errno);
        pos += n;
    }
    struct stat nachher;
    if (::fstat(ein, &nachher) != 0) scheitern(errno);
    if (nachher.st_size != pos) scheitern(EAGAIN);  // written to meanwhile: copy again on retry
    ::fchmod(aus, st.st_mode & 07777);
    const struct timespec zeiten[2] = {st.st_atim, st.st_mtim};
    ::futimens(aus, zeiten);
    if (::fsync(aus) != 0) scheitern(errno);
    if (::close(aus) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        ::close(ein);
        throw Fehler{e};
    }
    ::close(ein);
    if (::rename(tmp.c_str(), ziel.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw Fehler{e};
    }
    syncOrdner(zielOrdner);
    if (::unlink(quelle.c_str()) != 0) {
        // The source cannot go: take the copy back, so the file is in one place.
        int e = errno;
        ::unlink(ziel.c_str());
        syncOrdner(zielOrdner);
        throw Fehler{e};
    }
    syncOrdner(ordnerVon(quelle));
}

// Puts the source at the target path, replacing a file there. Across file
// systems a rename cannot work, so the file is copied and then deleted.
void verschiebe(const std::string& quelle, const std::string& ziel) {
    if (::rename(quelle.c_str(), ziel.c_str()) == 0) {
        syncOrdner(ordnerVon(ziel));
        syncOrdner(ordnerVon(quelle));
        return;
    }
    if (errno != EXDEV) throw Fehler{errno};
    kopiereUndLoesche(quelle, ziel);
}

}  // namespace

std::optional<std::string> FindeTickdatei(const std::string& ordner, const std::string& name) {
    if (dateiExistiert(ordner + name)) return ordner + name;
    const auto punkt = name.rfind('.');
    if (punkt == std::string::npos) return std::nullopt;
    const std::string_view stamm(name.data(), punkt + 1);
    const std::string_view endung = std::string_view(name).substr(punkt + 1);
    DIR* d = ::opendir(ordner.empty() ? "." : ordner.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> treffer;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n.size() == name.size() && n.substr(0, stamm.size()) == stamm &&
            gleichAsciiOhneFall(n.substr(stamm.size()), endung) && dateiExistiert(ordner + std::string(n))) {
            treffer = ordner + std::string(n);
            break;
        }
    }
    ::closedir(d);
    return treffer;
}

bool LoescheTickdatei(const std::string& ordner, const std::string& name) {
    auto pfad = FindeTickdatei(ordner, name);
    if (!pfad) return false;
    if (::unlink(pfad->c_str()) != 0) return dateiExistiert(*pfad);
    // A journal of an interrupted merge must not outlive its file: it
    // would be played back onto a new file of the same name.
    if (dateiExistiert(Journalpfad(*pfad))) StelleTickdateiWiederHer(*pfad);
    return false;
}

bool VerschiebeTickdatei(const std::string& quellOrdner, const std::string& zielOrdner,
                         const std::string& name, const std::string& zusatz) {
    auto quelle = FindeTickdatei(quellOrdner, name);
    if (!quelle) return true;
    const std::string ziel = zielOrdner + name;
    // The target is replaced by the rename itself, not deleted before it, so a
    // failed move leaves it in place; a retry does not ask again.
    bool ueberschreibenBestaetigt = false;

    for (;;) {
        try {
            auto vorhanden = FindeTickdatei(zielOrdner, name);
            // The target folder is the source folder (the same catalogue, or a
            // spelling of it): nothing to move, and nothing may be replaced.
            if (vorhanden && selbeDatei(*vorhanden, *quelle)) return true;
            if (vorhanden && !ueberschreibenBestaetigt &&
                dateiGroesse(*vorhanden).value_or(0) > static_cast<std::uint64_t>(KopfLaenge)) {
                const std::string frage = "Die Datei '" + name + "'" + zusatz +
                                          " existiert bereits im neuen Ordner. Soll die Datei überschrieben "
                                          "werden? Wenn Sie 'Nein' klicken, wird die bestehende Datei weiter "
                                          "verwendet.";
                if (ZeigeMeldung(frage, meldung::JaNein) != meldung::ErgebnisJa) return true;
                ueberschreibenBestaetigt = true;
            }
            // The file being replaced must not leave a journal that a later
            // restore would play onto the moved file; the moved file must not
            // leave its own behind.
            if (vorhanden && !ohneOffenesJournal(*vorhanden)) throw Fehler{EBUSY};
            if (!ohneOffenesJournal(*quelle)) throw Fehler{EBUSY};
            verschiebe(*quelle, ziel);
            // An existing target under another spelling of the extension is
            // replaced only once the moved file is safely in place.
            if (vorhanden && *vorhanden != ziel) {
                ::unlink(vorhanden->c_str());
                syncOrdner(zielOrdner);
            }
            return true;
        } catch (...) {
        }
        const std::string frage = "Die Datei '" + name + "'" + zusatz +
                                  " konnte nicht verschoben werden. Stellen Sie bitte sicher, dass die Datei "
                                  "jetzt nicht von Kelmoran verwendet wird (alle Kelmoran-Instanzen schließen).";
        if (ZeigeMeldung(frage, meldung::WiederholenAbbrechen) == meldung::ErgebnisAbbrechen) {
            if (ZeigeMeldung("Soll der gesamte Vorgang wirklich abgebrochen werden? Es wurden noch nicht alle "
                             "Titeldateien verschoben!",
                             meldung::JaNein) == meldung::ErgebnisJa)
                return false;
        }
    }
}

}  // namespace vqx
