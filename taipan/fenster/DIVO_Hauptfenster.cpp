#include "taipan/fenster/DIVO_Hauptfenster.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "ib/fenster/IB_Hauptfenster.h"  // Tickzahlfeld
#include "ib/fenster/frmKelmoranInfo.h"
#include "ib/fenster/frmSysTray.h"
#include "ib/fenster/hauptfensterrechnung.h"
#include "ib/formulare/fensterplatz.h"
#include "ib/formulare/meldung.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/modul.h"
#include "taipan/news/news.h"
#include "taipan/tickindex/tickindex.h"

namespace vqx {

namespace M = TaiPanRTModul;

namespace {

constexpr int px(int twips) { return (twips + 7) / 15; }
// What the compact view takes off the info area's design height.
constexpr int KompaktAbzugDIVO = 18;

std::string lese(const char* sektion, const char* schluessel, const char* vorgabe) {
    return registry::lese(M::AppName, sektion, schluessel, vorgabe);
}
void schreibe(const char* sektion, const char* schluessel, const std::string& wert) {
    registry::schreibe(M::AppName, sektion, schluessel, wert);
}

}  // namespace

class DIVO_Hauptfenster::Statusliste : public StatusListe {
public:
    explicit Statusliste(QTreeWidget* liste) : liste_(liste) {}
    int Zeilenzahl() const override { return liste_ ? liste_->topLevelItemCount() : 0; }
    void EntferneErsteZeile() override {
        if (liste_) delete liste_->takeTopLevelItem(0);
    }
    void FuegeZeileAn(const std::string& zeit, const std::string& text, bool fett) override {
        if (!liste_) return;
        auto* zeile = new QTreeWidgetItem({QString::fromStdString(zeit), QString::fromStdString(text)});
        if (fett) {
            QFont f = liste_->font();
            f.setBold(true);
            zeile->setFont(1, f);
        }
        liste_->addTopLevelItem(zeile);
        liste_->scrollToItem(zeile);
        liste_->setCurrentItem(zeile);
    }

private:
    QPointer<QTreeWidget> liste_;
};

// ---- Load -----------------------------------------------------------------------------

DIVO_Hauptfenster::DIVO_Hauptfenster(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    resize(px(7548), px(4908));
    // The program ends with this window's unload only, never because the last
    // visible window closed while this one sits in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    Programmende = [] { QCoreApplication::exit(0); };

    baueBefehle();
    baueInfobereich();
    statusliste_ = std::make_unique<Statusliste>(LStatusmeldungen);
    M::Protokoll().setzeListe(statusliste_.get());
    QPointer<DIVO_Hauptfenster> selbst(this);
    setzeHauptfensterAbfrage([selbst]() -> QWidget* { return selbst.data(); });

    auto zeitgeber = [this](int ms, bool an) {
        auto* t = new QTimer(this);
        t->setInterval(ms);
        if (an) t->start();
        return t;
    };
    DatenCacheTimer = zeitgeber(100, false);
    AnzeigeRefresh = zeitgeber(300, false);
    TickzaehlerTimer = zeitgeber(1000, false);
    TickIndexZeitgeber = zeitgeber(2000, false);
    UhrZeitgeber = zeitgeber(5000, false);
    DatenpflegeZeitgeber = zeitgeber(1000, false);
    connect(DatenCacheTimer, &QTimer::timeout, this, [this] {
        schritt([] { M::DatenCacheTimer(); });
        if (DatenCacheTimer->interval() != M::DatenCacheTimerIntervall)
            DatenCacheTimer->setInterval(M::DatenCacheTimerIntervall);
    });
    connect(AnzeigeRefresh, &QTimer::timeout, this, &DIVO_Hauptfenster::AnzeigeRefresh_Timer);
    connect(TickzaehlerTimer, &QTimer::timeout, this, [this] { logik_.TickzaehlerTimer(); });
    connect(UhrZeitgeber, &QTimer::timeout, this, [this] { logik_.UhrZeitgeber(); });
    connect(DatenpflegeZeitgeber, &QTimer::timeout, this, [this] { logik_.DatenpflegeZeitgeber(); });

    auto* hilfe = new QShortcut(QKeySequence(Qt::Key_F1), this);
    hilfe->setContext(Qt::WindowShortcut);
    connect(hilfe, &QShortcut::activated, this, &DIVO_Hauptfenster::ZeigeHilfe);

    verbindeModul();

    // Load, in its order.
    M::WartendeTitel.clear();
    M::WartendeTitelMenge.clear();
    logik_.Startzeitpunkt = oleJetzt();
    standardhoehe_ = volleHoehe_ = InfoDesignHoehe;
    schritt([&] {
        kursdescriptionlabel->setText(
            QString::fromStdString("Kurse aufgezeichnet seit " + datumZeitText(logik_.Startzeitpunkt)));
        kursdescriptionlabel->adjustSize();
    });
    M::NeueStatusMeldung("VQX gestartet");
    schritt([&] { IBModul::LadeFensterposition(this, Platzsektion); });
    Werkzeuge_Resize();

    for (QTimer* t : {DatenCacheTimer, AnzeigeRefresh, TickzaehlerTimer, UhrZeitgeber}) t->start();
}

DIVO_Hauptfenster::~DIVO_Hauptfenster() {
    for (QTimer* t : {DatenCacheTimer, AnzeigeRefresh, TickzaehlerTimer, TickIndexZeitgeber, UhrZeitgeber,
                      DatenpflegeZeitgeber})
        t->stop();
    M::Protokoll().setzeListe(nullptr);
    setzeHauptfensterAbfrage(nullptr);
    M::Hauptfenster = {};
    delete m_frmSysTray.data();
}

void DIVO_Hauptfenster::verbindeModul() {
    QPointer<DIVO_Hauptfenster> f(this);
    auto& h = M::Hauptfenster;
    h.Tickzaehler = [f](double n) {
        if (f) f->tickzaehler_ = n;
    };
    h.ZeigeOfflineWarnung = [f](const std::string& text) {
        if (!f) return;
        if (!text.empty()) f->txtOfflineWarnung->setText(QString::fromStdString(ersetzeAlle(text, "\r\n", "\n")));
        f->txtOfflineWarnung->show();
        f->txtOfflineWarnung->raise();
    };
    h.VersteckeOfflineWarnung = [f] {
        if (f) f->txtOfflineWarnung->hide();
    };
    h.OfflineWarnungSichtbar = [f] { return f && !f->txtOfflineWarnung->isHidden(); };
    h.NachVorn = [f] {
        if (!f) return;
        f->showNormal();
        f->raise();
        f->activateWindow();
    };
    h.Piep = [] { QApplication::beep(); };
    h.ArmeDatenpflegeZeitgeber = [f](int ms) {
        if (!f) return;
        f->DatenpflegeZeitgeber->setInterval(ms);
        f->DatenpflegeZeitgeber->start();
    };
    h.Startinfo = [f](const std::string& text) {
        if (f) f->SetzeStartinfo(QString::fromStdString(text));
    };
    h.FortschrittMaximum = [f](int n) {
        if (f) f->FortschrittAnzeige->setRange(0, std::max(0, n));
    };
    h.Fortschritt = [f](int n) {
        if (f) f->FortschrittAnzeige->setValue(n);
    };
    h.TitelInfoAktualisieren = [f](bool nurRate) {
        if (f) f->TitelInfoAktualisieren(nurRate);
    };
    h.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    h.VersteckeIsinHinweis = [f] {
        if (f) f->IsinAktualisierungsHinweis->hide();
    };
    h.DatenCacheIntervall = [f](int ms) {
        if (f) f->DatenCacheTimer->setInterval(ms);
    };

    auto& d = logik_.dienste;
    d.IstModalerDialogOffen = [] { return QApplication::activeModalWidget() != nullptr; };
    d.Entlade = [f] {
        if (f) f->Entlade();
    };
    d.ZeigeTitelInfo = [f](const std::string& text) {
        if (f) f->TitelinfoLabel->setText(QString::fromStdString(text));
    };
    d.Verbindungsstatus = []() -> std::int32_t {
        if (!M::DIVOAnwendung) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
        return M::DIVOAnwendung->NeuerVerbindungsstatus()->Unterbrochen();
    };
    d.EntschaerfeDatenpflegeZeitgeber = [f] {
        if (f) f->DatenpflegeZeitgeber->stop();
    };
    d.WarteBis = [](std::function<bool()> bedingung, int ms) {
        return ereignisse().warteBis(std::move(bedingung), std::chrono::milliseconds(ms));
    };
}

void DIVO_Hauptfenster::baueBefehle() {
    Werkzeuge = new QToolBar(QStringLiteral("Werkzeuge"), this);
    Werkzeuge->setObjectName(QStringLiteral("Werkzeuge"));
    Werkzeuge->setMovable(false);
    Werkzeuge->setFloatable(false);
    Werkzeuge->toggleViewAction()->setVisible(false);
    Werkzeuge->setIconSize(QSize(22, 22));
    Werkzeuge->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, Werkzeuge);

