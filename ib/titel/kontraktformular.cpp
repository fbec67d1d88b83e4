/*
 * Builds the contract input fields in a caller's grid and fills them from a title. The caller
 * first has the widgets created, keeps the returned struct of plain pointers, and passes it to the
 * fill function, which uses the pointers unchecked, so a struct that was not built must not be
 * passed. The widgets are created as children of the given parent and must not be used after it is
 * gone. Data flows one way: nothing here reads the fields back.
 */
#include "ib/titel/kontraktformular.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ib/kern/titelobjekt.h"
#include "ib/titel/titelfelder.h"
#include "platform/deutsch.h"

namespace vqx::titel {

namespace {
// The entries are suggestions: the field takes free text, and NoInsert keeps typed text from
// joining the list.
QComboBox* auswahl(std::initializer_list<const char*> eintraege, QWidget* eltern, bool leer) {
    auto* k = new QComboBox(eltern);
    k->setEditable(true);
    k->setInsertPolicy(QComboBox::NoInsert);
    for (const char* e : eintraege) k->addItem(QString::fromUtf8(e));
    // Qt selects the first entry added to an empty combo box, so a blank start needs the index and
    // the edit text reset.
    if (leer) {
        k->setCurrentIndex(-1);
        k->setEditText(QString());
    }
    return k;
}

// The buddy gives the '&' letter in the label its target; without it the shortcut would not move
// the focus to the field.
QLabel* beschriftung(const QString& text, QWidget* fuer, QWidget* eltern) {
    auto* l = new QLabel(text, eltern);
    l->setBuddy(fuer);
    return l;
}
}  // namespace

Kontraktformular BaueKontraktformular(QGridLayout* g, int& r, QWidget* eltern, const Kontraktformularart& art) {
    Kontraktformular f;
    // The r++ on the second column ends the grid row, so the label before it still lands on the
    // same row.
    auto zeile = [&](const char* text, QWidget* w) {
        g->addWidget(beschriftung(QString::fromUtf8(text), w, eltern), r, 0);
        g->addWidget(w, r++, 1);
    };
    f.optSymbolModus[0] = new QRadioButton(QStringLiteral("Underlying"), eltern);
    f.optSymbolModus[1] = new QRadioButton(QStringLiteral("&Lokales Symbol"), eltern);
    f.optSymbolModus[0]->setChecked(true);
    g->addWidget(f.optSymbolModus[0], r, 0);
    g->addWidget(f.optSymbolModus[1], r++, 1);
    f.txtSymbol = new QLineEdit(eltern);
    f.symbolLabel = beschriftung(art.symbolText, f.txtSymbol, eltern);
    g->addWidget(f.symbolLabel, r, 0);
    g->addWidget(f.txtSymbol, r++, 1);
    f.LBörsenplatz = auswahl(Boersenplaetze, eltern, art.leereAuswahl);
    if (art.mitBoersenInfo) {
        f.btnExchangeInfo = new QPushButton(QStringLiteral("?"), eltern);
        f.btnExchangeInfo->setToolTip(
            QStringLiteral("Den Börsenplatz bitte aus der Dropdown-Liste auswählen oder mit der Tastatur eingeben"));
        // Inside a dialog a push button is auto-default, and Enter in a text field could then
        // trigger this one.
        f.btnExchangeInfo->setAutoDefault(false);
        auto* boerse = new QHBoxLayout;
        boerse->addWidget(f.LBörsenplatz, 1);
        boerse->addWidget(f.btnExchangeInfo);
        g->addWidget(beschriftung(QStringLiteral("Börsen&platz"), f.LBörsenplatz, eltern), r, 0);
        g->addLayout(boerse, r++, 1);
    } else {
        zeile("Börsen&platz", f.LBörsenplatz);
    }
    f.LTyp = auswahl(Typen, eltern, art.leereAuswahl);
    zeile("&Typ", f.LTyp);
    if (art.mitTyphinweis)
        g->addWidget(new QLabel(QStringLiteral("Nur die für den jeweiligen Typ nötigen Angaben machen!"), eltern), r++, 0,
                     1, 2);
    f.txtMonat = new QLineEdit(eltern);
    f.txtJahr = new QLineEdit(eltern);
    auto* laufzeit = new QHBoxLayout;
    laufzeit->addWidget(beschriftung(QStringLiteral("&Monat"), f.txtMonat, eltern));
    laufzeit->addWidget(f.txtMonat);
    laufzeit->addWidget(beschriftung(QStringLiteral("&Jahr"), f.txtJahr, eltern));
    laufzeit->addWidget(f.txtJahr);
    g->addWidget(new QLabel(QStringLiteral("Laufzeit (FUT, OPT)"), eltern), r, 0);
    g->addLayout(laufzeit, r++, 1);
    f.txtMultiplikator = new QLineEdit(eltern);
    zeile("&Multiplikator", f.txtMultiplikator);
    f.txtBasispreis = new QLineEdit(eltern);
    zeile("&Basispreis (OPT)", f.txtBasispreis);
    f.LRecht = auswahl(Rechte, eltern, art.leereAuswahl);
    zeile("&Ausübungsrecht (OPT)", f.LRecht);
    f.LWährung = auswahl(Waehrungen, eltern, art.leereAuswahl);
    zeile("&Währung (Cash)", f.LWährung);
    return f;
}

void FuelleKontraktformular(const Kontraktformular& f, const clTitelobjekt& t) {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    f.txtSymbol->setText(q(t.Symbol));
    f.LBörsenplatz->setEditText(q(t.Börsenplatz));
    f.LTyp->setEditText(q(t.Typ));
    f.optSymbolModus[t.IstLokalesSymbol ? 1 : 0]->setChecked(true);
    f.txtMultiplikator->setText(q(t.Multiplikator));
    // Year first, then month: "200612" gives 2006 and 12, while "2006" leaves the month empty.
    const QString l = q(t.Laufzeit);
    f.txtJahr->setText(l.left(4));
    f.txtMonat->setText(l.mid(4));
    f.txtBasispreis->setText(q(zahlText(t.Basispreis)));
    f.LRecht->setEditText(q(t.Ausübungsrecht));
    f.LWährung->setEditText(q(t.Währung));
}

}  // namespace vqx::titel
