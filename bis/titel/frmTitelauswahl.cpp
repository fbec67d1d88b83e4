/*
 * Builds the selection window and ties it in both directions to the rule object auswahl_. User
 * actions go from the widgets' signals through the handlers into auswahl_; it reports back through
 * the KurslistenAnsicht overrides near the end, which refill the two trees from
 * auswahl_.Kurslisten and auswahl_.Zeilen. Server answers come in through two hooks in
 * M::Hauptfenster, set by the constructor and emptied by the destructor. eintraege_ runs parallel
 * to auswahl_.Zeilen, so both must be emptied together and filled in the same order.
 */
#include "bis/titel/frmTitelauswahl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "bis/modul.h"
#include "formulare/fensterplatz.h"
#include "formulare/hilfe.h"
#include "formulare/waehledatei.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "recorder/frmTitelverwaltung.h"
#include "formulare/qtext.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {


// Column widths are kept in twips, 15 to the pixel at 96 dpi: 6350 becomes 423 pixels by integer
// division.
constexpr int TwipsJePixel = 15;

QTreeWidget* liste(QWidget* eltern, const QStringList& koepfe, const std::vector<int>& twips) {
    auto* l = new QTreeWidget(eltern);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setHeaderLabels(koepfe);
    for (std::size_t i = 0; i < twips.size(); ++i)
        l->setColumnWidth(static_cast<int>(i), twips[i] / TwipsJePixel);
    l->header()->setSectionsClickable(true);
    // The tree is also the connection's context object, so the captured pointer l is not used
    // after the tree is deleted.
    QObject::connect(l->header(), &QHeaderView::sectionClicked, l,
                     [l](int spalte) { IBModul::SortiereNachSpalte(l, spalte); });
    return l;
}

}  // namespace

