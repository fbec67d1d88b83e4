#pragma once
// Where a back-fill meets the live stream of a tick file. Both roads carry
// one sequence of trades: history up to its end, the stream from its first
// record (a source sends its last trade again at a subscription, history runs
// up to the source's "now" while the stream already records). Where they
// overlap, history's last trades and the stream's first are the same trades
// in the same order, so the overlap is found by aligning the two sequences at
// the source's resolution (stamp step, price, volume), never by matching
// records as a set: a trade equal to another one of its second is a trade of
// its own.
//
// What can be true bounds the alignment: the stream's records of a step
// before history's end are in history, those of a later step are not; an
// answer asked after the stream began, from a source whose history reaches
// its own "now", holds what the stream had delivered when it was asked.
// Where the data allow more than one alignment (equal trades at the seam),
// the trade is kept and counted; no trade is ever left out on a guess.
//
// A merge writes all of history and removes the stream's records that the
// alignment shows to be history's copies; where history reaches past what the
// stream has delivered, the stream's next records are checked in order
// against the rest (`Stromabgleich`): a live tick is history's copy only as
// the next one, in order, of history's records the stream has not delivered
// yet. A tick is never left out for its stamp alone. Every tick left out and
// every one kept undecided is counted in one status line.
//
// One Nahtstelle per subscription and file (price kind): the edition owns it
// with its title and starts it afresh with every subscription (a new
// connection, a title switched off and on).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/tickfile/format.h"

namespace vqx {

// A span of time (OLE dates, both ends included).
struct Zeitspanne {
    double von = 0;
    double bis = 0;
    friend bool operator==(const Zeitspanne&, const Zeitspanne&) = default;
};

inline constexpr double AufloesungSekunde = 1.0 / 86400.0;
inline constexpr double AufloesungMillisekunde = 0.001 / 86400.0;

// A stamp within this distance of a moment counts as at it: stamps made by
// different arithmetic (a whole second from a server's text, the same second
// from parts) differ by far less, a millisecond by far more.
inline constexpr double NahtstellenToleranz = 0.0001 / 86400.0;

// True when a record stamped `zeitpunkt` lies before the moment `ab` (0:
// there is none, nothing lies before it).
inline bool VorNahtstelle(double zeitpunkt, double ab) {
    return ab > 0 && zeitpunkt < ab - NahtstellenToleranz;
}

// The whole second that holds `ole` (a stamp that is a whole second but for
// the arithmetic stays on it): for sources whose history and live stamps
// differ in resolution.
double GanzeSekundeVon(double ole);

// True when `ole` carries parts of a second: a trade's own moment, not the
// second a road stamped it in.
bool FeinerAlsDieSekunde(double ole);

// The step of `ole` at `stufeMs` milliseconds: two stamps of one trade made
// by different arithmetic fall into one step.
std::int64_t NahtStufe(double ole, std::int64_t stufeMs);

// What the seam did to one file: ticks left out as history's copies, ticks
// kept where the data could not say whether they were.
struct NahtZaehler {
    std::size_t ausgelassen = 0;
    std::size_t unentschieden = 0;
    bool leer() const { return ausgelassen == 0 && unentschieden == 0; }
    NahtZaehler& operator+=(const NahtZaehler& z) {
        ausgelassen += z.ausgelassen;
        unentschieden += z.unentschieden;
        return *this;
    }
};

// The status line for `anzahl` ticks of `pfad` left out as history's copies.
std::string AusgelasseneKopien(const std::string& pfad, std::size_t anzahl);
// The one status line for what the seam did (empty for nothing).
std::string NahtMeldung(const std::string& pfad, const NahtZaehler& z);
// True when `text` is a line NahtMeldung makes for `pfad`.
bool IstNahtMeldung(const std::string& pfad, const std::string& text);

// The stream's next records checked in order against history's last records
// it has not delivered yet. Its states are the places the stream may stand
// at: before one of the rest's records, or past history's end.
struct Ausrichtung;

class Stromabgleich {
public:
    enum class Urteil { Neu, Kopie, Unentschieden };

    Stromabgleich() = default;  // checks nothing
    // `rest`: history's last records in order; `zustaende`: indices into it
    // of the records the stream may deliver next; `vorbei`: the stream may
    // already be past history's end; `endeStufe`: history's end as a step
    // (a record of an earlier step cannot come after history's end; used
    // while the stream has not shown that it is past).
    Stromabgleich(std::vector<Tickdatensatz> rest, std::vector<std::size_t> zustaende, bool vorbei,
                  bool vorbeiBelegt, double ende, std::int64_t stufeMs);

