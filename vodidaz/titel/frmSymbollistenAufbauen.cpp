/*
 * Shows the builder's markets and answers and passes the user's actions to aufbau_, which replies
 * through the private view methods. Market n is row n of LMarktListe, tab n and Titelliste[n], so
 * the three must grow together. The builder starts after the first show and is then driven by
 * Zeitgeber once it asks for it. Every way of closing asks aufbau_ first, and Schliesse ends the
 * dialog. While it runs modally, the main loop's symbol answers are redirected to it and
 * afterwards restored.
 */
#include "vodidaz/titel/frmSymbollistenAufbauen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "formulare/qtext.h"
#include "platform/fehler.h"
#include "vodidaz/leseschleife.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {

// The tree belongs to its parent. Uniform row heights spare Qt from measuring each row, which
// matters with long lists.
QTreeWidget* neueSymbolliste(QWidget* eltern) {
    auto* l = new QTreeWidget(eltern);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Symbol"), QStringLiteral("Typ-ID"),
                        QStringLiteral("Börsen-ID")});
    l->setColumnWidth(0, 220);
    return l;
}

}  // namespace

// The cast to the private base has to happen inside the class, since make_unique could not convert
// to it. The builder receives the reference while the widget pointers are still null, so it may
// call the view only after this constructor has run.
frmSymbollistenAufbauen::frmSymbollistenAufbauen(QWidget* parent)
    : QDialog(parent), aufbau_(std::make_unique<Symbollistenaufbau>(static_cast<Symbollistenansicht&>(*this))) {
    setWindowTitle(QStringLiteral("Symbollisten erstellen"));
    Frame1 = new QGroupBox(QStringLiteral("Wählen Sie die gewünschten Märkte durch Abhaken in der Liste aus"), this);
    LMarktListe = new QTreeWidget(Frame1);
    LMarktListe->setRootIsDecorated(false);
    LMarktListe->setHeaderLabels({QStringLiteral("Markt/Index"), QStringLiteral("Anzahl Titel")});
    LMarktListe->setColumnWidth(0, 170);
    auto* lf = new QVBoxLayout(Frame1);
    lf->addWidget(LMarktListe);

    Karteikasten = new QTabBar(this);
    Karteikasten->setExpanding(false);
    Karteikasten->setUsesScrollButtons(true);
    // The first tab and tree exist before any market is known; MarktZugefuegt(0) only names the
    // tab. The signals are connected further down, so adding it selects nothing in the builder.
    Karteikasten->addTab(QString());
    stapel_ = new QStackedWidget(this);
    Titelliste.push_back(neueSymbolliste(stapel_));
    stapel_->addWidget(Titelliste.front());

    btnRefresh = new QPushButton(QStringLiteral("Erneuern"), this);
    btnRefresh->setToolTip(QStringLiteral("Symbolliste nochmal auswerten"));
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));

    auto* rechts = new QVBoxLayout;
    rechts->setSpacing(0);
    rechts->addWidget(Karteikasten);
    rechts->addWidget(stapel_, 1);
    auto* mitte = new QHBoxLayout;
    mitte->addWidget(Frame1, 1);
    mitte->addLayout(rechts, 3);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(btnRefresh);
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    auto* haupt = new QVBoxLayout(this);
    haupt->addLayout(mitte, 1);
    haupt->addLayout(knoepfe);
    resize(920, 480);

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(50);

    connect(Zeitgeber, &QTimer::timeout, this, [this] {
        // Stopped during the step, so events processed inside it cannot start a second one. The
        // step may also destroy the dialog, hence the guarded pointer before the restart.
        Zeitgeber->stop();
        const QPointer<frmSymbollistenAufbauen> lebt(this);
        schritt([&] { aufbau_->Zeitgeber_Timer(); });
        if (lebt) Zeitgeber->start();
    });
    // Receives -1 when no tab is current. The page is switched before the builder hears of the
    // choice.
    connect(Karteikasten, &QTabBar::currentChanged, this, [this](int n) {
        if (n < 0) return;
        zeigeListe(n);
        schritt([&] { aufbau_->WaehleMarkt(static_cast<std::size_t>(n)); });
    });
    // A selected row only moves the tab, and the tab's own signal does the rest: row 3 sets tab 3,
    // which shows Titelliste[3] and calls WaehleMarkt(3). If tab 3 is already current, no signal
    // follows.
    connect(LMarktListe, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* e) {
        if (!e) return;
        const int n = LMarktListe->indexOfTopLevelItem(e);
        if (n >= 0 && n < Karteikasten->count()) Karteikasten->setCurrentIndex(n);
    });
    connect(LMarktListe, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* e, int spalte) {
        // The tick box is in column 0; a change to the title count in column 1 is no tick.
        if (spalte != 0) return;
        const int n = LMarktListe->indexOfTopLevelItem(e);
        if (n < 0) return;
        aufbau_->SetzeAngehakt(static_cast<std::size_t>(n), e->checkState(0) == Qt::Checked);
        // Ticking a row makes it the selected one.
        if (LMarktListe->currentItem() != e) LMarktListe->setCurrentItem(e);
    });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { schritt([&] { aufbau_->Erneuern(); }); });
    connect(Okay, &QPushButton::clicked, this, [this] { aufbau_->Okay(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { aufbau_->Abbruch(); });
}

// Members are destroyed before child objects, so the timer would outlive aufbau_; it is stopped
// while both exist.
frmSymbollistenAufbauen::~frmSymbollistenAufbauen() { Zeitgeber->stop(); }

void frmSymbollistenAufbauen::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Show events repeat when the window is hidden and shown again, but the lists are built once.
    if (aktiviert_) return;
    aktiviert_ = true;
    // Built once the window stands, as on its first activation.
    QTimer::singleShot(0, this, [this] { schritt([&] { aufbau_->Starten(); }); });
}

