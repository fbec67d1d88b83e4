/*
 * Builds and runs the main window around a list of titles, with the title store and the DDE work
 * left to Hauptmodul and Titelbefehle. The constructor creates the controls, connects them and
 * plugs callbacks into Hauptmodul::Anzeige, through which rows and counters are changed from
 * outside. Button handlers go the other way: they read WKNs out of the rows, look up the title in
 * H::Titel or pass the WKNs to Titelbefehle, and refresh the row or the buttons afterwards. Each
 * row carries a hidden key by which callbacks find it again. ZeigeStart shows the window and then
 * sets up the tray; Form_Unload saves the window's state, ends DDE and sets entladen_, which
 * handlers test after calls during which the window may have been unloaded.
 */
#include "dde/fenster/frmEchtzeittitel.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dde/fenster/fensterplatz.h"
#include "dde/fenster/frmDDETitelEinstellen.h"
#include "dde/modul.h"
#include "dde/titelbefehle.h"
#include "dde/zeitgeber.h"
#include "formulare/hilfe.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"
#include "recorder/anbindung.h"
#include "recorder/frmSysTray.h"
#include "core/einstellungen/einstellungen.h"

namespace vqx::dde {

namespace H = Hauptmodul;

namespace {

// The row key is stored under this role in column 0, apart from the visible text, so that sorting
// or renaming a row does not lose it.
constexpr int EchtzeitSchluesselRolle = Qt::UserRole + 1;

// Describes this program to the shared base class. The functions capture nothing and read
// Hauptmodul when called, so a data folder or a "no question" flag set after the window was built
// still takes effect. The window section is the same one that the constructor and Form_Unload use
// for the window state.
Hauptfensterart echtzeittitelArt() {
    Hauptfensterart a;
    a.Platzsektion = frmEchtzeittitel::Platzsektion;
    a.Lese = [](const char* sektion, const char* schluessel, const char* vorgabe) {
        return IBModul::LeseEinstellung(H::AppName, sektion, schluessel, vorgabe);
    };
    a.Schreibe = [](const char* sektion, const char* schluessel, const std::string& wert) {
        IBModul::SchreibeEinstellung(H::AppName, sektion, schluessel, wert);
    };
    a.KeineBeendenFrage = [] { return H::KeineBeendenFrage; };
    a.Datenordner = [] { return H::Datenordner; };
    a.TitelbefehleImTray = false;
    a.Systemmeldungen = true;
    a.Zustandsanwendung = "rec_dde";
    return a;
}

const char* echtzeitStatus(bool an) { return an ? "Aktiv" : "Inaktiv"; }

// Handlers started by a Qt signal end their catch blocks here, because an exception must not
// travel on through Qt's event loop.
void echtzeitFehler(const std::exception& e) { ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e)); }

}  // namespace

// ---- Load ----------------------------------------------------------------------------------

