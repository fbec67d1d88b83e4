/*
 * Runs two modal dialogs, one that adds and deletes titles and one that picks a title from search
 * hits. btnZufuegen_Click fills a new clTitelobjekt from the input fields, starts a search over
 * suche_ and runs the search dialog. Answers reach that dialog through the suche_.Antwort callback
 * while it is open. The picked row then overwrites name, symbol and exchange before the title is
 * checked and added. The rows of the title list must stay in the order of Titelsammlung, because
 * deletion and double click use the row number as the position in the collection.
 */
#include "dave/titel/FrmTitelauswahl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dave/modul.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "recorder/titelassistent.h"
#include "formulare/qtext.h"

namespace vqx::dave {

namespace M = DaveModul;

namespace {
}  // namespace

// ---- frmTitelsuche -------------------------------------------------------------------

frmTitelsuche::frmTitelsuche(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titel suchen"));
    lTitelliste = new QTreeWidget(this);
    lTitelliste->setRootIsDecorated(false);
    lTitelliste->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Symbol"),
                                  QStringLiteral("Börse"), QStringLiteral("Score")});
    lTitelliste->setColumnWidth(0, 260);
    auto* hinweis = new QLabel(
        QStringLiteral("Sobald Titel gefunden wurden, können Sie einen Titel per Doppelklick oder "
                       "mit Markieren und OK zur Datenaufzeichnung auswählen."),
        this);
    hinweis->setWordWrap(true);
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    auto* l = new QVBoxLayout(this);
    l->addWidget(lTitelliste, 1);
    l->addWidget(hinweis);
    l->addLayout(knoepfe);
    resize(560, 360);
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    // A double click bypasses the button, so it arrives even while OK is disabled; Okay_Click
    // tests for that itself.
    connect(lTitelliste, &QTreeWidget::itemDoubleClicked, this, [this] { Okay_Click(); });
}

// The same dialog object serves every search, so the result of the previous one has to go first: a
// leftover Tag would make the caller take a cancelled search for a choice. The disabled OK button
// also serves as the mark "no answer yet" that ZeigeAntwort looks for.
void frmTitelsuche::Beginne() {
    Tag.clear();
    lTitelliste->clear();
    auto* e = new QTreeWidgetItem(lTitelliste);
    e->setText(0, QStringLiteral("Suche läuft..."));
    Okay->setEnabled(false);
}

// Can be called several times for one search. Only the first call finds OK disabled and removes
// the waiting row; later answers append their rows to those already shown.
void frmTitelsuche::ZeigeAntwort(const Suchantwort& a) {
    if (!Okay->isEnabled()) {
        Okay->setEnabled(true);
        lTitelliste->clear();
    }
    // The count announced and the entries delivered are separate values, so the loop ends at
    // whichever limit comes first: with Count 5 and three entries it stops at i = 3. The index
    // starts anew with each answer, so MaxSuchergebnisse limits one answer, not the whole list.
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.Count); ++i) {
        if (i >= MaxSuchergebnisse) {
            ZeigeMeldung("Zu viele Ergebnisse (" + std::to_string(a.Count) +
                             ")! Es werden nur die ersten 1000 Ergebnisse angezeigt.",
                         meldung::OK);
            break;
        }
        if (i >= a.Ergebnisse.size()) break;
        const Suchergebnis& r = a.Ergebnisse[i];
        // The caller copies these three texts into the new title, so an entry lacking one of them
        // gets no row.
        if (r.Name.empty() || r.Symbol.empty() || r.Exchange.empty()) continue;
        auto* e = new QTreeWidgetItem(lTitelliste);
        e->setText(0, q(r.Name));
        e->setText(1, q(r.Symbol));
        e->setText(2, q(r.Exchange));
        e->setText(3, q(r.Score + "%"));
    }
    // With two or more rows the list takes the focus so that the keyboard can choose; a single hit
    // is not selected automatically.
    if (lTitelliste->topLevelItemCount() >= 2) lTitelliste->setFocus();
}

