#pragma once
// The title settings dialog's rules without the dialog: its entries as plain
// values, the defaults of a new title, which controls the choices enable, the
// checks when the focus leaves a field, the link checks (CheckeDDEInfos), the
// checks of OK before anything changes, and the settings the TWS assistant
// gives. A failed check names its message, the page to show and the field to
// focus; the dialog shows them.
#include <array>
#include <string>

#include "dde/ibassistent.h"

namespace vqx::dde {
class clDDETitelObjekt;
}

namespace vqx::dde::Titeleingabe {

// The pages of the tab control, numbered from 0.
enum Seite { Benennung = 0, Datum = 1, Kurse = 2, Format = 3, Aktualisierung = 4, Gueltigkeit = 5 };
enum class Feld { Keins, Name, WKN, CloseLink, DatumLink, ZeitLink, VolumeLink };

// Time source choices (`optZeitaufzeichnung`).
inline constexpr int ZeitAusSystem = 0, DatumUndZeitPerDDE = 1, NurZeitPerDDE = 2;

struct Eingaben {
    std::string TitelName, TitelWKN, TitelInfo, InitLink;
    int Zeitquelle = ZeitAusSystem;
    std::string DatumLink, ZeitLink, Verzoegerung = "0";
    std::string CloseLink, VolumeLink;
    bool UseVolume = false, GesamtUmsatz = false, NullUmsaetze = true;
    std::array<std::string, 4> Trennzeichen;  // decimal, thousands, date, time
    int AktualMethode = 0;
    std::string Pruefintervall = "60";
    double Startzeit = 0, Endzeit = 0;  // time of day (fraction of a day)
    // Close low and high, volume low and high, maximum change per tick (percent).
    std::array<std::string, 5> Grenze;
};

// A new title's entries: the separators last confirmed (settings
// "Einstellungen"), the window 00:00:00 to 23:59:59, the limits 0,001,
// 1000000, 0, 1000000000 and 10000.
Eingaben NeueEingaben();

// Which controls the choices enable.
struct Freigaben {
    bool DatumLink, ZeitLink, VolumeLink, Pruefintervall;
    std::string Datumlabel;
};
Freigaben Abhaengige(const Eingaben& e);

// The checks when the focus leaves a field: the message, or empty.
enum class Feldart { Grenze, Pruefintervall, Verzoegerung, Trennzeichen };
std::string PruefeFeld(Feldart art, const std::string& text);

struct Befund {
    bool gut = true;
    std::string meldung;  // why not
    int seite = -1;
    Feld fokus = Feld::Keins;
    std::string warnung;  // shown first, also when a later check fails
};

// The link texts the entries use (the init link is not checked); an
// apostrophe in one of them passes with a warning.
Befund CheckeDDEInfos(const Eingaben& e);

// OK's checks before any title is touched: name, WKN, links, limits and the
// maximum change. A limit that is no number raises "Typen unverträglich"
// (the focus check keeps it from coming this far).
Befund PruefeVorOk(const Eingaben& e);

// The entries that show a title (edit and duplicate).
Eingaben SetzeEinstellungen(const clDDETitelObjekt& t);
// Writes the entries into the title in the dialog's order and stores the
// four separators as the next new title's; an empty init link is stored as
// the number 1 (no init link). A number field that is no number raises
// "Typen unverträglich" with the fields before it already written.
void UebertrageTitelEinstellungen(const Eingaben& e, clDDETitelObjekt& t);

// OK after its checks (their messages shown here): for a new title (`tag`
// empty) or the edited one (`tag` its WKN) it reconnects, moves the tick file
// along with the WKN, updates the collection and the link registry. A WKN
// change onto an existing tick file, and an edit of a title whose activation
// waits, are refused before anything changes; an edited active title whose
// re-activation fails and is not kept gets its settings, links, activation and
// row back, as after a run-time error (which is raised on). While OK waits the
// edited title is saved as it was before; when the program ends meanwhile OK
// does nothing more. `fertig`: the dialog may close with `wkn` as its Tag.
// What an edit or a deletion of a title whose activation waits for its
// server is refused with.
inline constexpr const char* TitelWirdAktiviert =
    "Der Titel wird gerade aktiviert. Warten Sie bitte, bis die Aktivierung abgeschlossen ist, und versuchen Sie es "
    "dann erneut.";

struct OkErgebnis {
    bool fertig = false;
    std::string wkn;
    int seite = -1;
    Feld fokus = Feld::Keins;
};
OkErgebnis Okay(const Eingaben& e, const std::string& tag);

// The link test: checks the links, pauses the edited title when it is
// active (after asking), connects a temporary title of no row and no
// registry entry with the entries, tells the result and lets it go; the
// paused title then starts again, records as before and marks its own row,
// also after a run-time error (which is raised on). While paused it is saved
// as it was; when the program ends meanwhile the test says nothing more. A
// failed check comes back for the dialog to show its page and field.
Befund Linktest(const Eingaben& e, const std::string& tag);

// What the TWS assistant sets: its three links, volumes with zero volumes,
// the system clock, no differences, "." as decimal and no thousands
// separator. Everything else stays.
void SetzeTWSVorgaben(Eingaben& e, const IBAssistent::Links& links);

}  // namespace vqx::dde::Titeleingabe
