#pragma once
// VodidazModul: rec_vodidaz's recording, headless. One tick's road: the read
// loop (50 ms, the main window's feedlinkTimer) fetches a decoded record with
// feedlink's TApiReadRecord into the record buffer -> for message types 1 and
// 2 Vodidaz_HauptfensterLogik::WerteKursAus finds the title by its key
// (symbol "@" security type "@" market, folded once, no allocation), stores
// prices and volumes of the last, bid and ask sides -> a volume field of a
// side writes its tick through the volume filter, the counter and the
// monitor row (a trade of a bid/ask title its BAV tick first) ->
// SchreibeTick appends one record stamped now + the title's correction to
// the title's file of that price kind (core writer). Admin records (type 4)
// go to WerteAdminAus: status lines and the watchdog's state.
//
// Entry points for start-up, the read loop and the windows (built on top):
//   FuelleMarkttabelle(), FuelleWertpapiertypen()   tabellen.h
//   LeseOptionen(), LeseVerbindungswerte()          options and login settings
//   VerbindeMitServer(), TrenneVomServer()          the login (start-up, re-login), the logout
//   Programmordner, Datenordner                     set by start-up (ending in "/")
//   Titel, Kataloge, LadeTitelliste(), SpeichereTitelliste()
//   SendeKommando(), SendeTitelKommando()           text commands to the server
//   AktiviereAlleTitel(), DeaktiviereAlleTitel()
//   SchreibeTick(), ErmittleDateiname(), BaueTickdateikopf()   tick files
//   Protokoll(), NeueStatusMeldung()                "VodidazLog.txt" and the status list
//   Anzeige                                         what loading shows (hooks, optional)
//   hauptfensterlogik.h                             the evaluation of the records
//   leseschleife.h                                  the read loop and its watchdog
//   optionen.h                                      the login options and the password
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/statusprotokoll.h"
#include "core/tickfile/format.h"
#include "core/titelliste.h"
#include "vodidaz/tabellen.h"
#include "vodidaz/titelobjekt.h"

