#include "taipan/news/frmNewsBackfill.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "platform/fehler.h"
#include "formulare/qtext.h"

namespace vqx {

namespace M = TaiPanRTModul;

namespace {


constexpr const char* AbbrechenTipp = "Schließt den Dialog und verwirft alle Angaben";

QPushButton* knopf(const char* text, const char* tipp, QWidget* eltern) {
    auto* k = new QPushButton(q(text), eltern);
    if (tipp) k->setToolTip(q(tipp));
    k->setAutoDefault(false);
    return k;
}

// The main window the hooks serve, and pane 3 with its form while it is there.
struct Fenster {
    QPointer<QMainWindow> haupt;
    QPointer<NewsBackfillPane> pane;
    QPointer<frmNewsBackfill> form;
};
Fenster& fenster() {
    static Fenster f;
    return f;
}

void zeigeBackfill(const std::string& titel) {
    auto& f = fenster();
    if (f.pane) {
        f.pane->setWindowTitle(q(titel));
        return;
    }
    // Without a window no timer would write the queue: the run drops it.
    if (!f.haupt) throw std::runtime_error("Kein Hauptfenster");
    auto* form = new frmNewsBackfill;
    const QSize groesse = form->size();
    auto* pane = new NewsBackfillPane(q(titel), f.haupt);
    pane->setWidget(form);
    f.haupt->addDockWidget(Qt::BottomDockWidgetArea, pane);
    f.haupt->resizeDocks({pane}, {groesse.height()}, Qt::Vertical);
    pane->show();
    f.pane = pane;
    f.form = form;
}

void schliesseBackfill() {
    auto& f = fenster();
    if (f.form) f.form->Entladen();
    if (f.pane) {
        if (f.haupt) f.haupt->removeDockWidget(f.pane);
        f.pane->hide();
        // Later: the form's own timer call may be what ends the run.
        f.pane->deleteLater();
    }
    f.pane = nullptr;
    f.form = nullptr;
}

}  // namespace

// ---- frmNewsBackfill ----------------------------------------------------------------

frmNewsBackfill::frmNewsBackfill(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("News Backfill"));
    Info1 = new QLabel(QStringLiteral("Bitte warten..."), this);
    Info2 = new QLabel(QStringLiteral("Bitte warten..."), this);
    Info3 = new QLabel(QStringLiteral("Bitte warten..."), this);
    for (QLabel* l : {Info1, Info2, Info3}) l->setMinimumWidth(1);  // long texts never widen the pane
    Fortschritt = new QProgressBar(this);
    Fortschritt->setTextVisible(false);
    Fortschritt->setRange(0, 1);
    Fortschritt->setValue(0);
    Abbruch = knopf("Abbrechen", AbbrechenTipp, this);

    auto* aufbau = new QVBoxLayout(this);
    aufbau->setContentsMargins(8, 6, 8, 6);
    aufbau->setSpacing(3);
    aufbau->addWidget(Info1);
    aufbau->addWidget(Info2);
    aufbau->addWidget(Info3);
    aufbau->addWidget(Fortschritt);
    aufbau->addWidget(Abbruch, 0, Qt::AlignRight);
    resize(QSize(480, 0).expandedTo(aufbau->sizeHint()));

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(100);
    connect(Zeitgeber, &QTimer::timeout, this, &frmNewsBackfill::Zeitgeber_Timer);
    connect(Abbruch, &QPushButton::clicked, this, &frmNewsBackfill::Abbruch_Click);
}

frmNewsBackfill::~frmNewsBackfill() {
    // Gone another way than through the run's end (the main window went):
    // no queue may outlive its window.
    if (entladen_) return;
    M::NewsBackfillAnzeige.Offen = false;
    M::NewsBackfillFensterEntladen();
}

void frmNewsBackfill::Aktualisiere() {
    const auto& a = M::NewsBackfillAnzeige;
    Info1->setText(q(a.Info1));
    Info2->setText(q(a.Info2));
    Info3->setText(q(a.Info3));
    Fortschritt->setRange(0, std::max(1, a.Maximum));
    Fortschritt->setValue(std::clamp(a.Wert, 0, std::max(1, a.Maximum)));
    if (a.ZeitgeberAktiv && !entladen_) {
        if (!Zeitgeber->isActive()) Zeitgeber->start();
    } else {
        Zeitgeber->stop();
    }
}

void frmNewsBackfill::Zeitgeber_Timer() {
    if (entladen_) return;
    M::NewsBackfillZeitgeber();
}

void frmNewsBackfill::Abbruch_Click() {
    if (entladen_) return;
    schritt([] { M::NewsBackfillAbbrechen(); });
}

