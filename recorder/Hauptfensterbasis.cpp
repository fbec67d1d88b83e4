/*
 * Builds and runs the main window that the editions share: tool bar, info area, status list, dock
 * pane and tray icon, with Hauptfensterart supplying what differs between them. Tool bar, menus
 * and tray entries lead by number to BefehlAusfuehren, and FuehreGemeinsamenBefehlAus answers the
 * numbers common to the editions. The info area and status list have no layout of their own in the
 * central widget: Werkzeuge_Resize places them by hand after a resize, a change of view or a
 * restored position. The widgets must be built before VerbindeStatuslisteUndHilfe,
 * LadeStartzeileUndPlatz and BeendeStartanzeige use them. Once entladen_ is set, tray clicks and
 * window state changes are ignored and a close passes without a question.
 */
#include "recorder/Hauptfensterbasis.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/statusprotokoll.h"
#include "formulare/fensterplatz.h"
#include "formulare/meldung.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"
#include "recorder/andockfenster.h"
#include "recorder/frmKelmoranInfo.h"
#include "recorder/frmSysTray.h"
#include "recorder/hauptfensterrechnung.h"

namespace vqx {

namespace {
// Positions of the design, twips to pixels.
constexpr int px(int twips) { return (twips + 7) / 15; }
}  // namespace

// ---- The tick count ------------------------------------------------------------------

void Tickzahlfeld::zeichne(const QString& text) {
    text_ = text;
    // Counts requests to draw, not paint events: Qt may merge several update() calls into a single
    // paintEvent.
    ++zeichnungen_;
    update();
}

void Tickzahlfeld::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Integer division: an average width of 7 pixels gives a gap of 1, a width below 5 gives none.
    const int abstand = fontMetrics().averageCharWidth() / 5;  // 0.2 characters
    p.drawText(rect().adjusted(0, 0, -abstand, 0), Qt::AlignRight | Qt::AlignTop, text_);
}

// ---- The data-folder line ----------------------------------------------------------

Ordnerzeile::Ordnerzeile(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The vertical policy is Fixed, but setGeometry ignores size policies; the minimum height is
    // what holds when the window places the line by hand.
    setMinimumHeight(fontMetrics().height());
}

void Ordnerzeile::changeEvent(QEvent* e) {
    // A line lower than its font cuts the underscores of a folder's name
    // off: however the window places it, it is never lower than the font.
    if (e->type() == QEvent::FontChange) setMinimumHeight(fontMetrics().height());
    QWidget::changeEvent(e);
}

void Ordnerzeile::setzeText(const QString& vorsatz, const QString& ordner) {
    vorsatz_ = vorsatz;
    ordner_ = ordner;
    // The tip carries the whole folder, since the painted line may have its middle left out.
    setToolTip(ordner);
    update();
}

// The prefix keeps its full width and the folder gets what is left: in a line of 200 pixels with a
// prefix of 60, the folder is shortened to 140. Cutting in the middle keeps both the drive or root
// and the last folder name readable. A prefix wider than the line leaves 0, not a negative width.
QString Ordnerzeile::angezeigterText() const {
    const QFontMetrics fm = fontMetrics();
    const int rest = std::max(0, width() - fm.horizontalAdvance(vorsatz_));
    return vorsatz_ + fm.elidedText(ordner_, Qt::ElideMiddle, rest);
}

QSize Ordnerzeile::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
}

void Ordnerzeile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, angezeigterText());
}

// ---- The status list ----------------------------------------------------------------

class Hauptfensterbasis::Statusliste : public StatusListe {
  public:
    explicit Statusliste(QTreeWidget* liste) : liste_(liste) {}
    int Zeilenzahl() const override { return liste_ ? liste_->topLevelItemCount() : 0; }
    void EntferneErsteZeile() override {
        // takeTopLevelItem hands the row over to the caller, hence the delete. On an empty list it
        // returns null, and deleting null does nothing.
        if (liste_) delete liste_->takeTopLevelItem(0);
    }
    void FuegeZeileAn(const std::string& zeit, const std::string& text, bool fett) override {
        if (!liste_) return;
        const QString meldung = QString::fromStdString(text);
        auto* zeile = new QTreeWidgetItem({QString::fromStdString(zeit), meldung});
        // A line wider than its column is cut there: the tip holds it whole.
        zeile->setToolTip(0, meldung);
        zeile->setToolTip(1, meldung);
        if (fett) {
            QFont f = liste_->font();
            f.setBold(true);
            // Bold applies to column 1, the message; the time in column 0 keeps the normal font.
            zeile->setFont(1, f);
        }
        liste_->addTopLevelItem(zeile);
        liste_->scrollToItem(zeile);
        // The newest row becomes the current one, so a double-click handler reading currentItem()
        // finds it until the user picks another.
        liste_->setCurrentItem(zeile);
    }

