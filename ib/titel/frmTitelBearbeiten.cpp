/*
 * Edits the settings of one existing title in a modal dialog and writes them back as a unit.
 * BearbeiteTitel fills the dialog from the title, runs it, and hands its values to
 * UebernimmTitelaenderung only if Tag says "OK". That function stops a running recording, writes
 * the fields, restarts the recording and saves; if writing a field fails, it restores the title
 * and passes the error on. HasChanged links the inputs to the OK button: without a change nothing
 * is asked and nothing is stored.
 */
#include "ib/titel/frmTitelBearbeiten.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ib/kern/ibdateinamen.h"
#include "ib/backfill/datenpflege.h"
#include "ib/titel/ibtitelbestand.h"
#include "ib/titel/kontraktformular.h"
#include "ib/titel/titelassistent.h"
#include "ib/titel/titelfelder.h"
#include "recorder/titelverwaltung.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"
#include "formulare/qtext.h"

namespace vqx {

namespace titel {

// Returns the message for the first problem found, the time correction before the strike, or an
// empty string if both are usable. The parsed numbers are thrown away; the take-over parses the
// texts again. An empty strike is allowed.
std::string PruefeTitelaenderung(const Titelaenderung& a) {
    double sekunden;
    if (std::string fehler = PruefeZeitkorrektur(a.zeitkorrektur, sekunden); !fehler.empty()) return fehler;
    // A strike that is no number would fail the take-over half way; it is
    // refused here, before anything changes.
    double strike;
    if (!a.basispreis.empty() && !leseZahl(a.basispreis, strike)) return "Der angegebene Basispreis ist nicht korrekt.";
    return {};
}

void UebernimmTitelaenderung(Titelbestand& bestand, std::int32_t id, const Titelaenderung& a) {
    const auto zeile = bestand.Zeile(id);
    // An unknown id fails here, before a snapshot is taken or a recording is touched.
    if (!zeile) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    // The snapshot, the active mark and the bid/ask mode are read before the switch-off, so that
    // the title can be put back or restarted exactly as it was found.
    const Wert vorher = bestand.Sichere(id);
    const bool warAktiv = zeile->Aktiv;
    const bool bidAsk = zeile->BidAsk;
    bool abgeschaltet = false;
    try {
        if (warAktiv) {
            SchalteAufzeichnung(bestand, {id}, false, bidAsk);
            // Set only once the switch-off has returned. If the switch-off itself throws, the
            // title is restored but no restart is attempted.
            abgeschaltet = true;
        }
        auto t = IBTitelbestand::Objekt(id);
        t->IstLokalesSymbol = a.lokalesSymbol;
        t->Multiplikator = getrimmt(a.multiplikator);
        t->Symbol = getrimmt(a.symbol);
        t->Börsenplatz = getrimmt(a.boerse);
        t->Typ = getrimmt(a.typ);
        t->Laufzeit = BaueLaufzeit(a.jahr, a.monat);
        // An empty field leaves the stored strike as it is; it does not become 0.
        if (!a.basispreis.empty()) {
            double wert;
            if (!leseZahl(a.basispreis, wert)) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
            t->Basispreis = wert;
        }
        t->BackfillPrioritaet = a.prioritaet;
        t->Ausübungsrecht = getrimmt(a.recht);
        t->Währung = getrimmt(a.waehrung);
        // Only the time of day is kept: 1.25 becomes 0.25, and 0.375 (09:00) stays.
        t->StartZeit = a.startZeit >= 1 ? a.startZeit - std::floor(a.startZeit) : a.startZeit;
        t->UseMarkttiefe = a.markttiefe;
        t->DontUseGesamtVol = a.ohneGesamtvolumen;
        t->NegativeWerteErlaubt = a.negativeWerte;
        // The two marks exclude each other, so forbidding the total volume also clears its use.
        // Allowing it again does not switch UseGesamtVol back on.
        if (t->DontUseGesamtVol) t->UseGesamtVol = false;
        double sekunden;
        if (!leseZahl(a.zeitkorrektur, sekunden)) throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
        t->ZeitKorrektur = SekundenInTage(sekunden);
        // Comes after the last field, so the refresh sees the complete new contract.
        bestand.ErneuereKopfdaten(id);
    } catch (...) {
        // Back to the title as it was, recording included.
        bestand.StelleWiederHer(id, vorher);
        if (abgeschaltet) {
            // The snapshot dates from before the switch-off, when the title was active. The title
            // is therefore marked as off first, so that the next call really switches it on.
            bestand.SetzeAufzeichnung(id, false, bidAsk);
            SchalteAufzeichnung(bestand, {id}, true, bidAsk);
        }
        // The caller reports the error. Speichere() below is not reached, so the failed change is
        // not saved from here.
        throw;
    }
    // Reached only when the fields above were written without an error. The recording resumes with
    // the bid/ask mode it had, and a title that was not active stays off.
    if (warAktiv) SchalteAufzeichnung(bestand, {id}, true, bidAsk);
    bestand.Speichere();
}

}  // namespace titel

namespace {
}  // namespace

frmTitelBearbeiten::frmTitelBearbeiten(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Titeleinstellungen bearbeiten"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* haupt = new QVBoxLayout(this);

    txtDateiname = new QLineEdit(this);
    txtDateiname->setReadOnly(true);
    txtDateiname->setEnabled(false);
    auto* ld = new QLabel(QStringLiteral("&Datei"), this);
    ld->setBuddy(txtDateiname);
    haupt->addWidget(ld);
    haupt->addWidget(txtDateiname);

    auto* rahmen1 = new QGroupBox(QStringLiteral("Angaben zum Titel (nur für den Typ nötigen Angaben machen)"), this);
    auto* g = new QGridLayout(rahmen1);
    int r = 0;
    const titel::Kontraktformular k = titel::BaueKontraktformular(g, r, rahmen1, {});
    // The public members point to the same widgets as kontrakt_: Fuelle writes through kontrakt_,
    // while Werte and the connections below use the members. Both must come from this one form.
    kontrakt_ = k;
    optSymbolModus[0] = k.optSymbolModus[0];
    optSymbolModus[1] = k.optSymbolModus[1];
    txtSymbol = k.txtSymbol;
    LBörsenplatz = k.LBörsenplatz;
    LTyp = k.LTyp;
    txtMonat = k.txtMonat;
    txtJahr = k.txtJahr;
    txtMultiplikator = k.txtMultiplikator;
    txtBasispreis = k.txtBasispreis;
    LRecht = k.LRecht;
    LWährung = k.LWährung;
    haupt->addWidget(rahmen1);

    auto* rahmen3 = new QGroupBox(QStringLiteral("Datenaufzeichnung"), this);
    auto* g3 = new QGridLayout(rahmen3);
    StartUhrzeit = new QTimeEdit(rahmen3);
    StartUhrzeit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    StartUhrzeit->setToolTip(QStringLiteral("Legt fest, ob für diesen Titel die Daten erst ab einer bestimmten Uhrzeit "
                                            "aufgezeichnet werden sollen (nicht wirksam beim Backfill)"));
    g3->addWidget(new QLabel(QStringLiteral("Aktiv ab (lokale Zeit)"), rahmen3), 0, 0);
    g3->addWidget(StartUhrzeit, 0, 1);
    optLevelII = new QCheckBox(QStringLiteral("&Markttiefe aufzeichnen"), rahmen3);
    optLevelII->setToolTip(QStringLiteral("Gibt an, ob für diesen Titel auch Level-II-Daten aufgezeichnet werden sollen"));
    optAllowNegativeValues = new QCheckBox(QStringLiteral("&Negative Werte zulassen"), rahmen3);
    optDontUseGesamtvolumen = new QCheckBox(QStringLiteral("&Gesamtvolumen nicht verwenden"), rahmen3);
    optDontUseGesamtvolumen->setToolTip(
        QStringLiteral("Gibt an, ob für diesen Titel das Gesamtvolumen auf keinen Fall verwendet werden soll"));
    g3->addWidget(optLevelII, 1, 0, 1, 2);
    g3->addWidget(optAllowNegativeValues, 2, 0, 1, 2);
    g3->addWidget(optDontUseGesamtvolumen, 3, 0, 1, 2);
    txtZeitkorrektur = new QLineEdit(QStringLiteral("0"), rahmen3);
    txtZeitkorrektur->setToolTip(QStringLiteral(
        "Ermöglicht eine Korrektur des aufgezeichneten Zeitstempels gegenüber der Uhrzeit des Computers"));
    Zeitkorrekturschritte = new QSpinBox(rahmen3);
    Zeitkorrekturschritte->setRange(-32000, 32000);
    Zeitkorrekturschritte->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // So narrow that the spin box serves as a pair of arrows; its value appears in the text field
    // beside it, through the valueChanged connection below.
    Zeitkorrekturschritte->setFixedWidth(20);
    auto* zk = new QHBoxLayout;
    zk->addWidget(txtZeitkorrektur);
    zk->addWidget(Zeitkorrekturschritte);
    zk->addWidget(new QLabel(QStringLiteral("Sekunden"), rahmen3));
    auto* lzk = new QLabel(QStringLiteral("&Zeitkorrektur (+/-)"), rahmen3);
    lzk->setBuddy(txtZeitkorrektur);
    g3->addWidget(lzk, 4, 0);
    g3->addLayout(zk, 4, 1);
    BackFillPrioSchieber = new QSlider(Qt::Horizontal, rahmen3);
    BackFillPrioSchieber->setRange(-5, 5);
    BackFillPrioSchieber->setSingleStep(1);
    BackFillPrioSchieber->setPageStep(1);
    BackfillPrioInfo = new QLabel(QStringLiteral("(sehr niedrig)"), rahmen3);
    auto* lp = new QLabel(QStringLiteral("&Priorität beim Backfill"), rahmen3);
    lp->setBuddy(BackFillPrioSchieber);
    auto* prio = new QHBoxLayout;
    prio->addWidget(BackFillPrioSchieber);
    prio->addWidget(BackfillPrioInfo);
    g3->addWidget(lp, 5, 0);
    g3->addLayout(prio, 5, 1);
    haupt->addWidget(rahmen3);

    Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addWidget(Hilfe);
    knoepfe->addStretch(1);
    knoepfe->addWidget(Okay);
    knoepfe->addWidget(Abbruch);
    haupt->addLayout(knoepfe);

    // Some of these signals also fire when the program sets a value, so Fuelle has to clear
    // HasChanged after filling the inputs.
    auto geaendert = [this] { HasChanged = true; };
    for (QLineEdit* t : {txtSymbol, txtMultiplikator, txtBasispreis, txtMonat, txtJahr, txtZeitkorrektur})
        connect(t, &QLineEdit::textChanged, this, geaendert);
    for (QComboBox* k : {LBörsenplatz, LRecht, LTyp, LWährung}) {
        connect(k, &QComboBox::currentTextChanged, this, geaendert);
        // activated also reports picking the entry that is already shown, which currentTextChanged
        // does not. Such a pick counts as a change too.
        connect(k, qOverload<int>(&QComboBox::activated), this, geaendert);
    }
    connect(StartUhrzeit, &QTimeEdit::timeChanged, this, geaendert);
    // clicked is sent for user clicks only, not when Fuelle sets the buttons.
    for (QRadioButton* o : optSymbolModus) connect(o, &QRadioButton::clicked, this, geaendert);
    for (QCheckBox* c : {optLevelII, optAllowNegativeValues, optDontUseGesamtvolumen})
        connect(c, &QCheckBox::clicked, this, geaendert);
    // The label follows each step of the slider, but while the handle is held down HasChanged
    // waits for sliderReleased. Steps by keyboard or wheel count at once.
    connect(BackFillPrioSchieber, &QSlider::valueChanged, this, [this](int wert) {
        BackfillPrioInfo->setText(q(IBModul::ErmittlePrioritaetsText(static_cast<std::int16_t>(wert), true)));
        if (!BackFillPrioSchieber->isSliderDown()) HasChanged = true;
    });
    connect(BackFillPrioSchieber, &QSlider::sliderReleased, this, [this] { HasChanged = true; });
    connect(Zeitkorrekturschritte, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int wert) { txtZeitkorrektur->setText(QString::number(wert)); });
    connect(Okay, &QPushButton::clicked, this, [this] { Okay_Click(); });
    connect(Abbruch, &QPushButton::clicked, this, [this] { Abbruch_Click(); });
    connect(Hilfe, &QPushButton::clicked, this, [] { titel::ZeigeHilfethema(532); });
    for (QWidget* w : std::initializer_list<QWidget*>{LBörsenplatz, LRecht, LTyp, LWährung, txtSymbol, txtMonat,
                                                      txtBasispreis})
        w->installEventFilter(this);
}

