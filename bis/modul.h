#pragma once
// BIS_VQXModul: rec_bis's recording, headless. One tick's road: the b.i.s
// server queues a quote message on the own slot -> the 20 ms receive timer
// (AnfragenUndAuswertungen::EmpfangsTimerProc) drains at most 500 messages
// -> WerteNachrichtenAus splits type 33 into records, maps depth fields,
// finds the title by its key -> WerteKursAus derives stamp, price kinds and
// volumes -> SchreibeTick appends to the title's tick file (core writer) and
// the monitor gets its row. The same record goes to the host's order book
// (WerteMarkttiefeAus) when the host subscribed the instrument.
//
// Entry points for start-up and the main window (the program is built on
// top of this):
//   Transport, EigenerSlot           the link (default sim::SimBisTransport)
//   Hauptmodul::OeffneBISSlot, AnfragenUndAuswertungen::SendeStartanfrage
//   LeseOptionen()                   the volume filters and maintenance flag
//   Programmordner, Datenordner      set by start-up, ending in "/"
//   Hauptfenster                     hooks the main window fills (all optional)
//   LadeTitelliste(), SpeichereTitelliste(), InitialisiereDatenstrom()
//   Empfangstimer                    the 20 ms receive timer
//   Protokoll(), NeueStatusMeldung() "BISVQXLog.txt" and the status list
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bis/markttiefe.h"
#include "bis/nachrichten.h"
#include "core/sammlung.h"
#include "bis/titeldef.h"
#include "bis/transport.h"
#include "core/aufzeichnungsende.h"
#include "core/statusprotokoll.h"
#include "core/tickfile/merge.h"
#include "core/titelliste.h"

namespace vqx {
struct Monitorart;
struct Monitortitel;
}  // namespace vqx

