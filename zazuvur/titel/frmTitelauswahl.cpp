/*
 * Runs the dialog that lists titles from an index catalogue or a search and switches their
 * recording on or off. The constructor builds two cards above one shared result list, connects the
 * handlers and then loads the boxes. Listing and searching turn API answers into rows; column 0 of
 * a row carries the title's tag and symbol number as hidden data, which the switching reads back
 * and updates. The open card decides which folder a switched title gets, so changing cards empties
 * the list. Places and their codes are kept in parallel and must be filled together.
 */
#include "zazuvur/titel/frmTitelauswahl.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "formulare/fensterplatz.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "recorder/frmTitelverwaltung.h"
#include "zazuvur/modul.h"
#include "zazuvur/sitzung.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;
namespace A = titelauswahl;

namespace {

QString auswahlQ(const std::string& s) { return QString::fromStdString(s); }

// The hourglass for one user action; the default pointer again at its end,
// also after a failure.
class AuswahlSanduhr {
  public:
    // Qt stacks override cursors, so every set needs exactly one restore. Nested hourglasses are
    // therefore fine, while a copy of this object would restore once too often.
    AuswahlSanduhr() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~AuswahlSanduhr() { QApplication::restoreOverrideCursor(); }
    AuswahlSanduhr(const AuswahlSanduhr&) = delete;
    AuswahlSanduhr& operator=(const AuswahlSanduhr&) = delete;
};

// `vorsatz` is joined directly to the error text, so it brings its own closing blank.
void auswahlFehler(const std::string& vorsatz, const std::exception& e) {
    M::ZeigeMeldung(vorsatz + Fehlertext(e), meldung::OK);
}

QTreeWidget* auswahlListe(QWidget* eltern, const QStringList& koepfe) {
    auto* l = new QTreeWidget(eltern);
    l->setRootIsDecorated(false);
    // Lets Qt measure one row for all, which holds only while every row has the same height.
    l->setUniformRowHeights(true);
    l->setHeaderLabels(koepfe);
    // Without this the header does not emit sectionClicked and the sorting below is not reached.
    l->header()->setSectionsClickable(true);
    // Sorting moves the rows, so a row's position says nothing about the title behind it; what
    // belongs to a title is stored in its row. With the list as context, the connection ends with
    // it.
    QObject::connect(l->header(), &QHeaderView::sectionClicked, l,
                     [l](int spalte) { IBModul::SortiereNachSpalte(l, spalte); });
    return l;
}

QLabel* auswahlBeschriftung(const char* text, QWidget* buddy, QWidget* eltern) {
    auto* l = new QLabel(QString::fromUtf8(text), eltern);
    // The letter after & in the text moves the focus to this buddy, as a label cannot take it
    // itself.
    l->setBuddy(buddy);
    return l;
}

// The API object while the session is logged in.
std::shared_ptr<api::TradingApi> auswahlApi() {
    clZazuvurSession* s = M::Sitzung();
    // A missing session and one without an API object end in the same error 91, so callers need
    // only one catch.
    auto sf = s ? s->SF() : nullptr;
    if (!sf) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    // The shared pointer keeps the API object alive for the caller's whole expression, even if the
    // session lets go of it meanwhile.
    return sf;
}

}  // namespace

