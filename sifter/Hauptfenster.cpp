/*
 * Turns button clicks into runs over the listed tick files and shows what those runs report. The
 * tree rows are the record of the chosen files: a row carries its full path under KeyRolle, and
 * both the duplicate check and the file list of a run read it from there. The four run buttons
 * share laufknopf, which passes the paths to an engine function together with this window as its
 * Laufanzeige. A run works inside the click handler and lets events through between files, so
 * other handlers can be entered meanwhile; laeuft_, abbruch_ and schliessenNachLauf_ carry a stop
 * or close request from them to the run.
 */
#include "sifter/Hauptfenster.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>
#include <exception>
#include <memory>

#include "core/einstellungen/einstellungen.h"
#include "foldertree/FolderTreeView.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/tickdateiliste.h"
#include "sifter/engine/laeufe.h"

namespace vqx::sifter {

namespace {

// Role of the full path on column 0 of a row. Lookups compare this value and not the visible text,
// so the columns can change their wording without breaking them.
constexpr int KeyRolle = Qt::UserRole + 1;
// The read in Form_Load and the write in btnDateiZufügen_Click must pass the same value here, or
// the stored folder is not found again.
const char* const Wirt = "Kelmoran";

// Reads the bytes as UTF-8, the counterpart of the toStdString calls that turn paths back.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Builds the controls and connects them, but asks and reads nothing; the settings and the warning
// wait for Form_Load. Widgets created without a parent get one when their layout or the tab widget
// takes them, and are destroyed with the window.
Hauptfenster::Hauptfenster(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("sifter"));
    resize(680, 600);

    LDateiAuswahl = new QTreeWidget(this);
    LDateiAuswahl->setRootIsDecorated(false);
    LDateiAuswahl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LDateiAuswahl->setHeaderLabels({QStringLiteral("Titel"), QStringLiteral("WKN"), QStringLiteral("Datei")});
    LDateiAuswahl->setColumnWidth(0, 200);
    LDateiAuswahl->setColumnWidth(1, 110);
    btnDateiZufügen = new QPushButton(QStringLiteral("&Datein zufügen"), this);
    btnDateienentfernen = new QPushButton(QStringLiteral("Markierte Dateien &entfernen"), this);

    Karteikasten = new QTabWidget(this);
    // Each page exists before its layout, because the blocks below build directly on
    // Optionenrahmen[0] to [2]; addTab takes them over further down.
    for (auto& r : Optionenrahmen) r = new QWidget;

