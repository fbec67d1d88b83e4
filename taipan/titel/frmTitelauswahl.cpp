/*
 * Shows the securities of a catalogue, a search or a watch list in one title list and lets the
 * user activate, deactivate or choose them. Clicks go to auswahl_, which holds the rows in Zeilen
 * and reports back through the view callbacks; those rebuild or repaint LTitelliste. Each tree
 * item carries its index in Zeilen, and eintraege_ maps that index back to the item, so both sides
 * still find each other after the list is sorted. NurTitelWahl belongs between construction and
 * exec, because it empties the list and drops two columns.
 */
#include "taipan/titel/frmTitelauswahl.h"

#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>

#include "formulare/fensterplatz.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/titel/frmStammdaten.h"
#include "taipan/titel/gemeinsam.h"
#include "formulare/qtext.h"

namespace vqx::taipan {

namespace {


// A twip is 1/1440 inch, so at 96 dots per inch 15 twips make one pixel; a column of 6350 twips
// becomes 423 pixels by integer division.
constexpr int TwipsJePixel = 15;
constexpr int Hilfethema = 8110;

// The three activity icons: grey, green, blue dots.
QIcon punkt(const QColor& farbe) {
    QPixmap p(16, 16);
    // A new QPixmap has undefined content, so it is cleared first; otherwise the area around the
    // dot would show arbitrary pixels.
    p.fill(Qt::transparent);
    QPainter m(&p);
    m.setRenderHint(QPainter::Antialiasing);
    m.setPen(farbe.darker(140));
    m.setBrush(farbe);
    m.drawEllipse(3, 3, 10, 10);
    return QIcon(p);
}

// Shared by the catalogue, watch and title lists. The labels are set before the widths because
// they create the columns the widths apply to. A click on a header sorts by that column; the list
// is the context object of the connection, so the handler goes when the list goes.
QTreeWidget* liste(QWidget* eltern, const QStringList& koepfe, const std::vector<int>& twips) {
    auto* l = new QTreeWidget(eltern);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setHeaderLabels(koepfe);
    for (std::size_t i = 0; i < twips.size(); ++i) l->setColumnWidth(static_cast<int>(i), twips[i] / TwipsJePixel);
    l->header()->setSectionsClickable(true);
    QObject::connect(l->header(), &QHeaderView::sectionClicked, l,
                     [l](int spalte) { IBModul::SortiereNachSpalte(l, spalte); });
    return l;
}

// The number fuelleQuellen stored with the first selected entry, counted from 1; nullopt when
// nothing is selected.
std::optional<std::int32_t> tagDer(const QTreeWidget* l) {
    const auto gewaehlt = l->selectedItems();
    if (gewaehlt.isEmpty()) return std::nullopt;
    return gewaehlt.front()->data(0, Qt::UserRole).toInt();
}

}  // namespace

// auswahl_ receives the form as its view while all widget pointers are still null. Callbacks such
// as Katalogkopf use those widgets, so fuelleQuellen, which makes the first call into auswahl_
// here, has to stay at the end.
frmTitelauswahl::frmTitelauswahl(QWidget* parent) : QDialog(parent), auswahl_(this) {
    setWindowTitle(QString::fromUtf8(Titel));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Bilderliste = {punkt(QColor(160, 160, 160)), punkt(QColor(40, 170, 60)), punkt(QColor(40, 90, 210))};

    auto* v = new QVBoxLayout(this);
    // A bare tab bar, since all three tabs share the title list below and only the source page in
    // Quellen changes. The order of the tabs matters: Karteikasten_Click, ordnerDesTabs and
    // AktiviereTitel work with the positions 1, 2 and 3.
    Karteikasten = new QTabBar(this);
    Karteikasten->addTab(QStringLiteral("&Katalog"));
    Karteikasten->addTab(QStringLiteral("S&uchen"));
    Karteikasten->addTab(QStringLiteral("&Watchlisten"));
    v->addWidget(Karteikasten);

    Quellen = new QStackedWidget(this);
    LKatalogListe = liste(Quellen, {QStringLiteral("Katalog")}, {6350});
    lWatchlisten = liste(Quellen, {QStringLiteral("Watchliste")}, {6350});
    SuchRahmen = new QWidget(Quellen);
    {
        auto* g = new QVBoxLayout(SuchRahmen);
        auto* zeile1 = new QHBoxLayout;
        lSuchkriterium = new QComboBox(SuchRahmen);
        SuchbegriffFeld = new QLineEdit(SuchRahmen);
        auto* l1 = new QLabel(QStringLiteral("Suche &nach"), SuchRahmen);
        // The buddy makes the label's Alt shortcut move the focus to the combo box, which has no
        // caption of its own.
        l1->setBuddy(lSuchkriterium);
        auto* l2 = new QLabel(QStringLiteral("Such&begriff"), SuchRahmen);
        l2->setBuddy(SuchbegriffFeld);
        zeile1->addWidget(l1);
        zeile1->addWidget(lSuchkriterium);
        zeile1->addWidget(l2);
        zeile1->addWidget(SuchbegriffFeld, 1);
        auto* zeile2 = new QHBoxLayout;
        lBörsenplatz = new QComboBox(SuchRahmen);
        lWertpapierart = new QComboBox(SuchRahmen);
        auto* l3 = new QLabel(QStringLiteral("Börs&e"), SuchRahmen);
        l3->setBuddy(lBörsenplatz);
        auto* l4 = new QLabel(QStringLiteral("&Wertpapierart"), SuchRahmen);
        l4->setBuddy(lWertpapierart);
        btnSuchen = new QPushButton(QStringLiteral("&Suchen!"), SuchRahmen);
        // Buttons in a QDialog are auto-default; without this, Enter in the search fields could
        // press one of them.
        btnSuchen->setAutoDefault(false);
        zeile2->addWidget(l3);
        zeile2->addWidget(lBörsenplatz, 1);
        zeile2->addWidget(l4);
        zeile2->addWidget(lWertpapierart, 1);
        zeile2->addWidget(btnSuchen);
        auto* zeile3 = new QHBoxLayout;
        LSuchSpeicherOrdner = new QComboBox(SuchRahmen);
        // Editable, so that a folder not yet in the list can be typed; ordnerDesTabs therefore
        // reads the current text and not an entry.
        LSuchSpeicherOrdner->setEditable(true);
        auto* l5 = new QLabel(QStringLiteral("Daten speichern &in Ordner"), SuchRahmen);
        l5->setBuddy(LSuchSpeicherOrdner);
        zeile3->addWidget(l5);
        zeile3->addWidget(LSuchSpeicherOrdner, 1);
        g->addLayout(zeile1);
        g->addLayout(zeile2);
        g->addLayout(zeile3);
        g->addStretch(1);
    }
    Quellen->addWidget(LKatalogListe);
    Quellen->addWidget(SuchRahmen);
    Quellen->addWidget(lWatchlisten);
    Quellen->setMaximumHeight(180);
    v->addWidget(Quellen);

    LTitelliste = liste(this,
                        {QStringLiteral("Aktiv"), QStringLiteral("Name"), QStringLiteral("WKN"),
                         QStringLiteral("Börsenplatz"), QStringLiteral("Währung"), QStringLiteral("in VQX-Katalog")},
                        {952, 4445, 2540, 2117, 1482, 2328});
    LTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LTitelliste->setIconSize(QSize(16, 16));
    v->addWidget(LTitelliste, 1);
    AnzahlTitelLabel = new QLabel(QStringLiteral("0 Titel"), this);
    v->addWidget(AnzahlTitelLabel);

    auto* knoepfe = new QHBoxLayout;
    btnRealAktivieren = new QPushButton(QStringLiteral("&Bezahlt aktivieren"), this);
    btnAktivierenBidAsk = new QPushButton(QStringLiteral("&Alle Kursarten aktivieren"), this);
    btnDeaktivieren = new QPushButton(QStringLiteral("&Deaktivieren"), this);
    btnWahlOK = new QPushButton(QStringLiteral("&Wählen"), this);
    // Stays hidden until NurTitelWahl(true) swaps it for the three activation buttons.
    btnWahlOK->hide();
    btnHilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Okay = new QPushButton(QStringLiteral("Schließen"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    for (QPushButton* b : {btnRealAktivieren, btnAktivierenBidAsk, btnDeaktivieren, btnWahlOK, btnHilfe, Okay}) {
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
    }
    // Position 4 lies behind btnWahlOK, which counts even while hidden, so the help and close
    // buttons move to the right edge.
    knoepfe->insertStretch(4, 1);
    v->addLayout(knoepfe);
    // Wide enough for every column of the title list at its design width
    // (the catalogue column last), within the screen.
    int spalten = 0;
    for (int i = 0; i < LTitelliste->columnCount(); ++i) spalten += LTitelliste->columnWidth(i);
    const QMargins r = v->contentsMargins();
    int breite = spalten + LTitelliste->verticalScrollBar()->sizeHint().width() + 2 * LTitelliste->frameWidth() +
                 r.left() + r.right();
    if (const QScreen* bildschirm = screen()) breite = std::min(breite, bildschirm->availableGeometry().width() * 9 / 10);
    // The cap is nine tenths of the available width, for example 1728 of 1920 pixels. The floor of
    // 900 is applied after it and wins on a narrow screen.
    resize(std::max(900, breite), 620);

    // Connected only after the tabs exist: adding the first tab already emits currentChanged,
    // which would run Karteikasten_Click on a half-built form.
    connect(Karteikasten, &QTabBar::currentChanged, this, [this] { Karteikasten_Click(); });
    connect(LKatalogListe, &QTreeWidget::itemClicked, this, [this] { LKatalogListe_ItemClick(); });
    connect(lWatchlisten, &QTreeWidget::itemClicked, this, [this] { lWatchlisten_ItemClick(); });
    connect(LTitelliste, &QTreeWidget::itemDoubleClicked, this, [this] { LTitelliste_DblClick(); });
    connect(btnSuchen, &QPushButton::clicked, this, [this] { btnSuchen_Click(); });
    connect(btnRealAktivieren, &QPushButton::clicked, this, [this] { AktiviereTitel(true, false); });
    connect(btnAktivierenBidAsk, &QPushButton::clicked, this, [this] { AktiviereTitel(true, true); });
    connect(btnDeaktivieren, &QPushButton::clicked, this, [this] { AktiviereTitel(false, false); });
    connect(btnWahlOK, &QPushButton::clicked, this, [this] { btnWahlOK_Click(); });
    connect(btnHilfe, &QPushButton::clicked, this, [] { Hilfe(Hilfethema); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });

    // The member hides the free function of the same name, hence the qualified call. Replacing the
    // member changes what a double click opens.
    ZeigeStammdaten = [this](std::int32_t nr) { taipan::ZeigeStammdaten(nr, this); };

    // Form_Load.
    Quellen->setCurrentWidget(LKatalogListe);
    fuelleQuellen();
}

frmTitelauswahl::~frmTitelauswahl() = default;

void frmTitelauswahl::fuelleQuellen() {
    // Has to come first: the folders, catalogues, exchanges, security kinds and watch lists below
    // are read from auswahl_ after this call.
    auswahl_.ShowKataloge();
    LSuchSpeicherOrdner->clear();
    for (const auto& o : auswahl_.SuchOrdner) LSuchSpeicherOrdner->addItem(q(o));
    LKatalogListe->clear();
    for (std::size_t i = 0; i < auswahl_.Kataloge.size(); ++i) {
        auto* e = new QTreeWidgetItem(LKatalogListe, {q(auswahl_.Kataloge[i])});
        // Tags count from 1, so the first catalogue carries 1. tagDer passes this number on to
        // auswahl_, which means the order of the entries must match Kataloge.
        e->setData(0, Qt::UserRole, static_cast<int>(i + 1));
    }
    LKatalogListe->clearSelection();
    // Clearing the selection leaves the current item in place, so it is reset separately; the form
    // starts with no catalogue chosen.
    LKatalogListe->setCurrentItem(nullptr);
    if (LSuchSpeicherOrdner->count() > 0) LSuchSpeicherOrdner->setCurrentIndex(0);
    lSuchkriterium->clear();
    for (const auto& k : Titelauswahl::Suchkriterien()) lSuchkriterium->addItem(q(k));
    lSuchkriterium->setCurrentIndex(0);
    lBörsenplatz->clear();
    // The number travels as item data beside the name, and btnSuchen_Click reads it back with
    // currentData.
    for (const auto& [name, nr] : auswahl_.Boersen) lBörsenplatz->addItem(q(name), nr);
    if (lBörsenplatz->count() > 0) lBörsenplatz->setCurrentIndex(0);
    IBModul::SetzeDropdownHoehe(lBörsenplatz, 400);
    lWertpapierart->clear();
    for (const auto& [name, nr] : auswahl_.WertpapierArten) lWertpapierart->addItem(q(name), nr);
    if (lWertpapierart->count() > 0) lWertpapierart->setCurrentIndex(0);
    lWatchlisten->clear();
    for (std::size_t i = 0; i < auswahl_.Watchlisten.size(); ++i) {
        auto* e = new QTreeWidgetItem(lWatchlisten, {q(auswahl_.Watchlisten[i])});
        e->setData(0, Qt::UserRole, static_cast<int>(i + 1));
    }
    lWatchlisten->clearSelection();
    lWatchlisten->setCurrentItem(nullptr);
}

void frmTitelauswahl::NurTitelWahl(bool Modus) {
    auswahl_.NurTitelWahlAktiv = Modus;
    // With false only the flag is stored; buttons, columns and captions stay as they are.
    if (!Modus) return;
    btnRealAktivieren->hide();
    btnAktivierenBidAsk->hide();
    btnDeaktivieren->hide();
    btnWahlOK->show();
    btnWahlOK->setDefault(true);
    // "Aktiv" goes first, then "in VQX-Katalog", the fifth of the rest.
    auto* kopf = LTitelliste->headerItem();
    // Texts and widths are saved before the columns are cut to four. Old columns 1 to 4 become 0
    // to 3, so "Name" moves from 1 to 0, matching the offset in zeigeZeile.
    const QStringList koepfe = {kopf->text(1), kopf->text(2), kopf->text(3), kopf->text(4)};
    const std::array<int, 4> breiten = {LTitelliste->columnWidth(1), LTitelliste->columnWidth(2),
                                        LTitelliste->columnWidth(3), LTitelliste->columnWidth(4)};
    LTitelliste->clear();
    // clear() has deleted the items, so the pointers to them must go in the same step.
    eintraege_.clear();
    LTitelliste->setColumnCount(4);
    LTitelliste->setHeaderLabels(koepfe);
    for (int i = 0; i < 4; ++i) LTitelliste->setColumnWidth(i, breiten[static_cast<std::size_t>(i)]);
    LTitelliste->setIconSize(QSize(0, 0));
    // Only the caption changes: the button still runs Okay_Click, and because Tag stays empty the
    // dialog ends as rejected.
    Okay->setText(QStringLiteral("Abbrechen"));
}

// ---- The view of the rules --------------------------------------------------------

void frmTitelauswahl::ZeilenGeleert() {
    LTitelliste->clear();
    // Goes together with the clear above, which deletes the items; a kept pointer would dangle and
    // Eintrag would hand it out.
    eintraege_.clear();
}

void frmTitelauswahl::zeigeZeile(QTreeWidgetItem* e, const Auswahlzeile& z) {
    const bool nurWahl = auswahl_.NurTitelWahlAktiv;
    // Shift of the four shared columns: the WKN lands in column 2 normally and in column 1 in
    // choose-only mode, where no "Aktiv" column comes before it.
    const int o = nurWahl ? 0 : 1;
    if (!nurWahl) {
        e->setText(0, q(z.Marker));
        // Icon counts from 1 while Bilderliste counts from 0, so 3 picks the last image. Any other
        // value gives an empty icon, which also removes one set earlier.
        e->setIcon(0, z.Icon >= 1 && z.Icon <= 3 ? Bilderliste[static_cast<std::size_t>(z.Icon - 1)] : QIcon());
        e->setText(5, q(z.Katalog));
    }
    e->setText(o + 0, q(z.Name));
    e->setText(o + 1, q(z.WKN));
    e->setText(o + 2, q(z.Boerse));
    e->setText(o + 3, q(z.Waehrung));
    // Grey covers name, WKN, exchange and currency only. Otherwise the colour role is emptied and
    // not set to black, so a repainted row returns to the colour of the palette.
    for (int i = 0; i < 4; ++i) {
        if (z.Grau && !nurWahl)
            e->setForeground(o + i, QColor(150, 150, 150));
        else
            e->setData(o + i, Qt::ForegroundRole, QVariant());
    }
}

void frmTitelauswahl::ZeileNeu(std::size_t index) {
    auto* e = new QTreeWidgetItem;
    // The index is stored in the item because its position in the tree changes with sorting, while
    // its place in Zeilen identifies the row.
    e->setData(0, Qt::UserRole, static_cast<qulonglong>(index));
    zeigeZeile(e, auswahl_.Zeilen[index]);
    LTitelliste->addTopLevelItem(e);
    // Rows may arrive with gaps: with three entries and index 5 the vector grows to six, and
    // places 3 and 4 stay null until their rows come.
    if (eintraege_.size() <= index) eintraege_.resize(index + 1, nullptr);
    eintraege_[index] = e;
}

void frmTitelauswahl::ZeileGeaendert(std::size_t index) {
    // An index without an item is ignored.
    if (QTreeWidgetItem* e = Eintrag(index)) zeigeZeile(e, auswahl_.Zeilen[index]);
}

void frmTitelauswahl::AnzahlGeaendert() { AnzahlTitelLabel->setText(q(auswahl_.Anzahl)); }

void frmTitelauswahl::Katalogkopf(const std::string& text) { LKatalogListe->headerItem()->setText(0, q(text)); }

void frmTitelauswahl::SuchzustandGeaendert() {
    // One button starts and stops the search; its handler makes the same call to Suchen in both
    // states.
    btnSuchen->setText(auswahl_.SucheLaeuft ? QStringLiteral("Abbrechen") : QStringLiteral("&Suchen!"));
}

QTreeWidgetItem* frmTitelauswahl::Eintrag(std::size_t index) const {
    return index < eintraege_.size() ? eintraege_[index] : nullptr;
}

// Walks the tree from top to bottom, so the result follows the displayed order, sorted or not. The
// values are indices into Zeilen and not positions on screen: the top line may well yield 7.
std::vector<std::size_t> frmTitelauswahl::GewaehlteIndizes() const {
    std::vector<std::size_t> r;
    for (int i = 0; i < LTitelliste->topLevelItemCount(); ++i) {
        QTreeWidgetItem* e = LTitelliste->topLevelItem(i);
        if (e->isSelected()) r.push_back(static_cast<std::size_t>(e->data(0, Qt::UserRole).toULongLong()));
    }
    return r;
}

std::vector<Auswahlzeile> frmTitelauswahl::GewaehlteZeilen() const {
    std::vector<Auswahlzeile> r;
    // Rows without a positive SymbolNr, such as the placeholder, are left out, so the result can
    // be shorter than the selection. The rows are copied and outlive the form.
    for (std::size_t i : GewaehlteIndizes())
        if (i < auswahl_.Zeilen.size() && auswahl_.Zeilen[i].SymbolNr > 0) r.push_back(auswahl_.Zeilen[i]);
    return r;
}

// ---- Handlers -----------------------------------------------------------------------

void frmTitelauswahl::Karteikasten_Click() {
    // Each branch clears the selection of the lists being left. A tab thus opens without a chosen
    // source, and ordnerDesTabs finds no folder from an earlier visit.
    try {
        switch (Karteikasten->currentIndex() + 1) {
            case 1:
                lWatchlisten->clearSelection();
                LKatalogListe->headerItem()->setText(0, QStringLiteral("Kataloge"));
                Quellen->setCurrentWidget(LKatalogListe);
                break;
            case 2:
                LKatalogListe->clearSelection();
                lWatchlisten->clearSelection();
                Quellen->setCurrentWidget(SuchRahmen);
                break;
            case 3:
                LKatalogListe->clearSelection();
                lWatchlisten->headerItem()->setText(0, QStringLiteral("Watchlisten"));
                Quellen->setCurrentWidget(lWatchlisten);
                break;
            default: break;
        }
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
    }
    // Runs after the catch, so auswahl_ hears of the tab change even when switching the page
    // failed with an exception.
    auswahl_.Tabwechsel();
}

void frmTitelauswahl::LKatalogListe_ItemClick() { auswahl_.ShowTitelinKatalog(tagDer(LKatalogListe)); }

void frmTitelauswahl::lWatchlisten_ItemClick() { auswahl_.ShowTitelinWatchliste(tagDer(lWatchlisten)); }

void frmTitelauswahl::LTitelliste_DblClick() {
    const auto gewaehlt = LTitelliste->selectedItems();
    QTreeWidgetItem* e = LTitelliste->currentItem();
    // Without a current item the first selected one is taken; if that is missing too, nothing
    // happens.
    if (!e && !gewaehlt.isEmpty()) e = gewaehlt.front();
    if (!e) return;
    const auto index = static_cast<std::size_t>(e->data(0, Qt::UserRole).toULongLong());
    if (index >= auswahl_.Zeilen.size()) return;
    const std::int32_t nr = auswahl_.Zeilen[index].SymbolNr;
    // The placeholder row opens nothing.
    if (nr <= 0 || !ZeigeStammdaten) return;
    schritt([&] { ZeigeStammdaten(nr); });
}

void frmTitelauswahl::btnSuchen_Click() {
    Titelauswahl::Suchanfrage a;
    // An empty combo box reports -1, which becomes the first criterion here.
    a.kriterium = std::max(0, lSuchkriterium->currentIndex());
    a.begriff = s(SuchbegriffFeld->text());
    // The exchange goes over twice, as its position in the list and as its number. With an empty
    // list these are -1 and 0, since invalid item data converts to 0.
    a.boersenIndex = lBörsenplatz->currentIndex();
    a.boerse = lBörsenplatz->currentData().toInt();
    a.art = lWertpapierart->currentData().toInt();
    // When Suchen returns false, the focus goes to the search term so that it can be corrected.
    if (!auswahl_.Suchen(a)) SuchbegriffFeld->setFocus();
}

// The folder for activated titles: the name of the selected catalogue or watch list, or the typed
// folder on the search tab. nullopt means no source is selected.
std::optional<std::string> frmTitelauswahl::ordnerDesTabs() const {
    switch (Karteikasten->currentIndex() + 1) {
        case 1: {
            const auto g = LKatalogListe->selectedItems();
            if (g.isEmpty()) return std::nullopt;
            return s(g.front()->text(0));
        }
        case 2: return s(LSuchSpeicherOrdner->currentText());
        case 3: {
            const auto g = lWatchlisten->selectedItems();
            if (g.isEmpty()) return std::nullopt;
            return s(g.front()->text(0));
        }
        default: return std::nullopt;
    }
}

void frmTitelauswahl::AktiviereTitel(bool Aktiv, bool BidAsk) {
    // Rows keep their places while their markers change; a sorted list is
    // sorted again afterwards.
    QtListenansicht ansicht(LTitelliste);
    const Sortierung vorher = ansicht.sortierung();
    // Collected before the call, while the selection and the order on screen are still those the
    // user saw.
    const std::vector<std::size_t> gewaehlt = GewaehlteIndizes();
    const bool ok =
        auswahl_.AktiviereTitel(Aktiv, BidAsk, Karteikasten->currentIndex() + 1, ordnerDesTabs(), gewaehlt);
    if (!ok) {
        LSuchSpeicherOrdner->setFocus();
        return;
    }
    if (vorher.sortiert) ansicht.setzeSortierung(vorher);
}

void frmTitelauswahl::btnWahlOK_Click() {
    // Must be set before schliesse, which derives the dialog result from it.
    Tag = QStringLiteral("OK");
    schliesse();
}

void frmTitelauswahl::Okay_Click() { schliesse(); }

void frmTitelauswahl::schliesse() {
    // A search that runs stops after its block: the window is going.
    auswahl_.SucheAbbrechen = true;
    hide();
    // Ends the loop of exec. Every way of closing passes through here, and only a Tag of "OK"
    // yields Accepted.
    done(Tag == QLatin1String("OK") ? QDialog::Accepted : QDialog::Rejected);
}

void frmTitelauswahl::reject() {
    // Escape: stops a catalogue listing (with its question); the form closes
    // only where "Abbrechen" is the cancel button (choose-only mode).
    auswahl_.KatalogladenAbbrechen = true;
    if (auswahl_.NurTitelWahlAktiv) Okay_Click();
}

void frmTitelauswahl::closeEvent(QCloseEvent* e) {
    // The inherited handler would go through reject, which outside choose-only mode leaves the
    // form open. The event is therefore accepted here and the form closed directly.
    e->accept();
    schliesse();
}

void ZeigeTitelauswahl(QWidget* eltern) {
    frmTitelauswahl f(eltern);
    f.exec();
}

std::optional<std::vector<Auswahlzeile>> WaehleTitel(QWidget* eltern) {
    frmTitelauswahl f(eltern);
    f.NurTitelWahl(true);
    f.exec();
    // Cancelling gives nullopt, while confirming with nothing selected gives an empty vector;
    // callers can tell the two apart.
    if (f.Tag != QLatin1String("OK")) return std::nullopt;
    return f.GewaehlteZeilen();
}

}  // namespace vqx::taipan
