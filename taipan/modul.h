#pragma once
// TaiPanRTModul: rec_taipan's recording, headless. One tick's road: the
// realtime object of the Tai-Pan RT server raises an event -> RealtimeEmpfang
// (the main window's handlers) finds the title, filters, completes the time,
// shows the tick through the window's hooks and caches it ->
// DatenCacheTimer appends each pending title's cache to its tick files.
//
// Entry points for the program and its main window:
//   LeseOptionen()                 options from the settings store into `Optionen`
//   DIVOAnwendung, Datenordner,    set by start-up (Datenordner ends in "/"); the
//   Programmordner                 default source is taipan::SimTaiPan, whose Verarbeite()
//                                  the program's event loop calls (every 50 ms or so)
//   Hauptfenster                   hooks the main window fills (all optional):
//                                  tick count, monitor row, offline warning,
//                                  bring to front, beep, arm DatenpflegeZeitgeber,
//                                  cancel a running maintenance, start-up texts,
//                                  progress bar, title line, busy pointer, news object
//   StarteRealtime()               creates the realtime object and connects the
//                                  handlers (`Empfang`); LadeTitelliste subscribes on it
//   LadeTitelliste(), SpeichereTitelliste()
//   DatenCacheTimer()              the cache timer's event; read
//                                  DatenCacheTimerIntervall afterwards for its interval
//   SchreibeAlleTickCaches()       the final flush: unload and timed restart call it
//   SchreibeTickCacheJetzt(), HalteTickCache(), VerwerfeTickCache()
//   AbonniereKurse(), IstMarkttiefeAktiv(), AbonniereTitel(), KuendigeTitel()
//   PruefeDateikoepfe(), AendereDateikopfNamen(), LoescheTiteldateien(),
//   VerschiebeTiteldateien()       a title's tick files
//   NeueStatusMeldung()            "TaiPanRTLog.txt" and the window's status list
//   BeendeAufzeichnung()           unload: flush, end all subscriptions
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/aufzeichnungsende.h"
#include "core/quellzeit.h"
#include "core/statusprotokoll.h"
#include "core/tickfile/format.h"
#include "taipan/server/taipanserver.h"
#include "taipan/titeldef.h"

