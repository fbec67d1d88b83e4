/*
 * Modal dialog that offers four groups of sample titles, all ticked at first. One button leads out
 * through btnWeiter_Click, which reads the check boxes through Bereich and either adds and saves
 * the chosen groups or, with none ticked, asks for confirmation and can store a flag against
 * showing the dialog again.
 */
#include "ib/fenster/frmDemoTitelzufuegen.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "platform/meldung.h"

namespace vqx {

frmDemoTitelzufügen::frmDemoTitelzufügen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("VQX für IB - Titelverknüpfungen zufügen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto text = [this](const char* t) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        l->setWordWrap(true);
        return l;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text("Es sind noch keine Titel zur Aufzeichnung zugefügt worden."));
    layout->addWidget(text("Auf Wunsch werden nun einige Titel zur Datenaufzeichnung zugefügt, damit Sie gleich "
                           "loslegen können. Sie können später jederzeit diese Titel in der Titelverwaltung "
                           "bearbeiten oder weitere Titel zufügen."));
    layout->addWidget(text("Wählen Sie die Bereiche, aus denen Beispiel-Titel zugefügt werden sollen:"));

    LBereiche = new QListWidget(this);
    // The order is binding: btnWeiter_Click reads the rows by position, 0 to 3, and passes them on
    // in that order, so a moved entry would add the wrong group.
    for (const char* bereich : {" Forex", " Futures", " Indizes", " Nasdaq"}) {
        auto* eintrag = new QListWidgetItem(QString::fromUtf8(bereich), LBereiche);
        eintrag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        eintrag->setCheckState(Qt::Checked);
    }
    // Needs the rows in place, since an empty list gives -1 as row hint. With a row of 17 and a
    // frame of 1 the limit is 17 * 4 + 2 * 1 + 4 = 74 pixels.
    LBereiche->setMaximumHeight(LBereiche->sizeHintForRow(0) * 4 + 2 * LBereiche->frameWidth() + 4);
    layout->addWidget(LBereiche);

    layout->addWidget(text("Hinweis: Damit tatsächlich Daten für die zugefügten Titel aufgezeichnet werden, müssen "
                           "die entsprechenden Marktdaten bei IB abboniert sein, oder Sie verwenden die TWS mit "
                           "einem Demo-Account."));
    btnWeiter = new QPushButton(QStringLiteral("Weiter"), this);
    btnWeiter->setDefault(true);
    connect(btnWeiter, &QPushButton::clicked, this, &frmDemoTitelzufügen::btnWeiter_Click);
    layout->addWidget(btnWeiter, 0, Qt::AlignRight);
    resize(460, sizeHint().height());
}

// An index without a row yields a null item and counts as not ticked.
bool frmDemoTitelzufügen::Bereich(int index) const {
    QListWidgetItem* e = LBereiche->item(index);
    return e && e->checkState() == Qt::Checked;
}

void frmDemoTitelzufügen::btnWeiter_Click() {
    const bool bereiche[4] = {Bereich(0), Bereich(1), Bereich(2), Bereich(3)};
    if (bereiche[0] || bereiche[1] || bereiche[2] || bereiche[3]) {
        // Adding and saving are guarded separately: if adding throws, the save still runs and the
        // dialog still closes.
        try {
            IBModul::FuegeBeispieltitelHinzu(bereiche[0], bereiche[1], bereiche[2], bereiche[3]);
        } catch (...) {
        }
        try {
            IBModul::SpeichereTitelliste();
        } catch (...) {
        }
        hide();
        return;
    }
    // Anything but Ja returns with the dialog still open, so groups can be ticked after all.
    if (ZeigeMeldung("Sollen wirklich keine Titel zur Datenaufzeichnung zugefügt werden?", meldung::JaNein) !=
        meldung::ErgebnisJa)
        return;
    // Reached only with no group ticked and that confirmed; Nein here writes nothing, and the
    // dialog closes either way.
    if (ZeigeMeldung("Soll dieser Dialog künftig beim Starten von VQX für IB nicht mehr angezeigt werden?",
                     meldung::JaNein) == meldung::ErgebnisJa) {
        try {
            IBModul::SchreibeRegistry(IBModul::AppName, "Optionen", "DontShowStartUpTitel", "1");
        } catch (...) {
        }
    }
    hide();
}

}  // namespace vqx
