#pragma once
// Crash safety of the merge. Before a merge overwrites the end of a tick file
// it saves the bytes it will overwrite, and the header, in a rollback journal
// beside the file ("<file>.vqxjournal"), synced to disk. The saved bytes go
// through in blocks, both ways: a journal of gigabytes needs no more memory
// than one of a few records. A merge that dies or
// fails part way leaves the journal; the next look at the file puts the old
// bytes back. A journal that was never completed is thrown away: the file was
// not touched before its journal was complete and synced.
//
// While a merge runs it holds an flock on its journal, so a restore from
// another process (the viewer, the filter) or from this one leaves a live
// merge alone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vqx {

// "<file>.vqxjournal"
std::string Journalpfad(const std::string& pfad);

// Puts back the bytes of an interrupted merge of the tick file from its
// journal and removes the journal. True when the file was restored. Without a
// journal, with a journal still held by a running merge, or with an incomplete
// or stale journal (which is removed) the file is left as it is: false.
bool StelleTickdateiWiederHer(const std::string& pfad);

namespace detail {

// The journal of one merge, kept open and locked until it is removed.
class Rueckrolljournal {
public:
    Rueckrolljournal() = default;
    ~Rueckrolljournal();
    Rueckrolljournal(const Rueckrolljournal&) = delete;
    Rueckrolljournal& operator=(const Rueckrolljournal&) = delete;

    // Saves the file's length, the 856 header bytes (empty for a file that had
    // none) and the bytes from `start` to the end, copied from `quellFd` (the
    // open tick file) a block at a time; syncs journal and folder. On failure
    // nothing is left behind and 45600 is raised.
    void anlegen(const std::string& tickpfad, std::int64_t groesse, std::int64_t start,
                 std::vector<std::uint8_t> kopf, int quellFd);
    // The same with the saved bytes given.
    void anlegen(const std::string& tickpfad, std::int64_t groesse, std::int64_t start,
                 std::vector<std::uint8_t> kopf, const std::vector<std::uint8_t>& daten);
    bool angelegt() const { return fd_ >= 0; }

    // Reads saved bytes back: `n` bytes of the file as it was, from file
    // offset `pos` (start <= pos, pos + n <= length); raises 45600 when the
    // journal cannot give them.
    void lese(std::int64_t pos, std::uint8_t* ziel, std::size_t n) const;

    // For a rewrite that replaces the whole file (a copy renamed over it):
    // an empty journal, held locked while the rewrite runs, so a merge of the
    // file elsewhere cannot start and a restore elsewhere leaves it alone. A
    // rewrite that dies leaves an empty journal, which a restore throws away.
    // Raises 45600 when a merge or another rewrite holds the file.
    void sperren(const std::string& tickpfad);

    // Writes the saved bytes back into the open tick file and syncs it; raises
    // 45600 when that fails (the journal then stays for a later restore).
    void zurueckspielen(int tickFd) const;

    // The rewrite is complete or undone: the journal goes.
    void entfernen();

private:
  // Reads n bytes of the saved range at offset `ab` from its start.
  using Quelle = std::function<bool(std::uint8_t* ziel, std::size_t n, std::int64_t ab)>;
  void schreibeJournal(const std::string& tickpfad, std::int64_t groesse, std::int64_t start,
                       std::vector<std::uint8_t> kopf, const Quelle& quelle);

  std::string pfad_;
  std::string ordner_;
  int fd_ = -1;
  std::int64_t groesse_ = 0;
  std::int64_t start_ = 0;
  std::int64_t datenAb_ = 0;  // where the saved bytes begin in the journal
  std::vector<std::uint8_t> kopf_;
};

}  // namespace detail
}  // namespace vqx