void frmSymbollistenAufbauen::closeEvent(QCloseEvent* e) {
    if (schliesst_) {
        QDialog::closeEvent(e);
        return;
    }
    // The close is refused and turned into a cancel request; the window goes when the builder
    // answers with Schliesse.
    e->ignore();
    aufbau_->Abbruch();
}

// Escape comes here without a close event, so it needs the same detour through the builder.
void frmSymbollistenAufbauen::reject() {
    if (schliesst_) {
        QDialog::reject();
        return;
    }
    aufbau_->Abbruch();
}

void frmSymbollistenAufbauen::zeigeListe(int n) {
    if (n < 0 || static_cast<std::size_t>(n) >= Titelliste.size()) return;
    stapel_->setCurrentWidget(Titelliste[static_cast<std::size_t>(n)]);
}

void frmSymbollistenAufbauen::MarktZugefuegt(std::size_t n, const std::string& name) {
    auto* zeile = new QTreeWidgetItem;
    zeile->setText(0, q(name));
    zeile->setFlags(zeile->flags() | Qt::ItemIsUserCheckable);
    {
        // Keeps the new row's unticked state from reaching the itemChanged handler as if the user
        // had set it.
        const QSignalBlocker ruhe(LMarktListe);
        zeile->setCheckState(0, Qt::Unchecked);
        LMarktListe->addTopLevelItem(zeile);
    }
    const QSignalBlocker ruhe(Karteikasten);
    // Market 0 takes over the tab and tree from the constructor, later ones append theirs. Markets
    // must therefore arrive in ascending order without gaps, or n would no longer match the tab.
    // The blocked tab bar keeps this from calling WaehleMarkt.
    if (n == 0) {
        Karteikasten->setTabText(0, q(name));
        return;
    }
    Karteikasten->addTab(q(name));
    Titelliste.push_back(neueSymbolliste(stapel_));
    stapel_->addWidget(Titelliste.back());
}

void frmSymbollistenAufbauen::AntwortZugefuegt(std::size_t n, const Symbolantwort& z) {
    if (n >= Titelliste.size()) return;
    // Constructed with the tree as parent, the item appends itself and is freed with it.
    auto* zeile = new QTreeWidgetItem(Titelliste[n]);
    zeile->setText(0, q(z.name));
    zeile->setText(1, q(z.symbol));
    zeile->setText(2, q(z.typ));
    zeile->setText(3, q(z.markt));
}

