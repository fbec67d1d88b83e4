/*
 * Runs a check over the rows of the manager's list while the dialog stays usable. Okay_Click
 * copies the symbol numbers, then hands PruefeTitel a set of callbacks that mark rows, rename
 * them, move the bar and process events. The start button's enabled state doubles as the idle
 * flag: Abbruch_Click reads it to decide between closing and asking. A cancel only sets
 * PruefungAbgebrochen, which the check picks up at its next callback.
 */
#include "taipan/verwaltung/frmTitelpruefung.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "recorder/frmTitelverwaltung.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/modul.h"

namespace vqx {

using TaiPanRTModul::Pruefart;

// One dialog serves both checks; art selects the texts here and is passed to PruefeTitel later.
frmTitelpruefung::frmTitelpruefung(Pruefart art, QWidget* parent) : QDialog(parent), art_(art) {
    const bool namen = art == Pruefart::Namen;
    setWindowTitle(namen ? QStringLiteral("Titelnamen aktualisieren") : QString::fromUtf8("Titel überprüfen"));
    Label1 = new QLabel(
        QString::fromUtf8(namen ? "Für alle Titel des Katalogs wird geprüft, ob sich der Name des Titels (mit selber "
                                  "DIVO Symbol-Nummer) in Tai-Pan RT geändert hat. Der Name wird dann automatisch in "
                                  "VQX aktualisiert."
                                : "Für alle Titel des Katalogs wird geprüft, ob sie noch in Tai-Pan RT (mit dieser "
                                  "Symbolnummer) vorhanden sind. Alle nicht mehr vorhandenen Titel werden markiert "
                                  "und können danach dann gelöscht oder deaktiviert werden."),
        this);
    Label1->setWordWrap(true);
    optNurAktive = new QCheckBox(QStringLiteral(" Nur aktivierte Titel überprüfen"), this);
    optNurAktive->setToolTip(QString::fromUtf8(
        "Wenn aktiv, werden nur Titel geprüft, die derzeit für die Datenaufzeichnung aktiviert sind"));
    auto* rahmen = new QGroupBox(this);
    Fortschritt = new QProgressBar(rahmen);
    Fortschritt->setTextVisible(false);
    (new QVBoxLayout(rahmen))->addWidget(Fortschritt);
    Okay = new QPushButton(QStringLiteral("Starten"), this);
    Okay->setToolTip(QString::fromUtf8("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QString::fromUtf8("Schließt den Dialog und verwirft alle Angaben"));
    // A focused auto-default button would take over the Enter key; without this property Enter
    // stays with the start button.
    Abbruch->setAutoDefault(false);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    auto* haupt = new QVBoxLayout(this);
    haupt->addWidget(Label1);
    haupt->addWidget(optNurAktive);
    haupt->addWidget(rahmen);
    haupt->addLayout(knoepfe);
    resize(420, 220);

    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    Fortschritt->setValue(0);
}

void frmTitelpruefung::Abbruch_Click() {
    // Also reached by Escape and the window's close button, through reject. While a check runs,
    // reject does not close the dialog, so its widgets stay in place.
    if (Okay->isEnabled()) {
        Tag.clear();
        hide();
        done(QDialog::Rejected);
        return;
    }
    if (ZeigeMeldung("Überprüfung abbrechen?", meldung::JaNein) == meldung::ErgebnisJa) PruefungAbgebrochen = true;
}

void frmTitelpruefung::Okay_Click() {
    if (!Okay->isEnabled()) return;
    // From here on the dialog counts as running. The button is not enabled again, so one dialog
    // object makes one check.
    Okay->setEnabled(false);
    PruefungAbgebrochen = false;
    // The check processes events, in which the dialog or the list may be destroyed. The callbacks
    // therefore hold guarded pointers and test them on each use.
    QPointer<frmTitelpruefung> hier(this);
    QPointer<QTreeWidget> liste(LTitelliste);
    try {
        if (!TaiPanRTModul::DIVOAnwendung)
            throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
        auto wertpapier = TaiPanRTModul::DIVOAnwendung->NeuesWertpapier();
        // Entry i belongs to row i, and the callbacks address rows by that index, so the list must
        // keep its order during the check.
        std::vector<std::int32_t> zeilen;
        if (liste)
            for (int i = 0; i < liste->topLevelItemCount(); ++i)
                zeilen.push_back(liste->topLevelItem(i)->data(0, frmTitelverwaltung::IdRolle).toInt());
        // A QProgressBar with minimum and maximum both 0 shows a busy animation; an empty list
        // therefore gets a maximum of 1.
        Fortschritt->setMaximum(std::max<int>(1, static_cast<int>(zeilen.size())));
        auto zeile = [liste](int i) -> QTreeWidgetItem* { return liste ? liste->topLevelItem(i) : nullptr; };
        TaiPanRTModul::Pruefbegleitung b;
        b.zwischendurch = [hier] {
            ereignisse().einmal();
            // True stops the check. Events come first, so a cancel confirmed in this very turn
            // takes effect at once; a destroyed dialog stops it as well.
            return !hier || hier->PruefungAbgebrochen;
        };
        b.entmarkiereAlle = [liste] {
            if (liste) liste->clearSelection();
        };
        b.markiere = [zeile](int i) {
            if (auto* e = zeile(i)) e->setSelected(true);
        };
        b.neuerName = [zeile](int i, const std::string& name) {
            if (auto* e = zeile(i)) e->setText(1, QString::fromStdString(name));
        };
        b.fortschritt = [hier](int i) {
            if (hier) hier->Fortschritt->setValue(i);
        };
        TaiPanRTModul::PruefeTitel(art_, zeilen, optNurAktive->isChecked(), *wertpapier, b);
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler aufgetreten: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + f.what());
    }
    // If the dialog is gone, no member may be touched any more.
    if (!hier) return;
    // Reached after a cancelled or failed check too: the dialog closes as accepted, and rows
    // marked up to then stay marked.
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

}  // namespace vqx