    auto neu = [this](int id, const char* text, const char* tip, bool haken, int bild) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setToolTip(QString::fromUtf8(tip));
        a->setCheckable(haken);
        if (bild >= 0) a->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(bild)));
        a->setData(id);
        befehle_nachId_[id] = a;
        connect(a, &QAction::triggered, this, [this, id] { BefehlAusfuehren(id); });
        return a;
    };
    QAction* titel = neu(1020, "Titel zufügen", "Titel zur Aufzeichnung auswählen", false, QStyle::SP_FileDialogNewFolder);
    QAction* verwaltung =
        neu(1021, "Verwaltung", "Titel, Daten und Einstellungen verwalten", false, QStyle::SP_FileDialogDetailedView);
    QAction* monitor = neu(1026, "Monitor", "Monitor", true, QStyle::SP_ComputerIcon);

    auto* optionenMenue = new QMenu(QStringLiteral("Optionen"), this);
    optionenMenue->setToolTipsVisible(true);
    optionenMenue->addAction(neu(1022, "Dateninspektor", "Dateninspektor", false, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(neu(1037, "Daten aller aktiven Titel nachladen", "Daten der aktiven Titel nachladen", false, -1));
    optionenMenue->addAction(
        neu(1040, "Daten ab Prioritätsstufe nachladen...", "Daten ab bestimmter Prioritätsstufe nachladen", false, -1));
    optionenMenue->addAction(neu(1042, "News nachladen", "Alle News nachladen", false, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(neu(1028, "Allgemeine Einstellungen", "Einstellungen", false, -1));
    optionenMenue->addAction(neu(1041, "News-Speicherung einstellen", "News-Speicherung einstellen", false, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(neu(1038, "Platzsparende Oberfläche", "Platzsparende Oberfläche", true, -1));
    optionenMenue->addSeparator();
    optionenMenue->addAction(neu(1027, "Statusmeldungen löschen", "Statusmeldungen löschen", false, -1));
    auto* optionen = new QAction(QStringLiteral("Optionen"), this);
    optionen->setToolTip(QStringLiteral("Werkzeuge"));
    optionen->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    optionen->setMenu(optionenMenue);

    auto* infoMenue = new QMenu(QStringLiteral("Info/Hilfe"), this);
    infoMenue->setToolTipsVisible(true);
    infoMenue->addAction(neu(1023, "Info über VQX", "Info", false, -1));
    infoMenue->addAction(neu(1025, "Hilfe zu Kelmoran VQX öffnen", "Hilfe anzeigen", false, -1));
    infoMenue->addSeparator();
    infoMenue->addAction(neu(1039, "Speicherordner", "Speicherordner", false, -1));
    auto* info = new QAction(QStringLiteral("Info/Hilfe"), this);
    info->setToolTip(QStringLiteral("Menu Hilfe"));
    info->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    info->setMenu(infoMenue);

    Werkzeuge->addAction(titel);
    Werkzeuge->addAction(verwaltung);
    Werkzeuge->addAction(monitor);
    Werkzeuge->addSeparator();
    Werkzeuge->addAction(optionen);
    Werkzeuge->addAction(info);
    for (QAction* a : {optionen, info})
        if (auto* knopf = qobject_cast<QToolButton*>(Werkzeuge->widgetForAction(a)))
            knopf->setPopupMode(QToolButton::InstantPopup);
    aktualisiereBefehlszustand();
}

void DIVO_Hauptfenster::baueInfobereich() {
    mitte_ = new QWidget(this);
    setCentralWidget(mitte_);
    mitte_->installEventFilter(this);

    ClientRahmen = new QWidget(mitte_);
    ClientRahmen->setObjectName(QStringLiteral("ClientRahmen"));
    Startinfo = new QLabel(ClientRahmen);
    Startinfo->move(px(120), px(180));
    Startinfo->setWordWrap(true);
    Startinfo->resize(px(7000), px(500));
    FortschrittAnzeige = new QProgressBar(ClientRahmen);
    FortschrittAnzeige->setGeometry(px(120), px(720), px(4752), px(252));
    FortschrittAnzeige->setTextVisible(false);
    FortschrittAnzeige->setRange(0, 100);
    FortschrittAnzeige->setValue(0);
    IsinAktualisierungsHinweis =
        new QLabel(QStringLiteral("Die ISIN-Angaben werden ausgelesen (bitte warten)..."), ClientRahmen);
    IsinAktualisierungsHinweis->move(px(120), px(1000));
    IsinAktualisierungsHinweis->adjustSize();

    StandardInfoRahmen = new QWidget(ClientRahmen);
    StandardInfoRahmen->setObjectName(QStringLiteral("StandardInfoRahmen"));
    StandardInfoRahmen->hide();
    Image1 = new QLabel(StandardInfoRahmen);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    Image1->setGeometry(px(60), px(180), 32, 32);
    TitelinfoLabel = new QLabel(StandardInfoRahmen);
    TitelinfoLabel->setGeometry(px(600), px(100), px(4872), px(252));
    LabelKurse = new Tickzahlfeld(StandardInfoRahmen);
    LabelKurse->setGeometry(px(600), px(420), px(1032), px(252));
    kursdescriptionlabel = new QLabel(StandardInfoRahmen);
    kursdescriptionlabel->move(px(1740), px(456) - 2);
    txtOrdner = new QLineEdit(StandardInfoRahmen);
    txtOrdner->setFrame(false);
    txtOrdner->setReadOnly(true);
    txtOrdner->setGeometry(px(600), px(720), px(4872), px(252));
    txtOrdner->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));

    txtOfflineWarnung = new QLabel(ClientRahmen);
    txtOfflineWarnung->setText(
        QStringLiteral("Achtung: Tai-Pan RT ist offline!\nEs werden keine Daten aufgezeichnet!\n"
                       "Automatische Neuverbindung von Tai-Pan RT deaktiviert!\n"));
    txtOfflineWarnung->setAlignment(Qt::AlignCenter);
    txtOfflineWarnung->setWordWrap(true);
    txtOfflineWarnung->setStyleSheet(
        QStringLiteral("QLabel { background-color: red; color: white; font-weight: bold; }"));
    txtOfflineWarnung->hide();

    StatusmeldungenRahmen = new QWidget(mitte_);
    LStatusmeldungen = new QTreeWidget(StatusmeldungenRahmen);
    LStatusmeldungen->setColumnCount(2);
    LStatusmeldungen->setHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Status-Meldung")});
    LStatusmeldungen->setRootIsDecorated(false);
    LStatusmeldungen->setUniformRowHeights(true);
    LStatusmeldungen->setSelectionMode(QAbstractItemView::SingleSelection);
    LStatusmeldungen->header()->setStretchLastSection(true);
    LStatusmeldungen->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
    connect(LStatusmeldungen, &QTreeWidget::itemDoubleClicked, this, &DIVO_Hauptfenster::LStatusmeldungen_DblClick);
    auto* statusLayout = new QVBoxLayout(StatusmeldungenRahmen);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(LStatusmeldungen);
}

// ---- Commands -------------------------------------------------------------------------

void DIVO_Hauptfenster::SetzeBefehle(const DIVO_Befehle& befehle) {
    befehle_ = befehle;
    aktualisiereBefehlszustand();
}

void DIVO_Hauptfenster::aktualisiereBefehlszustand() {
    auto setze = [this](int id, bool an) {
        if (QAction* a = Befehl(id)) a->setEnabled(an);
    };
    setze(1020, static_cast<bool>(befehle_.ZeigeTitelauswahl));
    setze(1021, static_cast<bool>(befehle_.ZeigeTitelverwaltung));
    setze(1022, static_cast<bool>(befehle_.OeffneDateninspektor));
    setze(1026, static_cast<bool>(befehle_.ZeigeMonitor));
    setze(1028, static_cast<bool>(befehle_.ZeigeEinstellungen));
    setze(1037, static_cast<bool>(befehle_.DatenpflegeAktiveTitel));
    setze(1040, static_cast<bool>(befehle_.DatenpflegeAktiveTitel));
    setze(1041, static_cast<bool>(befehle_.NewsSpeicherungEinstellen));
    setze(1042, static_cast<bool>(befehle_.ZeigeNewsBackfillStart));
    if (m_frmSysTray) {
        m_frmSysTray->EnableMenuItem(2, static_cast<bool>(befehle_.ZeigeTitelauswahl));
        m_frmSysTray->EnableMenuItem(3, static_cast<bool>(befehle_.ZeigeTitelverwaltung));
    }
}

QAction* DIVO_Hauptfenster::Befehl(int id) const {
    auto it = befehle_nachId_.find(id);
    return it == befehle_nachId_.end() ? nullptr : it->second;
}

void DIVO_Hauptfenster::BefehlAusfuehren(int id) {
    QAction* a = Befehl(id);
    if (!a || !a->isEnabled() || entladen_) return;
    auto lauf = [](const auto& f) {
        if (f) schritt([&] { f(); });
    };
    switch (id) {
        case 1020: ZeigeTitelauswahl(); break;
        case 1021: ExecuteVerwaltung(); break;
        case 1022: lauf(befehle_.OeffneDateninspektor); break;
        case 1023: ZeigeInfo(); break;
        case 1025: ZeigeHilfe(); break;
        case 1026:
            if (befehle_.ZeigeMonitor) schritt([&] { befehle_.ZeigeMonitor(a->isChecked()); });
            break;
        case 1027: LoescheStatusmeldungen(); break;
        case 1028: lauf(befehle_.ZeigeEinstellungen); break;
        case 1037:
        case 1040:
            if (befehle_.DatenpflegeAktiveTitel) schritt([&] { befehle_.DatenpflegeAktiveTitel(id == 1040); });
            break;
        case 1038: KomprimierteAnsichtSetzen(a->isChecked()); break;
        case 1039: ZeigeSpeicherordner(); break;
        case 1041: lauf(befehle_.NewsSpeicherungEinstellen); break;
        case 1042: lauf(befehle_.ZeigeNewsBackfillStart); break;
        default: break;
    }
}

namespace {
bool keineVerbindung() {
    if (M::RealtimeDaten) return false;
    ZeigeMeldung("Es besteht keine Verbindung zu Tai-Pan RT. Starten Sie Kelmoran VQX neu, um eine Verbindung "
                 "herzustellen.",
                 meldung::OK);
    return true;
}
}  // namespace

void DIVO_Hauptfenster::ExecuteVerwaltung() {
    if (!befehle_.ZeigeTitelverwaltung || keineVerbindung()) return;
    if (M::Titelsammlung.leer() &&
        ZeigeSystemMeldung("Es wurden noch keine Titel zur Aufzeichnung ausgewählt ('Titelauswahl'). Dennoch jetzt "
                           "die Titelverwaltung öffnen?",
                           meldung::JaNein) == meldung::ErgebnisNein)
        return;
    schritt([&] { befehle_.ZeigeTitelverwaltung(); });
    ereignisse().einmal();
    // Saved once the dialog has closed, whatever happened in it: what the
    // user changed is in the titles either way.
    schritt([] { M::SpeichereTitelliste(); });
}

void DIVO_Hauptfenster::ZeigeTitelauswahl() {
    if (!befehle_.ZeigeTitelauswahl || keineVerbindung()) return;
    schritt([&] { befehle_.ZeigeTitelauswahl(); });
    ereignisse().einmal();
    schritt([] { M::SpeichereTitelliste(); });
    TitelInfoAktualisieren(false);
}

void DIVO_Hauptfenster::ZeigeSpeicherordner() {
    ZeigeMeldung("VQX-Dateien werden gespeichert in: \r\n" + M::Datenordner, meldung::OK);
}

void DIVO_Hauptfenster::ZeigeHilfe() {
    const std::string datei = mitTrenner(M::Programmordner.empty() ? programmOrdner() : M::Programmordner) +
                              "KelmoranVQX.CHM";
    schritt([&] {
        const bool ok = dateiExistiert(datei) &&
                        (OeffneHilfedatei ? OeffneHilfedatei(datei)
                                          : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(datei))));
        if (!ok) M::NeueStatusMeldung("Die Hilfedatei " + datei + " fehlt oder kann nicht geöffnet werden.");
    });
}

void DIVO_Hauptfenster::ZeigeInfo() {
    schritt([&] {
        frmKelmoranInfo info(this);
        info.exec();
    });
}

void DIVO_Hauptfenster::LoescheStatusmeldungen() {
    if (ZeigeMeldung("Sollen alle Status-Meldungen aus der Liste gelöscht werden? Sie finden die Meldungen danach "
                     "weiterhin in der Protokolldatei 'TaiPanRTLog.txt'.",
                     meldung::JaNein) == meldung::ErgebnisJa)
        LStatusmeldungen->clear();
}

// ---- Layout ---------------------------------------------------------------------------

bool DIVO_Hauptfenster::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == mitte_ && ereignis->type() == QEvent::Resize) Werkzeuge_Resize();
    return QMainWindow::eventFilter(objekt, ereignis);
}

