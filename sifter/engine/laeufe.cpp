/*
 * Drives a Werkbank over a list of tick files, one after another, and reads the header of a single
 * file for the window's list. The three runs start with beginneLauf and call naechsteDatei before
 * each file; the time and volume corrections then share korrekturlauf, while the filter has its
 * own loop because it goes on after an unreadable file. Cancelling is cooperative: the code asks
 * AbbruchVerlangt after each longer step and before a save, so a request seen by then leaves the
 * current file unwritten, while files saved earlier stay changed.
 */
#include "sifter/engine/laeufe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>

#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"

namespace vqx::sifter {

namespace {

const char* const NichtLesbar = "Daten können nicht gelesen werden.";

// The start of a run: false when it does not start.
bool beginneLauf(const std::vector<std::string>& dateien, const char* frage, const std::string& titel,
                 Laufanzeige& anzeige) {
    // Checked before the question, so that nobody confirms a run over nothing.
    if (dateien.empty()) {
        ZeigeSystemMeldung("Noch keine Dateien gewählt!");
        return false;
    }
    // A null question means the run starts without asking, as the test mode does.
    if (frage && ZeigeSystemMeldung(frage, meldung::JaNein) != meldung::ErgebnisJa) return false;
    // One more than the number of files: three files give a maximum of 4, and the maximum is never
    // zero.
    anzeige.SetzeFortschrittMaximum(static_cast<std::int64_t>(dateien.size()) + 1);
    anzeige.SetzeFortschritt(0);
    anzeige.Banner(titel);
    return true;
}

// Before each file: its row shown, events run; false on a cancel request.
bool naechsteDatei(const std::string& pfad, Laufanzeige& anzeige) {
    anzeige.ZeigeDatei(pfad);
    // Lets a waiting click reach the window before the flag is read; the other way round, a
    // request would be noticed only at a later check.
    ereignisse().einmal();
    if (anzeige.AbbruchVerlangt()) return false;
    anzeige.Status("Datei: " + pfad + "\n");
    return true;
}

// Separates a stop by the user, which ends the run silently, from a failure, which is reported.
enum class Dateiausgang { Weiter, Lesefehler, Abbruch };

// One file of a correction run: read, the pass, and on a change the save.
template <class Pass>
Dateiausgang korrigiere(Werkbank& w, const std::string& pfad, bool markeFragen, Laufanzeige& anzeige,
                        Pass&& pass) {
    try {
        // A false result covers both a cancelled and a failed read; only the flag tells them
        // apart.
        if (!w.LeseTickdatei(pfad, markeFragen))
            return anzeige.AbbruchVerlangt() ? Dateiausgang::Abbruch : Dateiausgang::Lesefehler;
        if (anzeige.AbbruchVerlangt()) return Dateiausgang::Abbruch;
        const bool geaendert = pass();
        // The last look before the file is overwritten; a cancelled pass may have handled only
        // part of the ticks.
        if (anzeige.AbbruchVerlangt()) return Dateiausgang::Abbruch;
        if (geaendert) {
            anzeige.Piep();
            w.SchreibeTickdatei();
            anzeige.Piep();
            anzeige.Status(Sternzeile);
        }
    } catch (const std::exception&) {
        // An exception from the read, the pass or the save ends here, and the file is closed
        // before the caller shows its message.
        w.Schliesse();
        return Dateiausgang::Lesefehler;
    }
    w.Schliesse();
    return Dateiausgang::Weiter;
}

void korrekturlauf(const std::vector<std::string>& dateien, bool markeFragen, Laufanzeige& anzeige,
                   std::uint64_t budget, const std::function<bool(Werkbank&)>& pass) {
    Werkbank w(anzeige, budget);
    for (const std::string& pfad : dateien) {
        if (!naechsteDatei(pfad, anzeige)) return;
        const Dateiausgang a = korrigiere(w, pfad, markeFragen, anzeige, [&] { return pass(w); });
        if (a == Dateiausgang::Abbruch) return;
        if (a == Dateiausgang::Lesefehler) {
            // The first failure ends the whole correction run; the files after it are not touched.
            ZeigeSystemMeldung(NichtLesbar);
            return;
        }
        anzeige.SetzeFortschritt(0);
    }
}

}  // namespace

// Reads each file, computes its statistics and filters with them. In test mode all of this runs
// too, but the question and the save are left out.
void FiltereDateien(const std::vector<std::string>& dateien, bool nurTesten, const Filtereinstellungen& e,
                    Laufanzeige& anzeige, std::uint64_t speicherbudget) {
    if (!beginneLauf(dateien,
                     nurTesten ? nullptr
                               : "Die gewählten Dateien werden bei diesem Vorgang überschrieben "
                                 "(Sicherheitskopien anlegen!). Filtervorgang jetzt starten?",
                     nurTesten ? "Dateien prüfen (kein Speichern)" : "Dateien filtern", anzeige))
        return;
    // One workbench serves all files, so each must be closed before the next is read.
    Werkbank w(anzeige, speicherbudget);
    for (const std::string& pfad : dateien) {
        if (!naechsteDatei(pfad, anzeige)) return;
        bool lesbar = true;
        try {
            if (!w.LeseTickdatei(pfad, false, true)) {
                if (anzeige.AbbruchVerlangt()) return;
                lesbar = false;
            } else {
                if (anzeige.AbbruchVerlangt()) return;
                Statistik s;
                // False without a cancel request means there is nothing to filter by: the file
                // stays as it is and the run moves on.
                const bool analysiert = w.BerechneStatistik(s);
                if (anzeige.AbbruchVerlangt()) return;
                if (analysiert) {
                    anzeige.Piep();
                    const bool gefiltert = w.FiltereTicks(s, e);
                    // Stands before the save, so that a filter pass broken off halfway is not
                    // written.
                    if (anzeige.AbbruchVerlangt()) return;
                    if (gefiltert) {
                        anzeige.Piep();
                        if (nurTesten)
                            anzeige.Status("Kein Speichern (Testmodus)!!");
                        else
                            w.SchreibeTickdatei();
                        anzeige.Piep();
                        anzeige.Status(Sternzeile);
                    }
                }
            }
        } catch (const std::exception&) {
            // Only this file is given up; after the message the loop takes the next one.
            lesbar = false;
        }
        w.Schliesse();
        if (!lesbar) ZeigeSystemMeldung(NichtLesbar);
        anzeige.SetzeFortschritt(0);
    }
}

void ZeitKorrektur(const std::vector<std::string>& dateien, const Zeitkorrektur& k, Laufanzeige& anzeige,
                   std::uint64_t speicherbudget) {
    if (!beginneLauf(dateien,
                     "Die gewählten Daten werden bei diesem Vorgang überschrieben (Sicherheitskopien "
                     "anlegen!). Vorgang jetzt starten?",
                     "Zeitkorrektur durchführen", anzeige))
        return;
    korrekturlauf(dateien, false, anzeige, speicherbudget,
                  [&](Werkbank& w) { return w.KorrigiereZeitstempel(k); });
}

void EurexKorrektur(const std::vector<std::string>& dateien, Laufanzeige& anzeige,
                    std::uint64_t speicherbudget) {
    if (!beginneLauf(dateien,
                     "Die gewählten Dateien werden bei diesem Vorgang überschrieben (Sicherheitskopien "
                     "anlegen!). Filtervorgang jetzt starten?",
                     "Volumenkorrektur durchführen", anzeige))
        return;
    // The true asks for the mark check when reading, which the time correction leaves out.
    korrekturlauf(dateien, true, anzeige, speicherbudget, [](Werkbank& w) { return w.KorrigiereVolumina(); });
}

// Returns the header only for a regular file that holds more than the header and carries the right
// mark. keineHandles is reset first, so the caller's old value does not matter.
std::optional<Tickdateikopf> LeseDateieintrag(const std::string& pfad, bool& keineHandles) {
    keineHandles = false;
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // EMFILE is the limit of this process, ENFILE that of the system. Other errors, such as a
        // missing file or no permission, concern only this path.
        keineHandles = errno == EMFILE || errno == ENFILE;
        return std::nullopt;
    }
    std::uint8_t kopf[KopfLaenge];
    struct stat st;
    // The order matters: st is filled by fstat before it is used. Opening a directory for reading
    // succeeds, hence the S_ISREG test, and a file of exactly KopfLaenge bytes is refused because
    // it holds no ticks.
    const bool lang = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > KopfLaenge &&
                      io::lese(fd, kopf, sizeof kopf, 0) == static_cast<ssize_t>(sizeof kopf);
    ::close(fd);
    if (!lang) return std::nullopt;
    const Tickdateikopf k = Tickdateikopf::ausBytes(kopf);
    if (!k.hatKennung()) return std::nullopt;
    return k;
}

}  // namespace vqx::sifter
