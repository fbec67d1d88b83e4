#pragma once
// rec_taipan's data maintenance ("Datenpflege"), headless: gaps in a title's
// tick files are filled from Tai-Pan RT's intraday history, day by day.
//
// What the main window calls (all on the UI thread; anbindung.h connects it):
//   InstalliereDatenpflege(pane)     at start-up: takes docking pane 2 and fills
//                                    the module hooks DatenpflegeFensterSichtbar
//                                    and DatenpflegeAbbrechen (status 0 handler)
//   StarteAutoDatenpflege(s, fertig) at start (s = 0, or the computed day after
//                                    /AUTONEUSTART or a timed restart), from
//                                    DatenpflegeZeitgeber after a reconnection
//                                    (s = DatenpflegeStartpunkt) and from
//                                    UhrZeitgeber while DatenpflegeWarteschlange
//                                    holds entries and no run is going (s = 0).
//                                    Returns at once; `fertig` gets the outcome
//                                    when the run has ended (start-up calls
//                                    again with 0 from there when the queue
//                                    holds entries).
//   DatenpflegeAktiveTitel(...)      commands 1037 / 1040 (datenpflegeoptionen.h)
//   EntladeDatenpflege()             unload of the main window: the run ends
//                                    where it stands
//
// A run over a given title list (the title manager's marked titles,
// taipan/verwaltung/datenpflegemarkiert.h, which does the steps itself):
//   refuse while DatenpflegeBesetzt()                       datenpflegeoptionen.h
//   the options: ZeigeDatenpflegeOptionen({"Datenpflege", .markierteTitel = true})
//                                                           frmDatenpflegeOptionen.h
//   SpeichereDatenpflegeWahl(w, w.titelWahl == 1); the titles in run order
//   (SortiereNachBackfillPrioritaet); NeuerDatenpflegeLauf(w, titles, all active?)
//   FuehreDatenpflegeModalAus(lauf, DatenpflegePaneTitel(oleJetzt()), parent)
//                                    frmDatenpflegeFortschritt.h: the run window
//                                    modally; the run starts when it is shown,
//                                    returns when it has ended; Datenpflege and
//                                    ManuelleDatenpflegeLaeuft are set meanwhile.
//   anbindung.h hooks both into TaiPanRTModul::Verwaltung.
//
// The run (DatenpflegeLauf) is a state machine: each Schritt() does one step
// (one day of one title, one wait check, one save) and returns; its own timer
// calls it while it runs. Nothing waits in a nested loop: only the
// conversion (every 100,000 records) and the merge let events run, and after
// them the run checks whether it was unloaded meanwhile.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "taipan/server/taipanserver.h"
#include "taipan/titeldef.h"