namespace vqx::vodidaz {

// Price kinds of rec_vodidaz and their file suffixes.
namespace kursart {
inline constexpr std::int32_t OhneDatei = -1;  // the base name alone
inline constexpr std::int32_t Bezahlt = 1;     // no suffix
inline constexpr std::int32_t Brief = 2;       // "-ASK"
inline constexpr std::int32_t Geld = 3;        // "-BID"
inline constexpr std::int32_t BAVolumen = 5;   // "-BAV"
// Depth level 1 to 10: "-ASKMT" n and "-BIDMT" n.
constexpr std::int32_t BriefTiefe(std::int32_t ebene) { return -100 - ebene; }
constexpr std::int32_t GeldTiefe(std::int32_t ebene) { return -200 - ebene; }
}  // namespace kursart

namespace VodidazModul {

// The program's application name (settings, lock): the executable's file name.
inline std::string AppName = "rec_vodidaz";
inline constexpr const char* Protokolldatei = "VodidazLog.txt";
inline constexpr const char* TitellistenName = "Vodidaz_Titel.Dat";
inline constexpr const char* SicherungsName = "Vodidaz_Titel.BAK";
inline constexpr std::string_view TitellistenKennung = "Kelmoran VQX VodidazDefs 01.";
// The record size of the login; the record buffer holds one more byte.
inline constexpr std::int32_t Satzgroesse = 16384;

// ---- Options (read at start, changed by the settings dialog) -------------------------

struct Optionen_t {
    bool VodidazBezahlt = false;  // UmsatzFilter: drop trade ticks without volume
    bool VodidazAndere = false;   // ... and bid and ask ticks without volume
    bool AutoDatenpflege = false;  // Optionen; this edition has no data maintenance
    bool Markttiefe = false;
    std::int32_t BFTimeOut = 60;  // at least 10
};
inline Optionen_t Optionen;
// UmsatzFilter\VodidazBezahlt, VodidazAndere, Optionen\AutoDatenpflege,
// Markttiefe, BFTimeOut (below 10: 10), in this order.
void LeseOptionen();

// The settings store of rec_vodidaz: the per-user settings area under AppName.
std::string Lese(const std::string& sektion, const std::string& schluessel,
                 const std::string& vorgabe);
bool Schreibe(const std::string& sektion, const std::string& schluessel, const std::string& wert);

// ---- Login settings (section "Vodidaz"; optionen.h changes them) ---------------------

// The vendor's server addresses are not known here: the first default is the
// local machine (where the simulated server listens), the others empty.
inline constexpr std::array<const char*, 3> VorgabeAdressen = {"127.0.0.1", "", ""};
inline constexpr const char* VorgabePort = "18247";
// IPAdr, IPAdr2, IPAdr3.
inline std::array<std::string, 3> Serveradressen = {"127.0.0.1", "", ""};
inline std::int32_t Port = 18247;
inline std::string LoginName;
// The password in its coded form (optionen.h); the clear password is only
// made where it is needed.
inline std::string GespeichertesPasswort;
// Index of the address the next login tries first (0..2).
inline std::int32_t AktuelleAdresse = 0;
// Logged in to the feed server.
inline bool Verbunden = false;
// When the last login with a name failed on every address (date-time; 0
// after a successful one): the read loop tries again every 30 seconds while
// no admin record has come yet.
inline double LetzterLoginFehlschlag = 0;

// Logs in (feedlink's remote mode, SApiInitialize with Satzgroesse) with the
// program folder as the current folder, so transferred files land there:
// up to three rounds from AktuelleAdresse, an empty address skipped, each
// try said in the status log; AktuelleAdresse stays on the address that
// answered and moves past one that failed. The port goes whole to feedlink,
// which refuses what is not 1..65535. Without a login name nothing is tried.
// A quit (its signal, before the event loop has handled it too) ends a login
// under way within one of feedlink's wait rounds; once the program ends
// (ProgrammEndet) no further address is tried. In every case the read loop's
// timer is switched on (Anzeige.Lesetimer).
// Raises Laufzeitfehler 13 when the kept password is no coder's form.
bool VerbindeMitServer();
// The logout (SApiShutDown), after one status line that counts the lines of
// refused or dropped file transfers this connection did not say (a
// connection says at most a few; the next login says the count too).
void TrenneVomServer();
// The main window has unloaded, or a quit signal came: no login, no record
// read or evaluated any more.
bool ProgrammEndet();
// This edition has no data maintenance: nothing to do, success.
bool StarteAutoDatenpflege(double startzeit);

// ---- Module state ----------------------------------------------------------------------

inline std::string Programmordner;  // ending in "/"; empty: the platform's program folder
inline std::string Datenordner;     // ending in "/"
// "/K" on the command line: the main window closes without its questions.
inline bool KeineBeendenFrage = false;
// Set by the main window's unload: the program ends.
inline bool ProgrammEntladen = false;

inline Titelsammlung Titel;       // keyed by ID
// The read loop's record buffer (and the symbol lists' drain): one byte more
// than the login's record size.
inline std::array<std::uint8_t, Satzgroesse + 1> Datensatzpuffer{};
// A symbol search waits for its answers (records of message type 6).
inline bool SymbolsucheAktiv = false;
inline KatalogRegister Kataloge;  // catalogue names, each once (any letter case)

// The watchdog's times (date-times, 0 = none): the last admin date/time
// record, the last report or re-login attempt, the last trade, bid or ask
// tick written (or reconnection handled).
inline double LetzteAdminZeit = 0;
inline double LetzterNeuverbindungsversuch = 0;
inline double ZeitLetzteDaten = 0;

// Everything back to a fresh start (tests).
void NeuerLauf();

// ---- Commands to the server ------------------------------------------------------------

// The command in Windows-1252 to the server (TApiSendCommand); 0 when it was
// refused.
std::int32_t SendeKommando(const std::string& text);
// "symbolrequest " + the title's activation text + `zusatz` (" /actreal
// /flt", " /deactreal"). A symbol with a blank or a control character would
// add parameters of its own to the command: it is not sent (0), and the
// status log says so once per title.
std::int32_t SendeTitelKommando(const clTitelobjekt& titel, std::string_view zusatz);
// Every active title's activation, in collection order, then the request of
// every order book the host holds (Markttiefentitel) that no active title
// covers: "/deactall" and a new login end those subscriptions too.
// DeaktiviereAlleTitel: "symbolrequest /deactall". Failures of single
// titles and books are skipped.
void AktiviereAlleTitel();
void DeaktiviereAlleTitel();

// True when symbol (without regard to case), market number and type number agree.
bool VergleicheKontrakt(const clTitelobjekt& neu, const clTitelobjekt& vorhanden);

// ---- What loading the title list shows (hooks of the main window; all optional) -----

struct Anzeige_t {
    std::function<void(const std::string&)> Startinfo;
    std::function<void(int)> FortschrittMaximum;
    std::function<void(int)> Fortschritt;
    std::function<void()> TitelInfoAktualisieren;
    std::function<void(bool)> Sanduhr;
    // The first start (no titles, logged in): the symbol-list builder.
    std::function<void()> ZeigeSymbollistenAufbau;
    // The host's market-depth titles made anew with the title collection.
    std::function<void()> LeereMarkttiefentitel;
    // The main window's feedlinkTimer switched on (every login does).
    std::function<void()> Lesetimer;
};
inline Anzeige_t Anzeige;

// ---- Status log ----------------------------------------------------------------------

// "VodidazLog.txt" in the program folder and the main window's status list:
// at most 300 lines (cut to 279), each entry a line ended by CR LF in the file,
// repeats kept, no bold lines.
Statusprotokoll& Protokoll();
void NeueStatusMeldung(const std::string& text);
std::string Protokollpfad();

// ---- Tick files ------------------------------------------------------------------------

// The folder of the title's catalogue under the data folder, ending in "/";
// created when missing (the catalogue is cleaned as a folder name).
std::string ErmittleTitelordner(const clTitelobjekt& titel);
// Base name & suffix & ".VQX", the base name alone for kind -1. The base is
// the title's Dateiname (cleaned on use), else Symbol "@" Börsenplatz "_" Typ
// cleaned, which is then stored in Dateiname.
std::string ErmittleDateiname(clTitelobjekt& titel, std::int32_t kursart);
// The header of the title's file of a kind (rec_vodidaz's KopfBauer).
void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& titel, std::int32_t kursart);
// Quelle "Vodidaz", Kontrakt = the title's key, KursartName for 1, 2, 3, 5.
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t kursart, const clTitelobjekt& titel);
// Appends one tick stamped now + the title's ZeitKorrektur; for kind 5 the
// volume is ErmittleBAVolumen of the title, worked out when the record is
// appended. A stored header is never rewritten. A failure goes to the status
// log once per file until a write to it succeeds again.
void SchreibeTick(clTitelobjekt& titel, std::int32_t kursart, float kurs, float volumen);
// The trade's volume signed by the side that started it (core/bavolumen.h,
// no volume before the first trade price); remembers the sign.
float ErmittleBAVolumen(clTitelobjekt& titel);

// ---- Title list ("Vodidaz_Titel.Dat") --------------------------------------------------

std::string TitellistenPfad();
std::string SicherungsPfad();
// Set when the list file held something that could not be read (another
// magic, damage, more than a title list may hold); a save then asks before
// it replaces the file.
inline bool TitellisteNichtGeladen = false;
// Loads the titles (duplicates once), subscribes the active ones (a refused
// activation leaves the title inactive) and gathers the catalogues. A file of
// 30 bytes or less holds no titles: when logged in, the first-start hint and
// the symbol-list builder. A file with another magic is left alone; one that
// is damaged or beyond the bounds of a title list
// (titellistendatei::Titellistengrenzen, HoechsteGroesse) is said and left
// alone too.
void LadeTitelliste();
// After a failed load the question first; keeps the previous file as
// "Vodidaz_Titel.BAK", then replaces the list atomically; a list the load
// would refuse (more than 32767 titles, more than 32 MB) is refused with a
// message and the old list kept.
void SpeichereTitelliste();

}  // namespace VodidazModul
}  // namespace vqx::vodidaz
