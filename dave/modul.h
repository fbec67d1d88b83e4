#pragma once
// DaveModul: rec_dave's main module without widgets. One tick's road: the
// realtime connection to the sino platform delivers bytes -> the main
// window's logic (Dave_HauptfensterLogik) cuts them into lines, reads a "T|"
// line, finds the title, stamps, filters and hands the tick to SchreibeTick,
// which appends one record to the title's tick file of that price kind.
//
// Entry points:
//   LeseOptionen(), LeseVerbindungswerte()   options into Optionen, DaveIPAdr, DavePort
//   Programmordner, Datenordner               set by start-up (ending in "/")
//   VerbindeMitServer(), AbonniereKurse(), DeaktiviereAlleTitel(),
//   AktiviereAlleTitel(), SetzePositionsUpdates()   the realtime connection
//   StarteAutoLogin()                        Enter in the platform's login window
//   LadeTitelliste(), SpeichereTitelliste()  "Dave_Titel.Dat"
//   SchreibeTick(), ArbeiteDatenEin(), LoescheTickdateien()   tick files
//   NeueStatusMeldung()                      "DaveVQXLog.txt" and the status list
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/aufzeichnungsende.h"
#include "core/quellzeit.h"
#include "core/statusprotokoll.h"
#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "core/titelliste.h"
#include "dave/titelobjekt.h"
#include "platform/meldung.h"