void frmTitelsuche::Okay_Click() {
    if (!Okay->isEnabled()) return;
    if (lTitelliste->topLevelItemCount() == 0)
        ZeigeMeldung("Es wurden keine Titel mit diesen Angaben gefunden!", meldung::OK);
    // Without a selected row the dialog stays open, which also covers an empty list. The caller
    // relies on this and reads the first selected row after exec.
    if (lTitelliste->selectedItems().isEmpty()) {
        ZeigeMeldung("Wählen Sie bitte einen Titel in der Liste oder klicken Sie 'Abbrechen'.",
                     meldung::OK);
        return;
    }
    // The caller judges the outcome by Tag, not by the return value of exec: "OK" means a row was
    // chosen, empty means cancelled.
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmTitelsuche::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

// Escape and the window's close button end a QDialog through reject, so they must clear Tag like
// the Cancel button. done does not call reject, so this does not recurse.
void frmTitelsuche::reject() { Abbruch_Click(); }

// ---- FrmTitelauswahl -----------------------------------------------------------------

FrmTitelauswahl::FrmTitelauswahl(QWidget* parent, std::unique_ptr<SinoSocket> sock)
    : QDialog(parent), suche_(std::move(sock)) {
    setWindowTitle(QStringLiteral("Titelassistent für sino MX-PRO"));
    auto* neu = new QGroupBox(QStringLiteral("Angaben für neuen Titel festlegen"), this);
    auto* anleitung = new QLabel(
        QStringLiteral("Geben Sie bitte ein Symbol und wenn möglich den gewünschten Börsenplatz "
                       "an."),
        neu);
    anleitung->setWordWrap(true);
    txtSymbol = new QLineEdit(neu);
    auto* lSymbol = new QLabel(QStringLiteral("&Symbol"), neu);
    lSymbol->setBuddy(txtSymbol);
    LBörsenplatz = new QComboBox(neu);
    LBörsenplatz->setEditable(true);
    for (const char* b : Boersenplaetze) LBörsenplatz->addItem(QString::fromLatin1(b));
    // Adding the first entry makes it current; -1 leaves the box empty, so no exchange is entered
    // that the user did not choose.
    LBörsenplatz->setCurrentIndex(-1);
    auto* lBoerse = new QLabel(QStringLiteral("Börsen&platz"), neu);
    lBoerse->setBuddy(LBörsenplatz);
    LOrdner = new QComboBox(neu);
    LOrdner->setEditable(true);
    auto* lOrdner = new QLabel(QStringLiteral("Daten speichern in &Unterordner"), neu);
    lOrdner->setBuddy(LOrdner);
    optBidAsk = new QCheckBox(QStringLiteral("&Bid/Ask aufzeichnen"), neu);
    optBidAsk->setToolTip(
        QStringLiteral("Diese Einstellung kann später in der Titelverwaltung geändert werden"));
    optKeineTitelsuche = new QCheckBox(QStringLiteral("Titelsuche nicht verwenden"), neu);
    auto* notiz = new QLabel(QStringLiteral("Wenn aktiv, wird das Symbol ohne weitere Überprüfung "
                                            "und ohne vollen Namen zugefügt."),
                             neu);
    notiz->setWordWrap(true);
    btnZufügen = new QPushButton(QStringLiteral("Neuen Titel &zufügen"), neu);
    btnHilfe = new QPushButton(QStringLiteral("&Info..."), neu);
    auto* ln = new QGridLayout(neu);
    ln->addWidget(anleitung, 0, 0, 1, 3);
    ln->addWidget(lSymbol, 1, 0);
    ln->addWidget(txtSymbol, 1, 1, 1, 2);
    ln->addWidget(lBoerse, 2, 0);
    ln->addWidget(LBörsenplatz, 2, 1, 1, 2);
    // The folder's label on a line of its own: beside it the box kept too
    // little room for a folder's name.
    ln->addWidget(lOrdner, 3, 0, 1, 3);
    ln->addWidget(LOrdner, 4, 0, 1, 2);
    ln->addWidget(btnHilfe, 4, 2);
    ln->addWidget(optBidAsk, 5, 0, 1, 3);
    ln->addWidget(optKeineTitelsuche, 6, 0, 1, 3);
    ln->addWidget(notiz, 7, 0, 1, 3);
    ln->addWidget(btnZufügen, 8, 1, 1, 2);
    ln->setColumnStretch(1, 1);

    auto* alle = new QGroupBox(QStringLiteral("Übersicht aller Titel"), this);
    lTitelliste = new QListWidget(alle);
    // Several titles can be marked at once; btnLoeschen_Click asks each row for its selection.
    lTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnLöschen = new QPushButton(QStringLiteral("&Löschen"), alle);
    auto* notiz2 = new QLabel(QStringLiteral("Die Titel können in der Titelverwaltung verändert, "
                                             "aktiviert oder deaktivert werden"),
                              alle);
    notiz2->setWordWrap(true);
    auto* la = new QVBoxLayout(alle);
    la->addWidget(lTitelliste, 1);
    la->addWidget(btnLöschen);
    la->addWidget(notiz2);

    Okay = new QPushButton(QStringLiteral("&Schließen"), this);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Hilfe);
    auto* oben = new QHBoxLayout;
    oben->addWidget(neu, 1);
    oben->addWidget(alle, 1);
    auto* haupt = new QVBoxLayout(this);
    haupt->addLayout(oben, 1);
    haupt->addLayout(knoepfe);
    resize(720, 420);

    Suche = new frmTitelsuche(this);
    // The pointer turns null when the search dialog is destroyed, and an answer that comes after
    // that is dropped.
    QPointer<frmTitelsuche> sucheForm(Suche);
    suche_.Antwort = [sucheForm](const Suchantwort& a) {
        if (sucheForm) sucheForm->ZeigeAntwort(a);
    };

    connect(btnZufügen, &QPushButton::clicked, this, [this] { btnZufuegen_Click(); });
    connect(btnLöschen, &QPushButton::clicked, this, [this] { btnLoeschen_Click(); });
    connect(btnHilfe, &QPushButton::clicked, this, [this] { btnHilfe_Click(); });
    connect(lTitelliste, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* e) { lTitelliste_DblClick(lTitelliste->row(e)); });
    connect(Okay, &QPushButton::clicked, this, [this] {
        Tag = QStringLiteral("OK");
        hide();
        done(QDialog::Accepted);
    });
    connect(Hilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(M::Programmordner,
                        [](const std::string& text) { M::NeueStatusMeldung(text); });
    });

    // Load.
    for (const auto& t : M::Titelsammlung.reihe())
        lTitelliste->addItem(q(M::ErmittleDateiname(*t, M::kursart::OhneDatei)));
    ZeigeOrdner();
    // Comes last, when the answer callback and all widgets are in place. The dialog is usable
    // without a connection too: btnZufuegen_Click then skips the search.
    suche_.Verbinde(M::DaveIPAdr, M::DavePort);
}