frmTitelauswahl::frmTitelauswahl(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Symbol numbers start at 1 and the array at 0: symbol 3 lies in Bilderliste[2].
    for (int i = 0; i < 3; ++i) Bilderliste[i] = Aktivsymbol(i + 1);

    auto* v = new QVBoxLayout(this);
    Karteikasten = new QTabBar(this);
    // Tab 0 has to stay the catalogue card: Karteikasten_Click and SetzeAktivierung tell the cards
    // apart by this index.
    Karteikasten->addTab(QStringLiteral("&Kursliste"));
    Karteikasten->addTab(QStringLiteral("S&uchen"));
    v->addWidget(Karteikasten);

    Rahmen = new QStackedWidget(this);
    Katalograhmen = new QWidget(Rahmen);
    {
        auto* h = new QHBoxLayout(Katalograhmen);
        lKatalogliste = auswahlListe(Katalograhmen, {QStringLiteral("Kursliste")});
        h->addWidget(lKatalogliste, 1);
        auto* rechts = new QVBoxLayout;
        LKatalogbörsenplatz = new QComboBox(Katalograhmen);
        // The order is binding, since ShowTitelinKatalog casts the index straight to Katalogplatz.
        LKatalogbörsenplatz->addItems({QStringLiteral("Standard"), QStringLiteral("Xetra"),
                                       QStringLiteral("Frankfurt")});
        rechts->addWidget(auswahlBeschriftung("Für &Börsenplatz", LKatalogbörsenplatz, Katalograhmen));
        rechts->addWidget(LKatalogbörsenplatz);
        rechts->addStretch(1);
        h->addLayout(rechts);
    }
    SuchRahmen = new QWidget(Rahmen);
    {
        auto* g = new QVBoxLayout(SuchRahmen);
        auto* zeile1 = new QHBoxLayout;
        SuchbegriffFeld = new QLineEdit(SuchRahmen);
        lWertpapierart = new QComboBox(SuchRahmen);
        btnSuchen = new QPushButton(QStringLiteral("&Suchen!"), SuchRahmen);
        zeile1->addWidget(auswahlBeschriftung("Such&begriff", SuchbegriffFeld, SuchRahmen));
        zeile1->addWidget(SuchbegriffFeld, 1);
        zeile1->addWidget(auswahlBeschriftung("&Wertpapierart", lWertpapierart, SuchRahmen));
        zeile1->addWidget(lWertpapierart);
        zeile1->addWidget(btnSuchen);
        auto* zeile2 = new QHBoxLayout;
        LBörsenplätze = new QComboBox(SuchRahmen);
        zeile2->addWidget(auswahlBeschriftung("Verwende &Börsenplatz", LBörsenplätze, SuchRahmen));
        zeile2->addWidget(LBörsenplätze, 1);
        zeile2->addWidget(new QLabel(
            QStringLiteral("Geben Sie bitte an, welcher Börsenplatz für die gefundenen Titel "
                           "verwendet soll"),
            SuchRahmen));
        auto* zeile3 = new QHBoxLayout;
        LSuchSpeicherOrdner = new QComboBox(SuchRahmen);
        // Editable, so a new folder can be typed; SetzeAktivierung cleans the text before using
        // it.
        LSuchSpeicherOrdner->setEditable(true);
        zeile3->addWidget(
            auswahlBeschriftung("Daten speichern &in Ordner", LSuchSpeicherOrdner, SuchRahmen));
        zeile3->addWidget(LSuchSpeicherOrdner, 1);
        g->addLayout(zeile1);
        g->addLayout(zeile2);
        g->addLayout(zeile3);
        g->addStretch(1);
    }
    // The catalogue page goes in first, so the stack starts on the page that matches tab 0. Later
    // changes need Karteikasten_Click, as the tab bar does not know the stack.
    Rahmen->addWidget(Katalograhmen);
    Rahmen->addWidget(SuchRahmen);
    Rahmen->setMaximumHeight(170);
    v->addWidget(Rahmen);

    // SetzeAktivierung reads name, WKN and place back from columns 1, 2 and 3, so a changed order
    // must be changed there too.
    lTitelliste = auswahlListe(this, {QStringLiteral("Aktiv"), QStringLiteral("Name"),
                                      QStringLiteral("WKN"), QStringLiteral("Börsenplatz")});
    lTitelliste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lTitelliste->setIconSize(QSize(16, 16));
    lTitelliste->setColumnWidth(0, 50);
    lTitelliste->setColumnWidth(1, 300);
    lTitelliste->setColumnWidth(2, 120);
    v->addWidget(lTitelliste, 1);

    auto* knoepfe = new QHBoxLayout;
    btnRealAktivieren = new QPushButton(QStringLiteral("&Bezahlt aktivieren"), this);
    btnAktivierenBidAsk = new QPushButton(QStringLiteral("&Alle Kursarten aktivieren"), this);
    btnDeaktivieren = new QPushButton(QStringLiteral("&Deaktivieren"), this);
    btnHilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Okay = new QPushButton(QStringLiteral("Schließen"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    for (QPushButton* b : {btnRealAktivieren, btnAktivierenBidAsk, btnDeaktivieren, btnHilfe, Okay}) {
        // Buttons in a dialog are auto-default otherwise, and the one with the focus would take
        // Enter away from the search.
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
    }
    // Position 3 puts the gap between the three switching buttons and Hilfe.
    knoepfe->insertStretch(3, 1);
    v->addLayout(knoepfe);
    // Enter searches.
    btnSuchen->setDefault(true);
    resize(760, 600);

    // Connected only now: adding the first tab already emits currentChanged, and the handler would
    // have run before the stack and the lists existed.
    connect(Karteikasten, &QTabBar::currentChanged, this, [this] { Karteikasten_Click(); });
    connect(lKatalogliste, &QTreeWidget::itemClicked, this, [this] { ShowTitelinKatalog(); });
    // `activated` comes from a user's choice only, so setting the index during loading lists
    // nothing.
    connect(LKatalogbörsenplatz, QOverload<int>::of(&QComboBox::activated), this, [this] {
        if (lKatalogliste->topLevelItemCount() > 0) schritt([this] { ShowTitelinKatalog(); });
    });
    connect(SuchbegriffFeld, &QLineEdit::returnPressed, this, [this] { btnSuchen_Click(); });
    connect(btnSuchen, &QPushButton::clicked, this, [this] { btnSuchen_Click(); });
    // The two flags give three states: on with trades alone, on with all kinds, and off.
    connect(btnRealAktivieren, &QPushButton::clicked, this, [this] { SetzeAktivierung(true, false); });
    connect(btnAktivierenBidAsk, &QPushButton::clicked, this, [this] { SetzeAktivierung(true, true); });
    connect(btnDeaktivieren, &QPushButton::clicked, this, [this] { SetzeAktivierung(false, false); });
    connect(btnHilfe, &QPushButton::clicked, this, [this] { btnHilfe_Click(); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });

    // Load (its errors pass).
    schritt([this] {
        LKatalogbörsenplatz->setCurrentIndex(0);
        ShowKataloge();
    });
}

void frmTitelauswahl::ShowKataloge() {
    AuswahlSanduhr sanduhr;
    try {
        lKatalogliste->clear();
        for (const auto& k : A::Indexkataloge()) {
            auto* e = new QTreeWidgetItem(lKatalogliste, {QString::fromUtf8(k.text)});
            // The key travels with the row; listing the catalogue and finding its folder both
            // start from it.
            e->setData(0, Qt::UserRole, QString::fromUtf8(k.schluessel));
        }
        lKatalogliste->clearSelection();
        // Nothing is preselected, so listing and switching wait until the user picks a catalogue.
        lKatalogliste->setCurrentItem(nullptr);
        LSuchSpeicherOrdner->clear();
        for (const std::string& o : A::Ordnerwahl()) LSuchSpeicherOrdner->addItem(auswahlQ(o));
        LSuchSpeicherOrdner->setCurrentIndex(0);
        lWertpapierart->clear();
        for (const auto& a : A::Wertpapierarten()) lWertpapierart->addItem(QString::fromUtf8(a.text));
        // The last type is preselected; with no types the index is -1, which means no choice.
        lWertpapierart->setCurrentIndex(lWertpapierart->count() - 1);
        LBörsenplätze->clear();
        Platzkuerzel.clear();
        // The places come last because they need the API. Without a login this throws, but
        // catalogues, folders and types are already filled and only the places stay empty.
        A::Platzwahl plaetze = A::LeseBoersenplaetze(*auswahlApi());
        for (const auto& p : plaetze.eintraege) {
            // Code and text are added in the same pass, so entry i of the box belongs to
            // Platzkuerzel[i]. The box must not be sorted or extended on its own.
            Platzkuerzel.push_back(p.code);
            LBörsenplätze->addItem(auswahlQ(p.text));
        }
        // A negative value means no preselection; the box then stays on its first entry.
        if (plaetze.vorwahl >= 0) LBörsenplätze->setCurrentIndex(plaetze.vorwahl);
    } catch (const std::exception& e) {
        auswahlFehler("Fehler aufgetreten: ", e);
    }
}

// Appends to the list; emptying it first is the caller's job.
void frmTitelauswahl::zeigeZeilen(const std::vector<A::Zeile>& zeilen) {
    for (const A::Zeile& z : zeilen) {
        auto* e = new QTreeWidgetItem(lTitelliste, {QString(), auswahlQ(z.Name), auswahlQ(z.WKN),
                                                    auswahlQ(z.Boersenplatz)});
        // Clamped for the picture only: a symbol of 0 shows picture 1 and one of 5 picture 3,
        // while the number stored below stays as it came.
        e->setIcon(0, Bilderliste[std::clamp(z.symbol, 1, 3) - 1]);
        e->setData(0, Qt::UserRole, auswahlQ(z.Tag));
        e->setData(0, Qt::UserRole + 1, z.symbol);
    }
}

void frmTitelauswahl::ShowTitelinKatalog() {
    QTreeWidgetItem* katalog = lKatalogliste->currentItem();
    // An item can stay current after it was deselected, so both are asked.
    if (!katalog || !katalog->isSelected()) return;
    clZazuvurSession* s = M::Sitzung();
    // Returns before anything is cleared, so the rows shown so far stay when the session's status
    // is 0.
    if (!s || s->Status() == 0) return;
    AuswahlSanduhr sanduhr;
    try {
        lTitelliste->clear();
        // This row has no tag, so SetzeAktivierung passes over it even if it is marked.
        new QTreeWidgetItem(lTitelliste, {QString(), QStringLiteral("Ladevorgang, bitte warten...")});
        // An index of -1, no choice, becomes 0 and so counts as "Standard".
        const auto platz = static_cast<A::Katalogplatz>(std::clamp(LKatalogbörsenplatz->currentIndex(), 0, 2));
        auto zeilen = A::ListeIndex(*auswahlApi(), katalog->data(0, Qt::UserRole).toString().toStdString(),
                                    platz);
        lTitelliste->clear();
        if (zeilen.empty()) return;
        zeigeZeilen(zeilen);
        lKatalogliste->headerItem()->setText(
            0, QStringLiteral("Katalog (%1 Titel)").arg(lTitelliste->topLevelItemCount()));
        // Lets the new rows be painted while the hourglass is still on.
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        // Takes the waiting row away as well, which would otherwise stay after a failed load.
        lTitelliste->clear();
        auswahlFehler("Fehler aufgetreten: ", e);
    }
}

void frmTitelauswahl::Karteikasten_Click() {
    try {
        if (Karteikasten->currentIndex() == 0) {
            Rahmen->setCurrentWidget(Katalograhmen);
            lKatalogliste->headerItem()->setText(0, QStringLiteral("Kataloge"));
        } else {
            // Coming back to the catalogue card therefore needs a new choice before titles can be
            // listed or switched.
            lKatalogliste->clearSelection();
            lKatalogliste->setCurrentItem(nullptr);
            Rahmen->setCurrentWidget(SuchRahmen);
        }
        // The rows belong to the card that produced them. Left standing, catalogue titles could be
        // switched on under the folder typed on the search card.
        lTitelliste->clear();
    } catch (const std::exception& e) {
        auswahlFehler("Fehler aufgetreten: ", e);
    }
}

std::string frmTitelauswahl::gewaehlterPlatz() const {
    const int i = LBörsenplätze->currentIndex();
    // Covers a box without a choice (-1) and one that was never filled because loading the places
    // failed. The error reaches the caller instead of an access outside the vector.
    if (i < 0 || i >= static_cast<int>(Platzkuerzel.size()))
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return Platzkuerzel[static_cast<std::size_t>(i)];
}

void frmTitelauswahl::btnSuchen_Click() {
    if (SuchbegriffFeld->text().isEmpty()) {
        M::ZeigeMeldung("Geben Sie bitte zunächst einen Suchbegriff ein.", meldung::OK);
        SuchbegriffFeld->setFocus();
        return;
    }
    // Declared outside the block so that the hourglass ends with the search, before the result may
    // put a question to the user.
    std::shared_ptr<api::Liste<api::SearchHit>> treffer;
    {
        AuswahlSanduhr sanduhr;
        try {
            const int art = lWertpapierart->currentIndex();
            const auto& arten = A::Wertpapierarten();
            // An index outside the list gives an empty code instead of an invalid access.
            const std::string code =
                art >= 0 && art < static_cast<int>(arten.size()) ? arten[static_cast<std::size_t>(art)].schluessel : "";
            treffer = A::Suche(*auswahlApi(), SuchbegriffFeld->text().toStdString(), code);
        } catch (const std::exception& e) {
            auswahlFehler("Fehler bei der Suche aufgetreten: ", e);
            return;
        }
    }
    // A null result leaves the list as it was.
    if (treffer) ShowSuchergebnisTitel(*treffer);
}

void frmTitelauswahl::ShowSuchergebnisTitel(const api::Liste<api::SearchHit>& liste) {
    try {
        // Cleared before the question below, so a No leaves an empty list and not the previous
        // hits.
        lTitelliste->clear();
        if (liste.Count() == 0) {
            if (M::ZeigeMeldung("Keine Titel gefunden! Möchten Sie diesen Titel manuell zufügen?",
                                meldung::JaNein) != meldung::ErgebnisJa)
                return;
            // The title searched for, as the user typed it, under the chosen place.
            const std::string gesucht = SuchbegriffFeld->text().trimmed().toStdString();
            // The check in btnSuchen_Click looks at the untrimmed text, so a term of blanks gets
            // this far and ends here.
            if (gesucht.empty()) return;
            A::Zeile z = A::BaueZeile(gesucht, gesucht, gewaehlterPlatz());
            // Set after building, so a title entered by hand starts as switched off whatever
            // BaueZeile chose.
            z.symbol = A::SymbolAus;
            zeigeZeilen({z});
            return;
        }
    } catch (const std::exception& e) {
        auswahlFehler("Fehler aufgetreten: ", e);
        return;
    }
    AuswahlSanduhr sanduhr;
    // A failure here, such as no chosen place, is swallowed by schritt; the list was emptied above
    // and no message appears.
    schritt([&] { zeigeZeilen(A::ListeTreffer(liste, gewaehlterPlatz())); });
    QCoreApplication::processEvents();
}

void frmTitelauswahl::SetzeAktivierung(bool Aktivieren, bool AlleKursarten) {
    std::string ordner;
    try {
        if (Karteikasten->currentIndex() == 0) {
            QTreeWidgetItem* katalog = lKatalogliste->currentItem();
            // A title from the catalogue card is filed under that catalogue's folder, so without a
            // chosen one the action stops with a message, also when switching off.
            if (!katalog || !katalog->isSelected())
                throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
            ordner = A::Indexordner(katalog->data(0, Qt::UserRole).toString().toStdString());
        } else {
            ordner = M::BereinigeOrdnername(LSuchSpeicherOrdner->currentText().toStdString());
            // Only switching on needs a folder; switching off goes ahead with an empty one.
            if (ordner.empty() && Aktivieren) {
                M::ZeigeMeldung(
                    "Geben Sie bitte einen Ordner an, indem die Daten für die aktivierten Titel "
                    "gespeichert werden sollen (die Angabe des Ordners ist jedoch nur bei der "
                    "erstmaligen Aktivierung relevant).",
                    meldung::OK);
                LSuchSpeicherOrdner->setFocus();
                return;
            }
        }
    } catch (const std::exception& e) {
        auswahlFehler("Fehler aufgetreten: ", e);
        return;
    }
    AuswahlSanduhr sanduhr;
    // Marked rows from the first to the last.
    std::vector<QTreeWidgetItem*> eintraege;
    std::vector<A::Zeile> zeilen;
    for (int i = 0; i < lTitelliste->topLevelItemCount(); ++i) {
        QTreeWidgetItem* e = lTitelliste->topLevelItem(i);
        const QString tag = e->data(0, Qt::UserRole).toString();
        // Rows without a tag stand for no title and are left out.
        if (!e->isSelected() || tag.isEmpty()) continue;
        A::Zeile z;
        z.Name = e->text(1).toStdString();
        z.WKN = e->text(2).toStdString();
        z.Boersenplatz = e->text(3).toStdString();
        z.Tag = tag.toStdString();
        z.symbol = e->data(0, Qt::UserRole + 1).toInt();
        // Both vectors grow together, so eintraege[i] is the row that zeilen[i] was read from.
        eintraege.push_back(e);
        zeilen.push_back(std::move(z));
    }
    std::vector<A::Zeile*> markiert;
    // The pointers are taken only once `zeilen` is complete; taken in the loop above, they would
    // dangle as soon as the vector moved its elements to grow.
    for (A::Zeile& z : zeilen) markiert.push_back(&z);
    A::SetzeAktivierung(markiert, ordner, Aktivieren, AlleKursarten);
    // The call reports back through the symbols of the rows it was given. Each is written to its
    // row as picture and as number, so the next switching starts from the current state.
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
        eintraege[i]->setIcon(0, Bilderliste[std::clamp(zeilen[i].symbol, 1, 3) - 1]);
        eintraege[i]->setData(0, Qt::UserRole + 1, zeilen[i].symbol);
    }
}

void frmTitelauswahl::btnHilfe_Click() {
    // A failure to open the help is dropped and the dialog stays usable.
    schritt([] { ZeigeHilfedatei(M::Programmordner, {}); });
}

void frmTitelauswahl::Okay_Click() {
    hide();
    done(QDialog::Accepted);
}

void ZazuvurModul::ZeigeTitelauswahl(QWidget* eltern) {
    // Built anew for each call, so boxes and places are loaded again every time; exec returns
    // after closing, and the dialog goes with this scope.
    frmTitelauswahl dialog(eltern);
    dialog.exec();
}

}  // namespace vqx::zazuvur
