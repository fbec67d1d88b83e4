#pragma once
// Where a back-fill's history of a subscribed title meets the live stream in
// its trade file. rec_ib's two roads stamp by two clocks: the live road the
// second a trade arrives in, by this PC's clock (the TWS's API gives a tick
// no time), history's 1-second bars the second of the trades, by the TWS's
// clock; both plus the title's time correction. So the stamps cannot tell
// which trades came both ways, but the trades can: at a subscription the TWS
// sends its last trade again, and every later trade comes live once. The
// stream's first trades are looked for in the bars, bar after bar: trades
// that follow each other, their sizes adding up to a bar's volume, the last
// at its close. Where they are found, history keeps the trades before the
// one sent again and the stream all later ones; the record of the second
// that holds the one sent again keeps the volume of the trades before it, at
// the bar's open, the price of the first of them (without the open, at the
// price of the one sent again). A trade that reached the
// stream late, after the second it was made in, counts where the bars put
// it. How many seconds the bars stand after the live stamps of their trades
// is the offset of the two clocks.
//
// Where the trades are not found (too few to fit one place only, the
// recording pause or the start time left some out, live volumes taken from
// the day's total), the junction is the first live record's second, moved by
// the TWS's offset where it told its time (to the latest second its clock
// allows, so that no trade made before the subscription is lost; one of the
// stream's may stand twice): the bars before it are history's, but for the trade sent again
// where the last of them ends at its price and holds its size; of the bar of
// that second history keeps what the live trades stamped in it do not hold.
// Where they fit one place only, but one the TWS's clock cannot put them at,
// history goes up to the later of that place and the clock's second: a trade
// may then stand twice, but none is lost.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/tickfile/format.h"

namespace vqx {

// How far apart (seconds) the bars of the stream's first trade are looked for
// while the TWS has not told its time.
inline constexpr std::int32_t HoechsterUhrversatz = 300;

// What the TWS's own time says of its clock against the live stamps: a bar
// stands from `von` to `bis` seconds after the live stamp of one of its trades
// (the TWS tells whole seconds, and a trade may reach the stream a second late).
struct Uhrbereich {
    std::int32_t von = 0;
    std::int32_t bis = 0;
    std::int32_t mitte = 0;  // the offset nearest to what the TWS told
};

struct Handelsnaht {
    std::vector<Tickdatensatz> historie;  // what of history goes into the file
    bool gefunden = false;                // the stream's trades were found in the bars
    // Bar second minus live second, the most frequent among the trades found.
    std::optional<std::int32_t> versatz;
    // The largest of those: a trade reaches the stream late, never early, so
    // the seconds of a bar's first trades stand this far from the bar's (the
    // part of a second the clocks differ by) where the most stand one further.
    std::optional<std::int32_t> hoechsterVersatz;
    // They fit more than one place in the bars: the seam is the clock's
    // second, and the caller says that the data could not decide.
    bool mehrdeutig = false;
    // They fit one place only, but one the TWS's clock cannot put them at:
    // history goes up to the later of that place and the clock's second, and
    // the caller says that the two disagree.
    bool widerspruch = false;
};

// `balken`: history's trade records, ascending by time, in the file's stamps.
// `live`: the first trades the subscription's stream wrote, in order; with
// `ersterWiederholt` the first of them is the TWS's last trade sent again.
// `alleLive`: `live` holds every trade the stream wrote so far, not only the
// first ones. `historieBis`: when the history request that reached up to the
// TWS's "now" was made, in the live stamps (a trade stamped more than a second
// after it is not in the bars, one made before it may reach the stream a
// second late; one stamped more than a second before it is in them, and where
// the stream's first trade is not, the bars ending with the trade sent again
// are one more place it may fit); 0: none did.
// `uhr`: the offset the TWS's time gives, where it told it; a junction found
// by content must fit it, and without one the seam is the first live record's
// second moved by it. `eroeffnung`: the bars' opening prices, one for each of
// `balken` (empty: not known); the record of history's part of the bar the
// seam cuts, which starts that bar, carries its open.
Handelsnaht SucheHandelsnaht(std::span<const Tickdatensatz> balken, std::span<const Tickdatensatz> live,
                             bool ersterWiederholt, bool alleLive, double historieBis,
                             std::optional<Uhrbereich> uhr = std::nullopt, std::span<const float> eroeffnung = {});

// Where history begins inside trades a run before recorded live: the spans
// move history into the PC's seconds by a whole number of seconds, but the
// two clocks differ by a part of one too, so the stored second where history
// begins holds the end of the bar before history's first as well. The stored
// trades are looked for in history's first bars as above (their sizes adding
// up to each bar's volume, the last at its close, each a few seconds from its
// bar as the offset allows): the first of them is history's, those before it
// in its second are not and stay. Of two places, the one whose trades make
// more of the bars holds (the other's end sooner). A stream's first record,
// the trade the TWS sent again at its subscription, may be of no bar in reach.
struct Anfangsnaht {
    // The first stored record that is history's (an index into `gespeichert`).
    std::optional<std::size_t> erster;
    // More than one place makes as many bars: `erster` is the latest, which
    // keeps the most; a trade may then stand twice.
    bool mehrdeutig = false;
    std::size_t balken = 0;  // how many bars the stored trades from `erster` made
    std::size_t ende = 0;    // the index after the last stored record they used
};

// How many bars in a row the stored records must make where they do not end
// before.
inline constexpr std::size_t Anfangsbeweis = 10;

// `gespeichert`: the file's records from a few seconds before history's first
// bar (by `versatz`, bar second minus live second; 0 for records a back-fill
// wrote, which stand in the TWS's seconds) on, in file order, up to the
// current stream's.
// `balken`: history's trade records, ascending. At most `hoechsteBalken` bars
// are followed.
// `vorBalken`: the bars before history's first (trades, ascending): a way
// through them pins where history's first bar begins among the stored trades.
// Without one (a trade of the bar before missing, none there) a place found
// in history's first bar is unproven where bars before it were given.
// `uhr`: the offset the TWS's time gives, where it told it; a trade is looked
// for that far from its bar too (`versatz`, learned from few trades, may be a
// late one's).
Anfangsnaht SucheAnfangsnaht(std::span<const Tickdatensatz> gespeichert, std::span<const Tickdatensatz> balken,
                             std::int32_t versatz, std::size_t hoechsteBalken = 120,
                             std::span<const Tickdatensatz> vorBalken = {},
                             std::optional<Uhrbereich> uhr = std::nullopt);

// Stored records read in the TWS's seconds (`SucheAnfangsnaht` with offset
// 0) may as well be live ones, stamped by this PC's clock: whether the
// stored trades from `erster` on, read so (`versatz`, `uhr` as there), make
// history's bars from another bar than its first on, ten in a row or as many
// as there are; `erster` may then stand inside such a bar, the bar's first
// trades before it. Where they do, which clock they stand in is not proven.
bool PasstAuchAlsLive(std::span<const Tickdatensatz> gespeichert, std::size_t erster,
                      std::span<const Tickdatensatz> balken, std::int32_t versatz,
                      std::optional<Uhrbereich> uhr = std::nullopt);

// Quotes and an index's values, whose records no volume ties to trades: where
// the stored records a back-fill of a run before wrote (in the TWS's seconds)
// are history's first records again, one for one (second, price, volume).
Anfangsnaht SucheGespeicherteHistorie(std::span<const Tickdatensatz> gespeichert,
                                      std::span<const Tickdatensatz> historie);

}  // namespace vqx
