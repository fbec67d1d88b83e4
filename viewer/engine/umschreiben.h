#pragma once
// The rewrite of a whole tick file that the viewer's operations (correction,
// deletion, row insertion, import) and the filter share: a complete copy
// "_@TempKopie von <name>" is written beside the file and renamed over it.
//
// Crash safety: the tick file is never touched until the copy is complete and
// synced; the rename replaces it in one step, so at every moment the path
// holds either the old or the new file. On every failure the copy is deleted
// and the tick file is left as it was.
//
// Recorders appending meanwhile lose no tick:
// - in this process, the rewrite is registered like a merge (the writer's
//   hand-over, core/tickfile/laufend.h): a tick the writer gets for the file
//   while the rewrite runs is kept and appended to the new file afterwards
//   (or to the old one when the rewrite fails). Events run only inside the
//   retry question of the exchange;
// - in another process, records appended behind the copied ones are copied
//   too, right before the rename and once more from the old file after it:
//   the core writer appends under a shared lock, the rewrite takes the old
//   file exclusively for that last look and holds the new one until it is
//   done, so no append falls between the two and the order stays;
// - a merge of the file elsewhere cannot start meanwhile: the rewrite holds
//   the file's journal lock (core/tickfile/journal.h).
// The viewer's changes in place (appending, the cut) meet the same writers
// through Vorgangssperre.
//
// The copy is locked (flock) while its rewrite runs. A copy that a rewrite
// left when it was killed is locked by nobody: the next operation removes it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "core/tickfile/laufend.h"

namespace vqx {

// "<folder>/_@TempKopie von <name>"
std::string TempKopiePfad(const std::string& pfad);
// Whether a file name (without folder) names such a copy: a rewrite's work,
// not a tick file of its own, though it carries the header of one.
bool IstTempKopie(std::string_view name);

enum class Kopiezustand {
    Keine,     // no copy (a stale one was just removed)
    InArbeit,  // a running rewrite (of this or another process) holds it
    Bleibt,    // there, and not removed: no tick file beside it (it may hold
               // the only data), or no file of ours (a link, say)
};

// Looks at the copy beside the tick file and removes it when it is stale: a
// regular file that no running rewrite holds, beside an existing tick file.
Kopiezustand RaeumeKopieAuf(const std::string& pfad);

// Holds a tick file against the other writers while the viewer changes it:
// the file's journal lock, so that no merge or rewrite (here or in another
// process) starts meanwhile, and the writer's hand-over, so that a tick this
// process's writer gets for the file meanwhile is kept and appended after the
// change.
class Vorgangssperre {
  public:
    Vorgangssperre() = default;
    ~Vorgangssperre();
    Vorgangssperre(const Vorgangssperre&) = delete;
    Vorgangssperre& operator=(const Vorgangssperre&) = delete;

    // `fd` is the open tick file at `pfad`. Raises "Die Datei '<pfad>' wird
    // gerade von einem anderen Vorgang bearbeitet." when a merge or rewrite
    // holds it.
    void halte(const std::string& pfad, int fd);
    // The handed-over ticks, at the end of the file now at the path.
    void uebergibNachzuegler();
    // Hands the ticks over and lets the file go.
    void gibFrei();

  private:
    std::string pfad_;
    detail::Rueckrolljournal sperre_;
    std::optional<detail::MergeAnmeldung> anmeldung_;
};

// What happens when a copy of that name is already there.
enum class Kopiepolitik {
    Ablehnen,  // the viewer's message box asks the user to delete it; nothing changes
    Fragen,    // "Ja" deletes it and the rewrite goes on, "Nein" ends it
    Loeschen,  // deleted without a question
};

enum class Austauschform {
    Einfach,          // a failed rename is an error
    MitWiederholung,  // a failed rename asks "Wiederholen" / "Abbrechen"
};

// Where the operation puts the records of the copy.
class Satzausgabe {
public:
    virtual ~Satzausgabe() = default;
    virtual void schreibe(const Tickdatensatz& satz) = 0;
};

struct Umschreibauftrag {
    std::string pfad;
    Kopiepolitik kopie = Kopiepolitik::Ablehnen;
    Austauschform austausch = Austauschform::Einfach;
    // A file of the header alone is rewritten too (the insertion); otherwise
    // it stays as it is.
    bool nurKopfGenuegt = false;
    // Records dated 0 or earlier are dropped before `satz` sees them.
    bool leereVerwerfen = true;
    // Errors in the standard message box (the import) instead of the viewer's.
    bool systemMeldung = false;
    // The filter's rewrite: the copy gets the header as it is on disk at the
    // exchange, with the conversion mark in its last byte.
    bool konvertierungsmarke = false;
    // The tick file's records before this index are not copied: `anfang`
    // wrote what stands for them (the filter's kept records). Those from here
    // on, appended meanwhile, go through `satz` as usual.
    std::int64_t ab = 0;
    // When set: how many of the tick file's records the copy took, from `ab` on.
    std::int64_t* uebernommen = nullptr;

    // Each step may write records; each may raise vqx::Laufzeitfehler, which
    // ends the rewrite with "Fehler aufgetreten: " and its description.
    // Before the first record of the file.
    std::function<void(Satzausgabe&)> anfang;
    // Each record in file order (index counted from 0): true keeps `satz`,
    // changed or not. Without it every record is kept.
    std::function<bool(std::int64_t index, Tickdatensatz& satz, Satzausgabe& aus)> satz;
    // After the last record.
    std::function<void(Satzausgabe&)> ende;
    // Asked before the exchange: false drops the copy and leaves the tick
    // file as it is (Unveraendert, no message). Without it the copy is taken.
    std::function<bool()> tauschen;
};

enum class Umschreibergebnis {
    Ersetzt,       // the copy is now the tick file
    Unveraendert,  // the file is missing or is no tick file (quiet end)
    Abgelehnt,     // a copy was there and stays (Ablehnen, or "Nein")
    Abgebrochen,   // "Abbrechen" at the retry question
    Fehler,        // reported to the user; the tick file is as it was
};

// Runs the rewrite. Shows its own messages; never raises.
Umschreibergebnis SchreibeTickdateiUm(const Umschreibauftrag& auftrag);

namespace detail {
// Test seam: the rename of the exchange (::rename when empty).
inline std::function<int(const char* von, const char* nach)> g_umbenennen;
}  // namespace detail

}  // namespace vqx
