/*
 * Runs the modal dialog in which titles for recording are added, deleted or used as a template for
 * a new one. ZeigeTitelauswahl creates it, waits for it to close and then saves the title list.
 * Buttons act on the module's titles at once, so closing the dialog neither applies nor undoes
 * anything. Rows of the list widget are passed on as title positions, so both must keep the same
 * order. Work that may fail runs inside schritt, so that the steps after it still happen.
 */
#include "vodidaz/titel/FrmTitelauswahl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "formulare/hilfe.h"
#include "formulare/qtext.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "recorder/titelassistent.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/modul.h"
#include "vodidaz/titel/frmSymbollistenAufbauen.h"
#include "vodidaz/titel/frmTitelSuchen.h"
#include "vodidaz/titel/titelauswahl.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

// schleife may be null and schalteLesetimer empty; both are tested before use in
// zeigeSymbollisten.
FrmTitelauswahl::FrmTitelauswahl(QWidget* parent, Vodidaz_Leseschleife* schleife,
                                 std::function<void(bool)> schalteLesetimer)
    : QDialog(parent), schleife_(schleife), schalteLesetimer_(std::move(schalteLesetimer)) {
    setWindowTitle(QStringLiteral("Titelassistent für Vodidaz"));

    auto* Frame1 = new QGroupBox(QStringLiteral("Angaben für neuen Titel festlegen"), this);
    txtSymbol = new QLineEdit(Frame1);
    LBörsenplatz = new QComboBox(Frame1);
    LTyp = new QComboBox(Frame1);
    txtFullName = new QLineEdit(Frame1);
    LOrdner = new QComboBox(Frame1);
    LOrdner->setEditable(true);
    // Enter in the edit field must not add the typed text as an entry; btnZufuegen_Click adds a
    // folder only once its catalogue has really been created.
    LOrdner->setInsertPolicy(QComboBox::NoInsert);
    LBörsenplatz->setMaxVisibleItems(30);
    optBidAsk = new QCheckBox(QStringLiteral("&Bid/Ask aufzeichnen"), Frame1);
    optBidAsk->setChecked(true);
    btnSucheQuicksymbol = new QPushButton(QStringLiteral("Quicksymbol..."), Frame1);
    btnSucheQuicksymbol->setToolTip(
        QStringLiteral("Sucht an Hand eines QuoteSpeed-Kürzels nach Angaben zur Aktivierung"));
    btnHilfe = new QPushButton(QStringLiteral("&Info..."), Frame1);
    btnZufügen = new QPushButton(QStringLiteral("Neuen Titel &zufügen"), Frame1);
    // Enter in an input field adds the title. The other buttons have autoDefault switched off,
    // since a focused one would otherwise take over the Enter key.
    btnZufügen->setDefault(true);
    auto* g1 = new QGridLayout(Frame1);
    const std::pair<const char*, QWidget*> felder[] = {{"&Symbol", txtSymbol},
                                                       {"Börsen&platz", LBörsenplatz},
                                                       {"&Typ", LTyp},
                                                       {"&Name", txtFullName}};
    // r is the next free grid row. The four fields take rows 0 to 3, the folder label 4, the
    // folder box and its info button 5, the check box 6, the stretch 7 and the add button 8.
    int r = 0;
    for (const auto& [text, feld] : felder) {
        auto* l = new QLabel(q(text), Frame1);
        l->setBuddy(feld);
        g1->addWidget(l, r, 0);
        g1->addWidget(feld, r++, 1, 1, 2);
    }
    g1->addWidget(btnSucheQuicksymbol, 0, 3);
    auto* lOrdner = new QLabel(QStringLiteral("Daten speichern in &Unterordner"), Frame1);
    lOrdner->setBuddy(LOrdner);
    g1->addWidget(lOrdner, r++, 0, 1, 4);
    g1->addWidget(LOrdner, r, 0, 1, 3);
    g1->addWidget(btnHilfe, r++, 3);
    g1->addWidget(optBidAsk, r++, 0, 1, 4);
    g1->setRowStretch(r++, 1);
    g1->addWidget(btnZufügen, r, 1, 1, 3);
    g1->setColumnStretch(1, 1);

    auto* Frame2 = new QGroupBox(QStringLiteral("Übersicht aller Titel"), this);
    lTitelliste = new QListWidget(Frame2);
    lTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnLöschen = new QPushButton(QStringLiteral("&Löschen"), Frame2);
    btnLöschen->setAutoDefault(false);
    auto* Label4 = new QLabel(
        QStringLiteral("Die Titel können in der Titelverwaltung verändert, aktiviert oder deaktivert werden"),
        Frame2);
    Label4->setWordWrap(true);
    auto* g2 = new QVBoxLayout(Frame2);
    g2->addWidget(lTitelliste, 1);
    g2->addWidget(btnLöschen, 0, Qt::AlignLeft);
    g2->addWidget(Label4);

    auto* Frame3 = new QGroupBox(QStringLiteral("Symbollisten"), this);
    btnSymbollistenZufügen = new QPushButton(QStringLiteral("&Zufügen..."), Frame3);
    btnSymbollistenZufügen->setAutoDefault(false);
    auto* g3 = new QHBoxLayout(Frame3);
    g3->addWidget(btnSymbollistenZufügen);
    g3->addStretch(1);

    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Okay = new QPushButton(QStringLiteral("&Fertig"), this);
    for (QPushButton* k : {btnSucheQuicksymbol, btnHilfe, Hilfe, Okay}) k->setAutoDefault(false);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Hilfe);
    knoepfe->addWidget(Okay);

    auto* links = new QVBoxLayout;
    links->addWidget(Frame1, 1);
    links->addWidget(Frame3);
    auto* oben = new QHBoxLayout;
    oben->addLayout(links, 1);
    oben->addWidget(Frame2, 1);
    auto* haupt = new QVBoxLayout(this);
    haupt->addLayout(oben, 1);
    haupt->addLayout(knoepfe);
    resize(760, 440);

    // Lets eventFilter see when the symbol field gets the focus.
    txtSymbol->installEventFilter(this);
    connect(btnZufügen, &QPushButton::clicked, this, [this] { btnZufuegen_Click(); });
    connect(btnLöschen, &QPushButton::clicked, this, [this] { btnLoeschen_Click(); });
    connect(btnHilfe, &QPushButton::clicked, this, [this] { btnHilfe_Click(); });
    connect(btnSucheQuicksymbol, &QPushButton::clicked, this, [this] { btnSucheQuicksymbol_Click(); });
    connect(btnSymbollistenZufügen, &QPushButton::clicked, this, [this] { btnSymbollistenZufuegen_Click(); });
    connect(lTitelliste, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* e) { lTitelliste_DblClick(lTitelliste->row(e)); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(M::Programmordner, [](const std::string& text) { M::NeueStatusMeldung(text); });
    });

    // Opening; a failing step leaves the rest to run.
    schritt([&] { fuelleTitelliste(); });
    schritt([&] {
        for (const auto& e : M::Marktliste.eintraege()) LBörsenplatz->addItem(q(e.name));
        for (const auto& e : M::Wertpapiertypliste.eintraege()) LTyp->addItem(q(e.name));
        // Adding the first entry to an empty box selects it. Resetting to -1 leaves market and
        // type blank, so the user has to choose them and no default slips into a title.
        LBörsenplatz->setCurrentIndex(-1);
        LTyp->setCurrentIndex(-1);
    });
    schritt([&] { ZeigeOrdner(); });
}