    // Spike filter.
    {
        auto* raster = new QGridLayout(Optionenrahmen[0]);
        sFilterStufe = new QSlider(Qt::Horizontal);
        // The slider position is itself the level handed to the filter, with no conversion, so
        // these limits are also the range of values a run can receive from this window.
        sFilterStufe->setRange(2, 10);
        sFilterStufe->setSingleStep(1);
        sFilterStufe->setPageStep(1);
        sFilterStufe->setTickPosition(QSlider::TicksBelow);
        sFilterStufe->setTickInterval(1);
        sFilterStufe->setValue(5);
        auto* toleranz = new QLabel(QStringLiteral("&Toleranz"));
        // The buddy makes the label's Alt+T shortcut move the focus to the slider, which has no
        // text of its own.
        toleranz->setBuddy(sFilterStufe);
        optUhrzeitfilter = new QCheckBox(QStringLiteral("Daten nach 20:05 Uhr &löschen"));
        optUhrzeitfilter->setToolTip(QStringLiteral("Filtert Daten nach 20:05"));
        btnTesten = new QPushButton(QStringLiteral("Nur &testen"));
        btnTesten->setToolTip(
            QStringLiteral("Testet die Daten und gibt an, wie viele Ticks gelöscht werden würden"));
        btnFiltern = new QPushButton(QStringLiteral("Daten &filtern"));
        raster->addWidget(toleranz, 0, 0);
        raster->addWidget(new QLabel(QStringLiteral("Niedrig (2)")), 1, 0);
        raster->addWidget(sFilterStufe, 1, 1);
        raster->addWidget(new QLabel(QStringLiteral("Hoch (10)")), 1, 2);
        raster->addWidget(optUhrzeitfilter, 2, 0, 1, 3);
        auto* knoepfe = new QHBoxLayout;
        knoepfe->addStretch();
        knoepfe->addWidget(btnTesten);
        knoepfe->addWidget(btnFiltern);
        raster->addLayout(knoepfe, 3, 0, 1, 3);
        raster->setColumnStretch(1, 1);
        raster->setRowStretch(4, 1);
    }
    // Time correction.
    {
        auto* raster = new QGridLayout(Optionenrahmen[1]);
        LVorNach = new QComboBox;
        // The order counts: EingestellteZeitkorrektur takes index 1 as "nach", and Form_Load
        // selects index 0.
        LVorNach->addItems({QStringLiteral("vor"), QStringLiteral("nach")});
        Datumsfeld = new QDateTimeEdit;
        Datumsfeld->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        Datumsfeld->setCalendarPopup(true);
        // Starts the limit at midnight of the current day.
        const Datumsteile heute = teileAusOle(oleHeute());
        Datumsfeld->setDateTime(QDateTime(QDate(heute.jahr, heute.monat, heute.tag), QTime(0, 0)));
        Zeitfeld = new QTimeEdit;
        Zeitfeld->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        Zeitfeld->setTime(QTime(0, 0));
        // The caption is the state: the sign of the correction is read back from this text, so it
        // must stay exactly "+" or "-".
        btnAddSub = new QPushButton(QStringLiteral("+"));
        // Derived from the height to make the button roughly square, and fixed so that it keeps
        // its width when the caption changes.
        btnAddSub->setFixedWidth(btnAddSub->sizeHint().height() + 8);
        Korrekturzeit = new QTimeEdit;
        Korrekturzeit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        Korrekturzeit->setTime(QTime(0, 0));
        btnZeitkorrektur = new QPushButton(QStringLiteral("Start!"));
        raster->addWidget(new QLabel(QStringLiteral("Für alle Zeitstempel")), 0, 0);
        raster->addWidget(LVorNach, 0, 1);
        raster->addWidget(Datumsfeld, 0, 2);
        raster->addWidget(Zeitfeld, 0, 3);
        raster->addWidget(new QLabel(QStringLiteral("Korrigiere")), 1, 0);
        raster->addWidget(btnAddSub, 1, 1, Qt::AlignRight);
        raster->addWidget(Korrekturzeit, 1, 2);
        raster->addWidget(btnZeitkorrektur, 1, 3);
        raster->setColumnStretch(4, 1);
        raster->setRowStretch(2, 1);
    }
    // Volume correction.
    {
        auto* spalte = new QVBoxLayout(Optionenrahmen[2]);
        auto* hinweis = new QLabel(QStringLiteral(
            "Die Volumenkorrektur (für Tai-Pan RT Datenfeed) ist normalerweise nicht mehr nötig, da dieses "
            "seit längerem schon korrekt übermittelt wird"));
        hinweis->setWordWrap(true);
        btnEurexKorrektur = new QPushButton(QStringLiteral("Eurex Volumenkorrektur durchführen"));
        spalte->addWidget(hinweis);
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(btnEurexKorrektur);
        zeile->addStretch();
        spalte->addLayout(zeile);
        spalte->addStretch();
    }
    Karteikasten->addTab(Optionenrahmen[0], QStringLiteral("Datenfilter"));
    Karteikasten->addTab(Optionenrahmen[1], QStringLiteral("Zeitkorrektur"));
    Karteikasten->addTab(Optionenrahmen[2], QStringLiteral("Eurex-Vol. Korrektur"));

