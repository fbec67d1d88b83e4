#pragma once
// The back-fill ("Datenpflege") engine of rec_ib: over its own TWS connection
// IBBackfill it asks for 1-second bars of each title and price kind, walking
// backwards in windows of 2000 seconds from an end time to a start time, turns
// the bars into tick records and merges them into the title's tick file.
//
// The run is a state machine. TWS events only set flags and collect bars;
// every decision is taken by Zeitgeber_Timer, which the progress form's timer
// calls every 50 ms (tests and the benchmark call it from their own event
// pump). Nothing waits in a nested loop except the merge and the questions
// to the user, and after each of those the run checks whether it was unloaded
// meanwhile. Whoever calls into the run holds it by shared_ptr.
//
// A subscribed title's live stream writes its files meanwhile, stamped with
// the second each tick arrives in by this PC's clock; the bars carry the
// seconds of the TWS's clock. The two meet by what the trades are
// (handelsnaht.h): an automatic run asks for history only once the stream has
// written into the file, and merges history only up to the trade the TWS sent
// again at the subscription, in the trade file as found in the bars, in the
// ask and bid files up to the first live record's second moved by the offset
// the trades showed. The spans whose stored records history replaces are
// moved into the stored records' time by that offset too, and stop before
// the first live record (a run the user asked for replaces live records as
// well: it fills a hole after the subscription). A merge waits until this
// PC's clock has passed history's last second, so no live tick stamped later
// lands before it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <QTimeZone>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/datenpflegereihe.h"
#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "ib/backfill/handelsnaht.h"
#include "ib/feed/ibzustand.h"
#include "ib/kern/titelobjekt.h"
#include "ib/tws/twscontrol.h"

namespace vqx {

// What the run shows on its progress form. The progress bar and the cancel
// button are the Fortschrittsanzeige the merge drives.
class DatenpflegeAnsicht : public Fortschrittsanzeige {
public:
    virtual void ZeigeTitel(const std::string& text) = 0;          // Titellabel
    virtual void ZeigeDatum(const std::string& text, bool rot) = 0; // Datumlabel
    virtual void ZeigeTitelposition(const std::string& text) = 0;  // AktuelleTitelLabel
    virtual void ZeigeStatus(const std::string& text) = 0;         // Statuslabel
    // The no-data notice: Statuslabel red on black (true) or back to normal.
    virtual void ZeigeStatusHinweis(bool an) = 0;
    virtual void ZeigeKursart(const std::string& text) = 0;        // Kursartlabel
    virtual void Verstecke() = 0;
    virtual void Signalton() = 0;
};

// ---- Pieces without state ----------------------------------------------------

// What LeseBalkenzeit keeps between the rows of a run: the day of the bar
// read last (the bars of an answer share their day, so its date is worked
// out once) and the zone named last behind a bar time. A zone nobody knows is
// put in `unbekannt` once, for the caller to report.
struct Balkentag {
    char text[8] = {};
    double wert = -1;
    std::string zone;
    QTimeZone zeitzone;
    std::vector<std::string> gemeldet;
    std::string unbekannt;
};

// The time of a bar row in local time: "yyyymmdd hh:mm:ss", also with two
// blanks between date and time, or date and time joined by "-". A zone name
// after the time ("20240415 09:30:05 US/Eastern") converts the bar from that
// zone; an unknown zone leaves it as it stands. nullopt when the row carries
// no usable time. Without a zone it allocates nothing; `tag`, when given,
// keeps the day of the row before. Every spelling of a bar time is read here.
std::optional<double> LeseBalkenzeit(std::string_view pdate, Balkentag* tag = nullptr);

// The end time of a history request, "yyyymmdd hh:mm:ss" (local, no zone).
std::string Endzeittext(double ole);

// The instant a second ends at: the latest reading of its start `sekunde`
// (local) not after `bisMs` (ms since 1970 UTC), one second on.
std::int64_t SekundenendeMs(double sekunde, std::int64_t bisMs);

// One window of the walk back, as the TWS is asked for it. The TWS reads the
// end as local text; where that names two instants (the hour the clocks go
// back) it may take either. So the end is asked at a local time that names
// one instant, at or after the window's end, and the duration reaches back to
// a beginning that names one too, at or before the window's beginning: the
// answer then covers [abMs, endeMs] whichever reading the TWS takes, and the
// next window ends exactly where this one began.
struct Fensteranfrage {
    std::string ende;         // the request's end text ("" = the TWS's "now")
    std::int64_t dauer = 0;   // seconds
    std::int64_t abMs = 0;    // where the answer begins, ms since 1970 UTC
    std::int64_t endeMs = 0;  // where it ends as asked (now: the PC's)
};
// The window ending at `endeMs` (ms since 1970 UTC, whole seconds); 0: one up
// to the TWS's "now", taken as `jetztMs` give or take `spielraumMs` (the TWS's
// clock against this PC's), so its beginning, read by the TWS's clock, names
// one instant too. Every window is `Fenstersekunden` long at least.
Fensteranfrage PlaneFenster(std::int64_t endeMs, std::int64_t jetztMs, std::int64_t spielraumMs);
inline constexpr std::int64_t Fenstersekunden = 2000;


// The client id of the back-fill connection from a seed: the whole number
// nearest to 920000000 + (500000 r1 + 1) + (500000 r2 + 1) with r1, r2 drawn
// uniformly from [0, 1): 920000002 to 921000002, above every id the main
// connection may use.
std::int32_t ZieheBackfillClientId(std::uint64_t saat);

// ---- The run -----------------------------------------------------------------

class DatenpflegeLauf : public tws::TwsEreignisse, public std::enable_shared_from_this<DatenpflegeLauf> {
public:
    // Creates the run with its TWS control (tws::erzeugeTwsControl); the
    // connection is made when the run starts.
    static std::shared_ptr<DatenpflegeLauf> Erzeuge();
    ~DatenpflegeLauf() override;
    DatenpflegeLauf(const DatenpflegeLauf&) = delete;
    DatenpflegeLauf& operator=(const DatenpflegeLauf&) = delete;