// Remembers the folder however the dialog was closed. LOrdner still exists here, because Qt
// deletes child widgets only in the base class destructor, after this body.
FrmTitelauswahl::~FrmTitelauswahl() { MerkeOrdner(s(LOrdner->currentText())); }

// Row n has to stand for the title at position n, as LoescheTitel and TitelAnZeile are given bare
// row numbers. For that reason the rows are taken over unsorted.
void FrmTitelauswahl::fuelleTitelliste() {
    lTitelliste->clear();
    for (const auto& z : Titelzeilen()) lTitelliste->addItem(q(z));
}

void FrmTitelauswahl::ZeigeOrdner() {
    LOrdner->clear();
    std::vector<std::string> namen = M::Kataloge.namen();
    for (const auto& n : namen) LOrdner->addItem(q(n));
    // The index refers to namen, which matches the box because it was filled from the same vector
    // in the same order.
    LOrdner->setCurrentIndex(GemerkterOrdner(namen));
    if (namen.empty()) LOrdner->setEditText(QString());
}

void FrmTitelauswahl::btnZufuegen_Click() {
    Titeleingabe e;
    e.symbol = s(txtSymbol->text());
    e.boersenplatz = s(LBörsenplatz->currentText());
    e.typ = s(LTyp->currentText());
    e.name = s(txtFullName->text());
    e.ordner = s(LOrdner->currentText());
    e.bidAsk = optBidAsk->isChecked();
    const bool gut = PruefeEingaben(e);
    // The folder is written back even when the check fails, so the user sees the form in which the
    // check left it.
    LOrdner->setEditText(q(e.ordner));
    if (!gut) return;
    bool katalogNeu = false;
    std::shared_ptr<clTitelobjekt> t;
    schritt([&] { t = FuegeTitelZu(e, katalogNeu); });
    // Tested before t: a catalogue may have been created although adding the title then failed,
    // and it should be offered in the box all the same.
    if (katalogNeu) {
        // Adding to an empty box would select the new entry and replace the edit text, so the text
        // is saved and put back.
        const QString ordner = LOrdner->currentText();
        LOrdner->addItem(q(BereinigeOrdnername(e.ordner)));
        LOrdner->setEditText(ordner);
    }
    if (!t) return;
    // OhneDatei yields the bare base name, without the suffix of a price kind and without the file
    // ending.
    lTitelliste->addItem(q(M::ErmittleDateiname(*t, kursart::OhneDatei)));
    // When the focus comes from elsewhere, eventFilter selects the old symbol, so the next one can
    // be typed straight over it.
    txtSymbol->setFocus();
}

