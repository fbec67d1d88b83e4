// The contract table without its window: building and filtering, the
// defaults, deactivation with its pacing, removal and discarding, the close
// question, saving edited rows and new titles from them.
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>

#include "core/einstellungen/einstellungen.h"
#include "ib/titel/frmTitelParaTabelle.h"
#include "ib/titel/kontrakttabelle.h"
#include "ib/titel/tests/titelhilfe.h"

using namespace vqx;
using namespace vqx::titel;
namespace fs = std::filesystem;
namespace k = vqx::titel::kspalte;

namespace {

// Exercises the contract table's logic directly on a grid, without a dialog. Titles are registered
// first, baue() turns them into rows, and cell edits then mark rows for the saving, discarding and
// creating steps to work on. Answers to questions are queued before the call that asks them, and
// the texts asked are collected in antworten.fragen. Record and column numbers start at 1, whereas
// focus, selection and cell vectors count from 0, hence the many "- 1".
class Kontrakte : public test::TitelTest {
protected:
    Kontrakte() : tabelle(liste, bestand) {}

    // Builds the table over the titles registered so far.
    void baue() {
        // The grid is set up before rows are filled in. A later rebuild needs TiteltabelleAufbauen
        // alone.
        tabelle.InitTitelListe();
        tabelle.TiteltabelleAufbauen();
    }
    // The record of a title id.
    int zeile(std::int32_t id) const {
        for (int r = 1; r <= liste.RowCount(); ++r)
            if (liste.Datensatz(r)->tag.toInt() == id) return r;
        // Record numbers start at 1, so 0 can stand for "not found".
        return 0;
    }
    void filter(int spalte, const QString& text) {
        // Writing the cell directly does not filter by itself, so FilterRows has to follow.
        liste.Fusszeile().zellen[static_cast<std::size_t>(spalte - 1)].wert = text;
        tabelle.FilterRows();
    }
    std::vector<QString> texte(const std::vector<test::Beantworter::Frage>& f) const {
        std::vector<QString> r;
        for (const auto& x : f) r.push_back(QString::fromStdString(x.text));
        return r;
    }
    // The existence of the file is the sign of a save, so a test that expects no save after an
    // earlier one must delete the file first.
    bool listeGeschrieben() const { return fs::exists(IBModul::TitellistenPfad()); }

