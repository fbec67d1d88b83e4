/*
 * Shows messages and closes dialogs for the whole program. zeige picks one of two routes: the
 * system box when the main window is minimised and no countdown is asked for, otherwise
 * frmMessageDialog. Both routes turn an exception or a missing QApplication into result 0, so the
 * caller gets a code either way. installiereMeldungsdialog registers the display, the closer for
 * quit signals and an event filter that sees dialogs open. The functions between them give
 * captions, result codes and pixel positions without touching a widget.
 */
#include "formulare/meldung.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "formulare/frmMessageDialog.h"
#include "platform/zahlen.h"

namespace vqx {
namespace {

// Asked anew for each message without a countdown, so no window pointer is kept here that could
// outlive its window.
std::function<QWidget*()> g_hauptfenster;

bool hatWidgetAnwendung() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool hauptfensterMinimiert() {
    try {
        if (!g_hauptfenster) return false;
        QWidget* w = g_hauptfenster();
        return w && w->isMinimized();
    } catch (...) {
        // A throwing query counts as not minimised, so the message still goes to the dialog.
        return false;
    }
}

// Stand-in for the Windows message box: buttons, icon, default button and the
// foreground flag from the style word, result codes as Windows gives them.
int qtSystembox(const std::string& text, int stil, const std::string& titel) {
    if (!hatWidgetAnwendung()) return 0;
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(titel));
    box.setText(QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    // The style word is read in separate fields. For 65844 = 65536 + 256 + 48 + 4, this mask gives
    // 48 (warning), stil & 15 gives 4 (Ja, Nein), bits 8 to 11 give 1, which makes Nein the
    // default, and the 65536 bit keeps the box on top.
    switch (stil & 0xF0) {
        case 16: box.setIcon(QMessageBox::Critical); break;
        case 32: box.setIcon(QMessageBox::Question); break;
        case 48: box.setIcon(QMessageBox::Warning); break;
        case 64: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    struct Knopf {
        QMessageBox::StandardButton art;
        const char* text;
        int ergebnis;
    };
    std::vector<Knopf> knoepfe;
    switch (stil & 15) {
        case 1: knoepfe = {{QMessageBox::Ok, "OK", meldung::ErgebnisOK}, {QMessageBox::Cancel, "Abbrechen", meldung::ErgebnisAbbrechen}}; break;
        case 2:
            knoepfe = {{QMessageBox::Abort, "Abbrechen", meldung::ErgebnisAbbruch},
                       {QMessageBox::Retry, "Wiederholen", meldung::ErgebnisWiederholen},
                       {QMessageBox::Ignore, "Ignorieren", meldung::ErgebnisIgnorieren}};
            break;
        case 3:
            knoepfe = {{QMessageBox::Yes, "Ja", meldung::ErgebnisJa},
                       {QMessageBox::No, "Nein", meldung::ErgebnisNein},
                       {QMessageBox::Cancel, "Abbrechen", meldung::ErgebnisAbbrechen}};
            break;
        case 4: knoepfe = {{QMessageBox::Yes, "Ja", meldung::ErgebnisJa}, {QMessageBox::No, "Nein", meldung::ErgebnisNein}}; break;
        case 5:
            knoepfe = {{QMessageBox::Retry, "Wiederholen", meldung::ErgebnisWiederholen},
                       {QMessageBox::Cancel, "Abbrechen", meldung::ErgebnisAbbrechen}};
            break;
        default: knoepfe = {{QMessageBox::Ok, "OK", meldung::ErgebnisOK}}; break;
    }
    // The standard button brings its role and its return value; only the caption is replaced. Qt
    // may arrange the buttons by role, so the default below counts positions in this list, not on
    // the screen.
    for (const auto& k : knoepfe) box.addButton(k.art)->setText(QString::fromUtf8(k.text));
    const std::size_t vorgabe = static_cast<std::size_t>((stil >> 8) & 0xF);
    if (vorgabe < knoepfe.size()) box.setDefaultButton(knoepfe[vorgabe].art);
    if (stil & StilVordergrund) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // exec() returns the standard button's value, which the list turns back into a message code; a
    // value that matches none of them gives 0.
    const int gedrueckt = box.exec();
    for (const auto& k : knoepfe)
        if (gedrueckt == k.art) return k.ergebnis;
    return 0;
}

// Closes a dialog with its cancel answer; one that refuses (no cancel button)
// is hidden, which ends its modal loop all the same.
void schliesseMitAbbruch(QDialog* d) {
    // reject() can run slots that destroy the dialog, so the second check must go through a
    // pointer that becomes null with it.
    QPointer<QDialog> p(d);
    if (p && p->isVisible()) p->reject();
    if (p && p->isVisible()) p->hide();
}

constexpr const char* SchliesstSelbstEigenschaft = "vqxSchliesstSelbst";

// Watches every dialog of the program as it opens: without a display a
// dialog that waits for an answer is written to standard error, and after a
// quit signal it is closed again at once.
class Dialogwaechter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* d = qobject_cast<QDialog*>(o);
            if (d && (d->isModal() || d->windowModality() != Qt::NonModal)) {
                if (OhneBildschirm() && !d->property(SchliesstSelbstEigenschaft).toBool()) melde(*d);
                // Put off to the event loop: at this point exec() has shown the dialog but not yet
                // started its loop, and a rejection now would leave that loop with nothing to end
                // it. With d as context the call lapses if the dialog dies first.
                if (Beendet()) QTimer::singleShot(0, d, [d] { schliesseMitAbbruch(d); });
            }
        }
        return false;
    }

private:
    static void melde(const QDialog& d) {
        std::string text;
        std::vector<std::string> knoepfe;
        auto dazu = [&text](const QString& zeile) {
            if (zeile.trimmed().isEmpty()) return;
            if (!text.empty()) text += "\n  ";
            text += zeile.trimmed().toStdString();
        };
        // A message box shows its text in a label of its own: once is enough.
        QString boxtext;
        if (auto* box = qobject_cast<const QMessageBox*>(&d)) dazu(boxtext = box->text());
        // isVisibleTo judges a control by its state within the dialog, so hidden ones stay out of
        // the report whether or not the dialog itself is on screen yet.
        for (auto* l : d.findChildren<QLabel*>())
            if (l->isVisibleTo(&d) && (boxtext.isEmpty() || l->text() != boxtext)) dazu(l->text());
        for (auto* c : d.findChildren<QCheckBox*>())
            if (c->isVisibleTo(&d)) dazu((c->isChecked() ? "[x] " : "[ ] ") + c->text().remove('&').trimmed());
        for (auto* k : d.findChildren<QPushButton*>())
            if (k->isVisibleTo(&d)) knoepfe.push_back(k->text().remove('&').toStdString());
        MeldeWartendesFenster(d.windowTitle().toStdString(), text, knoepfe);
    }
};