void DIVO_Hauptfenster::Werkzeuge_Resize() {
    schritt([&] {
        const QRect frei = mitte_->rect();
        const Hauptlayout l = berechneHauptlayout(frei.left(), frei.top(), frei.left() + frei.width(),
                                                  frei.top() + frei.height(), static_cast<int>(standardhoehe_));
        ClientRahmen->setGeometry(frei.left(), frei.top(), frei.width(), l.infoHoehe);
        ClientRahmen_Resize();
        if (!l.statusSichtbar) {
            StatusmeldungenRahmen->hide();
        } else {
            StatusmeldungenRahmen->setGeometry(frei.left(), l.statusOben, frei.width(), l.statusHoehe);
            StatusmeldungenRahmen->show();
        }
    });
}

void DIVO_Hauptfenster::ClientRahmen_Resize() {
    const QRect innen = ClientRahmen->rect();
    txtOfflineWarnung->setGeometry(innen);
    StandardInfoRahmen->setGeometry(innen);
    const int breite = StandardInfoRahmen->width() - TitelinfoLabel->x() - px(100);
    if (breite > 0) TitelinfoLabel->resize(breite, TitelinfoLabel->height());
}

void DIVO_Hauptfenster::KomprimierteAnsichtSetzen(bool Modus) {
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
    // Always from the designed height, so switching twice changes nothing.
    standardhoehe_ = Modus ? volleHoehe_ - KompaktAbzugDIVO : volleHoehe_;
    Werkzeuge_Resize();
    schritt([&] { schreibe("Optionen", "KomprimierteAnsicht", Modus ? "-1" : "0"); });
}