    // Must stay declared before tabelle, which is constructed with it: members are built in order
    // of declaration and destroyed in reverse.
    Parameterliste liste;
    Kontrakttabelle tabelle;
};

TEST_F(Kontrakte, RowsShowTheTitlesAndTheFilterKeepsMatchingRowsWithoutRegardToCase) {
    auto a = neu("ES", "Futures");
    a->Typ = "FUT";
    a->Laufzeit = "202712";
    a->BackfillPrioritaet = 0;
    auto b = neu("AAPL", "Aktien", false);
    b->Laufzeit = "2027";
    b->BackfillPrioritaet = 3;
    b->Währung = "EUR";
    auto c = neu("MSFT", "Aktien");
    c->BackfillPrioritaet = 0;
    c->Basispreis = 12.5;
    baue();
    ASSERT_EQ(liste.RowCount(), 3);
    // "202712" is split into month 12 and year 2027. Row 2, with just "2027", shows neither.
    EXPECT_EQ(liste.Value(k::Monat, 1).toString(), "12");
    EXPECT_EQ(liste.Value(k::Jahr, 1).toString(), "2027");
    EXPECT_EQ(liste.Value(k::Monat, 2).toString(), "");
    EXPECT_EQ(liste.Value(k::Jahr, 2).toString(), "");
    EXPECT_EQ(liste.Value(k::Aktiv, 2).toString(), "Nein");
    EXPECT_EQ(liste.Anzeigetext(Bereich::Titel, 0, k::Prioritaet - 1), "Normal");
    EXPECT_EQ(liste.Anzeigetext(Bereich::Titel, 2, k::Basispreis - 1), "12,5");
    // Filling the rows must not count as editing, or the filter row would be locked from the
    // start.
    EXPECT_FALSE(liste.HasChanged());
    EXPECT_TRUE(liste.FusszeileEditierbar());
    EXPECT_FALSE(liste.Editierbar(Bereich::Titel, 0, k::Symbol - 1));
    EXPECT_TRUE(liste.Editierbar(Bereich::Titel, 0, k::Boerse - 1));

    const auto& prio = *liste.Fusszeile().zellen[k::Prioritaet - 1].liste;
    // The choices come from the values present, each listed once: two titles at level 0 and one at
    // level 3 give two entries after "(Alle)".
    EXPECT_EQ(prio.texte, (std::vector<QString>{"(Alle)", "Noch höher", "Normal"}));
    const auto& waehrung = *liste.Fusszeile().zellen[k::Waehrung - 1].liste;
    EXPECT_EQ(waehrung.texte, (std::vector<QString>{"(Alle)", "EUR", "USD"}));

    filter(k::Prioritaet, "Normal");
    EXPECT_EQ(liste.Angezeigt(), (std::vector<int>{1, 3}));
    // The second filter cell carries the button that drops the filter. It is active as long as
    // some condition is set.
    EXPECT_TRUE(liste.Fusszeile().zellen[1].knopfAktiv);
    // Conditions are combined, and "usd" finds "USD": rows 1 and 3 meet both.
    filter(k::Waehrung, "usd");
    EXPECT_EQ(liste.Angezeigt(), (std::vector<int>{1, 3}));
    filter(k::Prioritaet, "(Alle)");
    // "(Alle)" is not kept as a condition; the cell is emptied instead.
    EXPECT_EQ(liste.Fusszeile().zellen[k::Prioritaet - 1].wert.toString(), "");
    filter(k::Waehrung, "(Alle)");
    EXPECT_EQ(liste.Angezeigt().size(), 3u);
    EXPECT_FALSE(liste.Fusszeile().zellen[1].knopfAktiv);

    // The stored filter text: 14 parts restore, fewer are ignored.
    filter(k::Katalog, "aktien");
    const std::string gemerkt = tabelle.Filtertext();
    EXPECT_EQ(QString::fromStdString(gemerkt).split('\t').size(), 14);
    Parameterliste zweite;
    Kontrakttabelle neuAufgebaut(zweite, bestand);
    neuAufgebaut.InitTitelListe();
    neuAufgebaut.TiteltabelleAufbauen();
    // This text splits into 4 parts instead of 14 and is ignored as a whole, so all three rows
    // stay visible.
    neuAufgebaut.SetzeFiltertext("\t\t\tAktien");
    EXPECT_EQ(zweite.Angezeigt().size(), 3u);
    neuAufgebaut.SetzeFiltertext(gemerkt);
    EXPECT_EQ(zweite.Angezeigt(), (std::vector<int>{2, 3}));

    // The filter button drops every condition and keeps the marks.
    liste.SetValue(k::Boerse, 2, "ARCA");
    // Works although the edit just made has locked the filter row against typing.
    liste.ZellknopfGeklickt(1);
    EXPECT_EQ(liste.Angezeigt().size(), 3u);
    EXPECT_TRUE(liste.IsRowChecked(2));
}

TEST_F(Kontrakte, DefaultsGoIntoVisibleRowsAndClearOnEmptyMarksOnlyChangedRows) {
    auto a = neu("A", "Aktien");
    auto b = neu("B", "Aktien");
    b->Währung.clear();
    auto c = neu("C", "Fonds");
    baue();
    liste.Fokus(Bereich::Titel, 0, k::Symbol - 1);
    // With the first flag false, the column under the cursor alone is filled. Symbol lies before
    // Börse, so the call ends with the hint and changes nothing.
    tabelle.VorgabenÜbernehmen(false, true, false);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Klicken Sie zunächst in der Tabelle in die Spalte (ab 'Börse'), die übernommen werden soll.");
    EXPECT_FALSE(liste.HasChanged());

    filter(k::Katalog, "Aktien");
    // The surrounding blanks are dropped when the default is applied, as "ARCA" below shows.
    liste.Kopfzeile().zellen[k::Boerse - 1].wert = " ARCA ";
    // All columns, without overwriting, but with empty defaults clearing cells. The filter above
    // hides row 3, which therefore keeps its values.
    tabelle.VorgabenÜbernehmen(true, false, true);
    // Not overwritten: the exchange stays, the empty columns without default are emptied.
    EXPECT_EQ(liste.Value(k::Boerse, 1).toString(), "SMART");
    EXPECT_EQ(liste.Value(k::Waehrung, 1).toString(), "");
    EXPECT_EQ(liste.Value(k::Waehrung, 2).toString(), "");
    EXPECT_EQ(liste.Value(k::Waehrung, 3).toString(), "USD");  // hidden by the filter
    EXPECT_TRUE(liste.IsRowChecked(1));
    EXPECT_TRUE(liste.IsRowChecked(2));  // its type and priority were not empty
    EXPECT_FALSE(liste.IsRowChecked(3));

    // Only the column of the cursor matters here: it stands on the second row, yet both visible
    // rows receive the default.
    liste.Fokus(Bereich::Titel, 1, k::Boerse - 1);
    tabelle.VorgabenÜbernehmen(false, true, false);
    EXPECT_EQ(liste.Value(k::Boerse, 1).toString(), "ARCA");
    EXPECT_EQ(liste.Value(k::Boerse, 2).toString(), "ARCA");
    EXPECT_EQ(liste.Value(k::Boerse, 3).toString(), "SMART");
}

TEST_F(Kontrakte, DeactivatingTwentyDepthTitlesPausesAfterTheSixteenth) {
    for (int i = 0; i < 20; ++i) neu("T" + std::to_string(i), "Aktien", true, true, true);
    auto aus = neu("AUS", "Aktien", false);
    baue();
    liste.SetValue(k::Boerse, 2, "ARCA");  // an edited row keeps its mark
    std::vector<int> alle;
    for (int i = 0; i < 21; ++i) alle.push_back(i);
    // Positions 0 to 19 are the active titles, and position 20 is the inactive one, record 21.
    liste.SetzeAuswahl(alle);
    const double start = sekundenSeitMitternacht();
    antworten.antworten = {meldung::ErgebnisJa};
    tabelle.Deaktivieren();
    const auto daten = nur("cancelMktData");
    ASSERT_EQ(daten.size(), 20u);
    EXPECT_EQ(nur("cancelMktDepth").size(), 20u);
    // Index 15 is the sixteenth title, sent without delay; index 16 is the first after the pause
    // of about a second. The limit of 0.999 leaves room for rounding in the clock.
    EXPECT_LT(daten[15].zeit - start, 0.5);
    EXPECT_GE(daten[16].zeit - start, 0.999);
    for (int r = 1; r <= 20; ++r) EXPECT_EQ(liste.Value(k::Aktiv, r).toString(), "Nein");
    // Row 1 changed in its Aktiv column too, but that change is already in force and must not look
    // like a pending edit. Row 2 still has its unsaved exchange.
    EXPECT_FALSE(liste.IsRowChecked(1));
    EXPECT_TRUE(liste.IsRowChecked(2));
    for (const auto& t : IBModul::Titelsammlung.reihe()) EXPECT_FALSE(t->Aktiv() || t->BidAsk);
    EXPECT_TRUE(listeGeschrieben());

    // Only inactive titles: nothing sent, nothing saved.
    fs::remove(IBModul::TitellistenPfad());
    aufrufe.clear();
    liste.SetzeAuswahl({20});
    antworten.antworten = {meldung::ErgebnisJa};
    tabelle.Deaktivieren();
    EXPECT_TRUE(aufrufe.empty());
    EXPECT_FALSE(listeGeschrieben());
    EXPECT_FALSE(aus->Aktiv());
}

TEST_F(Kontrakte, RemovedRowsStayAwayDiscardRestoresTheRestAndCancelKeepsTheEdits) {
    auto a = neu("A", "Aktien");
    auto b = neu("B", "Aktien");
    auto c = neu("C", "Aktien");
    baue();
    liste.SetValue(k::Boerse, 1, "ARCA");
    liste.SetValue(k::Waehrung, 3, "EUR");
    // Position 1 is record 2, title B. The marks of A and C have to survive its removal.
    liste.SetzeAuswahl({1});
    antworten.antworten = {meldung::ErgebnisJa};
    // The result is true only when no row is left, which tells the caller to close the dialog.
    EXPECT_FALSE(tabelle.Entfernen());
    ASSERT_EQ(liste.RowCount(), 2);
    EXPECT_FALSE(liste.FusszeileEditierbar());  // marks remain

    // Closing: Cancel keeps everything, No closes without saving.
    antworten.antworten = {meldung::ErgebnisAbbrechen};
    EXPECT_FALSE(tabelle.DarfSchliessen());
    EXPECT_TRUE(liste.HasChanged());
    antworten.antworten = {meldung::ErgebnisNein};
    // "No" permits closing and leaves the title as it was: A keeps SMART although its row says
    // ARCA.
    EXPECT_TRUE(tabelle.DarfSchliessen());
    EXPECT_EQ(a->Börsenplatz, "SMART");

    antworten.antworten = {meldung::ErgebnisJa};
    // The values are read again from the titles, but B does not return. C has moved up to record
    // 2, which is why its id is checked there.
    tabelle.Verwerfen();
    EXPECT_EQ(liste.Value(k::Boerse, 1).toString(), "SMART");
    EXPECT_EQ(liste.Value(k::Waehrung, 2).toString(), "USD");
    EXPECT_EQ(liste.Datensatz(2)->tag.toInt(), c->id);
    EXPECT_FALSE(liste.HasChanged());
    EXPECT_TRUE(liste.FusszeileEditierbar());

    liste.SetzeAuswahl({0, 1});
    antworten.antworten = {meldung::ErgebnisJa};
    EXPECT_TRUE(tabelle.Entfernen());
    EXPECT_EQ(antworten.fragen.back().text,
              "Es wurden alle Titel aus der Liste entfernt. Der Dialog wird daher nun beendet.");
    // Removal concerns the rows of the table; the titles themselves stay registered.
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 3u);
}