    // ---- Set by the starter before the run ----
    std::vector<std::shared_ptr<clTitelobjekt>> cAktualTitel;
    double Startdatum = 0;            // earliest time to fill; 0 = per title (automatic run)
    double EndDatum = 0;              // end of a manual run; 0 = until now
    double AutoDatenPflegeStart = 0;  // start of an automatic run; 0 = from each title's tick file
    // The instant it names (ms since 1970 UTC); 0: its local time read in
    // the earlier pass of the hour the clocks go back.
    std::int64_t AutoDatenPflegeStartMs = 0;
    // The TWS's offset against the clock that stamped AutoDatenPflegeStart's
    // gap (ms, as IBModul::TwsUhrabstand::vonMs), where that was not this
    // PC's clock as it is: the stored end of a run before, the clock set
    // while the program did not run, or a lost connection's last tick, the
    // clock set since. None: the offset the TWS tells now.
    std::optional<std::int64_t> AutoDatenPflegeUhrMs;
    // This PC's clock set forward or back after the margin before that gap:
    // the offset of the clock before the step (as AutoDatenPflegeUhrMs),
    // which stamped the stored records at the gap's margin.
    std::optional<std::int64_t> AutoDatenPflegeUhrVorherMs;
    // This PC's clock set back after a clock before the step stamped records
    // at or above the margin's reading: the smallest offset of such a clock
    // (as AutoDatenPflegeUhrMs), by which the gap's start moves.
    std::optional<std::int64_t> AutoDatenPflegeUhrDarueberMs;
    // A later run's stream stamped records after that gap's start while it
    // waited, by a clock ahead of the gap's (this PC's clock set back since):
    // the largest offset of such a clock (as AutoDatenPflegeUhrMs).
    std::optional<std::int64_t> AutoDatenPflegeUhrDanachMs;
    // AutoDatenPflegeStartMs is the instant the stored end of a run before
    // was saved with (and the margin): the start is read as it. Else a time
    // of the hour the clocks go back is read as a start always was.
    bool AutoDatenPflegeStartGespeichert = false;
    double BackfillEndZeit = 0;       // end of an automatic run; 0 = none
    bool KursBezahlt = false;
    bool KursGeldBrief = false;
    bool useRTH = false;
    bool IsManuelleDatenpflege = false;
    bool AlleAktivenTitelAktualisieren = false;
    // Cancel request: the cancel button, the close box, the main loop.
    bool Abbruch = false;
    // Set with Abbruch when the main loop ends or restarts the program: what
    // was received is saved without asking, since nobody may be there to
    // answer and an unattended restart must not wait for a click.
    bool OhneFrage = false;
    // Every window lasts at least this long from its request on, which keeps
    // the requests below the TWS's pacing limit (the benchmark sets 0).
    std::int64_t FenstermindestdauerMs = 1000;
    // Called when the run came to the end of a title: every price kind was
    // answered back to the start (with bars, with none, or with the TWS's
    // error for a title without history) and merged. Not after a cancel, a
    // time-out, a lost connection, a refused request or a failed merge.
    std::function<void(const clTitelobjekt&)> TitelFertig;
    // An automatic run: where a title's own gap begins when it began earlier
    // than AutoDatenPflegeStart (a run before stopped ahead of the title);
    // 0: none. An instant (ms since 1970 UTC) of this PC's clock, bound and
    // margin as the start's, with the offset of the clock that stamped it as
    // AutoDatenPflegeUhrMs, and the clocks before a step after its margin
    // as AutoDatenPflegeUhrVorherMs and AutoDatenPflegeUhrDarueberMs, and
    // a later run's clock after it as AutoDatenPflegeUhrDanachMs.
    struct Lueckenbeginn {
        std::int64_t startMs = 0;
        std::optional<std::int64_t> uhrMs;
        bool gespeichert = false;  // as AutoDatenPflegeStartGespeichert
        std::optional<std::int64_t> vorherMs;
        std::optional<std::int64_t> darueberMs;
        std::optional<std::int64_t> danachMs;
    };
    std::function<Lueckenbeginn(const clTitelobjekt&)> TitelStart;