// ---- Start-up -------------------------------------------------------------------------

void DIVO_Hauptfenster::SetzeStartinfo(const QString& text) { Startinfo->setText(text); }

void DIVO_Hauptfenster::BeendeStartanzeige(const std::string& datenordner) {
    FortschrittAnzeige->hide();
    Startinfo->hide();
    setEnabled(true);
    StandardInfoRahmen->show();
    txtOrdner->setText(QString::fromStdString("in " + datenordner));
    txtOrdner->setToolTip(QString::fromStdString(datenordner));
    txtOrdner->setCursorPosition(0);
}

void DIVO_Hauptfenster::TitelInfoAktualisieren(bool nurTickRate) {
    schritt([&] { logik_.TitelInfoAktualisieren(nurTickRate); });
}

frmSysTray* DIVO_Hauptfenster::SysTray() const { return m_frmSysTray.data(); }

void DIVO_Hauptfenster::InitSysTray() {
    schritt([&] {
        delete m_frmSysTray.data();
        m_frmSysTray = new frmSysTray(this);
        connect(m_frmSysTray, &frmSysTray::MenuClick, this, &DIVO_Hauptfenster::m_frmSysTray_MenuClick);
        connect(m_frmSysTray, &frmSysTray::SysTrayMouseDown, this, &DIVO_Hauptfenster::m_frmSysTray_SysTrayMouseDown);
        connect(m_frmSysTray, &frmSysTray::SysTrayMouseUp, this, &DIVO_Hauptfenster::m_frmSysTray_SysTrayMouseUp);
        m_frmSysTray->AddMenuItem(QStringLiteral("&Kelmoran VQX anzeigen"), QStringLiteral("Open"), true);
        m_frmSysTray->AddMenuItem(QStringLiteral("-"), QString());
        m_frmSysTray->AddMenuItem(QStringLiteral("&Titelauswahl..."), QStringLiteral("Titelauswahl"));
        m_frmSysTray->AddMenuItem(QStringLiteral("&Verwaltung..."), QStringLiteral("Verwaltung"));
        m_frmSysTray->AddMenuItem(QStringLiteral("-"), QString());
        m_frmSysTray->AddMenuItem(QStringLiteral("In Taskleiste &anzeigen"), QStringLiteral("ShowInTaskBar"));
        m_frmSysTray->AddMenuItem(QStringLiteral("-"), QString());
        m_frmSysTray->AddMenuItem(QStringLiteral("&Kelmoran VQX beenden"), QStringLiteral("Beenden"));
        m_frmSysTray->setToolTip(QString::fromUtf8(Titel));
        aktualisiereBefehlszustand();
    });
    schritt([&] {
        if (lese("Hauptfenster", "Taskbar", "").empty() &&
            ZeigeMeldung("Das Symbol von Kelmoran VQX wird im Infobereich der Taskleiste angezeigt. Mit rechtem "
                         "Mausklick auf das Symbol öffnen Sie dort das Auswahlmenü.\r\nSoll Kelmoran VQX auch als "
                         "Programm in der Taskleiste erscheinen?",
                         meldung::JaNein) == meldung::ErgebnisNein)
            schreibe("Hauptfenster", "Taskbar", "0");
    });
    if (zahlAmAnfang(lese("Hauptfenster", "Taskbar", "1")) != 0) {
        schritt([&] {
            taskleiste_ = true;
            schreibe("Hauptfenster", "Taskbar", "1");
            show();
            ereignisse().einmal();
            if (m_frmSysTray) m_frmSysTray->CheckMenuItem(TrayTaskleiste, true);
            showNormal();
            activateWindow();
        });
    } else if (zahlAmAnfang(lese("Hauptfenster", "Anzeigen", "1")) == 0) {
        schritt([&] { showMinimized(); });
    } else {
        schritt([&] {
            ereignisse().einmal();
            show();
            raise();
            activateWindow();
        });
    }
}