TEST_F(Kontrakte, SavingAPriorityKeepsTheFilesAndRenewsTheSubscription) {
    auto a = neu("AAPL", "Aktien", true, true);
    auto b = neu("MSFT", "Aktien", false);
    b->BackfillPrioritaet = 2;
    // The content and path are taken before the save, so that the comparison afterwards shows
    // whether the tick file was rewritten or moved.
    const std::string vorher = tickdatei(*a, 1, 2);
    const std::string pfad = datei(*a, 1);
    baue();
    liste.SetValue(k::Prioritaet, 1, 9);   // "Sehr hoch"
    // An empty priority means "no change": B stays at level 2 while its exchange is saved.
    liste.SetValue(k::Prioritaet, 2, QString());  // emptied: the title keeps its level
    liste.SetValue(k::Boerse, 2, "ARCA");
    antworten.antworten = {meldung::ErgebnisJa};
    ASSERT_TRUE(tabelle.Datenspeichern());
    EXPECT_EQ(a->BackfillPrioritaet, 4);
    EXPECT_EQ(b->BackfillPrioritaet, 2);
    EXPECT_EQ(b->Börsenplatz, "ARCA");
    EXPECT_EQ(datei(*a, 1), pfad);
    EXPECT_EQ(inhalt(pfad), vorher);  // the contract did not change
    // The subscription of A is cancelled and requested once more. B is inactive, so its new
    // exchange sends nothing.
    EXPECT_EQ(nur("cancelMktData").size(), 1u);
    ASSERT_EQ(nur("reqMktData").size(), 1u);
    EXPECT_EQ(nur("reqMktData")[0].id, a->id);
    EXPECT_FALSE(liste.HasChanged());
    EXPECT_TRUE(liste.FusszeileEditierbar());
    EXPECT_TRUE(listeGeschrieben());

    // The list written reloads through rec_ib's loader.
    IBModul::Titelsammlung.leere();
    IBModul::Katalogsammlung.leere();
    IBModul::LadeTitelliste();
    ASSERT_EQ(IBModul::Titelsammlung.Count(), 2u);
    EXPECT_EQ(IBModul::Titelsammlung.reihe()[0]->BackfillPrioritaet, 4);
    EXPECT_EQ(IBModul::Titelsammlung.reihe()[1]->Börsenplatz, "ARCA");
}