NewsBackfillPane::NewsBackfillPane(const QString& titel, QWidget* parent) : QDockWidget(titel, parent) {
    setObjectName(QStringLiteral("Pane3"));
}

void NewsBackfillPane::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (auto* form = qobject_cast<frmNewsBackfill*>(widget())) form->Abbruch_Click();
}

// ---- frmNewsBackfillStart ---------------------------------------------------------------

frmNewsBackfillStart::frmNewsBackfillStart(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("News nachladen"));
    LAnzahlTage = new QComboBox(this);
    for (int i = 1; i <= 7; ++i) LAnzahlTage->addItem(QString::number(i));
    LAnzahlTage->setCurrentIndex(0);
    auto* tageLabel = new QLabel(QStringLiteral("Anzahl Tage"), this);
    tageLabel->setBuddy(LAnzahlTage);
    optNewsBackfillPrio = new QCheckBox(QStringLiteral("Mit hoher Priorität"), this);
    optNewsBackfillPrio->setToolTip(
        q("Beschleunigt das Nachladen von Nachrichten, kann aber die Aufzeichnung von Daten leicht verzögern"));
    auto* hinweisPrio = new QLabel(
        q("Sollte nur verwendet werden, wenn nicht gleichzeitig der Realtime-Datenfeed in Kelmoran eingesetzt wird."),
        this);
    hinweisPrio->setWordWrap(true);
    auto* hinweisLoeschen =
        new QLabel(q("Achtung: Bereits vorhandene News ab Start des Backfills werden dabei gelöscht!"), this);
    hinweisLoeschen->setWordWrap(true);
    btnNewsEinstellen = knopf("Einstellungen", nullptr, this);
    Okay = knopf("OK", nullptr, this);
    Okay->setDefault(true);
    Abbruch = knopf("Abbrechen", AbbrechenTipp, this);

    auto* rahmen = new QGroupBox(QStringLiteral("Einstellungen zum News nachladen"), this);
    auto* rahmenAufbau = new QVBoxLayout(rahmen);
    auto* tage = new QHBoxLayout;
    tage->addWidget(tageLabel);
    tage->addWidget(LAnzahlTage);
    tage->addStretch(1);
    rahmenAufbau->addLayout(tage);
    rahmenAufbau->addWidget(optNewsBackfillPrio);
    rahmenAufbau->addWidget(hinweisPrio);
    rahmenAufbau->addWidget(hinweisLoeschen);
    rahmenAufbau->addWidget(btnNewsEinstellen, 0, Qt::AlignLeft);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    auto* aufbau = new QVBoxLayout(this);
    aufbau->addWidget(rahmen);
    aufbau->addLayout(knoepfe);
    setFixedWidth(380);

    connect(Okay, &QPushButton::clicked, this, &frmNewsBackfillStart::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmNewsBackfillStart::Abbruch_Click);
    connect(btnNewsEinstellen, &QPushButton::clicked, this, &frmNewsBackfillStart::btnNewsEinstellen_Click);
}

void frmNewsBackfillStart::Okay_Click() {
    Tag = QStringLiteral("OK");
    accept();
}

void frmNewsBackfillStart::Abbruch_Click() {
    Tag.clear();
    QDialog::reject();
}

void frmNewsBackfillStart::reject() { Abbruch_Click(); }

void frmNewsBackfillStart::btnNewsEinstellen_Click() {
    schritt([] { M::NewsSpeicherungEinstellen(); });
}

// ---- frmNewsEinstellungen ---------------------------------------------------------------