    // The form that shows the run; nullptr: none (the run goes on unseen).
    void setzeAnsicht(DatenpflegeAnsicht* ansicht) { ansicht_ = ansicht; }

    // Starts the run over cAktualTitel: connects IBBackfill (without waiting
    // for the TWS: the timer looks until it is connected, at most 5 s) and
    // sends the first request. Returns at once; Laeuft() stays true until the run is
    // over. Does nothing while Abbruch is set or a run is going on.
    void StarteBackfill();
    // One step of the run (the form's timer).
    void Zeitgeber_Timer();
    bool Laeuft() const { return laeuft_; }
    // The no-data notice is showing (the cancel button then cancels at once).
    bool HinweisSichtbar() const { return phase_ == Phase::Hinweis; }

    // The time of the last record of the title's Bezahlt tick file. Reads only:
    // a missing file stays missing. False when the file holds no record.
    bool ErmittleStartDatum(clTitelobjekt& AktTitel, double& AktStartDatum);

    // The form is unloaded: the run ends where it stands (nothing more is
    // requested, asked or written), IBBackfill is disconnected and let go.
    void Entlade();
    bool Entladen() const { return entladen_; }

    tws::TwsControl* IBBackfill() const { return control_.get(); }
    std::int32_t ClientId() const { return clientId_; }

    // ---- Events of IBBackfill ----
    void contractDetailsEx(int reqId, const tws::TwsContractDetails& contractDetails) override;
    void errMsg(int id, int errorCode, const std::string& errorMsg,
                const std::string& advancedOrderRejectJson) override;
    void historicalData(int reqId, const std::string& date, double open, double high, double low,
                        double close, double volume, int barCount, double WAP, bool hasGaps) override;
    void historicalDataEnd(int reqId, const std::string& startDate, const std::string& endDate) override;

    // Flags set by the TWS's messages; they live as long as the run object.
    bool PacingWartet = false;
    bool PacingFreigabe = false;
    bool VerbindungVerloren = false;
    bool VerbindungWieder = false;

private:
    DatenpflegeLauf();

    enum class Phase {
        Aus,
        Verbinden,
        Titelbeginn,
        Kursartbeginn,
        Anfrage,
        Warten,
        PacingWarten,
        VerbindungWarten,
        Speichern,
        SpeichernWarten,
        Hinweis,
        Kursartende,
        Ende
    };