    bool aktiv() const { return !zustaende_.empty(); }
    // True when the stream may stand past history's end for a record stamped `s`.
    bool vorbeiMoeglich(const Tickdatensatz& s) const;
    Urteil pruefe(const Tickdatensatz& s);
    // The last record `pruefe` took for new was stamped before where the
    // stream stands in history (a source's clock set back sends what lies
    // behind again): new to history's rest, not to what the file holds.
    bool zuletztDahinter() const { return zuletztDahinter_; }
    // History holds every trade up to its end (the answer said what it
    // covered; a stream's last stamp only bounds it from below) and the
    // stream stamps trades finer than the step: such a stamp after the end
    // is none of history's records.
    void endeIstGedeckt() { endeGedeckt_ = true; }
    // `s`, the trade the stream delivered last sent again at a renewal, is
    // history's next as well: the stream stands where it stood or one further.
    void nimmNochmals(const Tickdatensatz& s);
    // The subscription was renewed: its stream goes on where the last one
    // stood, or (a dropped connection) begins at the source's "now" with its
    // last trade sent again, the trades between reaching it no more. So it
    // may stand past history's end already: a record of history's end step
    // equal to the next one there may be a trade of its own.
    void erneuert() {
        if (aktiv()) vorbei_ = true;
    }
    // True when this check's history reaches further than `andere`'s, so it
    // holds what the other would check: by its end's step, in one step by
    // the records it has ahead of the stream. A check that is over reaches
    // nowhere.
    bool reichtWeiter(const Stromabgleich& andere) const;
    // This check with the records of `historie` (an answer for what lay
    // after it) that follow its own appended, ending at `ende`. Of its end's
    // step those follow that it did not hold: a coarse stamp may lie before
    // its end though the trade came after.
    Stromabgleich verlaengert(std::span<const Tickdatensatz> historie, double ende) const;
    // History's end that it checks against.
    double ende() const { return ende_; }
    // History's records of its last record's step that the check holds (from
    // where the stream stood when it began): once the stream went through
    // them, each was the stream's (delivered, left out as its copy, or missed).
    std::span<const Tickdatensatz> letzterSchritt() const;
    // The same check with every stamp read through `f` (a merge that read
    // the repeated hour as instants, faltlesung.h).
    template <class F>
    Stromabgleich umgestempelt(F f) const {
        Stromabgleich r = *this;
        r.versatz_.clear();
        if (!aktiv()) return r;
        for (auto& s : r.rest_) s.Zeitpunkt = f(s.Zeitpunkt);
        r.ende_ = f(ende_);
        r.endeStufe_ = NahtStufe(r.ende_, stufeMs_);
        return r;
    }
    // This check, stamped back from `schluessel` (the same check in a merge's
    // keys, faltlesung.h), keeps each stamp's instant: a stamp its key moved
    // back lies before the repeated hour's second pass, one its key kept in
    // or after it. The stream's stamps are then read as instants too, next
    // to where the stream stands in history: a local stamp of the repeated
    // hour's first pass is not after history's end in its second.
    void behalteAugenblicke(const Stromabgleich& schluessel);

private:
    // `s` carries the trade's own moment, after what history covers: none of its records.
    bool nachDemEnde(const Tickdatensatz& s) const;
    // The UTC offset a stream's stamp is read in (0 where the check knows no
    // instants), a stamp's step in that reading, the end's and a rest record's.
    std::int64_t versatzVon(double ole) const;
    std::int64_t stromStufe(const Tickdatensatz& s) const;
    std::int64_t endeStufeAlsAugenblick() const;
    std::int64_t restStufe(std::size_t i) const;
    std::vector<Tickdatensatz> rest_;
    std::vector<std::size_t> zustaende_;
    bool vorbei_ = false;
    bool vorbeiBelegt_ = false;  // the stream delivered a record past history already
    double ende_ = 0;
    std::int64_t endeStufe_ = 0;
    std::size_t widersprueche_ = 0;
    bool zuletztDahinter_ = false;
    static constexpr std::size_t HoechsteWidersprueche = 64;
    std::int64_t stufeMs_ = 1000;
    std::size_t imEnde_ = 0;  // history's records of its end's step
    bool endeGedeckt_ = false;
    // Each rest record's UTC offset and the end's last (empty: the stamps
    // are compared as they read).
    std::vector<std::int64_t> versatz_;
    friend Ausrichtung RichteAus(std::span<const Tickdatensatz>, double, std::span<const Tickdatensatz>, std::size_t,
                                 std::int64_t, bool);
};

// Where the stream's delivered records `strom` (in order, as the file holds
// them) meet history `historie` (sorted by time) that covers up to
// `historieBis` (0: its last record). `mindestens`: how many of the stream's
// first records history holds for certain (delivered before an answer that
// reaches the source's "now" was asked). `stromFein`: the stream stamps
// trades finer than the step itself, so a stream record stamped finer than
// the step up to history's end was made while history ran (a whole-second
// stream's records carry finer stamps only where they were moved up behind
// history's, which says nothing of where they belong).
struct Ausrichtung {
    bool passt = false;         // an alignment fits what can be true (else only `vorne` and `kopien` hold)
    std::size_t vorne = 0;      // the stream's first records, before history began: they stay
    std::size_t kopien = 0;     // the stream's records after those that are history's copies
    std::size_t unentschieden = 0;  // of the following ones, how many may be copies too
    // The stream's last `gleich` copies are history's records at the
    // indices `historie` lists, in order (the trades both roads hold; from
    // `historieAb` on, one by one, unless the stream missed some of them).
    std::size_t historieAb = 0;
    std::size_t gleich = 0;
    std::vector<std::size_t> historieIndizes;
    Stromabgleich weiter;       // for the stream's next records
};
Ausrichtung RichteAus(std::span<const Tickdatensatz> historie, double historieBis,
                      std::span<const Tickdatensatz> strom, std::size_t mindestens, std::int64_t stufeMs,
                      bool stromFein = false);

class Nahtstelle {
public:
    // `aufloesung` (days): the step in which both roads stamp one trade alike
    // (AufloesungSekunde where either carries whole seconds, AufloesungMillisekunde where
    // both carry milliseconds).
    explicit Nahtstelle(double aufloesung = AufloesungSekunde);

