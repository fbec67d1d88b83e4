#pragma once
// dirsetter's rules apart from its window: which edition keeps its data folder
// under which application name, the rows the window shows, what counts as a
// change, and saving.
//
// The contract with the editions: per-user settings area, the edition's
// application name, section "Optionen", key "Datenpfad"; the text is a folder
// path (picked folders end with "/"), and empty or missing means the folder
// "RealtimeData" in the edition's program folder. Nothing is moved or made on
// disk.
#include <array>
#include <string>
#include <vector>

namespace vqx::dirsetter {

struct Edition {
    const char* beschriftung;  // row label, "&" before the access key
    const char* anwendung;     // application name in the settings area
};

// The seven editions in the order of the window's rows (row index = index).
inline constexpr std::array<Edition, 7> Editionen{{
    {"&DDE", "rec_dde"},
    {"&Tai-Pan RT", "rec_taipan"},
    {"&BIS", "rec_bis"},
    {"&Zazuvur", "rec_zazuvur"},
    {"&IB", "rec_ib"},
    {"&Vodidaz", "rec_vodidaz"},
    {"&sino MX-PRO", "rec_dave"},
}};

inline constexpr int GemeinsameZeile = 10;
inline constexpr const char* DatenpfadSektion = "Optionen";
inline constexpr const char* DatenpfadSchluessel = "Datenpfad";

class Datenordner {
public:
    // Rows 0..6 from the settings area ("" where the key is missing); the
    // common row empty, the check box clear, nothing changed.
    void lade();

    // Row 0..6 or GemeinsameZeile.
    const std::string& text(int zeile) const;
    // A row's text changes only through a pick or a reset; a change of the
    // text counts as a change.
    void setzeText(int zeile, const std::string& text);
    // "Stand.": the row goes back to the default; counts as a change even
    // when it was empty.
    void setzeStandard(int zeile);

    bool gemeinsam() const { return gemeinsam_; }
    // A click of the check box counts as a change by itself.
    void setzeGemeinsam(bool an);

    bool Geaendert() const { return geaendert_; }

    // "Speichern": asks, writes the seven keys (the common row's text under
    // every application name when the box is set), then tells. False when
    // the user said No or a key could not be written (then the user is told
    // which ones and the changes still count as unsaved).
    bool speichere();

    // "Schließen" and the close box: true when the program may end (nothing
    // changed, or the user agrees to lose the changes).
    bool darfBeenden() const;

private:
    std::array<std::string, Editionen.size()> zeilen_;
    std::string gemeinsamerText_;
    bool gemeinsam_ = false;
    bool geaendert_ = false;
};

}  // namespace vqx::dirsetter