// Selects the whole text when one of the watched inputs gets the focus. The selection waits for
// the event loop, since the mouse click that brought the focus would otherwise place the cursor
// and undo it. Combo boxes take part only if they are editable. The event still reaches its
// widget.
bool frmTitelBearbeiten::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (ereignis->type() == QEvent::FocusIn) {
        if (auto* t = qobject_cast<QLineEdit*>(objekt)) QTimer::singleShot(0, t, &QLineEdit::selectAll);
        if (auto* k = qobject_cast<QComboBox*>(objekt); k && k->lineEdit())
            QTimer::singleShot(0, k->lineEdit(), &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(objekt, ereignis);
}

void frmTitelBearbeiten::Fuelle(const clTitelobjekt& t, const std::string& dateipfad) {
    txtDateiname->setText(q(dateipfad));
    // valueChanged fires only on a real change. A new slider stands at 0, so a title with priority
    // 0 would leave the label at its initial text; the detour over -2 makes the label follow. A
    // priority of -2 is already covered by this first call.
    BackFillPrioSchieber->setValue(-2);
    BackFillPrioSchieber->setValue(t.BackfillPrioritaet);
    const double tag = t.StartZeit - std::floor(t.StartZeit);
    // The day fraction becomes milliseconds: 0.375 gives 32400000, which is 09:00:00. A fraction
    // just below 1 can round up to 86400000, which is no valid time of day; the modulo turns it
    // into midnight.
    StartUhrzeit->setTime(QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(tag * 86400000.0)) % 86400000));
    txtZeitkorrektur->setText(QString::number(titel::TageInSekunden(t.ZeitKorrektur)));
    titel::FuelleKontraktformular(kontrakt_, t);
    optLevelII->setChecked(t.UseMarkttiefe);
    optAllowNegativeValues->setChecked(t.NegativeWerteErlaubt);
    optDontUseGesamtvolumen->setChecked(t.DontUseGesamtVol);
    // Must stay last, because the lines above trip the change handlers.
    HasChanged = false;
}

