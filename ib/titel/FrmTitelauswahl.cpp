/*
 * Shows a dialog that adds titles to the program's title collection, deletes them, and uses a
 * listed one to fill the entry fields again. Adding gathers the fields into one input record, has
 * it checked and only then creates the title. The list on the right mirrors the collection row by
 * row, and both deleting and double-clicking turn a row straight into a position there, so the two
 * must keep the same order. The chosen subfolder is read from the settings on opening and written
 * back once, on whichever way the dialog ends first.
 */
#include "ib/titel/FrmTitelauswahl.h"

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
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ib/kern/ibdateinamen.h"
#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/titel/ibtitelbestand.h"
#include "ib/titel/kontraktformular.h"
#include "ib/titel/titelfelder.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "recorder/titelassistent.h"
#include "formulare/qtext.h"

namespace vqx {
namespace {


// NoInsert keeps typed text from becoming an entry when Enter is pressed. Adding the first entry
// to an empty box selects it, so index and text are reset afterwards and the box starts blank.
QComboBox* auswahl(std::initializer_list<const char*> eintraege, QWidget* eltern) {
    auto* k = new QComboBox(eltern);
    k->setEditable(true);
    k->setInsertPolicy(QComboBox::NoInsert);
    for (const char* e : eintraege) k->addItem(QString::fromUtf8(e));
    k->setCurrentIndex(-1);
    k->setEditText(QString());
    return k;
}

constexpr const char* Sektion = titel::AssistentSektion;
constexpr const char* Schluessel = titel::AssistentOrdnerSchluessel;

}  // namespace

FrmTitelauswahl::FrmTitelauswahl(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titelassistent für Interactive Broker"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* links = new QGroupBox(QStringLiteral("Angaben für neuen Titel festlegen"), this);
    auto* g = new QGridLayout(links);
    int r = 0;
    titel::Kontraktformularart art;
    art.symbolText = QStringLiteral("&Symbol (Trading Klasse)");
    art.mitBoersenInfo = true;
    art.mitTyphinweis = true;
    art.leereAuswahl = true;
    kontrakt_ = titel::BaueKontraktformular(g, r, links, art);
    // From here on the members are second pointers to widgets that the contract form built.
    // Eingabe and the signal connections use them, while kontrakt_ as a whole is what a double
    // click fills.
    optSymbolModus[0] = kontrakt_.optSymbolModus[0];
    optSymbolModus[1] = kontrakt_.optSymbolModus[1];
    Label2 = kontrakt_.symbolLabel;
    txtSymbol = kontrakt_.txtSymbol;
    LBörsenplatz = kontrakt_.LBörsenplatz;
    btnExchangeInfo = kontrakt_.btnExchangeInfo;
    LTyp = kontrakt_.LTyp;
    txtMonat = kontrakt_.txtMonat;
    txtJahr = kontrakt_.txtJahr;
    txtMultiplikator = kontrakt_.txtMultiplikator;
    txtBasispreis = kontrakt_.txtBasispreis;
    LRecht = kontrakt_.LRecht;
    LWährung = kontrakt_.LWährung;
    optBidAsk = new QCheckBox(QStringLiteral("&Bid/Ask aufzeichnen"), links);
    optBidAsk->setChecked(true);
    g->addWidget(optBidAsk, r++, 0, 1, 2);
    LOrdner = auswahl({}, links);
    auto* lo = new QLabel(QStringLiteral("Daten speichern in &Unterordner"), links);
    lo->setBuddy(LOrdner);
    g->addWidget(lo, r, 0);
    g->addWidget(LOrdner, r++, 1);
    btnHilfe = new QPushButton(QStringLiteral("&Info..."), links);
    btnHilfe->setAutoDefault(false);
    g->addWidget(btnHilfe, r++, 1, Qt::AlignRight);

    btnZufügen = new QPushButton(QStringLiteral("Neuen Titel &zufügen"), this);
    // Enter in an entry field adds the title. The other buttons created here switch autoDefault
    // off, since a QDialog would otherwise let a focused one take over Enter.
    btnZufügen->setDefault(true);

    auto* rechts = new QGroupBox(QStringLiteral("Übersicht aller Titel"), this);
    auto* v = new QVBoxLayout(rechts);
    LTitelliste = new QListWidget(rechts);
    LTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->addWidget(LTitelliste, 1);
    auto* hinweis =
        new QLabel(QStringLiteral("Die Titel können in der Titelverwaltung verändert, aktiviert oder deaktivert werden"), rechts);
    hinweis->setWordWrap(true);
    v->addWidget(hinweis);
    auto* knoepfe = new QHBoxLayout;
    btnLöschen = new QPushButton(QStringLiteral("&Löschen"), rechts);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), rechts);
    Okay = new QPushButton(QStringLiteral("&Fertig"), rechts);
    for (auto* b : {btnLöschen, Hilfe, Okay}) {
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
    }
    v->addLayout(knoepfe);

    auto* linksSpalte = new QVBoxLayout;
    linksSpalte->addWidget(links);
    linksSpalte->addWidget(btnZufügen);
    auto* haupt = new QHBoxLayout(this);
    haupt->addLayout(linksSpalte);
    haupt->addWidget(rechts, 1);
    // 7752 × 6120 twips.
    resize(517, 408);

    // One connection serves both modes: toggled also fires when this button goes off because its
    // partner was chosen.
    connect(optSymbolModus[0], &QRadioButton::toggled, this, [this](bool an) {
        Label2->setText(an ? QStringLiteral("&Symbol (Trading Klasse)") : QStringLiteral("&Symbol"));
    });
    connect(btnZufügen, &QPushButton::clicked, this, &FrmTitelauswahl::btnZufügen_Click);
    connect(btnLöschen, &QPushButton::clicked, this, &FrmTitelauswahl::btnLöschen_Click);
    connect(LTitelliste, &QListWidget::itemDoubleClicked, this, [this] { LTitelliste_DblClick(); });
    connect(btnExchangeInfo, &QPushButton::clicked, this, &FrmTitelauswahl::btnExchangeInfo_Click);
    connect(btnHilfe, &QPushButton::clicked, this, &FrmTitelauswahl::btnHilfe_Click);
    connect(Hilfe, &QPushButton::clicked, this, [] { titel::ZeigeHilfethema(537); });
    connect(Okay, &QPushButton::clicked, this, &FrmTitelauswahl::Okay_Click);

    // The whole text is selected when one of these gets the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{txtSymbol, txtMonat, txtJahr, txtBasispreis, LBörsenplatz, LTyp,
                                                      LRecht, LWährung})
        w->installEventFilter(this);

    fuelleTitelliste();
    ZeigeOrdner();
}