    void fuehreAus();
    bool verbindenSchritt();
    void beginneTitel();
    void beginneKursart();
    void fordereFensterAn();
    bool warteSchritt();
    bool wartetAufNahtstelle();
    void legeErstesFensterFest();
    void schneideAnDerNaht();
    Handelsnaht sucheHandelsnaht(std::span<const Tickdatensatz> balken, std::span<const float> eroeffnungen) const;
    bool nochmalFragen();
    std::int32_t uhrversatz() const;
    IBModul::TwsUhrabstand stromUhr() const;
    std::int64_t historieEndeMs() const;
    std::int32_t durchgangsVersatz(std::int64_t twsMinusPcMs) const;
    double anfrageImStrom() const;
    static std::vector<Tickdatensatz> stromHandel(const clTitelobjekt& t);
    bool speichernWartenSchritt();
    void verwirfVorDemWarten();
    void schneideVorSpaeteremLive();
    void schreibeErgebnis();
    void merkeNahtstrom();
    bool pruefeAbVerbindung();
    bool pruefeAbAbbruch();
    bool pacingSchritt();
    bool verbindungSchritt();
    bool verlasseWarten();
    void nachFenster();
    std::int64_t naechstesFensterende(const Tickdatensatz* ersterBalken) const;
    void speichere();
    bool hinweisSchritt();
    void kursartEnde();
    bool aboGewechselt() const;
    void titelEnde();
    void beende();
    // A failure ends the run; a manual run then shows it, an automatic one logs it.
    void fehlerImLauf(const std::string& beschreibung);
    void gibControlFrei();
    std::string kursartName() const;
    void UebernehmeBlock();
    std::vector<std::int64_t> balkenMomente() const;
    std::span<Tickdatensatz> VerdichteErgebnis(std::vector<Zeitspanne>& spannen, std::span<const float>& eroeffnungen);

    std::shared_ptr<tws::TwsControl> control_;
    DatenpflegeAnsicht* ansicht_ = nullptr;
    // The merge's progress, passed on to the form while it exists.
    Fortschrittsweiterleitung<DatenpflegeAnsicht> weiterleitung_{ansicht_};
    std::int32_t clientId_ = 0;

    bool laeuft_ = false;
    bool entladen_ = false;
    bool imSchritt_ = false;
    Phase phase_ = Phase::Aus;
    std::int64_t verbindenSeitMs_ = 0;

    // Per run.
    bool automatisch_ = false;  // the starter left the start to the run
    bool aufgegeben_ = false;   // the connection is gone: the run ends after this price kind
    std::size_t titelIndex_ = 0;
    std::size_t titelAnzahl_ = 0;
    std::shared_ptr<clTitelobjekt> titel_;

