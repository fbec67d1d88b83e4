/*
 * Edits the contract fields of many titles in one table and either writes them back or makes new
 * titles from them. A row carries its title's id in the tag and looks the title up when needed, so
 * edits stay in the cells until a save. A checked row counts as edited: saving and creating read
 * just those rows, through a copy that is tested for warnings and duplicates first. The header row
 * supplies defaults and the footer row the filters. The columns must be set up by InitTitelListe
 * before TiteltabelleAufbauen fills the rows.
 */
#include "ib/titel/kontrakttabelle.h"

#include <QStringList>
#include <algorithm>

#include "ib/kern/ibdateinamen.h"
#include "core/einstellungen/einstellungen.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/backfill/datenpflege.h"
#include "ib/titel/titelassistent.h"
#include "recorder/titelverwaltung.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "formulare/qtext.h"

namespace vqx::titel {

namespace {


// The title is passed non-const on purpose: TitelNeuErstellen empties Dateiname and then calls
// this while ignoring the result, for its effect on the title.
std::string basisname(clTitelobjekt& t) { return IBModul::ErmittleDateiname(t, IBModul::kursart::Basisname); }

// The title's own fields in a new object (the row is read over them).
std::shared_ptr<clTitelobjekt> kopie(const clTitelobjekt& quelle) {
    // The active flag is carried over separately from the parameter text. Callers change the copy,
    // so a row that is refused later leaves the original title as it was.
    auto t = std::make_shared<clTitelobjekt>();
    t->ReadAllPara(quelle.WriteAllPara());
    t->setzeAktiv(quelle.Aktiv());
    return t;
}

// Why `t` (base name `name`) cannot stand beside `x`: the same contract, else
// the same file name; empty when it can.
std::string doppelt(const clTitelobjekt& t, const std::string& name, clTitelobjekt& x) {
    // The contract is tested before the name, so a title that matches in both is reported as a
    // contract clash. Names that differ just in upper and lower case count as the same file.
    if (IBModul::VergleicheKontrakt(t, x))
        return "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden ('" + basisname(x) + "')!";
    if (gleichOhneFall(name, basisname(x)))
        return "Ein Titel mit diesem Dateinamen ist bereits vorhanden('" + basisname(x) + "')!";
    return {};
}

// Ascending order of the filter lists: numbers as numbers, texts as text.
bool kleiner(const QVariant& a, const QVariant& b) {
    // As numbers 9 comes before 10; as text "10" would come before "9". A pair with one non-number
    // is compared as text.
    if (IstZahl(a) && IstZahl(b)) return a.toDouble() < b.toDouble();
    return Werttext(a) < Werttext(b);
}

// Limit on the distinct values of one column, without the "(Alle)" entry: the 10001st value is
// still taken, the next one raises an error.
constexpr std::size_t FilterlisteHoechstens = 10001;

std::string warnungstext(const QVariant& titel, const std::vector<std::string>& w, const char* frage) {
    std::string text = "Warnungen für Titel '" + s(Werttext(titel)) + "':\r\n";
    for (const auto& x : w) text += x + "\r\n";
    return text + frage;
}

}  // namespace

std::vector<QString> ErmittleBoersenliste() {
    std::vector<QString> l;
    for (const char* b : {"ACE",      "AMEX",   "ARCA",   "BRUT",    "BTRADE", "CBOE",  "DTB",       "EBS",
                          "ECBOT",    "FWB",    "GLOBEX", "IBIS",    "IBSX",   "IDEAL", "IDEALPRO",  "IDEM",
                          "INSTINET", "ISE",    "ISLAND", "LIFFE",   "LSE",    "MATIF", "MONEP",     "NASDAQ",
                          "NQLX",     "NYMEX",  "NYSE",   "ONE",     "PHLX",   "PRIMEX", "PSE",      "SELECTNET",
                          "SNFE",     "SOFFEX", "SUPERSOES", "SWB",  "VIRTX",  "VWAP"})
        l.push_back(QString::fromLatin1(b));
    return l;
}

// Eleven entries for the levels -5 to 5, so the index is the level plus 5: level -5 is entry 0 and
// level 0 is entry 5. The table cells and the filter rely on this offset.
std::vector<QString> Prioritaetsliste() {
    std::vector<QString> l;
    for (int stufe = -5; stufe <= 5; ++stufe)
        l.push_back(q(IBModul::ErmittlePrioritaetsText(static_cast<std::int16_t>(stufe), false)));
    return l;
}

// Both callbacks capture this object, so the list must not call them after it is destroyed, and
// the list and the title store must outlive it.
Kontrakttabelle::Kontrakttabelle(Parameterliste& liste, Titelbestand& bestand) : l_(liste), bestand_(bestand) {
    l_.FilterUpdate = [this] { FilterRows(); };
    l_.KillFilter = [this] { KillFilter(); };
}

// ---- Building -----------------------------------------------------------------------

void Kontrakttabelle::InitTitelListe() {
    // Sets up columns, drop-down lists, header and footer once, before there are rows. Columns are
    // numbered from 1 while the cell vectors start at 0, so zellen.at(1) is column 2, the title
    // column.
    struct S {
        const char* titel;
        int breite;
    };
    const S spalten[kspalte::Anzahl] = {{"", 25},          {"Titel", 220},   {"Aktiv", 50},     {"Katalog", 100},
                                        {"Symbol", 60},    {"Börse", 70},    {"Typ", 50},       {"Monat", 50},
                                        {"Jahr", 60},      {"Multipl.", 50}, {"Basispreis", 50}, {"Ausübung", 70},
                                        {"Währung", 70},   {"BF-Priorität", 70}};
    for (int i = 0; i < kspalte::Anzahl; ++i)
        schritt([&] { l_.AddColumn(QString::fromUtf8(spalten[i].titel), spalten[i].breite, true, i >= 2); });
    schritt([&] {
        l_.AddDropdownBox(kspalte::Boerse, ErmittleBoersenliste());
        l_.AddDropdownBox(kspalte::Typ, {"FUT", "STK", "IND", "OPT", "CASH", "FOP"});
        std::vector<QString> monate;
        // Two digits, so that March is "03", the same form the month has when it is cut out of an
        // expiry such as "200603".
        for (int m = 1; m <= 12; ++m) monate.push_back(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
        l_.AddDropdownBox(kspalte::Monat, monate);
        // The current year and the three after it: in 2024 the list runs from 2024 to 2027.
        const int jahr = teileAusOle(oleJetzt()).jahr;
        std::vector<QString> jahre;
        for (int j = jahr; j < jahr + 4; ++j) jahre.push_back(QStringLiteral("%1").arg(j, 4, 10, QLatin1Char('0')));
        l_.AddDropdownBox(kspalte::Jahr, jahre);
        l_.AddDropdownBox(kspalte::Ausuebung, {"Call", "Put"});
        l_.AddDropdownBox(kspalte::Waehrung, {"USD", "EUR", "HKD", "CHF", "JPY", "GBP", "AUD"});
        l_.AddDropdownBox(kspalte::Prioritaet, Prioritaetsliste(), true);
    });
    schritt([&] {
        l_.AddHeaderRow(true);
        l_.AddFooterRow(true);
        Zelle& vorgaben = l_.Kopfzeile().zellen.at(1);
        vorgaben.wert = QStringLiteral("Vorgaben");
        vorgaben.fett = true;
        Zelle& filter = l_.Fusszeile().zellen.at(1);
        filter.wert = QStringLiteral("Filter");
        filter.fett = true;
        filter.hatKnopf = true;
        // The first five header cells (mark, title, active, catalogue, symbol) take no defaults,
        // in step with VorgabenÜbernehmen, which starts at the exchange column.
        for (int i = 0; i < 5; ++i) l_.Kopfzeile().zellen.at(static_cast<std::size_t>(i)).editierbar = false;
    });
    schritt([&] {
        // The loop also covers the priority column; its own text is set further down and has to
        // come after the loop to replace the general one.
        for (int c = 4; c <= kspalte::Anzahl; ++c) l_.SpalteNr(c)->tooltip = "Titeleinstellung: " + l_.SpalteNr(c)->titel;
        l_.SpalteNr(1)->tooltip = QStringLiteral("Titel mit Disketten-Symbol wurden bearbeitet und noch nicht gespeichert");
        l_.SpalteNr(2)->tooltip = QStringLiteral("Dateiname des Titels");
        l_.SpalteNr(3)->tooltip = QStringLiteral("Gibt an, ob die Datenaufzeichnung des Titels aktiviert ist");
        l_.SpalteNr(14)->tooltip = QStringLiteral("Backfill-Priorität des Titels");
    });
    l_.Refresh();
    schritt([&] { l_.LeseSpaltenbreiten(TabellenSektion); });
}

// Null when the row does not exist or its title has left the collection. Callers must check:
// switching off and discarding skip such a row, saving raises an error.
std::shared_ptr<clTitelobjekt> Kontrakttabelle::titelDerZeile(int zeile) const {
    const Zeile* z = l_.Datensatz(zeile);
    if (!z) return nullptr;
    return IBModul::Titelsammlung.finde(z->tag.toInt());
}

// Writes the title's values into the row from column abSpalte on and leaves earlier columns alone.
// A full build passes 1; Verwerfen passes the exchange column, so mark, title, active state,
// catalogue and symbol stay as shown.
void Kontrakttabelle::fuelleZeile(int zeile, clTitelobjekt& t, int abSpalte) {
    auto setze = [&](int spalte, const QVariant& wert) {
        if (spalte >= abSpalte) l_.SetValue(spalte, zeile, wert);
    };
    setze(kspalte::Marke, QString());
    setze(kspalte::Titel, q(basisname(t)));
    setze(kspalte::Aktiv, t.Aktiv() ? QStringLiteral("Ja") : QStringLiteral("Nein"));
    setze(kspalte::Katalog, q(t.Katalog));
    setze(kspalte::Symbol, q(t.Symbol));
    setze(kspalte::Boerse, q(t.Börsenplatz));
    setze(kspalte::Typ, q(t.Typ));
    const QString laufzeit = q(t.Laufzeit);
    // "200612" is split into month 12 and year 2006; a text of four characters or fewer leaves
    // both cells empty.
    setze(kspalte::Monat, laufzeit.size() > 4 ? laufzeit.mid(4) : QString());
    setze(kspalte::Jahr, laufzeit.size() > 4 ? laufzeit.left(4) : QString());
    setze(kspalte::Multiplikator, q(t.Multiplikator));
    setze(kspalte::Basispreis, t.Basispreis);
    setze(kspalte::Ausuebung, q(t.Ausübungsrecht));
    setze(kspalte::Waehrung, q(t.Währung));
    // The cell holds the list index, not the level: level -5 becomes 0 and level 2 becomes 7.
    // UebernehmeZeileInTitel subtracts the 5 again, so the two places must change together.
    setze(kspalte::Prioritaet, static_cast<int>(t.BackfillPrioritaet) + 5);
}

// Rebuilds the rows from the title collection, which drops unsaved edits. The filter lists are
// made from the cell values and the filter is applied to the rows, so both steps come after the
// filling.
void Kontrakttabelle::TiteltabelleAufbauen() {
    l_.EntferneAlleZeilen();
    for (const auto& t : IBModul::Titelsammlung.alle()) {
        l_.AddRow();
        const int zeile = l_.RowCount();
        fuelleZeile(zeile, *t, 1);
        // titelDerZeile finds the title by this tag; row numbers would not do, since removing a
        // row shifts the ones below it.
        l_.Datensatz(zeile)->tag = t->id;
        // These cells cannot be edited in the table, and saving accordingly does not write the
        // symbol back to the title.
        for (int c : {kspalte::Aktiv, kspalte::Katalog, kspalte::Symbol})
            l_.Datensatz(zeile)->zellen[static_cast<std::size_t>(c - 1)].editierbar = false;
    }
    // The rows were filled through SetValue, which can leave a row marked as edited, so the marks
    // are cleared once the filling is done.
    l_.LöscheAlleCheckboxen();
    l_.Refresh();
    l_.SetzeFusszeileEditierbar(true);
    FillFilterComboBoxes();
    FilterRows();
}

// Gives each footer cell from the active column on a list of the distinct, non-empty values in its
// column, in ascending order after "(Alle)". Hidden rows count too, so a set filter does not
// shorten the lists.
void Kontrakttabelle::FillFilterComboBoxes() {
    try {
        const auto prio = Prioritaetsliste();
        for (int c = kspalte::Aktiv; c <= kspalte::Anzahl; ++c) {
            Zelle& filter = l_.Fusszeile().zellen.at(static_cast<std::size_t>(c - 1));
            filter.editierbar = true;
            filter.liste = Auswahlliste{{QStringLiteral("(Alle)")}, false};
            std::vector<QVariant> werte;
            for (int r = 1; r <= l_.RowCount(); ++r) {
                QVariant v = l_.Value(c, r);
                if (Werttext(v).isEmpty()) continue;
                // The list shows the priority as text, so the index in the cell is translated
                // here; FilterRows translates the chosen text back. An index outside 0 to 10 is
                // listed as the bare number.
                if (c == kspalte::Prioritaet && IstZahl(v)) {
                    const int i = v.toInt();
                    if (i >= 0 && i < static_cast<int>(prio.size())) v = prio[static_cast<std::size_t>(i)];
                }
                if (std::any_of(werte.begin(), werte.end(), [&](const QVariant& w) { return gleicheWerte(w, v); }))
                    continue;
                if (werte.size() >= FilterlisteHoechstens)
                    throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
                // Inserting before the first larger value keeps the list sorted: 7 goes between 5
                // and 9, and a value with nothing larger after it goes to the end.
                auto pos = std::find_if(werte.begin(), werte.end(), [&](const QVariant& w) { return kleiner(v, w); });
                werte.insert(pos, v);
            }
            for (const auto& w : werte) filter.liste->texte.push_back(Werttext(w));
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Erstellen des Filters aufgetreten: " + Fehlertext(e));
    }
}

// A row stays visible when it meets the filter of every column, compared as whole text without
// regard to case. One mismatch hides it and ends the check of that row.
void Kontrakttabelle::FilterRows() {
    try {
        const auto prio = Prioritaetsliste();
        // Start with all rows visible, or rows hidden by the previous filter would stay hidden
        // after it is loosened.
        for (int r = 1; r <= l_.RowCount(); ++r) l_.Datensatz(r)->sichtbar = true;
        bool versteckt = false;
        for (int r = 1; r <= l_.RowCount(); ++r) {
            for (int c = kspalte::Aktiv; c <= kspalte::Anzahl; ++c) {
                Zelle& filter = l_.Fusszeile().zellen.at(static_cast<std::size_t>(c - 1));
                QString f = Werttext(filter.wert);
                if (f.isEmpty()) continue;
                // Choosing "(Alle)" empties the cell, and an empty cell filters nothing.
                if (f == QLatin1String("(Alle)")) {
                    filter.wert = QString();
                    continue;
                }
                if (c == kspalte::Prioritaet) {
                    // The footer holds the priority text but the cells hold the index: the text of
                    // level 0 becomes "5" before the comparison. A text that is not in the list is
                    // compared as it stands.
                    const auto it = std::find(prio.begin(), prio.end(), f);
                    if (it != prio.end()) f = QString::number(it - prio.begin());
                }
                if (Werttext(l_.Value(c, r)).toLower() != f.toLower()) {
                    l_.Datensatz(r)->sichtbar = false;
                    versteckt = true;
                    break;
                }
            }
        }
        Zelle& knopf = l_.Fusszeile().zellen.at(1);
        // The button follows what is hidden, not what is set: a filter that matches all rows
        // leaves it inactive.
        knopf.knopfAktiv = versteckt;
        knopf.knopfBild = versteckt ? 1 : 0;
        l_.Refresh();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Filtern von Titeln aufgetreten: " + Fehlertext(e));
    }
}

// Clears the filter cells and shows the rows without running FilterRows. The column count is
// checked because the cells are reached through unchecked indexing and the list may call this with
// fewer columns.
void Kontrakttabelle::KillFilter() {
    for (int r = 1; r <= l_.RowCount(); ++r) l_.Datensatz(r)->sichtbar = true;
    for (int c = kspalte::Aktiv; c <= kspalte::Anzahl && c <= l_.ColCount(); ++c)
        l_.Fusszeile().zellen[static_cast<std::size_t>(c - 1)].wert = QString();
    if (l_.ColCount() >= 2) {
        l_.Fusszeile().zellen[1].knopfAktiv = false;
        l_.Fusszeile().zellen[1].knopfBild = 0;
    }
    l_.Refresh();
}

// Joins all footer cells by tabs, empty ones and the "Filter" caption included, so that a part's
// position gives its column when SetzeFiltertext reads the text back.
std::string Kontrakttabelle::Filtertext() const {
    QStringList teile;
    for (const auto& z : l_.Fusszeile().zellen) teile << Werttext(z.wert);
    return s(teile.join(QLatin1Char('\t')));
}

void Kontrakttabelle::SetzeFiltertext(const std::string& text) {
    if (text.empty()) return;
    const QStringList teile = q(text).split(QLatin1Char('\t'));
    // A text with fewer parts than columns is ignored as a whole rather than applied halfway.
    // Empty parts survive the split, so 14 columns yield 14 parts even when no filter is set.
    if (teile.size() < l_.ColCount()) return;
    for (int c = 0; c < l_.ColCount(); ++c) l_.Fusszeile().zellen[static_cast<std::size_t>(c)].wert = teile[c];
    FilterRows();
}

// ---- Buttons ---------------------------------------------------------------------------

void Kontrakttabelle::VorgabenÜbernehmen(bool AlleSpalten, bool ueberschreiben, bool leerLoeschen) {
    // Copies the header defaults into the rows listed by Angezeigt, for one column or from the
    // exchange column to the last. Cells change in the table alone; the titles follow on saving.
    if (l_.RowCount() == 0) {
        ZeigeMeldung("Wählen Sie zunächst bitte Titel mit 'Zufügen..' aus.");
        return;
    }
    if (!AlleSpalten && l_.CurrentCol() < kspalte::Boerse) {
        ZeigeMeldung("Klicken Sie zunächst in der Tabelle in die Spalte (ab 'Börse'), die übernommen werden soll.");
        return;
    }
    try {
        const int von = AlleSpalten ? kspalte::Boerse : l_.CurrentCol();
        const int bis = AlleSpalten ? l_.ColCount() : l_.CurrentCol();
        for (int r : l_.Angezeigt()) {
            for (int c = von; c <= bis; ++c) {
                const QVariant roh = l_.Kopfzeile().zellen.at(static_cast<std::size_t>(c - 1)).wert;
                const QString d = Werttext(roh).trimmed();
                if (!d.isEmpty()) {
                    // Without ueberschreiben a default fills empty cells and leaves the others. A
                    // numeric default is passed on as it is, to keep its type, while text is
                    // passed trimmed.
                    if (ueberschreiben || Werttext(l_.Value(c, r)).isEmpty())
                        l_.SetValue(c, r, IstZahl(roh) ? roh : QVariant(d));
                } else if (leerLoeschen) {
                    // An empty default clears the cell even when ueberschreiben is off; the two
                    // switches work independently.
                    l_.SetValue(c, r, QString());
                }
            }
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Übertragen der Vorgaben aufgetreten: " + Fehlertext(e));
    }
    l_.Refresh();
}

void Kontrakttabelle::Deaktivieren() {
    const std::vector<int> zeilen = l_.AusgewaehlteZeilen();
    if (zeilen.empty()) {
        ZeigeMeldung("Markieren Sie zunächst bitte die Titel, die deaktiviert werden sollen.");
        return;
    }
    if (ZeigeMeldung("Sollen die in der Liste markierten Titel für die Datenaufzeichnung deaktiviert werden?",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return;
    try {
        std::vector<std::int32_t> ids;
        std::vector<int> zeileVonId;
        // Runs parallel to ids: the callback gets an id, finds its position there and takes the
        // row at the same position. Both lists must grow together, after the skip for missing and
        // inactive titles.
        for (int r : zeilen) {
            auto t = titelDerZeile(r);
            if (!t || !t->Aktiv()) continue;
            ids.push_back(t->id);
            zeileVonId.push_back(r);
        }
        // Paced as the title manager's switching; a failed cancellation
        // (no connection) still leaves the title switched off.
        SchalteAufzeichnung(bestand_, ids, false, false, [&](std::int32_t id, int) {
            const auto it = std::find(ids.begin(), ids.end(), id);
            const int r = zeileVonId[static_cast<std::size_t>(it - ids.begin())];
            // Writing the cell can mark the row as edited. The mark is therefore taken back unless
            // it was there before, in which case the row has unsaved edits that the next save must
            // still find.
            const bool warMarkiert = l_.IsRowChecked(r);
            l_.SetValue(kspalte::Aktiv, r, QStringLiteral("Nein"));
            if (!warMarkiert) l_.SetValue(kspalte::Marke, r, QString());
        });
        // Every switched title is saved, also when its cancellation could not go out.
        if (!ids.empty()) bestand_.Speichere();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Deaktivieren von Titeln aufgetreten: " + Fehlertext(e));
    }
    l_.Neuzeichnen();
}

// Takes rows out of the table while the titles stay in the collection. True tells the caller to
// close the dialog because no rows are left.
bool Kontrakttabelle::Entfernen() {
    const std::vector<int> zeilen = l_.AusgewaehlteZeilen();
    if (zeilen.empty()) {
        ZeigeMeldung("Markieren Sie zunächst bitte die Titel, die entfernt werden sollen.");
        return false;
    }
    if (ZeigeMeldung("Sollen die markierten Titel aus der Liste entfernt werden, ohne vorgenommene Änderungen zu "
                     "speichern? Ein entfernter Titel erscheint erst nach Neustart des Dialogs wieder in der Liste.",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    // From the bottom up, because removing a row renumbers those below it: with rows 2 and 5
    // marked, removing 2 first would turn 5 into 4. This relies on the row numbers being in
    // ascending order.
    for (auto it = zeilen.rbegin(); it != zeilen.rend(); ++it) l_.EntferneDatensatz(*it);
    l_.Refresh();
    if (l_.RowCount() == 0) {
        ZeigeMeldung("Es wurden alle Titel aus der Liste entfernt. Der Dialog wird daher nun beendet.");
        return true;
    }
    // The filter row is released when no edited rows remain; while there are some, it is left as
    // it is.
    if (!l_.HasChanged()) l_.SetzeFusszeileEditierbar(true);
    return false;
}

void Kontrakttabelle::Verwerfen() {
    if (!l_.HasChanged()) {
        ZeigeMeldung("Es wurden noch keine Änderungen vorgenommen.");
        l_.SetzeFusszeileEditierbar(true);
        return;
    }
    if (ZeigeMeldung("Alle aktuellen Änderungen verwerfen?", meldung::JaNein) != meldung::ErgebnisJa) return;
    // The titles still hold the stored values, so refilling from them undoes the edits. The marks
    // are cleared afterwards, since the refilling itself goes through SetValue.
    for (int r = 1; r <= l_.RowCount(); ++r)
        if (auto t = titelDerZeile(r)) fuelleZeile(r, *t, kspalte::Boerse);
    l_.SetzeFusszeileEditierbar(true);
    l_.LöscheAlleCheckboxen();
    l_.Refresh();
}

// No closes without saving, Cancel keeps the dialog open, and Yes closes it when the save
// succeeds. After Yes the save asks its own confirmation, and declining that keeps the dialog open
// as well.
bool Kontrakttabelle::DarfSchliessen() {
    if (!l_.HasChanged()) return true;
    const int a = ZeigeMeldung("Es wurden Änderungen vorgenommen, aber noch nicht gespeichert. Sollen die Änderungen "
                               "vor dem Schließen des Dialogs gespeichert werden?",
                               meldung::JaNeinAbbrechen);
    if (a == meldung::ErgebnisNein) return true;
    if (a != meldung::ErgebnisJa) return false;
    if (!SpeichereGeaenderteZeilen()) return false;
    bestand_.Speichere();
    return true;
}

// ---- Saving ----------------------------------------------------------------------------------

void Kontrakttabelle::UebernehmeZeileInTitel(clTitelobjekt& t, int zeile, std::vector<std::string>& warnungen) const {
    // Reads the trimmed cells of a row into a title, usually a copy or a throwaway one, and
    // collects warnings without asking anything. An unreadable strike raises an error after some
    // fields are already set, so a live title should not be passed.
    auto text = [&](int c) { return s(Werttext(l_.Value(c, zeile)).trimmed()); };
    t.Symbol = text(kspalte::Symbol);
    t.Börsenplatz = text(kspalte::Boerse);
    t.Typ = text(kspalte::Typ);
    t.Laufzeit = BaueLaufzeit(text(kspalte::Jahr), text(kspalte::Monat));
    t.Multiplikator = text(kspalte::Multiplikator);
    const std::string strike = text(kspalte::Basispreis);
    // An empty strike cell means 0; text that is no number raises error 13.
    double wert = 0;
    if (!strike.empty() && !leseZahl(strike, wert)) throw Laufzeitfehler(13, "Typen unverträglich");
    t.Basispreis = wert;
    t.Ausübungsrecht = text(kspalte::Ausuebung);
    t.Währung = text(kspalte::Waehrung);
    // An empty priority cell leaves the title's level.
    if (const std::string p = text(kspalte::Prioritaet); !p.empty())
        t.BackfillPrioritaet = ganzzahl16(zahlAmAnfang(p) - 5);
    // Without a symbol the gaps in the other fields give no warnings.
    if (t.Symbol.empty()) return;
    if (t.Börsenplatz.empty()) warnungen.emplace_back("Sie haben zwar ein Symbol, aber keinen Börsenplatz angegeben.");
    if (t.Typ.empty()) warnungen.emplace_back("Sie haben zwar ein Symbol, aber keinen Typ angegeben.");
    if ((t.Typ == "OPT" || t.Typ == "FUT") && t.Laufzeit.empty())
        warnungen.emplace_back(
            "Sie haben den Typ 'FUT' oder 'OPT' eingestellt, aber keine Angaben zu Monat/Jahr gemacht.");
}

void Kontrakttabelle::zeigeZeile(int zeile) {
    l_.SetzeCursor(zeile, l_.CurrentCol());
    if (FokusAufGitter) FokusAufGitter();
}

// Stores the checked rows in the title objects; writing the title list file is left to the caller.
// False means declined, cancelled, a duplicate or an error. Rows stored before such a stop keep
// their new values and have lost their mark, so a repeated save goes on with the remaining ones.
bool Kontrakttabelle::SpeichereGeaenderteZeilen() {
    if (l_.HasChanged() &&
        ZeigeMeldung("Sollen die Änderungen wirklich gespeichert werden? Dabei werden die Einstellungen der "
                     "vorhandenen Titel überschrieben.",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    try {
        // Every marked row is read before any title changes: a strike that is
        // no number stops the save with nothing changed.
        for (int r = 1; r <= l_.RowCount(); ++r) {
            if (!l_.IsRowChecked(r)) continue;
            clTitelobjekt probe;
            std::vector<std::string> w;
            UebernehmeZeileInTitel(probe, r, w);
        }
        for (int r = 1; r <= l_.RowCount(); ++r) {
            if (!l_.IsRowChecked(r)) continue;
            auto o = titelDerZeile(r);
            if (!o) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
            auto t = kopie(*o);
            std::vector<std::string> w;
            UebernehmeZeileInTitel(*t, r, w);
            if (!w.empty()) {
                const int a = ZeigeMeldung(warnungstext(l_.Value(kspalte::Titel, r), w, "Dennoch speichern?"),
                                           meldung::JaNeinAbbrechen);
                // No skips this row, which stays marked as unsaved; Cancel ends the save here.
                if (a == meldung::ErgebnisNein) continue;
                if (a != meldung::ErgebnisJa) {
                    l_.Refresh();
                    return false;
                }
            }
            // Taken from the existing title, not from the edited copy: the check for a name clash
            // uses the name the title already has.
            const std::string n = basisname(*o);
            // Titles saved before this row already carry their new contract,
            // so two rows edited to one contract meet here.
            for (const auto& x : IBModul::Titelsammlung.alle()) {
                if (x->id == o->id) continue;
                if (const std::string meldung = doppelt(*t, n, *x); !meldung.empty()) {
                    ZeigeMeldung(meldung);
                    zeigeZeile(r);
                    return false;
                }
            }
            // Copied field by field into the existing object, so that others holding this title
            // see the new contract and its id stays the same.
            o->Börsenplatz = t->Börsenplatz;
            o->Typ = t->Typ;
            o->Laufzeit = t->Laufzeit;
            o->Multiplikator = t->Multiplikator;
            o->Basispreis = t->Basispreis;
            o->Ausübungsrecht = t->Ausübungsrecht;
            o->Währung = t->Währung;
            o->BackfillPrioritaet = t->BackfillPrioritaet;
            // Must follow the assignments, because it gets just the id and works from the title's
            // current values. If it raises, the mark below is not cleared and the row stays due
            // for another save.
            bestand_.ErneuereKopfdaten(o->id);
            // A running subscription was made for the old contract, so an active title is
            // cancelled first and then subscribed again with the new one.
            if (o->Aktiv()) {
                bestand_.Kuendige(o->id);
                bestand_.Abonniere(o->id);
            }
            l_.SetValue(kspalte::Marke, r, QString());
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Speichern von Titeleigenschaften aufgetreten: " + Fehlertext(e));
        l_.Refresh();
        return false;
    }
    l_.Refresh();
    return true;
}

bool Kontrakttabelle::Datenspeichern() {
    if (!SpeichereGeaenderteZeilen()) return false;
    // Edited cells may no longer match the filter, so it is applied again before the list file is
    // written.
    FilterRows();
    l_.SetzeFusszeileEditierbar(true);
    bestand_.Speichere();
    return true;
}

bool Kontrakttabelle::pruefeNeueTitel() {
    // Each row against every title and against the rows checked before it:
    // two rows edited to one contract would record into one tick file.
    std::vector<std::shared_ptr<clTitelobjekt>> geprueft;
    for (int r = 1; r <= l_.RowCount(); ++r) {
        if (!l_.IsRowChecked(r)) continue;
        auto o = titelDerZeile(r);
        if (!o) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
        auto t = kopie(*o);
        // With the old file name kept, the name check would not test the name that belongs to the
        // edited contract.
        t->Dateiname.clear();
        std::vector<std::string> w;
        UebernehmeZeileInTitel(*t, r, w);
        const std::string n = basisname(*t);
        // A copy of the collection's list, so adding the rows checked so far does not register
        // them. Unlike in saving, the row's own title is not left out: a row with an unchanged
        // contract is refused.
        std::vector<std::shared_ptr<clTitelobjekt>> andere = IBModul::Titelsammlung.alle();
        andere.insert(andere.end(), geprueft.begin(), geprueft.end());
        for (const auto& x : andere) {
            if (const std::string meldung = doppelt(*t, n, *x); !meldung.empty()) {
                ZeigeMeldung(meldung);
                zeigeZeile(r);
                return false;
            }
        }
        geprueft.push_back(t);
    }
    return true;
}

// Makes new titles from the edited rows and leaves the originals as they are. Clashes are looked
// for in all edited rows first, so no question about warnings comes up for a set that is refused
// anyway.
void Kontrakttabelle::TitelNeuErstellen() {
    if (!l_.HasChanged()) {
        ZeigeMeldung("Es wurden noch keine Änderungen vorgenommen. Nur aus veränderten Einstellungen kann ein neuer "
                     "Titel erstellt werden.");
        return;
    }
    try {
        if (!pruefeNeueTitel()) return;
        std::vector<std::shared_ptr<clTitelobjekt>> neue;
        for (int r = 1; r <= l_.RowCount(); ++r) {
            if (!l_.IsRowChecked(r)) continue;
            auto o = titelDerZeile(r);
            if (!o) continue;
            auto t = kopie(*o);
            t->Dateiname.clear();
            std::vector<std::string> w;
            UebernehmeZeileInTitel(*t, r, w);
            if (!w.empty()) {
                const int a = ZeigeMeldung(warnungstext(l_.Value(kspalte::Titel, r), w, "Dennoch diesen Titel erstellen?"),
                                           meldung::JaNeinAbbrechen);
                // No leaves out this row, Cancel gives up the whole run. Up to here the new titles
                // exist in a local list alone, so nothing has to be undone.
                if (a == meldung::ErgebnisNein) continue;
                if (a != meldung::ErgebnisJa) return;
            }
            basisname(*t);  // the new file name, from the new contract
            neue.push_back(t);
        }
        // Without the callback, or when it returns false, the table keeps its edits. Otherwise the
        // table is rebuilt and the original titles show their stored values again.
        if (neue.empty() || !ZeigeNeueTitel || !ZeigeNeueTitel(neue)) return;
        TiteltabelleAufbauen();
        bestand_.TitelInfoAktualisieren();
        bestand_.Speichere();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Erstellen neuer Titel aufgetreten: " + Fehlertext(e));
    }
}

// Registers the new titles with the chosen folder and recording mode. An unusable folder name
// returns false before the first title is touched, so the caller can let the user correct it.
bool NeueTitelAufnehmen(const std::vector<std::shared_ptr<clTitelobjekt>>& titel, const NeueTitelWahl& wahl,
                        const std::function<void(const std::string&)>& neuerKatalog) {
    std::string ordner;
    if (!wahl.originalOrdner) {
        ordner = IBModul::BereinigeDateiname(trimme(wahl.ordner));
        if (ordner.empty()) {
            ZeigeMeldung("Geben Sie bitte einen gültigen Unterordner an, wenn Sie nicht den Original-Ordner der Titel "
                         "verwenden möchten.");
            return false;
        }
        // "." and ".." would lead out of the data folder.
        if (const std::string fehler = PruefeKatalogname(ordner); !fehler.empty()) {
            ZeigeMeldung(fehler);
            return false;
        }
    }
    for (const auto& t : titel) {
        schritt([&] {
            if (!wahl.originalOrdner) {
                t->Katalog = ordner;
                // With several titles the first one adds the folder and reports it; the rest find
                // it already there.
                if (!IBModul::Katalogsammlung.enthaelt(ordner)) {
                    IBModul::Katalogsammlung.fuegeAn(ordner);
                    if (neuerKatalog) neuerKatalog(ordner);
                }
            }
            // 0 leaves the title off, 1 switches it on, 2 also sets BidAsk. Both flags have to be
            // set before the registration, which may subscribe the title at once.
            t->setzeAktiv(wahl.aktivieren != 0);
            t->BidAsk = wahl.aktivieren == 2;
            // Next id, key, catalogue; subscribed when connected and active.
            IBModul::RegistriereTitel(t);
        });
    }
    return true;
}

}  // namespace vqx::titel
