/*
 * Holds the state that the parts of the recorder share, with the functions that fill, report and
 * clear it. Settings pass through Lese and Schreibe under AppName; a title is an array of Wert
 * addressed by the titeldef positions, which Element and Schalter read. Status texts always go to
 * stderr and reach the window while one is registered. GibAllesFrei empties the data at the
 * unload, whereas NeuerLauf also resets options, paths and hooks for another run in the same
 * process.
 */
#include "zazuvur/modul.h"

#include <cstdio>
#include <set>

#include "core/einstellungen/einstellungen.h"
#include "core/statusprotokoll.h"
#include "platform/fehler.h"
#include "platform/zahlen.h"
#include "zazuvur/api/simzazuvur.h"
#include "zazuvur/sitzung.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur::ZazuvurModul {

namespace {

// Not owned: the window enters itself in its constructor and takes itself out in its destructor,
// so this is null before and after and must be tested.
Hauptfensteranzeige* g_hauptfenster = nullptr;
std::unique_ptr<clZazuvurSession> g_sitzung;
// The last API made was the simulation.
bool g_simuliert = false;
// Title keys (folded) whose failure to record was said in this run.
std::set<std::string> g_titelfehler;

// The simulation's turns: a tenth of a second, so a tick reaches its file
// well within the moment it stands for.
constexpr int SimTaktMs = 100;

bool schalter(const char* sektion, const char* schluessel) {
    return leseSchalter(Lese(sektion, schluessel, "0"));
}

}  // namespace

// ---- Options and settings ------------------------------------------------------------

std::string Lese(const std::string& sektion, const std::string& schluessel,
                 const std::string& vorgabe) {
    return IBModul::LeseEinstellung(AppName, sektion, schluessel, vorgabe, true);
}

bool Schreibe(const std::string& sektion, const std::string& schluessel, const std::string& wert) {
    return IBModul::SchreibeEinstellung(AppName, sektion, schluessel, wert, true);
}

// A missing key is read as "0". Sections and keys must match those in SchreibeOptionen, or a saved
// option is not found again.
void LeseOptionen() {
    Optionen.ZazuvurBezahlt = schalter("UmsatzFilter", "ZazuvurBezahlt");
    Optionen.ZazuvurAndere = schalter("UmsatzFilter", "ZazuvurAndere");
    Optionen.AutoDatenpflege = schalter("Optionen", "AutoDatenpflege");
}

void SchreibeOptionen() {
    Schreibe("UmsatzFilter", "ZazuvurBezahlt", Optionen.ZazuvurBezahlt ? "1" : "0");
    Schreibe("UmsatzFilter", "ZazuvurAndere", Optionen.ZazuvurAndere ? "1" : "0");
    Schreibe("Optionen", "AutoDatenpflege", Optionen.AutoDatenpflege ? "1" : "0");
}

// ---- Module state ----------------------------------------------------------------------

clZazuvurSession* Sitzung() { return g_sitzung.get(); }
// Replacing the session destroys the previous one, so a pointer obtained earlier from Sitzung()
// must not be kept across this call.
void SetzeSitzung(std::unique_ptr<clZazuvurSession> sitzung) { g_sitzung = std::move(sitzung); }

std::shared_ptr<api::TradingApi> NeueApi() {
    if (ErzeugeApi) {
        auto api = ErzeugeApi();
        // The factory may itself deliver the simulation, so the object's type is tested; a null
        // result counts as not simulated.
        g_simuliert = dynamic_cast<api::sim::SimZazuvur*>(api.get()) != nullptr;
        return api;
    }
    auto sim = std::make_shared<api::sim::SimZazuvur>();
    // The simulation made here needs its turns started; one that comes from ErzeugeApi is returned
    // as it is.
    sim->StarteTakt(SimTaktMs);
    g_simuliert = true;
    return sim;
}

// Before the first NeueApi the flag is still false; a missing factory then already tells that the
// simulation will be used.
bool DatenquelleSimuliert() { return g_simuliert || !ErzeugeApi; }

Hauptfensteranzeige* Hauptfenster() { return g_hauptfenster; }
void SetzeHauptfenster(Hauptfensteranzeige* anzeige) { g_hauptfenster = anzeige; }

void MeldeStatus(const std::string& text, const std::string& zeile) {
    // One line, whatever the text holds (a merge's error text has line breaks).
    std::fprintf(stderr, "%s: %s\n", AppName.c_str(), Einzeilig(text).c_str());
    if (Hauptfensteranzeige* f = g_hauptfenster) {
        // Without a line of its own, the text up to its first line break is shown:
        // "Fehler\r\nZeile 2" gives "Fehler". With no break substr takes the whole text.
        const std::string z = zeile.empty() ? text.substr(0, text.find_first_of("\r\n")) : zeile;
        schritt([&] { f->ZeigeStatus(z, text); });
    }
}