void schliesseOffeneDialoge() {
    if (!hatWidgetAnwendung()) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) schliesseMitAbbruch(d);
}

}  // namespace

// ---- Button sets and layout --------------------------------------------------

Knopfsatz knopfsatz(int satz) {
    switch (satz) {
        case 0: return {1, {"OK", nullptr, nullptr}, 0};
        case 1: return {2, {"OK", "Abbrechen", nullptr}, 1};
        case 2: return {2, {"Abbrechen", "Ignorieren", nullptr}, 0};
        case 3: return {3, {"Ja", "Nein", "Abbrechen"}, 2};
        case 4: return {2, {"Ja", "Nein", nullptr}, 1};
        case 5: return {2, {"Wiederholen", "Abbrechen", nullptr}, 1};
        default: return {1, {"OK", nullptr, nullptr}, -1};
    }
}

// Must follow the captions of knopfsatz: in set 2 the second button reads Ignorieren, so index 1
// gives ErgebnisIgnorieren, while in set 5 it reads Abbrechen and gives ErgebnisAbbrechen.
int knopfErgebnis(int index, int satz) {
    switch (index) {
        case 0:
            if (satz == 2) return meldung::ErgebnisAbbruch;
            if (satz == 3 || satz == 4) return meldung::ErgebnisJa;
            if (satz == 5) return meldung::ErgebnisWiederholen;
            return meldung::ErgebnisOK;
        case 1:
            if (satz == 2) return meldung::ErgebnisIgnorieren;
            if (satz == 3 || satz == 4) return meldung::ErgebnisNein;
            return meldung::ErgebnisAbbrechen;
        default:
            if (satz == 2) return meldung::ErgebnisIgnorieren;
            return meldung::ErgebnisAbbrechen;
    }
}

int meldungsBreite(int textBreite) { return textBreite > 500 ? 500 : textBreite; }