// auswahl_ gets the form as its view before a single widget exists. The steps that can call back
// into the view therefore have to stand at the end, after the trees and the timer are made.
frmTitelauswahl::frmTitelauswahl(QWidget* parent) : QDialog(parent), auswahl_(this) {
    setWindowTitle(QString::fromUtf8(Titel));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(640, 520);

    auto* v = new QVBoxLayout(this);
    Karteikasten = new QTabBar(this);
    Karteikasten->addTab(QStringLiteral("&Kurslisten"));
    v->addWidget(Karteikasten);

    auto* oben = new QHBoxLayout;
    lWatchlisten = liste(this, {QStringLiteral("Kurslisten")}, {6350});
    lWatchlisten->setMaximumHeight(160);
    btnKurslistenOrdnerWaehlen = new QPushButton(QStringLiteral("Ordner &wählen..."), this);
    // Push buttons in a dialog are auto-default, so Enter could trigger this one. It is switched
    // off here and for the four buttons below; only Okay keeps it.
    btnKurslistenOrdnerWaehlen->setAutoDefault(false);
    oben->addWidget(lWatchlisten, 1);
    oben->addWidget(btnKurslistenOrdnerWaehlen, 0, Qt::AlignTop);
    v->addLayout(oben);

    lTitelliste = liste(this,
                        {QStringLiteral("Aktiv"), QStringLiteral("Name"), QStringLiteral("WKN"),
                         QStringLiteral("Symbol"), QStringLiteral("Handelsplatz")},
                        {700, 4200, 1400, 1400, 1700});
    lTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lTitelliste->setIconSize(QSize(12, 12));
    v->addWidget(lTitelliste, 1);

    auto* knoepfe = new QHBoxLayout;
    btnRealAktivieren = new QPushButton(QStringLiteral("&Bezahlt aktivieren"), this);
    btnAktivierenBidAsk = new QPushButton(QStringLiteral("&Alle Kursarten aktivieren"), this);
    btnDeaktivieren = new QPushButton(QStringLiteral("&Deaktivieren"), this);
    btnHilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Okay = new QPushButton(QStringLiteral("Schließen"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    for (QPushButton* b : {btnRealAktivieren, btnAktivierenBidAsk, btnDeaktivieren, btnHilfe})
        b->setAutoDefault(false);
    knoepfe->addWidget(btnRealAktivieren);
    knoepfe->addWidget(btnAktivierenBidAsk);
    knoepfe->addWidget(btnDeaktivieren);
    knoepfe->addStretch(1);
    knoepfe->addWidget(btnHilfe);
    knoepfe->addWidget(Okay);
    v->addLayout(knoepfe);

    Zeitgeber = new QTimer(this);
    // Only the interval is set here; ZeitgeberGeaendert starts and stops the timer as auswahl_
    // asks.
    Zeitgeber->setInterval(1000);

    // tabBarClicked also fires for the tab that is already current. With a single tab,
    // currentChanged would not react to a click.
    connect(Karteikasten, &QTabBar::tabBarClicked, this, [this](int) { Karteikasten_Click(); });
    connect(btnKurslistenOrdnerWaehlen, &QPushButton::clicked, this,
            [this] { btnKurslistenOrdnerWaehlen_Click(); });
    connect(lWatchlisten, &QTreeWidget::itemClicked, this, [this] { lWatchlisten_ItemClick(); });
    connect(btnRealAktivieren, &QPushButton::clicked, this,
            [this] { AktiviereMarkierteTitel(true, false); });
    connect(btnAktivierenBidAsk, &QPushButton::clicked, this,
            [this] { AktiviereMarkierteTitel(true, true); });
    connect(btnDeaktivieren, &QPushButton::clicked, this,
            [this] { AktiviereMarkierteTitel(false, false); });
    connect(btnHilfe, &QPushButton::clicked, this, [] {
        ZeigeHilfedatei(M::Programmordner, [](const std::string& t) { M::NeueStatusMeldung(t); });
    });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Zeitgeber, &QTimer::timeout, this, [this] { auswahl_.Zeitgeber_Timer(); });

    // The server's answers reach the form while it is open.
    QPointer<frmTitelauswahl> f(this);
    // The hook is stored outside the form. f turns null when the form is destroyed, so a late
    // answer is dropped instead of reaching a dead object.
    M::Hauptfenster.KurslisteDarstellen = [f](const std::uint8_t* p, std::int32_t n) {
        if (f) f->auswahl_.KurslisteDarstellen(p, n);
    };
    M::Hauptfenster.ShowSuchergebnis_1 = [f](const std::uint8_t* p, std::int32_t n, bool ab18) {
        if (f) {
            f->auswahl_.ShowSuchergebnis_1(p, n, ab18);
            // Brings logical column 0, the activity icon, back to the far left if the columns were
            // dragged into another order.
            f->lTitelliste->header()->moveSection(f->lTitelliste->header()->visualIndex(0), 0);
        }
    };

    // Form_Load: each failing step is skipped.
    schritt([&] { Karteikasten_Click(); });
    // Stays false both when LadeOrdner finds no folder and when it fails, so either case leads to
    // the folder dialog.
    bool ordner = false;
    schritt([&] { ordner = auswahl_.LadeOrdner(); });
    if (!ordner) schritt([&] { btnKurslistenOrdnerWaehlen_Click(); });
}

frmTitelauswahl::~frmTitelauswahl() {
    // An empty hook means that no selection form is open; the next form's constructor fills both
    // again.
    M::Hauptfenster.KurslisteDarstellen = nullptr;
    M::Hauptfenster.ShowSuchergebnis_1 = nullptr;
}

// The items belong to lTitelliste, so a returned pointer is valid only until the list is next
// cleared. An index past the end gives nullptr.
QTreeWidgetItem* frmTitelauswahl::Eintrag(std::size_t index) const {
    return index < eintraege_.size() ? eintraege_[index] : nullptr;
}

// Puts the window back to its state without titles. Override cursors form a stack, so the loop
// pops them until none is left.
void frmTitelauswahl::Karteikasten_Click() {
    try {
        lWatchlisten->show();
        lWatchlisten->setHeaderLabels({QStringLiteral("Kurslisten")});
        btnKurslistenOrdnerWaehlen->show();
        btnKurslistenOrdnerWaehlen->setEnabled(true);
        // clear() deletes the items that eintraege_ points to; the vector and the rows must be
        // emptied along with it.
        lTitelliste->clear();
        eintraege_.clear();
        auswahl_.Zeilen.clear();
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Tabulator klicken aufgetreten: " + Fehlertext(e), meldung::OK);
    }
}

// The user picks a file, but what OrdnerGewaehlt keeps is its folder. A cancelled dialog leaves
// everything as it was.
void frmTitelauswahl::btnKurslistenOrdnerWaehlen_Click() {
    std::string datei;
    if (WaehleDatei(1, datei, "Kurslisten-Ordner wählen", "Kurslisten|*.scr|Alle Dateien|*.*",
                    auswahl_.Ordner))
        auswahl_.OrdnerGewaehlt(datei);
}

void frmTitelauswahl::lWatchlisten_ItemClick() {
    // A click can also deselect, for example with Ctrl held; then no request goes out.
    const auto gewaehlt = lWatchlisten->selectedItems();
    if (gewaehlt.isEmpty()) return;
    auswahl_.FordereKurslisteAn(gewaehlt.front()->text(0).toStdString());
}

// With no course list selected, kursliste stays empty and auswahl_ decides what happens. The row
// numbers come from Qt::UserRole and not from the position in the tree, because a click on a
// header can reorder the items.
void frmTitelauswahl::AktiviereMarkierteTitel(bool Aktivieren, bool BidAsk) {
    std::string kursliste;
    if (const auto gewaehlt = lWatchlisten->selectedItems(); !gewaehlt.isEmpty())
        kursliste = gewaehlt.front()->text(0).toStdString();
    std::vector<std::size_t> markiert;
    for (QTreeWidgetItem* e : lTitelliste->selectedItems())
        markiert.push_back(static_cast<std::size_t>(e->data(0, Qt::UserRole).toULongLong()));
    // selectedItems promises no order; sorted, marks on rows 2, 0 and 1 are handled as 0, 1, 2.
    std::sort(markiert.begin(), markiert.end());
    auswahl_.AktiviereMarkierteTitel(kursliste, markiert, Aktivieren, BidAsk);
}

void frmTitelauswahl::Okay_Click() {
    // The button and the close event both end here. The flag is set before the other steps, so
    // Schliesse runs once even if a second call follows.
    if (geschlossen_) return;
    geschlossen_ = true;
    Zeitgeber->stop();
    auswahl_.Schliesse();
    hide();
    done(QDialog::Accepted);
}

void frmTitelauswahl::reject() {
    // Escape: the form has no cancel button; it closes through "Schließen".
}

void frmTitelauswahl::closeEvent(QCloseEvent* e) {
    // The title bar's close saves like "Schließen".
    e->accept();
    Okay_Click();
}

// ---- KurslistenAnsicht ---------------------------------------------------------------

void frmTitelauswahl::KurslistenGeaendert() {
    lWatchlisten->clear();
    for (const std::string& name : auswahl_.Kurslisten)
        new QTreeWidgetItem(lWatchlisten, QStringList{q(name)});
}

void frmTitelauswahl::ZeilenGeleert() {
    lTitelliste->clear();
    eintraege_.clear();
}

// Rows must arrive in ascending order from 0: the item is appended, and Eintrag(index) finds it
// only if index equals the old size of eintraege_.
void frmTitelauswahl::ZeileNeu(std::size_t index) {
    auto* e = new QTreeWidgetItem(lTitelliste);
    e->setData(0, Qt::UserRole, static_cast<qulonglong>(index));
    eintraege_.push_back(e);
    zeigeZeile(e, auswahl_.Zeilen[index]);
}

void frmTitelauswahl::ZeileGeaendert(std::size_t index) {
    if (QTreeWidgetItem* e = Eintrag(index)) zeigeZeile(e, auswahl_.Zeilen[index]);
}

// start() on a running timer begins the 1000 ms anew.
void frmTitelauswahl::ZeitgeberGeaendert() {
    if (auswahl_.ZeitgeberAn)
        Zeitgeber->start();
    else
        Zeitgeber->stop();
}

void frmTitelauswahl::zeigeZeile(QTreeWidgetItem* e, const Auswahlzeile& z) {
    // Icons 1 to 3 have a picture; other values, such as the 0 of a search row, leave the cell
    // blank.
    e->setIcon(0, z.Icon >= 1 && z.Icon <= 3 ? Aktivsymbol(z.Icon) : QIcon());
    e->setText(1, q(z.Name));
    e->setText(2, q(z.WKN));
    e->setText(3, q(z.Symbol));
    e->setText(4, q(z.Handelsplatz));
}

// exec() returns once Okay_Click has called done(); leaving the function then destroys the form
// and so empties the hooks.
void ZeigeTitelauswahl(QWidget* eltern) {
    frmTitelauswahl f(eltern);
    f.exec();
}

}  // namespace vqx::bis