namespace vqx {

// ---- Conversion and merge ------------------------------------------------------

// A price kind's record buffer of a run: `saetze.size()` is its capacity,
// the records stand at 0 .. anzahl-1 in ascending time order.
struct Tickpuffer {
    std::vector<Tickdatensatz> saetze;
    std::size_t anzahl = 0;
    // Per converted day that gave records: its first and last record's time.
    // The merge replaces stored records only there, so a day that gave
    // nothing keeps what was recorded live on it.
    std::vector<Zeitspanne> spannen;
    // The day's raw block, kept from day to day so its pages stay mapped.
    std::vector<taipan::Intradaysatz> block;
    // The instant the answer of its first records was asked from (ms since
    // 1970 UTC; 0: none yet): history holds nothing before it.
    std::int64_t abMs = 0;
    // What the series held of the repeated hour's first pass before the
    // start it was read from: never written, it tells the merge the pass of
    // a stored record there (MergeZiel::historieVorAb).
    std::vector<Tickdatensatz> vorDemBeginn;
    // The last record taken lies in the second pass of its day's repeated
    // hour (the series had passed the hour's end and begun it again).
    bool endeImZweitenDurchlauf = false;
};

// Records a buffer grows by when a day's block does not fit.
inline constexpr std::size_t PufferSchritt = 1'000'000;

// What the conversion shows and asks while it walks a block.
struct Wandelbegleitung {
    std::function<void(const std::string&)> status;  // Statuslabel
    // Lets events run (every 100,000 raw records); true: stop (Abbruch).
    std::function<bool()> zwischendurch;
    std::function<bool()> abbruch;  // checked once before the walk
};

// Converts the title's series of `kursart` (0 trade, 1 ask, 2 bid) of the
// chart's day into tick records appended to `puffer`: volume filter
// (DIVOBezahlt / DIVOAndere), merging of zero-volume repeats in one second,
// the start time (fraction of a day, 0 = whole day) cutting the records of
// earlier seconds (the second it names is taken whole).
// The buffer grows in steps of PufferSchritt until the block fits; a series
// that holds fewer records than its count gives nothing. The records added
// get their span in `puffer.spannen`. A start is read in the first pass of
// a repeated hour unless `startImZweitenDurchlauf`: then every record of the
// hour's first pass lies before it. The records of that pass a start in it
// cut go to `puffer.vorDemBeginn`.
void WandleIntradaydatenUm(const taipan::TPIntradayChart& chart, const clTitelDef& titel, Tickpuffer& puffer,
                           std::int32_t kursart, double tag, double startZeit, const Wandelbegleitung& begleitung,
                           bool startImZweitenDurchlauf = false);

namespace TaiPanRTModul {

// Merges back-filled records (ascending by time) into the title's tick file
// of `kursart` through the tick-file library's journalled merge: stored
// records within the spans (empty: from the first to the last new time) are
// replaced, the others are kept. The
// title's cached ticks of that kind are written first; ticks cached during
// the merge go in by time. The merge meets the title's live stream at the
// file's junction (clTitelDef::Naht): history is aligned with the
// stream's records there (core/tickfile/nahtstelle.h); `ganzeAntwort` (a back-fill the user asked for):
// the spans replace what they hold, live records too, so a hole after the
// subscription is filled. Failures go to the status list, never to the
// caller; false: the merge failed.
// `anfrage`: the stream's state when the answer was asked (the server's
// history reaches its own "now", so it holds what the stream had brought).
// `historieAbMs`: the instant history was asked from (MergeZiel::historieAbMs).
// `vorAb`: what the answer held of a repeated hour before it (MergeZiel::historieVorAb).
bool ArbeiteDatenEin(clTitelDef& titel, std::span<const Tickdatensatz> neu, std::int32_t kursart,
                     std::span<const Zeitspanne> spannen = {}, bool ganzeAntwort = false,
                     std::optional<Nahtstelle::Anfragestand> anfrage = {}, std::int64_t historieAbMs = 0,
                     std::span<const Tickdatensatz> vorAb = {});

}  // namespace TaiPanRTModul

// ---- The run ---------------------------------------------------------------------

// The run and its window live in vqx::taipan: rec_ib's back-fill has classes
// of the same names in vqx.
namespace taipan {

// The run window's labels, progress bar and visibility.
class DatenpflegeAnsicht {
public:
    virtual ~DatenpflegeAnsicht() = default;
    virtual void ZeigeTitel(const std::string&) {}          // Titellabel
    virtual void ZeigeTitelposition(const std::string&) {}  // AktuelleTitelLabel
    virtual void ZeigeStatus(const std::string&, bool /*rotAufSchwarz*/) {}  // Statuslabel
    virtual void ZeigeDatum(const std::string&) {}          // Datumlabel
    virtual void ZeigeKurse(const std::string&) {}          // Kurselabel
    virtual void ZeigeKursart(const std::string&) {}        // Kursartlabel
    virtual void FortschrittMaximum(int) {}
    virtual void FortschrittWert(int) {}
    virtual void Verstecke() {}
};

class DatenpflegeLauf : public std::enable_shared_from_this<DatenpflegeLauf> {
public:
    // eigenerTakt: a Qt timer calls Schritt() while the run lasts (needs an
    // event loop); tests and the benchmark call Schritt() themselves.
    static std::shared_ptr<DatenpflegeLauf> Erzeuge(bool eigenerTakt = true);
    ~DatenpflegeLauf();
    DatenpflegeLauf(const DatenpflegeLauf&) = delete;
    DatenpflegeLauf& operator=(const DatenpflegeLauf&) = delete;

