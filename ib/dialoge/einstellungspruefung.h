#pragma once
// The rules of rec_ib's settings dialog without its widgets: the controls'
// values as the dialog opens, the checks of "OK" with their messages and
// questions, the values taken over into the options, and the keys written.
#include <functional>
#include <string>

#include "ib/kern/optionen.h"

namespace vqx {

// What the controls of frmVQXEinstellungen hold, under the controls' names.
struct EinstellungsEingaben {
    bool optUmsatzfilterBezahlt = false;  // optUmsatzfilter(0)
    bool optUmsatzfilterAndere = false;   // optUmsatzfilter(1)
    bool optDatenpflege = false;
    std::string txtBFTimeout;
    bool optBidAskNachLast = false;
    bool optKontodatenAufzeichnen = false;
    std::string txtKontoname;
    bool optKeinKontonameVerwenden = false;
    bool optPortfoliopositionen = false;
    std::string txtKontoSpeicherOrdner;
    bool optSystemzeitStellen = false;
    bool optUseGesamtvolumen = false;
    bool optNeustartBeiUhrzeit = false;
    double NeustartUhrzeit = 0;  // the pickers: OLE date values
    std::string txtNeustartFehlernummern;
    bool optNeustartWennKeineKurse = false;
    std::string txtNeustartWennkeineKurseSekunden;
    bool optKursaufzeichnungDeaktivieren = false;
    double KursAufzeichnungDeaktivStart = 0;
    double KursAufzeichnungDeaktivEnde = 0;
    std::string txtAufzeichnungsPauseBoersen;
};

// The controls as the dialog opens: everything from the options in memory,
// except the exchange list, which comes from the store (trimmed).
EinstellungsEingaben EingabenAusOptionen(const IBModul::IBOptionen& o, const std::string& pauseBoersenAusSpeicher);

// What the checks ask of the world.
struct EinstellungsDienste {
    // Whether the restart program is there; says so itself when it is not
    // (IBModul::StarteNeustartProgramm with the check-only flag).
    std::function<bool()> NeustartProgrammVorhanden;
    // A Yes/No question; true on Yes.
    std::function<bool(const std::string&)> Frage;
    std::function<bool(const std::string&)> OrdnerExistiert;
};

// The dialog's own services: StarteNeustartProgramm(True), ZeigeMeldung with
// Yes/No, the file system.
EinstellungsDienste Standarddienste();

struct EinstellungsPruefung {
    bool angenommen = false;
    // Refused: the message to show with "OK"; empty when the refusal was the
    // answer No to a question (nothing more is shown).
    std::string meldung;
    // Accepted: the options as "OK" takes them over.
    IBModul::IBOptionen werte;
};

// The checks of "OK" in their order; the first that fails decides.
EinstellungsPruefung PruefeEinstellungen(const EinstellungsEingaben& e, const IBModul::IBOptionen& alt,
                                         const EinstellungsDienste& dienste);

// The values taken over into the options; a value that cannot be read keeps
// the old one.
IBModul::IBOptionen UebernimmEinstellungen(const EinstellungsEingaben& e, const IBModul::IBOptionen& alt);

// Writes the dialog's 21 keys through the settings store, in their order.
void SchreibeEinstellungen(const IBModul::IBOptionen& o);

// The messages of the checks.
namespace einstellungstext {
inline constexpr const char* BFTimeout =
    "Geben Sie für das Backfill-Timeout bitte einen Wert zwischen 10 und 6000 Sekunden an.";
inline constexpr const char* BeiUhrzeit =
    "Deaktivieren Sie bitte die Option 'Bei Uhrzeit', wenn Sie die fehlende Datei nicht zur Verfügung stellen "
    "können.";
inline constexpr const char* Fehlernummern =
    "Entfernen Sie bitte die Fehlernummern, wenn Sie die fehlende Datei nicht zur Verfügung stellen können.";
inline constexpr const char* ZuWenigSekunden =
    "Geben Sie für den Neustart bei fehlenden Kursen bitte mindestens 15 Sekunden an (empfohlen mindestens 60). "
    "Ein zu kleiner Wert kann zu unnötigen Neustarts führen.";
inline constexpr const char* RundUmDieUhr =
    "Wenn Sie unter 'Aufzeichnung einschränken' keinen Zeitbereich angeben, ist die Überwachungsfunktion "
    "'Automatischer Neustart, wenn keine Kurse eintreffen' rund um die Uhr aktiv. Dies kann zu solchen "
    "Uhrzeiten, in denen keine Kurse auftreten (wie z.B. zwischen 0 Uhr und 6 Uhr), ungewollt zu häufigen "
    "Neustarts von VQX führen. Dennoch fortfahren?";
inline constexpr const char* MehrereKonten =
    "Sie haben mehrere Konten zur Aufzeichnung von Kontodaten angegeben, aber zugleich die Option 'Titelnamen "
    "ohne Kontoangabe' aktiviert. Dies hat zur Folge, dass die Daten aller Konten in die selben Titel "
    "gespeichert werden. Dennoch fortfahren?";
inline constexpr const char* Speicherordner = "Der angegebene Speicherordner für Konto-Daten existiert nicht.";
// "Möchten Sie wirklich, dass bereits bei " + text + " Sekunden ohne Kurse ..."
std::string WenigSekundenFrage(const std::string& text);
}  // namespace einstellungstext

}  // namespace vqx
