/*
 * Asks for the details of an Interactive Brokers title and turns them into DDE links.
 * ErfrageTWSLinks is the way in: it runs the dialog modally, reads the fields after it has closed,
 * asks for an ID and lets IBAssistent::BildeLinks form the result. The dialog reports its outcome
 * through Tag, which is "OK" after accepted input and empty after cancelling, and not through the
 * return value of exec(). Checking the input and building the links are left to IBAssistent; the
 * form only collects text.
 */
#include "dde/fenster/frmIBAssistent.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "formulare/formularbau.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx::dde {

namespace {

// With frei the user may type a value that is not in the list, and the field starts empty: index
// -1 clears the text that the first entry would otherwise leave there. That matters because
// irrelevant fields are meant to stay empty. Without frei the first entry stays selected.
QComboBox* ibAssistentListe(std::initializer_list<const char*> eintraege, bool frei, QWidget* eltern) {
    auto* c = new QComboBox(eltern);
    for (const char* e : eintraege) c->addItem(QString::fromUtf8(e));
    c->setEditable(frei);
    if (frei) c->setCurrentIndex(-1);
    return c;
}

// For an editable list this is the text in the edit field, so typed values count as much as chosen
// ones.
std::string ibAssistentText(const QComboBox* c) { return c->currentText().toStdString(); }

}  // namespace

FrmIBAssistent::FrmIBAssistent(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Einstellungsassistent für Interactive Broker"));
    auto* spalte = new QVBoxLayout;
    auto* einleitung = new QLabel(QString::fromUtf8(
        "Geben Sie in die unten stehenden Felder die nötigen Angaben zum gewünschten Titel ein. Lassen Sie nicht "
        "relevante Felder leer. Nach 'OK' erzeugt der Assistent die nötigen Verbindungseinstellungen für den "
        "Echtzeittitel."), this);
    einleitung->setWordWrap(true);
    spalte->addWidget(einleitung);

    auto* rahmenUser = new QGroupBox(QString::fromUtf8("&User-Name der TWS-Sitzung"), this);
    txtUserName = new QLineEdit(rahmenUser);
    (new QVBoxLayout(rahmenUser))->addWidget(txtUserName);
    spalte->addWidget(rahmenUser);

    auto* rahmenTitel = new QGroupBox(QString::fromUtf8("Angaben zum Titel"), this);
    auto* raster = new QGridLayout(rahmenTitel);
    txtSymbol = new QLineEdit(rahmenTitel);
    LBörsenplatz = ibAssistentListe({"ACE", "AMEX", "ARCA", "BRUT", "BTRADE", "CBOE", "DTB", "EBS", "ECBOT", "GLOBEX",
                                     "IBIS", "IBSX", "IDEAL", "IDEALPRO", "IDEM", "INSTINET", "ISE", "ISLAND", "LIFFE",
                                     "LSE", "MATIF", "MONEP", "NASDAQ", "NQLX", "NYMEX", "NYSE", "ONE", "PHLX", "PRIMEX",
                                     "PSE", "SELECTNET", "SNFE", "SOFFEX", "SUPERSOES", "VIRTX", "VWAP"},
                                    true, rahmenTitel);
    LTyp = ibAssistentListe({"FUT", "STK", "IND", "OPT", "CASH"}, true, rahmenTitel);
    txtMonat = new QLineEdit(rahmenTitel);
    txtJahr = new QLineEdit(rahmenTitel);
    txtBasispreis = new QLineEdit(rahmenTitel);
    LRecht = ibAssistentListe({"Call", "Put"}, true, rahmenTitel);
    LWährung = ibAssistentListe({"USD", "EUR", "HKD"}, true, rahmenTitel);
    // Angaben() casts the index of this list straight to IBAssistent::Kursart, so the entries must
    // keep the order of that enumeration.
    LKursart = ibAssistentListe({"Bezahlt", "Bid", "Ask"}, false, rahmenTitel);
    LKursart->setCurrentIndex(0);
    using formularbau::beschriftung;
    int zeile = 0;
    // Adds a label in column 0 and the field across columns 1 to 3, then moves on to the next row.
    const auto reihe = [&](const char* text, QWidget* feld) {
        raster->addWidget(beschriftung(text, feld, rahmenTitel), zeile, 0);
        raster->addWidget(feld, zeile++, 1, 1, 3);
    };
    reihe("&Symbol", txtSymbol);
    reihe("Börsen&platz", LBörsenplatz);
    reihe("&Typ", LTyp);
    raster->addWidget(new QLabel(QString::fromUtf8("Laufzeit (FUT, OPT)"), rahmenTitel), zeile, 0);
    raster->addWidget(beschriftung("&Monat", txtMonat, rahmenTitel), zeile, 1);
    raster->addWidget(txtMonat, zeile, 2);
    // The term takes two rows: after three calls of reihe the month is in row 3, ++zeile puts the
    // year in row 4, and zeile++ leaves 5 for the strike price.
    raster->addWidget(beschriftung("&Jahr", txtJahr, rahmenTitel), ++zeile, 1);
    raster->addWidget(txtJahr, zeile++, 2);
    reihe("&Basispreis (OPT)", txtBasispreis);
    reihe("&Ausübungsrecht (OPT)", LRecht);
    reihe("&Währung (Cash)", LWährung);
    reihe("&Kursart", LKursart);
    spalte->addWidget(rahmenTitel);
    spalte->addWidget(new QLabel(QString::fromUtf8("Hinweis: Für IB steht auch eine spezielle VQX-Version zur Verfügung!"), this));

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    formularbau::ordneAn(this, {spalte}, {Okay, Abbruch});
    connect(Okay, &QPushButton::clicked, this, &FrmIBAssistent::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &FrmIBAssistent::Abbruch_Click);
    // The user name is left out, so entering it does not select its text through this filter.
    for (QLineEdit* f : {txtSymbol, txtMonat, txtJahr, txtBasispreis}) f->installEventFilter(this);

    txtUserName->setText(QString::fromStdString(IBAssistent::TWSBenutzername));
}