    // ---- Set by the starter before the run ----
    std::vector<std::shared_ptr<clTitelDef>> cAktualTitel;
    double Startdatum = 0;  // only its whole-day part counts; 0 = not given
    double StartZeit = 0;   // fraction of a day, first day only
    double EndDatum = 0;    // 0 = today
    bool KursBezahlt = false;
    bool KursBrief = false;
    bool KursGeld = false;
    bool AlleAktivenTitelAktualisieren = false;
    bool LadeGesamteHistorie = false;
    bool SchnellerBackfill = false;
    double AutoDatenPflegeStart = 0;
    bool Abbruch = false;
    // A title's buffers are merged as soon as together they hold more.
    std::size_t Teilungsschwelle = 10'000'000;
    // The wait after the connection is back, before loading resumes.
    std::int64_t NachwarteMs = 4000;
    // The user started the run: its answers replace what they cover, also
    // the live records of a subscribed title (ArbeiteDatenEin, ganzeAntwort).
    bool VomBenutzer = false;
    // An automatic run asks for a subscribed title's history once the
    // stream has brought its first tick, waiting at most this long after the
    // subscription began (a quiet title brings none).
    std::int64_t NahtWarteMs = 10000;

    void setzeAnsicht(DatenpflegeAnsicht* a) { ansicht_ = a; }
    DatenpflegeAnsicht* ansicht() const { return ansicht_; }
    // Called once when the run has ended (cancelled = Abbruch was set).
    void setzeBeiEnde(std::function<void(bool abgebrochen)> f) { beiEnde_ = std::move(f); }
    // Called for each title whose back-fill ran to its end: every day asked
    // for (a day without history or with a failed request counts as
    // answered) and every merge done.
    void setzeBeiTitelFertig(std::function<void(const clTitelDef&)> f) { beiTitelFertig_ = std::move(f); }
    // Called instead for a title whose answer ended before its stream began
    // (the source's clock set back since): done up to that end, the rest
    // of the gap stays open from there (`bisMs`: that end's instant, in the
    // pass of a repeated hour the answer reached).
    void setzeBeiTitelBis(std::function<void(const clTitelDef&, double bis, std::int64_t bisMs)> f) {
        beiTitelBis_ = std::move(f);
    }

    // Starts the run over cAktualTitel and returns; Laeuft() stays true until
    // it has ended. Nothing while Abbruch is set or a run is going.
    void StarteBackfill();
    void DatenpflegeAbbrechen() { Abbruch = true; }
    // One step of the run.
    void Schritt();
    bool Laeuft() const { return laeuft_; }
    // The window is unloaded: the run ends where it stands, unsaved buffers
    // are dropped, nothing more is requested or written.
    void Entlade();

    // The last record's time stamp of the title's trade file, split into day
    // and time of day. Reads only.
    static bool ErmittleStartDatum(clTitelDef& titel, double& tag, double& zeit);

    // For tests: the days requested so far (title symbol, day).
    std::vector<std::pair<std::int32_t, double>> AngefragteTage;

private:
    DatenpflegeLauf() = default;
    enum class Phase { Aus, Titelbeginn, Nahtstelle, Tag, Verbindung, Nachwarten, Nachfrage, Speichern, Ende };

    void titelbeginn();
    void nahtstelle();
    void nachfrage();
    // The kinds of the title whose stream has to bring a first tick.
    bool stromBegonnen() const;
    bool mitStrom(int kursart) const;
    // A day's history is about to be asked for: what it reaches in each
    // kind's file (the stream's first record, the last tick received).
    // `tag`: the one day asked (0: every day of the run in one request).
    void merkeAnfrage(double tag);
    void dehneSpannen(Tickpuffer& puffer, int kursart, std::size_t spannenVorher) const;
    void merkeAntwort(const Tickpuffer& puffer, std::size_t spannenVorher);
    bool reichtBis(double stempel) const;
    Wandelbegleitung begleitung();
    void titelFertig();
    void tag();
    void verbindung();
    void nachwarten();
    bool speichere();  // false: the run ended meanwhile (unloaded or cancelled)
    void beende();
    // Ends the run, then tells of the failure: a box in a run the user
    // started, a status line in an automatic one (nobody may be there).
    void fehler(const std::string& text);
    void gibFrei();  // buffers, charts and server objects of the run
    void zeigeTagLabels();
    bool fordereChartsAn();
    void ermittleHistorienbereich(std::int32_t nr, double& erster, double& letzter, bool nurBeginn);
    std::size_t gesamt() const;