  private:
    // Turns null by itself when the tree widget is destroyed. The log may still hold this adapter
    // then, which is why the methods test the pointer before using it.
    QPointer<QTreeWidget> liste_;
};

// ---- Load and unload --------------------------------------------------------------------

Hauptfensterbasis::Hauptfensterbasis(Hauptfensterart art, QWidget* parent)
    : QMainWindow(parent), art_(std::move(art)) {
    // The program ends with this window's unload only: not when the last
    // visible window closes while this one sits hidden in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // exit() asks the event loop to end and then returns, so code after a call to Programmende
    // still runs.
    Programmende = [] { QCoreApplication::exit(0); };
}

// The log and the main-window query are detached first, because both live outside this window and
// would otherwise keep pointing at members about to be destroyed. The tray form is held by a
// guarded pointer: if it is already gone, the delete acts on null.
Hauptfensterbasis::~Hauptfensterbasis() {
    if (art_.Protokoll) art_.Protokoll->setzeListe(nullptr);
    setzeHauptfensterAbfrage(nullptr);
    delete m_frmSysTray.data();
}

// Makes a command and enters it under its number, where Befehl(id) finds it later. The action
// belongs to the window. `bild` is a QStyle::StandardPixmap value, and a negative one means no
// icon, since 0 is a valid picture. A second call with the same number replaces the entry in the
// map, while the earlier action stays alive and connected.
QAction* Hauptfensterbasis::NeuerBefehl(int id, const char* text, const char* tipp, bool haken,
                                        int bild) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setToolTip(QString::fromUtf8(tipp));
    a->setCheckable(haken);
    if (bild >= 0) a->setIcon(Werkzeugsymbol(bild));
    a->setData(id);
    befehle_nachId_[id] = a;
    // triggered fires when the user activates the command, not when code calls setChecked, so
    // setting a tick from the program does not run the command again.
    connect(a, &QAction::triggered, this, [this, id] { BefehlAusfuehren(id); });
    return a;
}

// Draws a standard picture of the style onto a transparent 22 x 22 square. A picture of 16 x 8 is
// scaled to 22 x 11 and then drawn at x 0, y 5. A style without the picture yields an empty icon.
QIcon Hauptfensterbasis::Werkzeugsymbol(int bild) const {
    const QSize mass(22, 22);
    QPixmap quelle = style()->standardIcon(static_cast<QStyle::StandardPixmap>(bild)).pixmap(mass);
    if (quelle.isNull()) return {};
    // Some pictures come smaller than asked: scaled up and centred on the
    // full square, their caption no longer sits higher than the others'.
    if (quelle.size() != mass)
        quelle = quelle.scaled(mass, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap bildchen(mass);
    bildchen.fill(Qt::transparent);
    QPainter maler(&bildchen);
    maler.drawPixmap((mass.width() - quelle.width()) / 2, (mass.height() - quelle.height()) / 2,
                     quelle);
    // The painter must let go of the pixmap before it is copied into the icon.
    maler.end();
    return QIcon(bildchen);
}

void Hauptfensterbasis::BaueWerkzeugleiste() {
    Werkzeuge = new QToolBar(QStringLiteral("Werkzeuge"), this);
    Werkzeuge->setObjectName(QStringLiteral("Werkzeuge"));
    Werkzeuge->setMovable(false);
    Werkzeuge->setFloatable(false);
    // The main window's context menu lists the toggle actions of its tool bars. With this one
    // invisible, the user cannot switch the bar off there.
    Werkzeuge->toggleViewAction()->setVisible(false);
    Werkzeuge->setIconSize(QSize(22, 22));
    Werkzeuge->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, Werkzeuge);
}

// Makes a click on the button open its menu at once instead of triggering the action. The button
// exists only after the action was added to the tool bar; for an action not yet added,
// widgetForAction gives null and it is passed over.
void Hauptfensterbasis::SofortMenue(std::initializer_list<QAction*> befehle) {
    for (QAction* a : befehle)
        if (auto* knopf = qobject_cast<QToolButton*>(Werkzeuge->widgetForAction(a)))
            knopf->setPopupMode(QToolButton::InstantPopup);
}