// Takes the texts as typed; trimming and number parsing happen in UebernimmTitelaenderung. It
// changes nothing, so Okay_Click can call it for the check and BearbeiteTitel again for the
// take-over.
Titelaenderung frmTitelBearbeiten::Werte() const {
    Titelaenderung a;
    a.lokalesSymbol = optSymbolModus[1]->isChecked();
    a.symbol = s(txtSymbol->text());
    a.boerse = s(LBörsenplatz->currentText());
    a.typ = s(LTyp->currentText());
    a.monat = s(txtMonat->text());
    a.jahr = s(txtJahr->text());
    a.multiplikator = s(txtMultiplikator->text());
    a.basispreis = s(txtBasispreis->text());
    a.recht = s(LRecht->currentText());
    a.waehrung = s(LWährung->currentText());
    // The inverse of the conversion in Fuelle: 09:00 gives 0.375. The result stays below 1.
    a.startZeit = StartUhrzeit->time().msecsSinceStartOfDay() / 86400000.0;
    a.markttiefe = optLevelII->isChecked();
    a.negativeWerte = optAllowNegativeValues->isChecked();
    a.ohneGesamtvolumen = optDontUseGesamtvolumen->isChecked();
    a.zeitkorrektur = s(txtZeitkorrektur->text());
    a.prioritaet = static_cast<std::int16_t>(BackFillPrioSchieber->value());
    return a;
}