// For a text of 300, two buttons 90 wide and a border of 10, the button block is 2 * 110 + 70 =
// 290 and the text block 390, so the outer width is 400 and the inner 390. The buttons then start
// at (390 - 180 - 20) / 2 + 10 = 105 and at 215.
MeldungsLayout berechneMeldungsLayout(const MeldungsMasse& m) {
    MeldungsLayout l;
    const int n = m.anzahlKnoepfe;
    l.knopfBlock = n * (m.knopfBreite + 20) + 70;
    if (m.textBreite > 500) {
        l.textBlock = 590;
        l.meldungBreite = 500;
    } else {
        l.textBlock = m.textBreite + 90;
        l.meldungBreite = m.textBreite;
    }
    l.aussenBreite = std::max(l.knopfBlock, l.textBlock) + 10;
    l.innenBreite = l.aussenBreite - m.rahmenBreite;

    l.aussenHoehe = m.rahmenHoehe + 10 + m.meldungOben + m.meldungHoehe + 20 + m.knopfHoehe + 10;
    if (m.countdown) l.aussenHoehe += 20;
    l.innenHoehe = l.aussenHoehe - m.rahmenHoehe;

    const double links0 =
        rundeHalbGerade((l.innenBreite - n * m.knopfBreite - (n - 1) * 20) / 2.0 + 10);
    l.knopfOben = m.meldungOben + m.meldungHoehe + 25;
    for (int i = 0; i < n && i < 3; ++i)
        l.knopfLinks[static_cast<std::size_t>(i)] = static_cast<int>(links0) + i * (m.knopfBreite + 20);
    return l;
}

std::string countdownText(long long sekunden) {
    return "Dieser Hinweisdialog wird in " + std::to_string(sekunden) +
           " Sekunden automatisch geschlossen  ";
}

// ---- The display ---------------------------------------------------------------

int Meldungsdialog::zeige(const std::string& text, int stil, int sekunden) {
    // A wait cursor left by the caller must not stay over the message.
    if (hatWidgetAnwendung())
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();

    // A countdown stays with the dialog because the system box takes no time limit. A plain style
    // 4 becomes 65588 here: still Ja and Nein, but with the warning icon and on top.
    if (sekunden <= 0 && hauptfensterMinimiert())
        return zeigeSystembox(text, stil + StilAusrufezeichen + StilVordergrund, "Kelmoran");
    return zeigeDialog(text, stil, sekunden);
}

int Meldungsdialog::zeigeSystem(const std::string& text, int stil) {
    return zeigeSystembox(text, stil, systemTitel_);
}

int Meldungsdialog::zeigeDialog(const std::string& text, int stil, int sekunden) {
    if (!hatWidgetAnwendung()) return 0;
    int ergebnis = 0;
    // On the heap and watched: a nested event may tear the dialog down while
    // it is open.
    QPointer<frmMessageDialog> dlg;
    try {
        dlg = new frmMessageDialog;
        dlg->Vorbereiten(QString::fromStdString(text), stil, sekunden);
        ergebnis = dlg->Zeigen();
    } catch (...) {
        ergebnis = 0;
    }
    // Null when the dialog was already destroyed during its loop, and deleting null does nothing.
    delete dlg.data();
    return ergebnis;
}

int Meldungsdialog::zeigeSystembox(const std::string& text, int stil, const std::string& titel) {
    try {
        return qtSystembox(text, stil, titel);
    } catch (...) {
        return 0;
    }
}

void installiereMeldungsdialog(const std::string& systemTitel) {
    static Meldungsdialog* anzeige = nullptr;
    delete anzeige;
    anzeige = new Meldungsdialog(systemTitel);
    setzeMeldungsanzeige(anzeige);
    // The forms' part of the quit signals and of running without a display.
    setzeDialogSchliesser(&schliesseOffeneDialoge);
    static QPointer<Dialogwaechter> waechter;
    // The filter belongs to the application and dies with it. The pointer then turns null, so a
    // call under a new QApplication installs a fresh one, as does the first call that finds a
    // QApplication at all.
    if (!waechter && hatWidgetAnwendung()) {
        waechter = new Dialogwaechter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(waechter);
    }
}

void setzeHauptfensterAbfrage(std::function<QWidget*()> abfrage) { g_hauptfenster = std::move(abfrage); }

// Takes effect only when set before the window is shown, since the watcher reads the property on
// the show event.
void SchliesstSelbst(QWidget& fenster) { fenster.setProperty(SchliesstSelbstEigenschaft, true); }

}  // namespace vqx
