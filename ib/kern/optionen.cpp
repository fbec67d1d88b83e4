/*
 * Moves the program's options between the stored settings and the shared Optionen object. Each
 * read hands over a default as text, so defaults and stored values take the same way through the
 * parsers; limits and the reduction to a time of day follow. Options and connection values are
 * read by separate functions, but SpeichereAlleEinstellungen writes both groups from Optionen.
 * Both reads therefore have to run before a save, or initial values replace the stored ones.
 */
#include "ib/kern/optionen.h"

#include <algorithm>
#include <cmath>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::IBModul {
namespace {

std::string lies(const char* sektion, const char* schluessel, const char* vorgabe) {
    return LeseEinstellung(AppName, sektion, schluessel, vorgabe);
}
bool schalter(const char* sektion, const char* schluessel) {
    return IstAn(lies(sektion, schluessel, "0"));
}
std::int32_t ganzzahl(const char* sektion, const char* schluessel, const char* vorgabe) {
    return leseGanzzahl(lies(sektion, schluessel, vorgabe));
}

// A value with a date keeps only its time of day.
double nurUhrzeit(double v) { return v > 1 ? v - std::floor(v) : v; }

// A time of the recording pause; a stored text that is no time counts as
// unset (the default holds), and the note says so.
double pauseUhrzeit(const char* schluessel, const char* vorgabe, OptionenHinweis& hinweis) {
    double v = 0;
    const std::string text = lies("Optionen", schluessel, vorgabe);
    if (leseDatumZeit(text, v)) return v;
    hinweis.Statusmeldungen.push_back("Ungültige Uhrzeit '" + text + "' in der VQX-Einstellung " + schluessel +
                                      ": sie gilt als nicht gesetzt (" + vorgabe + ").");
    // Overwrites whatever the failed attempt left in v. The result is not tested, so callers must
    // pass a default that is itself a readable time.
    leseDatumZeit(vorgabe, v);
    return v;
}

void schreibe(const char* sektion, const char* schluessel, const std::string& wert) {
    SchreibeEinstellung(AppName, sektion, schluessel, wert);
}
void schreibe(const char* sektion, const char* schluessel, bool wert) {
    // The explicit std::string is needed: a plain "1" is a char pointer, which converts to bool
    // before it converts to std::string, and this overload would call itself without end. For the
    // same reason callers must not pass a bare literal as the value.
    schreibe(sektion, schluessel, std::string(wert ? "1" : "0"));
}
void schreibe(const char* sektion, const char* schluessel, std::int32_t wert) {
    schreibe(sektion, schluessel, std::to_string(wert));
}
void schreibeZeit(const char* schluessel, double wert) {
    schreibe("Optionen", schluessel, zeitText(wert));
}

std::string programmordner() {
    return Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
}

}  // namespace

void LeseLokalSettings() {
    try {
        // Read directly instead of through lies, because this one needs the two extra arguments.
        // An exception counts as switched off, so none leaves this function.
        LokalSettings = IstAn(LeseEinstellung(AppName, "Optionen", "LokalSettings", "0", false, true));
    } catch (...) {
        LokalSettings = false;
    }
}

OptionenHinweis LeseOptionen() {
    // The fields are set one by one in the shared object, so a reader sees new values at once. The
    // connection fields are not touched here.
    IBOptionen& o = Optionen;
    OptionenHinweis hinweis;
    o.UseGesamtvolumen = schalter("Optionen", "UseGesamtvolumen");
    o.IBBezahlt = schalter("UmsatzFilter", "IBBezahlt");
    o.IBAndere = schalter("UmsatzFilter", "IBAndere");
    o.AutoDatenpflege = schalter("Optionen", "AutoDatenpflege");
    o.KontenDatenAufzeichnen = schalter("Optionen", "KontenDatenAufzeichnen");
    o.PortfolioAufzeichnen = schalter("Optionen", "PortfolioAufzeichnen");
    o.KontenDatenUseNoKontoName = schalter("Optionen", "KontenDatenUseNoKontoName");
    o.KontenDatenKontoName = lies("Optionen", "KontenDatenKontoName", "");
    o.KontenDatenSpeicherOrdner = mitTrenner(lies("Optionen", "KontenDatenSpeicherOrdner", ""));
    o.BFTimeOut = ganzzahl("Optionen", "BFTimeOut", "60");
    o.BidAskWartetLast = schalter("Optionen", "BidAskWartetLast");
    o.NeuStartbeiUhrzeit = schalter("Optionen", "NeuStartbeiUhrzeit");

    double zeit = 0;
    if (leseDatumZeit(lies("Optionen", "NeustartUhrzeit", "06:30:00"), zeit)) {
        o.NeustartUhrzeit = zeit;
    } else {
        // An unreadable restart time becomes 0, which is midnight, and is flagged for the caller.
        // The message is asked for only if the restart by time is switched on, so that switch has
        // to be read before this block.
        o.NeustartUhrzeit = 0;
        hinweis.NeustartUhrzeitUngueltig = true;
        hinweis.ZeitformatMelden = o.NeuStartbeiUhrzeit;
    }

    o.NeustartFehlernummernText = trimme(lies("Optionen", "NeustartFehlernummern", ""));
    // Optionen outlives a single read: without the clearing, numbers from an earlier read would
    // stay when the text is now empty.
    o.NeustartFehlernummern.clear();
    if (!o.NeustartFehlernummernText.empty())
        o.NeustartFehlernummern = teileText(o.NeustartFehlernummernText, ',');
    o.NeuStartBeiFehlendenKursen = schalter("Optionen", "NeuStartBeiFehlendenKursen");
    // The default 90 applies to an unset value, the floor to a stored one: "3" becomes 10, "45"
    // stays 45.
    o.NeuStartBeiFehlendenKursenSekunden =
        std::max<std::int32_t>(10, ganzzahl("Optionen", "NeuStartBeiFehlendenKursenSekunden", "90"));
    o.KursAufzeichnungDeaktivieren = schalter("Optionen", "KursAufzeichnungDeaktivieren");
    o.KeineAufzeichungStart = pauseUhrzeit("KeineAufzeichungStart", "05:00:00", hinweis);
    o.KeineAufzeichungEnde = pauseUhrzeit("KeineAufzeichungEnde", "06:00:00", hinweis);
    o.AufzeichnungsPauseBoersen = trimme(lies("Optionen", "AufzeichnungsPauseBoersen", ""));
    o.AutoUhrzeitStellen = schalter("Optionen", "AutoUhrzeitStellen");

    // Done once all three times are set, from the store or from a default. The whole days are cut
    // off: 45000.25 becomes 0.25 (06:00), while 0.25 stays as it is.
    o.NeustartUhrzeit = nurUhrzeit(o.NeustartUhrzeit);
    o.KeineAufzeichungStart = nurUhrzeit(o.KeineAufzeichungStart);
    o.KeineAufzeichungEnde = nurUhrzeit(o.KeineAufzeichungEnde);
    // Same floor as above, applied after reading: a stored "5" gives 10.
    if (o.BFTimeOut < 10) o.BFTimeOut = 10;
    return hinweis;
}

