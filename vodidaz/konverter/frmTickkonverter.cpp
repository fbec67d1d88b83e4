/*
 * Builds the dialog that turns marked tick files into VQX files, and runs the conversion on the
 * window's own call stack. A click on the convert button copies the settings out of the widgets,
 * then hands the marked files one by one to konverter::KonvertiereDatei. The progress callback
 * lets pending events run, so the window can be closed, or even destroyed, in the middle of the
 * loop. Two flags steer this: laeuft_ turns closing into a request, and abbrechen_ carries that
 * request to the callback, which ends the run. After the loop the same method closes the window if
 * a request came in.
 */
#include "vodidaz/konverter/frmTickkonverter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foldertree/FolderTreeView.h"
#include "formulare/qtext.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "vodidaz/dialoge/frmVodidazOptionen.h"
#include "vodidaz/konverter/tickkonverter.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace {
// A time of day as a fraction of a day, the unit of the converter's settings: 06:00:00 gives 0.25,
// 12:00:00 gives 0.5.
double tageszeit(const QTimeEdit* feld) {
    const QTime z = feld->time();
    return oleZeit(z.hour(), z.minute(), z.second());
}
}  // namespace

// Creates the widgets first, then the layouts, then the connections. The widgets have the dialog
// or the group box as parent, so Qt frees them with the window and the destructor has nothing to
// do.
frmTickkonverter::frmTickkonverter(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Tickdaten einpflegen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Ordnerliste = new FolderTreeView(this);
    Dateiliste = new QListWidget(this);
    Dateiliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnUp = new QToolButton(this);
    btnUp->setArrowType(Qt::UpArrow);
    btnUp->setToolTip(QStringLiteral("Markierte Datei nach oben verschieben"));
    btnDown = new QToolButton(this);
    btnDown->setArrowType(Qt::DownArrow);
    btnDown->setToolTip(QStringLiteral("Markierte Datei nach unten verschieben"));
    btnUp->setEnabled(false);
    btnDown->setEnabled(false);
    btnKonvertieren = new QPushButton(QStringLiteral("Markierte Dateien einlesen"), this);

    auto* zeiten = new QGroupBox(QStringLiteral("Import"), this);
    // Index 0 is the start of the time window and index 1 its end. With the default end of
    // 23:59:00 a tick of 23:59:30 is left out.
    for (int i = 0; i < 2; ++i) {
        Importzeit[i] = new QTimeEdit(i == 0 ? QTime(0, 0, 0) : QTime(23, 59, 0), zeiten);
        Importzeit[i]->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    }
    // A QTimeEdit holds no negative time, so the sign of the correction lives in the text of the
    // button beside it.
    ZeitKorrekturWert = new QTimeEdit(QTime(0, 0, 0), zeiten);
    ZeitKorrekturWert->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    btnZeitoffset = new QPushButton(QStringLiteral("+"), zeiten);
    btnZeitoffset->setFixedWidth(btnZeitoffset->sizeHint().height());
    btnUseNullVolume = new QCheckBox(QStringLiteral("Mit 0-Volumen (Index, Forex)"), zeiten);
    btnMitLII = new QCheckBox(QStringLiteral(" LII-Daten konvertieren"), zeiten);
    auto* raster = new QGridLayout(zeiten);
    raster->addWidget(new QLabel(QStringLiteral("Börsenstart"), zeiten), 0, 0);
    raster->addWidget(Importzeit[0], 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("Börsenende"), zeiten), 1, 0);
    raster->addWidget(Importzeit[1], 1, 1);
    raster->addWidget(new QLabel(QStringLiteral("Zeitkorrektur"), zeiten), 2, 0);
    auto* korrektur = new QHBoxLayout;
    korrektur->addWidget(btnZeitoffset);
    korrektur->addWidget(ZeitKorrekturWert, 1);
    raster->addLayout(korrektur, 2, 1);
    raster->addWidget(btnUseNullVolume, 3, 0, 1, 2);
    raster->addWidget(btnMitLII, 4, 0, 1, 2);

    FortschrittTitel = new QProgressBar(this);
    Fortschritt = new QProgressBar(this);
    for (QProgressBar* b : {FortschrittTitel, Fortschritt}) {
        b->setTextVisible(false);
        b->setValue(0);
    }
    PfadLabel = new QLabel(q(konverter::Zielordner()), this);
    PfadLabel->setFrameShape(QFrame::Panel);
    PfadLabel->setFrameShadow(QFrame::Sunken);
    Okay = new QPushButton(QStringLiteral("Schließen"), this);
    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);

    auto* pfeile = new QVBoxLayout;
    pfeile->addStretch(1);
    pfeile->addWidget(btnUp);
    pfeile->addWidget(btnDown);
    pfeile->addStretch(1);
    auto* listen = new QHBoxLayout;
    listen->addWidget(Ordnerliste, 1);
    listen->addWidget(Dateiliste, 1);
    listen->addLayout(pfeile);
    auto* rechts = new QVBoxLayout;
    rechts->addWidget(zeiten);
    rechts->addWidget(btnKonvertieren);
    rechts->addStretch(1);
    listen->addLayout(rechts);

    auto* ziel = new QHBoxLayout;
    ziel->addWidget(new QLabel(QStringLiteral("Ziel:"), this));
    ziel->addWidget(PfadLabel, 1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Hilfe);

    auto* haupt = new QVBoxLayout(this);
    haupt->addLayout(listen, 1);
    haupt->addWidget(new QLabel(QStringLiteral("Datei:"), this));
    haupt->addWidget(FortschrittTitel);
    haupt->addWidget(new QLabel(QStringLiteral("Dateien:"), this));
    haupt->addWidget(Fortschritt);
    haupt->addLayout(ziel);
    haupt->addLayout(knoepfe);
    resize(820, 480);

    connect(Ordnerliste, &FolderTreeView::PathChanged, this, [this](const QString& p) { Ordnerliste_PathChanged(p); });
    // Both signals are needed: the keyboard and Verschiebe change the current row without a click,
    // and a click on the row that is already current does not change it.
    connect(Dateiliste, &QListWidget::itemClicked, this, [this] { Dateiliste_Click(); });
    connect(Dateiliste, &QListWidget::currentRowChanged, this, [this] { Dateiliste_Click(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { Verschiebe(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { Verschiebe(+1); });
    // The button's text is the only store of the sign. btnKonvertieren_Click compares it with "-",
    // so the two texts must stay exactly these.
    connect(btnZeitoffset, &QPushButton::clicked, this, [this] {
        btnZeitoffset->setText(btnZeitoffset->text() == QLatin1String("+") ? QStringLiteral("-") : QStringLiteral("+"));
    });
    connect(btnKonvertieren, &QPushButton::clicked, this, [this] { btnKonvertieren_Click(); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    // "Hilfe" has no topic of its own.
}

frmTickkonverter::~frmTickkonverter() = default;

// Clears the list before checking the folder, so a path that does not exist leaves an empty list
// and not the names of the previous folder. Names returned along with an error are still listed
// before the message appears.
void frmTickkonverter::Ordnerliste_PathChanged(const QString& pfad) {
    Dateiliste->clear();
    std::string ordner = mitTrenner(s(pfad));
    if (!ordnerExistiert(ordner)) return;
    std::string fehler;
    const std::vector<std::string> namen = konverter::ListeDateien(ordner, &fehler);
    for (const auto& n : namen) Dateiliste->addItem(q(n));
    if (!fehler.empty()) ZeigeMeldung("Fehler beim Wechseln des Pfades aufgetreten: " + fehler);
    Dateiliste_Click();
}

// Sets the arrows from the current row. Of three rows, row 0 can only go down and row 2 only up;
// without a current row (-1) both arrows are off.
void frmTickkonverter::Dateiliste_Click() {
    const int zeile = Dateiliste->currentRow();
    btnUp->setEnabled(zeile > 0);
    btnDown->setEnabled(zeile >= 0 && zeile < Dateiliste->count() - 1);
}

// Moves the current entry by one row and does nothing at either end of the list or without a
// current row.
void frmTickkonverter::Verschiebe(int richtung) {
    const int zeile = Dateiliste->currentRow();
    const int ziel = zeile + richtung;
    if (zeile < 0 || ziel < 0 || ziel >= Dateiliste->count()) return;
    // takeItem passes ownership to this method until insertItem gives it back. The target index
    // holds after the removal too: moving A down in A, B, C leaves B, C, and inserting at 1 gives
    // B, A, C.
    QListWidgetItem* eintrag = Dateiliste->takeItem(zeile);
    Dateiliste->insertItem(ziel, eintrag);
    Dateiliste->setCurrentItem(eintrag);
    // The conversion takes marked entries, so the moved one has to stay marked.
    eintrag->setSelected(true);
    Dateiliste_Click();
}

void frmTickkonverter::btnKonvertieren_Click() {
    // The run lets events in, so a second call could arrive while the first is still in its loop.
    if (laeuft_) return;
    std::vector<std::string> markiert;
    // Walks the rows from top to bottom, so the files are read in list order and not in the order
    // they were marked. The question below promises this to the user.
    for (int i = 0; i < Dateiliste->count(); ++i)
        if (Dateiliste->item(i)->isSelected()) markiert.push_back(s(Dateiliste->item(i)->text()));
    if (markiert.empty()) {
        ZeigeMeldung("Markieren Sie bitte die zu konvertierenden Dateien.");
        return;
    }
    if (markiert.size() > 1 &&
        ZeigeMeldung("Die Dateien werden gemäß ihrer Reihenfolge in der Liste eingelesen, die Reihenfolge sollte "
                     "daher dem Datum der enthaltenen Daten entsprechen.",
                     meldung::OKAbbrechen) != meldung::ErgebnisOK)
        return;
    // Fetched once, so the folder named in the question is the one written to.
    const std::string ziel = konverter::Zielordner();
    if (ZeigeMeldung("Sollen die markierten Dateien eingelesen werden? Die VQX-Dateien werden im Ordner " + ziel +
                         " gespeichert.",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return;

    // The window's values as they stand now, for every file of the run.
    konverter::Einstellungen e;
    e.start = tageszeit(Importzeit[0]);
    e.ende = tageszeit(Importzeit[1]);
    // The sign turns 00:30:00 into -1/48 of a day when the button shows "-".
    e.korrektur = tageszeit(ZeitKorrekturWert) * (btnZeitoffset->text() == QLatin1String("-") ? -1 : 1);
    e.mitNullVolumen = btnUseNullVolume->isChecked();
    e.mitLII = btnMitLII->isChecked();
    e.zielordner = ziel;
    const std::string ordner = mitTrenner(s(Ordnerliste->Path()));

    laeuft_ = true;
    abbrechen_ = false;
    // Disables the children but not the dialog itself, which must still receive the close request.
    // The two progress bars are switched on again right after.
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(false);
    Fortschritt->setEnabled(true);
    FortschrittTitel->setEnabled(true);
    Fortschritt->setMaximum(static_cast<int>(markiert.size()));
    Fortschritt->setValue(0);
    // Becomes null when the window is destroyed while events run. From then on no member may be
    // touched.
    QPointer<frmTickkonverter> hier(this);
    std::size_t fertig = 0;
    std::size_t bearbeitet = 0;
    for (const std::string& name : markiert) {
        const std::string pfad = ordner + name;
        // A size that cannot be read counts as 0. The + 1 below keeps the maximum above 0, which
        // Qt would show as a busy bar without an end: 5000 bytes give 5, an empty file gives 1.
        const std::uint64_t groesse = dateiGroesse(pfad).value_or(0);
        // The bar counts kilobytes: the file's size gives its end without a
        // second reading.
        FortschrittTitel->setMaximum(static_cast<int>(std::min<std::uint64_t>(groesse / 1024 + 1, INT32_MAX)));
        FortschrittTitel->setValue(0);
        // The return value tells the converter whether to go on. The window is checked before the
        // bar is set and again after the events, because either a close request or the window's
        // destruction may have come in between.
        const konverter::Dateiergebnis r = konverter::KonvertiereDatei(pfad, e, [hier](std::int64_t bytes) {
            if (!hier) return false;
            hier->FortschrittTitel->setValue(
                static_cast<int>(std::min<std::int64_t>(bytes / 1024, hier->FortschrittTitel->maximum())));
            ereignisse().einmal();
            return hier && !hier->abbrechen_;
        });
        if (!hier) return;
        ereignisse().einmal();
        if (!hier) return;
        QApplication::beep();
        QApplication::beep();
        // Counts every file tried and moves the bar, while fertig counts the successes. With one
        // bad file among three the bar reaches 3, fertig stays at 2 and the message reports 1.
        ++bearbeitet;
        if (r.ok()) ++fertig;
        Fortschritt->setValue(static_cast<int>(bearbeitet));
        if (abbrechen_) break;
    }
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
    // The loop above also switched on both arrows, so their state is worked out again from the
    // current row.
    Dateiliste_Click();
    // Cleared before the window closes or a message appears, so that closing takes the normal way
    // again.
    laeuft_ = false;
    if (abbrechen_) {
        // Closed while running: the run ended after its current line.
        QDialog::reject();
        return;
    }
    if (fertig < markiert.size())
        ZeigeMeldung("Bei " + std::to_string(markiert.size() - fertig) +
                     " Titeln sind Probleme aufgetreten, so dass dort keine Konvertierung erfolgt ist.");
    else
        ZeigeMeldung("Alle markierten Dateien wurden eingelesen.");
}

// Tag is set on this way out alone; after Escape or the window's close button it keeps its earlier
// value.
void frmTickkonverter::Okay_Click() {
    if (laeuft_) return;
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}

// Ignoring the event keeps the dialog open while btnKonvertieren_Click is still using its members.
// That method closes it after the loop.
void frmTickkonverter::closeEvent(QCloseEvent* e) {
    if (laeuft_) {
        abbrechen_ = true;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void frmTickkonverter::reject() {
    if (laeuft_) {
        // A quit while converting: the run stops after its current line and
        // closes the window itself.
        abbrechen_ = true;
        return;
    }
    QDialog::reject();
}

void ZeigeTickkonverter(QWidget* eltern) {
    // If the parent is destroyed during exec, it takes the dialog with it. The pointer is then
    // null and the delete does nothing, where a plain pointer would be freed twice.
    QPointer<frmTickkonverter> f = new frmTickkonverter(eltern);
    f->exec();
    delete f.data();
}

void InstalliereTickkonverter() {
    // The call inside the lambda reaches the free function above, not the hook of the same name.
    // Nothing is captured, so the hook can outlive whoever installed it.
    VodidazModul::ZeigeTickkonverter = [](QWidget* eltern) { ZeigeTickkonverter(eltern); };
}

}  // namespace vqx::vodidaz