TEST_F(Kontrakte, ADuplicateStopsTheSaveAfterTheRowsBeforeIt) {
    auto a = neu("A", "Aktien", false);
    auto b = neu("B", "Aktien", false);
    auto c = neu("C", "Aktien", false);
    auto d = neu("D", "Aktien", false);
    baue();
    liste.SetValue(k::Waehrung, 1, "EUR");
    // Rows 2 and 3 both become A's new contract: row 2 meets A, already saved.
    for (int r : {2, 3}) {
        liste.SetValue(k::Symbol, r, "A");
        liste.SetValue(k::Waehrung, r, "EUR");
    }
    // This row has no conflict of its own. It shows that rows after the refused one are not
    // attempted.
    liste.SetValue(k::Waehrung, 4, "CHF");
    antworten.antworten = {meldung::ErgebnisJa};
    EXPECT_FALSE(tabelle.Datenspeichern());
    EXPECT_EQ(a->Währung, "EUR");
    EXPECT_EQ(b->Währung, "USD");
    EXPECT_EQ(d->Währung, "USD");
    ASSERT_EQ(antworten.fragen.size(), 2u);
    // A is named here as it was called before this save, although its currency is EUR by now.
    EXPECT_EQ(antworten.fragen[1].text,
              "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden ('A@SMART_STK_USD')!");
    // Row 1 was saved and loses its mark. Rows 2 to 4 keep theirs, so their edits can be corrected
    // and saved again, and the cursor is put on the refused row.
    EXPECT_FALSE(liste.IsRowChecked(1));
    for (int r : {2, 3, 4}) EXPECT_TRUE(liste.IsRowChecked(r)) << r;
    EXPECT_EQ(liste.CurrentRow(), 2);
    EXPECT_FALSE(listeGeschrieben());

    // A strike that is no number in a later row stops before anything changes.
    tabelle.TiteltabelleAufbauen();
    antworten.fragen.clear();
    liste.SetValue(k::Waehrung, 1, "JPY");
    // The strikes of the changed rows are checked before the first title is touched: the bad text
    // in row 4 also keeps JPY in row 1 from being applied.
    liste.SetValue(k::Basispreis, 4, "zwölf");
    antworten.antworten = {meldung::ErgebnisJa};
    EXPECT_FALSE(tabelle.SpeichereGeaenderteZeilen());
    EXPECT_EQ(a->Währung, "EUR");
    EXPECT_EQ(antworten.fragen.back().text, "Fehler beim Speichern von Titeleigenschaften aufgetreten: Typen unverträglich");
}