void DIVO_Hauptfenster::m_frmSysTray_MenuClick(int, const QString& sKey) {
    if (entladen_) return;
    schritt([&] {
        if (sKey == QLatin1String("Open")) {
            showNormal();
            show();
            activateWindow();
            raise();
        } else if (sKey == QLatin1String("Titelauswahl")) {
            BefehlAusfuehren(1020);
        } else if (sKey == QLatin1String("Verwaltung")) {
            BefehlAusfuehren(1021);
        } else if (sKey == QLatin1String("ShowInTaskBar")) {
            if (m_frmSysTray && !m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste)) {
                taskleiste_ = true;
                m_frmSysTray->CheckMenuItem(TrayTaskleiste, true);
                showNormal();
                show();
                activateWindow();
            } else {
                taskleiste_ = false;
                if (m_frmSysTray) m_frmSysTray->CheckMenuItem(TrayTaskleiste, false);
                ZeigeMeldung("Die Änderung dieser Einstellung wird erst nach Neustart des Programms wirksam.");
            }
        } else if (sKey == QLatin1String("Beenden")) {
            if (M::KeineBeendenFrage || ZeigeMeldung("Möchten Sie " + windowTitle().toStdString() + " beenden?",
                                                     meldung::JaNein) != meldung::ErgebnisNein)
                Entlade();
        }
    });
}

