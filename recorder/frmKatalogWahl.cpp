/*
 * Builds two dialogs in code and gives each two ways out, Okay_Click and Abbruch_Click. The
 * buttons, a double click in the list, Escape and the window's close button all lead to one of
 * them, the last two through the reject() overrides. Both handlers set Tag first, then hide the
 * dialog and call done(), so Tag and the result code agree when a waiting exec() returns. Nothing
 * is moved or deleted here; the caller reads the list or the check box afterwards and acts on it.
 */
#include "recorder/frmKatalogWahl.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/meldung.h"

namespace vqx {

namespace {
// The stretch in front takes the spare width, so both buttons sit at the right edge. The row is
// made without a parent; addLayout in the constructors hands it over to the dialog's layout.
QHBoxLayout* knopfzeile(QPushButton* a, QPushButton* b) {
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(a);
    h->addWidget(b);
    return h;
}
}  // namespace

// The list starts empty: the caller has to fill LKatalogListe before showing the dialog, or OK can
// only answer with the message in Okay_Click.
frmKatalogWahl::frmKatalogWahl(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titel in anderen Katalog verschieben"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* v = new QVBoxLayout(this);
    Katalog = new QLabel(QStringLiteral("Die markierten Titel in den folgenden Katalog verschieben:"), this);
    LKatalogListe = new QListWidget(this);
    v->addWidget(Katalog);
    v->addWidget(LKatalogListe, 1);
    auto* rahmen = new QGroupBox(QStringLiteral("Informationen"), this);
    auto* r = new QVBoxLayout(rahmen);
    auto* info = new QLabel(QStringLiteral("Die VQX-Dateien der Titel werden dabei ebenfalls in den Ordner des gewählten "
                                           "Katalogs verschoben. "),
                            rahmen);
    info->setWordWrap(true);
    auto* achtung = new QLabel(
        QStringLiteral("Achtung: Falls ein Titel bereits in Kelmoran verwendet wird, muss sein Herkunftsordner dort "
                       "entsprechend angepasst werden. Verwenden Sie dazu in Kelmoran den Assistenten \"VQX-Ordner "
                       "ändern\" im Menü \"Werkzeuge\"."),
        rahmen);
    achtung->setWordWrap(true);
    achtung->setStyleSheet(QStringLiteral("color: blue"));
    r->addWidget(info);
    r->addWidget(achtung);
    v->addWidget(rahmen);
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    v->addLayout(knopfzeile(Okay, Abbruch));
    connect(Okay, &QPushButton::clicked, this, &frmKatalogWahl::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmKatalogWahl::Abbruch_Click);
    // The double-clicked item is not passed on; Okay_Click reads the list's current item, which
    // the click has already set.
    connect(LKatalogListe, &QListWidget::itemDoubleClicked, this, [this] { Okay_Click(); });
}

void frmKatalogWahl::Okay_Click() {
    if (!LKatalogListe->currentItem()) {
        ZeigeMeldung("Wählen Sie bitte einen Katalog.");
        return;
    }
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmKatalogWahl::Abbruch_Click() {
    Tag.clear();
    hide();
    // This calls done() and not reject(): the override of reject() leads back to this method, so
    // going through it would recurse without end.
    done(QDialog::Rejected);
}

frmTitelLoeschen::frmTitelLoeschen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titel löschen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* v = new QVBoxLayout(this);
    auto* rahmen = new QGroupBox(QStringLiteral("Sicherheitsabfrage"), this);
    auto* r = new QVBoxLayout(rahmen);
    Label2 = new QLabel(QStringLiteral("Sollen die markierten Titel aus der Titelliste gelöscht werden? Dabei gehen alle "
                                       "Einstellungen des Titels sowie die Information über die ursprüngliche "
                                       "Katalog-Zugehörigkeit verloren."),
                        rahmen);
    Label2->setWordWrap(true);
    optVQXDateienLoeschen = new QCheckBox(QStringLiteral(" VQX-Dateien des Titels ebenfalls löschen"), rahmen);
    Label1 = new QLabel(QStringLiteral("Dabei werden alle zum Titel gehörenden VQX-Dateien wie Bezahlt, Brief, Geld, "
                                       "Markttiefe und .BAV auf dem Datenträger gelöscht und stehen in Kelmoran nicht "
                                       "mehr zur Verfügung."),
                        rahmen);
    Label1->setWordWrap(true);
    r->addWidget(Label2);
    r->addWidget(optVQXDateienLoeschen);
    r->addWidget(Label1);
    v->addWidget(rahmen);
    Okay = new QPushButton(QStringLiteral("Löschen"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    // QDialog makes its push buttons auto-default, so Enter would press one of them. With both
    // switched off, Enter on the check box does not start the deletion.
    Okay->setAutoDefault(false);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setAutoDefault(false);
    v->addLayout(knopfzeile(Okay, Abbruch));
    // The text is red only while the box is ticked; the empty style sheet brings the normal colour
    // back. toggled also fires when code changes the box, so text and box stay in step.
    connect(optVQXDateienLoeschen, &QCheckBox::toggled, this, [this](bool an) {
        Label1->setStyleSheet(an ? QStringLiteral("color: red") : QString());
    });
    connect(Okay, &QPushButton::clicked, this, &frmTitelLoeschen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmTitelLoeschen::Abbruch_Click);
}

void frmTitelLoeschen::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

void frmTitelLoeschen::Abbruch_Click() {
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

}  // namespace vqx
