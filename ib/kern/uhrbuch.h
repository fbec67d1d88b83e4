#pragma once
// Which records of a rec_ib tick file stand in the TWS's seconds. The live
// road stamps a record with this PC's second, the back-fill's history with
// the TWS's; the record format has no room to say which, so the program keeps
// it: an automatic back-fill notes the history it merged next to a running
// subscription (Uhrbuch), and a later back-fill over the same seconds reads
// every stored record in the clock it stands in (TeileNachUhren): its span
// moved into the PC's seconds replaces live records, the same span in the
// TWS's seconds replaces history. A record the book does not hold is taken as
// the PC's. The book goes into a side record beside its tick file before
// every merge (with the merge's history noted) and after it, so the next
// start of the program reads the file as this one did.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/nahtstelle.h"

namespace vqx {

class Uhrbuch {
public:
    // How far before the end of the history merged last a record is kept: a
    // later automatic back-fill begins three minutes before its gap, moved by
    // the TWS's offset (at most ten minutes).
    static constexpr double Reichweite = 900.0 / 86400.0;
    // Records kept at most (per file); the oldest go first.
    static constexpr std::size_t HoechsteSaetze = 8192;

    bool leer() const { return saetze_.empty(); }
    // The first and last stamp held (the book not empty).
    double erster() const { return saetze_.front().Zeitpunkt; }
    double letzter() const { return saetze_.back().Zeitpunkt; }

    // For the stored records `gespeichert` (in file order): true for each one
    // that stands in the TWS's seconds. Records equal in stamp, price and
    // volume are counted: as many of them as the book holds are its.
    std::vector<bool> inTwsSekunden(std::span<const Tickdatensatz> gespeichert) const;

    // A merge replaced what `spannen` held: the history records among that
    // stand no more, but for `bleiben` (the stored records in the TWS's seconds
    // it wrote again); `historie`, what it wrote in the TWS's seconds, is noted
    // from `Reichweite` before its end on, and up to `Reichweite` after its
    // start (a stop before every title was done leaves its gap open: the next
    // start's back-fill begins there again and must find this history).
    void nachMerge(std::span<const Zeitspanne> spannen, std::span<const Tickdatensatz> bleiben,
                   std::span<const Tickdatensatz> historie);
    // The book before a merge that writes `historie`, with it noted as
    // `nachMerge` would and nothing taken out: it holds what stands in the
    // TWS's seconds in the file as it is and as the merge leaves it (a merge
    // killed part way is undone, one killed after it ended stays).
    Uhrbuch mitVorgemerkter(std::span<const Tickdatensatz> historie) const;

    std::span<const Tickdatensatz> saetze() const { return saetze_; }
    // The book with these records; nullopt where they are more than it
    // keeps, not finite or not ascending by stamp.
    static std::optional<Uhrbuch> aus(std::vector<Tickdatensatz> saetze);

private:
    std::vector<Tickdatensatz> saetze_;  // ascending by stamp
};

// The side record of a tick file's book: "<file>.vqxuhrbuch". It names the
// tick file it belongs to (a copy beside another file is foreign) and ends
// with a checksum of what comes before.
std::string Uhrbuchpfad(const std::string& tickpfad);
// The side record's bytes for the tick file named `dateiname` (no folder).
std::string UhrbuchBytes(const Uhrbuch& buch, std::string_view dateiname);
// The book the bytes hold; nullopt where they are damaged or another file's.
std::optional<Uhrbuch> UhrbuchAusBytes(std::string_view bytes, std::string_view dateiname);
// The most bytes a side record can have (a longer file is not read).
std::size_t HoechsteUhrbuchBytes();

// Writes the tick file's book to its side record (temporary file and rename:
// a crash leaves the old one or the new one); an empty book removes it.
// False, with the reason in `fehler`, where that failed.
bool SchreibeUhrbuch(const std::string& tickpfad, const Uhrbuch& buch, std::string* fehler = nullptr);
struct GelesenesUhrbuch {
    Uhrbuch buch;               // empty where there is none or it is of no use
    bool unbrauchbar = false;   // a side record stands, but damaged, foreign or too long
};
// Reads the tick file's book from its side record.
GelesenesUhrbuch LeseUhrbuch(const std::string& tickpfad);

// The spans of a back-fill and the stored records they hold that stay.
struct Uhrteilung {
    std::vector<Zeitspanne> spannen;     // what the merge replaces
    std::vector<Tickdatensatz> bleiben;  // stored records inside them that go in again, in file order
    std::vector<Tickdatensatz> bleibenTws;  // of those, the ones in the TWS's seconds
};

// `gespeichert`: the stored records (file order) from the earliest start of
// the spans on; `tws`: which of them stand in the TWS's seconds
// (Uhrbuch::inTwsSekunden). `pcSpannen`: what history replaces among live
// records (its spans moved into the PC's seconds); `twsSpannen`: the same
// spans in the TWS's seconds, as history stands, limited to the seconds where
// the book holds records. A record in the TWS's seconds is replaced inside
// `twsSpannen` only, any other inside `pcSpannen` only; the merge's spans
// cover both, and what they hold that is not replaced goes in again, but for
// a record in the last second of a span as the merge joins them: the merge
// keeps it there itself. A span ends where the merge ends it, exactly.
Uhrteilung TeileNachUhren(std::span<const Tickdatensatz> gespeichert, const std::vector<bool>& tws,
                          std::span<const Zeitspanne> pcSpannen, std::span<const Zeitspanne> twsSpannen);

// A merge and the book of its file: before it, the side record gets the book
// with the merge's history noted (`mitVorgemerkter`); after one that went
// through, the book follows it (`nachMerge`); either way the side record then
// follows the book. `merge` merges and says whether it went through;
// `sichere` writes a book to the side record.
void MergeMitUhrbuch(Uhrbuch& buch, std::span<const Zeitspanne> spannen, std::span<const Tickdatensatz> bleibenTws,
                     std::span<const Tickdatensatz> historieTws, const std::function<bool()>& merge,
                     const std::function<void(const Uhrbuch&)>& sichere);

}  // namespace vqx