void DIVO_Hauptfenster::m_frmSysTray_SysTrayMouseDown(int eButton) {
    if (eButton == 2 && m_frmSysTray) schritt([&] { m_frmSysTray->ShowMenu(); });
}

void DIVO_Hauptfenster::m_frmSysTray_SysTrayMouseUp(int eButton) {
    if (eButton != 1 || entladen_) return;
    schritt([&] {
        show();
        showNormal();
        raise();
        activateWindow();
    });
}

// ---- Timers and status list -----------------------------------------------------------

void DIVO_Hauptfenster::AnzeigeRefresh_Timer() {
    const QString tag = QString::fromStdString(tickzahlText(tickzaehler_));
    if (tag == angezeigteKurse_) return;
    angezeigteKurse_ = tag;
    LabelKurse->zeichne(tag);
}

void DIVO_Hauptfenster::LStatusmeldungen_DblClick() {
    schritt([&] {
        QTreeWidgetItem* zeile = LStatusmeldungen->currentItem();
        if (!zeile || !zeile->isSelected()) return;
        ZeigeMeldung((zeile->text(0) + QStringLiteral(": ") + zeile->text(1)).toStdString(), meldung::OK);
    });
}

// ---- Minimising, closing, unloading ---------------------------------------------------

void DIVO_Hauptfenster::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || entladen_) return;
    if (windowState() & Qt::WindowMinimized) {
        // Into the notification area only when there is an icon to come back by.
        const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
        if (!haken && m_frmSysTray && m_frmSysTray->SymbolVorhanden()) {
            taskleiste_ = false;
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) hide();
            });
        }
    } else if (isHidden()) {
        show();
    }
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
}