TEST_F(Kontrakte, WarningsAreListedInOrderAndNoSkipsTheRow) {
    auto a = neu("A", "Aktien", false);
    auto b = neu("B", "Aktien", false);
    baue();
    liste.SetValue(k::Boerse, 1, "");
    liste.SetValue(k::Typ, 1, "");
    liste.SetValue(k::Typ, 2, "FUT");
    // The first answer confirms the save, the second refuses A's warnings and the third accepts
    // B's.
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein, meldung::ErgebnisJa};
    EXPECT_TRUE(tabelle.SpeichereGeaenderteZeilen());
    EXPECT_EQ(antworten.fragen[1].text,
              "Warnungen für Titel 'A@SMART_STK_USD':\r\nSie haben zwar ein Symbol, aber keinen Börsenplatz "
              "angegeben.\r\nSie haben zwar ein Symbol, aber keinen Typ angegeben.\r\nDennoch speichern?");
    EXPECT_EQ(antworten.fragen[2].text,
              "Warnungen für Titel 'B@SMART_STK_USD':\r\nSie haben den Typ 'FUT' oder 'OPT' eingestellt, aber keine "
              "Angaben zu Monat/Jahr gemacht.\r\nDennoch speichern?");
    EXPECT_EQ(a->Börsenplatz, "SMART");
    // A skipped row does not make the save fail, but it keeps its mark and so remains pending.
    EXPECT_TRUE(liste.IsRowChecked(1));
    EXPECT_EQ(b->Typ, "FUT");
}