frmEchtzeittitel::frmEchtzeittitel(QWidget* parent) : Hauptfensterbasis(echtzeittitelArt(), parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    auto* mitte = new QWidget(this);
    setCentralWidget(mitte);
    auto* senkrecht = new QVBoxLayout(mitte);

    // The top line: records written and, with "/A", activation attempts.
    auto* oben = new QHBoxLayout;
    // The indices are fixed by meaning, not by position: slot 0 of Label1 stays null here, so a
    // loop over the whole array would need a null test.
    Label1[2] = new QLabel(QStringLiteral("Aufgezeichnete Daten: "), mitte);
    Label1[2]->setToolTip(QStringLiteral("Anzahl der seit Programmstart aufgezeichneten Daten"));
    Infolabel[0] = new QLabel(QStringLiteral("0"), mitte);
    Label1[1] = new QLabel(QStringLiteral("Aktivierungsversuche:"), mitte);
    Label1[1]->setToolTip(QString::fromUtf8(
        "Anzahl der bereits erfolgten Aktivierungsversuche (Kommando /A, Abschalten mit Doppelklick)"));
    Infolabel[1] = new QLabel(QStringLiteral("0"), mitte);
    oben->addWidget(Label1[2]);
    oben->addWidget(Infolabel[0]);
    oben->addStretch(1);
    oben->addWidget(Label1[1]);
    oben->addWidget(Infolabel[1]);
    senkrecht->addLayout(oben);
    // A QLabel has no click signal, so eventFilter watches these three. Label1[2] is left out, and
    // clicking it therefore does nothing.
    for (QLabel* l : {Label1[1], Infolabel[0], Infolabel[1]}) l->installEventFilter(this);

    txtOrdner = new Ordnerzeile(mitte);
    senkrecht->addWidget(txtOrdner);

    auto* unten = new QHBoxLayout;
    EchtzeittitelListe = new QTreeWidget(mitte);
    EchtzeittitelListe->setRootIsDecorated(false);
    EchtzeittitelListe->setUniformRowHeights(true);
    // Several rows can be marked at once. Delete, activate and deactivate work on all marked rows,
    // the single-title commands on the one that GewaehlteZeile picks.
    EchtzeittitelListe->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EchtzeittitelListe->setHeaderLabels({QStringLiteral("Titel"), QStringLiteral("WKN"),
                                         QStringLiteral("DDE-Status"), QStringLiteral("Datenstrom")});
    EchtzeittitelListe->header()->setSectionsClickable(true);
    EchtzeittitelListe->header()->setSortIndicatorShown(false);
    EchtzeittitelListe->setColumnWidth(0, 200);
    unten->addWidget(EchtzeittitelListe, 1);

    // The buttons in one column at the right edge, at the bottom, with a
    // gap after "Löschen" and another after "Übersicht".
    ButtonRahmen = new QWidget(mitte);
    auto* knoepfe = new QVBoxLayout(ButtonRahmen);
    knoepfe->setContentsMargins(0, 0, 0, 0);
    // Creates a button and appends it to the column, so the order of the calls below is the order
    // on screen. An empty tip means that no tooltip is set.
    const auto knopf = [&](const char* text, const char* tipp) {
        auto* k = new QPushButton(QString::fromUtf8(text), ButtonRahmen);
        if (*tipp) k->setToolTip(QString::fromUtf8(tipp));
        k->setAutoDefault(false);
        knoepfe->addWidget(k);
        return k;
    };
    btnZufügen = knopf("&Neu...", "Erstellt einen neuen Echtzeittitel");
    btnDuplizieren =
        knopf("&Duplizieren...", "Einen neuen Titel auf der Basis des markierten Titels zufügen und einstellen");
    btnEinstellen = knopf("&Einstellen...", "Öffnet den Dialog zum Einstellen des gewählten Titels");
    btnLöschen = knopf("&Löschen", "Löscht den gewählten Echtzeittitel");
    knoepfe->addSpacing(12);
    btnAktivieren = knopf("&Aktivieren", "Aktiviert die DDE-Verbindung der markierten Titel");
    btnDeaktivieren = knopf("&Deaktivieren", "Deaktiviert die DDE-Verbindung der markierten Titel");
    btnShowDaten = knopf("Da&ten...", "Öffnet den Dateninspektor für den markierten Titel");
    btnProtokoll = knopf("Ü&bersicht...", "");
    knoepfe->addSpacing(12);
    Hilfe = knopf("Hilfe", "");
    btnInfo = knopf("Info", "");
    auto* rechts = new QVBoxLayout;
    rechts->addStretch(1);
    rechts->addWidget(ButtonRahmen);
    unten->addLayout(rechts);
    senkrecht->addLayout(unten, 1);

    // The tab order is the buttons' order.
    QWidget::setTabOrder(EchtzeittitelListe, btnZufügen);
    QPushButton* reihe[] = {btnZufügen, btnDuplizieren, btnEinstellen, btnLöschen, btnAktivieren,
                            btnDeaktivieren, btnShowDaten, btnProtokoll, Hilfe, btnInfo};
    // Links each button to the one before it: ten buttons give nine links, the first from
    // btnZufügen to btnDuplizieren. The links have to be made front to back for the chain to hold.
    for (std::size_t i = 1; i < std::size(reihe); ++i) QWidget::setTabOrder(reihe[i - 1], reihe[i]);

    connect(btnZufügen, &QPushButton::clicked, this, [this] { btnZufügen_Click(); });
    connect(btnDuplizieren, &QPushButton::clicked, this, [this] { btnDuplizieren_Click(); });
    connect(btnEinstellen, &QPushButton::clicked, this, [this] { btnEinstellen_Click(); });
    connect(btnLöschen, &QPushButton::clicked, this, [this] { btnLöschen_Click(); });
    connect(btnAktivieren, &QPushButton::clicked, this, [this] { btnAktivieren_Click(); });
    connect(btnDeaktivieren, &QPushButton::clicked, this, [this] { btnDeaktivieren_Click(); });
    connect(btnShowDaten, &QPushButton::clicked, this, [this] { btnShowDaten_Click(); });
    connect(btnProtokoll, &QPushButton::clicked, this, [this] { btnProtokoll_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [this] { ZeigeHilfe(); });
    connect(btnInfo, &QPushButton::clicked, this, [this] { ZeigeInfo(); });
    // Each change of the marks re-evaluates the buttons, so handlers need not do so for mere
    // selection changes.
    connect(EchtzeittitelListe, &QTreeWidget::itemSelectionChanged, this, [this] { ButtonCheck(); });
    connect(EchtzeittitelListe, &QTreeWidget::itemDoubleClicked, this, [this] { btnShowDaten_Click(); });
    connect(EchtzeittitelListe->header(), &QHeaderView::sectionClicked, this,
            [this](int spalte) { SortiereNachSpalte(spalte); });

    // Messages find the window; F1 opens the help.
    VerbindeStatuslisteUndHilfe();
    // Default way to the settings dialog, with this window as its parent. SetzeBefehle can replace
    // it later; einstellen calls whatever is stored at that moment.
    befehle_.TitelEinstellen = [this](const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& t,
                                      bool duplikat) { return ZeigeTitelEinstellungen(tag, t, duplikat, this); };

    // Never below 500 × 400; minimised into the tray by the base.
    setMinimumSize(500, 400);
    resize(640, 440);

    // What the module shows goes into this window's list and counters.
    QPointer<frmEchtzeittitel> selbst(this);
    // New rows start as "Inaktiv" in both status columns and are updated later through
    // SetzeZeilentext. Nothing here checks whether the key is already in the list; with a
    // duplicate, Zeile would find only the first row.
    H::Anzeige.ZeileZufuegen = [selbst](const std::string& schluessel, const std::string& name,
                                        const std::string& wkn) {
        if (!selbst) return;
        auto* z = new QTreeWidgetItem(selbst->EchtzeittitelListe);
        z->setText(0, QString::fromStdString(name));
        z->setText(1, QString::fromStdString(wkn));
        z->setText(spalte::DDEStatus, QStringLiteral("Inaktiv"));
        z->setText(spalte::Datenstrom, QStringLiteral("Inaktiv"));
        z->setData(0, EchtzeitSchluesselRolle, QString::fromStdString(schluessel));
    };
    H::Anzeige.SetzeZeilentext = [selbst](const std::string& schluessel, int spalte, const std::string& text) {
        if (!selbst) return;
        // A key without a row is ignored, so a status arriving for a title that has left the list
        // does no harm.
        if (QTreeWidgetItem* z = selbst->Zeile(schluessel)) z->setText(spalte, QString::fromStdString(text));
    };
    H::Anzeige.ZeileEntfernen = [selbst](const std::string& schluessel) {
        // Deleting an item also takes it out of the tree. When Zeile finds nothing it returns
        // nullptr, and deleting that has no effect.
        if (selbst) delete selbst->Zeile(schluessel);
    };
    H::Anzeige.LeereListe = [selbst] {
        if (selbst) selbst->EchtzeittitelListe->clear();
    };
    H::Anzeige.InfoAktualisieren = [selbst] {
        if (selbst) selbst->infoAktualisieren();
    };
    // Qt keeps override cursors on a stack, so every call with true needs one with false; an
    // unpaired true would leave the wait cursor on for the whole application.
    H::Anzeige.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };

    // Size and column widths are restored only now, when the controls exist, and replace the
    // defaults set above.
    schritt([&] { H::LadeFensterzustand(this, Platzsektion); });
    schritt([&] { H::LeseSpaltenbreiten(EchtzeittitelListe, Spaltensektion); });
    // The list is still empty and no selection signal has come, so this call is what disables the
    // buttons that need a marked row.
    ButtonCheck();
}