void DIVO_Hauptfenster::closeEvent(QCloseEvent* e) {
    if (entladen_) {
        e->accept();
        return;
    }
    // A close that reaches here came through the frame: code unloads with Entlade.
    if (M::NewsBackfillLaeuft()) {
        ZeigeMeldung("Es läuft gerade ein News-Backfill. Dieser muss beendet werden, bevor Sie VQX für Tai-Pan RT "
                     "beenden können.",
                     meldung::OK);
        e->ignore();
        return;
    }
    if (!M::KeineBeendenFrage && ZeigeMeldung("Möchten Sie " + windowTitle().toStdString() + " beenden?",
                                              meldung::JaNein) == meldung::ErgebnisNein) {
        e->ignore();
        return;
    }
    e->accept();
    Form_Unload();
}

void DIVO_Hauptfenster::Entlade() { Form_Unload(); }

void DIVO_Hauptfenster::Form_Unload() {
    if (entladen_) return;
    entladen_ = true;
    for (QTimer* t : {DatenCacheTimer, AnzeigeRefresh, TickzaehlerTimer, TickIndexZeitgeber, UhrZeitgeber,
                      DatenpflegeZeitgeber})
        t->stop();
    // The cache first, then the server: what was received reaches the files
    // even when the server is gone.
    schritt([] { M::BeendeAufzeichnung(); });
    if (M::DIVOAnwendung) schritt([] { M::DIVOAnwendung->Beenden(); });
    if (M::NewsObjekt) schritt([] { M::NewsObjekt->Beende(); });
    schritt([] { M::BeendeTickIndizes(); });
    M::Katalogsammlung.clear();
    schritt([] { M::SpeichereLetztenEmpfang(); });
    M::NeueStatusMeldung("VQX beendet");
    const bool haken = m_frmSysTray && m_frmSysTray->IsCheckedMenuItem(TrayTaskleiste);
    taskleiste_ = false;
    schritt([&] { schreibe("Hauptfenster", "Taskbar", haken ? "-1" : "0"); });
    schritt([&] { schreibe("Hauptfenster", "Anzeigen", isVisible() && !isMinimized() ? "-1" : "0"); });
    if (m_frmSysTray) {
        delete m_frmSysTray.data();
        m_frmSysTray = nullptr;
    }
    schritt([&] { IBModul::SpeichereFensterzustand(this, Platzsektion); });
    hide();
    if (Programmende) schritt([&] { Programmende(); });
}

}  // namespace vqx
