/*
 * Builds a dialog of six pages for one title and moves its contents as a single Eingaben value:
 * Eingabe() reads the controls, Zeige() writes them, and the Titeleingabe functions do the judging
 * and converting. The main buttons collect the entries, call a rule function and then show its
 * outcome or the page and field it names. Checked fields are watched by an event filter that tests
 * them when the focus leaves. Tag carries the result: it is set before exec(), replaced by the
 * resulting WKN on OK and cleared on cancelling. Both ways out only hide the dialog, so the caller
 * can still read Tag afterwards.
 */
#include "dde/fenster/frmDDETitelEinstellen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "dde/fenster/frmIBAssistent.h"
#include "dde/fenster/frmStandardDDELink.h"
#include "dde/modul.h"
#include "dde/titelobjekt.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"

namespace vqx::dde {

namespace T = Titeleingabe;

namespace {

// Names a dynamic property that holds a T::Feldart as an int. The event filter and the leave check
// read it back to choose the rule, so a field given the filter needs this property too; without it
// the value would read as 0.
constexpr const char* TitelEinstellenFeldart = "titelfeldart";  // the focus check of a field

void titelEinstellenFehler(const std::exception& e) { ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e)); }

// The parent owns the field. A null or empty tipp sets no tooltip, and hoechstens 0 leaves the
// length limit of QLineEdit as it is.
QLineEdit* titelEinstellenFeld(QWidget* eltern, const char* tipp, int hoechstens = 0) {
    auto* f = new QLineEdit(eltern);
    if (tipp && *tipp) f->setToolTip(QString::fromUtf8(tipp));
    if (hoechstens > 0) f->setMaxLength(hoechstens);
    return f;
}

QPushButton* titelEinstellenPunkte(QWidget* eltern, const char* tipp) {
    auto* k = new QPushButton(QStringLiteral("..."), eltern);
    if (tipp && *tipp) k->setToolTip(QString::fromUtf8(tipp));
    // Push buttons in a QDialog are auto-default and would take the default role from OK when they
    // get the focus. Switched off, Enter still goes to OK.
    k->setAutoDefault(false);
    k->setFixedWidth(30);
    return k;
}

// A number field's up-down control: steps of 1 from 0 to `hoechstens`.
QWidget* titelEinstellenAufAb(QLineEdit* feld, int kleinstens, int hoechstens, QWidget* eltern) {
    // The lower bound is kleinstens, which differs by field: the delay goes down to 0, the check
    // interval to 1. The bounds hold for the arrows only; typed text is judged by the check on
    // leaving the field.
    auto* rahmen = new QWidget(eltern);
    auto* l = new QVBoxLayout(rahmen);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (int schritt : {1, -1}) {
        auto* k = new QToolButton(rahmen);
        k->setArrowType(schritt > 0 ? Qt::UpArrow : Qt::DownArrow);
        k->setFixedSize(18, 11);
        // A click on an arrow leaves the focus in the number field, so stepping does not set off
        // the check made on leaving it.
        k->setFocusPolicy(Qt::NoFocus);
        // The field is the context object of the connection, so the handler goes away with the
        // field whose pointer it holds.
        QObject::connect(k, &QToolButton::clicked, feld, [feld, schritt, kleinstens, hoechstens] {
            double wert = 0;
            // Text that is no number counts as the lower bound, and the step is added before
            // clamping. With bounds 1 and 32000, unreadable text becomes 2 on up and stays at 1 on
            // down; 32000 stays 32000 on up.
            if (!leseZahl(feld->text().toStdString(), wert)) wert = kleinstens;
            const int neu = std::clamp(static_cast<int>(rundeHalbGerade(wert)) + schritt, kleinstens, hoechstens);
            feld->setText(QString::number(neu));
        });
        l->addWidget(k);
    }
    return rahmen;
}