// An entry in VQX_Para.ini goes before the stored setting, so a port can be given for one program
// folder.
std::int32_t LeseTWSPort() {
    // The buffer of the original call held 255 characters.
    std::string text = ini::leseProfilText(programmordner() + "VQX_Para.ini", "VQX_IB", "IBPort", "", 255).text;
    // A std::string can carry zero characters inside its length; they are removed so that only the
    // text itself reaches the number parser.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    double ueberschreibung = zahlAmAnfang(text);
    // Only a number above 0 overrides. An entry that yields 0 or less falls through to the stored
    // setting.
    if (ueberschreibung > 0) return ganzzahl32(ueberschreibung);
    return leseGanzzahl(lies("IBConnect", "IBPort", ""));
}

void LeseVerbindungswerte() {
    Optionen.IBIPAdr = lies("IBConnect", "IBIPAdr", "");
    // This is the port in effect, so with an ini entry it can differ from the one in the settings.
    Optionen.IBPort = LeseTWSPort();
    Optionen.IBLoginID = ganzzahl("IBConnect", "IBLoginID", "255281497");
}

// Section and key must match the reading side letter for letter, including spellings such as
// "KeineAufzeichungStart"; a key changed on one side only would make the next start read the
// default. LokalSettings is not among the values written.
void SpeichereAlleEinstellungen() {
    const IBOptionen& o = Optionen;
    schreibe("IBConnect", "IBIPAdr", o.IBIPAdr);
    schreibe("IBConnect", "IBPort", o.IBPort);
    schreibe("IBConnect", "IBLoginID", o.IBLoginID);
    schreibe("Optionen", "UseGesamtvolumen", o.UseGesamtvolumen);
    schreibe("UmsatzFilter", "IBBezahlt", o.IBBezahlt);
    schreibe("UmsatzFilter", "IBAndere", o.IBAndere);
    schreibe("Optionen", "AutoDatenpflege", o.AutoDatenpflege);
    schreibe("Optionen", "KontenDatenAufzeichnen", o.KontenDatenAufzeichnen);
    schreibe("Optionen", "KontenDatenUseNoKontoName", o.KontenDatenUseNoKontoName);
    schreibe("Optionen", "KontenDatenKontoName", o.KontenDatenKontoName);
    schreibe("Optionen", "PortfolioAufzeichnen", o.PortfolioAufzeichnen);
    schreibe("Optionen", "KontenDatenSpeicherOrdner", o.KontenDatenSpeicherOrdner);
    schreibe("Optionen", "BFTimeOut", o.BFTimeOut);
    schreibe("Optionen", "BidAskWartetLast", o.BidAskWartetLast);
    schreibe("Optionen", "NeuStartbeiUhrzeit", o.NeuStartbeiUhrzeit);
    schreibeZeit("NeustartUhrzeit", o.NeustartUhrzeit);
    // The text as entered is written, not the split list, so a change made only to
    // NeustartFehlernummern is not saved.
    schreibe("Optionen", "NeustartFehlernummern", o.NeustartFehlernummernText);
    schreibe("Optionen", "NeuStartBeiFehlendenKursen", o.NeuStartBeiFehlendenKursen);
    schreibe("Optionen", "NeuStartBeiFehlendenKursenSekunden", o.NeuStartBeiFehlendenKursenSekunden);
    schreibe("Optionen", "KursAufzeichnungDeaktivieren", o.KursAufzeichnungDeaktivieren);
    // Stored as time text, the form pauseUhrzeit parses at the next read.
    schreibeZeit("KeineAufzeichungStart", o.KeineAufzeichungStart);
    schreibeZeit("KeineAufzeichungEnde", o.KeineAufzeichungEnde);
    schreibe("Optionen", "AufzeichnungsPauseBoersen", o.AufzeichnungsPauseBoersen);
    schreibe("Optionen", "AutoUhrzeitStellen", o.AutoUhrzeitStellen);
}

}  // namespace vqx::IBModul