    // A new subscription (or connection): nothing of the last one holds but
    // the check of the next ticks against a merged history. A count not said
    // yet is said with the next live tick.
    void neuesAbo();
    // The source's own "now" at which this subscription's stream is complete
    // (it said so), in the file's stamps: the junction until a live record
    // comes. 0 forgets it.
    void setzeQuellzeit(double jetzt);
    // A back-fill's request goes out now, to a source whose history reaches
    // its own "now": what the stream delivered so far is in its answer. The
    // state goes with the answer to its merge (MergeZiel::anfrage).
    struct Anfragestand {
        std::uint64_t abo = 0;
        std::size_t geliefert = 0;
        double zuletzt = 0;  // the last live record's stamp (0: none)
    };
    Anfragestand anfrageGesendet() const { return {abo_, geliefert_, letzterLive_}; }
    // An answer asked at `anfrage` reaches at least this stamp (0: not known).
    double historieMindestensBis(const Anfragestand& anfrage) const {
        return anfrage.abo == abo_ ? anfrage.zuletzt : 0;
    }

    // The junction: the first live record's stamp, else the source's time,
    // else 0 (none known yet).
    double liveAb() const { return ersterLive_ > 0 ? ersterLive_ : quellzeit_; }
    bool liveBegonnen() const { return ersterLive_ > 0; }
    // How many records the stream delivered in its first record's step.
    std::size_t geliefertImErstenSchritt() const { return imErstenSchritt_; }
    // A start knows no last subscription: the file's last record stands for
    // the trade the source sends again at the subscription (where the stream
    // stamps on arrival, the file's last live trade).
    void letzterDerDatei(const Tickdatensatz& s) {
        if (zuletztVorErneuerung_ || !geliefertRing_.empty() || ersterLive_ > 0) return;
        zuletztVorErneuerung_ = s;
        ausDerDatei_ = true;
    }
    // The live road stamps a record with the second it arrives in, not the
    // one it was made in: the trade sent again at a subscription carries a
    // new stamp, and is known by price and volume only. No merge can say
    // which of the two it is before it stands in the file, so it is counted
    // there.
    void stempeltBeiAnkunft() { ankunft_ = true; }
    bool stempeltBeiAnkunftAn() const { return ankunft_; }

    // What an automatic back-fill still owes the gap it took for this file
    // once an answer covering up to `historieBis` (the file's stamps) is
    // merged: nothing (it reached the stream), an answer for what lies
    // between its end and the stream's first record, or the stream's first
    // record before that can be told. The gap closes only on `Fertig`; an
    // answer still waiting when its run ends leaves the gap open for the
    // next start.
    struct Anschluss {
        enum class Art { Fertig, Nachfragen, AufDenStromWarten };
        Art art = Art::Fertig;
        Zeitspanne spanne{};  // Nachfragen: what to ask for
    };
    Anschluss anschluss(double historieBis) const;

