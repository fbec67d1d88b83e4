#pragma once
// rec_taipan's tick indices, headless: per member title the direction of its
// last noticeable move (second realtime object `RealtimeDaten2`), and per
// index one trade tick of a pseudo title every interval: the sum of the
// directions, written through the tick cache into "Tick-Indizes".
// Definitions in "DIVO_Tickindizes.Dat" in the program folder.
//
// What the program and its main window call:
//   LadeTickIndizes()              start-up, after LadeTitelliste (subscribes the members
//                                  when Optionen.TickIndexBerechnen)
//   TickIndexZeitgeberIntervall()  the timer's interval in ms (0: leave it inactive);
//   TickIndexZeitgeberAktiv()      run it while this is true
//   TickIndexZeitgeber_Timer()     the timer's event
//   AnzahlTickIndizes()            the count in the title line
//   UebernehmeTickIndexEinstellungen(berechnen, intervall, neuAbonnieren)
//                                  settings dialog: switches the computation in memory
//   SpeichereTickIndexEinstellungen()  settings dialog's OK: Berechnen and Intervall
//   SpeichereTickIndizes()         after the editor closes
//   BeendeTickIndizes()            unload: ends the second object's subscriptions
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "taipan/server/taipanserver.h"
#include "taipan/titeldef.h"

namespace vqx {

class clTickindexTitel {
public:
    std::int16_t AktTick = 0;       // +1 up, -1 down, 0 before the first move
    float VorigerKurs;              // Leerwert until the first trade
    std::int32_t SymbolNr = 0;
    std::string Name;
    std::string WKN;
    std::string Börsenplatz;
    clTickindexTitel();
};

class clTickindex {
public:
    using Zeiger = std::shared_ptr<clTickindexTitel>;
    std::string IndexName;
    std::int32_t AktTickwert = 0;
    std::int32_t RundenZähler = 0;
    // The pseudo title's symbol number, the "-TP" part of its tick file's
    // name: the index keeps it for good (stored in the definitions file), so
    // its history stays in one file when other indices come and go. 0: none
    // yet; the collection gives one when the index is added.
    std::int32_t Dateinummer = 0;

    // Members in order, key "#" + symbol number; false (nothing added) for a
    // second member with the same number.
    bool fuegeAn(Zeiger titel);
    clTickindexTitel* finde(std::int32_t symbolNr) const;
    const std::vector<Zeiger>& cTitelliste() const { return titel_; }
    void leere();

private:
    std::vector<Zeiger> titel_;
    std::unordered_map<std::int32_t, Zeiger> nachNr_;
};

namespace TaiPanRTModul {

// The highest file number an index can have (the definitions file stores it in 16 bits).
inline constexpr std::int32_t HoechsteDateinummer = 32767;

// All indices in order, keyed by name without regard to case.
class Tickindexsammlung_t {
public:
    using Zeiger = std::shared_ptr<clTickindex>;
    // False when the name is present. An index without a file number of its
    // own (or with one another index holds) gets FreieDateinummer(its position).
    bool fuegeAn(Zeiger index);
    // `wunsch` when no index holds it and it is not in `gesperrt`, else the
    // lowest such number; raises Laufzeitfehler 6 when all are taken.
    std::int32_t FreieDateinummer(std::int32_t wunsch,
                                  const std::vector<std::int32_t>& gesperrt = {}) const;
    Zeiger finde(std::string_view name) const;
    bool entferne(std::string_view name);
    void leere() { reihe_.clear(); }
    std::size_t Count() const { return reihe_.size(); }
    const std::vector<Zeiger>& reihe() const { return reihe_; }
    std::vector<Zeiger> alle() const { return reihe_; }  // a copy, safe while indices come and go

private:
    std::vector<Zeiger> reihe_;
};
inline Tickindexsammlung_t Tickindexsammlung;

inline constexpr const char* TickIndizesName = "DIVO_Tickindizes.Dat";
inline constexpr const char* TickIndexKatalog = "Tick-Indizes";
inline constexpr const char* TickIndexBoerse = "VQX-Tick-Index";
std::string TickIndizesPfad();

// The pseudo title whose ticks an index records.
std::shared_ptr<clTitelDef> TickIndexTitel(const clTickindex& index);
// The file number of an index the editor creates: the lowest one that no
// index holds and whose tick file does not exist yet, so a new index never
// continues the history of one deleted before, whatever its name.
std::int32_t NeueTickIndexNummer(const std::string& indexName);

// The second realtime object and its receiver (trades only).
inline std::shared_ptr<taipan::TPRealtime> RealtimeDaten2;
class TickIndexEmpfang final : public taipan::RealtimeEreignisse {
public:
    void Bezahlt(std::int32_t symbolNr, float kurs, float volumen, double zeit) override;
    void Brief(std::int32_t, float, float, double) override {}
    void Geld(std::int32_t, float, float, double) override {}
    void BriefMT(std::int32_t, std::int32_t, float, float, double) override {}
    void GeldMT(std::int32_t, std::int32_t, float, float, double) override {}
    void IndiKurs(std::int32_t, float, float, double) override {}
    void Status(std::int32_t) override {}
};
inline TickIndexEmpfang TickIndexEmpfaenger;

void RealtimeDaten2_Bezahlt(std::int32_t symbolNr, float kurs, float volumen, double zeit);
void TickIndexZeitgeber_Timer();

void LadeTickIndizes();
void SpeichereTickIndizes();
// The definitions file could not be read at start (damaged, or another
// file): its save asks before it replaces it.
inline bool TickIndizesNichtGeladen = false;

// Subscribes one member on the second realtime object (created when missing).
void AbonniereTickIndexTitel(std::int32_t symbolNr);
void AbonniereAlleTickIndexTitel();
void BeendeTickIndizes();

std::int32_t AnzahlTickIndizes();
std::int32_t TickIndexZeitgeberIntervall();
bool TickIndexZeitgeberAktiv();
// Switches the computation in memory: off ends the second object's
// subscriptions; on with `neuAbonnieren` ends them and subscribes every member
// anew (the second object created when missing), so edited definitions count.
void UebernehmeTickIndexEinstellungen(bool berechnen, float intervall, bool neuAbonnieren);
// Writes Tick-Index/Berechnen ("1"/"0") and /Intervall from memory; the
// interval with "." whatever the locale, as start-up reads it.
void SpeichereTickIndexEinstellungen();
std::string IntervallText(float sekunden);

// Forgets the indices and the second object (tests, a new run).
void TickIndexNeuerLauf();

}  // namespace TaiPanRTModul
}  // namespace vqx
