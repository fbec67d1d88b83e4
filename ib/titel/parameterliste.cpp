/*
 * Keeps an editable grid in memory (columns, title rows, a defaults row and a filter row) and
 * decides what an edit, key or click does, while callbacks do the painting. Values come from the
 * host through SetValue or from the view through BenutzerAenderung and Tastendruck; these compare
 * old and new and mark a title row when a cell differs. Marking also locks the filter row until
 * the host makes it editable again. Display positions index angezeigt_, which Refresh rebuilds
 * from the rows' visibility, so they hold until the next Refresh. Columns must exist before stored
 * widths are read, since widths are applied by position.
 */
#include "ib/titel/parameterliste.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "platform/deutsch.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"

namespace vqx::titel {

namespace {
// The edit mark is one blank stored as the value of a row's first cell. It must stay different
// from the empty text, which stands for an unedited row.
const QString Markiert = QStringLiteral(" ");
// Tag of the filter row while its lock warning is still due.
const QString Warne = QStringLiteral("Warne");

}  // namespace

// Goes by the stored type, not the content: the integer 5 is a number, the text "5" is not.
bool IstZahl(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

namespace {
bool traegtMarke(const Zeile& z) { return !z.zellen.empty() && z.zellen[0].wert.toString() == Markiert; }

// The clipboard text up to its first line break.
QString ersteZeile(const QString& text) {
    // Text copied from a spreadsheet cell often ends in a line break, so "12\r\n" becomes "12".
    // Text that starts with a break gives an empty string.
    const auto ende = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return ende < 0 ? text : text.left(ende);
}
}  // namespace

QString Werttext(const QVariant& v) {
    if (IstZahl(v)) return QString::fromStdString(zahlText(v.toDouble()));
    return v.toString();
}

// With one number and one text the number is put into German form first, so 12.5 equals the text
// "12,5" but not "12.5". Edits are detected with this, so retyping the shown number does not mark
// the row.
bool gleicheWerte(const QVariant& a, const QVariant& b) {
    if (IstZahl(a) && IstZahl(b)) return a.toDouble() == b.toDouble();
    return Werttext(a) == Werttext(b);
}

// ---- Columns and rows ----------------------------------------------------------

void Parameterliste::AddColumn(const QString& ColumnHeader, int Breite, bool BreiteEinstellbar, bool Editierbar) {
    Spalte s;
    s.titel = ColumnHeader;
    s.breite = Breite;
    s.breiteEinstellbar = BreiteEinstellbar;
    s.editierbar = Editierbar;
    // Continues from the last column's index: after 0 and 1 the next column gets 2.
    s.index = spalten_.empty() ? 0 : spalten_.back().index + 1;
    spalten_.push_back(std::move(s));
    // Existing rows grow along with the columns. SetValue and Value check against the column count
    // and then index the row's cells, so the two sizes must stay equal.
    for (auto& z : zeilen_) z.zellen.emplace_back();
    if (kopfGezeigt_) kopf_.zellen.emplace_back().tag = QStringLiteral("Header");
    if (fussGezeigt_) fuss_.zellen.emplace_back().tag = QStringLiteral("Footer");
    Refresh();
}

void Parameterliste::AddDropdownBox(int ColIndex, const std::vector<QString>& Auswahl, bool BeschränkeEingaben) {
    // Replaces a list the column already had; a column number out of range is ignored.
    if (Spalte* s = SpalteNr(ColIndex)) s->liste = Auswahlliste{Auswahl, BeschränkeEingaben};
}

void Parameterliste::AddFooterRow(bool Editable) {
    // Starts from a fresh row, so a second call drops the filter values, the cells' own lists and
    // the warning tag.
    fuss_ = Zeile{};
    fuss_.zellen.resize(spalten_.size());
    for (auto& c : fuss_.zellen) c.tag = QStringLiteral("Footer");
    fussGezeigt_ = true;
    fussEditierbar_ = Editable;
    neuaufbau();
}

void Parameterliste::AddHeaderRow(bool Editable) {
    kopf_ = Zeile{};
    kopf_.zellen.resize(spalten_.size());
    for (auto& c : kopf_.zellen) c.tag = QStringLiteral("Header");
    kopfGezeigt_ = true;
    kopfEditierbar_ = Editable;
    neuaufbau();
}

// Does not call Refresh, so many rows can be added in one go. Until Refresh runs, the new row is
// missing from angezeigt_ and cannot be displayed, selected or reached by the cursor.
void Parameterliste::AddRow(int CheckboxSpalte) {
    Zeile z;
    z.zellen.resize(spalten_.size());
    if (CheckboxSpalte > 0 && CheckboxSpalte <= ColCount()) z.zellen[static_cast<std::size_t>(CheckboxSpalte - 1)].hatCheckbox = true;
    zeilen_.push_back(std::move(z));
}

// The pointer leads into the row vector: adding or removing rows can invalidate it, so do not keep
// it across such calls.
Zeile* Parameterliste::Datensatz(int Row) {
    if (Row < 1 || Row > RowCount()) return nullptr;
    return &zeilen_[static_cast<std::size_t>(Row - 1)];
}

const Zeile* Parameterliste::Datensatz(int Row) const { return const_cast<Parameterliste*>(this)->Datensatz(Row); }

Spalte* Parameterliste::SpalteNr(int Col) {
    if (Col < 1 || Col > ColCount()) return nullptr;
    return &spalten_[static_cast<std::size_t>(Col - 1)];
}

const Spalte* Parameterliste::SpalteNr(int Col) const { return const_cast<Parameterliste*>(this)->SpalteNr(Col); }

void Parameterliste::EntferneAlleZeilen() {
    zeilen_.clear();
    Refresh();
}

void Parameterliste::EntferneDatensatz(int Row) {
    if (!Datensatz(Row)) return;
    // Later records move up by one number, so a caller removing several should start with the
    // highest.
    zeilen_.erase(zeilen_.begin() + (Row - 1));
    Refresh();
}

// With three records of which the second is hidden, angezeigt_ becomes 1, 3. Call this after
// changing the visibility of rows directly.
void Parameterliste::Refresh() {
    angezeigt_.clear();
    for (int i = 0; i < RowCount(); ++i)
        if (zeilen_[static_cast<std::size_t>(i)].sichtbar) angezeigt_.push_back(i + 1);
    // If the list got shorter, the cursor moves to the last displayed row, or to 0 when none is
    // left. In the defaults and filter rows the position is not used to find the cell, so it stays
    // as it is.
    if (aktBereich_ == Bereich::Titel && aktZeile_ >= static_cast<int>(angezeigt_.size()))
        aktZeile_ = std::max(0, static_cast<int>(angezeigt_.size()) - 1);
    neuaufbau();
}

void Parameterliste::neuaufbau() const {
    if (Neuaufbau) Neuaufbau();
}

void Parameterliste::Neuzeichnen() const {
    if (Zeichnen) Zeichnen();
}

// ---- Edit marks ------------------------------------------------------------------

bool Parameterliste::HasChanged() const {
    return std::any_of(zeilen_.begin(), zeilen_.end(), traegtMarke);
}

void Parameterliste::SetHasChanged(bool NewValue) {
    // Passing true does nothing, as a mark belongs to a particular row. Passing false clears the
    // marks but leaves the filter row's lock and the checkbox states alone.
    if (NewValue) return;
    for (auto& z : zeilen_)
        if (!z.zellen.empty()) z.zellen[0].wert = QString();
}

bool Parameterliste::IsRowChecked(int Zeile) const {
    const auto* z = Datensatz(Zeile);
    return z && traegtMarke(*z);
}

void Parameterliste::LöscheAlleCheckboxen() {
    for (auto& z : zeilen_) {
        if (z.zellen.empty()) continue;
        // The first cell's value doubles as the edit mark, so clearing the boxes also makes the
        // rows count as unedited.
        z.zellen[0].checked = false;
        z.zellen[0].wert = QString();
    }
}

// Besides marking the row, this locks the filter row and makes its warning due again. Clearing the
// marks later does not undo the lock; the host does that with SetzeFusszeileEditierbar.
void Parameterliste::markiere(Zeile& z) {
    if (!z.zellen.empty()) z.zellen[0].wert = Markiert;
    fussEditierbar_ = false;
    fuss_.tag = Warne;
}

void Parameterliste::LöscheAktuelleZeile() {
    if (aktBereich_ == Bereich::Kopf) return;
    // Runs from the highest record number down, because each removal shifts the records behind it.
    // With 2 and 5 selected, 5 goes first and 2 still names the right row. Selected rows that are
    // hidden stay.
    for (auto it = angezeigt_.rbegin(); it != angezeigt_.rend(); ++it)
        if (zeilen_[static_cast<std::size_t>(*it - 1)].ausgewaehlt) zeilen_.erase(zeilen_.begin() + (*it - 1));
    Refresh();
}

// ---- Values ------------------------------------------------------------------------

void Parameterliste::SetValue(int Col, int Row, const QVariant& NewValue) {
    Zeile* z = Datensatz(Row);
    if (!z || Col < 1 || Col > ColCount()) return;
    Zelle& c = z->zellen[static_cast<std::size_t>(Col - 1)];
    // The comparison has to come before the assignment below. Column 1 is left out because it
    // holds the mark itself. Filling a new row with values through this method marks it too, so a
    // host that loads rows has to clear the marks and the lock afterwards.
    if (Col > 1 && !gleicheWerte(c.wert, NewValue)) markiere(*z);
    c.wert = NewValue;
}

QVariant Parameterliste::Value(int Col, int Row) const {
    const Zeile* z = Datensatz(Row);
    if (!z || Col < 1 || Col > ColCount()) return {};
    return z->zellen[static_cast<std::size_t>(Col - 1)].wert;
}

void Parameterliste::SetValueTag(int Col, int Row, const QVariant& NewValue) {
    Zeile* z = Datensatz(Row);
    if (!z || Col < 1 || Col > ColCount()) return;
    z->zellen[static_cast<std::size_t>(Col - 1)].tag = NewValue;
}

QVariant Parameterliste::ValueTag(int Col, int Row) const {
    const Zeile* z = Datensatz(Row);
    if (!z || Col < 1 || Col > ColCount()) return {};
    return z->zellen[static_cast<std::size_t>(Col - 1)].tag;
}

// ---- Selection and cursor ------------------------------------------------------------

std::vector<int> Parameterliste::AusgewaehlteZeilen() const {
    std::vector<int> r;
    for (int n : angezeigt_)
        if (zeilen_[static_cast<std::size_t>(n - 1)].ausgewaehlt) r.push_back(n);
    return r;
}

void Parameterliste::SetzeAuswahl(const std::vector<int>& anzeigeZeilen) {
    // Hidden rows are deselected too, so an old selection does not come back when the filter shows
    // them again.
    for (auto& z : zeilen_) z.ausgewaehlt = false;
    for (int i : anzeigeZeilen)
        if (i >= 0 && i < static_cast<int>(angezeigt_.size()))
            zeilen_[static_cast<std::size_t>(angezeigt_[static_cast<std::size_t>(i)] - 1)].ausgewaehlt = true;
}

void Parameterliste::SetzeCursor(int Row, int Col) {
    Zeile* z = Datensatz(Row);
    if (!z) return;
    // The cursor is a position in angezeigt_, so a row hidden by the filter has to be shown before
    // it can be looked up there.
    if (!z->sichtbar) {
        z->sichtbar = true;
        Refresh();
    }
    const auto it = std::find(angezeigt_.begin(), angezeigt_.end(), Row);
    aktBereich_ = Bereich::Titel;
    aktZeile_ = static_cast<int>(it - angezeigt_.begin());
    // Turns the 1-based column into a 0-based one within the grid: with 14 columns, 20 becomes 13
    // and 0 becomes 0.
    aktSpalte_ = std::clamp(Col - 1, 0, std::max(0, ColCount() - 1));
    SetzeAuswahl({aktZeile_});
    neuaufbau();
}

// ---- What the view passes on ---------------------------------------------------------

Zeile* Parameterliste::zeileBei(Bereich b, int anzeigeZeile) {
    switch (b) {
        case Bereich::Kopf: return kopfGezeigt_ ? &kopf_ : nullptr;
        case Bereich::Fuss: return fussGezeigt_ ? &fuss_ : nullptr;
        case Bereich::Titel:
            if (anzeigeZeile < 0 || anzeigeZeile >= static_cast<int>(angezeigt_.size())) return nullptr;
            return Datensatz(angezeigt_[static_cast<std::size_t>(anzeigeZeile)]);
    }
    return nullptr;
}

const Zeile* Parameterliste::zeileBei(Bereich b, int anzeigeZeile) const {
    return const_cast<Parameterliste*>(this)->zeileBei(b, anzeigeZeile);
}

Zelle* Parameterliste::zelleBei(Bereich b, int anzeigeZeile, int spalte) {
    Zeile* z = zeileBei(b, anzeigeZeile);
    if (!z || spalte < 0 || spalte >= static_cast<int>(z->zellen.size())) return nullptr;
    return &z->zellen[static_cast<std::size_t>(spalte)];
}

const Zelle* Parameterliste::ZelleBei(Bereich b, int anzeigeZeile, int spalte) const {
    return const_cast<Parameterliste*>(this)->zelleBei(b, anzeigeZeile, spalte);
}

// Cell, column and row kind must all agree. The lock set by markiere affects the filter row alone;
// title rows stay editable while edits are unsaved.
bool Parameterliste::Editierbar(Bereich b, int anzeigeZeile, int spalte) const {
    const Zelle* c = ZelleBei(b, anzeigeZeile, spalte);
    if (!c || !c->editierbar || !spalten_[static_cast<std::size_t>(spalte)].editierbar) return false;
    if (b == Bereich::Kopf) return kopfEditierbar_;
    if (b == Bereich::Fuss) return fussEditierbar_;
    return true;
}

const Auswahlliste* Parameterliste::Liste(Bereich b, int anzeigeZeile, int spalte) const {
    const Zelle* c = ZelleBei(b, anzeigeZeile, spalte);
    if (!c) return nullptr;
    if (c->liste) return &*c->liste;
    const auto& s = spalten_[static_cast<std::size_t>(spalte)];
    return s.liste ? &*s.liste : nullptr;
}

QString Parameterliste::Anzeigetext(Bereich b, int anzeigeZeile, int spalte) const {
    const Zelle* c = ZelleBei(b, anzeigeZeile, spalte);
    // The first column shows no text because its value is the edit mark, which Aussehen turns into
    // an icon.
    if (!c || spalte == 0) return {};
    if (const Auswahlliste* l = Liste(b, anzeigeZeile, spalte); l && l->beschraenkt) {
        bool ok = false;
        // Position 1 shows the list's second entry. An empty cell fails the conversion and stays
        // blank instead of showing entry 0; a position outside the list is shown as its plain
        // value.
        const int i = c->wert.toInt(&ok);
        if (ok && i >= 0 && i < static_cast<int>(l->texte.size())) return l->texte[static_cast<std::size_t>(i)];
    }
    return Werttext(c->wert);
}

void Parameterliste::BenutzerAenderung(Bereich b, int anzeigeZeile, int spalte, const QVariant& wert) {
    Zelle* c = zelleBei(b, anzeigeZeile, spalte);
    // An editor that closes on the value it opened with changes nothing.
    if (!c || gleicheWerte(c->wert, wert)) return;
    // Stored before the callbacks run, so that FilterUpdate already finds the new filter value.
    c->wert = wert;
    switch (b) {
        case Bereich::Fuss:
            if (FilterUpdate) FilterUpdate();
            return;
        case Bereich::Kopf:
            Neuzeichnen();
            return;
        case Bereich::Titel:
            if (spalte >= 1) markiere(*zeileBei(b, anzeigeZeile));
            Neuzeichnen();
            return;
    }
}

void Parameterliste::Fokus(Bereich b, int anzeigeZeile, int spalte) {
    aktSpalte_ = spalte;
    aktBereich_ = b;
    // The defaults row counts as -1 and the filter row as one past the last title row: with 5 rows
    // displayed it is 5, and CurrentRow reports 6.
    aktZeile_ = b == Bereich::Kopf ? -1 : (b == Bereich::Fuss ? static_cast<int>(angezeigt_.size()) : anzeigeZeile);
}

void Parameterliste::AuswahlGeaendert() {
    // The message below can itself cause a selection change; the flag makes such a nested call
    // return at once.
    if (imAuswahlwechsel_) return;
    imAuswahlwechsel_ = true;
    if (aktBereich_ == Bereich::Fuss && !fussEditierbar_ && fuss_.tag.toString() == Warne) {
        ZeigeMeldung(Warnung);
        // Clearing the tag keeps the warning from repeating on each move within the locked filter
        // row. The next edit sets it again.
        fuss_.tag = QString();
    }
    imAuswahlwechsel_ = false;
}

void Parameterliste::ZellknopfGeklickt(int spalte) {
    if (spalte != 1) return;
    if (KillFilter) KillFilter();
    // Makes the warning due again; it appears only if the filter row is also locked when the
    // cursor gets there.
    fuss_.tag = Warne;
}

void Parameterliste::CheckboxGeklickt(Bereich b, int anzeigeZeile, int spalte, bool jetztAn) {
    Zelle* c = zelleBei(b, anzeigeZeile, spalte);
    if (!c) return;
    // A cell that already carries a value, such as the edit mark, stays ticked even when the click
    // would untick it.
    if (!c->wert.toString().isEmpty()) {
        c->checked = true;
    } else {
        c->checked = jetztAn;
        c->wert = jetztAn ? Markiert : QString();
    }
    Neuzeichnen();
}

Zelle* Parameterliste::aktuelleZelle() {
    return zelleBei(aktBereich_, aktZeile_, aktSpalte_);
}

bool Parameterliste::aktuelleZelleEditierbar() const { return Editierbar(aktBereich_, aktZeile_, aktSpalte_); }

bool Parameterliste::Tastendruck(Taste t, Umschalt u) {
    if (t == Taste::Links) {
        if (aktSpalte_ < 1) return false;
        const int links = aktSpalte_ - 1;
        // In title rows the column's setting alone decides; in the defaults and filter rows the
        // cell and the row must be editable too. A blocked neighbour stops the move and is not
        // skipped.
        const bool geht = aktBereich_ == Bereich::Titel ? spalten_[static_cast<std::size_t>(links)].editierbar
                                                         : Editierbar(aktBereich_, aktZeile_, links);
        if (geht) aktSpalte_ = links;
        return geht;
    }
    Zelle* c = aktuelleZelle();
    if (!c) return false;
    // Ctrl+Insert copies and is tested before pasting, so Ctrl+Shift+Insert copies as well. The
    // copy is the displayed text, so an entry of a restricted list can be pasted back by its
    // wording.
    if (t == Taste::Einfuegen && u.strg) {
        // Copying reads the cell, whatever row it lies in; the defaults row copies nothing.
        if (aktBereich_ != Bereich::Kopf && SchreibeZwischenablage) SchreibeZwischenablage(Anzeigetext(aktBereich_, aktZeile_, aktSpalte_));
        return false;
    }
    QVariant neu;
    if (t == Taste::Einfuegen) {
        if (!u.shift || u.alt) return false;
        const QString text = ersteZeile(LeseZwischenablage ? LeseZwischenablage() : QString());
        neu = text;
        // A restricted column keeps positions: the text must be one of its entries.
        if (const Auswahlliste* l = Liste(aktBereich_, aktZeile_, aktSpalte_); l && l->beschraenkt) {
            // The match is exact, including case. Pasting the text of the third entry stores 2;
            // unknown text leaves the cell unchanged.
            const auto it = std::find(l->texte.begin(), l->texte.end(), text);
            if (it == l->texte.end()) return false;
            neu = static_cast<int>(it - l->texte.begin());
        }
    } else {
        // Delete stores an empty text, in restricted columns too, where 0 would select the first
        // entry.
        neu = QString();
    }
    // Paste and delete change only a cell the user could edit; in the filter
    // row they change the filter cell and filter anew.
    if (!aktuelleZelleEditierbar()) return false;
    if (gleicheWerte(c->wert, neu)) return false;
    c->wert = neu;
    switch (aktBereich_) {
        case Bereich::Kopf: break;
        case Bereich::Titel: markiere(*zeileBei(aktBereich_, aktZeile_)); break;
        case Bereich::Fuss:
            if (FilterUpdate) FilterUpdate();
            break;
    }
    Neuzeichnen();
    // False even after a change, because the result reports only a cursor move to the left.
    return false;
}

Zellbild Parameterliste::Aussehen(Bereich b, int anzeigeZeile, int spalte) const {
    Zellbild bild;
    const Zelle* c = ZelleBei(b, anzeigeZeile, spalte);
    if (!c) return bild;
    // The index is valid here because the cell was found and rows have as many cells as there are
    // columns.
    const bool spalteEditierbar = spalten_[static_cast<std::size_t>(spalte)].editierbar;
    if (!spalteEditierbar) {
        bild.hintergrund = NonEditBackColor;
        bild.schrift = NonEditForeColor;
    } else if (b == Bereich::Titel) {
        if (spalte == 0) bild.hintergrund = NonEditBackColor;
        // The columns from title to symbol look locked in title rows whatever Editierbar says; the
        // colours do not prevent editing.
        if (spalte >= 1 && spalte <= 4) {
            bild.hintergrund = NonEditBackColor;
            bild.schrift = NonEditForeColor;
        }
        if (spalte == 2) bild.icon = c->wert.toString() == QLatin1String("Ja") ? 4 : 3;
    } else if (!Editierbar(b, anzeigeZeile, spalte)) {
        bild.hintergrund = NonEditBackColor;
        // In a locked defaults or filter row the first cell's text takes the background colour and
        // is flagged as hidden, so its value does not show.
        bild.schrift = spalte == 0 ? NonEditBackColor : NonEditForeColor;
        bild.textVerborgen = spalte == 0;
    }
    if (spalte == 0) bild.icon = c->wert.toString() == Markiert ? 1 : 0;
    // A cell's own icon gives way to one chosen above, so it has no effect in the first column.
    if (c->icon >= 0 && bild.icon < 0) bild.icon = c->icon;
    return bild;
}

QString Parameterliste::Tooltip(Bereich b, int anzeigeZeile, int spalte) const {
    const Zelle* c = ZelleBei(b, anzeigeZeile, spalte);
    if (!c) return {};
    // Tested first, so the hint for the defaults row also covers its first column, where the texts
    // about the edit state would not fit.
    if (b == Bereich::Kopf)
        return QStringLiteral("In dieser Zeile können Sie Vorgaben eingeben, die Sie dann für alle Titel übernehmen können");
    if (spalte == 0)
        return c->wert.toString() == Markiert ? QStringLiteral("Dieser Titel wurde bearbeitet und noch nicht gespeichert")
                                              : QStringLiteral("Dieser Titel wurde noch nicht bearbeitet");
    return spalten_[static_cast<std::size_t>(spalte)].tooltip;
}

// ---- Column widths --------------------------------------------------------------------

std::string Parameterliste::Spaltenbreiten() const {
    std::string text;
    for (const auto& s : spalten_) text += std::to_string(s.breite) + ";";
    return text;
}

void Parameterliste::SetzeSpaltenbreiten(const std::string& text) {
    if (text.empty()) return;
    const QStringList teile = QString::fromStdString(text).split(QLatin1Char(';'));
    // Widths go by position: surplus parts are ignored, and columns without a part keep their
    // width.
    for (int i = 0; i < ColCount() && i < teile.size(); ++i) {
        const double w = zahlAmAnfang(teile[i].toStdString());
        // Both limits are exclusive and decimals are cut off. From "25;600;50;" the first and
        // third columns take 25 and 50, while the second keeps its width.
        if (w > 0 && w < 600) spalten_[static_cast<std::size_t>(i)].breite = static_cast<int>(w);
    }
}

void Parameterliste::SetzeBreite(int spalte, int breite) {
    if (spalte >= 0 && spalte < ColCount()) spalten_[static_cast<std::size_t>(spalte)].breite = breite;
}

void Parameterliste::LeseSpaltenbreiten(const std::string& Listenname) {
    // With Shift, Ctrl and Alt held the widths the host gave stay.
    if (UmschaltStrgAltGehalten && UmschaltStrgAltGehalten()) return;
    // With nothing stored the default is an empty text, which SetzeSpaltenbreiten ignores, so the
    // widths given to AddColumn remain.
    SetzeSpaltenbreiten(IBModul::LeseEinstellung(Einstellungsanwendung, Listenname, "Spalten", ""));
    neuaufbau();
}

void Parameterliste::SpeichereSpaltenbreiten(const std::string& Listenname) const {
    IBModul::SchreibeEinstellung(Einstellungsanwendung, Listenname, "Spalten", Spaltenbreiten());
}

}  // namespace vqx::titel
