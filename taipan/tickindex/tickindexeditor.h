#pragma once
// The tick-index editor "Tick-Indizes bearbeiten" without its widgets: the
// list of indices and the member rows of the chosen one, creating and
// deleting indices, adding members through the title selection and removing
// them. Every change goes into Tickindexsammlung at once; closing saves
// "DIVO_Tickindizes.Dat". The window (frmTickIndizesBearbeiten) shows this
// state and forwards its events.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vqx::TaiPanRTModul {

// One member row: a chosen title as the title selection shows it.
struct TickIndexZeile {
    std::int32_t SymbolNr = 0;
    std::string Name;
    std::string WKN;
    std::string Börsenplatz;
};

// What the editor needs of the program.
struct TickIndexEditorDienste {
    // The title selection in choose-only mode: the chosen rows, nullopt when cancelled.
    std::function<std::optional<std::vector<TickIndexZeile>>()> WaehleTitel;
    // The input box: the answer, empty on cancel.
    std::function<std::string(const std::string& vorgabe)> FrageName;
    // The program's help.
    std::function<void()> Hilfe;
};

class TickIndizesEditor {
public:
    explicit TickIndizesEditor(TickIndexEditorDienste dienste);

    std::vector<std::string> Indizes;  // LIndizes, in collection order
    int Gewaehlt = -1;                 // its chosen entry, -1: none
    std::vector<TickIndexZeile> Zeilen;  // LTitelliste
    bool IndexLoeschenAktiv = false;
    bool TitelLoeschenAktiv = false;
    bool TitelZufuegenAktiv = false;  // only with a title selection to choose from
    std::string Tag;

    std::string AnzahlText() const;  // TitelAnzahllabel

    void Laden();
    void WaehleIndex(int position);  // LIndizes click
    void NeuerIndex();               // btnIndexNeu
    void LoescheIndex();             // btnIndexLöschen, after its question
    void FuegeTitelZu();             // btnTitelZufügen
    // btnTitelLöschen: the rows marked (positions in Zeilen), after its question.
    void LoescheTitel(const std::vector<int>& markiert);
    // "Schließen" and the close box: saves the definitions.
    void Schliessen();
    void Hilfe();

private:
    void zeigeIndex();
    void UebernehmeTitelliste();
    TickIndexEditorDienste d_;
};

}  // namespace vqx::TaiPanRTModul
