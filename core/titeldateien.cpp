/*
 * Deletes a title's tick files and rewrites two identifier fields in a tick file's header.
 * Deletion is best effort: one kind's failure does not stop the rest, and the folder is synced
 * once after the loop. The header rewrite first settles an older journal, then saves the old
 * header in a new one, writes both fields in one piece, syncs, and only then drops the journal.
 */
#include "core/titeldateien.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "core/dateinamen.h"
#include "core/tickdateiverwaltung.h"
#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "platform/dateien.h"
#include "platform/fehler.h"

namespace vqx {

std::string ErmittleTitelordner(const std::string& datenordner, std::string_view katalog) {
    return ErmittleKatalogordner(datenordner, katalog);
}

std::int32_t LoescheTickdateien(const std::string& ordner, std::span<const std::int32_t> kursarten,
                                const std::function<std::string(std::int32_t)>& dateiname) {
    std::int32_t geblieben = 0;
    for (std::int32_t art : kursarten) {
        try {
            const std::string name = dateiname(art);
            // An empty name means there is no file for this kind and is not counted.
            if (!name.empty() && LoescheTickdatei(ordner, name)) ++geblieben;
        } catch (...) {
        }
    }
    if (!ordner.empty()) syncOrdner(ordner);
    return geblieben;
}

namespace {
// Quelle and Kontrakt lie side by side in the header: one write carries both.
constexpr std::size_t kQuelleAb = offsetof(Tickdateikopf, Quelle);
constexpr std::size_t kKontraktfelderBreite = sizeof(Tickdateikopf::Quelle) + sizeof(Tickdateikopf::Kontrakt);
// One write from offset 556 covers both fields only while Kontrakt follows Quelle without a gap; a
// changed header layout stops the build here.
static_assert(kQuelleAb == 556 && offsetof(Tickdateikopf, Kontrakt) == kQuelleAb + sizeof(Tickdateikopf::Quelle));

// Closes the descriptor on each early return and on a throw.
struct KontraktDatei {
    int fd = -1;
    ~KontraktDatei() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

bool ErneuereKontraktfelder(const std::string& pfad, std::string_view quelle, std::string_view kontrakt) {
    if (!dateiExistiert(pfad)) return false;
    // A journal left by an interrupted rewrite goes back first.
    StelleTickdateiWiederHer(pfad);
    KontraktDatei datei;
    datei.fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
    if (datei.fd < 0) return false;
    std::vector<std::uint8_t> alt(static_cast<std::size_t>(KopfLaenge));
    if (io::lese(datei.fd, alt.data(), alt.size(), 0) != KopfLaenge) return false;
    const off_t groesse = ::lseek(datei.fd, 0, SEEK_END);
    if (groesse < KopfLaenge) return false;
    Tickdateikopf kopf = Tickdateikopf::ausBytes(alt.data(), alt.size());
    if (!kopf.hatKennung()) return false;
    setzeFeld(kopf.Quelle, quelle);
    setzeFeld(kopf.Kontrakt, kontrakt);
    const auto neu = kopf.alsBytes();
    detail::Rueckrolljournal journal;
    // The length is the same before and after, since only header bytes change; the whole old
    // header is what gets put back.
    journal.anlegen(pfad, groesse, groesse, alt, std::vector<std::uint8_t>{});
    if (!io::schreibeAlles(datei.fd, neu.data() + kQuelleAb, kKontraktfelderBreite,
                           static_cast<off_t>(kQuelleAb)) ||
        ::fdatasync(datei.fd) != 0) {
        // Taken before the rollback, whose own system calls may overwrite errno.
        const int fehler = errno;
        // The journal stays when the old header cannot be put back now.
        journal.zurueckspielen(datei.fd);
        journal.entfernen();
        throw Laufzeitfehler(dateiio_fehler::Schreibfehler, "Write Error." + systemtextZu(fehler), DateiIOQuelle);
    }
    // Only after fdatasync: a journal still present would bring the old header back at the next
    // look.
    journal.entfernen();
    return true;
}

}  // namespace vqx