void MeldeTitelfehler(const std::string& Key, const std::exception& fehler) {
    // insert() reports false for a key already there, so a title that fails again and again is
    // reported once until NeuerLauf clears the set.
    if (!g_titelfehler.insert(Sammlung<int>::Vergleichsform(Key)).second) return;
    MeldeStatus("Der Titel " + Key + " kann nicht aufgezeichnet werden: " + Fehlertext(fehler));
}

// The title objects go before the session is closed. The session object itself stays, so Sitzung()
// can still return it, closed, until it is replaced or reset.
void GibAllesFrei() {
    schritt([] { Titelobjekte.leere(); });
    if (g_sitzung) schritt([] { g_sitzung->CloseSession(); });
    schritt([] { Kataloge.leere(); });
    schritt([] { Titeldefinitionen.leere(); });
}

// Here the session is destroyed and not just closed. The window and the hooks are forgotten too,
// so they must be set again before the next run; the stored settings are not touched.
void NeuerLauf() {
    Titelobjekte.leere();
    g_sitzung.reset();
    Kataloge.leere();
    Titeldefinitionen.leere();
    Quellzeitlauf = Quellzeit{};
    Optionen = {};
    Datenordner.clear();
    Tickdateiordner.clear();
    Hilfedatei.clear();
    KeineBeendenFrage = false;
    TitellisteNichtGeladen = false;
    g_titelfehler.clear();
    g_simuliert = false;
    StarteAutoDatenpflege = nullptr;
    StarteAnschlussnachtrag = nullptr;
    ErzeugeApi = nullptr;
    g_hauptfenster = nullptr;
}

// ---- Titles --------------------------------------------------------------------------

std::string Element(const Wert& t, std::int32_t i) { return t[i].alsText(); }

// A null element counts as off and is tested first, so alsBool is not asked about it.
bool Schalter(const Wert& t, std::int32_t i) {
    const Wert& w = t[i];
    return !w.istNull() && w.alsBool();
}

// Symbol "123" at place "ABC" gives "123@ABC", so the same symbol at two places has two different
// keys.
std::string BildeTitelschluessel(const Wert& t) {
    return Element(t, titeldef::SymbolNr) + "@" + Element(t, titeldef::Handelsplatz);
}

// The three flags are stored as booleans for Schalter, the other values as text for Element.
Wert NeuerTitelDef(const std::string& SymbolNr, const std::string& WKN, const std::string& Name,
                   const std::string& Katalog, const std::string& Handelsplatz, bool Aktiv,
                   bool BidAsk, bool PlatzImDateinamen) {
    Wert t = Wert::feld(0, static_cast<std::size_t>(titeldef::Anzahl));
    t[titeldef::SymbolNr] = Wert::text(SymbolNr);
    t[titeldef::WKN] = Wert::text(WKN);
    t[titeldef::Name] = Wert::text(Name);
    t[titeldef::Katalog] = Wert::text(Katalog);
    t[titeldef::Handelsplatz] = Wert::text(Handelsplatz);
    t[titeldef::Aktiv] = Wert::boolesch(Aktiv);
    t[titeldef::BidAsk] = Wert::boolesch(BidAsk);
    t[titeldef::PlatzImDateinamen] = Wert::boolesch(PlatzImDateinamen);
    return t;
}

Titelzahlen ZaehleTitel() {
    Titelzahlen z;
    for (const auto& e : Titeldefinitionen.reihe())
        schritt([&] {
            // This return leaves the lambda and so skips one title, not the count. A title with
            // BidAsk that is not active is not counted at all, so mitBidAsk cannot exceed aktiv.
            if (!Schalter(e.wert, titeldef::Aktiv)) return;
            ++z.aktiv;
            if (Schalter(e.wert, titeldef::BidAsk)) ++z.mitBidAsk;
        });
    return z;
}

std::string TitelInfoText() {
    // Of five titles, three active and one of these with BidAsk, the text is "3 Titel aktiviert, 1
    // mit Geld/Brief".
    const Titelzahlen z = ZaehleTitel();
    return std::to_string(z.aktiv) + " Titel aktiviert, " + std::to_string(z.mitBidAsk) +
           " mit Geld/Brief";
}

}  // namespace vqx::zazuvur::ZazuvurModul