frmEchtzeittitel::~frmEchtzeittitel() {
    // The hooks hold a guarded pointer; they are emptied so the module stops asking.
    H::Anzeige = {};
}

// ---- Start-up --------------------------------------------------------------------------------

void frmEchtzeittitel::ZeigeStart(bool taskleiste, bool aktivierungszeile) {
    SetzeTaskleistenknopf(taskleiste);
    txtOrdner->setzeText(QString(), QString::fromStdString(H::Datenordner));
    // Label and counter are shown or hidden as a pair; FrageAutoAktivierungAus later hides the
    // same two.
    Label1[1]->setVisible(aktivierungszeile);
    Infolabel[1]->setVisible(aktivierungszeile);
    // Fills the counters before show(), so the window does not first appear with the zeros from
    // the constructor.
    infoAktualisieren();
    show();
    InitSysTray();
}

void frmEchtzeittitel::InitSysTray() {
    schritt([] { ereignisse().einmal(); });
    // The window can be unloaded while the preceding call runs. Without this test, and the one
    // after the task-bar question, a tray icon would be built or the window shown again after
    // Form_Unload had cleared up.
    if (entladen_) return;
    BaueSysTray(QString::fromUtf8(Traytipp));
    FrageTaskleiste();
    ZeigeMitTaskleistenknopf();
    if (entladen_) return;
    // Any number other than 0 opens the window: the default "1" on a first start as well as the
    // "-1" that Form_Unload writes. Only "0" leads to the tray or the task bar.
    if (zahlAmAnfang(IBModul::LeseEinstellung(H::AppName, "Hauptfenster", "Anzeigen", "1")) != 0) {
        schritt([&] {
            ereignisse().einmal();
            show();
            raise();
            activateWindow();
        });
    } else {
        // In the tray when there is one; else minimised in the task bar.
        schritt([&] {
            // Hiding needs both a tray icon and an unticked task-bar entry. With no icon, a hidden
            // window could not be reached by the user, and with the entry ticked it is expected in
            // the task bar, so both cases minimise instead.
            if (SysTray() && SysTray()->SymbolVorhanden() && !SysTray()->IsCheckedMenuItem(TrayTaskleistenEintrag()))
                hide();
            else
                showMinimized();
        });
    }
}