    // Per price kind.
    std::int32_t kursart_ = 1;
    std::string wasZeigen_;
    double ende_ = 0;  // E: end of the next window, 0 = now
    double ladeEnde_ = 0;  // the end the price kind began with (now for 0)
    // The result: the records collected so far stand in ascending time
    // order at the top end of `ergebnis_` (its last ergebnisAnzahl_ places),
    // each window's bars stored directly below the windows after it. The
    // merge gets that end of the array as it stands; the array keeps its
    // size from price kind to price kind.
    std::vector<Tickdatensatz> ergebnis_;
    // The bars' opening prices, in the places of their records in ergebnis_:
    // the price of history's part of the bar the seam cuts.
    std::vector<float> eroeffnungen_;
    std::size_t ergebnisAnzahl_ = 0;
    // The spans of the result that the TWS answered with bars, newest first:
    // windows that follow each other with bars form one span, a window
    // without bars ends it. Only stored records inside them are replaced.
    std::vector<Zeitspanne> spannen_;
    // The last bars with volume before the start (trades), ascending.
    std::vector<Tickdatensatz> vorBalken_;
    bool neuererMitBalken_ = false;  // the window after this one brought bars
    // The first window, up to the TWS's "now", brought bars: the newest span
    // is its span.
    bool jetztMitBalken_ = false;
    bool KeineDatenMehr = false;
    bool zeitueberschritten_ = false;
    bool abgewiesen_ = false;  // a refusal that says nothing of the title's history (101, 102)
    int anfrageId_ = 1;
    // The junction of the title's file of this price kind while it is
    // subscribed (nullptr: not subscribed).
    Nahtstelle* naht_ = nullptr;
    bool erstesFenster_ = false;
    bool nahtWartet_ = false;
    std::int64_t nahtWartenSeitMs_ = 0;
    double ersteAnfrage_ = 0;  // when the first window was asked for (0: not yet)
    std::int64_t ersteAnfrageMonotonMs_ = 0;  // the same on the monotonic clock
    std::int64_t ersteAnfragePcMs_ = 0;       // and in ms since 1970 UTC
    // The subscription the first window was asked next to (Nahtstelle's
    // count); a new one before the merge makes the price kind start again.
    std::uint64_t aboBeiAnfrage_ = 0;
    std::uint64_t abonnementBeiAnfrage_ = 0;  // the title's subscription then (clTitelobjekt::Abonnements)
    int neuBegonnen_ = 0;  // how often the price kind started again so
    bool nachgefragt_ = false;        // the first window was asked once more
    std::int64_t nachfrageAbMs_ = 0;  // not before then
    // Per title: the price kinds whose merged history reached their stream,
    // with where that stream began (this PC's time), and whether a price kind
    // merged history that did not.
    std::vector<std::pair<std::int32_t, double>> nahtStroeme_;
    bool ohneNaht_ = false;
    double nahtLiveAb_ = 0;  // the stream the price kind's history is cut at (0: none)
    bool bisJetzt_ = false;     // the first window ends at the TWS's "now"
    double antwortBeginn_ = 0;   // where the TWS's answer to the window began (0: not said)
    // What is to be merged once the clock passed it (SpeichernWarten).
    std::span<const Tickdatensatz> speicherDaten_;
    std::span<const float> speicherEroeffnungen_;  // the opening prices of speicherDaten_'s bars
    std::vector<Tickdatensatz> nahtDaten_;
    std::vector<Zeitspanne> speicherSpannen_;
    // History as cut at the seam, in the TWS's seconds, and the stored records
    // in the TWS's seconds the merge writes again: for the title's Uhrbuch.
    std::vector<Tickdatensatz> historieTws_;
    std::vector<Tickdatensatz> bleibenTws_;
    // The seconds history's stamps may stand after the stream's as the seam
    // planned (none planned: 0): the merge reads the stream's stored records
    // by them.
    std::int32_t stromVersatzVon_ = 0, stromVersatzBis_ = 0;
    // The file's records when the plan read them (0: not read): the merge
    // looks for where it rewrites back from there (MergeZiel::suchendeSaetze).
    std::int64_t geplantBeiSaetzen_ = 0;
    std::int64_t speichernWarteBisMs_ = 0;  // monotonic
    double geplantVorLive_ = 0;  // the earliest live stamp the spans were cut before (0: none)

    // The walk as instants (ms since 1970 UTC): where the gap begins (the
    // earlier reading of a local start in the hour the clocks go back, so
    // both are covered), where the next window ends (while ende_ > 0), where
    // the window asked last begins, and the earliest moment any answer of
    // this price kind can begin at (for the merge).
    std::int64_t startMs_ = 0;
    // A queued window's start as the title's start is read (the TWS's
    // seconds; 0: no window): where a price kind's history reached the
    // stream the window's outage ended, the kind begins there.
    double fensterStart_ = 0;
    // The title's gap was stamped by another clock than this PC's as it is
    // (AutoDatenPflegeUhrMs): its offset, for the stored records before it.
    std::optional<IBModul::TwsUhrabstand> lueckenUhr_;
    std::optional<std::int64_t> lueckenUhrVorherMs_;  // AutoDatenPflegeUhrVorherMs, for that gap
    std::optional<std::int64_t> lueckenUhrDarueberMs_;  // AutoDatenPflegeUhrDarueberMs, for that gap
    std::optional<std::int64_t> lueckenUhrDanachMs_;  // AutoDatenPflegeUhrDanachMs, for that gap
    double lueckenEnde_ = 0;  // that gap's start as stamped (the stored end)
    std::int64_t endeMs_ = 0;
    std::int64_t fensterAbMs_ = 0;
    std::int64_t historieAbMs_ = 0;
    void setzeEnde(std::int64_t ms);

    // Per title: nothing kept it from its end so far.
    bool titelVollstaendig_ = false;

    // Per window: its bars as they come (emptied, not freed, per window).
    std::vector<Tickdatensatz> Balkenpuffer;
    std::vector<float> Eroeffnungspuffer;  // their opening prices
    bool BlockFertig = false;
    bool IstIndex = false;
    std::int64_t t0Ms_ = 0;
    std::int64_t t1Ms_ = 0;
    Balkentag balkentag_;

    // The no-data notice.
    double hinweisStart_ = 0;
};

}  // namespace vqx
