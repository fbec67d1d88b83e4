/*
 * Runs a dialog that asks for the master data of one shorthand symbol and shows the answer in
 * editable fields. A search goes out through suche_; answers come back through the hook the
 * constructor puts into the read loop, which passes the record to WertpapierSymbolAuswerten and so
 * into the fields. OK and cancel both end in done(), and Tag tells the caller which it was. The
 * read loop must outlive the dialog, because the destructor writes to it.
 */
#include "vodidaz/titel/frmTitelSuchen.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "formulare/qtext.h"
#include "platform/fehler.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

frmTitelSuchen::frmTitelSuchen(QWidget* parent, Vodidaz_Leseschleife* schleife)
    : QDialog(parent), schleife_(schleife) {
    setWindowTitle(QStringLiteral("Titel suchen"));
    Frame2 = new QGroupBox(QStringLiteral("Nach Quotespeed-Kürzeln suchen"), this);
    txtQuoteSpeedKürzel = new QLineEdit(Frame2);
    txtQuoteSpeedKürzel->setMaxLength(255);
    auto* lKuerzel = new QLabel(QStringLiteral("Quotespeed-Kürzel"), Frame2);
    lKuerzel->setBuddy(txtQuoteSpeedKürzel);
    btnSuchen = new QPushButton(QStringLiteral("&Suchen"), Frame2);
    // Return in a text field starts a search. OK and cancel turn autoDefault off, since such a
    // button takes over the default while it has the focus.
    btnSuchen->setDefault(true);
    Label1 = new QLabel(
        QStringLiteral("Wenn Sie das Quotespeed-Kürzel eines Titels kennen, können Sie hier nach den Angaben "
                       "zur Aktivierung suchen lassen. Hinweis: Der Titel existiert vermutlich nur, wenn auch ein "
                       "Name für das Symbol gefunden wird."),
        Frame2);
    Label1->setWordWrap(true);
    auto* l2 = new QGridLayout(Frame2);
    l2->addWidget(lKuerzel, 0, 0);
    l2->addWidget(txtQuoteSpeedKürzel, 0, 1);
    l2->addWidget(btnSuchen, 0, 2);
    l2->addWidget(Label1, 1, 0, 1, 3);
    l2->setColumnStretch(1, 1);

    Frame1 = new QGroupBox(QStringLiteral("Gefundene Angaben"), this);
    txtSymbol = new QLineEdit(Frame1);
    LBörsenplatz = new QComboBox(Frame1);
    LTyp = new QComboBox(Frame1);
    txtFullName = new QLineEdit(Frame1);
    for (const auto& e : M::Marktliste.eintraege()) LBörsenplatz->addItem(q(e.name));
    for (const auto& e : M::Wertpapiertypliste.eintraege()) LTyp->addItem(q(e.name));
    LBörsenplatz->setCurrentIndex(-1);
    LTyp->setCurrentIndex(-1);
    LBörsenplatz->setMaxVisibleItems(30);
    auto* l1 = new QGridLayout(Frame1);
    const std::pair<const char*, QWidget*> felder[] = {
        {"Symbol", txtSymbol}, {"Börsenplatz", LBörsenplatz}, {"Typ", LTyp}, {"Name", txtFullName}};
    int r = 0;
    for (const auto& [text, feld] : felder) {
        auto* l = new QLabel(q(text), Frame1);
        l->setBuddy(feld);
        l1->addWidget(l, r, 0);
        l1->addWidget(feld, r++, 1);
    }
    l1->setColumnStretch(1, 1);

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setAutoDefault(false);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Abbruch->setAutoDefault(false);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    auto* haupt = new QVBoxLayout(this);
    haupt->addWidget(Frame2);
    haupt->addWidget(Frame1);
    haupt->addLayout(knoepfe);
    resize(460, 330);

    txtQuoteSpeedKürzel->installEventFilter(this);
    txtSymbol->installEventFilter(this);
    connect(btnSuchen, &QPushButton::clicked, this, [this] { btnSuchen_Click(); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });

    if (schleife_) {
        // The former hook is kept for the destructor and not called from here, so the dialog takes
        // the answers over instead of sharing them. The QPointer turns null with the dialog's end,
        // and a leftover copy of the lambda then does nothing.
        vorher_ = schleife_->WertpapierSymbolAuswerten;
        QPointer<frmTitelSuchen> selbst(this);
        schleife_->WertpapierSymbolAuswerten = [selbst](const Datensatz& satz) {
            if (selbst) selbst->WertpapierSymbolAuswerten(satz);
        };
    }
}

frmTitelSuchen::~frmTitelSuchen() {
    // Puts the old hook back without checking who set the present one, so dialogs stacked on one
    // loop must be destroyed in reverse order.
    if (schleife_) schleife_->WertpapierSymbolAuswerten = std::move(vorher_);
}

void frmTitelSuchen::btnSuchen_Click() {
    // On false the old results stay. Otherwise only the two text fields are emptied; exchange and
    // type keep their selection until an answer brings a name found in the lists.
    if (!suche_.Suchen(s(txtQuoteSpeedKürzel->text()))) return;
    txtSymbol->clear();
    txtFullName->clear();
}

void frmTitelSuchen::WertpapierSymbolAuswerten(const Datensatz& satz) {
    // The widgets' present contents go in first, so a field the evaluation leaves alone comes back
    // below as the user last had it.
    suche_.felder = {s(txtSymbol->text()), s(LBörsenplatz->currentText()), s(LTyp->currentText()),
                     s(txtFullName->text())};
    suche_.WertpapierSymbolAuswerten(satz);
    const Suchfelder& f = suche_.felder;
    txtSymbol->setText(q(f.symbol));
    // findText gives -1 for a name not in the list; the former selection then stays.
    if (const int i = LBörsenplatz->findText(q(f.boersenplatz)); i >= 0) LBörsenplatz->setCurrentIndex(i);
    if (const int i = LTyp->findText(q(f.typ)); i >= 0) LTyp->setCurrentIndex(i);
    txtFullName->setText(q(f.name));
    txtQuoteSpeedKürzel->setFocus();
}

void frmTitelSuchen::Okay_Click() {
    suche_.felder.symbol = s(txtSymbol->text());
    if (!suche_.Okay()) return;
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmTitelSuchen::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

// Escape and the close box arrive here, so they clear Tag like the cancel button. done() does not
// call reject(), so nothing recurses.
void frmTitelSuchen::reject() { Abbruch_Click(); }

bool frmTitelSuchen::eventFilter(QObject* objekt, QEvent* e) {
    // The selection waits for the next pass of the event loop, since a mouse click that brought
    // the focus places the cursor afterwards and would undo it. The field is the timer's context
    // object, so its destruction cancels the call.
    if (e->type() == QEvent::FocusIn)
        if (auto* feld = qobject_cast<QLineEdit*>(objekt))
            QTimer::singleShot(0, feld, [feld] { feld->setSelection(0, 255); });
    return QDialog::eventFilter(objekt, e);
}

}  // namespace vqx::vodidaz