namespace vqx::dave {

class Dave_HauptfensterLogik;
class SinoSocket;

namespace DaveModul {

// The program's application name (settings, mailbox, lock): the executable's
// file name.
inline std::string AppName = "rec_dave";

// ---- Options (read at start, changed by the settings dialog) ------------------------

struct Optionen_t {
    bool DaveReconnect = true;
    bool DaveAutoLogin = true;
    double DaveTrennStart = 2.5 / 24;  // 02:30:00
    double DaveTrennEnde = 3.0 / 24;   // 03:00:00
    bool DaveBezahlt = false;
    bool DaveAndere = false;
    bool AutoDatenpflege = false;
    bool KontenDatenAufzeichnen = false;
    std::int32_t BFTimeOut = 15;
    bool BidAskWartetLast = false;
    bool KursAufzeichnungDeaktivieren = false;
    double KeineAufzeichungStart = 5.0 / 24;  // 05:00:00
    double KeineAufzeichungEnde = 6.0 / 24;   // 06:00:00
    std::string AufzeichnungsPauseBoersen;
    bool PortfolioAufzeichnen = false;
};
inline Optionen_t Optionen;

// Reads every option of start-up (defaults where missing). A stored time that
// is no time keeps its default; the returned lines say so for the status log.
std::vector<std::string> LeseOptionen();

// A time value with a date (a picker's, a stored full date) keeps its time of
// day, in whole seconds; a time alone stays as it is.
double NurUhrzeit(double wert);

inline std::string DaveIPAdr = "127.0.0.1";
inline std::int32_t DavePort = 40411;
// DaveConnect/DaveIPAdr and DavePort; raises Laufzeitfehler 6 for a port
// beyond 32 bits.
void LeseVerbindungswerte();

// The settings store of rec_dave: the per-user settings area, under AppName.
std::string Lese(const std::string& sektion, const std::string& schluessel,
                 const std::string& vorgabe);
bool Schreibe(const std::string& sektion, const std::string& schluessel, const std::string& wert);

// ---- Module state ---------------------------------------------------------------------

inline std::string Programmordner;          // ending in "/"; empty: the platform's program folder
inline std::string Datenordner;             // ending in "/"
inline std::string LetzterTickdateiordner;  // where the tick-file chooser starts
inline std::string Hilfedatei;
inline bool KeineBeendenFrage = false;  // "/K"
// Minutes from UTC to local time now; no stamp is read by it (each is read
// in the offset of its own moment, ortszeitAusMillisekunden).
inline std::int32_t UTCVersatz = 0;

inline Titelsammlung_t Titelsammlung;
inline KatalogRegister Katalogsammlung;
// Pseudo titles of the net positions received in this run, keyed
// "#" & name & "#" & account in lower case; never stored in the title list.
// At most HoechstePositionstitel: positions of further instruments are not
// recorded (one status line per run).
inline std::map<std::string, std::shared_ptr<clTitelobjekt>> Positionstitel;
inline constexpr std::size_t HoechstePositionstitel = 1000;

inline bool DatenpflegeLaeuft = false;
// The start's back-fill waits for the platform (StarteDatenpflegeDesStarts).
inline bool DatenpflegeDesStartsOffen = false;
// Local arrival time of the last trade, ask or bid line (0: none yet): the
// PC's clock.
inline double LetzteTickzeit = 0;
// The time passed (gelaufenMs) at that arrival: how long nothing came, also
// where this PC's clock was set since.
inline std::int64_t LetzteTickGelaufenMs = 0;
// The platform's stamp of that line as history is asked in (local time, the
// title's time correction taken off; 0: none yet): where a lost connection's
// gap begins and what DaveLastEnd stores. History is stamped by the same
// clock, the PC's may run ahead of it or behind. Only a stamp the stream as a
// whole keeps to moves it (Quellzeitlauf).
inline double LetzterLivestempel = 0;
// The platform's running time as the stream shows it (core/quellzeit.h).
inline Quellzeit Quellzeitlauf;
// The gaps the automatic data maintenance has yet to fill: what is stored as
// DaveLastEnd waits at the oldest of them (datenpflege.h).
inline Aufzeichnungsende Aufzeichnungsstand;

// The main window's logic while it exists: it holds the realtime socket.
Dave_HauptfensterLogik* Hauptfenster();
void SetzeHauptfenster(Dave_HauptfensterLogik* logik);
// The realtime socket, or nullptr without a main window.
SinoSocket* daveSock();

// Everything back to a fresh start (tests).
void NeuerLauf();

// What loading the title list shows on the main window (all optional).
struct Anzeige_t {
    std::function<void(const std::string&)> Startinfo;
    std::function<void(int)> FortschrittMaximum;
    std::function<void(int)> Fortschritt;
    std::function<void(bool)> TitelInfoAktualisieren;
    std::function<void(bool)> Sanduhr;
};
inline Anzeige_t Anzeige;

// ---- Status log and messages ----------------------------------------------------------

Statusprotokoll& Protokoll();
// "DaveVQXLog.txt" in the program folder and the main window's status list.
void NeueStatusMeldung(const std::string& text, bool fett = false);
// A line that counts records: never dropped as a repeat (Meldungsziel).
void NeueZaehlmeldung(const std::string& text);
std::string Protokollpfad();
using vqx::ZeigeMeldung;

// ---- Connection -----------------------------------------------------------------------

// Opens the realtime socket to DaveIPAdr:DavePort and waits, events running,
// until it is connected, has failed or 10 to 11 seconds have passed (a quit
// signal ends the wait too). Reports the outcome in the status log; raises
// what the socket raises for an address or port it refuses.
void VerbindeMitServer();
// Sends the title's "QTS" line (mode L2, ALL or LTO) and sets its recording
// pause and bid/ask-waits-for-last flags; a new subscription, with new
// junctions (clTitelobjekt::AboGesendet). A send on a closed socket raises.
// A symbol or exchange that cannot stand in a field is not sent (said once
// per title in the status log).
void AbonniereKurse(clTitelobjekt& titel);
// Ends every active title's subscription; none counts as subscribed after it.
void DeaktiviereAlleTitel();
void AktiviereAlleTitel();
void SetzePositionsUpdates();
bool VergleicheKontrakt(const clTitelobjekt& a, const clTitelobjekt& b);
std::int32_t ErmittleUTCVersatz();
// The recording pause rule of a title: the options' exchange list and switch.
void SetzePausenflag(clTitelobjekt& titel);

// ---- Automatic login ------------------------------------------------------------------

inline constexpr std::string_view LoginFenstertitel = "Login | sino MX_pro";

// The desktop's top-level windows, as the login needs them.
class Fensterliste {
  public:
    virtual ~Fensterliste() = default;
    // False where no window system can be reached (no X11 display).
    virtual bool verfuegbar() = 0;
    struct Fenster {
        std::uint64_t kennung = 0;
        std::string titel;  // as the window system gives it (may hold a NUL)
    };
    virtual std::vector<Fenster> fenster() = 0;
    virtual void nachOben(std::uint64_t kennung) = 0;
    virtual void aktiviere(std::uint64_t kennung) = 0;
    // One press of the Return key, delivered to that window alone (never to
    // the window that happens to have the focus).
    virtual void drueckeEingabe(std::uint64_t kennung) = 0;
};
// The X11 window list (the key sent to the window); unavailable without a display.
std::unique_ptr<Fensterliste> X11Fensterliste();
// The list StarteAutoLogin uses; nullptr: the X11 list, made on first use.
void SetzeFensterliste(std::unique_ptr<Fensterliste> liste);

// Presses Return in every top-level window titled exactly
// "Login | sino MX_pro". Without a window system the status log says once
// that the automatic login is unavailable.
void StarteAutoLogin();
std::string KuerzeAmNullzeichen(std::string text);

// ---- Price kinds and tick files --------------------------------------------------------

namespace kursart {
inline constexpr std::int32_t OhneDatei = -1;
inline constexpr std::int32_t Bezahlt = 1;
inline constexpr std::int32_t Brief = 2;
inline constexpr std::int32_t Geld = 3;
inline constexpr std::int32_t BAVolumen = 5;
inline constexpr std::int32_t Position = 6;
constexpr std::int32_t BriefTiefe(std::int32_t rang) { return -(rang + 101); }  // rank 0 = level 1
constexpr std::int32_t GeldTiefe(std::int32_t rang) { return -(rang + 201); }
// The depth ranks recorded on each side: 0 to 9 (levels 1 to 10). Deeper
// ones are dropped; each would be a tick file of its own.
inline constexpr std::int32_t Tiefenraenge = 10;
}  // namespace kursart

std::string BereinigeDateiname(std::string_view text);
// The catalogue's folder under the data folder, ending in "/"; created when missing.
std::string ErmittleTitelordner(const clTitelobjekt& titel);
// The base of the title's file names (its Dateiname, cleaned, or the cleaned
// Symbol & "@" & Börsenplatz while it has none), without storing it.
std::string ErmittleDateibasis(const clTitelobjekt& titel);
// The file name without folder (the bare base for kind -1); the base is kept
// in the title's Dateiname from its first use.
std::string ErmittleDateiname(clTitelobjekt& titel, std::int32_t kursart);
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t kursart, const clTitelobjekt& titel);
void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& titel, std::int32_t kursart);

