#include "ib/backfill/frmDatenpflegeOptionen.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibprotokoll.h"
#include "formulare/formularbau.h"
#include "formulare/hilfe.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "formulare/qtext.h"

namespace vqx {

namespace {

constexpr const char* ZeitTipp = "Gibt an, um wieviel Uhr die Aktualisierung am ersten Aktualisierungstag beginnt";


std::string lies(const char* schluessel, const std::string& vorgabe) {
    return IBModul::LeseEinstellung(IBModul::AppName, "Datenpflege", schluessel, vorgabe);
}

}  // namespace

DatenpflegeOptionenPruefung PruefeDatenpflegeOptionen(const DatenpflegeOptionenEingabe& e, double jetzt,
                                                      bool siebenTageBestaetigt) {
    DatenpflegeOptionenPruefung p;
    p.datum = e.startTag + e.startZeit;
    auto abweisen = [&p](const char* text) {
        p.art = DatenpflegeOptionenPruefung::Abweisen;
        p.meldung = text;
        return p;
    };
    const double heute = static_cast<double>(oleTage(jetzt));
    if (p.datum >= jetzt)
        return abweisen(
            "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der Vergangenheit liegt.");
    if (!e.bisAktuell && e.endeTag + e.endeZeit <= p.datum)
        return abweisen(
            "Die 'Bis'-Einstellung des Zeitraums für die Aktualisierung ist nicht korrekt (muss nach dem "
            "Startzeitpunkt liegen).");
    if (p.datum < heute - 1825)
        return abweisen("Ungültiges Startdatum/Zeit! Das Startdatum darf höchstens 5 Jahre zurück liegen.");
    if (p.datum < heute - 7 && !siebenTageBestaetigt) {
        p.art = DatenpflegeOptionenPruefung::Fragen;
        p.meldung =
            "Sie starten hiermit einer Datenpflege über mehr als sieben Tage. Beachten Sie, dass die Datenpflege "
            "über einen solchen Zeitraum lange Zeit dauert und dass es vom IB-Server abhängt, ab welchem "
            "Zeitpunkt Daten geliefert werden.";
        return p;
    }
    if (!e.bezahlt && !e.geldBrief) return abweisen("Wählen Sie bitte mindestens einen Kurstyp für die Datenpflege aus.");
    return p;
}

frmDatenpflegeOptionen::frmDatenpflegeOptionen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QStringLiteral("Datenpflege"));

    auto zeile = [this](int i, QGridLayout* raster, int reihe) {
        Datumfeld[i] = new QDateEdit(this);
        Datumfeld[i]->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        Datumfeld[i]->setCalendarPopup(true);
        Zeitfeld[i] = new QTimeEdit(this);
        Zeitfeld[i]->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        Zeitfeld[i]->setToolTip(q(ZeitTipp));
        auto* d = new QLabel(QStringLiteral("&Datum"), this);
        d->setBuddy(Datumfeld[i]);
        auto* z = new QLabel(QStringLiteral("&Zeit"), this);
        z->setBuddy(Zeitfeld[i]);
        raster->addWidget(d, reihe, 0);
        raster->addWidget(Datumfeld[i], reihe, 1);
        raster->addWidget(z, reihe + 1, 0);
        raster->addWidget(Zeitfeld[i], reihe + 1, 1);
    };

    auto* ab = new QGroupBox(QStringLiteral("Aktualisierung ab"), this);
    auto* abRaster = new QGridLayout(ab);
    zeile(0, abRaster, 0);
    optUseRTH = new QCheckBox(q(" &Nur reguläre Handelszeiten"), ab);
    abRaster->addWidget(optUseRTH, 2, 0, 1, 2);

    auto* arten = new QGroupBox(QStringLiteral("Kursarten"), this);
    auto* artenAufbau = new QVBoxLayout(arten);
    optBezahlt = new QCheckBox(QStringLiteral(" &Bezahlt"), arten);
    optGeldBrief = new QCheckBox(QStringLiteral(" &Geld / Brief"), arten);
    artenAufbau->addWidget(optBezahlt);
    artenAufbau->addWidget(optGeldBrief);
    // Greyed boxes alone looked like a choice the run ignored.
    JeTitelHinweis = new QLabel(QStringLiteral("Die Kursarten werden je Titel gewählt: Bezahlt für alle Titel "
                                               "außer Devisen, Geld / Brief für Titel mit Geld/Brief-Aufzeichnung."),
                                arten);
    JeTitelHinweis->setWordWrap(true);
    JeTitelHinweis->setVisible(false);
    artenAufbau->addWidget(JeTitelHinweis);

    auto* bis = new QGroupBox(QStringLiteral("Aktualisierung bis"), this);
    auto* bisRaster = new QGridLayout(bis);
    optAktualBisAktuell = new QCheckBox(QStringLiteral("Zum aktuellen Zeitpunkt"), bis);
    bisRaster->addWidget(optAktualBisAktuell, 0, 0, 1, 2);
    zeile(1, bisRaster, 1);
    optAktualBisAktuell->setChecked(true);

    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(q("Schließt den Dialog und verwirft alle Angaben"));
    Okay = new QPushButton(QStringLiteral("Starten"), this);
    Okay->setToolTip(q("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    Hilfe->setAutoDefault(false);
    Abbruch->setAutoDefault(false);

    auto* links = new QVBoxLayout;
    links->addWidget(ab);
    links->addWidget(arten);
    links->addWidget(bis);
    formularbau::ordneAn(this, {links}, {Okay, Abbruch, Hilfe});

    connect(Okay, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Abbruch_Click);
    connect(Hilfe, &QPushButton::clicked, this, &frmDatenpflegeOptionen::Hilfe_Click);
    connect(optAktualBisAktuell, &QCheckBox::clicked, this, &frmDatenpflegeOptionen::optAktualBisAktuell_Click);
}

double frmDatenpflegeOptionen::TagVon(int i) const {
    const QDate d = Datumfeld[i]->date();
    return oleDatum(d.year(), d.month(), d.day());
}

double frmDatenpflegeOptionen::ZeitVon(int i) const {
    const QTime t = Zeitfeld[i]->time();
    return oleZeit(t.hour(), t.minute(), t.second());
}

void frmDatenpflegeOptionen::setzeTag(int i, double ole) {
    const Datumsteile t = teileAusOle(static_cast<double>(oleTage(ole)));
    Datumfeld[i]->setDate(QDate(t.jahr, t.monat, t.tag));
}

void frmDatenpflegeOptionen::setzeZeit(int i, double ole) {
    const Datumsteile t = teileAusOle(oleTagesanteil(ole));
    Zeitfeld[i]->setTime(QTime(t.stunde % 24, t.minute, t.sekunde));
}

void frmDatenpflegeOptionen::Lade() {
    const double jetzt = oleJetzt();
    // Each field on its own: a value that cannot be read leaves its field as it is.
    try {
        setzeTag(0, jetzt - zahlAmAnfang(lies("IBStartTage", "0")));
    } catch (...) {
    }
    try {
        const std::string text = lies("IBUhrzeit", "0");
        double zeit = 0;
        if (!leseZahl(text, zeit)) zeit = zahlAmAnfang(text);
        setzeZeit(0, zeit);
    } catch (...) {
    }
    try {
        optAktualBisAktuell->setChecked(std::fabs(zahlAmAnfang(lies("IBAktualBisAktuell", "1"))) != 0);
    } catch (...) {
    }
    try {
        double ende = jetzt;
        if (optAktualBisAktuell->isChecked() && !leseDatumZeit(lies("IBEndDatum", datumZeitText(jetzt)), ende))
            ende = jetzt;
        setzeTag(1, ende);
        setzeZeit(1, ende);
    } catch (...) {
    }
    try {
        const std::int32_t felder = leseGanzzahl(lies("IBFelder", "1"));
        optBezahlt->setChecked(felder & 1);
        optGeldBrief->setChecked(felder & 2);
        optUseRTH->setChecked(felder & 4);
    } catch (...) {
    }
    optAktualBisAktuell_Click();
}

DatenpflegeOptionenEingabe frmDatenpflegeOptionen::Eingabe() const {
    DatenpflegeOptionenEingabe e;
    e.startTag = TagVon(0);
    e.startZeit = ZeitVon(0);
    e.endeTag = TagVon(1);
    e.endeZeit = ZeitVon(1);
    e.bisAktuell = optAktualBisAktuell->isChecked();
    e.bezahlt = optBezahlt->isChecked();
    e.geldBrief = optGeldBrief->isChecked();
    return e;
}

void frmDatenpflegeOptionen::optAktualBisAktuell_Click() {
    const bool frei = !optAktualBisAktuell->isChecked();
    Datumfeld[1]->setEnabled(frei);
    Zeitfeld[1]->setEnabled(frei);
}

void frmDatenpflegeOptionen::Okay_Click() {
    // An edit still open in a picker is taken over first.
    QPointer<frmDatenpflegeOptionen> selbst(this);
    Okay->setFocus();
    ereignisse().einmal();
    if (!selbst) return;

    DatenpflegeOptionenEingabe e = Eingabe();
    DatenpflegeOptionenPruefung p = PruefeDatenpflegeOptionen(e, oleJetzt(), false);
    Datum = p.datum;
    if (p.art == DatenpflegeOptionenPruefung::Fragen) {
        const int antwort = ZeigeMeldung(p.meldung, meldung::OKAbbrechen);
        if (!selbst || antwort == meldung::ErgebnisAbbrechen) return;
        p = PruefeDatenpflegeOptionen(e, oleJetzt(), true);
    }
    if (p.art == DatenpflegeOptionenPruefung::Abweisen) {
        ZeigeMeldung(p.meldung);
        return;
    }
    Tag = QStringLiteral("OK");
    hide();
}

void frmDatenpflegeOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
}

void frmDatenpflegeOptionen::showEvent(QShowEvent* e) {
    JeTitelHinweis->setVisible(!optBezahlt->isEnabled() && !optGeldBrief->isEnabled());
    QDialog::showEvent(e);
}

void frmDatenpflegeOptionen::reject() { Abbruch_Click(); }

void frmDatenpflegeOptionen::closeEvent(QCloseEvent* e) {
    // The close box unloads the dialog; the next use loads it anew.
    Tag.clear();
    entladen_ = true;
    hide();
    e->accept();
    deleteLater();
}

void frmDatenpflegeOptionen::Hilfe_Click() {
    ZeigeHilfedatei(IBModul::Programmordner, [](const std::string& text) { IBModul::NeueStatusMeldung(text); });
}

namespace IBModul {

frmDatenpflegeOptionen& DatenpflegeOptionenDialog() {
    static QPointer<frmDatenpflegeOptionen> dialog;
    if (!dialog || dialog->Entladen()) {
        dialog = new frmDatenpflegeOptionen(QApplication::activeWindow());
        dialog->Lade();
    }
    return *dialog;
}

}  // namespace IBModul

}  // namespace vqx