TEST_F(Kontrakte, NewTitlesComeFromChangedRowsOnly) {
    IBModul::Anbindung.TwsVerbunden = [] { return IBTitel().Verbunden(); };
    IBModul::Anbindung.AbonniereKurse = [](clTitelobjekt& t) { return IBModul::AbonniereKurse(t); };
    auto a = neu("ES", "Futures", true, true);
    a->Typ = "FUT";
    a->Börsenplatz = "GLOBEX";
    a->Laufzeit = "202703";
    a->UseMarkttiefe = true;
    auto b = neu("NQ", "Futures", false);
    b->Typ = "FUT";
    b->Börsenplatz = "GLOBEX";
    b->Laufzeit = "202703";
    baue();
    std::vector<std::shared_ptr<clTitelobjekt>> gezeigt;
    NeueTitelWahl wahl;
    // Stands in for the dialog: it notes the titles offered and takes them over with wahl. As wahl
    // is captured by reference, changing it below alters the next call.
    tabelle.ZeigeNeueTitel = [&](const std::vector<std::shared_ptr<clTitelobjekt>>& neue) {
        gezeigt = neue;
        return NeueTitelAufnehmen(neue, wahl);
    };

    // A marked row whose contract did not change names its own title.
    liste.SetValue(k::Multiplikator, 1, "50");
    tabelle.TitelNeuErstellen();
    EXPECT_EQ(antworten.fragen.back().text,
              "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden ('ES@GLOBEX_FUT_202703_USD')!");
    // Two rows edited to one new contract: the second is refused.
    liste.SetValue(k::Monat, 1, "06");
    liste.SetValue(k::Symbol, 2, "ES");
    liste.SetValue(k::Monat, 2, "06");
    tabelle.TitelNeuErstellen();
    EXPECT_EQ(antworten.fragen.back().text,
              "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden ('ES@GLOBEX_FUT_202706_USD')!");
    // One duplicate refuses the whole batch, so not even the first row's title was offered.
    EXPECT_TRUE(gezeigt.empty());
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 2u);

    // One row: a copy of ES with the new expiry, not recorded.
    liste.SetValue(k::Monat, 2, "");
    liste.SetValue(k::Symbol, 2, "NQ");
    liste.SetValue(k::Monat, 2, "03");
    liste.SetValue(k::Multiplikator, 2, "");
    ASSERT_TRUE(liste.IsRowChecked(2));
    liste.SetHasChanged(false);
    liste.SetValue(k::Monat, 1, "09");
    wahl.aktivieren = 0;
    aufrufe.clear();
    tabelle.TitelNeuErstellen();
    ASSERT_EQ(gezeigt.size(), 1u);
    ASSERT_EQ(IBModul::Titelsammlung.Count(), 3u);
    auto n = IBModul::Titelsammlung.reihe().back();
    // The row's year 2027 and the new month 09 give "202709". The settings not shown in the row,
    // such as UseMarkttiefe, are copied from ES.
    EXPECT_EQ(n->Laufzeit, "202709");
    EXPECT_EQ(n->Dateiname, "ES@GLOBEX_FUT_202709_USD");
    EXPECT_EQ(n->Katalog, "Futures");
    EXPECT_TRUE(n->UseMarkttiefe);
    EXPECT_FALSE(n->Aktiv());
    // The new title gets the number after the highest one in use, and the title it was copied from
    // stays unchanged.
    EXPECT_EQ(n->id, b->id + 1);
    EXPECT_TRUE(aufrufe.empty());
    EXPECT_EQ(a->Laufzeit, "202703");
    EXPECT_EQ(liste.RowCount(), 3);  // built anew, pending edits gone
    EXPECT_FALSE(liste.HasChanged());
    EXPECT_TRUE(listeGeschrieben());

    // A typed subfolder: "." is refused, a new name becomes a catalogue; all kinds recorded.
    wahl.originalOrdner = false;
    // A refused folder creates no title, and the edit to month 12 stays pending. The second call
    // can therefore use it without a new edit.
    wahl.ordner = "..";
    liste.SetValue(k::Monat, 1, "12");
    tabelle.TitelNeuErstellen();
    EXPECT_EQ(IBModul::Titelsammlung.Count(), 3u);
    wahl.ordner = " Neu ";
    wahl.aktivieren = 2;
    tabelle.TitelNeuErstellen();
    ASSERT_EQ(IBModul::Titelsammlung.Count(), 4u);
    n = IBModul::Titelsammlung.reihe().back();
    // The blanks around the typed name are removed before it becomes the catalogue.
    EXPECT_EQ(n->Katalog, "Neu");
    EXPECT_TRUE(IBModul::Katalogsammlung.enthaelt("Neu"));
    EXPECT_TRUE(n->Aktiv() && n->BidAsk);
    // The calls were last cleared before the title that is not recorded, so this single request
    // belongs to the new one.
    ASSERT_EQ(nur("reqMktData").size(), 1u);
    EXPECT_EQ(nur("reqMktData")[0].id, n->id);
}