void FrmTitelauswahl::btnLoeschen_Click() {
    if (ZeigeMeldung("Sollen die markierten Titel wirklich gelöscht werden?", meldung::JaNein) !=
        meldung::ErgebnisJa)
        return;
    std::vector<std::size_t> zeilen;
    // Collected from the bottom up, so that removing a row does not shift those still to come.
    // With rows 1 and 3 marked, 3 goes first and 1 keeps its place; the other way round, 3 would
    // have become 2.
    for (int i = lTitelliste->count() - 1; i >= 0; --i)
        if (lTitelliste->item(i)->isSelected()) zeilen.push_back(static_cast<std::size_t>(i));
    schritt([&] { LoescheTitel(zeilen); });
    // takeItem hands the item over to the caller, hence the delete.
    for (std::size_t i : zeilen) delete lTitelliste->takeItem(static_cast<int>(i));
}

// Copies a title's data into the input fields as a template; the title itself stays unchanged. A
// market or type that is not in its box gives -1 and leaves that box blank.
void FrmTitelauswahl::lTitelliste_DblClick(int zeile) {
    if (zeile < 0) return;
    Titeleingabe e;
    if (!TitelAnZeile(static_cast<std::size_t>(zeile), e)) return;
    txtFullName->setText(q(e.name));
    txtSymbol->setText(q(e.symbol));
    LBörsenplatz->setCurrentIndex(LBörsenplatz->findText(q(e.boersenplatz)));
    LTyp->setCurrentIndex(LTyp->findText(q(e.typ)));
    // The folder is treated differently: if it is empty or not listed, the current choice stays.
    // MatchFixedString ignores case.
    if (!e.ordner.empty())
        if (const int i = LOrdner->findText(q(e.ordner), Qt::MatchFixedString); i >= 0) LOrdner->setCurrentIndex(i);
}