// ---- The list --------------------------------------------------------------------------------

QTreeWidgetItem* frmEchtzeittitel::Zeile(const std::string& schluessel) const {
    // Walks the rows from the top and compares keys without regard to case, so "key-abc" finds
    // "Key-ABC". Returns the first match, or nullptr, which callers have to test.
    const QString k = QString::fromStdString(schluessel);
    for (int i = 0; i < EchtzeittitelListe->topLevelItemCount(); ++i) {
        QTreeWidgetItem* z = EchtzeittitelListe->topLevelItem(i);
        if (z->data(0, EchtzeitSchluesselRolle).toString().compare(k, Qt::CaseInsensitive) == 0) return z;
    }
    return nullptr;
}

std::vector<std::string> frmEchtzeittitel::MarkierteWKNs() const {
    std::vector<std::string> wkns;
    // Walks the rows instead of using selectedItems(), because the result has to follow the order
    // of the list. With no marks the vector is empty.
    for (int i = 0; i < EchtzeittitelListe->topLevelItemCount(); ++i) {
        QTreeWidgetItem* z = EchtzeittitelListe->topLevelItem(i);
        if (z->isSelected()) wkns.push_back(z->text(1).toStdString());
    }
    return wkns;
}

std::vector<std::string> frmEchtzeittitel::AlleWKNs() const {
    std::vector<std::string> wkns;
    for (int i = 0; i < EchtzeittitelListe->topLevelItemCount(); ++i)
        wkns.push_back(EchtzeittitelListe->topLevelItem(i)->text(1).toStdString());
    return wkns;
}

QTreeWidgetItem* frmEchtzeittitel::GewaehlteZeile() const {
    QTreeWidgetItem* z = EchtzeittitelListe->currentItem();
    // The current row need not be marked: after Ctrl+click has taken the mark away it is still
    // current. Without the isSelected() test a command would act on a row that does not look
    // chosen.
    if (z && z->isSelected()) return z;
    const auto markiert = EchtzeittitelListe->selectedItems();
    return markiert.isEmpty() ? nullptr : markiert.front();
}

// Writes all four columns and the key from one title, so that the WKN shown and the key built from
// it cannot drift apart.
void frmEchtzeittitel::setzeZeile(QTreeWidgetItem* zeile, const clDDETitelObjekt& t) {
    zeile->setText(0, QString::fromStdString(t.TitelName));
    zeile->setText(1, QString::fromStdString(t.TitelWKN));
    zeile->setText(spalte::DDEStatus, QString::fromUtf8(echtzeitStatus(t.Aktiv)));
    zeile->setText(spalte::Datenstrom, QString::fromUtf8(echtzeitStatus(t.WriteToFile())));
    zeile->setData(0, EchtzeitSchluesselRolle, QString::fromStdString(H::Zeilenschluessel(t.TitelWKN)));
}