    // For an answer asked before the stream began (one asked after it
    // reaches it): the part of history it left between its end `historieBis`
    // (what it covered, in the file's stamps) and the first live record, to
    // be asked for again. None before a live record came, or when the answer
    // reached past the junction's own stamp.
    std::optional<Zeitspanne> fehlt(double historieBis) const;

    // ---- the live road (the tick writer)
    // Every live record about to be written. False: it is history's copy of
    // a trade the file holds already; it is left out and counted. Its stamp
    // may be moved up within its step, so the file stays in time order where
    // history of a finer resolution was merged just before.
    bool nimmLive(Tickdatensatz& s);
    // The record nimmLive took last the check against history could not
    // place: stamped before where the stream stands in it. The writer holds
    // it against what the file holds, as outside the seam's region.
    bool hinterDemStand() const { return hinterDemStand_; }
    // The record nimmLive took last came in the step of history's last
    // record after the check left the stream's record there out as that
    // record's copy (the stream went through all of history in order), the
    // stream staying in that step since: none of history's records there
    // (`abgleich().letzterSchritt()`) is its copy, each was the stream's
    // already. The writer's copy check matches it to none of them.
    bool nachDerHistorie() const { return nachDerHistorie_; }
    // The writer appended `s` (as nimmLive left it) to the file.
    void imDateiGeschrieben(const Tickdatensatz& s);
    // What the seam did, once it is complete (then nothing again, so one
    // status line says it all).
    NahtZaehler nimmZaehler();

    // ---- the merge
    // The stream's records at the file's end: how many, and the first.
    std::size_t imDatei() const { return imDatei_; }
    // The first of them equals the last subscription's last record: that
    // trade sent again, or one of its own (a merge tells, or it is counted).
    bool nochmalsOffen() const { return nochmalsOffen_; }
    const Tickdatensatz& ersterImDatei() const { return regionErster_; }
    // The last subscription's records just before them (until a merge
    // rewrites the file): how many, the first of them, and the step its
    // stream began in (kept also where its records had lost their place at
    // the file's end before the renewal). An answer asked in that
    // subscription may be merged only after the next one began.
    std::size_t frueherImDatei() const { return frueherImDatei_; }
    const Tickdatensatz& frueherErster() const { return frueherErster_; }
    std::int64_t frueherBeginnStufe() const { return frueherBeginnStufe_; }
    // How many records the last subscription's stream delivered in its first record's step.
    std::size_t frueherImErstenSchritt() const { return frueherImErstenSchritt_; }
    // How many of those an answer asked at `anfrage` holds for certain.
    std::size_t frueherSicherInDerAntwort(const Anfragestand& anfrage) const;
    // How many of those and this subscription's records after them, as one
    // stream, an answer asked at `anfrage` holds for certain.
    std::size_t mitFrueheremSicherInDerAntwort(const Anfragestand& anfrage) const;
    // The subscription's last records as delivered (written, left out or
    // handed to a merge; the last minute of its stamps, at most
    // `HoechsteGelieferte`): where the stream stands in history, whatever
    // the file holds after the merges, and how many of them an answer asked
    // at `anfrage` holds for certain.
    std::vector<Tickdatensatz> zuletztGeliefert() const { return {geliefertRing_.begin(), geliefertRing_.end()}; }
    std::size_t geliefertSicherInDerAntwort(const Anfragestand& anfrage) const;
    static constexpr std::size_t HoechsteGelieferte = 2048;
    // How many of the stream's first records in the file an answer asked at
    // `anfrage` holds for certain (0 when it was asked for another subscription).
    std::size_t sicherInDerAntwort(const Anfragestand& anfrage) const;
    // While a merge of the file runs it checks the ticks that come (they go
    // to it), with the check it takes over when it has written.
    void mergeBeginnt() { ++mergeLaeuft_; }
    void mergeEndet() { --mergeLaeuft_; }
    const Stromabgleich& abgleich() const { return abgleich_; }
    // The merge has written: `imDatei` records of the stream stand at the
    // file's end (the first `erster`), `zuletzt` is the last stamp written,
    // `weiter` checks the next live ticks. `frueherImDatei` records of the
    // last subscription (the first `frueherErster`) stand just before them
    // still: its stream goes on being aligned as one (a merge between a
    // renewal and an answer asked before it must not take them for an
    // earlier run's).
    void nachMerge(std::size_t imDatei, const Tickdatensatz& erster, double zuletzt, Stromabgleich weiter,
                   std::size_t frueherImDatei = 0, const Tickdatensatz& frueherErster = {});

