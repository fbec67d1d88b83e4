#include "viewer/dialoge/dialoge.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <optional>

#include "platform/deutsch.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx {
namespace {

constexpr const char* Bereichsformat = "dd.MM.yyyy  HH:mm:ss";
constexpr const char* OkayTipp = "Schließt den Dialog und speichert alle Einstellungen ab";
constexpr const char* AbbruchTipp = "Schließt den Dialog und verwirft alle Angaben";
constexpr const char* Unterbrochen = " (während der Datenkorrektur wird der Datenstrom vorübergehend unterbrochen)?";

QString u(const char* s) { return QString::fromUtf8(s); }
QString u(const std::string& s) { return QString::fromStdString(s); }

QDateTimeEdit* zeitfeld(QWidget* parent, const char* format = Bereichsformat) {
    auto* f = new QDateTimeEdit(parent);
    f->setDisplayFormat(u(format));
    f->setCalendarPopup(true);
    f->setDateTime(alsQDateTime(oleJetzt()));
    return f;
}

bool istZahl(const QString& text, double* wert = nullptr) {
    double w = 0;
    if (!leseZahl(text.toStdString(), w)) return false;
    if (wert) *wert = w;
    return true;
}

}  // namespace

QDateTime alsQDateTime(double ole) {
    if (!oleGueltig(ole)) return {};  // a picker ignores it
    const double tage = std::floor(ole);
    auto ms = static_cast<std::int64_t>(std::llround((ole - tage) * 86400000.0));
    std::int64_t ganzeTage = static_cast<std::int64_t>(tage);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++ganzeTage;
    }
    const Datumsteile t = teileAusOle(static_cast<double>(ganzeTage));
    return QDateTime(QDate(t.jahr, t.monat, t.tag), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

double alsOle(const QDateTime& t) {
    const QDate d = t.date();
    return oleDatum(d.year(), d.month(), d.day()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

void Zeitwahl::setze(double ole) {
    // A damaged record's time is no date: the picker keeps what it shows.
    if (!oleGueltig(ole)) ole = feld_ ? alsOle(feld_->dateTime()) : oleJetzt();
    genau_ = ole;
    angezeigt_ = alsQDateTime(ole);
    if (feld_) feld_->setDateTime(angezeigt_);
}

double Zeitwahl::wert() const {
    if (!feld_) return genau_;
    const QDateTime jetzt = feld_->dateTime();
    return jetzt == angezeigt_ ? genau_ : alsOle(jetzt);
}

// ---- ViewerDialog ---------------------------------------------------------------------

ViewerDialog::ViewerDialog(QWidget* parent) : QDialog(parent) { setModal(true); }

void ViewerDialog::knoepfe(QBoxLayout* unten, const char* okayText, const char* okayTipp, const char* abbruchTipp,
                           bool hilfe) {
    auto* zeile = new QHBoxLayout;
    zeile->addStretch();
    Okay = new QPushButton(u(okayText), this);
    Okay->setDefault(true);
    if (okayTipp) Okay->setToolTip(u(okayTipp));
    Abbruch = new QPushButton(u("Abbrechen"), this);
    if (abbruchTipp) Abbruch->setToolTip(u(abbruchTipp));
    zeile->addWidget(Okay);
    zeile->addWidget(Abbruch);
    if (hilfe) {
        btnHilfe = new QPushButton(u("Hilfe"), this);
        btnHilfe->setAutoDefault(false);
        zeile->addWidget(btnHilfe);
    }
    unten->addLayout(zeile);
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
}

void ViewerDialog::Abbruch_Click() { schliesseMit(""); }

void ViewerDialog::schliesseMit(const std::string& tag) {
    Tag = tag;
    hide();
    done(tag.empty() ? QDialog::Rejected : QDialog::Accepted);
}

// ---- frmDatenkorrektur --------------------------------------------------------------------

frmDatenkorrektur::frmDatenkorrektur(QWidget* parent) : ViewerDialog(parent) {
    setWindowTitle(u("Daten korrigieren/adjustieren"));
    auto* haupt = new QVBoxLayout(this);
    auto* Frame1 = new QGroupBox(u("Korrektur"), this);
    auto* satz = new QHBoxLayout(Frame1);
    Label4[0] = new QLabel(u("alle"), Frame1);
    KorrekturPreisfeld = new QComboBox(Frame1);
    KorrekturPreisfeld->addItems({u("Kurse"), u("Umsätze"), u("Datum ersetzen")});
    Korrekturart = new QComboBox(Frame1);
    Korrekturart->addItems({u("multiplizieren"), u("dividieren"), u("addieren"), u("subtrahieren")});
    Label4[1] = new QLabel(u("&mit"), Frame1);
    Korrekturwert = new QLineEdit(u("1"), Frame1);
    Label4[1]->setBuddy(Korrekturwert);
    DatumErsetzen = new QDateEdit(Frame1);
    DatumErsetzen->setDisplayFormat(u("dd.MM.yyyy"));
    DatumErsetzen->setCalendarPopup(true);
    for (QWidget* w : std::initializer_list<QWidget*>{Label4[0], KorrekturPreisfeld, Korrekturart, Label4[1],
                                                       Korrekturwert, DatumErsetzen})
        satz->addWidget(w);
    haupt->addWidget(Frame1);

    auto* LoeschangabenFeld = new QGroupBox(u("Zeitbereich für Datenkorrektur"), this);
    auto* bereich = new QGridLayout(LoeschangabenFeld);
    bereich->addWidget(new QLabel(u("Datenkorrektur durchführen für alle Daten im Zeitbereich"), LoeschangabenFeld),
                       0, 0, 1, 2);
    static const char* const titel[] = {"&von", "&bis"};
    for (int i = 0; i < 2; ++i) {
        BereichsZeit[static_cast<std::size_t>(i)] = zeitfeld(LoeschangabenFeld);
        Bereich[static_cast<std::size_t>(i)] = Zeitwahl(BereichsZeit[static_cast<std::size_t>(i)]);
        auto* l = new QLabel(u(titel[i]), LoeschangabenFeld);
        l->setBuddy(BereichsZeit[static_cast<std::size_t>(i)]);
        bereich->addWidget(l, i + 1, 0);
        bereich->addWidget(BereichsZeit[static_cast<std::size_t>(i)], i + 1, 1);
    }
    haupt->addWidget(LoeschangabenFeld);
    auto* Label3 = new QLabel(
        u("Achtung: Vor dem Korrigieren von Daten sollten Sie Sicherungskopien der Daten erstellen!"), this);
    Label3->setWordWrap(true);
    haupt->addWidget(Label3);
    knoepfe(haupt, "Korrigieren", nullptr, nullptr);

    connect(Korrekturart, &QComboBox::activated, this, [this] { Korrekturart_Click(); });
    connect(KorrekturPreisfeld, &QComboBox::activated, this, [this] { KorrekturPreisfeld_Click(); });
    Korrekturart->setCurrentIndex(0);
    KorrekturPreisfeld->setCurrentIndex(0);
    Korrekturart_Click();
    KorrekturPreisfeld_Click();
}

void frmDatenkorrektur::Korrekturart_Click() {
    Label4[1]->setText(u(Korrekturart->currentIndex() == 1 ? "&durch" : "&mit"));
}

void frmDatenkorrektur::KorrekturPreisfeld_Click() {
    const bool datum = KorrekturPreisfeld->currentIndex() == 2;
    if (datum) {
        Label4[1]->setText(u("&durch"));
        Label4[1]->setBuddy(DatumErsetzen);
        DatumErsetzen->setDate(BereichsZeit[1]->date());
    } else {
        Label4[1]->setBuddy(Korrekturwert);
        Korrekturart_Click();
    }
    Korrekturart->setVisible(!datum);
    Korrekturwert->setVisible(!datum);
    DatumErsetzen->setVisible(datum);
}

void frmDatenkorrektur::Okay_Click() {
    std::string frage;
    if (KorrekturPreisfeld->currentIndex() == 2) {
        if (std::floor(Bereich[0].wert()) != std::floor(Bereich[1].wert()) &&
            ZeigeMeldung("Der gewählte Zeitbereich erstreckt sich über mehr als einen Tag. Sollen wirklich die Daten "
                         "mehrerer Tage das selbe Datum erhalten?",
                         meldung::JaNein) != meldung::ErgebnisJa)
            return;
        const QDate d = DatumErsetzen->date();
        frage = "Sollen alle Datumsangaben im angegebenen Bereich durch das Datum\r\n      " +
                datumText(oleDatum(d.year(), d.month(), d.day())) +
                "\r\nersetzt werden? Die Zeitangaben bleiben hierbei erhalten ";
    } else {
        double wert = 0;
        if (!istZahl(Korrekturwert->text(), &wert)) {
            ZeigeMeldung("Bitte geben Sie einen numerischen Korrekturwert an.", meldung::OK);
            Korrekturwert->setFocus();
            return;
        }
        if (wert == 0) {
            ZeigeMeldung("Korrekturen mit dem Wert 0 sind nicht zulässig bzw. nicht sinnvoll. Bitten geben Sie einen "
                         "Korrekturwert ungleich 0 an.",
                         meldung::OK);
            return;
        }
        static const char* const art[] = {"mit %1 multipliziert werden", "durch %1 dividiert werden",
                                           "mit %1 addiert werden", "mit %1 subtrahiert werden"};
        frage = "Sollen alle Daten im angegebenen Bereich wirklich " +
                u(art[std::clamp(Korrekturart->currentIndex(), 0, 3)]).arg(Korrekturwert->text()).toStdString();
    }
    if (ZeigeMeldung(frage + Unterbrochen, meldung::JaNein) == meldung::ErgebnisJa)
        schliesseMit(std::to_string(Korrekturart->currentIndex()));
    else
        Tag.clear();
}

// ---- frmDatenloeschen -------------------------------------------------------------------------

frmDatenloeschen::frmDatenloeschen(QWidget* parent) : ViewerDialog(parent) {
    setWindowTitle(u("Daten löschen"));
    auto* haupt = new QVBoxLayout(this);
    auto* Frame1 = new QGroupBox(u("Lösche"), this);
    auto* optionen = new QVBoxLayout(Frame1);
    static const char* const art[] = {" &Markierte Zeilen ", " Ä&ltere Daten", " &Einen bestimmten Zeitausschnitt",
                                      " &Ab der aktuellen Zeile (schnell)"};
    static const char* const feld[] = {"Löscht markierte Zeilen", "Löscht ältere Daten", "Löscht alle Daten im Bereich",
                                       "Daten ab aktueller Zeile löschen"};
    for (std::size_t i = 0; i < 4; ++i) {
        Loeschart[i] = new QRadioButton(u(art[i]), Frame1);
        optionen->addWidget(Loeschart[i]);
        connect(Loeschart[i], &QRadioButton::clicked, this, [this] { ButtonCheck(); });
        LoeschangabenFeld[i] = new QGroupBox(u(feld[i]), this);
    }
    auto text = [](QGroupBox* g, const char* t) {
        auto* l = new QLabel(u(t), g);
        l->setWordWrap(true);
        return l;
    };
    (new QVBoxLayout(LoeschangabenFeld[0]))->addWidget(text(LoeschangabenFeld[0], "Löscht alle im Dateninspektor markierten Zeilen"));
    {
        auto* g = new QGridLayout(LoeschangabenFeld[1]);
        Kursanzahl = new QLineEdit(u("50000"), LoeschangabenFeld[1]);
        auto* l = new QLabel(u("&Kursanzahl"), LoeschangabenFeld[1]);
        l->setBuddy(Kursanzahl);
        g->addWidget(l, 0, 0);
        g->addWidget(Kursanzahl, 0, 1);
        g->addWidget(text(LoeschangabenFeld[1], "Es werden soviele ältere Daten gelöscht wie nötig, daß die maximale "
                                                "Kursanzahl eingehalten wird"),
                     1, 0, 1, 2);
    }
    {
        auto* g = new QGridLayout(LoeschangabenFeld[2]);
        static const char* const titel[] = {"&von", "&bis"};
        for (int i = 0; i < 2; ++i) {
            BereichsZeit[static_cast<std::size_t>(i)] = zeitfeld(LoeschangabenFeld[2]);
            auto* l = new QLabel(u(titel[i]), LoeschangabenFeld[2]);
            l->setBuddy(BereichsZeit[static_cast<std::size_t>(i)]);
            g->addWidget(l, i, 0);
            g->addWidget(BereichsZeit[static_cast<std::size_t>(i)], i, 1);
        }
    }
    (new QVBoxLayout(LoeschangabenFeld[3]))
        ->addWidget(text(LoeschangabenFeld[3], "Löscht alle Daten ab der aktuellen, also gerade markierten Zeile "
                                               "(diese eingeschlossen). Das ist die schnellste Löschmethode."));
    auto* mitte = new QHBoxLayout;
    mitte->addWidget(Frame1);
    auto* felder = new QVBoxLayout;
    for (auto* g : LoeschangabenFeld) felder->addWidget(g);
    mitte->addLayout(felder);
    haupt->addLayout(mitte);
    auto* Label3 =
        new QLabel(u("Achtung: Vor dem Löschen von Daten sollten Sie Sicherungskopien der Daten erstellen!"), this);
    Label3->setWordWrap(true);
    haupt->addWidget(Label3);
    knoepfe(haupt, "Löschen", nullptr, nullptr);
    Loeschart[3]->setChecked(true);
    ButtonCheck();
}

void frmDatenloeschen::ButtonCheck() {
    for (std::size_t i = 0; i < 4; ++i) LoeschangabenFeld[i]->setVisible(Loeschart[i]->isChecked());
}

bool frmDatenloeschen::Kursanzahl_Validate() {
    double wert = 0;
    if (!istZahl(Kursanzahl->text(), &wert)) {
        ZeigeMeldung("Geben Sie bitte einen numerischen Wert für die Kursanzahl ein.", meldung::OK);
    } else if (wert < 0) {
        ZeigeMeldung("Die Kursanzahl größer oder gleich 0 sein.", meldung::OK);
    } else {
        return true;
    }
    Kursanzahl->setFocus();
    return false;
}

void frmDatenloeschen::Okay_Click() {
    int art = 3;
    for (int i = 0; i < 3; ++i)
        if (Loeschart[static_cast<std::size_t>(i)]->isChecked()) {
            art = i;
            break;
        }
    if (art == 1 && !Kursanzahl_Validate()) return;
    static const char* const frage[] = {
        "Sollen die markierten Zeilen wirklich gelöscht werden",
        "Sollen die überschüssigen Daten wirklich gelöscht werden",
        "Sollen die Daten im angegebenen Zeitbereich wirklich gelöscht werden",
        "Sollen alle Daten ab der aktuellen, in der Tabelle markierten Zeile gelöscht werden"};
    if (ZeigeMeldung(std::string(frage[art]) +
                         " (während des Löschvorgangs wird der Datenstrom vorübergehend unterbrochen)?",
                     meldung::JaNein) == meldung::ErgebnisJa)
        schliesseMit(std::to_string(art));
    else
        Tag.clear();
}

// ---- frmZeilenEinfuegen -------------------------------------------------------------------------

frmZeilenEinfuegen::frmZeilenEinfuegen(QWidget* parent) : ViewerDialog(parent) {
    setWindowTitle(u("Zeilen einfügen"));
    auto* haupt = new QVBoxLayout(this);
    auto* zeile = new QHBoxLayout;
    Zeilenanzahl = new QLineEdit(u("1"), this);
    auto* Label2 = new QLabel(u("&Anzahl"), this);
    Label2->setBuddy(Zeilenanzahl);
    zeile->addWidget(Label2);
    zeile->addWidget(Zeilenanzahl);
    haupt->addLayout(zeile);
    auto* rahmen = new QGroupBox(this);
    auto* optionen = new QVBoxLayout(rahmen);
    static const char* const wo[] = {" &Vor der aktuellen Zeile", " &Nach der aktuellen Zeile", " &Am Ende"};
    for (std::size_t i = 0; i < 3; ++i) {
        OptWoEinfuegen[i] = new QRadioButton(u(wo[i]), rahmen);
        optionen->addWidget(OptWoEinfuegen[i]);
    }
    OptWoEinfuegen[2]->setChecked(true);
    haupt->addWidget(rahmen);
    knoepfe(haupt, "OK", nullptr, nullptr);
    Zeilenanzahl->selectAll();
    Zeilenanzahl->setFocus();
}

bool frmZeilenEinfuegen::Zeilenanzahl_Validate() {
    double wert = 0;
    if (istZahl(Zeilenanzahl->text(), &wert) && wert >= 1 && wert <= 32000) return true;
    ZeigeMeldung("Geben Sie bitte einen Wert zwischen 1 und 32000 (Zeilen) ein.", meldung::OK);
    Zeilenanzahl->setFocus();
    return false;
}

void frmZeilenEinfuegen::Okay_Click() {
    if (!Zeilenanzahl_Validate()) return;
    if (ZeigeMeldung("Sollen " + Zeilenanzahl->text().toStdString() +
                         " Zeile(n) eingefügt werden (während dieses Vorgangs wird der Datenstrom unterbrochen)?",
                     meldung::JaNein) == meldung::ErgebnisJa)
        schliesseMit("OK");
}

// ---- frmDatenimport -------------------------------------------------------------------------------

frmDatenimport::frmDatenimport(QWidget* parent) : ViewerDialog(parent) {
    setWindowTitle(u("Daten importieren"));
    auto* haupt = new QVBoxLayout(this);
    static const char* const erklaerung[] = {
        "Der Datenimport verarbeitet VQX-Daten und tabellarische Daten im Textformat. Für das Textformat gilt: ",
        "1) Es ist jeweils eine Spalte für Datum, Uhrzeit, Kurs und Volumen erforderlich.",
        "2) Die Spalten werden durch einen Tabulator getrennt.",
        "3) Die Daten werden gemäß der Windows-Ländereinstellungen ausgewertet."};
    for (const char* t : erklaerung) {
        auto* l = new QLabel(u(t), this);
        l->setWordWrap(true);
        haupt->addWidget(l);
    }
    auto* rahmen = new QGroupBox(u("Optionen"), this);
    auto* optionen = new QVBoxLayout(rahmen);
    OptEndeAnhaengen = new QRadioButton(u(" Daten am &Ende anhängen"), rahmen);
    optAnfangeinfuegen = new QRadioButton(u(" Daten am &Anfang einfügen"), rahmen);
    optErsetzen = new QRadioButton(u(" Alle vorhandenen &Daten ersetzen"), rahmen);
    optZeitblockEinfuegen = new QRadioButton(u(" Daten als &Zeitblock einfügen"), rahmen);
    optZeitblockEinfuegen->setToolTip(
        u("Fügt die Daten gemäß ihrer Datum-/Zeitangabe in die vorhandenen Daten ein"));
    for (QRadioButton* b : {OptEndeAnhaengen, optAnfangeinfuegen, optErsetzen, optZeitblockEinfuegen}) {
        optionen->addWidget(b);
        b->installEventFilter(this);
    }
    OptEndeAnhaengen->setChecked(true);
    haupt->addWidget(rahmen);
    knoepfe(haupt, "OK", OkayTipp, AbbruchTipp);
}

bool frmDatenimport::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton*>(o)) {
        static_cast<QRadioButton*>(o)->setChecked(true);
        Okay_Click();
        return true;
    }
    return ViewerDialog::eventFilter(o, e);
}

void frmDatenimport::Okay_Click() {
    if (optErsetzen->isChecked() &&
        ZeigeMeldung("Dabei werden alle vorhandenen Daten des Titels gelöscht!", meldung::OKAbbrechen) !=
            meldung::ErgebnisOK)
        return;
    if (optZeitblockEinfuegen->isChecked() &&
        ZeigeSystemMeldung("Dabei bilden das erste und das letzte Datum der Importdaten den Zeitblock. Alle "
                           "vorhandenen Daten im Zeitblock werden beim Import gelöscht!",
                           meldung::OKAbbrechen) != meldung::ErgebnisOK)
        return;
    schliesseMit("OK");
}

// ---- frmSuchen ----------------------------------------------------------------------------------------

namespace {

// What the search dialog shows: read from the settings the first time, then
// kept for the rest of the run, as a dialog that is only ever hidden would.
struct Suchdialogwerte {
    int option = 0, bereich = 0, art = 0;
    double datum = 0;
    std::string wert = "100";
};

std::optional<Suchdialogwerte>& suchdialogwerte() {
    static std::optional<Suchdialogwerte> werte;
    return werte;
}

int listenindex(const std::string& text, int eintraege) {
    const double w = rundeHalbGerade(zahlAmAnfang(text));
    return w >= 0 && w < eintraege ? static_cast<int>(w) : 0;
}

}  // namespace

frmSuchen::frmSuchen(QWidget* parent) : ViewerDialog(parent) {
    setWindowTitle(u("Daten suchen"));
    auto* haupt = new QVBoxLayout(this);
    auto* Frame1 = new QGroupBox(u("Einstellungen"), this);
    auto* g = new QGridLayout(Frame1);
    LSuchoptionen = new QComboBox(Frame1);
    LSuchoptionen->addItems({u("Datum"), u("Kurs"), u("Volumen"), u("Datumsänderung (in s)"), u("Kursänderung"),
                             u("Absolute Kursänderung"), u("Volumenänderung")});
    auto* l = new QLabel(u("&Suche"), Frame1);
    l->setBuddy(LSuchoptionen);
    g->addWidget(l, 0, 0);
    g->addWidget(LSuchoptionen, 0, 1);
    Zeitfeld = zeitfeld(Frame1);
    LGroesserKleiner = new QComboBox(Frame1);
    LGroesserKleiner->addItems({u("gleich"), u("größer"), u("kleiner")});
    txtWert = new QLineEdit(Frame1);
    g->addWidget(Zeitfeld, 1, 1);
    g->addWidget(LGroesserKleiner, 2, 0);
    g->addWidget(txtWert, 2, 1);
    LSuchbereich = new QComboBox(Frame1);
    LSuchbereich->addItems({u("Von vorne"), u("Ab aktueller Zeile")});
    auto* b = new QLabel(u("Such&bereich   (F3 = Weitersuchen)"), Frame1);
    b->setBuddy(LSuchbereich);
    g->addWidget(b, 3, 0);
    g->addWidget(LSuchbereich, 3, 1);
    haupt->addWidget(Frame1);
    auto* Frame2 = new QGroupBox(this);
    Text1 = new QPlainTextEdit(Frame2);
    Text1->setReadOnly(true);
    Text1->setPlainText(
        u("Stellen Sie \"Suche Datumsänderung kleiner 0\" ein, um ein fehlerhaftes Datum zu finden. \r\n"
          "Mit \"Suche absolute Kursänderung größer x\" finden Sie Kurssprünge, die den Wert x übersteigen.\r\n"));
    (new QVBoxLayout(Frame2))->addWidget(Text1);
    haupt->addWidget(Frame2);
    knoepfe(haupt, "Okay", OkayTipp, AbbruchTipp);

    auto& werte = suchdialogwerte();
    if (!werte) {
        Suchdialogwerte w;
        w.option = listenindex(registry::lese("Kelmoran", "VQXSuche", "Suchoption", "0"), 7);
        w.bereich = listenindex(registry::lese("Kelmoran", "VQXSuche", "Suchbereich", "0"), 2);
        w.art = listenindex(registry::lese("Kelmoran", "VQXSuche", "Suchart", "0"), 3);
        w.datum = oleJetzt();
        double d = 0;
        if (leseDatumZeit(registry::lese("Kelmoran", "VQXSuche", "Suchdatum", datumZeitText(w.datum)), d)) w.datum = d;
        w.wert = registry::lese("Kelmoran", "VQXSuche", "Suchwert", "100");
        werte = w;
    }
    LSuchoptionen->setCurrentIndex(werte->option);
    LSuchbereich->setCurrentIndex(werte->bereich);
    LGroesserKleiner->setCurrentIndex(werte->art);
    Zeitfeld->setDateTime(alsQDateTime(werte->datum));
    txtWert->setText(u(werte->wert));
    connect(LSuchoptionen, &QComboBox::currentIndexChanged, this, [this] { LSuchoptionen_Click(); });
    LSuchoptionen_Click();
}

void frmSuchen::LSuchoptionen_Click() {
    const bool datum = LSuchoptionen->currentIndex() == 0;
    Zeitfeld->setVisible(datum);
    txtWert->setVisible(!datum);
    LGroesserKleiner->setVisible(!datum);
}

void frmSuchen::Okay_Click() {
    if (LSuchoptionen->currentIndex() != 0 && !istZahl(txtWert->text())) {
        ZeigeSystemMeldung("Geben Sie als Suchwert bitte eine gültige Zahl an.", meldung::OK);
        return;
    }
    Suchdialogwerte w;
    w.option = LSuchoptionen->currentIndex();
    w.bereich = LSuchbereich->currentIndex();
    w.art = LGroesserKleiner->currentIndex();
    w.datum = alsOle(Zeitfeld->dateTime());
    w.wert = txtWert->text().toStdString();
    suchdialogwerte() = w;
    registry::schreibe("Kelmoran", "VQXSuche", "Suchoption", std::to_string(w.option));
    registry::schreibe("Kelmoran", "VQXSuche", "Suchbereich", std::to_string(w.bereich));
    registry::schreibe("Kelmoran", "VQXSuche", "Suchart", std::to_string(w.art));
    registry::schreibe("Kelmoran", "VQXSuche", "Suchdatum", datumZeitText(w.datum));
    registry::schreibe("Kelmoran", "VQXSuche", "Suchwert", w.wert);
    schliesseMit("OK");
}

// ---- frmDatenexport ------------------------------------------------------------------------------------

frmDatenexport::frmDatenexport(QWidget* parent) : ViewerDialog(parent) {
    setWindowTitle(u("Daten exportieren"));
    auto* haupt = new QVBoxLayout(this);
    auto* Frame1 = new QGroupBox(u("Exportiere alle Daten"), this);
    auto* g = new QGridLayout(Frame1);
    Startzeit = zeitfeld(Frame1);
    Endzeit = zeitfeld(Frame1);
    Start = Zeitwahl(Startzeit);
    Ende = Zeitwahl(Endzeit);
    auto* a = new QLabel(u("beginnend &mit"), Frame1);
    a->setBuddy(Startzeit);
    auto* b = new QLabel(u("&bis zum"), Frame1);
    b->setBuddy(Endzeit);
    g->addWidget(a, 0, 0);
    g->addWidget(Startzeit, 0, 1);
    g->addWidget(b, 1, 0);
    g->addWidget(Endzeit, 1, 1);
    haupt->addWidget(Frame1);
    knoepfe(haupt, "Okay", OkayTipp, AbbruchTipp, false);
}

void frmDatenexport::Okay_Click() {
    if (Start.wert() > Ende.wert()) {
        ZeigeSystemMeldung("Der Startzeitpunkt sollte nicht nach dem Endzeitpunkt liegen!", meldung::OK);
        return;
    }
    schliesseMit("OK");
}

}  // namespace vqx