void frmEchtzeittitel::fuegeZeileAn(const clDDETitelObjekt& t) {
    // Passing the tree to the item's constructor appends the row at the end and makes the tree its
    // owner.
    setzeZeile(new QTreeWidgetItem(EchtzeittitelListe), t);
}

void frmEchtzeittitel::infoAktualisieren() {
    Infolabel[0]->setText(QString::number(H::Datensaetze));
    Infolabel[1]->setText(QString::number(H::Aktivierungsversuche));
}

// ---- Commands --------------------------------------------------------------------------------

void frmEchtzeittitel::ButtonCheck() {
    const bool markiert = GewaehlteZeile() != nullptr;
    // btnDuplizieren is not in this group, since its handler answers a missing mark with a message
    // of its own. btnZufügen needs no row at all.
    for (QPushButton* k : {btnAktivieren, btnDeaktivieren, btnLöschen, btnShowDaten, btnEinstellen})
        k->setEnabled(markiert);
}

// Common path for new, duplicate and edit. An empty tag appends a row; otherwise the row with
// alterSchluessel is rewritten. The row is passed as a key and not as a pointer, because the list
// can change while the dialog is open.
void frmEchtzeittitel::einstellen(const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& titel,
                                  bool duplikat, const std::string& alterSchluessel) {
    if (!befehle_.TitelEinstellen) return;
    try {
        const std::string neu = befehle_.TitelEinstellen(tag, titel, duplikat);
        // An empty result means cancelled. The entladen_ test covers an unload during the dialog,
        // after which neither the list nor the saved titles may be touched.
        if (neu.empty() || entladen_) return;
        // The dialog returns only a WKN, so the title is fetched again under it. The object passed
        // in may not be the one now stored.
        auto t = H::Titel.finde(neu);
        if (!t) return;
        if (tag.empty()) {
            fuegeZeileAn(*t);
        } else if (QTreeWidgetItem* z = Zeile(alterSchluessel)) {
            // The WKN may have changed: the row takes the new key.
            setzeZeile(z, *t);
        }
        H::SpeichereTitelliste();
        ButtonCheck();
    } catch (const std::exception& e) {
        echtzeitFehler(e);
    }
}

void frmEchtzeittitel::btnZufügen_Click() { einstellen({}, nullptr, false, {}); }

void frmEchtzeittitel::btnDuplizieren_Click() {
    QTreeWidgetItem* z = GewaehlteZeile();
    if (!z) {
        ZeigeSystemMeldung(
            "Markieren Sie bitte zuerst den Titel in der Titelliste, der als Vorlage für einen neuen Titel dienen "
            "soll.");
        return;
    }
    auto vorlage = H::Titel.finde(z->text(1).toStdString());
    if (!vorlage) {
        ZeigeSystemMeldung("Fehler aufgetreten: Index außerhalb des gültigen Bereichs");
        return;
    }
    // The template goes in with an empty tag, so einstellen appends a new row and leaves the
    // template's row as it is.
    einstellen({}, vorlage, true, {});
}

void frmEchtzeittitel::btnEinstellen_Click() {
    QTreeWidgetItem* z = GewaehlteZeile();
    if (!z) return;
    const std::string wkn = z->text(1).toStdString();
    auto t = H::Titel.finde(wkn);
    if (!t) {
        ZeigeSystemMeldung("Fehler aufgetreten: Index außerhalb des gültigen Bereichs");
        return;
    }
    // The tag tells the dialog which title is edited, while the key stored in the row lets
    // einstellen find that row again afterwards.
    einstellen(wkn, t, false, z->data(0, EchtzeitSchluesselRolle).toString().toStdString());
}

void frmEchtzeittitel::btnLöschen_Click() {
    // No row is removed here; ZeileEntfernen, set in the constructor, is the callback for that.
    // The buttons are checked again only when Loesche reports true.
    if (Titelbefehle::Loesche(MarkierteWKNs())) ButtonCheck();
}

void frmEchtzeittitel::btnAktivieren_Click() {
    Titelbefehle::Aktiviere(MarkierteWKNs());
    // The window may have been unloaded while the command ran, hence the test before the controls
    // are touched.
    if (!entladen_) ButtonCheck();
}

void frmEchtzeittitel::btnDeaktivieren_Click() {
    Titelbefehle::Deaktiviere(MarkierteWKNs());
    if (!entladen_) ButtonCheck();
}