// Reads the controls as they are, without checking them. It also works after the dialog has been
// hidden, as the controls live as long as the form.
IBAssistent::Angaben FrmIBAssistent::Angaben() const {
    IBAssistent::Angaben a;
    a.UserName = txtUserName->text().toStdString();
    a.Symbol = txtSymbol->text().toStdString();
    a.Boersenplatz = ibAssistentText(LBörsenplatz);
    a.Typ = ibAssistentText(LTyp);
    a.Monat = txtMonat->text().toStdString();
    a.Jahr = txtJahr->text().toStdString();
    a.Basispreis = txtBasispreis->text().toStdString();
    a.Recht = ibAssistentText(LRecht);
    a.Waehrung = ibAssistentText(LWährung);
    // A list without a selection has index -1; max() turns this into 0, the same value as
    // "Bezahlt".
    a.Art = static_cast<IBAssistent::Kursart>(std::max(0, LKursart->currentIndex()));
    return a;
}

void FrmIBAssistent::Okay_Click() {
    const std::string meldung = IBAssistent::Okay(Angaben());
    // A non-empty text is the reason for refusal. The dialog then stays open with all entries
    // kept, so the user can correct them.
    if (!meldung.empty()) {
        ZeigeSystemMeldung(meldung);
        return;
    }
    // Set before hide(), because hiding a modal dialog ends exec() and the caller then reads Tag.
    Tag = QStringLiteral("OK");
    hide();
}

void FrmIBAssistent::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Escape and the close box arrive here and not at the button, so Tag is cleared for them in the
// same way.
void FrmIBAssistent::reject() {
    Abbruch_Click();
    QDialog::reject();
}

bool FrmIBAssistent::eventFilter(QObject* objekt, QEvent* ereignis) {
    // Entering these fields selects their whole text (after the click has placed the cursor).
    if (ereignis->type() == QEvent::FocusIn)
        if (auto* f = qobject_cast<QLineEdit*>(objekt)) QTimer::singleShot(0, f, &QLineEdit::selectAll);
    return QDialog::eventFilter(objekt, ereignis);
}

std::optional<IBAssistent::Links> ErfrageTWSLinks(QWidget* eltern) {
    // hide() does not delete the dialog, so the pointer keeps it for reading the fields and as
    // parent of the ID prompt, and frees it on every way out.
    auto form = std::make_unique<FrmIBAssistent>(eltern);
    try {
        form->exec();
        if (form->Tag.isEmpty()) return std::nullopt;
        const IBAssistent::Angaben angaben = form->Angaben();
        const auto id = IBAssistent::ErfrageID([&](const std::string& titel, const std::string& text,
                                                   const std::string& vorschlag) {
            // Cancelling this prompt yields an empty string, just like confirming an empty field;
            // ErfrageID gets no other sign of it.
            return QInputDialog::getText(form.get(), QString::fromStdString(titel), QString::fromStdString(text),
                                         QLineEdit::Normal, QString::fromStdString(vorschlag))
                .toStdString();
        });
        if (!id) return std::nullopt;
        return IBAssistent::BildeLinks(angaben, *id);
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
        // An error is shown here and then looks like a cancel to the caller, who gets no links in
        // either case.
        return std::nullopt;
    }
}

}  // namespace vqx::dde