void FrmTitelauswahl::btnSucheQuicksymbol_Click() {
    // exec() runs its own event loop, in which this dialog or the search window can be destroyed.
    // The QPointers then turn null and the fields are left alone.
    QPointer<FrmTitelauswahl> selbst(this);
    QPointer<frmTitelSuchen> suche = new frmTitelSuchen(this, schleife_);
    schritt([&] { suche->exec(); });
    // A non-empty Tag marks a search that ended with a result to take over; otherwise the input
    // fields keep what they held.
    if (selbst && suche && !suche->Tag.isEmpty()) {
        txtSymbol->setText(suche->txtSymbol->text());
        LBörsenplatz->setCurrentIndex(LBörsenplatz->findText(suche->LBörsenplatz->currentText()));
        LTyp->setCurrentIndex(LTyp->findText(suche->LTyp->currentText()));
        txtFullName->setText(suche->txtFullName->text());
    }
    // Reset on every way out, including a failed or cancelled search.
    M::SymbolsucheAktiv = false;
    delete suche.data();
}

void FrmTitelauswahl::btnSymbollistenZufuegen_Click() {
    if (ZeigeMeldung("Möchten Sie Symbole aus den mitgelieferten Symbollisten zur Aufzeichnung auswählen?",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return;
    zeigeSymbollisten();
}

void FrmTitelauswahl::zeigeSymbollisten() {
    // The builder reads the record buffer itself: never inside an event of
    // the read loop that is still handing over a record from it.
    if (schleife_ && schleife_->LiestGerade()) {
        // Tries again after 50 ms, as often as needed. With this as context the call lapses if the
        // dialog is gone by then.
        QTimer::singleShot(50, this, [this] { zeigeSymbollisten(); });
        return;
    }
    QPointer<FrmTitelauswahl> selbst(this);
    // The read loop rests meanwhile; the builder's drain hands it what it
    // reads beside the symbol answers, so nothing goes unrecorded.
    if (schalteLesetimer_) schritt([&] { schalteLesetimer_(false); });
    schritt([&] { ZeigeSymbollistenAufbau(this, schleife_); });
    if (schalteLesetimer_) schritt([&] { schalteLesetimer_(true); });
    if (!selbst) return;
    // The builder may have added titles and catalogues, so both lists are built anew.
    schritt([&] { fuelleTitelliste(); });
    schritt([&] { ZeigeOrdner(); });
}

void FrmTitelauswahl::btnHilfe_Click() {
    ZeigeMeldung(titel::UnterordnerHinweis(M::Datenordner, "IB-Futures"), meldung::OK);
}

void FrmTitelauswahl::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

// Other keys go to QDialog, which turns Enter into a click on the default button.
void FrmTitelauswahl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool FrmTitelauswahl::eventFilter(QObject* objekt, QEvent* e) {
    // Selecting waits for the next pass of the event loop: the field handles the focus event, and
    // a mouse press that caused it, only after this filter and would undo the selection. The event
    // is passed on, not swallowed.
    if (objekt == txtSymbol && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtSymbol, [this] { txtSymbol->setSelection(0, 255); });
    return QDialog::eventFilter(objekt, e);
}

// The dialog is deleted before saving, so its destructor has already remembered the folder. Saving
// follows Escape as well, since titles may have been added or deleted by then.
void ZeigeTitelauswahl(QWidget* eltern, Vodidaz_Leseschleife* schleife, std::function<void(bool)> schalteLesetimer) {
    QPointer<FrmTitelauswahl> d = new FrmTitelauswahl(eltern, schleife, std::move(schalteLesetimer));
    schritt([&] { d->exec(); });
    delete d.data();
    schritt([] { M::SpeichereTitelliste(); });
    // The display's callback is optional and is called only after the list has been saved.
    if (M::Anzeige.TitelInfoAktualisieren) schritt([] { M::Anzeige.TitelInfoAktualisieren(); });
}

}  // namespace vqx::vodidaz