void frmEchtzeittitel::btnShowDaten_Click() {
    QTreeWidgetItem* z = GewaehlteZeile();
    if (!z) return;
    try {
        auto t = H::Titel.finde(z->text(1).toStdString());
        // Thrown so that a missing title is reported by the same catch block as errors from
        // GetDateiName and the inspector.
        if (!t) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        const std::string datei = t->GetDateiName();
        if (datei.empty() || entladen_) return;
        // The inspector is a replaceable function; if none is set, the click has no effect.
        if (IBModul::ShowDateninspektor) IBModul::ShowDateninspektor(datei, this);
    } catch (const std::exception& e) {
        echtzeitFehler(e);
    }
}

void frmEchtzeittitel::btnProtokoll_Click() {
    const std::string text = Titelbefehle::Uebersicht(AlleWKNs());
    // Returns before the clipboard is cleared, so an empty overview leaves the user's clipboard
    // contents alone. The overview covers every row, marked or not.
    if (text.empty()) return;
    schritt([&] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(QString::fromStdString(text));
        ZeigeSystemMeldung("Eine Übersicht der definierten Verbindungsinformationen wurde in die Zwischenablage kopiert.");
    });
}

void frmEchtzeittitel::SortiereNachSpalte(int spalte) { IBModul::SortiereNachSpalte(EchtzeittitelListe, spalte); }

void frmEchtzeittitel::FrageAutoAktivierungAus() {
    // Any answer but Yes leaves interval and labels unchanged. After Yes the interval is 0 and the
    // two labels go, which also removes the places to click for asking again, apart from the
    // record counter.
    if (ZeigeSystemMeldung("Automatische Aktivierung abschalten?", meldung::JaNein) != meldung::ErgebnisJa) return;
    H::AutoAktivierungsIntervall = 0;
    Label1[1]->hide();
    Infolabel[1]->hide();
}

bool frmEchtzeittitel::eventFilter(QObject* objekt, QEvent* ereignis) {
    const bool zaehler = objekt == Infolabel[0] || objekt == Infolabel[1];
    if ((objekt == Label1[1] && ereignis->type() == QEvent::MouseButtonDblClick) ||
        (zaehler && ereignis->type() == QEvent::MouseButtonRelease)) {
        FrageAutoAktivierungAus();
        // The event is consumed here. Everything else goes on to the base class, which may watch
        // objects of its own.
        return true;
    }
    return Hauptfensterbasis::eventFilter(objekt, ereignis);
}

void frmEchtzeittitel::changeEvent(QEvent* e) {
    Hauptfensterbasis::changeEvent(e);
    // Coming back to the window brings the buttons into line with the marks again. The entladen_
    // test matters because hiding the window during the unload changes its activation too.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !entladen_) ButtonCheck();
}

void frmEchtzeittitel::BefehlAusfuehren(int id) { FuehreGemeinsamenBefehlAus(id); }

void frmEchtzeittitel::ZeigeHilfe() {
    schritt([&] { ZeigeHilfedatei(H::Programmordner, {}, OeffneHilfedatei); });
}

// ---- Unload ----------------------------------------------------------------------------------

void frmEchtzeittitel::Entlade() {
    // Open dialogs are closed before the state is saved. Form_Unload tests entladen_ again itself,
    // since it can also be reached without this method.
    if (entladen_) return;
    SchliesseModaleDialoge();
    Form_Unload();
}

void frmEchtzeittitel::Form_Unload() {
    if (entladen_) return;
    // Set before anything else, so a second call arriving during the steps below returns at once
    // and nothing is saved or ended twice.
    entladen_ = true;
    schritt([&] { H::SpeichereFensterzustand(this, Platzsektion); });
    // Stops the timer, saves the title list, ends every conversation and the instance.
    H::BeendeDDE();
    taskleiste_ = false;
    if (m_frmSysTray) {
        // The tick has to be read while the tray object still exists, so this comes before
        // EntferneSysTray.
        const bool haken = m_frmSysTray->IsCheckedMenuItem(TrayTaskleistenEintrag());
        schritt([&] { IBModul::SchreibeEinstellung(H::AppName, "Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    }
    schritt([&] {
        // Has to run before hide(), or isVisible() would be false and every next start would go to
        // the tray. A minimised window also counts as not shown and stores "0".
        IBModul::SchreibeEinstellung(H::AppName, "Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0");
    });
    EntferneSysTray();
    schritt([&] { H::SpeichereSpaltenbreiten(EchtzeittitelListe, Spaltensektion); });
    hide();
    // Comes last, when settings are written and DDE has ended, because the callback may end the
    // program.
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx::dde