// The default options' check boxes keep their whole texts at the dialog's
// smallest size.
TEST_F(Kontrakte, TheDefaultsCheckBoxesShowTheirWholeTexts) {
    frmTitelParaTabelle f(bestand);
    f.show();
    f.resize(f.minimumSize());
    // The layout follows the resize only when events are processed; until then the widths would be
    // the old ones.
    QApplication::processEvents();
    for (QCheckBox* c : {f.optVorgabeÜberschreiben, f.optLeereVorgabeÜberschreiben})
        EXPECT_GE(c->width(), c->sizeHint().width()) << c->text().toStdString();
    f.hide();
}

// The new titles' dialog opens with the stored recording choice; one that is
// no choice (out of the list, far beyond any whole number) opens with the last.
TEST_F(Kontrakte, TheNewTitlesDialogTakesOnlyAStoredChoiceThatIsOne) {
    // The list has positions 0 to 2. "1,9" is cut to 1, where rounding would give 2; 3, -1 and
    // 1e300 fall back to the last position.
    const std::pair<const char*, int> faelle[] = {{"0", 0}, {"1,9", 1}, {"3", 2}, {"-1", 2}, {"1e300", 2}};
    for (const auto& [gespeichert, index] : faelle) {
        SCOPED_TRACE(gespeichert);
        // Has to be stored before the dialog is created, as the choice is read while it opens.
        IBModul::SchreibeEinstellung(IBModul::AppName, "NeueTitelTabelle", "AktivierenIndex", gespeichert);
        frmNeueTitelAusTabelle d;
        EXPECT_EQ(d.LAktivieren->currentIndex(), index);
    }
}

TEST_F(Kontrakte, TheDialogAsksBeforeClosingAndTheNewTitlesDialogTakesItsChoices) {
    neu("A", "Aktien");
    frmTitelParaTabelle f(bestand);
    auto& l = f.LTitelliste->Liste();
    ASSERT_EQ(l.RowCount(), 1);
    l.SetValue(k::Boerse, 1, "ARCA");
    antworten.antworten = {meldung::ErgebnisAbbrechen};
    f.show();
    // Closing the window and the cancel button both lead to the question. After Cancel the dialog
    // must still be visible with its edit.
    f.close();
    EXPECT_TRUE(f.isVisible());
    antworten.antworten = {meldung::ErgebnisNein};
    f.Abbruch_Click();
    EXPECT_FALSE(f.isVisible());

    // One instance is shared by the process, so what is changed here lasts beyond this test; the
    // last line therefore sets the option back.
    auto& d = frmNeueTitelAusTabelle::Instanz();
    EXPECT_EQ(d.LAktivieren->currentIndex(), 2);
    EXPECT_FALSE(d.LOrdner->isEnabled());
    d.optUseOriginalOrdner->setChecked(false);
    EXPECT_TRUE(d.LOrdner->isEnabled());
    d.LOrdner->setEditText(".");
    d.Okay_Click();
    // Tag stays empty because "." is not accepted as a folder, so no choice was handed over.
    EXPECT_TRUE(d.Tag.isEmpty());
    d.optUseOriginalOrdner->setChecked(true);
}

}  // namespace
