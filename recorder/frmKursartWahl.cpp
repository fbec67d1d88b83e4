/*
 * Asks which price kind to open and, apart from that, opens a tick file in the viewer, creating it
 * first if the user agrees. The dialog ends by setting Tag and hiding; done() is not called, so a
 * caller must read Tag and not the result code, and then GewaehlteKursart. ZeigeTickdatei does not
 * use the dialog: it takes a finished path and works through size check, question, header and
 * viewer in that order.
 */
#include "recorder/frmKursartWahl.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "formulare/fensterplatz.h"
#include "recorder/anbindung.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx {

frmKursartWahl::frmKursartWahl(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Kursart für Dateninspektor wählen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    Rahmen = new QGroupBox(QStringLiteral("Kursart wählen"), this);
    auto* optionen = new QVBoxLayout(Rahmen);
    const char* const texte[4] = {" Be&zahlt", " &Brief", " &Geld", " &OpenInt"};
    for (int i = 0; i < 4; ++i) {
        optKursart[i] = new QRadioButton(QString::fromUtf8(texte[i]), Rahmen);
        // Radio buttons have no double-click signal, so the dialog watches their events itself.
        optKursart[i]->installEventFilter(this);
        optionen->addWidget(optKursart[i]);
    }
    optKursart[0]->setChecked(true);
    optKursart[3]->hide();

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setDefault(true);
    Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    connect(OK, &QPushButton::clicked, this, &frmKursartWahl::OK_Click);
    connect(Abbrechen, &QPushButton::clicked, this, &frmKursartWahl::Abbrechen_Click);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    knoepfe->addWidget(OK);
    knoepfe->addWidget(Abbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Rahmen);
    layout->addLayout(knoepfe);
    IBModul::MindestbreiteFuerTitel(this);
}

// isVisibleTo(this) asks whether the option would show if the dialog did, so it still answers
// correctly after OK has hidden the dialog; isVisible() would be false then and turn a chosen 4
// into 3.
std::int32_t frmKursartWahl::GewaehlteKursart() const {
    if (optKursart[0]->isChecked()) return 1;
    if (optKursart[1]->isChecked()) return 2;
    if (optKursart[3]->isVisibleTo(this) && !optKursart[2]->isChecked()) return 4;
    return 3;
}

void frmKursartWahl::ZeigeOpenInt(bool zeigen) {
    // The choice moves to the first option before the fourth disappears; otherwise
    // GewaehlteKursart would report 3 for a hidden button that is still checked.
    if (!zeigen && optKursart[3]->isChecked()) optKursart[0]->setChecked(true);
    optKursart[3]->setVisible(zeigen);
}

void frmKursartWahl::OK_Click() {
    Tag = QStringLiteral("OK");
    hide();
}

void frmKursartWahl::Abbrechen_Click() {
    Tag.clear();
    hide();
}

// Escape and the frame's close button cancel.
void frmKursartWahl::reject() { Abbrechen_Click(); }

bool frmKursartWahl::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (ereignis->type() == QEvent::MouseButtonDblClick) {
        for (QRadioButton* o : optKursart) {
            if (objekt == o) {
                o->setChecked(true);
                OK_Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

frmKursartWahl& KursartWahlDialog() {
    // Parentless and kept for the run: it outlives every monitor pane.
    static QPointer<frmKursartWahl> dialog;
    // QPointer goes back to null if the dialog gets deleted, so the next call makes a new one
    // instead of returning a dead reference.
    if (!dialog) dialog = new frmKursartWahl;
    return *dialog;
}

void ZeigeTickdatei(const std::string& pfad, const std::function<void(clDateiIO&)>& kopf, QWidget* fenster,
                    bool leereBehalten) {
    try {
        if (kopf && leereBehalten && !dateiGroesse(pfad)) {
            clDateiIO leer;
            leer.OpenFile(pfad);
            leer.CloseFile();
        }
        // Measured after the step above, so a file just made there counts as 0 bytes and still
        // leads to the question.
        const auto groesse = dateiGroesse(pfad);
        // Only a missing or empty file is made: a shorter one holds bytes of
        // its own, which a new header would overwrite; it opens as it is.
        if (kopf && (!groesse || *groesse == 0)) {
            // Only a confirmed answer makes or changes the file: looking must
            // leave nothing behind.
            if (ZeigeMeldung("Dieser Titel enthält noch keine Daten! Soll die Datendatei jetzt angelegt werden?",
                             meldung::JaNein) != meldung::ErgebnisJa)
                return;
            clDateiIO datei;
            datei.OpenFile(pfad);
            // The question may stay open for a while. The size is taken again from the open file,
            // so bytes written in the meantime are not overwritten by the header.
            if (datei.FileSize() == 0) {
                datei.SeekAbsolute(0);
                kopf(datei);
            }
            datei.CloseFile();
        }
        if (IBModul::ShowDateninspektor) IBModul::ShowDateninspektor(pfad, fenster);
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler aufgetreten: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + f.what());
    }
}

}  // namespace vqx