// Appends one tick with the caller's stamp; for kind 5 the volume is the
// title's bid/ask-classified volume. A failure goes to the status log once
// per file until a write to it succeeds again.
void SchreibeTick(clTitelobjekt& titel, std::int32_t kursart, double zeit, float kurs,
                  float volumen);

// Merges back-filled records (ascending by time) into the title's file of
// that kind through the core merge and its rollback journal; records
// without volume are left out when the volume filter of the kind is on
// (DaveBezahlt for trades, DaveAndere else). The automatic back-fill merges
// only what lies before the junction of the title's live stream
// (clTitelobjekt::Naht); a back-fill the user asked for (`ganzeAntwort`)
// replaces what its answer spans, live records too, so it fills a hole after
// the subscription. Returns the records written; `misslungen` (when given)
// tells whether the merge failed and was undone.
// `anfrage`: the stream's state when the request went out (the platform
// answers up to its own "now"); `historieAbMs`: the instant history was
// asked from (ms since 1970 UTC, 0: not known), so the merge reads a
// repeated hour of the answer in the pass it happened in.
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, clTitelobjekt& titel,
                             std::span<const Tickdatensatz> saetze, std::int32_t kursart,
                             bool ganzeAntwort = false, bool* misslungen = nullptr,
                             std::optional<Nahtstelle::Anfragestand> anfrage = {},
                             std::int64_t historieAbMs = 0);

// Deletes the title's tick files of kinds 1 to 5 and every depth level
// written (position files stay); returns how many existing files could not
// be deleted.
std::int32_t LoescheTickdateien(clTitelobjekt& titel);
// The depth kinds of a title's files, for deletion and catalogue moves: the
// recorded levels of both sides and every deeper level found in its folder.
std::vector<std::int32_t> Tiefenkursarten(clTitelobjekt& titel);

// ---- Title list -----------------------------------------------------------------------

inline constexpr std::string_view TitellistenKennung = "Kelmoran VQX DaveDefs 01.00.00";
inline constexpr const char* TitellistenName = "Dave_Titel.Dat";
std::string TitellistenPfad();
// Set when the list file held something that could not be loaded; a save
// then asks before it replaces the file.
inline bool TitellisteNichtGeladen = false;
void LadeTitelliste();
void SpeichereTitelliste();

}  // namespace DaveModul
}  // namespace vqx::dave
