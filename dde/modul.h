#pragma once
// rec_dde's main modules without widgets: DDEModul (the DDE instance, its
// callback, reading DDE data, error texts, lookups) and Hauptmodul (program
// state, the collections, the link registry, link and file-name helpers, the
// title definitions file, the shutdown, the automatic activation and the
// counters).
//
// One value's road: a server's advise data -> DDEModul::DDERueckruf (a loop
// turn after it arrived) -> the link registry names the titles -> the title's
// NewClose (or NewVolume, NewDate, NewTime) reads and checks the text and
// flags it new -> the main timer (zeitgeber.h) calls UpdateFileOutput every
// 100 ms -> one record through the core tick writer. Titles with the request
// method are polled by the same timer once a second (NeueKurseEinlesen).
//
// What the main window shows goes out through Hauptmodul::Anzeige; messages
// are plain message boxes (ZeigeSystemMeldung); rec_dde keeps no status log:
// the tick writer's own lines go to standard error.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dde/ddelink.h"
#include "dde/konversation.h"
#include "dde/link/ddeml.h"
#include "dde/sammlung.h"
#include "dde/titelobjekt.h"
#include "dde/werte.h"

namespace vqx::dde {

class Hauptzeitgeber;

// Link text -> the keys of the titles that registered it, in order of
// registration; link texts and title keys compare without regard to case.
class Linkregister {
public:
    void melde(const std::string& linktext, const std::string& titel);
    void streiche(const std::string& linktext, const std::string& titel);
    const std::vector<std::string>* titel(const std::string& linktext) const;
    bool enthaelt(const std::string& linktext) const { return titel(linktext) != nullptr; }
    std::size_t Count() const { return eintraege_.size(); }
    void leere() { eintraege_.clear(); }

private:
    std::map<std::string, std::vector<std::string>> eintraege_;  // lower-case link text
};

namespace DDEModul {

inline std::uint32_t DDEInstanz = 0;      // 0: no instance
inline std::uint32_t TabellenFormat = 0;  // the registered "XlTable"

// The DDE client in use: the local sockets unless one was set (tests, the
// simulated servers in process).
DDESchnittstelle& DDE();
void SetzeDDE(DDESchnittstelle* dde);  // nullptr: back to the sockets

// Initialises the client instance with the callback and registers "XlTable";
// the DMLERR code of the initialisation.
std::uint32_t InitialisiereDDE();

std::uint32_t DDERueckruf(std::uint32_t typ, std::uint32_t format, HCONV hconv, std::string_view thema,
                          std::string_view item, std::span<const std::uint8_t> daten);
std::string ErmittleDDEFehlertext(std::uint32_t code);
// At most 1000 bytes of the data: CF_TEXT up to its first NUL, any other
// format a table block of one cell. UTF-8.
std::string LeseDDEDaten(std::span<const std::uint8_t> daten, std::uint32_t format);
inline constexpr std::size_t Datenpuffer = 1000;
std::string SucheServerZuKonversation(HCONV hconv);
const std::vector<std::string>* SucheTitelZuLink(const std::string& linktext);
std::shared_ptr<clDDEConvObjekt> SucheKonversation(const DDELink& link);

}  // namespace DDEModul

namespace Hauptmodul {

inline std::string AppName = "rec_dde";
// The shutdown has begun (BeendeDDE): a wait that comes back finds the
// program ending and does nothing more (no message, no activation, no load).
inline bool DDEEndet = false;
// The start is loading the title list: a shutdown meanwhile saves nothing
// (the titles read so far would replace the user's list) and the load stops.
inline bool TitellisteLaedt = false;
inline std::string Programmordner;  // ending in "/"
inline std::string Datenordner;     // ending in "/"
inline Ortstrennzeichen Trennzeichen;
inline bool KeineBeendenFrage = false;  // "/K"

inline Sammlung<clDDEConvObjekt> Konversationen;  // by the handle as decimal text
inline Sammlung<clDDETitelObjekt> Titel;          // by TitelWKN
inline Linkregister Links;

// ---- Counters and the automatic activation (the main timer) ---------------------
inline std::int32_t AutoAktivierungsIntervall = 0;  // seconds; 0: off
inline double LetzterAktivierungsversuch = 0;
inline std::int32_t Aktivierungsversuche = 0;
inline std::int32_t Datensaetze = 0;  // records written since the start

// What the main window shows; every hook may be empty.
struct Anzeige_t {
    // A row for a title: key "Key-" + WKN, text the name, column 1 the WKN.
    std::function<void(const std::string& schluessel, const std::string& name, const std::string& wkn)> ZeileZufuegen;
    // A column of the row with that key; a missing row is passed over.
    std::function<void(const std::string& schluessel, int spalte, const std::string& text)> SetzeZeilentext;
    std::function<void(const std::string& schluessel)> ZeileEntfernen;
    std::function<void()> LeereListe;
    std::function<void()> InfoAktualisieren;  // the two counters
    std::function<void(bool)> Sanduhr;
};
inline Anzeige_t Anzeige;
// rec_dde keeps no status log: a status line goes to standard error, made one
// line (Einzeilig), or to this hook when one is set (tests).
inline std::function<void(const std::string&)> Statusausgabe;
void Statuszeile(const std::string& text);
std::string Zeilenschluessel(const std::string& wkn);  // "Key-" + WKN
void SetzeZeilentext(const std::string& wkn, int spalte, const std::string& text);
void InfoAktualisieren();

// The free space of the data folder's file system against a limit in KB
// (false only when known and below); tests put their own in its place.
inline std::function<bool(std::int32_t)> FreierSpeicher;
bool PruefeFreienSpeicher(std::int32_t grenzeKB);
// The data folder as messages name it.
std::string Laufwerkstext();

// ---- Links ---------------------------------------------------------------------
void LinksAnmelden(const std::string& titel, const DDELink& link);
void LinksAbmelden(const std::string& titel, const DDELink& link);
void TitelAnmelden(const clDDETitelObjekt& titel);
void TitelAbmelden(const clDDETitelObjekt& titel);
std::string BildeLinktext(const DDELink& link);
DDELink ZerlegeLink(std::string_view text);
std::string BildeConvKey(std::string_view server, std::string_view topic);

// ---- Files ---------------------------------------------------------------------
bool DateiExistiert(const std::string& pfad);
// At most 68 characters, not empty, not "." or "..", no control character and
// none of > < * : / \ | ? and the double quote: a name of a file in the data
// folder.
bool IstGueltigerDateiname(std::string_view text);
std::string Tickdateipfad(const std::string& wkn);

inline constexpr std::string_view Titellistenkennung = "Kelmoran VQX RealDefs 01.00.00";
std::string Titellistenpfad();
// The load failed part way: the next save asks before it replaces the file.
inline bool TitellisteNichtGeladen = false;
// Loads the titles and starts the active ones; a shutdown while a title
// waits for its server ends the load there, keeping nothing of it.
void LadeTitelliste();
void SpeichereTitelliste();

// ---- Run ------------------------------------------------------------------------
Hauptzeitgeber& Zeitgeber();
void AutoAktivierungsVersuch();
// Stops the timer, saves the title list (not while the start still loads
// it), ends every conversation and the instance; sets DDEEndet first.
void BeendeDDE();

// Everything back to a fresh start (tests): collections, counters, hooks,
// the client and the timer.
void NeuerLauf();

}  // namespace Hauptmodul

}  // namespace vqx::dde