void frmTitelBearbeiten::Okay_Click() {
    // The check runs even if nothing was changed, so a title with an unusable value keeps the
    // dialog open until it is corrected or cancelled.
    if (const std::string fehler = titel::PruefeTitelaenderung(Werte()); !fehler.empty()) {
        ZeigeMeldung(fehler);
        return;
    }
    if (HasChanged) {
        // Declining returns to the open dialog with the inputs intact.
        if (ZeigeMeldung("Veränderte Titelangaben speichern? Der Dateiname des Titels bleibt erhalten, die Daten "
                         "werden also weiterhin in dieselbe Datei gespeichert.",
                         meldung::OKAbbrechen) != meldung::ErgebnisOK)
            return;
        Tag = QStringLiteral("OK");
    } else {
        // An unchanged dialog closes as accepted but with an empty Tag, so the caller writes
        // nothing and a running recording is not interrupted.
        Tag.clear();
    }
    hide();
    done(QDialog::Accepted);
}

void frmTitelBearbeiten::Abbruch_Click() {
    // The empty Tag is what cancels: BearbeiteTitel looks at Tag and ignores the dialog's result
    // code.
    Tag.clear();
    hide();
    done(QDialog::Rejected);
}

namespace IBModul {
// Returns true only if the change was taken over without an error. Cancelling, an unchanged dialog
// and a reported error all give false.
bool BearbeiteTitel(titel::Titelbestand& bestand, std::int32_t id, QWidget* eltern) {
    // exec() runs its own event loop, in which the parent can be destroyed together with the
    // dialog. The QPointer then turns null, which the test after exec() relies on.
    QPointer<frmTitelBearbeiten> dialog;
    bool uebernommen = false;
    try {
        auto t = titel::IBTitelbestand::Objekt(id);
        dialog = new frmTitelBearbeiten(eltern);
        dialog->Fuelle(*t, bestand.Tickdateipfad(id, kursart::Bezahlt));
        dialog->exec();
        if (dialog && dialog->Tag == QLatin1String("OK")) {
            // The dialog is only hidden at this point, so its inputs can still be read.
            titel::UebernimmTitelaenderung(bestand, id, dialog->Werte());
            uebernommen = true;
        }
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler aufgetreten: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + f.what());
    }
    // Closing only hides the dialog, and without this it would live on as a child of its parent.
    // The line is also reached after a reported error; deleting null is harmless if the dialog was
    // never created or is already gone.
    delete dialog.data();
    return uebernommen;
}
}  // namespace IBModul

}  // namespace vqx