namespace vqx::bis {

// Price kinds of rec_bis.
namespace kursart {
inline constexpr std::int32_t Bezahlt = 1;
inline constexpr std::int32_t Brief = 2;
inline constexpr std::int32_t Geld = 3;
inline constexpr std::int32_t OpenInterest = 4;
inline constexpr std::int32_t BAVolumen = 5;
constexpr std::int32_t AskTiefe(int ebene) { return -100 - ebene; }
constexpr std::int32_t BidTiefe(int ebene) { return -200 - ebene; }
}  // namespace kursart

namespace BIS_VQXModul {

inline constexpr const char* AppName = "rec_bis";
inline constexpr const char* Protokolldatei = "BISVQXLog.txt";
inline constexpr const char* TitellistenName = "DAZID_Titel.Dat";
inline constexpr std::string_view TitellistenKennung = "Kelmoran VQX DIVODefs 01.00.00";

// --- options (read at start-up, changed by the settings dialog) -------------

struct Optionen_t {
    bool BISBezahlt = false;  // drop trade ticks without volume
    bool BISAndere = false;   // drop the other ticks without volume
    bool BISAutoDatenpflege = false;
};
inline Optionen_t Optionen;
void LeseOptionen();

// --- module state --------------------------------------------------------------

inline std::string Programmordner;  // ending in "/"; empty: the platform's program folder
inline std::string Datenordner;     // ending in "/"
inline std::shared_ptr<BisTransport> Transport;
inline std::int16_t EigenerSlot = slot::Eigener;

inline Sammlung<clTitelDef> Titelsammlung;  // keyed by TitelID
inline KatalogRegister Katalogsammlung;     // catalogue names, each once (any letter case)

// The stamp of the last trade, ask, bid or open-interest tick (0 until one).
inline double LetzteTickzeit = 0;
// What is stored as BISLastEnd: LetzteTickzeit, or the start of a gap that
// waits for the automatic data maintenance to fill it.
inline Aufzeichnungsende LastEnd;
// Set while the receive timer's procedure runs.
inline bool EmpfangLaeuft = false;
// Whether the last run of the receive loop left the queue empty (it stops
// after 500 messages).
inline bool EmpfangGeleert = true;

// Everything back to the state of a fresh start (tests).
void NeuerLauf();

// --- main window and dialog hooks ----------------------------------------------

struct Hauptfenster_t {
    std::function<void(const std::string&)> Startinfo;  // the label's caption
    std::function<void(bool NurTickRate)> TitelInfoAktualisieren;
    std::function<void()> ErhoeheKursanzahl;
    std::function<void(bool)> Sanduhr;
    // A tick row for the monitor while its window is open (empty: closed).
    std::function<void(const Monitortitel&, std::int16_t kursart, float kurs, float volumen,
                       double zeit)>
        Monitor;
    // Data maintenance: whether its progress form is visible, and its answer routine.
    std::function<bool()> DatenpflegeSichtbar;
    std::function<void(const std::uint8_t*, std::int32_t)> WerteTickantwortAus;
    // Each turn of the receive timer: a request that waits for its moment goes out.
    std::function<void()> DatenpflegeTakt;
    // Title selection: course-list and search answers.
    std::function<void(const std::uint8_t*, std::int32_t)> KurslisteDarstellen;
    std::function<void(const std::uint8_t*, std::int32_t, bool Ab18)> ShowSuchergebnis_1;
};
inline Hauptfenster_t Hauptfenster;

// --- status log ------------------------------------------------------------------

Statusprotokoll& Protokoll();
void NeueStatusMeldung(const std::string& text, bool fett = false);
// A line that counts records: never dropped as a repeat (Meldungsziel).
void NeueZaehlmeldung(const std::string& text);

// --- titles and the title list ("DAZID_Titel.Dat") ------------------------------

// "T-" symbol "-" venue "-" code 1 "-" code 2, each signed decimal.
std::string BildeTitelschluessel(std::int32_t symbolNr, std::int16_t feld,
                                 std::int16_t kontraktcode1, std::int16_t kontraktcode2);
// "T-" symbol "-" venue code "-" contract code "-" price code.
std::string BildeTitelkennung(std::int32_t symbolNr, std::int16_t handelsplatz,
                              std::int16_t verfallcode, std::int16_t preiscode);

std::string TitellistenPfad();
// Set when the list file held something that could not be read; a save then
// asks before it replaces the file.
inline bool TitellisteNichtGeladen = false;
void LadeTitelliste();
void SpeichereTitelliste();
void KorrigiereIndexHandelsplaetze();

// --- subscription ----------------------------------------------------------------

// Subscribes the titles (batches of 1000, depth fields behind their title).
void InitialisiereDatenstrom(const std::vector<std::shared_ptr<clTitelDef>>& titel,
                             bool OhneAnzeige);
// Subscribes every active title again (the server asked for it), then every
// order book the host holds, as its AddSymbol did.
void InitialisiereTitelNeu();

// --- quotes ------------------------------------------------------------------------

void WerteKursAus(clTitelDef& Titel, BISKursdaten& Daten, const BISSchluessel& Schluessel,
                  std::int16_t Ebene);
void SetzeMonitorZeile(clTitelDef& Titel, std::int32_t Kursart, const BISKursdaten& Daten,
                       const BISSchluessel& Schluessel, float Kurs, float Volumen,
                       double Zeitstempel);
// rec_bis's monitor: rows keyed by the title key, named by the title; its
// kinds' columns, the oldest 1000 rows cut past 2000, "BIS-Monitor".
Monitorart BisMonitorart();
Monitortitel BisMonitortitel(const clTitelDef& titel);
// 256ths notation: 99.128 is 99 and 128/256.
float Wandle256tel(float kurs);
// The status line for `anzahl` trades of a title kept with their own size
// where the day's total could not tell them from the last trade sent again.
std::string UnentschiedeneHandelMeldung(const std::string& titel, std::size_t anzahl);
// Writes that line for each title whose live trades held such records since
// the last call (once a minute and at unload: a bounded count of lines).
void MeldeUnentschiedeneHandel();

// --- tick files --------------------------------------------------------------------

std::string ErmittleTitelordner(const clTitelDef& titel);
// "" for a kind that has no file.
std::string ErmittleDateiname(const clTitelDef& titel, std::int32_t kursart);
void BaueTickdateikopf(Tickdateikopf& kopf, const clTitelDef& titel, std::int32_t kursart);
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t kursart, const clTitelDef& titel);
// Appends one tick stamped `zeitstempel` (a value below 1.0 gets today's
// date); price kind 5 carries the classified volume.
void SchreibeTick(std::int32_t kursart, clTitelDef& titel, float kurs, float volumen,
                  double zeitstempel);
float ErmittleBAVolumen(clTitelDef& titel);
// Merges back-filled records (ascending by time) into the title's file of
// the kind; returns how many were written. For a subscribed title an
// automatic back-fill is aligned with its stream in the file
// (clTitelDef::Naht; core/tickfile/nahtstelle.h); `ganzeAntwort` (a back-fill the user asked for) puts in
// all of it, so a hole after the subscription is filled too. `fehler`, when
// given, tells whether the merge failed (it said so in the status log).
// `anfrage`: the stream's state when the answer was asked (the server's
// history reaches its own "now", so it holds what the stream had brought).
// `historieAbMs`: the instant history was asked from (MergeZiel::historieAbMs),
// the answer holding every record after its second (MergeZiel::historieGedecktAb).
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, clTitelDef& titel,
                             std::span<const Tickdatensatz> neu, std::int32_t kursart,
                             bool ganzeAntwort = false, bool* fehler = nullptr,
                             std::optional<Nahtstelle::Anfragestand> anfrage = {}, std::int64_t historieAbMs = 0);
// The kinds whose files a title's deletion removes.
const std::vector<std::int32_t>& Loeschkursarten();
// Deletes the title's tick files; returns how many existed and stayed.
std::int32_t LoescheTickdateien(clTitelDef& titel);

}  // namespace BIS_VQXModul

namespace Hauptmodul {

// Opens a slot; a negative result is shown (OK only) and gives false.
bool OeffneBISSlot(std::int16_t slotNr, std::int32_t Zusatz);

}  // namespace Hauptmodul

namespace AnfragenUndAuswertungen {

inline constexpr int HoechstensProAufruf = 500;

// False when slot 1 could not be opened (its message was shown): the program ends.
bool SendeStartanfrage();
// Receives and dispatches at most 500 waiting messages.
void WerteNachrichtenAus();
// The 20 ms timer's procedure: guarded by EmpfangLaeuft.
void EmpfangsTimerProc();

}  // namespace AnfragenUndAuswertungen

}  // namespace vqx::bis