    DatenpflegeAnsicht* ansicht_ = nullptr;
    std::function<void(bool)> beiEnde_;
    std::function<void(const clTitelDef&)> beiTitelFertig_;
    std::function<void(const clTitelDef&, double, std::int64_t)> beiTitelBis_;
    std::shared_ptr<void> takt_;
    bool laeuft_ = false;
    bool entladen_ = false;
    bool imSchritt_ = false;
    Phase phase_ = Phase::Aus;

    std::size_t titelIndex_ = 0;
    std::size_t titelAnzahl_ = 0;
    std::shared_ptr<clTitelDef> titel_;
    double D_ = 0, E_ = 0, T_ = 0, L_ = 0;
    // A subscribed title of an automatic run: its history meets its stream.
    bool amStrom_ = false;
    // Per kind: the stream's first record (its stamp) had been written when
    // the last answer was asked for, so the answer reaches it (0: not).
    double nahtBeiAnfrage_[3] = {};
    std::optional<Nahtstelle::Anfragestand> anfrage_[3];
    // Per kind: the last tick received live when the last answer was asked for.
    double empfangenBis_[3] = {};
    // The latest record any answer of the title held (any kind): the source's
    // clock stood at least there when it answered.
    double antwortBis_ = 0;
    std::int64_t antwortBisMs_ = 0;  // its instant: answers' ends are compared on it
    double antwortAb_ = 0;  // where the title's first answer's window began
    // Per kind: the stand above was taken at the request of the day the
    // stream's last record lay on; a later day's request keeps it.
    bool standAmTag_[3] = {};
    // Where the last answer's window began (the day, or the start in it).
    double letzteAnfrageAb_ = 0;
    bool titelUnvollstaendig_ = false;  // a merge of the title failed
    double titelBis_ = 0;  // the title's answer ended here, before its stream (0: reached it)
    double ersterHistorientag_ = 0;
    int fortschritt_ = 0, fortschrittMax_ = 0;
    Tickpuffer puffer_[3];
    std::shared_ptr<taipan::TPVerbindungsstatus> status_;
    std::shared_ptr<taipan::TPMehrtagesHistorie> mehrtage_;
    std::vector<std::shared_ptr<taipan::TPIntradayChart>> charts_;
    std::size_t chartIndex_ = 0;
    std::int64_t nachwartenBis_ = 0;
};

// ---- Automatic and queued maintenance ---------------------------------------------

// Docking pane 2 of the main window. Either function may be empty: the run
// then goes on unseen.
struct Datenpflegepane {
    // Shows the run window in pane 2 under the title (creating the pane when
    // missing) and lets it report the run's progress.
    std::function<void(const std::string& titel, const std::shared_ptr<DatenpflegeLauf>& lauf)> Zeige;
    std::function<void()> Entferne;
};

}  // namespace taipan

namespace TaiPanRTModul {

// The run from the moment a starter prepares it until it has ended.
inline std::shared_ptr<taipan::DatenpflegeLauf> Datenpflege;
inline taipan::Datenpflegepane DatenpflegePane;
// Whether runs get their own timer (tests switch it off and step them).
inline bool DatenpflegeEigenerTakt = true;

void InstalliereDatenpflege(taipan::Datenpflegepane pane);

// Start point S (0 = the first queued one, else DIVOLastEnd). False when a
// run is prepared or going, no start point is known or on an error; true
// when the run was started or there was no active title (`fertig` then gets
// true at once). `fertig` gets true when the run was carried out and not
// cancelled. The open gaps of Aufzeichnungsluecken from S on wait for the
// run's titles; each title that runs to its end is done with them.
bool StarteAutoDatenpflege(double startpunkt, std::function<void(bool)> fertig = {});

// The order of a run: priority 5 first (core/datenpflegereihe.h).
void SortiereNachBackfillPrioritaet(const std::vector<std::shared_ptr<clTitelDef>>& quelle,
                                    std::vector<std::shared_ptr<clTitelDef>>& ziel, bool alleTitel,
                                    std::int16_t mindestPrioritaet);

// "Datenpflege (gestartet <date time>)".
std::string DatenpflegePaneTitel(double jetzt);

// Unload of the main window: the run ends where it stands.
void EntladeDatenpflege();

}  // namespace TaiPanRTModul
}  // namespace vqx