void Hauptfensterbasis::BaueBefehlsleiste(const Befehlsleiste& leiste) {
    BaueWerkzeugleiste();
    QAction* titel =
        NeuerBefehl(1020, "Titel zufügen", leiste.TitelTipp, false, QStyle::SP_FileDialogNewFolder);
    QAction* verwaltung = NeuerBefehl(1021, "Verwaltung", leiste.VerwaltungTipp, false,
                                      QStyle::SP_FileDialogDetailedView);
    QAction* monitor = NeuerBefehl(1026, "Monitor", "Monitor", true, QStyle::SP_ComputerIcon);

    auto* optionenMenue = new QMenu(QStringLiteral("Optionen"), this);
    // Qt menus do not show the tips of their entries unless told to.
    optionenMenue->setToolTipsVisible(true);
    for (const Menueeintrag& e : leiste.Optionen) {
        // Number 0 stands for a separator, so no command in the edition's list can use it.
        if (e.id == 0)
            optionenMenue->addSeparator();
        else
            optionenMenue->addAction(NeuerBefehl(e.id, e.text, e.tipp, e.haken, -1));
    }
    // A plain action without a number: it opens its menu and does not reach BefehlAusfuehren, nor
    // does Befehl(id) find it. The same holds for Info/Hilfe below.
    auto* optionen = new QAction(QStringLiteral("Optionen"), this);
    optionen->setToolTip(QStringLiteral("Werkzeuge"));
    optionen->setIcon(Werkzeugsymbol(QStyle::SP_FileDialogListView));
    optionen->setMenu(optionenMenue);

    auto* infoMenue = new QMenu(QStringLiteral("Info/Hilfe"), this);
    infoMenue->setToolTipsVisible(true);
    infoMenue->addAction(NeuerBefehl(1023, "Info über VQX", "Info", false, -1));
    infoMenue->addAction(
        NeuerBefehl(1025, "Hilfe zu Kelmoran VQX öffnen", leiste.HilfeTipp, false, -1));
    infoMenue->addSeparator();
    infoMenue->addAction(NeuerBefehl(1039, "Speicherordner", "Speicherordner", false, -1));
    auto* info = new QAction(QStringLiteral("Info/Hilfe"), this);
    // Without a tip from the edition, Qt shows the action's own text.
    if (leiste.InfoTipp) info->setToolTip(QString::fromUtf8(leiste.InfoTipp));
    info->setIcon(Werkzeugsymbol(QStyle::SP_MessageBoxInformation));
    info->setMenu(infoMenue);

    Werkzeuge->addAction(titel);
    Werkzeuge->addAction(verwaltung);
    Werkzeuge->addAction(monitor);
    Werkzeuge->addSeparator();
    Werkzeuge->addAction(optionen);
    Werkzeuge->addAction(info);
    // Must follow the addAction calls above, which create the buttons it looks up.
    SofortMenue({optionen, info});
    AktualisiereBefehlszustand();
}

// Enables or disables commands by number and skips numbers that have no action. The numbers 1020
// and 1021 also have a tray entry, but only in editions with TitelbefehleImTray, as BaueSysTray
// adds those entries under the same condition. It can run before the tray exists; then just the
// actions change.
void Hauptfensterbasis::SetzeBefehlsfreigaben(
    std::initializer_list<std::pair<int, bool>> freigaben) {
    for (const auto& [id, an] : freigaben) {
        if (QAction* a = Befehl(id)) a->setEnabled(an);
        if (!m_frmSysTray) continue;
        if (!art_.TitelbefehleImTray) continue;
        if (id == 1020) m_frmSysTray->EnableMenuItem(TrayTitelauswahl, an);
        if (id == 1021) m_frmSysTray->EnableMenuItem(TrayVerwaltung, an);
    }
}

// True means the number was handled here, including when the user declined inside the dialog.
// False leaves the number to the caller.
bool Hauptfensterbasis::FuehreGemeinsamenBefehlAus(int id) {
    switch (id) {
        case 1023:
            ZeigeInfo();
            return true;
        case 1025:
            ZeigeHilfe();
            return true;
        case 1027:
            LoescheStatusmeldungen();
            return true;
        case 1039:
            ZeigeSpeicherordner();
            return true;
        default:
            return false;
    }
}