// Covers closing with Okay and destruction by the owner, neither of which passes through reject.
// The child widgets still exist while this body runs, so LOrdner can be read.
FrmTitelauswahl::~FrmTitelauswahl() { speichereOrdner(); }

bool FrmTitelauswahl::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (ereignis->type() == QEvent::FocusIn) {
        // Selecting is put off until the event loop runs again, because the widget handles the
        // focus change, and a mouse click that caused it, after this filter and would undo the
        // selection. With the widget as context, the timer call is dropped if the widget is gone
        // by then.
        if (auto* t = qobject_cast<QLineEdit*>(objekt)) QTimer::singleShot(0, t, &QLineEdit::selectAll);
        if (auto* k = qobject_cast<QComboBox*>(objekt); k && k->lineEdit())
            QTimer::singleShot(0, k->lineEdit(), &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(objekt, ereignis);
}

// Rebuilds the list in the collection's order, so that row 0 is reihe()[0] and so on; the
// selection is lost.
void FrmTitelauswahl::fuelleTitelliste() {
    LTitelliste->clear();
    for (const auto& t : IBModul::Titelsammlung.reihe())
        LTitelliste->addItem(q(IBModul::ErmittleDateiname(*t, IBModul::kursart::Basisname)));
}

void FrmTitelauswahl::ZeigeOrdner() {
    LOrdner->clear();
    for (const auto& name : IBModul::Katalogsammlung.namen()) LOrdner->addItem(q(name));
    if (LOrdner->count() == 0) {
        LOrdner->setCurrentIndex(-1);
        LOrdner->setEditText(QString());
        return;
    }
    const std::string gemerkt = IBModul::LeseEinstellung(IBModul::AppName, Sektion, Schluessel, "");
    // The first folder is the fallback when nothing is stored or the stored name no longer exists,
    // so the search can start at 1. With folders A, B and C, a stored "c" gives 2 and a stored "X"
    // leaves 0.
    int wahl = 0;
    if (!gemerkt.empty())
        for (int i = 1; i < LOrdner->count(); ++i)
            if (gleichOhneFall(s(LOrdner->itemText(i)), gemerkt)) {
                wahl = i;
                break;
            }
    LOrdner->setCurrentIndex(wahl);
}

// Passes the fields on as raw text, numbers included; checking is left to PruefeEingaben.
titel::Titeleingabe FrmTitelauswahl::Eingabe() const {
    titel::Titeleingabe e;
    e.lokalesSymbol = optSymbolModus[1]->isChecked();
    e.symbol = s(txtSymbol->text());
    e.boerse = s(LBörsenplatz->currentText());
    e.typ = s(LTyp->currentText());
    e.monat = s(txtMonat->text());
    e.jahr = s(txtJahr->text());
    e.multiplikator = s(txtMultiplikator->text());
    e.basispreis = s(txtBasispreis->text());
    e.recht = s(LRecht->currentText());
    e.waehrung = s(LWährung->currentText());
    e.katalog = s(LOrdner->currentText());
    e.bidAsk = optBidAsk->isChecked();
    return e;
}

void FrmTitelauswahl::btnZufügen_Click() {
    titel::Titeleingabe e = Eingabe();
    if (!titel::PruefeEingaben(e)) return;
    // Written back from the checked record, so the field shows the same name that the title is
    // filed under.
    LOrdner->setEditText(q(e.katalog));
    bool katalogNeu = false;
    std::shared_ptr<clTitelobjekt> neu;
    try {
        // An exception leaves neu null and is then treated like a title that was not added.
        neu = titel::FuegeTitelZu(e, katalogNeu);
    } catch (...) {
    }
    // Comes before the test of neu, so a folder that was created still gets into the selection
    // when the title itself failed.
    if (katalogNeu) {
        LOrdner->addItem(q(e.katalog));
        LOrdner->setCurrentIndex(LOrdner->count() - 1);
    }
    if (!neu) return;
    // Appends a single row instead of refilling, which keeps the marked rows but relies on the new
    // title standing last in the collection.
    LTitelliste->addItem(q(IBModul::ErmittleDateiname(*neu, IBModul::kursart::Basisname)));
    // When the focus returns to this field, eventFilter selects its text, so the next symbol can
    // be typed straight over it.
    txtSymbol->setFocus();
}

void FrmTitelauswahl::btnLöschen_Click() {
    if (ZeigeMeldung("Sollen die markierten Titel wirklich gelöscht werden?", meldung::JaNein) != meldung::ErgebnisJa)
        return;
    // The marked rows are all collected before anything is deleted, as each removal would shift
    // the positions behind it. Marking the second and fourth rows gives {1, 3}, in ascending
    // order.
    std::vector<int> zeilen;
    for (int i = 0; i < LTitelliste->count(); ++i)
        if (LTitelliste->item(i)->isSelected()) zeilen.push_back(i);
    titel::LoescheTitelAnPositionen(titel::IBTitel(), zeilen);
    fuelleTitelliste();
}

void FrmTitelauswahl::LTitelliste_DblClick() {
    const int zeile = LTitelliste->currentRow();
    // currentRow is -1 when there is no current row, and a double click with Ctrl held can leave
    // the current row unmarked; neither fills the form.
    if (zeile < 0 || !LTitelliste->item(zeile)->isSelected()) return;
    const auto& reihe = IBModul::Titelsammlung.reihe();
    if (zeile >= static_cast<int>(reihe.size())) return;
    titel::FuelleKontraktformular(kontrakt_, *reihe[static_cast<std::size_t>(zeile)]);
}

void FrmTitelauswahl::btnExchangeInfo_Click() {
    ZeigeMeldung("Den Börsenplatz bitte aus der Dropdown-Liste auswählen oder, falls dort nicht vorhanden, mit der "
                 "Tastatur eingeben.");
}

void FrmTitelauswahl::btnHilfe_Click() {
    ZeigeMeldung(titel::UnterordnerHinweis(IBModul::Datenordner, "IB-Futures"));
}

// done does not go through reject, so on this way out the subfolder is saved by the destructor.
void FrmTitelauswahl::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

// Escape and the window's close button both end up here.
void FrmTitelauswahl::reject() {
    speichereOrdner();
    QDialog::reject();
}

void FrmTitelauswahl::speichereOrdner() {
    if (gespeichert_) return;
    // Set before writing, so a failed attempt is not repeated and the destructor after a reject
    // writes nothing more.
    gespeichert_ = true;
    schritt([&] { IBModul::SchreibeEinstellung(IBModul::AppName, Sektion, Schluessel, s(LOrdner->currentText())); });
}

namespace IBModul {
void ZeigeTitelassistent(QWidget* eltern) {
    // On the heap: the owner may go while the dialog runs (the program quits).
    QPointer<FrmTitelauswahl> dialog = new FrmTitelauswahl(eltern);
    dialog->exec();
    // If the owner has already deleted the dialog during exec, the QPointer is null and this
    // delete does nothing.
    delete dialog.data();
}
}  // namespace IBModul

}  // namespace vqx