    txtstatus = new QPlainTextEdit(this);
    txtstatus->setReadOnly(true);
    txtstatus->setLineWrapMode(QPlainTextEdit::NoWrap);
    Fortschritt = new QProgressBar(this);
    // A range of 0 to 0 would make Qt show a moving busy bar; 0 to 1 with value 0 shows an empty
    // one while no run works.
    Fortschritt->setRange(0, 1);
    Fortschritt->setValue(0);
    Fortschritt->setTextVisible(false);

    auto* aussen = new QVBoxLayout(this);
    aussen->addWidget(LDateiAuswahl, 3);
    auto* listenknoepfe = new QHBoxLayout;
    listenknoepfe->addWidget(btnDateiZufügen);
    listenknoepfe->addWidget(btnDateienentfernen);
    listenknoepfe->addStretch();
    aussen->addLayout(listenknoepfe);
    aussen->addWidget(Karteikasten);
    aussen->addWidget(new QLabel(QStringLiteral("Status")));
    aussen->addWidget(txtstatus, 2);
    aussen->addWidget(Fortschritt);

    // Indexed by Knopf, so the order must be that of the enum: filter, test, time, Eurex. Another
    // order would put "Abbrechen" on the wrong button and leave the running one disabled.
    laufknoepfe_ = {btnFiltern, btnTesten, btnZeitkorrektur, btnEurexKorrektur};
    connect(btnDateiZufügen, &QPushButton::clicked, this, [this] { btnDateiZufügen_Click(); });
    connect(btnDateienentfernen, &QPushButton::clicked, this, [this] { btnDateienentfernen_Click(); });
    connect(btnAddSub, &QPushButton::clicked, this, [this] { btnAddSub_Click(); });
    connect(btnFiltern, &QPushButton::clicked, this, [this] { btnFiltern_Click(); });
    connect(btnTesten, &QPushButton::clicked, this, [this] { btnTesten_Click(); });
    connect(btnZeitkorrektur, &QPushButton::clicked, this, [this] { btnZeitkorrektur_Click(); });
    connect(btnEurexKorrektur, &QPushButton::clicked, this, [this] { btnEurexKorrektur_Click(); });
}

Hauptfenster::~Hauptfenster() = default;

bool Hauptfenster::Form_Load() {
    LVorNach->setCurrentIndex(0);
    // Stays empty when nothing is stored; the chooser then starts in the program folder.
    letzterOrdner_ = IBModul::LeseEinstellung(Wirt, "sifter", "Dateiordner", "");
    if (ZeigeSystemMeldung(
            "Dieses Programm filtert sogenannte Spikes aus VQX-Dateien oder korrigiert Zeitstempeln. Dabei "
            "können unvorgesehene Ergebnisse auftreten.\n"
            "Vor dem Ändern von Daten sollten daher unbedingt Sicherheitskopien der betreffenden Dateien "
            "erstellt werden!\n"
            "Es wird empfohlen, die Arbeiten mit dem Filterprogramm nicht bei laufendem Datenfeed "
            "durchzuführen.",
            meldung::OKAbbrechen) != meldung::ErgebnisOK)
        return false;
    Karteikasten->setCurrentIndex(0);
    return true;
}

// ---- File list -------------------------------------------------------------------

QTreeWidgetItem* Hauptfenster::zeileZu(const std::string& pfad) const {
    // Compares the paths as exact text, so the same file reached by two different spellings counts
    // as two files. The search is linear over the rows.
    const QString key = q(pfad);
    for (int i = 0; i < LDateiAuswahl->topLevelItemCount(); ++i)
        if (LDateiAuswahl->topLevelItem(i)->data(0, KeyRolle).toString() == key)
            return LDateiAuswahl->topLevelItem(i);
    return nullptr;
}

bool Hauptfenster::DateiNichtVorhanden(const std::string& pfad) const { return zeileZu(pfad) == nullptr; }

std::vector<std::string> Hauptfenster::Dateien() const {
    std::vector<std::string> pfade;
    for (int i = 0; i < LDateiAuswahl->topLevelItemCount(); ++i)
        pfade.push_back(LDateiAuswahl->topLevelItem(i)->data(0, KeyRolle).toString().toStdString());
    return pfade;
}

// Checks for a duplicate before touching the disk, then reads the header and adds a row only when
// that worked. The caller has to look only for KeineHandles, since the other outcomes concern just
// this one file.
Hauptfenster::Aufnahme Hauptfenster::NimmDateiAuf(const std::string& pfad, const std::string& name) {
    if (!DateiNichtVorhanden(pfad)) return Aufnahme::Vorhanden;
    bool keineHandles = false;
    const auto kopf = LeseDateieintrag(pfad, keineHandles);
    // Must come before the test of kopf: with no handle left the header is empty too, and the file
    // would pass as merely unsuitable.
    if (keineHandles) return Aufnahme::KeineHandles;
    if (!kopf) return Aufnahme::Uebersprungen;
    const Tickdateizeile zeile = TickdateizeileAusKopf(*kopf, name);
    // Constructing the item with the tree as parent appends it as the last row and gives the tree
    // ownership.
    auto* e = new QTreeWidgetItem(LDateiAuswahl);
    e->setText(0, q(zeile.Titel));
    e->setText(1, q(zeile.WKN));
    e->setText(2, q(pfad));
    e->setData(0, KeyRolle, q(pfad));
    return Aufnahme::Aufgenommen;
}

// Shows the chooser modally and adds what was picked. Files already listed or unsuitable are left
// out without a message; exceptions end in a message box here and do not leave the click handler.
void Hauptfenster::btnDateiZufügen_Click() {
    try {
        if (letzterOrdner_.empty()) letzterOrdner_ = programmOrdner();
        // Owned here: closed (and its placement stored) whatever happens.
        auto picker = std::make_unique<FrmPNWRealtimeTitel>(this);
        picker->NurMitSaetzen = true;
        picker->SetzeKleinsteGroesse(600, 420);
        picker->SetzeHilfeknopf(true);
        picker->SetzeMehrfachauswahl(true);
        picker->KatalogListe->setzePath(q(letzterOrdner_));
        picker->exec();
        // Any other way out of the chooser adds no file and leaves the stored folder as it was.
        if (picker->Tag != QStringLiteral("OK")) return;
        // Taken from the chooser after it closed, since the user may have changed folders in it;
        // the row keys are file names relative to this folder.
        const std::string ordner = mitTrenner(picker->KatalogListe->Path().toStdString());
        letzterOrdner_ = ordner;
        // The row's own file name: a file named otherwise than its header's
        // short name, or with ".vqx" in another case, is still the one chosen.
        for (const Tickdateizeile& z : picker->AusgewaehlteZeilen()) {
            if (NimmDateiAuf(ordner + z.Key, z.Key) == Aufnahme::KeineHandles) {
                ZeigeSystemMeldung("Es können keine Dateien geöffnet werden...");
                // The next files would meet the same shortage, so one message is enough. Rows
                // added before it stay, and the folder is still stored below.
                break;
            }
        }
        IBModul::SchreibeEinstellung(Wirt, "sifter", "Dateiordner", letzterOrdner_);
    } catch (const Laufzeitfehler& f) {
        ZeigeSystemMeldung("Fehler beim Zufügen von Dateien: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeSystemMeldung(std::string("Fehler beim Zufügen von Dateien: ") + f.what());
    }
}

void Hauptfenster::btnDateienentfernen_Click() {
    // Runs from the last row to the first because taking a row moves the later ones up. With rows
    // 1 and 2 of 0 to 3 selected, an ascending loop would take 1, find the old row 3 at index 2
    // and miss the old row 2. takeTopLevelItem gives up ownership, hence the delete.
    for (int i = LDateiAuswahl->topLevelItemCount() - 1; i >= 0; --i)
        if (LDateiAuswahl->topLevelItem(i)->isSelected()) delete LDateiAuswahl->takeTopLevelItem(i);
}

void Hauptfenster::btnAddSub_Click() {
    btnAddSub->setText(btnAddSub->text() == QStringLiteral("+") ? QStringLiteral("-") : QStringLiteral("+"));
}

Zeitkorrektur Hauptfenster::EingestellteZeitkorrektur() const {
    Zeitkorrektur k;
    k.nach = LVorNach->currentIndex() == 1;
    const QDate d = Datumsfeld->date();
    const QTime t = Zeitfeld->time();
    // The limit joins the day from Datumsfeld with the time of day from Zeitfeld into one OLE
    // date, which counts in days.
    k.grenze = oleAusTeilen({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
    const QTime betrag = Korrekturzeit->time();
    // The amount becomes a fraction of a day: 01:30:00 gives 0.0625, and with "-" on the button
    // the shift is -0.0625. The time field keeps it below 24 hours.
    const double tage = oleZeit(betrag.hour(), betrag.minute(), betrag.second());
    k.verschiebung = btnAddSub->text() == QStringLiteral("-") ? -tage : tage;
    return k;
}

// ---- Runs ------------------------------------------------------------------------

bool Hauptfenster::LaeuftEinLauf() const {
    for (bool l : laeuft_)
        if (l) return true;
    return false;
}

// Serves both meanings of a run button: start when idle, stop request when its own run works. It
// returns only after the run has ended, and the run's exceptions derived from std::exception
// become a message, so the buttons are restored after a failure as well.
void Hauptfenster::laufknopf(Knopf knopf, const std::function<bool()>& fragen,
                             const std::function<void(const std::vector<std::string>&)>& lauf) {
    // Reached when the running button is clicked again from inside the run's event handling. The
    // click only sets the flag; the outer call of this method does the cleaning up once the run
    // has noticed it.
    if (laeuft_[knopf]) {
        abbruch_ = true;
        return;
    }
    if (fragen && !fragen()) return;
    laeuft_[knopf] = true;
    // Clears a request left over from an earlier run, which would otherwise stop this one before
    // its first file.
    abbruch_ = false;
    QPushButton* eigener = laufknoepfe_[knopf];
    // Kept so that the button gets back its own caption, including the shortcut marker.
    const QString beschriftung = eigener->text();
    eigener->setText(QStringLiteral("Abbrechen"));
    for (QPushButton* k : laufknoepfe_)
        if (k != eigener) k->setEnabled(false);
    try {
        // Dateien() builds a separate vector, so rows added or removed during the run do not
        // disturb the loop over it.
        lauf(Dateien());
    } catch (const std::exception& f) {
        ZeigeSystemMeldung(f.what());
    }
    eigener->setText(beschriftung);
    for (QPushButton* k : laufknoepfe_) k->setEnabled(true);
    // Has to be cleared before close() below: closeEvent refuses to close while any entry is true.
    laeuft_[knopf] = false;
    if (schliessenNachLauf_) close();
}

void Hauptfenster::btnFiltern_Click() {
    laufknopf(KnopfFiltern, nullptr, [this](const std::vector<std::string>& dateien) {
        // Slider and check box are read once here; moving them during the run does not affect the
        // remaining files.
        FiltereDateien(dateien, false, {sFilterStufe->value(), optUhrzeitfilter->isChecked()}, *this, budget_);
    });
}

void Hauptfenster::btnTesten_Click() {
    // The same pass as btnFiltern_Click with nurTesten set, so that the counts are reported
    // without a file being written.
    laufknopf(KnopfTesten, nullptr, [this](const std::vector<std::string>& dateien) {
        FiltereDateien(dateien, true, {sFilterStufe->value(), optUhrzeitfilter->isChecked()}, *this, budget_);
    });
}

void Hauptfenster::btnZeitkorrektur_Click() {
    laufknopf(
        KnopfZeit,
        [this] {
            // A shift of zero would change nothing, so it is refused before the user is asked to
            // confirm.
            if (Korrekturzeit->time() == QTime(0, 0)) {
                ZeigeSystemMeldung("Es wurde noch keine Korrekturzeit gewählt.");
                return false;
            }
            return ZeigeSystemMeldung("Zeitkorrektur wie eingestellt jetzt durchführen?", meldung::JaNein) ==
                   meldung::ErgebnisJa;
        },
        [this](const std::vector<std::string>& dateien) {
            // Evaluated after the question was answered, and fixed for the whole run.
            // ZeitKorrektur then asks its own question about overwriting, so two confirmations
            // precede the first file.
            ZeitKorrektur(dateien, EingestellteZeitkorrektur(), *this, budget_);
        });
}

void Hauptfenster::btnEurexKorrektur_Click() {
    laufknopf(
        KnopfEurex,
        [] {
            return ZeigeSystemMeldung(
                       "Diese Funktion dient zur Korrektur der von Tai-Pan RT übermittelten Volumenangaben aus "
                       "dem Börsenplatz EUREX. Hierbei wird bei aufeinander folgenden Ticks mit gleichem Kurs "
                       "die Differenz des Volumens berechnet, da das Volumen in diesem Fall kumuliert "
                       "übertragen wird. Sie sollten diese Funktion nur für EUREX-Daten von Tai-Pan RT "
                       "verwenden. Dennoch jetzt fortfahren?",
                       meldung::JaNein) == meldung::ErgebnisJa;
        },
        [this](const std::vector<std::string>& dateien) { EurexKorrektur(dateien, *this, budget_); });
}

// Runs twice when a run is active: the first time it only notes the wish, and the close() at the
// end of laufknopf brings it here again, now with no run left.
void Hauptfenster::closeEvent(QCloseEvent* e) {
    // A run stops first (at its next look at the window), then the window closes.
    if (LaeuftEinLauf()) {
        abbruch_ = true;
        schliessenNachLauf_ = true;
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// ---- Laufanzeige -----------------------------------------------------------------

void Hauptfenster::Status(const std::string& text) {
    // Writes at the end wherever the user has put the cursor or a selection. The break goes in
    // front of the text, so the last line stays open and a text ending in "\n" leaves a blank line
    // before the next one.
    QTextCursor c = txtstatus->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("\n") + q(text));
    txtstatus->setTextCursor(c);
    txtstatus->verticalScrollBar()->setValue(txtstatus->verticalScrollBar()->maximum());
}

// Replaces the whole contents, so the box shows one run at a time.
void Hauptfenster::Banner(const std::string& titel) { txtstatus->setPlainText(q(Bannertext(titel))); }

// The bar counts in int while a run may count in 64 bits. For a maximum of 5000000000 the division
// gives 2, plus 1 makes a scale of 3 and a bar range of 1666666666; a scale of 2 would still be
// too large for an int. Must come before SetzeFortschritt, which uses the same scale.
void Hauptfenster::SetzeFortschrittMaximum(std::int64_t maximum) {
    skala_ = maximum > INT_MAX ? maximum / INT_MAX + 1 : 1;
    Fortschritt->setRange(0, static_cast<int>(maximum / skala_));
}

void Hauptfenster::SetzeFortschritt(std::int64_t wert) {
    // QProgressBar ignores a value outside its range, so a value past the end is cut to the
    // maximum and the bar fills instead of standing still.
    Fortschritt->setValue(static_cast<int>(std::min<std::int64_t>(wert / skala_, Fortschritt->maximum())));
}

void Hauptfenster::Piep() { QApplication::beep(); }

void Hauptfenster::ZeigeDatei(const std::string& pfad) {
    // A row removed during the run has nothing to show; the run goes on.
    if (QTreeWidgetItem* e = zeileZu(pfad)) {
        // Replaces the user's selection, so during a run "Markierte Dateien entfernen" acts on the
        // row being worked on unless another is selected. Removing it takes away only the row; its
        // file is still processed.
        LDateiAuswahl->clearSelection();
        LDateiAuswahl->setCurrentItem(e);
        e->setSelected(true);
        LDateiAuswahl->scrollToItem(e);
    }
}

}  // namespace vqx::sifter