// Saving here keeps the folder text whichever way the dialog was closed, for ZeigeOrdner of the
// next one. LOrdner still exists at this point, as Qt deletes child widgets only after this body.
FrmTitelauswahl::~FrmTitelauswahl() {
    schritt([&] { M::Schreibe(titel::AssistentSektion, titel::AssistentOrdnerSchluessel, s(LOrdner->currentText())); });
}

void FrmTitelauswahl::ZeigeOrdner() {
    LOrdner->clear();
    for (const auto& n : M::Katalogsammlung.namen()) LOrdner->addItem(q(n));
    const std::string gemerkt = M::Lese(titel::AssistentSektion, titel::AssistentOrdnerSchluessel, "");
    // MatchFixedString ignores case, so a remembered "futures" selects the entry "Futures". A text
    // without a match goes into the edit field only and does not become an entry of the list.
    const int i = LOrdner->findText(q(gemerkt), Qt::MatchFixedString);
    if (i >= 0)
        LOrdner->setCurrentIndex(i);
    else
        LOrdner->setEditText(q(gemerkt));
}

// Checks the input, lets the search replace it where possible, checks the finished title and adds
// it. Each early return leaves the collection unchanged and the dialog open.
void FrmTitelauswahl::btnZufuegen_Click() {
    std::string ordner = s(LOrdner->currentText());
    if (auto f = M::PruefeTitelangaben(s(txtSymbol->text()), ordner)) {
        LOrdner->setEditText(q(ordner));
        ZeigeMeldung(*f, meldung::OK);
        return;
    }
    // The folder text goes back into the box after the check, whether it passed or failed, so the
    // box shows the same text that is used further down.
    LOrdner->setEditText(q(ordner));
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = trimme(s(txtSymbol->text()));
    t->Börsenplatz = trimme(s(LBörsenplatz->currentText()));
    t->Katalog = M::BereinigeOrdnername(ordner);
    t->BidAsk = optBidAsk->isChecked();
    t->setzeAktiv(true);
    // Without a search, or when Suche returns false, the title is added as typed. TitelName then
    // stays empty, and displays fall back to the base of the file names.
    if (!optKeineTitelsuche->isChecked() && suche_.IstVerbunden()) {
        // Must precede the search call: run after it, Beginne would wipe an answer already shown.
        Suche->Beginne();
        const std::string boerse = trimme(t->Börsenplatz);
        if (suche_.Suche(t->Symbol, boerse)) {
            // exec runs its own event loop, in which this dialog can be destroyed together with
            // its child Suche. That is why hier is tested before any member is touched.
            QPointer<FrmTitelauswahl> hier(this);
            Suche->exec();
            if (!hier || Suche->Tag.isEmpty()) return;
            const auto wahl = Suche->lTitelliste->selectedItems();
            if (wahl.isEmpty()) return;
            // The columns are those ZeigeAntwort fills: 0 name, 1 symbol, 2 exchange. Folder and
            // bid/ask stay as entered.
            t->TitelName = s(wahl.front()->text(0));
            t->Symbol = s(wahl.front()->text(1));
            t->Börsenplatz = s(wahl.front()->text(2));
        }
    }
    // Done only now because the search may have replaced symbol and exchange; an earlier check
    // would have judged the typed ones.
    if (auto f = M::PruefeNeuenTitel(*t)) {
        ZeigeMeldung(*f, meldung::OK);
        return;
    }
    try {
        // Asked before the title is added, so that the answer describes the folders without it.
        // The cleaned name in Katalog is compared, not the typed text.
        const bool neuerOrdner = !M::Katalogsammlung.enthaelt(t->Katalog);
        M::FuegeTitelHinzu(t);
        if (neuerOrdner) LOrdner->addItem(q(t->Katalog));
        lTitelliste->addItem(q(M::ErmittleDateiname(*t, M::kursart::OhneDatei)));
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    // Reached after a failed addition as well: the symbol is selected so that the next one can be
    // typed over it.
    txtSymbol->setFocus();
    txtSymbol->selectAll();
}

void FrmTitelauswahl::btnLoeschen_Click() {
    if (ZeigeMeldung("Sollen die markierten Titel wirklich gelöscht werden?", meldung::JaNein) !=
        meldung::ErgebnisJa)
        return;
    // Collected from the bottom up, because removing a row shifts those below it. With rows 1 and
    // 4 marked, 4 goes first and 1 keeps its number; the other way round, 4 would have become 3.
    std::vector<std::size_t> positionen;
    for (int i = lTitelliste->count() - 1; i >= 0; --i)
        if (lTitelliste->item(i)->isSelected()) positionen.push_back(static_cast<std::size_t>(i));
    M::EntferneTitel(positionen);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    for (std::size_t p : positionen) delete lTitelliste->takeItem(static_cast<int>(p));
}

void FrmTitelauswahl::btnHilfe_Click() {
    ZeigeMeldung(titel::UnterordnerHinweis(M::Datenordner, "Futures"), meldung::OK);
}

// Copies symbol and exchange into the input fields as a starting point for a new title; the
// existing title is not changed.
void FrmTitelauswahl::lTitelliste_DblClick(int zeile) {
    const auto& reihe = M::Titelsammlung.reihe();
    if (zeile < 0 || static_cast<std::size_t>(zeile) >= reihe.size()) return;
    txtSymbol->setText(q(reihe[static_cast<std::size_t>(zeile)]->Symbol));
    LBörsenplatz->setEditText(q(reihe[static_cast<std::size_t>(zeile)]->Börsenplatz));
}

void ZeigeTitelauswahlDialog(QWidget* eltern) {
    // The parent may delete the dialog while exec runs. The pointer is then null, and deleting
    // null does nothing.
    QPointer<FrmTitelauswahl> d = new FrmTitelauswahl(eltern);
    d->exec();
    delete d.data();
}

}  // namespace vqx::dave
