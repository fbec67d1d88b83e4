/*
 * Manages the recorded titles in a dialog: a catalogue box on top, the titles of the chosen
 * catalogue below, and buttons that act on the marked rows. Titelbestand holds the data, and the
 * tree is only a view of it that carries a title id or an account file name in each row's data
 * roles. Choosing a catalogue runs LOrdner_Click, which refills the list and sets which buttons
 * are usable. Differences between editions come in through ausgabe_ and the callbacks. Several
 * actions let events run, so they check through a QPointer that the form still exists before
 * touching it again.
 */
#include "recorder/frmTitelverwaltung.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/datenpflegereihe.h"
#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "core/tickfile/dateiio.h"
#include "formulare/fensterplatz.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "recorder/frmKatalogWahl.h"
#include "recorder/frmKursartWahl.h"
#include "recorder/titelverwaltung.h"
#include "formulare/qtext.h"

namespace vqx {
namespace {


// Icons 1 (off), 2 (trade prices) and 3 (all price kinds).
QIcon symbol(int nummer) {
    static const QColor farben[3] = {QColor(160, 160, 160), QColor(0, 160, 0), QColor(0, 90, 220)};
    QPixmap bild(12, 12);
    bild.fill(Qt::transparent);
    QPainter maler(&bild);
    maler.setRenderHint(QPainter::Antialiasing);
    // Numbers outside 1 to 3 are pulled to the nearest end before the array is indexed: 0 gives
    // the grey dot, 7 the blue one.
    maler.setBrush(farben[std::clamp(nummer, 1, 3) - 1]);
    maler.setPen(Qt::NoPen);
    maler.drawEllipse(1, 1, 10, 10);
    return QIcon(bild);
}

// Shows the wait cursor for as long as the object lives, so an early return or an exception
// restores it too. Qt stacks override cursors, so nested uses do not disturb each other.
struct Sanduhr {
    Sanduhr() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Sanduhr() { QApplication::restoreOverrideCursor(); }
};

// A null tipp leaves the button without a tool tip. Auto-default is off because a focused
// QPushButton in a dialog would otherwise take over Enter from "Schließen".
QPushButton* knopf(const char* text, const char* tipp, QWidget* eltern) {
    auto* b = new QPushButton(QString::fromUtf8(text), eltern);
    if (tipp) b->setToolTip(QString::fromUtf8(tipp));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QIcon Aktivsymbol(int nummer) { return symbol(nummer); }

frmTitelverwaltung::frmTitelverwaltung(titel::Titelbestand& bestand, QWidget* parent,
                                       titel::Verwaltungsausgabe ausgabe)
    : QDialog(parent), bestand_(bestand), ausgabe_(std::move(ausgabe)) {
    if (ausgabe_.anwendung.empty()) ausgabe_.anwendung = IBModul::AppName;
    const int extra = ausgabe_.symbolSpalte ? 1 : 0;
    // The date column exists only if the edition gives a width for it. With the symbol column, 7
    // widths exceed 5 + 1 and make 7 columns, while 6 widths make 6.
    const int spalten = (ausgabe_.spaltenbreiten.size() > static_cast<std::size_t>(5 + extra) ? 6 : 5) + extra;
    setWindowTitle(QStringLiteral("Titelverwaltung"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(450, 500);

    Label1 = new QLabel(QStringLiteral("&Katalog"), this);
    LOrdner = new QComboBox(this);
    Label1->setBuddy(LOrdner);
    lTitelliste = new QTreeWidget(this);
    lTitelliste->setRootIsDecorated(false);
    lTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lTitelliste->setColumnCount(spalten);
    // Each pair holds the visible caption and the key stored in the header item. The list names
    // the date column in any case, and the loop below stops before it when `spalten` is smaller.
    // "Symbol" goes in at position 3, the column setzeEntrag writes it to.
    std::vector<std::pair<std::string, std::string>> koepfe = {
        {"Aktiv", "Aktiv"}, {"Name", "Name"}, {"WKN", "WKN"}, {"Börse", "Boerse"},
        {ausgabe_.katalogSpalte, ausgabe_.katalogSpalte}, {"Datum", "Datum"}};
    if (ausgabe_.symbolSpalte) koepfe.insert(koepfe.begin() + 3, {"Symbol", "Symbol"});
    auto* kopf = new QTreeWidgetItem;
    for (int i = 0; i < spalten; ++i) {
        kopf->setText(i, q(koepfe[static_cast<std::size_t>(i)].first));
        kopf->setData(i, SpaltenschluesselRolle, q(koepfe[static_cast<std::size_t>(i)].second));
    }
    lTitelliste->setHeaderItem(kopf);
    // Bounded by both counts, so a short width list leaves the remaining columns at Qt's default.
    for (int i = 0; i < spalten && i < static_cast<int>(ausgabe_.spaltenbreiten.size()); ++i)
        lTitelliste->setColumnWidth(i, ausgabe_.spaltenbreiten[static_cast<std::size_t>(i)]);
    lTitelliste->header()->setSectionsClickable(true);
    // Mouse presses in a tree go to its viewport, not to the tree itself, so the filter has to sit
    // there.
    lTitelliste->viewport()->installEventFilter(this);

    btnRealAktivieren = knopf("&Bezahlt aktivieren", "Aktiviert für die markierten Titel die Datenaufzeichnung für "
                                                     "Bezahlt-Kurse", this);
    btnAktivierenBidAsk = knopf("Alle K&ursarten aktivieren", "Aktiviert für die markierten Titel die "
                                                              "Datenaufzeichnung für alle Kursarten", this);
    btnDeaktivieren = knopf("&Deaktivieren", "Deaktiviert die Datenaufzeichnung für die markierten Titel", this);
    btnEinstellungen = knopf("&Einstellungen", nullptr, this);
    btnEinstellungen->setToolTip(q(ausgabe_.einstellungenTipp));
    btnKontrakte = knopf("Kontrakte...", "Titeleinstellungen ändern oder neue Titel anlegen", this);
    btnKatalog = knopf("&Katalog...", "Markierte Titel in einen anderen Katalog verschieben", this);
    btnBearbeiten = knopf("Bea&rbeiten", "Einstellungen für den markierten Titel kontrollieren/bearbeiten", this);
    btnDateninspektor = knopf("D&aten...", "Öffnet den Dateninspektor für den gewählten Titel", this);
    btnLöschen = knopf("&Löschen...", "Löscht die markierten Titel aus der Titelliste", this);
    btnDatenpflege = knopf("Daten&pflege...", "Klicken Sie hier, wenn Sie Tickdaten für die markierten Titel "
                                              "nachladen möchten", this);
    btnAktualisieren = knopf("&Aktualisieren...", "Aktualisiert die Namen der Titel im Katalog gemäß den aktuellen "
                                                  "Angaben in Tai-Pan Realtime", this);
    btnBereinigen = knopf("&Bereinigen...", "Markiert Titel, die (mit dieser Symbolnummer) in Tai-Pan RT nicht mehr "
                                            "vorhanden sind", this);
    Hilfe = knopf("Hilfe", nullptr, this);
    Okay = knopf("&Schließen", "Schließt den Dialog und speichert alle Einstellungen ab", this);
    Okay->setDefault(true);

    auto* unten = new QHBoxLayout;
    unten->addWidget(btnRealAktivieren);
    unten->addWidget(btnAktivierenBidAsk);
    unten->addWidget(btnDeaktivieren);
    auto* links = new QVBoxLayout;
    auto* katalog = new QHBoxLayout;
    katalog->addWidget(Label1);
    katalog->addWidget(LOrdner, 1);
    links->addLayout(katalog);
    links->addWidget(lTitelliste, 1);
    links->addLayout(unten);
    auto* rechts = new QVBoxLayout;
    // One width for the column of buttons, the longest caption with room on
    // both sides.
    int knopfBreite = 0;
    for (QPushButton* b :
         {btnEinstellungen, btnKontrakte, btnKatalog, btnBearbeiten, btnDateninspektor, btnLöschen,
          btnAktualisieren, btnBereinigen, btnDatenpflege, Hilfe, Okay})
        knopfBreite =
            std::max(knopfBreite, b->sizeHint().width() + 2 * b->fontMetrics().averageCharWidth());
    for (QPushButton* b :
         {btnEinstellungen, btnKontrakte, btnKatalog, btnBearbeiten, btnDateninspektor, btnLöschen,
          btnAktualisieren, btnBereinigen, btnDatenpflege, Hilfe, Okay})
        b->setMinimumWidth(knopfBreite);
    for (QPushButton* b : {btnEinstellungen, btnKontrakte, btnKatalog, btnBearbeiten, btnDateninspektor, btnLöschen,
                           btnAktualisieren, btnBereinigen, btnDatenpflege, Hilfe})
        rechts->addWidget(b);
    rechts->addStretch(1);
    // Added after the stretch, which keeps "Schließen" at the bottom, apart from the other
    // buttons.
    rechts->addWidget(Okay);
    auto* haupt = new QHBoxLayout(this);
    haupt->addLayout(links, 1);
    haupt->addLayout(rechts);
    // Wide enough for every column at its design width (the catalogue
    // included) beside the buttons, within the screen.
    int spaltenSumme = 0;
    for (int i = 0; i < spalten; ++i) spaltenSumme += lTitelliste->columnWidth(i);
    const QMargins r = haupt->contentsMargins();
    int breite = spaltenSumme + lTitelliste->verticalScrollBar()->sizeHint().width() +
                 2 * lTitelliste->frameWidth() + haupt->spacing() + knopfBreite + r.left() +
                 r.right();
    // At most nine tenths of the screen, 1728 of 1920 pixels for example. The minimum of 640 is
    // applied afterwards and wins on a very narrow screen. Stored column widths are loaded only
    // later, so this sum uses the design widths.
    if (const QScreen* s = screen())
        breite = std::min(breite, s->availableGeometry().width() * 9 / 10);
    resize(std::max(640, breite), 520);

    PopupMenue = new QMenu(this);
    PopupMenue->setObjectName(QStringLiteral("PopupMenue"));

    connect(btnRealAktivieren, &QPushButton::clicked, this, [this] { SchalteAufzeichnung(true, false); });
    connect(btnAktivierenBidAsk, &QPushButton::clicked, this, [this] { SchalteAufzeichnung(true, true); });
    connect(btnDeaktivieren, &QPushButton::clicked, this, [this] { SchalteAufzeichnung(false, false); });
    connect(btnBearbeiten, &QPushButton::clicked, this, [this] { btnBearbeiten_Click(); });
    connect(btnDateninspektor, &QPushButton::clicked, this, [this] { btnDateninspektor_Click(); });
    connect(lTitelliste, &QTreeWidget::itemDoubleClicked, this, [this] { schritt([&] { btnDateninspektor_Click(); }); });
    connect(btnKatalog, &QPushButton::clicked, this, [this] { btnKatalog_Click(); });
    connect(btnLöschen, &QPushButton::clicked, this, [this] { btnLöschen_Click(); });
    connect(btnDatenpflege, &QPushButton::clicked, this, [this] { btnDatenpflege_Click(); });
    connect(btnEinstellungen, &QPushButton::clicked, this, [this] { btnEinstellungen_Click(); });
    connect(btnKontrakte, &QPushButton::clicked, this, [this] { btnKontrakte_Click(); });
    connect(btnAktualisieren, &QPushButton::clicked, this, [this] {
        if (Aktualisiere) schritt([&] { Aktualisiere(); });
    });
    connect(btnBereinigen, &QPushButton::clicked, this, [this] {
        if (Bereinige) schritt([&] { Bereinige(); });
    });
    connect(Hilfe, &QPushButton::clicked, this, [this] {
        if (ausgabe_.hilfe)
            schritt([&] { ausgabe_.hilfe(); });
        else
            ZeigeHilfedatei(IBModul::Programmordner,
                            [this](const std::string& text) { bestand_.NeueStatusMeldung(text); });
    });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(LOrdner, qOverload<int>(&QComboBox::activated), this, [this] { LOrdner_Click(); });
    // Sorting goes through SortiereNachSpalte for the clicked column.
    connect(lTitelliste->header(), &QHeaderView::sectionClicked, this,
            [this](int spalte) { schritt([&] { IBModul::SortiereNachSpalte(lTitelliste, spalte); }); });

    // Loading, in its order.
    // Without titles only the buttons that need none stay usable (LOrdner_Click).
    keineTitel_ = bestand_.Titel().empty();
    // Comes after the design sizes were set, so that stored values replace them.
    if (ausgabe_.fensterplatz) {
        schritt([&] { IBModul::LadeFensterposition(this, ausgabe_.platzsektion); });
        schritt([&] { IBModul::LeseSpaltenbreiten(lTitelliste, ausgabe_.spaltensektion); });
    }
    btnKatalog->setVisible(ausgabe_.katalogVerschieben);
    btnKontrakte->setVisible(ausgabe_.kontrakte);
    btnKontrakte->setEnabled(false);  // until the edition gives its table
    btnBearbeiten->setVisible(ausgabe_.bearbeiten);
    btnAktualisieren->setVisible(ausgabe_.namenspruefung);
    btnBereinigen->setVisible(ausgabe_.namenspruefung);
    // Fills the box, picks the remembered catalogue and through LOrdner_Click also fills the list
    // and sets the buttons.
    ZeigeOrdner();
    schritt([&] { IBModul::SetzeDropdownHoehe(LOrdner, 450); });
}

// The body runs before Qt deletes the child widgets, so the box and the list can still be read.
frmTitelverwaltung::~frmTitelverwaltung() { speichereEinstellungen(); }

// Called from closeEvent and from the destructor. The flag is set before the first write, so only
// the first call stores anything and the second cannot overwrite it.
void frmTitelverwaltung::speichereEinstellungen() {
    if (gespeichert_) return;
    gespeichert_ = true;
    schritt([&] {
        IBModul::SchreibeEinstellung(ausgabe_.anwendung, "Titelverwaltung", ausgabe_.ordnerSchluessel,
                                     s(LOrdner->currentText()));
    });
    if (!ausgabe_.fensterplatz) return;
    schritt([&] { IBModul::SpeichereFensterzustand(this, ausgabe_.platzsektion); });
    schritt([&] { IBModul::SpeichereSpaltenbreiten(lTitelliste, ausgabe_.spaltensektion); });
}

void frmTitelverwaltung::closeEvent(QCloseEvent* e) {
    speichereEinstellungen();
    QDialog::closeEvent(e);
}

// Recognises the account view by the text of the box, since the position of that entry depends on
// the number of catalogues.
bool frmTitelverwaltung::ZeigtKontodaten() const {
    return ausgabe_.kontodaten && LOrdner->currentText() == QLatin1String(Kontodaten);
}

// The order built here is relied on elsewhere: index 0 is "Alle Titel", then come the catalogues,
// and the account entry is last. ShowTitel, entleereKatalog and btnKatalog_Click test for index 0
// or start at 1.
void frmTitelverwaltung::ZeigeOrdner() {
    LOrdner->clear();
    std::vector<std::string> namen = bestand_.Kataloge();
    if (ausgabe_.katalogeSortiert)
        std::stable_sort(namen.begin(), namen.end(),
                         [](const std::string& a, const std::string& b) { return klein(a) < klein(b); });
    for (const auto& n : namen) LOrdner->addItem(q(n));
    if (ausgabe_.kontodaten && titel::KontodatenVorhanden(bestand_)) LOrdner->addItem(QString::fromUtf8(Kontodaten));
    LOrdner->insertItem(0, QString::fromUtf8(AlleTitel));
    const std::string gemerkt = IBModul::LeseEinstellung(ausgabe_.anwendung, "Titelverwaltung", ausgabe_.ordnerSchluessel, "");
    // Stays at "Alle Titel" if nothing was stored or the stored catalogue is gone. The search
    // starts at 1, so a stored "Alle Titel" ends at 0 as well.
    int wahl = 0;
    if (!gemerkt.empty())
        for (int i = 1; i < LOrdner->count(); ++i)
            if (gleichOhneFall(s(LOrdner->itemText(i)), gemerkt)) {
                wahl = i;
                break;
            }
    LOrdner->setCurrentIndex(wahl);
    // setCurrentIndex does not emit activated, which follows only a choice by the user. The list
    // must therefore be filled by a direct call.
    LOrdner_Click();
}

void frmTitelverwaltung::setzeSymbol(QTreeWidgetItem* e, int nummer) {
    e->setIcon(0, symbol(nummer));
    e->setData(0, Qt::UserRole, nummer);
}

// State 1 gives an empty text, state 2 one blank and state 3 two blanks if the edition asks for
// them. Without that option 2 and 3 share one text and are not separated by sorting.
QString frmTitelverwaltung::aktivText(int nummer) const {
    // Sorting by this column groups the states.
    if (nummer == 3 && ausgabe_.zweiLeerzeichenBeiBidAsk) return QStringLiteral("  ");
    return nummer >= 2 ? QStringLiteral(" ") : QString();
}

// Writes every column anew, so it serves new rows as well as refreshed ones. It sets the id role
// last, which marks the row as a title; account rows lack it.
void frmTitelverwaltung::setzeEintrag(QTreeWidgetItem* e, const titel::Titelzeile& z) {
    const int nummer = titel::Symbolnummer(z.Aktiv, z.BidAsk);
    setzeSymbol(e, nummer);
    e->setText(0, aktivText(nummer));
    e->setText(1, q(z.Name));
    e->setText(2, q(z.Symbol));
    if (ausgabe_.symbolSpalte) e->setText(3, q(z.Symbolnummer));
    e->setText(spalteBoerse(), q(z.Boerse));
    e->setText(spalteKatalog(), q(z.Katalog));
    // The date follows the catalogue column and is written only if the list has it. In the plain
    // layout the catalogue is column 4: six columns pass the test, five do not.
    if (lTitelliste->columnCount() > spalteKatalog() + 1) e->setText(spalteKatalog() + 1, q(z.Datum));
    QFont schrift = e->font(1);
    // Set in both directions, so a row loses its bold name when the priority drops to 0.
    schrift.setBold(z.Prioritaet > 0);
    e->setFont(1, schrift);
    if (!ausgabe_.prioritaetsTipp.empty()) {
        const QString tipp = q(ausgabe_.prioritaetsTipp + ErmittlePrioritaetsText(z.Prioritaet, false));
        for (int i = 0; i < lTitelliste->columnCount(); ++i) e->setToolTip(i, tipp);
    }
    e->setData(0, IdRolle, z.id);
}

// Does nothing if the title is not in the list at present or no longer exists in the store.
void frmTitelverwaltung::erneuereZeile(std::int32_t id) {
    if (QTreeWidgetItem* eintrag = EintragVon(id))
        if (auto z = bestand_.Zeile(id)) setzeEintrag(eintrag, *z);
}

void frmTitelverwaltung::ShowTitel() {
    if (LOrdner->currentIndex() < 0) return;
    Sanduhr uhr;
    lTitelliste->clear();
    // Account files are no titles. Their rows carry a file name under DateiRolle instead of an id,
    // and all show the same icon, because account recording is switched as a whole.
    if (ZeigtKontodaten()) {
        const std::string ordner = titel::Kontenordner(bestand_);
        for (const auto& k : titel::Kontodateien(ordner)) {
            auto* e = new QTreeWidgetItem(lTitelliste);
            setzeSymbol(e, bestand_.KontenAufzeichnen() ? 2 : 1);
            e->setText(1, q(k.Name));
            e->setText(2, q(k.Symbol));
            e->setText(spalteKatalog(), QStringLiteral("Kontodaten"));
            e->setData(0, DateiRolle, q(k.datei));
        }
        return;
    }
    const bool alle = LOrdner->currentIndex() == 0;
    const std::string katalog = s(LOrdner->currentText());
    for (std::int32_t id : bestand_.Titel()) {
        schritt([&] {
            auto z = bestand_.Zeile(id);
            // Leaves only the lambda, so this title is skipped and the loop goes on. Catalogue
            // names are compared without regard to case.
            if (!z || (!alle && !gleichOhneFall(z->Katalog, katalog))) return;
            setzeEintrag(new QTreeWidgetItem(lTitelliste), *z);
        });
    }
}

// Also decides which buttons are usable. It reads the callbacks as they are at this moment, so if
// one is assigned later, this has to run again before its button follows.
void frmTitelverwaltung::LOrdner_Click() {
    if (LOrdner->currentIndex() >= 0) ShowTitel();
    // In the account view the buttons that act on titles are locked. With no titles at all they
    // are locked only if the edition wants it, whereas btnDateninspektor is locked in either case.
    const bool an = !ZeigtKontodaten() && !(keineTitel_ && ausgabe_.ohneTitelAlleGesperrt);
    for (QPushButton* b : {btnAktivierenBidAsk, btnBearbeiten, btnDatenpflege, btnDeaktivieren, btnLöschen,
                           btnRealAktivieren})
        b->setEnabled(an);
    btnDateninspektor->setEnabled(!keineTitel_);
    // Overrides the loop above: these two also need their callback.
    btnBearbeiten->setEnabled(an && static_cast<bool>(Bearbeite));
    btnDatenpflege->setEnabled(an && static_cast<bool>(Datenpflege));
    btnEinstellungen->setEnabled(static_cast<bool>(Einstellungen));
    btnAktualisieren->setEnabled(static_cast<bool>(Aktualisiere));
    btnBereinigen->setEnabled(static_cast<bool>(Bereinige));
    btnKontrakte->setEnabled(static_cast<bool>(Kontrakte));
}

void frmTitelverwaltung::btnKontrakte_Click() {
    if (!Kontrakte) return;
    // After an error the code below still runs, since catalogues may have been made before it
    // occurred.
    try {
        Kontrakte();
    } catch (const std::exception& e) {
        ZeigeMeldung("Es ist ein Fehler aufgetreten: " + Fehlertext(e));
    }
    // The table may have made catalogues: they join the sorted names, after
    // "Alle Titel" and before "#Kontodaten#".
    for (const auto& name : bestand_.Kataloge()) {
        // MatchFixedString ignores case, so a name that differs only in case is not added twice.
        if (LOrdner->findText(q(name), Qt::MatchFixedString) >= 0) continue;
        int i = 1;
        // With "Alle Titel", "Aktien", "Zinsen" in the box, the name "Index" passes "Aktien",
        // stops at "Zinsen" and goes in at 2.
        while (i < LOrdner->count() && LOrdner->itemText(i) != QLatin1String(Kontodaten) &&
               klein(s(LOrdner->itemText(i))) < klein(name))
            ++i;
        LOrdner->insertItem(i, q(name));
    }
    ShowTitel();
}

// Gives the ids in the order of the list, not in the order of marking. Account rows are left out,
// as their missing id would otherwise be read as 0.
std::vector<std::int32_t> frmTitelverwaltung::MarkierteIds() const {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < lTitelliste->topLevelItemCount(); ++i) {
        QTreeWidgetItem* e = lTitelliste->topLevelItem(i);
        if (e->isSelected() && e->data(0, IdRolle).isValid()) ids.push_back(e->data(0, IdRolle).toInt());
    }
    return ids;
}

// Searches the rows from the top and returns null if the title is not shown, for instance because
// another catalogue is chosen.
QTreeWidgetItem* frmTitelverwaltung::EintragVon(std::int32_t id) const {
    for (int i = 0; i < lTitelliste->topLevelItemCount(); ++i) {
        QTreeWidgetItem* e = lTitelliste->topLevelItem(i);
        if (e->data(0, IdRolle).isValid() && e->data(0, IdRolle).toInt() == id) return e;
    }
    return nullptr;
}

// Switches recording for the marked titles and updates each row as its title is reported. Sorting
// is off meanwhile, because every change in the first column could move rows. Switching it on
// again sorts once at the end.
void frmTitelverwaltung::SchalteAufzeichnung(bool Aktivieren, bool BidAsk) {
    Sanduhr uhr;
    const bool sortiert = lTitelliste->isSortingEnabled();
    lTitelliste->setSortingEnabled(false);
    QPointer<frmTitelverwaltung> hier(this);
    titel::SchalteAufzeichnung(bestand_, MarkierteIds(), Aktivieren, BidAsk, [hier](std::int32_t id, int nummer) {
        // The pacing wait lets events run: the window may be gone meanwhile.
        if (!hier) return;
        // Looked up afresh by id for each title, since the list may have been refilled while
        // events ran and a kept pointer would dangle.
        if (QTreeWidgetItem* e = hier->EintragVon(id)) {
            hier->setzeSymbol(e, nummer);
            e->setText(0, nummer == 3 ? QStringLiteral("  ") : hier->aktivText(nummer));
        }
    });
    if (hier && sortiert) lTitelliste->setSortingEnabled(true);
}

// With at least two marked titles and a BearbeiteMehrere callback, all are edited together.
// Otherwise a single title goes to Bearbeite. Rows are refreshed only if the editor reports that
// changes were taken over.
void frmTitelverwaltung::btnBearbeiten_Click() {
    if (BearbeiteMehrere) {
        const std::vector<std::int32_t> ids = MarkierteIds();
        if (ids.size() >= 2) {
            QPointer<frmTitelverwaltung> hier(this);
            const bool uebernommen = BearbeiteMehrere(ids);
            // The form is tested first: if it was destroyed while the editor was open, no member
            // may be used any more.
            if (!hier || !uebernommen) return;
            for (std::int32_t id : ids) erneuereZeile(id);
            return;
        }
    }
    QTreeWidgetItem* e = lTitelliste->currentItem();
    // The current row need not be marked, for example after a Ctrl click that unmarked it. In that
    // case the first marked row is used.
    if (!e || !e->isSelected()) {
        const auto markiert = lTitelliste->selectedItems();
        e = markiert.isEmpty() ? nullptr : markiert.front();
    }
    if (!e) {
        ZeigeMeldung("Markieren Sie bitte zunächst einen Titel!");
        return;
    }
    if (!Bearbeite || !e->data(0, IdRolle).isValid()) return;
    const std::int32_t id = e->data(0, IdRolle).toInt();
    QPointer<frmTitelverwaltung> hier(this);
    const bool uebernommen = Bearbeite(id);
    if (!hier || !uebernommen) return;
    erneuereZeile(id);
}

void frmTitelverwaltung::btnDateninspektor_Click() {
    QTreeWidgetItem* e = lTitelliste->currentItem();
    if (!e || !e->isSelected()) {
        const auto markiert = lTitelliste->selectedItems();
        e = markiert.isEmpty() ? nullptr : markiert.front();
    }
    if (!e) {
        ZeigeMeldung("Markieren Sie bitte zunächst einen Titel!");
        return;
    }
    if (ZeigtKontodaten()) {
        // An account file has no title to build a header from: it opens as it is.
        ZeigeTickdatei(titel::Kontenordner(bestand_) + s(e->data(0, DateiRolle).toString()), {}, this);
        return;
    }
    frmKursartWahl& wahl = KursartWahlDialog();
    wahl.ZeigeOpenInt(ausgabe_.openIntKursart != 0);
    wahl.exec();
    if (wahl.Tag.isEmpty()) return;
    // Choice 4 stands for open interest and counts only if the edition has a kind for it.
    // Otherwise it is limited to 3. Choice 2 takes kursarten[1].
    const std::int32_t gewaehlt = wahl.GewaehlteKursart();
    const std::int32_t art = gewaehlt == 4 && ausgabe_.openIntKursart != 0
                                 ? ausgabe_.openIntKursart
                                 : ausgabe_.kursarten[static_cast<std::size_t>(std::clamp(gewaehlt, 1, 3) - 1)];
    ZeigeKursdaten(art, QString::number(e->data(0, IdRolle).toInt()));
}

// Opens the tick file of one title and price kind. An id that is no number or has no title raises
// an error, which the handler below turns into a message, so nothing escapes to the caller.
void frmTitelverwaltung::ZeigeKursdaten(std::int32_t Kursart, const QString& TitelId) {
    try {
        bool zahl = false;
        const std::int32_t id = TitelId.toInt(&zahl);
        if (!zahl || !bestand_.Zeile(id)) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
        const std::string pfad = bestand_.Tickdateipfad(id, Kursart);
        titel::Titelbestand& bestand = bestand_;
        // The callback holds the store, the id and the kind rather than the form, and writes the
        // header for this title when it is called.
        ZeigeTickdatei(pfad, [&bestand, id, Kursart](clDateiIO& d) { bestand.SchreibeKopf(id, Kursart, d); }, this,
                       ausgabe_.leereDateiBehalten);
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f));
    }
}

// Rebuilds the context menu for one row and returns false if there is nothing to offer. The texts,
// the numbers 1 to 4 and the kursarten positions share one order, so entry k uses kursarten[k -
// 1], and 4 uses openIntKursart.
bool frmTitelverwaltung::FuelleKontextmenue(QTreeWidgetItem* eintrag) {
    PopupMenue->clear();
    const char* const texte[4] = {"Bezahlt-Daten anzeigen", "Brief-Daten anzeigen", "Geld-Daten anzeigen",
                                  "OpenInt-Daten anzeigen"};
    if (eintrag && ausgabe_.kontodateiImKontextmenue && eintrag->data(0, DateiRolle).isValid()) {
        // An account entry names a file, not a title: every entry opens that file.
        const std::string pfad = titel::Kontenordner(bestand_) + s(eintrag->data(0, DateiRolle).toString());
        for (int k = 1; k <= 3; ++k) {
            QAction* a = PopupMenue->addAction(QString::fromUtf8(texte[k - 1]));
            a->setData(k);
            connect(a, &QAction::triggered, this, [this, pfad] { ZeigeTickdatei(pfad, {}, this); });
        }
        return true;
    }
    // Account entries carry a file name, not a title: no price kinds to offer.
    if (!eintrag || !eintrag->data(0, IdRolle).isValid()) return false;
    // The actions keep the id as a value, not the row, so they still work if the list is rebuilt
    // while the menu is open.
    const QString id = QString::number(eintrag->data(0, IdRolle).toInt());
    QAction* name = PopupMenue->addAction(eintrag->text(1));
    // Disabled because it serves as a heading with the title's name.
    name->setEnabled(false);
    name->setData(12346);
    PopupMenue->addSeparator();
    const int bis = ausgabe_.openIntKursart != 0 ? 4 : 3;
    for (int k = 1; k <= bis; ++k) {
        QAction* a = PopupMenue->addAction(QString::fromUtf8(texte[k - 1]));
        a->setData(k);
        const std::int32_t art =
            k == 4 ? ausgabe_.openIntKursart : ausgabe_.kursarten[static_cast<std::size_t>(k - 1)];
        connect(a, &QAction::triggered, this, [this, art, id] { ZeigeKursdaten(art, id); });
    }
    return true;
}

bool frmTitelverwaltung::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == lTitelliste->viewport() && ereignis->type() == QEvent::MouseButtonPress) {
        auto* maus = static_cast<QMouseEvent*>(ereignis);
        if (maus->button() == Qt::RightButton) {
            QTreeWidgetItem* e = lTitelliste->itemAt(maus->position().toPoint());
            if (e && FuelleKontextmenue(e)) PopupMenue->popup(maus->globalPosition().toPoint());
        }
    }
    // The press is passed on, so the tree still handles the right click itself and can mark the
    // row under the mouse.
    return QDialog::eventFilter(objekt, ereignis);
}

