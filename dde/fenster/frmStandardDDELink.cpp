/*
 * Lets the user edit one DDE link as three fields and hands it back as one text. BearbeiteLink
 * drives it: it fills the shared dialog from a link text, runs it modally and then reads Tag to
 * choose between the edited text and the old one. Splitting a link, reading the clipboard and
 * checking the fields are left to Linkeingabe, and the handlers here turn exceptions into
 * messages. The close box, Cancel and Escape share Abbruch_Click, so Tag must be set or cleared
 * before the dialog is read again.
 */
#include "dde/fenster/frmStandardDDELink.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "dde/linkeingabe.h"
#include "dde/modul.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx::dde {

frmStandardDDELink::frmStandardDDELink(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("DDE-Verbindung definieren"));
    auto* Frame1 = new QGroupBox(QString::fromUtf8("Verbindungsinformation"), this);
    auto* raster = new QGridLayout(Frame1);
    // Builds one labelled row and returns its edit field, which is then kept in the matching
    // member. The group box is the parent, so Qt deletes the field with the dialog.
    const auto feld = [&](const char* beschriftung, const char* tipp, int zeile) {
        auto* f = new QLineEdit(Frame1);
        f->setToolTip(QString::fromUtf8(tipp));
        f->setMinimumWidth(260);
        raster->addWidget(formularbau::beschriftung(beschriftung, f, Frame1), zeile, 0);
        raster->addWidget(f, zeile, 1);
        return f;
    };
    DDEServer = feld("&Programm", "Programmname der DDE-Quelle", 0);
    DDETopic = feld("&Thema", "Thema der DDE-Verbindung", 1);
    DDEItem = feld("&Element", "Element der DDE-Verbindung", 2);
    btnEinfügen = new QPushButton(QString::fromUtf8("<< Ein&fügen"), this);
    btnEinfügen->setToolTip(QString::fromUtf8("Fügt DDE-Verbindungsinformationen aus der Zwischenablage ein"));
    // Buttons in a QDialog are auto-default, so with the focus here Enter would paste; switched
    // off, Enter goes to the default button OK.
    btnEinfügen->setAutoDefault(false);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    btnHilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    auto* spalte = new QVBoxLayout;
    spalte->addWidget(Frame1);
    formularbau::ordneAn(this, {spalte}, {btnEinfügen, Abbruch, Okay, btnHilfe});
    connect(btnEinfügen, &QPushButton::clicked, this, &frmStandardDDELink::btnEinfügen_Click);
    connect(Okay, &QPushButton::clicked, this, &frmStandardDDELink::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmStandardDDELink::Abbruch_Click);
    connect(btnHilfe, &QPushButton::clicked, this,
            [] { ZeigeHilfedatei(Hauptmodul::Programmordner, [](const std::string&) {}); });
}

// The text is parsed in full before a field is touched, so a text that makes the parser throw
// leaves the earlier contents standing.
void frmStandardDDELink::FülleFelder(const std::string& linktext) {
    try {
        const Linkeingabe::Linkfelder f = Linkeingabe::FuelleFelder(linktext);
        DDEServer->setText(QString::fromStdString(f.Programm));
        DDETopic->setText(QString::fromStdString(f.Thema));
        DDEItem->setText(QString::fromStdString(f.Element));
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
}

// Joins the raw fields without checking them: "A", "B" and "C" give "A|B!C", and three empty
// fields give "|!". Okay_Click is where the contents are checked.
std::string frmStandardDDELink::Linktext() const {
    return DDEServer->text().toStdString() + "|" + DDETopic->text().toStdString() + "!" + DDEItem->text().toStdString();
}

// Offers Linkeingabe both the clipboard's link format and its plain text, and writes the fields
// only when a link came out of them. A failed paste keeps what the user had typed.
void frmStandardDDELink::btnEinfügen_Click() {
    try {
        const QMimeData* daten = QApplication::clipboard()->mimeData();
        QByteArray block;
        QString text;
        if (daten) {
            // Only the first bytes are read: a paste decides nothing with more.
            block = daten->data(QString::fromLatin1(Linkeingabe::Linkformat)).left(qsizetype(Linkeingabe::HoechsteEinfuegelaenge));
            text = daten->text().left(qsizetype(Linkeingabe::HoechsteEinfuegelaenge));
        }
        const std::string t = text.toStdString();
        // The bytes are passed as a pointer and a length into block, so block must stay alive and
        // unchanged during this call.
        const auto felder = Linkeingabe::EinzufuegendeFelder(
            {reinterpret_cast<const std::uint8_t*>(block.constData()), std::size_t(block.size())}, t);
        if (!felder) {
            ZeigeSystemMeldung(Linkeingabe::KeinLinkMeldung);
            return;
        }
        DDEServer->setText(QString::fromStdString(felder->Programm));
        DDETopic->setText(QString::fromStdString(felder->Thema));
        DDEItem->setText(QString::fromStdString(felder->Element));
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler beim Einfügen aufgetreten: " + Fehlertext(e));
    }
}

// A message from PruefeFelder keeps the dialog open with the entries intact, so the user can
// correct them and press OK again.
void frmStandardDDELink::Okay_Click() {
    try {
        const std::string meldung = Linkeingabe::PruefeFelder(
            {DDEServer->text().toStdString(), DDETopic->text().toStdString(), DDEItem->text().toStdString()});
        if (!meldung.empty()) {
            ZeigeSystemMeldung(meldung);
            return;
        }
        // Set before hide(), because hiding ends exec() and BearbeiteLink then decides by Tag.
        Tag = QStringLiteral("OK");
        hide();
    } catch (const std::exception& e) {
        ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
}

void frmStandardDDELink::Abbruch_Click() {
    Tag.clear();
    hide();
}

void frmStandardDDELink::closeEvent(QCloseEvent* ereignis) {
    // The close box asks; any answer but No cancels. The program's end asks nothing.
    if (!QCoreApplication::closingDown() && !Beendet() &&
        ZeigeSystemMeldung("Einstellungen verwerfen?", meldung::JaNein) == meldung::ErgebnisNein) {
        // Ignoring the event is what keeps the window open; Tag is untouched, as nothing was
        // decided yet.
        ereignis->ignore();
        return;
    }
    Abbruch_Click();
    ereignis->accept();
}

void frmStandardDDELink::reject() {
    // Escape acts as Cancel without the question.
    Abbruch_Click();
    // Abbruch_Click has cleared Tag by now; the base class adds the Rejected result for exec().
    QDialog::reject();
}

frmStandardDDELink& DDELinkDialog() {
    // Never deleted, so no widget destructor runs during static destruction, when the application
    // object may be gone.
    static frmStandardDDELink* dialog = new frmStandardDDELink;  // lives for the run, as the original's loaded form
    return *dialog;
}

std::string BearbeiteLink(const std::string& linktext, QWidget* eltern) {
    frmStandardDDELink& d = DDELinkDialog();
    d.FülleFelder(linktext);
    // Centres the dialog over the parent's window by moving its top left corner: a window centre
    // of (500, 400) and a dialog of 300 x 200, whose own centre is (149, 99), give (351, 301).
    if (eltern) d.move(eltern->window()->geometry().center() - d.rect().center());
    d.exec();
    // OK, Cancel, Escape and the close box all rewrite Tag, so an "OK" from an earlier use does
    // not count here.
    return d.Tag.isEmpty() ? linktext : d.Linktext();
}

}  // namespace vqx::dde