void Hauptfensterbasis::ZeigeKompakteAnsicht(bool Modus, double infoHoehe) {
    schritt([&] {
        if (Modus) {
            Werkzeuge->setToolButtonStyle(Qt::ToolButtonIconOnly);
            Werkzeuge->setIconSize(QSize(16, 16));
            txtOrdner->hide();
        } else {
            Werkzeuge->setIconSize(QSize(22, 22));
            Werkzeuge->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            txtOrdner->show();
        }
    });
    // Stored before the layout runs, because Werkzeuge_Resize reads infoHoehe_ to divide the
    // height between info area and status list.
    infoHoehe_ = infoHoehe;
    Werkzeuge_Resize();
}

// Creates the pane on the first call and returns the same one afterwards. A null `inhalt` shows
// the pane again with the content it has. The feature list leaves out DockWidgetClosable, so the
// pane has no close button and goes through EntferneDatenpflegePane.
QDockWidget* Hauptfensterbasis::DatenpflegePane(QWidget* inhalt) {
    if (!datenpflegePane_) {
        datenpflegePane_ = new Andockfenster(2, QStringLiteral("Datenpflege"), this);
        datenpflegePane_->setFeatures(QDockWidget::DockWidgetMovable |
                                      QDockWidget::DockWidgetFloatable);
        addDockWidget(Qt::BottomDockWidgetArea, datenpflegePane_);
    }
    if (inhalt) datenpflegePane_->setWidget(inhalt);
    datenpflegePane_->show();
    return datenpflegePane_;
}