frmNewsEinstellungen::frmNewsEinstellungen(M::NewsEinstellungenDialog& d, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      d_(d) {
    setWindowTitle(QStringLiteral("News-Aufzeichnung einstellen"));
    optNewsSpeichern = new QCheckBox(QStringLiteral("News speichern"), this);
    optNewsAutoBackfill = new QCheckBox(QStringLiteral("Beim Programmstart nachladen"), this);
    optNewsAutoBackfill->setToolTip(QStringLiteral("Wenn aktiviert, werden die News der letzten Tage nachgeladen"));
    optTextbodySpeichern = new QCheckBox(QStringLiteral("Nachrichten-Text speichern"), this);
    optTextbodySpeichern->setToolTip(q("Wenn nicht aktiviert, wird nur die 'Schlagzeile' gespeichert"));
    auto* kopf = new QLabel(q("News-Abos zur Aufzeichnung wählen"), this);
    LNewsAbos = new QListWidget(this);
    LNewsAbos->setSelectionMode(QAbstractItemView::MultiSelection);
    kopf->setBuddy(LNewsAbos);
    btnSelectAll = knopf("Alle wählen", nullptr, this);
    btnDeSelectAll = knopf("Alle abwählen", nullptr, this);
    Okay = knopf("OK", "Schließt den Dialog und speichert alle Einstellungen ab", this);
    Okay->setDefault(true);
    Abbruch = knopf("Abbrechen", AbbrechenTipp, this);

    for (const auto& abo : d_.Abos) {
        auto* zeile = new QListWidgetItem(q(abo.Name), LNewsAbos);
        zeile->setData(Qt::UserRole, abo.ID);
        zeile->setSelected(abo.Gewaehlt);
    }
    optNewsSpeichern->setChecked(d_.NewsSpeichern);
    optNewsAutoBackfill->setChecked(d_.AutoBackfill);
    optTextbodySpeichern->setChecked(d_.TextbodySpeichern);

    auto* wahl = new QHBoxLayout;
    wahl->addWidget(btnSelectAll);
    wahl->addWidget(btnDeSelectAll);
    wahl->addStretch(1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    auto* aufbau = new QVBoxLayout(this);
    aufbau->addWidget(optNewsSpeichern);
    aufbau->addWidget(optNewsAutoBackfill);
    aufbau->addWidget(optTextbodySpeichern);
    aufbau->addWidget(kopf);
    aufbau->addWidget(LNewsAbos, 1);
    aufbau->addLayout(wahl);
    aufbau->addLayout(knoepfe);
    resize(360, 380);

    connect(optNewsSpeichern, &QCheckBox::clicked, this, &frmNewsEinstellungen::optNewsSpeichern_Click);
    connect(btnSelectAll, &QPushButton::clicked, LNewsAbos, &QListWidget::selectAll);
    connect(btnDeSelectAll, &QPushButton::clicked, LNewsAbos, &QListWidget::clearSelection);
    connect(Okay, &QPushButton::clicked, this, &frmNewsEinstellungen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmNewsEinstellungen::Abbruch_Click);
    optNewsSpeichern_Click();
}

void frmNewsEinstellungen::optNewsSpeichern_Click() {
    d_.NewsSpeichern = optNewsSpeichern->isChecked();
    const bool an = d_.TeileAktiv();
    for (QWidget* w : std::initializer_list<QWidget*>{optNewsAutoBackfill, optTextbodySpeichern, LNewsAbos})
        w->setEnabled(an);
}

void frmNewsEinstellungen::Okay_Click() {
    d_.NewsSpeichern = optNewsSpeichern->isChecked();
    d_.AutoBackfill = optNewsAutoBackfill->isChecked();
    d_.TextbodySpeichern = optTextbodySpeichern->isChecked();
    for (int i = 0; i < LNewsAbos->count() && i < static_cast<int>(d_.Abos.size()); ++i)
        d_.Abos[static_cast<std::size_t>(i)].Gewaehlt = LNewsAbos->item(i)->isSelected();
    if (d_.Okay()) accept();
}

void frmNewsEinstellungen::Abbruch_Click() {
    d_.Abbruch();
    QDialog::reject();
}

void frmNewsEinstellungen::reject() { Abbruch_Click(); }

// ---- The main window's hooks ---------------------------------------------------------------

void InstalliereNewsFenster(QMainWindow* hauptfenster) {
    fenster().haupt = hauptfenster;
    auto& h = M::NewsFenster;
    h.ZeigeBackfill = zeigeBackfill;
    h.SchliesseBackfill = schliesseBackfill;
    h.Aktualisiere = [] {
        if (auto* form = fenster().form.data()) form->Aktualisiere();
    };
    h.BackfillStart = [](bool& prioritaet, std::int32_t& listenposition) {
        frmNewsBackfillStart d(fenster().haupt);
        d.optNewsBackfillPrio->setChecked(prioritaet);
        d.LAnzahlTage->setCurrentIndex(std::clamp(listenposition, 0, 6));
        d.exec();
        if (d.Tag.isEmpty()) return false;
        prioritaet = d.optNewsBackfillPrio->isChecked();
        listenposition = d.LAnzahlTage->currentIndex();
        return true;
    };
    h.Einstellungen = [](M::NewsEinstellungenDialog& d) {
        frmNewsEinstellungen f(d, fenster().haupt);
        f.exec();
    };
}

frmNewsBackfill* NewsBackfillFenster() { return fenster().form.data(); }
QDockWidget* NewsBackfillPaneFenster() { return fenster().pane.data(); }

}  // namespace vqx
