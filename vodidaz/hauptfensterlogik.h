#pragma once
// The evaluation routines of rec_vodidaz's main window Vodidaz_Hauptfenster,
// apart from its widgets: trade and quote records (WerteKursAus with its
// price, volume and tick routines), admin records (WerteAdminAus), the
// monitor row of every written tick (Protokolleintrag into the shell's
// Monitorliste, log mode) and the line of active titles. The window
// implements Vodidaz_HauptfensterAnsicht; the read loop hands every record
// of message type 1, 2 or 4 to this object.
//
// Hooks (Haken, all optional; the market-depth steps below fill the depth
// ones at construction, a test may put its own in place):
//   MeldeVerbindungsabbruch   the watchdog's state change (0 lost, 1 back),
//                             called by admin records of kinds 2, 4 and 7
//   TiefenVolumen, TiefenKurs a field of an active title's record that is no
//                             last, bid or ask field (the depth ids)
//   NachDenFeldern            after the field pass of an active title's
//                             record: the host's title of the key, depth ticks
//   NurLevelII                a record whose key no active title records
// The key they get is the record's, folded (Schluessel). They must not let
// events run: WerteKursAus holds the title it found by its address.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "recorder/monitorliste.h"
#include "vodidaz/datensatz.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/titelobjekt.h"

namespace vqx::vodidaz {

// Sides of a title's quote state.
namespace seite {
inline constexpr std::int16_t Geld = 0;
inline constexpr std::int16_t Brief = 1;
inline constexpr std::int16_t Bezahlt = 2;
}  // namespace seite

// What the logic asks of the window.
class Vodidaz_HauptfensterAnsicht {
  public:
    virtual ~Vodidaz_HauptfensterAnsicht() = default;
    // labelkurse: the ticks written since start.
    virtual void ZeigeTickzahl(double tickzaehler) { (void)tickzaehler; }
    // TitelinfoLabel.
    virtual void ZeigeTitelInfo(const std::string& text) { (void)text; }
};

// rec_vodidaz's monitor: "Name" the file base name, "WKN" the symbol (depth
// levels with " (Bid n)"/" (Ask n)"), "Börse" the market name, "Uhrzeit"
// the time of day plus the title's correction, prices under Geld, Bezahlt,
// Brief and the volume as the float's text; past 1000 rows the oldest 100 go.
Monitorart VodidazMonitorart();
Monitortitel VodidazMonitortitel(clTitelobjekt& titel);

class Vodidaz_HauptfensterLogik {
  public:
    explicit Vodidaz_HauptfensterLogik(Vodidaz_HauptfensterAnsicht& ansicht);
    Vodidaz_HauptfensterLogik(const Vodidaz_HauptfensterLogik&) = delete;
    Vodidaz_HauptfensterLogik& operator=(const Vodidaz_HauptfensterLogik&) = delete;

    struct Haken {
        std::function<void(std::int16_t zustand)> MeldeVerbindungsabbruch;
        std::function<void(clTitelobjekt&, std::int32_t id, std::int32_t volumen)> TiefenVolumen;
        std::function<void(clTitelobjekt&, std::int32_t id, float kurs)> TiefenKurs;
        std::function<void(clTitelobjekt&, std::string_view schluessel)> NachDenFeldern;
        std::function<void(std::string_view schluessel, const Datensatz&)> NurLevelII;
    };
    Haken haken;

    // ---- Window state ----
    double Tickzaehler = 0;  // ticks written since start
    // The loss of the data stream is reported and the warning shown (the
    // watchdog's MeldeVerbindungsabbruch keeps it).
    bool AbbruchGemeldet = false;
    // lProtokoll is shown: only then a tick gets its monitor row.
    bool MonitorSichtbar = false;

    // ---- Trade (handel true) and quote records ----
    void WerteKursAus(const Datensatz& satz, bool handel);
    // The title key of a record, folded once as the title collection keeps
    // its keys (ASCII letters upper case): symbol "@" security type "@"
    // exchange id, into `puffer`; a symbol with bytes above 127 (as UTF-8)
    // into `breit`.
    static std::string_view Schluessel(const Datensatz& satz, char (&puffer)[48], std::string& breit);
    // False when the record holds a text field 138 whose first character is
    // not "." (a US composite trade that is no regular one).
    bool PruefeUSComposite(const Datensatz& satz, std::int32_t feldzahl) const;
    void SetzeKurs(clTitelobjekt& titel, std::int16_t seite, float kurs);
    void SetzeVolumen(clTitelobjekt& titel, std::int16_t seite, float volumen);
    void SchreibeBezahltTick(clTitelobjekt& titel);
    void SchreibeBriefTick(clTitelobjekt& titel);
    void SchreibeGeldTick(clTitelobjekt& titel);
    // Tickzaehler + 1, shown.
    void ZaehleTick();

    // ---- Market depth ----
    // A depth field of an active recorded title into its arrays.
    void TiefenFeldschritt(clTitelobjekt& titel, std::int32_t id, double wert, bool volumen);
    // After the field pass: the host's title of the key gets the book and
    // the last quotes; with UseMarkttiefe one depth tick per level and side
    // whose volume came in this record, then the volumes are cleared.
    void NachDenTiefenfeldern(clTitelobjekt& titel, std::string_view schluessel);
    // One depth tick (side 1 ask, else bid) and its monitor row; nothing for
    // a price or volume below 0. No volume filter, no ZeitLetzteDaten.
    void SchreibeMarkttiefe(clTitelobjekt& titel, std::int32_t ebene, std::int16_t seite, float kurs,
                            std::int32_t volumen);
    // A record of a key only the host watches: its title alone, no tick.
    void NurLevelIIAuswertung(clLevelIITitel& titel, const Datensatz& satz);

    // ---- Admin records ----
    void WerteAdminAus(const Datensatz& satz);
    // An admin text that becomes a status line: not the notices of the
    // transferred files ("FileTxTmp\", ".ini", ".cp" at the end).
    static bool IstStatustext(std::string_view text);

    // ---- Monitor and title line ----
    void Protokolleintrag(clTitelobjekt& titel, std::int32_t kursart, float kurs, float vol);
    Monitorliste& Monitor() { return monitor_; }
    void TitelInfoAktualisieren();
    std::string TitelInfoText() const;

  private:
    Vodidaz_HauptfensterAnsicht& ansicht_;
    Monitorliste monitor_;
};

}  // namespace vqx::vodidaz