QString titelEinstellenText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The order of the steps counts: first all pages, then the connections, then the entries of a new
// title. Zeige() writes to controls on all six pages and ends by reading them all back, so it can
// run only when every one of them exists.
frmDDETitelEinstellen::frmDDETitelEinstellen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(Titel));
    namespace fb = formularbau;
    Karteikasten = new QTabWidget(this);

    // Page 0 "Benennung".
    auto* s0 = new QWidget;
    auto* g0 = new QGridLayout(s0);
    TitelName = titelEinstellenFeld(s0, "Name des Echtzeittitels", 130);
    TitelWKN = titelEinstellenFeld(s0, "Wertpapierkennung des Echtzeittitels", 68);
    TitelInfo = new QPlainTextEdit(s0);
    TitelInfo->setToolTip(QStringLiteral("Informationen über den Echtzeittitel"));
    TitelInfo->setFixedHeight(70);
    // Otherwise the Tab key would be typed into the description instead of moving on to the next
    // control.
    TitelInfo->setTabChangesFocus(true);
    DDEInitLink = titelEinstellenFeld(s0, "", 200);
    btnInitLinkAssi = titelEinstellenPunkte(s0, "");
    DuplizierenLabel = new QLabel(QStringLiteral("Duplizierter Titel! Name, WKN und Verbindungsinfos anpassen!"), s0);
    DuplizierenLabel->setStyleSheet(QStringLiteral("color: #800000;"));
    // Stays hidden for new and edited titles; ZeigeTitelEinstellungen shows it for a duplicate.
    DuplizierenLabel->hide();
    g0->addWidget(fb::beschriftung("&Name", TitelName, s0), 0, 0);
    g0->addWidget(TitelName, 0, 1, 1, 2);
    g0->addWidget(fb::beschriftung("&WKN", TitelWKN, s0), 1, 0);
    g0->addWidget(TitelWKN, 1, 1, 1, 2);
    g0->addWidget(fb::beschriftung("Be&schreibung", TitelInfo, s0), 2, 0, Qt::AlignTop);
    g0->addWidget(TitelInfo, 2, 1, 1, 2);
    g0->addWidget(fb::beschriftung("&Initialisierungskommando (für IB)", DDEInitLink, s0), 3, 0, 1, 3);
    g0->addWidget(DDEInitLink, 4, 0, 1, 2);
    g0->addWidget(btnInitLinkAssi, 4, 2);
    g0->addWidget(DuplizierenLabel, 5, 0, 1, 3);
    g0->setRowStretch(6, 1);
    g0->setColumnStretch(1, 1);
    // addTab takes ownership of the page, which was made without a parent. The order of the addTab
    // calls fixes the page numbers 0 to 5, and zeigeFehlerstelle uses such numbers as tab indexes,
    // so a page moved here would send failed checks to the wrong tab.
    Karteikasten->addTab(s0, QStringLiteral("&Benennung"));

    // Page 1 "Datum".
    auto* s1 = new QWidget;
    auto* g1 = new QGridLayout(s1);
    Label6 = new QLabel(QStringLiteral("Datum und Uhrzeit für die Kurse können der Systemzeit entnommen oder per DDE "
                                       "aufgezeichnet werden"),
                        s1);
    Label6->setWordWrap(true);
    optZeitaufzeichnung = new QComboBox(s1);
    // The index of the chosen item is passed on as Zeitquelle, 0 to 2. Changing the order of the
    // items changes what an entry means, and a further item needs a wider clamp in Zeige().
    optZeitaufzeichnung->addItems({QStringLiteral("Datum/Uhrzeit dem System entnehmen"),
                                   QStringLiteral("Datum und Uhrzeit per DDE aufzeichnen"),
                                   QStringLiteral("Nur Uhrzeit per DDE aufzeichnen")});
    optZeitaufzeichnung->setToolTip(QStringLiteral(
        "Gibt an, ob Datum/Uhrzeit per DDE aufgezeichnet oder aus dem System entnommen werden"));
    DDEDatumLink = titelEinstellenFeld(s1, "DDE-Verbindungsinformation für Datum/Uhrzeit");
    btnDatumBearbeiten =
        titelEinstellenPunkte(s1, "Öffnet den Dialog zum Einstellen der Datum-Verbindungsinformation");
    // Kept as a member because AbhaengigeSteuerelemente() changes its text with the chosen time
    // source.
    Datumlabel = fb::beschriftung("&Verbindungsinformation für Datum/Uhrzeit", DDEDatumLink, s1);
    DDEZeitLink = titelEinstellenFeld(
        s1, "DDE-Verbindungsinformation für Uhrzeit (falls diese nicht im Datum enthalten ist)");
    btnZeitBearbeiten =
        titelEinstellenPunkte(s1, "Öffnet den Dialog zum Einstellen der Uhrzeit-Verbindungsinformation");
    Verzögerung = titelEinstellenFeld(s1, "");
    Verzögerung->setFixedWidth(70);
    Verzögerung->setProperty(TitelEinstellenFeldart, int(T::Feldart::Verzoegerung));
    auto* verzoegerungZeile = new QHBoxLayout;
    verzoegerungZeile->addWidget(fb::beschriftung("Kurse &sind verzögert um ", Verzögerung, s1));
    verzoegerungZeile->addWidget(Verzögerung);
    verzoegerungZeile->addWidget(titelEinstellenAufAb(Verzögerung, 0, 32000, s1));
    verzoegerungZeile->addWidget(new QLabel(QStringLiteral("Sekunden"), s1));
    verzoegerungZeile->addStretch(1);
    g1->addWidget(Label6, 0, 0, 1, 2);
    g1->addWidget(optZeitaufzeichnung, 1, 0, 1, 2);
    g1->addWidget(Datumlabel, 2, 0, 1, 2);
    g1->addWidget(DDEDatumLink, 3, 0);
    g1->addWidget(btnDatumBearbeiten, 3, 1);
    g1->addWidget(fb::beschriftung("Verbindungsinformation für &Uhrzeit  (optional)", DDEZeitLink, s1), 4, 0, 1, 2);
    g1->addWidget(DDEZeitLink, 5, 0);
    g1->addWidget(btnZeitBearbeiten, 5, 1);
    g1->addLayout(verzoegerungZeile, 6, 0, 1, 2);
    g1->setRowStretch(7, 1);
    Karteikasten->addTab(s1, QStringLiteral("&Datum"));

    // Page 2 "Kurse".
    auto* s2 = new QWidget;
    auto* g2 = new QGridLayout(s2);
    DDECloseLink = titelEinstellenFeld(
        s2, "DDE-Verbindungsinformation für Close (Schaltfläche rechts öffnet Dialog zum Einstellen)");
    btnCloseBearbeiten =
        titelEinstellenPunkte(s2, "Öffnet den Dialog zum Einstellen der Close-Verbindungsinformation");
    OptUseVolume = fb::schalter("&Umsätze aufzeichnen",
                                "Gibt an, ob für den Titel auch Umsätze aufgezeichnet werden sollen", s2);
    DDEVolumeLink = titelEinstellenFeld(
        s2, "DDE-Verbindungsinformation für Umsätze (Schaltfläche rechts öffnet Dialog zum Einstellen)");
    btnVolumeBearbeiten =
        titelEinstellenPunkte(s2, "Öffnet den Dialog zum Einstellen der Umsatz-Verbindungsinformation");
    OptGesamtUmsatz = fb::schalter("&Differenz bilden (sinnvoll für Gesamtumsätze)",
                                   "Gibt an, ob bei den Umsätzen die Differenz zum letzten Wert aufgezeichnet werden soll",
                                   s2);
    OptNullUmsätze = fb::schalter("Kurse &ohne Umsatz aufzeichnen",
                                  "Gibt an, ob Kurse aufgezeichnet werden sollen, bei denen kein Umsatz vorliegt", s2);
    // A starting state only: Zeige() sets the box from NullUmsaetze at the end of the constructor
    // and again when a title is loaded.
    OptNullUmsätze->setChecked(true);
    g2->addWidget(fb::beschriftung("&Verbindungsinformation für Close-Kurse", DDECloseLink, s2), 0, 0, 1, 2);
    g2->addWidget(DDECloseLink, 1, 0);
    g2->addWidget(btnCloseBearbeiten, 1, 1);
    g2->addWidget(OptUseVolume, 2, 0, 1, 2);
    g2->addWidget(fb::beschriftung("Verbindungs&information für Umsätze", DDEVolumeLink, s2), 3, 0, 1, 2);
    g2->addWidget(DDEVolumeLink, 4, 0);
    g2->addWidget(btnVolumeBearbeiten, 4, 1);
    g2->addWidget(OptGesamtUmsatz, 5, 0, 1, 2);
    g2->addWidget(OptNullUmsätze, 6, 0, 1, 2);
    g2->setRowStretch(7, 1);
    Karteikasten->addTab(s2, QStringLiteral("&Kurse"));

    // Page 3 "Format".
    auto* s3 = new QWidget;
    auto* g3 = new QGridLayout(s3);
    auto* Label4 = new QLabel(QStringLiteral(
        "Wenn die DDE-Quelle feste Zahlen- oder Datumsformate verwendet, können Sie diese unten angeben. Wenn Sie "
        "hier nichts angeben, werden Trennzeichen gemäß den Windows-Ländereinstellungen erwartet"),
                              s3);
    Label4->setWordWrap(true);
    g3->addWidget(Label4, 0, 0, 1, 4);
    const char* trennerText[] = {"De&zimal", "Tau&sender", "Dat&um", "Z&eit"};
    const char* trennerTipp[] = {"Dezimalzeichen", "Tausender-Trennzeichen", "Datum-Trennzeichen", "Zeit-Trennzeichen"};
    // One index ties label, tooltip and field together and is also the index in
    // Eingaben::Trennzeichen, so the two text arrays must keep that order. Row 0 holds the
    // explanation, hence 1 + i.
    for (int i = 0; i < 4; ++i) {
        Trennzeichen[i] = titelEinstellenFeld(s3, trennerTipp[i]);
        QFont f = Trennzeichen[i]->font();
        f.setBold(true);
        Trennzeichen[i]->setFont(f);
        Trennzeichen[i]->setFixedWidth(40);
        Trennzeichen[i]->setProperty(TitelEinstellenFeldart, int(T::Feldart::Trennzeichen));
        g3->addWidget(fb::beschriftung(trennerText[i], Trennzeichen[i], s3), 1 + i, 0);
        g3->addWidget(Trennzeichen[i], 1 + i, 1);
    }
    g3->setColumnStretch(3, 1);
    g3->setRowStretch(5, 1);
    Karteikasten->addTab(s3, QStringLiteral("&Format"));

    // Page 4 "Aktualisierung".
    auto* s4 = new QWidget;
    auto* v4 = new QVBoxLayout(s4);
    auto* methode = new QGroupBox(QStringLiteral("&Methode"), s4);
    auto* gm = new QGridLayout(methode);
    auto* methodeText = new QLabel(QStringLiteral("Eine Aktualisierung der Daten kann wahlweise bei jeder Änderung "
                                                  "oder in festen Zeitabständen erfolgen."),
                                   methode);
    methodeText->setWordWrap(true);
    AktualMethode = new QComboBox(methode);
    // The index is the stored method: 0 updates on a reported change, 1 checks at fixed intervals.
    AktualMethode->addItems({QStringLiteral("Bei gemeldeter Änderung aktualisieren"),
                             QStringLiteral("In festen Abständen prüfen und aktualisieren")});
    AktualMethode->setToolTip(QStringLiteral(
        "Gibt an, ob die Aktualisierung bei jeder Änderung oder in festen Abständen erfolgen soll"));
    PrüfIntervall = titelEinstellenFeld(
        methode, "Gibt an, in welchen Abständen die Daten geprüft und gegebenenfalls aktualisiert werden sollen");
    PrüfIntervall->setFixedWidth(70);
    PrüfIntervall->setProperty(TitelEinstellenFeldart, int(T::Feldart::Pruefintervall));
    auto* intervallZeile = new QHBoxLayout;
    intervallZeile->addWidget(fb::beschriftung("&Prüfe alle", PrüfIntervall, methode));
    intervallZeile->addWidget(PrüfIntervall);
    // The arrows stop at 1 here, so they cannot produce an interval of zero seconds.
    intervallZeile->addWidget(titelEinstellenAufAb(PrüfIntervall, 1, 32000, methode));
    intervallZeile->addWidget(new QLabel(QStringLiteral("Sekunden"), methode));
    intervallZeile->addStretch(1);
    gm->addWidget(methodeText, 0, 0);
    gm->addWidget(AktualMethode, 1, 0);
    gm->addLayout(intervallZeile, 2, 0);
    auto* arbeitszeit = new QGroupBox(QStringLiteral("Arbeitszeit"), s4);
    auto* ga = new QGridLayout(arbeitszeit);
    auto* arbeitszeitText = new QLabel(
        QStringLiteral("Falls nötig, können Sie die Arbeitszeiten für die Aktualisierung einschränken."), arbeitszeit);
    arbeitszeitText->setWordWrap(true);
    ga->addWidget(arbeitszeitText, 0, 0, 1, 4);
    const char* zeitText[] = {"&Start", "&Ende"};
    const char* zeitTipp[] = {"Gibt an, ab welcher Uhrzeit Aktualisierungen stattfinden sollen",
                              "Gibt an, bis zu welcher Uhrzeit Aktualisierungen stattfinden sollen"};
    for (int i = 0; i < 2; ++i) {
        Arbeitszeit[i] = fb::uhrzeitwahl(arbeitszeit);
        Arbeitszeit[i]->setToolTip(QString::fromUtf8(zeitTipp[i]));
        // Label and field take two columns for each time: the start goes to columns 0 and 1, the
        // end to columns 2 and 3.
        ga->addWidget(fb::beschriftung(zeitText[i], Arbeitszeit[i], arbeitszeit), 1, 2 * i);
        ga->addWidget(Arbeitszeit[i], 1, 2 * i + 1);
    }
    v4->addWidget(methode);
    v4->addWidget(arbeitszeit);
    v4->addStretch(1);
    Karteikasten->addTab(s4, QStringLiteral("&Aktualisierung"));

    // Page 5 "Gültigkeit".
    auto* s5 = new QWidget;
    auto* v5 = new QVBoxLayout(s5);
    auto* gueltigText = new QLabel(QStringLiteral("Hier können Sie festlegen, in welchem Wertebereich die empfangenen "
                                                  "Daten liegen (ungültige Daten werden gefiltert)"),
                                   s5);
    gueltigText->setWordWrap(true);
    v5->addWidget(gueltigText);
    // Creates the limit field for slot i and returns it, so that it can be made and given to its
    // label in one expression. The slot is filled only by this call, so each label line must come
    // before the addWidget line that reads the same slot.
    const auto grenzfeld = [&](int i, const char* tipp) {
        Gültigkeitsgrenze[i] = titelEinstellenFeld(s5, tipp);
        Gültigkeitsgrenze[i]->setProperty(TitelEinstellenFeldart, int(T::Feldart::Grenze));
        return Gültigkeitsgrenze[i];
    };
    auto* kurse = new QGroupBox(QStringLiteral("Gültiger Bereich für Close-Kurse"), s5);
    auto* gk = new QGridLayout(kurse);
    gk->addWidget(fb::beschriftung("&Niedrigster zulässiger Wert", grenzfeld(0, "Niedrigster zulässiger Wert für Close-Kurse"), kurse), 0, 0);
    gk->addWidget(Gültigkeitsgrenze[0], 0, 1);
    gk->addWidget(fb::beschriftung("&Größter zulässiger Wert", grenzfeld(1, "Größter zulässiger Wert für Close-Kurse"), kurse), 1, 0);
    gk->addWidget(Gültigkeitsgrenze[1], 1, 1);
    // Slots follow Eingaben::Grenze, not the place on the page: the change per tick is slot 4 but
    // stands with the close prices, while slots 2 and 3 belong to the volumes below.
    gk->addWidget(fb::beschriftung("&Max. Wertänderung pro Tick", grenzfeld(4, ""), kurse), 2, 0);
    gk->addWidget(Gültigkeitsgrenze[4], 2, 1);
    gk->addWidget(new QLabel(QStringLiteral("Prozent"), kurse), 2, 2);
    auto* umsaetze = new QGroupBox(QStringLiteral("Gültiger Bereich für Umsätze"), s5);
    auto* gu = new QGridLayout(umsaetze);
    gu->addWidget(fb::beschriftung("Niedrigster &zulässiger Wert", grenzfeld(2, "Niedrigster zulässiger Wert für Umsätze"), umsaetze), 0, 0);
    gu->addWidget(Gültigkeitsgrenze[2], 0, 1);
    gu->addWidget(fb::beschriftung("Größter zulässiger &Wert", grenzfeld(3, "Größter zulässiger Wert für Umsätze"), umsaetze), 1, 0);
    gu->addWidget(Gültigkeitsgrenze[3], 1, 1);
    v5->addWidget(kurse);
    v5->addWidget(umsaetze);
    v5->addStretch(1);
    Karteikasten->addTab(s5, QStringLiteral("&Gültigkeit"));

    btnTesten = new QPushButton(QStringLiteral("Alles &testen"), this);
    btnTesten->setToolTip(QStringLiteral(
        "Testet alle Angaben auf Gültigkeit und prüft, ob die DDE-Verbindung hergestellt werden kann"));
    btnTesten->setAutoDefault(false);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setAutoDefault(false);
    Okay = new QPushButton(QStringLiteral("OK"), this);
    // The default button, pressed by Enter from the single-line fields. The other push buttons
    // have auto-default off so that none of them takes this role.
    Okay->setDefault(true);
    btnHilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    btnHilfe->setAutoDefault(false);
    auto* aussen = new QVBoxLayout(this);
    aussen->addWidget(Karteikasten);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(btnTesten);
    knoepfe->addStretch(1);
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(btnHilfe);
    aussen->addLayout(knoepfe);
    setMinimumWidth(600);  // all six tabs in view

    // Every field with a check, and the fields whose text is selected on entry.
    for (QLineEdit* f : {Verzögerung, PrüfIntervall, Trennzeichen[0], Trennzeichen[1], Trennzeichen[2],
                         Trennzeichen[3], Gültigkeitsgrenze[0], Gültigkeitsgrenze[1], Gültigkeitsgrenze[2],
                         Gültigkeitsgrenze[3], Gültigkeitsgrenze[4]})
        f->installEventFilter(this);
    connect(TitelInfo, &QPlainTextEdit::textChanged, this, [this] {
        // At most 250 characters, as the title list stores them.
        const QString t = TitelInfo->toPlainText();
        // setPlainText emits textChanged again and so calls this handler once more. It ends there,
        // because the cut text is no longer over the limit: 300 pasted characters are cut to 250,
        // and the second call changes nothing.
        if (t.size() > 250) TitelInfo->setPlainText(t.left(250));
    });

    // The time source, the update method and the volume switch are the choices that enable or
    // disable other controls; each change works out the whole set anew.
    connect(optZeitaufzeichnung, &QComboBox::currentIndexChanged, this, [this] { AbhaengigeSteuerelemente(); });
    connect(AktualMethode, &QComboBox::currentIndexChanged, this, [this] { AbhaengigeSteuerelemente(); });
    connect(OptUseVolume, &QCheckBox::toggled, this, [this] { AbhaengigeSteuerelemente(); });
    connect(btnCloseBearbeiten, &QPushButton::clicked, this, [this] { BearbeiteLinkfeld(DDECloseLink); });
    connect(btnVolumeBearbeiten, &QPushButton::clicked, this, [this] { BearbeiteLinkfeld(DDEVolumeLink); });
    connect(btnDatumBearbeiten, &QPushButton::clicked, this, [this] { BearbeiteLinkfeld(DDEDatumLink); });
    connect(btnZeitBearbeiten, &QPushButton::clicked, this, [this] { BearbeiteLinkfeld(DDEZeitLink); });
    connect(btnInitLinkAssi, &QPushButton::clicked, this, [this] { btnInitLinkAssi_Click(); });
    connect(btnTesten, &QPushButton::clicked, this, [this] { btnTesten_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(btnHilfe, &QPushButton::clicked, this,
            [] { ZeigeHilfedatei(Hauptmodul::Programmordner, [](const std::string&) {}); });

    // Load: a new title's entries.
    schritt([&] { Zeige(T::NeueEingaben()); });
}

// ---- Entries -----------------------------------------------------------------------------

T::Eingaben frmDDETitelEinstellen::Eingabe() const {
    // Takes the entries as they stand, without checking them. Numbers stay text, so reading them
    // and testing their range is left to the Titeleingabe functions. Disabled controls are read as
    // well, which keeps their text when a choice is switched off and on again.
    T::Eingaben e;
    e.TitelName = TitelName->text().toStdString();
    e.TitelWKN = TitelWKN->text().toStdString();
    e.TitelInfo = TitelInfo->toPlainText().toStdString();
    e.InitLink = DDEInitLink->text().toStdString();
    e.Zeitquelle = optZeitaufzeichnung->currentIndex();
    e.DatumLink = DDEDatumLink->text().toStdString();
    e.ZeitLink = DDEZeitLink->text().toStdString();
    e.Verzoegerung = Verzögerung->text().toStdString();
    e.CloseLink = DDECloseLink->text().toStdString();
    e.VolumeLink = DDEVolumeLink->text().toStdString();
    e.UseVolume = OptUseVolume->isChecked();
    e.GesamtUmsatz = OptGesamtUmsatz->isChecked();
    e.NullUmsaetze = OptNullUmsätze->isChecked();
    for (int i = 0; i < 4; ++i) e.Trennzeichen[i] = Trennzeichen[i]->text().toStdString();
    e.AktualMethode = AktualMethode->currentIndex();
    e.Pruefintervall = PrüfIntervall->text().toStdString();
    // The working hours leave as numbers through alsOle, and Zeige() turns them back with
    // alsQTime; the two conversions must stay a pair.
    e.Startzeit = formularbau::alsOle(Arbeitszeit[0]->time());
    e.Endzeit = formularbau::alsOle(Arbeitszeit[1]->time());
    for (int i = 0; i < 5; ++i) e.Grenze[i] = Gültigkeitsgrenze[i]->text().toStdString();
    return e;
}

// The reverse of Eingabe(): a field added to one must be added to the other, or its entry is lost
// when the assistant reads the entries and shows them again.
void frmDDETitelEinstellen::Zeige(const T::Eingaben& e) {
    TitelName->setText(titelEinstellenText(e.TitelName));
    TitelWKN->setText(titelEinstellenText(e.TitelWKN));
    TitelInfo->setPlainText(titelEinstellenText(e.TitelInfo));
    DDEInitLink->setText(titelEinstellenText(e.InitLink));
    // An index without an item would leave the box with no choice, so values outside the list go
    // to the nearest end: 5 becomes 2 and -1 becomes 0.
    optZeitaufzeichnung->setCurrentIndex(std::clamp(e.Zeitquelle, 0, 2));
    DDEDatumLink->setText(titelEinstellenText(e.DatumLink));
    DDEZeitLink->setText(titelEinstellenText(e.ZeitLink));
    Verzögerung->setText(titelEinstellenText(e.Verzoegerung));
    DDECloseLink->setText(titelEinstellenText(e.CloseLink));
    DDEVolumeLink->setText(titelEinstellenText(e.VolumeLink));
    OptUseVolume->setChecked(e.UseVolume);
    OptGesamtUmsatz->setChecked(e.GesamtUmsatz);
    OptNullUmsätze->setChecked(e.NullUmsaetze);
    for (int i = 0; i < 4; ++i) Trennzeichen[i]->setText(titelEinstellenText(e.Trennzeichen[i]));
    // Every value but 0 counts as checking at intervals, so both 1 and 7 select the second item.
    AktualMethode->setCurrentIndex(e.AktualMethode == 0 ? 0 : 1);
    PrüfIntervall->setText(titelEinstellenText(e.Pruefintervall));
    Arbeitszeit[0]->setTime(formularbau::alsQTime(e.Startzeit));
    Arbeitszeit[1]->setTime(formularbau::alsQTime(e.Endzeit));
    for (int i = 0; i < 5; ++i) Gültigkeitsgrenze[i]->setText(titelEinstellenText(e.Grenze[i]));
    // The change signals are not enough here. They come only when a value differs from the one
    // shown, and those sent during the filling saw a mix of old and new entries. This call works
    // on the complete set.
    AbhaengigeSteuerelemente();
}

void frmDDETitelEinstellen::AbhaengigeSteuerelemente() {
    // The rules decide from all entries at once and the form only applies the answer. Enabling
    // controls and changing a label alters no entry, so running this from the change signals
    // cannot start a loop.
    const T::Freigaben f = T::Abhaengige(Eingabe());
    DDEDatumLink->setEnabled(f.DatumLink);
    btnDatumBearbeiten->setEnabled(f.DatumLink);
    DDEZeitLink->setEnabled(f.ZeitLink);
    btnZeitBearbeiten->setEnabled(f.ZeitLink);
    Datumlabel->setText(titelEinstellenText(f.Datumlabel));
    // The volume link, its button and the two volume options share one flag and go on and off
    // together.
    for (QWidget* w : {static_cast<QWidget*>(DDEVolumeLink), static_cast<QWidget*>(btnVolumeBearbeiten),
                       static_cast<QWidget*>(OptGesamtUmsatz), static_cast<QWidget*>(OptNullUmsätze)})
        w->setEnabled(f.VolumeLink);
    PrüfIntervall->setEnabled(f.Pruefintervall);
}

void frmDDETitelEinstellen::SetzeEinstellungen(const clDDETitelObjekt& t) {
    try {
        // The title is converted before the first control is touched, so an exception from the
        // conversion leaves the dialog showing what it showed before.
        Zeige(T::SetzeEinstellungen(t));
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
}

void frmDDETitelEinstellen::ÜbertrageTitelEinstellungen(clDDETitelObjekt& t) {
    try {
        // Writes straight into the caller's title. A failure ends in a message and is not passed
        // on as an exception.
        T::UebertrageTitelEinstellungen(Eingabe(), t);
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
}

bool frmDDETitelEinstellen::CheckeDDEInfos() {
    try {
        const T::Befund b = T::CheckeDDEInfos(Eingabe());
        // A warning does not depend on the result: it is shown even when the checks pass, and
        // before the error message when they fail.
        if (!b.warnung.empty()) ZeigeSystemMeldung(b.warnung);
        if (b.gut) return true;
        ZeigeSystemMeldung(b.meldung);
        zeigeFehlerstelle(b.seite, b.fokus);
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
    // Reached after a failed check and after an exception alike, so true means that the checks ran
    // through and passed.
    return false;
}

void frmDDETitelEinstellen::zeigeFehlerstelle(int seite, T::Feld fokus) {
    // The page is turned first because a field on a page out of view cannot take the focus at
    // once. A number outside the tabs, such as -1, leaves the current page in front.
    if (seite >= 0 && seite < Karteikasten->count()) Karteikasten->setCurrentIndex(seite);
    QWidget* feld = nullptr;
    switch (fokus) {
        case T::Feld::Name: feld = TitelName; break;
        case T::Feld::WKN: feld = TitelWKN; break;
        case T::Feld::CloseLink: feld = DDECloseLink; break;
        case T::Feld::DatumLink: feld = DDEDatumLink; break;
        case T::Feld::ZeitLink: feld = DDEZeitLink; break;
        case T::Feld::VolumeLink: feld = DDEVolumeLink; break;
        // No field named: only the page changes and the focus is left alone.
        case T::Feld::Keins: break;
    }
    if (feld) feld->setFocus(Qt::OtherFocusReason);
}

// ---- Field checks ------------------------------------------------------------------------

bool frmDDETitelEinstellen::pruefeFeldBeimVerlassen(QLineEdit* feld) {
    // The message shown below can take the focus itself and bring the filter back here;
    // prueftFeld_ stops a second check while the first message is open. While the dialog is not
    // visible, every field passes.
    if (prueftFeld_ || !isVisible()) return true;
    // The property set in the constructor picks the rule, and an empty message means that the text
    // is accepted.
    const std::string meldung =
        T::PruefeFeld(static_cast<T::Feldart>(feld->property(TitelEinstellenFeldart).toInt()), feld->text().toStdString());
    if (meldung.empty()) return true;
    prueftFeld_ = true;
    ZeigeSystemMeldung(meldung);
    prueftFeld_ = false;
    // The focus stays in the field.
    QPointer<QLineEdit> zurueck(feld);
    // The focus is still on its way to the next control while FocusOut is handled, so taking it
    // back waits for the next turn of the event loop. The QPointer becomes null if the field is
    // destroyed by then, and with the dialog as context the call is dropped once the dialog is
    // gone.
    QTimer::singleShot(0, this, [zurueck] {
        if (zurueck) zurueck->setFocus(Qt::OtherFocusReason);
    });
    return false;
}

bool frmDDETitelEinstellen::eventFilter(QObject* objekt, QEvent* ereignis) {
    auto* feld = qobject_cast<QLineEdit*>(objekt);
    if (feld && ereignis->type() == QEvent::FocusOut) {
        // Only when the user moves on inside the dialog, not when a window or popup takes the focus.
        const auto grund = static_cast<QFocusEvent*>(ereignis)->reason();
        if (grund != Qt::ActiveWindowFocusReason && grund != Qt::PopupFocusReason) pruefeFeldBeimVerlassen(feld);
    } else if (feld && ereignis->type() == QEvent::FocusIn) {
        const auto art = static_cast<T::Feldart>(feld->property(TitelEinstellenFeldart).toInt());
        // Only the limits and the check interval are selected on entry, so typing replaces the old
        // number. The delay and the separators keep their cursor.
        if (art == T::Feldart::Grenze || art == T::Feldart::Pruefintervall) {
            QPointer<QLineEdit> f(feld);
            // The selection waits until the event is done, because a mouse click sets the cursor
            // after FocusIn and would undo it.
            QTimer::singleShot(0, this, [f] {
                if (f) f->selectAll();
            });
        }
    }
    // The filter only watches. Each event goes on to the base class, so the fields still handle
    // their own focus changes.
    return QDialog::eventFilter(objekt, ereignis);
}

// ---- Buttons -----------------------------------------------------------------------------

void frmDDETitelEinstellen::BearbeiteLinkfeld(QLineEdit* feld) {
    try {
        // The field changes only when BearbeiteLink returns; if it throws, setText is not reached
        // and the old link stays.
        feld->setText(QString::fromStdString(BearbeiteLink(feld->text().toStdString(), this)));
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
}

void frmDDETitelEinstellen::btnInitLinkAssi_Click() {
    try {
        const auto links = ErfrageTWSLinks(this);
        // No result from the assistant leaves all entries as they are.
        if (!links) return;
        // The assistant's values are laid over the current entries, not over an empty set, so
        // whatever SetzeTWSVorgaben leaves alone keeps what the user typed.
        T::Eingaben e = Eingabe();
        T::SetzeTWSVorgaben(e, *links);
        Zeige(e);
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
}

void frmDDETitelEinstellen::btnTesten_Click() {
    try {
        // The test gets the entries on screen and Tag, which tells it whether a new title (empty)
        // or an existing one is meant. Neither the controls' contents nor Tag change; after a
        // failure only the page and focus move.
        const T::Befund b = T::Linktest(Eingabe(), Tag.toStdString());
        if (!b.gut) zeigeFehlerstelle(b.seite, b.fokus);
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
}

void frmDDETitelEinstellen::Okay_Click() {
    try {
        // Tag still holds the WKN the dialog was opened with, while the entries hold the one now
        // typed. With Tag "A1" and "B2" in the field, the rules receive both and can tell a
        // renamed title from a new one.
        const T::OkErgebnis r = T::Okay(Eingabe(), Tag.toStdString());
        if (!r.fertig) {
            // The dialog stays open and Tag keeps its old value, so the next OK starts from the
            // same state.
            zeigeFehlerstelle(r.seite, r.fokus);
            return;
        }
        Tag = QString::fromStdString(r.wkn);
        // Hiding a dialog that runs in exec() ends its event loop. The caller then goes by Tag,
        // not by the result code of exec().
        hide();
    } catch (const std::exception& e) {
        titelEinstellenFehler(e);
    }
}

void frmDDETitelEinstellen::Abbruch_Click() {
    // An empty Tag is how the caller learns of the cancelling, so it must be cleared here even
    // when a title with a WKN was being edited.
    Tag.clear();
    hide();
}

// Escape ends in reject(). Without this override Tag would keep the edited title's WKN, and the
// caller would take Escape for OK. Unlike the close box, this way asks nothing.
void frmDDETitelEinstellen::reject() { Abbruch_Click(); }

void frmDDETitelEinstellen::closeEvent(QCloseEvent* ereignis) {
    // The close box asks; the program's end asks nothing.
    ereignis->ignore();
    // The tests run from left to right, so the question appears only when neither the application
    // nor the program is ending. Any answer but yes returns with the dialog still open.
    if (!QCoreApplication::closingDown() && !Beendet() &&
        ZeigeSystemMeldung("Einstellungen verwerfen?", meldung::JaNein) != meldung::ErgebnisJa)
        return;
    // As the close event has been ignored, this call is what takes the dialog off the screen, by
    // the same path as the cancel button.
    Abbruch_Click();
}

std::string ZeigeTitelEinstellungen(const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& titel,
                                    bool duplikat, QWidget* eltern) {
    // Lives on the stack for this one call; its controls and Tag stay readable after exec() until
    // the function returns.
    frmDDETitelEinstellen d(eltern);
    if (duplikat) d.setWindowTitle(QStringLiteral("Duplizierten Titel einstellen"));
    // Without a title the dialog keeps the entries for a new one that the constructor has put in.
    if (titel) d.SetzeEinstellungen(*titel);
    if (duplikat) d.DuplizierenLabel->show();
    // Must be set before exec(), since the link test and OK both read it. For a duplicate it is
    // empty, so the copy is treated as a new title although its fields are filled.
    d.Tag = QString::fromStdString(tag);
    d.exec();
    return d.Tag.toStdString();
}

}  // namespace vqx::dde
