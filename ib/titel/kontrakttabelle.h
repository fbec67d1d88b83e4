#pragma once
// The contract table "Kontrakte tabellarisch verwalten" apart from its window:
// every rec_ib title as one row of the parameter grid, the defaults and filter
// rows, filtering, the defaults taken over, deactivation, removal from the
// view, discarding, the close question, saving edited rows into their titles
// and new titles from edited rows.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ib/kern/titelobjekt.h"
#include "ib/titel/parameterliste.h"
#include "recorder/titelbestand.h"

namespace vqx::titel {

// The grid's columns (1-based).
namespace kspalte {
inline constexpr int Marke = 1, Titel = 2, Aktiv = 3, Katalog = 4, Symbol = 5, Boerse = 6, Typ = 7, Monat = 8,
                     Jahr = 9, Multiplikator = 10, Basispreis = 11, Ausuebung = 12, Waehrung = 13, Prioritaet = 14;
inline constexpr int Anzahl = 14;
}  // namespace kspalte

// The settings section of the table (filter text, placement, widths).
inline constexpr const char* TabellenSektion = "VQXTitelEditTabelle";

// The exchange list of the table (38 entries).
std::vector<QString> ErmittleBoersenliste();
// The priority texts of the levels -5 to 5 (position = level + 5).
std::vector<QString> Prioritaetsliste();

// What the new-titles dialog decided.
struct NeueTitelWahl {
    bool originalOrdner = true;
    std::string ordner;   // as typed
    int aktivieren = 2;   // 0 none, 1 trade prices, 2 all price kinds
};

// Adds the new titles as the dialog's OK does: catalogue (a typed subfolder
// cleaned; refused with a message when empty or a name of dots), recording,
// next id, subscription when connected and active. Returns false (nothing
// added) when the subfolder was refused. `neuerKatalog` gets each catalogue
// that was added.
bool NeueTitelAufnehmen(const std::vector<std::shared_ptr<clTitelobjekt>>& titel, const NeueTitelWahl& wahl,
                        const std::function<void(const std::string&)>& neuerKatalog = {});

class Kontrakttabelle {
public:
    Kontrakttabelle(Parameterliste& liste, Titelbestand& bestand);

    // Building.
    void InitTitelListe();
    void TiteltabelleAufbauen();
    void FillFilterComboBoxes();
    void FilterRows();
    void KillFilter();
    // The filter row's 14 values joined by TAB, and back (fewer parts: ignored).
    std::string Filtertext() const;
    void SetzeFiltertext(const std::string& text);

    // Buttons. Each shows its own messages and questions.
    void VorgabenÜbernehmen(bool AlleSpalten, bool ueberschreiben, bool leerLoeschen);
    void Deaktivieren();
    // True when no row is left and the dialog is to close.
    bool Entfernen();
    void Verwerfen();
    // The close question; true when the dialog may close.
    bool DarfSchliessen();
    // "&Speichern": true when saved (the title list written).
    bool Datenspeichern();
    bool SpeichereGeaenderteZeilen();
    void TitelNeuErstellen();

    // Reads row `zeile` into the title's contract fields; appends warnings.
    // An empty priority cell leaves the title's priority. A strike that is
    // no number raises Laufzeitfehler 13.
    void UebernehmeZeileInTitel(clTitelobjekt& t, int zeile, std::vector<std::string>& warnungen) const;

    // The new-titles dialog: shown with the titles and their names; true
    // after OK (the titles were added).
    std::function<bool(const std::vector<std::shared_ptr<clTitelobjekt>>& titel)> ZeigeNeueTitel;
    // Gives the grid the keyboard focus.
    std::function<void()> FokusAufGitter;

private:
    void fuelleZeile(int zeile, clTitelobjekt& t, int abSpalte);
    std::shared_ptr<clTitelobjekt> titelDerZeile(int zeile) const;
    void zeigeZeile(int zeile);
    bool pruefeNeueTitel();

    Parameterliste& l_;
    Titelbestand& bestand_;
};

}  // namespace vqx::titel