void frmSymbollistenAufbauen::AnzahlGesetzt(std::size_t n, std::size_t anzahl) {
    if (auto* zeile = LMarktListe->topLevelItem(static_cast<int>(n))) {
        // Setting a text also fires itemChanged, so the tree is silenced. An n without a row gave
        // null above and is ignored.
        const QSignalBlocker ruhe(LMarktListe);
        zeile->setText(1, QString::number(anzahl));
    }
}

void frmSymbollistenAufbauen::ListeGeleert(std::size_t n) {
    if (n < Titelliste.size()) Titelliste[n]->clear();
}

void frmSymbollistenAufbauen::WarteZustand(bool wartet) {
    Karteikasten->setEnabled(!wartet);
    LMarktListe->setEnabled(!wartet);
    Okay->setEnabled(!wartet);
    Abbruch->setEnabled(!wartet);
}

// False while another modal window, such as a message box over this dialog, is on top.
bool frmSymbollistenAufbauen::FensterFrei() const {
    const QWidget* oben = QApplication::activeModalWidget();
    return !oben || oben == this;
}

bool frmSymbollistenAufbauen::DarfLesen() const { return !schleife_ || !schleife_->LiestGerade(); }

// False tells the builder that no loop took the record.
bool frmSymbollistenAufbauen::WerteAnderenSatzAus(const Datensatz& satz) {
    if (!schleife_) return false;
    schleife_->WerteSatzAus(satz);
    return true;
}

void frmSymbollistenAufbauen::ZeitgeberAn() {
    // Replaces the constructor's 50 ms with 5 ms.
    Zeitgeber->setInterval(5);
    Zeitgeber->start();
}

void frmSymbollistenAufbauen::Schliesse(bool ok) {
    Tag = ok ? QStringLiteral("OK") : QString();
    // Set before hide and done, so that a close or reject from here on passes through instead of
    // asking the builder to cancel again.
    schliesst_ = true;
    hide();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void ZeigeSymbollistenAufbau(QWidget* eltern, Vodidaz_Leseschleife* schleife) {
    // The guarded pointer covers a parent that destroys the dialog while exec runs: later answers
    // are then dropped, and the final delete gets null, which does nothing.
    QPointer<frmSymbollistenAufbauen> d = new frmSymbollistenAufbauen(eltern);
    // The main loop's symbol answers reach the dialog while it is open.
    const bool suchteVorher = M::SymbolsucheAktiv;
    std::function<void(const Datensatz&)> vorher;
    if (schleife) {
        d->SetzeLeseschleife(schleife);
        // The previous handler and search flag are kept and put back after exec, so a symbol
        // search that was active before continues to get its answers.
        vorher = schleife->WertpapierSymbolAuswerten;
        schleife->WertpapierSymbolAuswerten = [d](const Datensatz& satz) {
            if (d) d->Aufbau().WerteSymbolantwortAus(satz);
        };
        M::SymbolsucheAktiv = true;
    }
    schritt([&] { d->exec(); });
    if (schleife) {
        schleife->WertpapierSymbolAuswerten = vorher;
        M::SymbolsucheAktiv = suchteVorher;
    }
    delete d.data();
}

void InstalliereSymbollistenAufbau(QWidget* hauptfenster, Vodidaz_Leseschleife* schleife) {
    QPointer<QWidget> fenster(hauptfenster);
    // The loop lives as long as the window that owns it (when one does).
    const bool mitFenster = hauptfenster != nullptr;
    // With a living window the loop is passed on; once that window is gone, nullptr is passed and
    // the dialog works without it. If no window was given at the start, the loop is always passed.
    M::Anzeige.ZeigeSymbollistenAufbau = [fenster, schleife, mitFenster] {
        ZeigeSymbollistenAufbau(fenster, fenster || !mitFenster ? schleife : nullptr);
    };
}

}  // namespace vqx::vodidaz
