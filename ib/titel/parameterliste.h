#pragma once
// The editable grid of title parameters behind PNWTitelParaEditListe, without
// widgets: columns, title rows (records) with their cells, the defaults row
// above and the filter row below them, the edit mark per row, the filter-row
// lock with its one-time warning, the keys, the cell appearance, tool tips
// and the stored column widths. The view only forwards what the user does
// and shows what this model says.
//
// Numbering: columns and records are 1-based in the public members (as the
// host uses them), column indices 0-based; a record keeps its number whether
// a filter shows or hides it; displayed rows are the records shown, 0-based.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vqx::titel {

// A colour as the settings and the originals keep it: R + G·256 + B·65536.
constexpr std::uint32_t RGB(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

// Where a cell lies: the defaults row, a title row or the filter row.
enum class Bereich { Kopf, Titel, Fuss };

// A drop-down list: each entry's data is its position. A restricted list
// keeps the position as the cell's value and shows the entry's text; a free
// one puts the chosen text into the cell.
struct Auswahlliste {
    std::vector<QString> texte;
    bool beschraenkt = false;
};

struct Spalte {
    QString titel;
    int breite = 0;
    bool breiteEinstellbar = true;
    bool editierbar = true;
    int index = 0;
    std::optional<Auswahlliste> liste;
    QString tooltip;
};

struct Zelle {
    QVariant wert;
    QVariant tag;
    bool editierbar = true;
    bool hatCheckbox = false;
    bool checked = false;
    int icon = -1;
    bool fett = false;
    // A list of this cell alone (the filter row's); before the column's.
    std::optional<Auswahlliste> liste;
    // A button inside the cell (the filter row's second column).
    bool hatKnopf = false;
    bool knopfAktiv = false;
    int knopfBild = 0;  // 0 plain, 1 filter active
};

struct Zeile {
    std::vector<Zelle> zellen;
    QVariant tag;
    bool sichtbar = true;
    bool ausgewaehlt = false;
};

// How a cell is drawn: colours where they differ from the grid's defaults.
struct Zellbild {
    std::optional<std::uint32_t> hintergrund;
    std::optional<std::uint32_t> schrift;
    int icon = -1;
    bool textVerborgen = false;
};

// Keys the grid passes on.
enum class Taste { Links, Einfuegen, Entfernen };
struct Umschalt {
    bool shift = false, strg = false, alt = false;
};

// A cell value as text: numbers the German way ("12,5"), else its text.
QString Werttext(const QVariant& v);
bool IstZahl(const QVariant& v);

// Two cell values compare as numbers when both are numbers, else as text
// (an empty value equals an empty text).
bool gleicheWerte(const QVariant& a, const QVariant& b);

class Parameterliste {
public:
    static constexpr const char* Einstellungsanwendung = "VQX";
    static constexpr const char* Warnung =
        "Sie müssen die vorgenommenen Änderungen zuerst speichern oder verwerfen, bevor Sie den Anzeigefilter "
        "ändern können.";

    std::uint32_t NonEditBackColor = RGB(235, 235, 235);
    std::uint32_t NonEditForeColor = 0;

    // ---- Public members of the control ----
    void AddColumn(const QString& ColumnHeader, int Breite, bool BreiteEinstellbar = true, bool Editierbar = true);
    void AddDropdownBox(int ColIndex, const std::vector<QString>& Auswahl, bool BeschränkeEingaben = false);
    void AddFooterRow(bool Editable = false);
    void AddHeaderRow(bool Editable = false);
    void AddRow(int CheckboxSpalte = 0);
    bool HasChanged() const;
    void SetHasChanged(bool NewValue);
    int CurrentCol() const { return aktSpalte_ + 1; }
    int CurrentRow() const { return aktZeile_ == -1 ? -1 : aktZeile_ + 1; }
    bool IsRowChecked(int Zeile) const;
    void LöscheAktuelleZeile();
    void LöscheAlleCheckboxen();
    void Refresh();
    int RowCount() const { return static_cast<int>(zeilen_.size()); }
    int ColCount() const { return static_cast<int>(spalten_.size()); }
    void SetValue(int Col, int Row, const QVariant& NewValue);
    QVariant Value(int Col, int Row) const;
    void SetValueTag(int Col, int Row, const QVariant& NewValue);
    QVariant ValueTag(int Col, int Row) const;
    void LeseSpaltenbreiten(const std::string& Listenname);
    void SpeichereSpaltenbreiten(const std::string& Listenname) const;

    // Events.
    std::function<void()> FilterUpdate;
    std::function<void()> KillFilter;

    // ---- What the host reaches through InternListe ----
    bool HatKopfzeile() const { return kopfGezeigt_; }
    bool HatFusszeile() const { return fussGezeigt_; }
    Zeile& Kopfzeile() { return kopf_; }
    Zeile& Fusszeile() { return fuss_; }
    const Zeile& Kopfzeile() const { return kopf_; }
    const Zeile& Fusszeile() const { return fuss_; }
    // Record `Row` (1-based); nullptr outside.
    Zeile* Datensatz(int Row);
    const Zeile* Datensatz(int Row) const;
    Spalte* SpalteNr(int Col);
    const Spalte* SpalteNr(int Col) const;
    // The filter-row lock: while edits are unsaved the filter row may not be edited.
    bool FusszeileEditierbar() const { return fussEditierbar_; }
    void SetzeFusszeileEditierbar(bool ja) { fussEditierbar_ = ja; }
    bool KopfzeileEditierbar() const { return kopfEditierbar_; }
    // Removes every title row.
    void EntferneAlleZeilen();
    // Removes record `Row` (1-based).
    void EntferneDatensatz(int Row);
    // Displayed rows as record numbers (1-based), in display order.
    const std::vector<int>& Angezeigt() const { return angezeigt_; }
    // The records of the selected displayed rows, in display order.
    std::vector<int> AusgewaehlteZeilen() const;
    // Selects exactly these displayed rows (0-based).
    void SetzeAuswahl(const std::vector<int>& anzeigeZeilen);
    // The grid cursor onto record `Row` in column `Col` (the row is shown).
    void SetzeCursor(int Row, int Col);
    // Where the cursor is.
    Bereich AktuellerBereich() const { return aktBereich_; }
    // Repaint request to the view (also after value changes).
    void Neuzeichnen() const;

    // ---- What the view passes on ----
    // The user changed a cell (the value is stored first).
    void BenutzerAenderung(Bereich b, int anzeigeZeile, int spalte, const QVariant& wert);
    // The cursor moved; `anzeigeZeile` counts displayed title rows.
    void Fokus(Bereich b, int anzeigeZeile, int spalte);
    void AuswahlGeaendert();
    void ZellknopfGeklickt(int spalte);
    void CheckboxGeklickt(Bereich b, int anzeigeZeile, int spalte, bool jetztAn);
    // A key on the grid; true when the cursor moved one cell to the left.
    bool Tastendruck(Taste t, Umschalt u);
    Zellbild Aussehen(Bereich b, int anzeigeZeile, int spalte) const;
    QString Tooltip(Bereich b, int anzeigeZeile, int spalte) const;
    // The cell's text as the grid shows it.
    QString Anzeigetext(Bereich b, int anzeigeZeile, int spalte) const;
    // The list a cell offers (its own, else its column's); nullptr for none.
    const Auswahlliste* Liste(Bereich b, int anzeigeZeile, int spalte) const;
    // Whether the user may edit that cell now.
    bool Editierbar(Bereich b, int anzeigeZeile, int spalte) const;
    const Zelle* ZelleBei(Bereich b, int anzeigeZeile, int spalte) const;

    // Hooks of the view: the clipboard, the held modifier keys, the repaint.
    std::function<QString()> LeseZwischenablage;
    std::function<void(const QString&)> SchreibeZwischenablage;
    std::function<bool()> UmschaltStrgAltGehalten;
    std::function<void()> Neuaufbau;  // rows, columns or visibility changed
    std::function<void()> Zeichnen;   // values or appearance changed

    // The width text stored under "Spalten" ("25;220;50;").
    std::string Spaltenbreiten() const;
    void SetzeSpaltenbreiten(const std::string& text);
    void SetzeBreite(int spalte, int breite);

private:
    Zelle* zelleBei(Bereich b, int anzeigeZeile, int spalte);
    Zeile* zeileBei(Bereich b, int anzeigeZeile);
    const Zeile* zeileBei(Bereich b, int anzeigeZeile) const;
    void markiere(Zeile& z);
    void neuaufbau() const;
    // The cell the keys address: the current cell of the current row.
    Zelle* aktuelleZelle();
    bool aktuelleZelleEditierbar() const;

    std::vector<Spalte> spalten_;
    std::vector<Zeile> zeilen_;
    std::vector<int> angezeigt_;
    Zeile kopf_, fuss_;
    bool kopfGezeigt_ = false, fussGezeigt_ = false;
    bool kopfEditierbar_ = false, fussEditierbar_ = false;
    int aktSpalte_ = 0;
    int aktZeile_ = 0;
    Bereich aktBereich_ = Bereich::Titel;
    bool imAuswahlwechsel_ = false;
};

}  // namespace vqx::titel