// Offers to remove the chosen catalogue once its list is empty. It judges by the rows shown, so
// the caller must have updated the list first. "Alle Titel" at index 0 is left out.
void frmTitelverwaltung::entleereKatalog(const std::string& ziel, bool nachVerschieben) {
    if (lTitelliste->topLevelItemCount() != 0 || LOrdner->currentIndex() < 1) return;
    const std::string katalog = s(LOrdner->currentText());
    // Happens before the question. The answer only decides whether the name also leaves the box
    // now.
    bestand_.EntferneKatalog(katalog);
    if (ZeigeMeldung("Dieser Katalog enthält keine Titel mehr. Soll er jetzt aus der Titelverwaltung entfernt werden? "
                     "Wenn Sie 'Nein' klicken, wird der Katalog erst beim nächsten Öffnen der Titelverwaltung nicht "
                     "mehr angezeigt.",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return;
    LOrdner->removeItem(LOrdner->currentIndex());
    // After a move the view follows the titles to their new catalogue. After a deletion, or if the
    // target is not found, -1 leads to "Alle Titel".
    const int wahl = nachVerschieben ? LOrdner->findText(q(ziel), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    LOrdner->setCurrentIndex(wahl < 0 ? 0 : wahl);
    LOrdner_Click();
}

void frmTitelverwaltung::btnKatalog_Click() {
    const char* keineKataloge =
        "Es gibt noch keine anderen Kataloge, in die die markierten Titel verschoben werden könnten.";
    // Besides "Alle Titel" there is at most one more entry, so no target can exist. With one
    // catalogue and the account entry the count is 3, and the empty choice list further down
    // catches that case.
    if (LOrdner->count() <= 2) {
        ZeigeMeldung(keineKataloge);
        return;
    }
    if (ZeigtKontodaten()) {
        ZeigeMeldung("Die Konto-Titel können nicht verschoben werden.");
        return;
    }
    const std::vector<std::int32_t> ids = MarkierteIds();
    if (ids.empty()) {
        ZeigeMeldung("Markieren Sie zunächst bitte die Titel, die Sie in einen anderen Katalog verschieben möchten.");
        return;
    }
    // The dialog is a child of this form and would be deleted with it. If the pointer is null
    // after exec(), neither of them may be used.
    QPointer<frmKatalogWahl> wahl = new frmKatalogWahl(this);
    try {
        for (int i = 1; i < LOrdner->count(); ++i) {
            // The catalogue on display is no target. Under "Alle Titel" the current index is 0, so
            // every catalogue is offered.
            if (i == LOrdner->currentIndex() || LOrdner->itemText(i) == QLatin1String(Kontodaten)) continue;
            wahl->LKatalogListe->addItem(LOrdner->itemText(i));
        }
        if (wahl->LKatalogListe->count() == 0) {
            ZeigeMeldung(keineKataloge);
        } else {
            // Selects the first row, so that a current item exists from the start when the target
            // is read after exec().
            wahl->LKatalogListe->setCurrentRow(0);
            wahl->exec();
            if (wahl && !wahl->Tag.isEmpty()) {
                const std::string ziel = s(wahl->LKatalogListe->currentItem()->text());
                // One title gives "Soll der markierte Titel", three give "Sollen die 3 markierten
                // Titel".
                const std::string frage = (ids.size() == 1 ? std::string("Soll der markierte ")
                                                           : "Sollen die " + std::to_string(ids.size()) + " markierten ") +
                                          "Titel in den Katalog '" + ziel +
                                          "' verschoben werden? Dabei werden auch die zu den Titeln gehörenden "
                                          "VQX-Dateien in den entsprechenden Ordner verschoben.";
                if (ZeigeMeldung(frage, meldung::JaNein) == meldung::ErgebnisJa) {
                    titel::VerschiebeTitel(bestand_, ids, ziel, ausgabe_.tiefenabbruchEndetVerschieben);
                    bestand_.Speichere();
                    // Must come before entleereKatalog, which tells from the refilled list whether
                    // the catalogue has become empty.
                    ShowTitel();
                    entleereKatalog(ziel, true);
                }
            }
        }
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f));
    }
    // Also reached after an error or a refusal. If the dialog is already gone, this deletes null,
    // which does nothing.
    delete wahl.data();
}

// Asks in one of two ways. If the edition has its own question, a plain yes or no decides and the
// files stay. Otherwise the dialog is shown, whose check box can include the tick files.
void frmTitelverwaltung::btnLöschen_Click() {
    const std::vector<std::int32_t> ids = MarkierteIds();
    if (ids.empty() && !ausgabe_.loeschenOhneMarkierung) {
        ZeigeMeldung("Markieren Sie bitte zunächst die Titel, die Sie löschen möchten.");
        return;
    }
    QPointer<frmTitelLoeschen> dialog;
    bool mitDateien = false;
    if (!ausgabe_.loeschfrage.empty()) {
        QPointer<frmTitelverwaltung> hier(this);
        if (ZeigeMeldung(ausgabe_.loeschfrage, meldung::JaNein) != meldung::ErgebnisJa || !hier) return;
    } else {
        dialog = new frmTitelLoeschen(this);
        dialog->exec();
        if (!dialog || dialog->Tag.isEmpty()) {
            delete dialog.data();
            return;
        }
        mitDateien = dialog->optVQXDateienLoeschen->isChecked();
    }
    const std::int32_t fehler = titel::LoescheTitel(bestand_, ids, mitDateien);
    // Only rows whose title is really gone from the store are taken out. Deleting an item also
    // removes it from the tree, and a null result for a title not shown is harmless.
    for (std::int32_t id : ids)
        if (!bestand_.Zeile(id)) delete EintragVon(id);
    // Saved at once: the files are gone, so the titles must not come back
    // should the opener's save not happen.
    if (!ids.empty()) schritt([&] { bestand_.Speichere(); });
    schritt([&] { bestand_.TitelInfoAktualisieren(); });
    entleereKatalog({}, false);
    delete dialog.data();
    // Reported last, when the list already shows the new state. The count covers files only, so
    // their titles may be gone all the same.
    if (fehler >= 1)
        ZeigeMeldung("Es konnten " + std::to_string(fehler) +
                     " Datei(en) nicht gelöscht werden (schreibgeschützt oder in Benutzung).");
}

// Passes the marked ids on as they are. The list may be empty, so the callback has to cope with
// that.
void frmTitelverwaltung::btnDatenpflege_Click() {
    if (Datenpflege) Datenpflege(MarkierteIds());
}

void frmTitelverwaltung::btnEinstellungen_Click() {
    if (!Einstellungen) return;
    QPointer<frmTitelverwaltung> hier(this);
    schritt([&] { Einstellungen(); });
    if (!hier || !ausgabe_.kontodaten) return;
    // The settings may have switched account recording on, in which case the account entry joins
    // the end of the box. It is not taken out here when recording is switched off.
    const bool konten = bestand_.KontenAufzeichnen() || bestand_.KontotitelVorhanden();
    if (konten && LOrdner->findText(QString::fromUtf8(Kontodaten)) < 0) LOrdner->addItem(QString::fromUtf8(Kontodaten));
    // The icons of the account rows depend on the recording setting, so they are redrawn.
    if (ZeigtKontodaten()) ShowTitel();
}

// Sets both the Tag and the Accepted result, so callers can use either. The settings are not
// written here but in speichereEinstellungen, at the latest when the form is destroyed.
void frmTitelverwaltung::Okay_Click() {
    Tag = QStringLiteral("OK");
    hide();
    done(QDialog::Accepted);
}


}  // namespace vqx