namespace vqx::TaiPanRTModul {

inline constexpr const char* AppName = "rec_taipan";

// --- options (read once at start, changed by the settings dialog) -----------

struct Optionen_t {
    bool IndiKurseAufzeichnen = false;
    bool TicksZusammenfassen = false;
    bool DIVOBezahlt = false;
    bool DIVOAndere = false;
    bool AutoDatenpflege = false;
    bool Markttiefe = false;
    bool NurBAVSpeichern = false;
    bool DoAutoNeustart = false;
    double AutoNeustartUhrzeit = 55.0 / 1440.0;  // 00:55:00
    std::int32_t NeustartBackfillTage = 1;
    bool TickIndexBerechnen = false;
    float TickIndexIntervall = 2;
    bool KomprimierteAnsicht = false;
    bool NewsSpeichern = false;
    std::int32_t NewsAboFilter = 0;
};
inline Optionen_t Optionen;
// Reads every option of the table from the settings store (defaults where missing).
void LeseOptionen();

// --- module state ------------------------------------------------------------

inline std::string Programmordner;  // ending in "/"; empty: the platform's program folder
inline std::string Datenordner;     // ending in "/"
inline std::shared_ptr<taipan::TPAnwendung> DIVOAnwendung;
inline std::shared_ptr<taipan::TPRealtime> RealtimeDaten;
inline bool KeineBeendenFrage = false;

inline Titelsammlung_t Titelsammlung;
inline std::vector<std::string> Katalogsammlung;
// Adds a catalogue unless the collection holds it in any spelling of letter
// case: the one rule of loading the list and of activating titles.
void MerkeKatalog(const std::string& katalog);

// The PC's time of the last price tick or online status (0: none yet): how
// long nothing came.
inline double LetzterDatenempfang = 0;
// The server's stamp of the last price tick, as its files and history have it
// (0: none yet; the automatic back-fill from DIVOLastEnd sets it there): where
// a lost connection's gap begins and what DIVOLastEnd stores. The PC's clock may run
// ahead of the server's or behind it; an online status carries no stamp. Only
// a stamp the stream as a whole keeps to moves it (Empfang.quellzeit).
inline double LetzterLivestempel = 0;
// The gaps the automatic back-fills have still to fill: DIVOLastEnd stays at
// the oldest of them until a back-fill over it has run to its end.
inline Aufzeichnungsende Aufzeichnungsluecken;
// A subscribed title's automatic back-fill asked history up to the end of a
// day (`fensterEnde`, local midnight) and has ended: its gap closes only where
// the source's time has not passed that end, else the stretch from there up
// to the stream was asked of no one. While the source's time is unknown (no
// stamp taken yet) the title's end waits here, its gap open; so it does
// while neither the answer's end nor a stamp taken since the answer keeps to
// that time (the source's clock set back before the answer: the running time
// has not followed yet, and the answer reaches only the earlier moment).
struct OffenesTitelende {
    double fensterEnde = 0;
    // The instant of the answer's last record (0: the answer held none).
    std::int64_t antwortBisMs = 0;
    std::function<void()> fertig;         // the gap closes for the title
    std::function<void(double bis)> bis;  // done only up to `bis`: a gap from there
};
inline std::vector<OffenesTitelende> OffeneTitelenden;
// Decides a title's end by the source's running time, or keeps it waiting.
void EntscheideTitelende(OffenesTitelende ende);
// Decides the waiting ends: a stamp was just taken, so the running time is
// the source's clock since their answers.
void EntscheideOffeneTitelenden();
inline double DatenpflegeStartpunkt = 0;
inline double OffenerDatenpflegeStart = 0;
inline std::vector<double> DatenpflegeWarteschlange;
inline bool DatenpflegeLaeuft = false;
inline bool ManuelleDatenpflegeLaeuft = false;

// Tick cache: titles with cached ticks, in the order they were entered (by
// object, so a tick index with a symbol number of a real title never collides
// with it).
inline std::vector<std::shared_ptr<clTitelDef>> WartendeTitel;
inline std::unordered_set<const clTitelDef*> WartendeTitelMenge;
inline std::unordered_set<const clTitelDef*> GehalteneTitel;  // not written until released
inline std::int32_t DatenCacheTimerIntervall = 100;           // ms
inline float KurseProSekundeSmooth = 0;                       // set by the main window

// Everything back to the state of a fresh start (tests, a new run).
void NeuerLauf();

// --- main window hooks -------------------------------------------------------

struct Hauptfenster_t {
    std::function<void(double)> Tickzaehler;  // the new count (LabelKurse.Tag)
    // Monitor row: title, kind, symbol number, price, volume, time, not stored.
    std::function<void(const clTitelDef&, std::int32_t, std::int32_t, float, float, double, bool)> Protokolleintrag;
    std::function<void(const std::string&)> ZeigeOfflineWarnung;
    std::function<void()> VersteckeOfflineWarnung;
    std::function<bool()> OfflineWarnungSichtbar;
    std::function<void()> NachVorn;  // restore, activate, raise
    std::function<void()> Piep;
    std::function<void(int)> ArmeDatenpflegeZeitgeber;  // interval in ms, enabled
    std::function<bool()> DatenpflegeFensterSichtbar;
    std::function<void()> DatenpflegeAbbrechen;
    std::function<void(const std::string&)> Startinfo;
    std::function<void(int)> FortschrittMaximum;
    std::function<void(int)> Fortschritt;
    std::function<void(bool)> TitelInfoAktualisieren;
    std::function<void(bool)> Sanduhr;
    std::function<void(const std::string&)> ZeigeIsinHinweis;  // hint label during a header refresh
    std::function<void()> VersteckeIsinHinweis;
    std::function<void(std::shared_ptr<taipan::TPNews>)> NewsObjekt;
    std::function<void(int)> DatenCacheIntervall;  // the timer's new interval in ms
};
inline Hauptfenster_t Hauptfenster;

// --- status log --------------------------------------------------------------

Statusprotokoll& Protokoll();
void NeueStatusMeldung(const std::string& text, bool fett = false);
// A line that counts records: never dropped as a repeat (Meldungsziel).
void NeueZaehlmeldung(const std::string& text);

// --- price kinds and tick files ----------------------------------------------

namespace kursart {
inline constexpr std::int32_t Bezahlt = 0;
inline constexpr std::int32_t Brief = 1;
inline constexpr std::int32_t Geld = 2;
inline constexpr std::int32_t Handelsdatei = 3;  // names the trade file, never produced
inline constexpr std::int32_t BAVolumen = 4;
constexpr std::int32_t BriefTiefe(int ebene) { return -100 - ebene; }
constexpr std::int32_t GeldTiefe(int ebene) { return -200 - ebene; }
}  // namespace kursart

// The sixteen characters a catalogue name from Tai-Pan RT or the user loses.
inline constexpr std::string_view OrdnerZeichen = "()[]{}/\\:*?'\"<>|";
std::string BereinigeDateiname(std::string_view text);
std::string BereinigeOrdnername(std::string_view text);

std::string ErmittleTitelordner(const clTitelDef& titel);  // ends in "/", created when missing
std::string ErmittleDateiname(clTitelDef& titel, std::int32_t kursart);
void BaueTickdateikopf(Tickdateikopf& kopf, clTitelDef& titel, std::int32_t kursart);
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t kursart, const clTitelDef& titel);