void Hauptfensterbasis::EntferneDatenpflegePane() {
    if (Andockfenster* pane = datenpflegePane_) {
        pane->id = 0;
        removeDockWidget(pane);
        pane->hide();
        if (QWidget* w = pane->widget()) {
            // Out of the pane first: the form goes by its own deferred
            // deletion, which its guard holds back while its step runs.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        pane->deleteLater();
    }
    // Cleared at once although the pane is deleted later, so the next DatenpflegePane call builds
    // a new one instead of reviving the dying one.
    datenpflegePane_ = nullptr;
}

void Hauptfensterbasis::BaueInfobereich(const QString& offlineText, const QString& offlineStil,
                                        int fortschrittOben) {
    mitte_ = new QWidget(this);
    setCentralWidget(mitte_);
    // Resizes of the central widget reach eventFilter, which places the children anew.
    // Werkzeuge_Resize uses ClientRahmen and StatusmeldungenRahmen without a check, so both have
    // to exist by the time it runs.
    mitte_->installEventFilter(this);

    ClientRahmen = new QWidget(mitte_);
    ClientRahmen->setObjectName(QStringLiteral("ClientRahmen"));
    Startinfo = new QLabel(ClientRahmen);
    Startinfo->move(px(120), px(180));
    FortschrittAnzeige = new QProgressBar(ClientRahmen);
    // px rounds twips to pixels at 15 to one: 120 becomes 8, 4752 becomes 317 and 252 becomes 17.
    // `fortschrittOben` is already in pixels and is not converted.
    FortschrittAnzeige->setGeometry(px(120), fortschrittOben, px(4752), px(252));
    FortschrittAnzeige->setTextVisible(false);
    FortschrittAnzeige->setRange(0, 100);
    FortschrittAnzeige->setValue(0);

    StandardInfoRahmen = new QWidget(ClientRahmen);
    StandardInfoRahmen->setObjectName(QStringLiteral("StandardInfoRahmen"));
    // Hidden during the start, while Startinfo and the progress bar occupy the same frame;
    // BeendeStartanzeige swaps them.
    StandardInfoRahmen->hide();
    bild_ = new QLabel(StandardInfoRahmen);
    bild_->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    bild_->setGeometry(px(60), px(180), 32, 32);
    TitelinfoLabel = new QLabel(StandardInfoRahmen);
    TitelinfoLabel->setGeometry(px(600), px(100), px(4872), px(252));
    LabelKurse = new Tickzahlfeld(StandardInfoRahmen);
    LabelKurse->setGeometry(px(600), px(420), px(1032), px(252));
    kursdescriptionlabel = new QLabel(StandardInfoRahmen);
    // px(456) is 30, less 2 gives 28, the same top as the tick count at px(420).
    kursdescriptionlabel->move(px(1740), px(456) - 2);
    txtOrdner = new Ordnerzeile(StandardInfoRahmen);
    txtOrdner->setGeometry(px(600), px(720), px(4872), px(252));

    // Created after StandardInfoRahmen under the same parent, so it lies above it.
    // ClientRahmen_Resize gives it the whole frame, and when shown it covers the info area.
    txtOfflineWarnung = new QLabel(ClientRahmen);
    txtOfflineWarnung->setText(offlineText);
    txtOfflineWarnung->setAlignment(Qt::AlignCenter);
    txtOfflineWarnung->setWordWrap(true);
    txtOfflineWarnung->setStyleSheet(offlineStil);
    txtOfflineWarnung->hide();

    BaueStatusliste(mitte_);
}

void Hauptfensterbasis::BaueStatusliste(QWidget* eltern) {
    StatusmeldungenRahmen = new QWidget(eltern);
    LStatusmeldungen = new QTreeWidget(StatusmeldungenRahmen);
    LStatusmeldungen->setColumnCount(2);
    LStatusmeldungen->setHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Status-Meldung")});
    LStatusmeldungen->setRootIsDecorated(false);
    LStatusmeldungen->setUniformRowHeights(true);
    LStatusmeldungen->setSelectionMode(QAbstractItemView::SingleSelection);
    LStatusmeldungen->header()->setStretchLastSection(true);
    // Wide enough for a full date and time in the current font plus 16 pixels of margin. The
    // message column stretches over the rest.
    LStatusmeldungen->setColumnWidth(
        0, fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
    connect(LStatusmeldungen, &QTreeWidget::itemDoubleClicked, this,
            &Hauptfensterbasis::LStatusmeldungen_DblClick);
    auto* statusLayout = new QVBoxLayout(StatusmeldungenRahmen);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(LStatusmeldungen);
}

// Connects the log to the list, so BaueStatusliste must have run before. The log gets a bare
// pointer to statusliste_, which the destructor withdraws again.
void Hauptfensterbasis::VerbindeStatuslisteUndHilfe() {
    statusliste_ = std::make_unique<Statusliste>(LStatusmeldungen);
    if (art_.Protokoll) art_.Protokoll->setzeListe(statusliste_.get());
    // The query may be called at any time, so it holds a guarded pointer that yields null after
    // the window is destroyed.
    QPointer<Hauptfensterbasis> selbst(this);
    setzeHauptfensterAbfrage([selbst]() -> QWidget* { return selbst.data(); });

    // F1 anywhere in the window.
    auto* hilfe = new QShortcut(QKeySequence(Qt::Key_F1), this);
    hilfe->setContext(Qt::WindowShortcut);
    connect(hilfe, &QShortcut::activated, this, [this] { ZeigeHilfe(); });
}

void Hauptfensterbasis::LadeStartzeileUndPlatz(double start) {
    schritt([&] {
        kursdescriptionlabel->setText(
            QString::fromStdString("Kurse aufgezeichnet seit " + datumZeitText(start)));
        // The label sits in no layout and was only moved into place; without this it would keep
        // its old size and cut the new text.
        kursdescriptionlabel->adjustSize();
    });
    schritt([&] { IBModul::LadeFensterposition(this, art_.Platzsektion); });
    // Run after the position is restored, so the areas fit the window size that came out of it.
    Werkzeuge_Resize();
}

// Returns null for a number that was not registered; callers must test it.
QAction* Hauptfensterbasis::Befehl(int id) const {
    auto it = befehle_nachId_.find(id);
    return it == befehle_nachId_.end() ? nullptr : it->second;
}

void Hauptfensterbasis::BeendeStartanzeige(const std::string& datenordner,
                                           const std::string& vorsatz) {
    FortschrittAnzeige->hide();
    Startinfo->hide();
    StandardInfoRahmen->show();
    // Input is accepted from here on, after the start display has given way to the info area.
    setEnabled(true);
    txtOrdner->setzeText(QString::fromStdString(vorsatz), QString::fromStdString(datenordner));
}

// ---- Layout ---------------------------------------------------------------------------------

bool Hauptfensterbasis::eventFilter(QObject* objekt, QEvent* ereignis) {
    // Reacts after the central widget has its new size, and the event still goes on to it because
    // the base class result is returned.
    if (objekt == mitte_ && ereignis->type() == QEvent::Resize) Werkzeuge_Resize();
    return QMainWindow::eventFilter(objekt, ereignis);
}

void Hauptfensterbasis::Werkzeuge_Resize() {
    schritt([&] {
        const QRect frei = mitte_->rect();
        // Right and bottom are passed as left plus width and top plus height, since QRect::right()
        // and bottom() are one less: for a width of 400 starting at 0, right() is 399, while 400
        // is passed here.
        const Hauptlayout l = berechneHauptlayout(
            frei.left(), frei.top(), frei.left() + frei.width(), frei.top() + frei.height(),
            static_cast<int>(rundeHalbGerade(infoHoehe_)));
        ClientRahmen->setGeometry(frei.left(), frei.top(), frei.width(), l.infoHoehe);
        // Needs the geometry set just above, because it reads the rectangle of ClientRahmen.
        ClientRahmen_Resize();
        if (!l.statusSichtbar) {
            StatusmeldungenRahmen->hide();
        } else {
            StatusmeldungenRahmen->setGeometry(frei.left(), l.statusOben, frei.width(),
                                               l.statusHoehe);
            StatusmeldungenRahmen->show();
        }
    });
}

// Fits the children to the info frame. StandardInfoRahmen gets its size first, since the widths
// below derive from it: at 400 pixels, a label at x 40 gets 400 - 40 - 7 = 353. If the frame is
// too narrow for a positive width, the label keeps its last one.
void Hauptfensterbasis::ClientRahmen_Resize() {
    const QRect innen = ClientRahmen->rect();
    txtOfflineWarnung->setGeometry(innen);
    StandardInfoRahmen->setGeometry(innen);
    const int breite = StandardInfoRahmen->width() - TitelinfoLabel->x() - px(100);
    if (breite > 0) TitelinfoLabel->resize(breite, TitelinfoLabel->height());
    // The data folder takes the same width.
    const int ordnerBreite = StandardInfoRahmen->width() - txtOrdner->x() - px(100);
    if (ordnerBreite > 0) txtOrdner->resize(ordnerBreite, txtOrdner->height());
}

// Works from the top dialog down, as closing one makes the next beneath it the active one. A
// dialog that refuses to close is hidden, which ends its modality. The limit of 20 passes stops
// the loop if new dialogs keep appearing.
void Hauptfensterbasis::SchliesseModaleDialoge() {
    for (int i = 0; i < 20; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        modal->close();
        if (QApplication::activeModalWidget() == modal) modal->hide();
    }
}

// ---- Commands every edition has --------------------------------------------------------------

void Hauptfensterbasis::ZeigeInfo() {
    schritt([&] {
        // Lives on the stack: exec() returns when the dialog closes, and the dialog is destroyed
        // right after.
        frmKelmoranInfo info(QString::fromUtf8(art_.Infotitel), QString::fromUtf8(art_.Infoprodukt), this);
        info.exec();
    });
}

void Hauptfensterbasis::LoescheStatusmeldungen() {
    schritt([&] {
        // Any answer but yes leaves the list as it is. Clearing touches the rows of the widget and
        // not the log file.
        if (ZeigeMeldung("Sollen alle Status-Meldungen aus der Liste gelöscht werden? Sie finden "
                         "die Meldungen danach "
                         "weiterhin in der Protokolldatei '" +
                             std::string(art_.Protokolldatei) + "'.",
                         meldung::JaNein) == meldung::ErgebnisJa)
            LStatusmeldungen->clear();
    });
}

void Hauptfensterbasis::ZeigeSpeicherordner() {
    schritt([&] {
        ZeigeMeldung("VQX-Dateien werden gespeichert in: \r\n" +
                         (art_.Datenordner ? art_.Datenordner() : std::string()),
                     meldung::OK);
    });
}

// Chooses the kind of message box by edition. The questions about the taskbar and about ending the
// program go through here, so they look alike within an edition.
int Hauptfensterbasis::frage(const std::string& text, int stil) {
    return art_.Systemmeldungen ? ZeigeSystemMeldung(text, stil) : ZeigeMeldung(text, stil);
}

// ---- Tray -----------------------------------------------------------------------------------

frmSysTray* Hauptfensterbasis::SysTray() const { return m_frmSysTray.data(); }

// Builds the tray form with its menu, replacing an earlier one. The second argument of AddMenuItem
// is the key that m_frmSysTray_MenuClick compares, so a change to one needs the other. The order
// of entries matters as well: ShowInTaskBar is the sixth entry with the title commands and the
// third without them.
void Hauptfensterbasis::BaueSysTray(const QString& tipp) {
    schritt([&] {
        delete m_frmSysTray.data();
        m_frmSysTray = new frmSysTray(this);
        connect(m_frmSysTray, &frmSysTray::MenuClick, this,
                &Hauptfensterbasis::m_frmSysTray_MenuClick);
        connect(m_frmSysTray, &frmSysTray::SysTrayMouseDown, this,
                &Hauptfensterbasis::m_frmSysTray_SysTrayMouseDown);
        connect(m_frmSysTray, &frmSysTray::SysTrayMouseUp, this,
                &Hauptfensterbasis::m_frmSysTray_SysTrayMouseUp);
        m_frmSysTray->AddMenuItem(QStringLiteral("&Kelmoran VQX anzeigen"), QStringLiteral("Open"),
                                  true);
        m_frmSysTray->AddMenuItem(QStringLiteral("-"), QString());
        if (art_.TitelbefehleImTray) {
            m_frmSysTray->AddMenuItem(QStringLiteral("&Titelauswahl..."),
                                      QStringLiteral("Titelauswahl"));
            m_frmSysTray->AddMenuItem(QStringLiteral("&Verwaltung..."), QStringLiteral("Verwaltung"));
            m_frmSysTray->AddMenuItem(QStringLiteral("-"), QString());
        }
        m_frmSysTray->AddMenuItem(QStringLiteral("In Taskleiste &anzeigen"),
                                  QStringLiteral("ShowInTaskBar"));
        m_frmSysTray->AddMenuItem(QStringLiteral("-"), QString());
        m_frmSysTray->AddMenuItem(QStringLiteral("&Kelmoran VQX beenden"),
                                  QStringLiteral("Beenden"));
        // The new entries start without the current state of the commands, so it is applied once
        // the menu is complete.
        AktualisiereBefehlszustand();
    });
    schritt([&] { m_frmSysTray->setToolTip(tipp); });
}

// Asks only while no value is stored. No stores "0"; yes stores nothing here, but
// ZeigeMitTaskleistenknopf reads a missing value as "1" and writes it, after which the question
// does not come again.
void Hauptfensterbasis::FrageTaskleiste() {
    schritt([&] {
        if (art_.Lese("Hauptfenster", "Taskbar", "").empty() &&
            frage("Das Symbol von Kelmoran VQX wird im Infobereich der Taskleiste "
                         "angezeigt. Mit rechtem "
                         "Mausklick auf das Symbol öffnen Sie dort das Auswahlmenü.\r\nSoll "
                         "Kelmoran VQX auch als "
                         "Programm in der Taskleiste erscheinen?",
                         meldung::JaNein) == meldung::ErgebnisNein)
            art_.Schreibe("Hauptfenster", "Taskbar", "0");
    });
}

// Returns false without showing the window when the stored setting is 0; the caller then has to
// decide how the window appears. Otherwise it stores "1", shows the window, ticks the tray entry
// and returns true.
bool Hauptfensterbasis::ZeigeMitTaskleistenknopf() {
    bool an = false;
    schritt([&] { an = zahlAmAnfang(art_.Lese("Hauptfenster", "Taskbar", "1")) != 0; });
    if (!an) return false;
    schritt([&] {
        taskleiste_ = true;
        schritt([&] { art_.Schreibe("Hauptfenster", "Taskbar", "1"); });
        show();
        ereignisse().einmal();
        if (m_frmSysTray) m_frmSysTray->CheckMenuItem(TrayTaskleistenEintrag(), true);
        showNormal();
        activateWindow();
    });
    return true;
}

void Hauptfensterbasis::EntferneSysTray() {
    if (!m_frmSysTray) return;
    frmSysTray* tray = m_frmSysTray.data();
    // Cleared before the unloading, so code that runs meanwhile finds no tray, and disconnected so
    // that late clicks no longer reach this window.
    m_frmSysTray = nullptr;
    tray->disconnect(this);
    tray->Entlade();  // the icon goes now, the form later
}

void Hauptfensterbasis::m_frmSysTray_MenuClick(int, const QString& sKey) {
    if (entladen_) return;
    // Tells the entries apart by key, not by position, since positions differ between editions.
    // The two title entries run the same numbers as the tool bar buttons.
    if (sKey == QLatin1String("Titelauswahl")) {
        BefehlAusfuehren(1020);
    } else if (sKey == QLatin1String("Verwaltung")) {
        BefehlAusfuehren(1021);
    } else if (sKey == QLatin1String("Open")) {
        schritt([&] {
            showNormal();
            show();
            activateWindow();
            raise();
        });
    } else if (sKey == QLatin1String("ShowInTaskBar")) {
        schritt([&] {
            // Switching off changes the flag and the tick and leaves the window as it is, hence
            // the message. Switching on brings the window up at once.
            if (m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleistenEintrag())) {
                taskleiste_ = false;
                m_frmSysTray->CheckMenuItem(TrayTaskleistenEintrag(), false);
                frage(
                    "Die Änderung dieser Einstellung wird erst nach Neustart des Programms "
                    "wirksam.");
            } else {
                taskleiste_ = true;
                if (m_frmSysTray) m_frmSysTray->CheckMenuItem(TrayTaskleistenEintrag(), true);
                showNormal();
                show();
                activateWindow();
            }
        });
    } else if (sKey == QLatin1String("Beenden")) {
        // KeineBeendenFrage, if set and true, skips both confirmations. Otherwise
        // BestaetigeBeendenVorab comes first, and the question follows only if it agrees. Any
        // answer but no unloads.
        const bool ohneFrage = art_.KeineBeendenFrage && art_.KeineBeendenFrage();
        if (ohneFrage ||
            (BestaetigeBeendenVorab() &&
             frage("Möchten Sie " + windowTitle().toStdString() + " beenden?", meldung::JaNein) !=
                 meldung::ErgebnisNein))
            Form_Unload();
    }
}

void Hauptfensterbasis::m_frmSysTray_SysTrayMouseDown(int eButton) {
    // Button 2 opens the menu on press; button 1 brings the window back on release, in the handler
    // below.
    if (eButton == 2 && m_frmSysTray) schritt([&] { m_frmSysTray->ShowMenu(); });
}

void Hauptfensterbasis::m_frmSysTray_SysTrayMouseUp(int eButton) {
    if (eButton != 1 || entladen_) return;
    schritt([&] {
        show();
        showNormal();
        raise();
    });
    schritt([&] {
        ereignisse().einmal();
        activateWindow();
    });
}

// ---- Tick count and status list ----------------------------------------------------------------

void Hauptfensterbasis::ZeigeTickzahl(double anzahl) {
    // Compares the formatted text, not the number: counts that read the same cause no repaint,
    // which matters when ticks arrive quickly.
    const QString text = QString::fromStdString(tickzahlText(anzahl));
    if (text == letzteTickzahl_) return;
    letzteTickzahl_ = text;
    LabelKurse->zeichne(text);
}

void Hauptfensterbasis::LStatusmeldungen_DblClick() {
    schritt([&] {
        QTreeWidgetItem* zeile = LStatusmeldungen->currentItem();
        // A row can be current without being selected, and an empty list has no current row;
        // neither opens a message.
        if (!zeile || !zeile->isSelected()) return;
        ZeigeMeldung((zeile->text(0) + QStringLiteral(": ") + zeile->text(1)).toStdString(),
                     meldung::OK);
    });
}

// ---- Minimising and closing --------------------------------------------------------------------

void Hauptfensterbasis::changeEvent(QEvent* e) {
    // The base class handles the event first, so windowState() and isHidden() are read after its
    // own work.
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || entladen_) return;
    if (windowState() & Qt::WindowMinimized) {
        // Into the notification area only when there is an icon to come back by.
        const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleistenEintrag());
        if (!haken && m_frmSysTray && m_frmSysTray->SymbolVorhanden()) {
            taskleiste_ = false;
            // Hiding waits until the running state change is finished. The state is tested again
            // because the window may have been restored by then, and with `this` as context the
            // call is dropped if the window is destroyed first.
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) hide();
            });
        }
    } else if (isHidden()) {
        // A window hidden in the tray that leaves the minimised state, for instance through
        // showNormal, must become visible again.
        show();
    }
    schritt([&] {
        IBModul::SpeichereFensterzustand(this, art_.Platzsektion, art_.Zustandsanwendung);
    });
}

void Hauptfensterbasis::closeEvent(QCloseEvent* e) {
    if (entladen_) {
        e->accept();
        return;
    }
    // Every close that reaches here came through the frame: program code
    // unloads with Entlade.
    const bool ohneFrage = art_.KeineBeendenFrage && art_.KeineBeendenFrage();
    // The order counts: DarfSchliessen is asked even when the confirmation is waived, then
    // BestaetigeBeendenVorab, then the user. The first refusal ends the chain, so the user is not
    // asked about a close that is already ruled out. Ignoring the event keeps the window open.
    if (!DarfSchliessen() ||
        (!ohneFrage &&
         (!BestaetigeBeendenVorab() ||
          frage("Möchten Sie " + windowTitle().toStdString() + " beenden?", meldung::JaNein) ==
              meldung::ErgebnisNein))) {
        e->ignore();
        return;
    }
    e->accept();
    Form_Unload();
}

}  // namespace vqx