    // True when `s` lies in the junction's own stamp (a first live record is known).
    bool inDerNaht(const Tickdatensatz& s) const;
    // Where the junction's own stamp begins (a first live record is known).
    double anfangDerNaht() const;
    std::int64_t stufeMs() const { return stufeMs_; }
    // Two stamps alike at the resolution; two records of one trade.
    bool gleicherStempel(double a, double b) const;
    bool gleicherHandel(const Tickdatensatz& a, const Tickdatensatz& b) const;
    // The stream delivered stamps finer than the second of its own (not
    // moved up behind history's): such a stamp is the trade's own moment.
    bool stromFein() const { return stromFein_; }

    // Bound on the stream's records a merge aligns with history.
    static constexpr std::size_t HoechsteLiveSaetze = 65536;

    // ---- records held for the gap's merge (the tick writer)
    // A source whose clock was set back sends again what lies behind it,
    // also trades of the gap still open before this subscription's first
    // record: the file does not hold them yet, the back-fill's merge will.
    // The writer holds such records until that merge has written, then its
    // copy check decides them against what the file holds (one the merge
    // did not reach is held again, within the bounds).
    struct GehaltenerSatz {
        Tickdatensatz satz;
        std::int64_t seitMs = 0;  // held first at this moment of the PC's monotonic clock
    };
    void halte(const Tickdatensatz& s, std::int64_t seitMs);
    // Where the oldest recording gap still open for this file's title begins
    // (the stored end its back-fill asks from; 0: none known). An earlier
    // start's stream may have written after it, so the file's end is not
    // where that gap begins: a record sent again stamped after this is held
    // as well. Set by the edition that knows its gaps before each write,
    // with the instant its back-fill reads that start at (0: not known).
    void setzeLueckeAb(double ab, std::int64_t abMs = 0) {
        lueckeAb_ = ab;
        lueckeAbMs_ = ab > 0 ? abMs : 0;
    }
    double lueckeAb() const { return lueckeAb_; }
    std::int64_t lueckeAbMs() const { return lueckeAbMs_; }
    bool haeltZurueck() const { return !gehalten_.empty(); }
    // The held records to write now, in order: all once a merge wrote since
    // they were held, or when `alle` (a stop); else those past the bounds.
    // `ohneNachtrag`: true when they go without a merge having written.
    std::vector<GehaltenerSatz> gehalteneFrei(std::int64_t monotonMs, bool alle, bool& ohneNachtrag);
    // Held again, before the rest, when the write that was to take them failed.
    void halteWieder(const std::vector<GehaltenerSatz>& saetze, bool ohneNachtrag);
    static constexpr std::size_t HoechsteGehaltene = 4096;
    static constexpr std::int64_t HoechstensGehaltenMs = 600000;

private:
    std::int64_t stufeMs_;
    bool stromFein_ = false;  // a property of the road: kept across subscriptions
    double quellzeit_ = 0;
    double lueckeAb_ = 0;
    std::int64_t lueckeAbMs_ = 0;
    double ersterLive_ = 0;
    std::int64_t ersterLiveStufe_ = 0;
    std::size_t imErstenSchritt_ = 0;
    std::uint64_t abo_ = 0;  // its subscription's number, none before the first
    std::size_t geliefert_ = 0;  // live records of this subscription
    std::deque<Tickdatensatz> geliefertRing_;
    bool hinterDemStand_ = false;
    bool nachDerHistorie_ = false;
    // The stream went through history's end in this step and has stayed in it since.
    bool durch_ = false;
    std::int64_t durchStufe_ = 0;
    std::optional<Tickdatensatz> zuletztVorErneuerung_;  // the last subscription's last record, until the next comes
    bool nochmalsOffen_ = false;  // the stream's first record in the file may be that record sent again
    bool ausDerDatei_ = false;  // zuletztVorErneuerung_ is the file's last record
    bool ankunft_ = false;      // stamps of arrival (stempeltBeiAnkunft)
    double letzterLive_ = 0;
    std::size_t imDatei_ = 0;
    Tickdatensatz regionErster_;
    std::size_t frueherImDatei_ = 0;
    Tickdatensatz frueherErster_;
    std::int64_t frueherBeginnStufe_ = 0;
    std::uint64_t frueherAbo_ = 0;
    std::size_t frueherGeliefert_ = 0;
    std::size_t frueherImErstenSchritt_ = 0;
    Stromabgleich abgleich_;
    int mergeLaeuft_ = 0;
    NahtZaehler zaehler_;
    bool meldungFaellig_ = false;
    bool klemmen_ = false;  // after a merge, until a later step is written
    std::int64_t klemmStufe_ = 0;
    double klemmWert_ = 0;
    std::deque<GehaltenerSatz> gehalten_;
    bool gehaltenFrei_ = false;  // a merge wrote since records were held
};

}  // namespace vqx