// The four procedures on a title's existing tick files.
void PruefeDateikoepfe(clTitelDef& titel, std::int32_t kursart);
void AendereDateikopfNamen(clTitelDef& titel, std::int32_t kursart, const std::string& neuerName);
std::int32_t LoescheTiteldateien(clTitelDef& titel);
bool VerschiebeTiteldateien(clTitelDef& titel, std::int32_t kursart, const std::string& zielKatalog);

// --- bid/ask volume ----------------------------------------------------------

// Classifies the title's latest trade and keeps the sign in VorigesMDVorzeichen.
float ErmittleBAVolumen(clTitelDef& titel);

// --- tick cache ----------------------------------------------------------------

void SpeichereTickImCache(const std::shared_ptr<clTitelDef>& titel, std::int32_t kursart, float kurs,
                          float volumen, double zeit);
void SchreibeTickCache(clTitelDef& titel, std::int32_t kursart);
void DatenCacheTimer();
std::int32_t DatenCacheIntervallFuer(float kurseProSekunde);
// Writes every pending title now (the final flush), held titles included.
void SchreibeAlleTickCaches();
// Writes one title's ticks of one kind now.
void SchreibeTickCacheJetzt(clTitelDef& titel, std::int32_t kursart);
// Once no recording gap of the title is open any more, what its junctions
// hold for a gap's merge goes in at its time now.
void GibGehalteneTicksFrei(clTitelDef& titel);
// A held title keeps its cache through timer runs until released.
void HalteTickCache(const clTitelDef& titel, bool halten);
// Forgets the title's cached ticks.
void VerwerfeTickCache(clTitelDef& titel);

// --- realtime ---------------------------------------------------------------------

bool IstMarkttiefeAktiv(const clTitelDef& titel);
void AbonniereKurse(clTitelDef& titel);
// The title's subscription on a realtime object (raises what the object
// raises), by the market-depth rule. It starts the title's junctions afresh
// (clTitelDef::Naht): the live stream owns a file from the first record it
// writes into it.
void AbonniereTitel(taipan::TPRealtime& rt, clTitelDef& titel);
// Ends the title's subscription, or every one: no live stream owns them then.
void KuendigeTitel(taipan::TPRealtime& rt, clTitelDef& titel);
void KuendigeAlleTitel(taipan::TPRealtime& rt);

// The main window's handlers of the realtime object's events.
class RealtimeEmpfang final : public taipan::RealtimeEreignisse {
public:
    double Tickzaehler = 0;
    std::int32_t LastRealtimeStatus = 0;
    // The server's running time as the stream as a whole shows it: only a
    // stamp it takes moves LetzterLivestempel.
    Quellzeit quellzeit;

    void Bezahlt(std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void Brief(std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void Geld(std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void BriefMT(std::int32_t ebene, std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void GeldMT(std::int32_t ebene, std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void IndiKurs(std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void Status(std::int32_t status) override;

private:
    // A tick or online status came in this run.
    bool empfangen_ = false;
    // Something came; `bekannt`: of a title the program records.
    void empfangen(double zeit, std::int32_t nr, bool bekannt);
    void zaehle();
    void quote(bool brief, std::int32_t symbolNr, float kurs, float volumen, double zeit);
    void tiefe(bool brief, std::int32_t ebene, std::int32_t symbolNr, float kurs, float volumen, double zeit);
};
inline RealtimeEmpfang Empfang;

// A time of day (below 1.0) gets its date from the clock: an evening tick
// delivered after midnight is yesterday's, a tick just after midnight
// delivered before it is tomorrow's.
double VervollstaendigeZeit(double zeit);
// Whether a time of day was completed more than an hour after the PC's time:
// the date the completion chose is what is wrong, the server's clock is not
// that far off.
bool InDieZukunftErgaenzt(double zeit, double vervollstaendigt);

// Creates the realtime object on DIVOAnwendung and connects `Empfang`.
void StarteRealtime();
// Unload: the cached ticks are written, the subscriptions ended.
void BeendeAufzeichnung();

// --- title list -------------------------------------------------------------------

inline constexpr std::string_view TitellistenKennung = "Kelmoran VQX DIVODefs 01.00.00";
inline constexpr const char* TitellistenName = "DIVO_Titel.Dat";
inline constexpr const char* VorlagenName = "DIVO_Titel-Vorlage.dat";
std::string TitellistenPfad();
// Set when the list file held something that could not be loaded; a save then
// asks before it replaces the file.
inline bool TitellisteNichtGeladen = false;
void LadeTitelliste(bool& VorlageUebernommen);
void SpeichereTitelliste();

}  // namespace vqx::TaiPanRTModul
