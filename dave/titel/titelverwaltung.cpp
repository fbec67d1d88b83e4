/*
 * Opens the shared title manager over this edition's titles and supplies the parts that differ.
 * InstalliereTitelbefehle puts the commands on the main window; the manager command leads to
 * ZeigeTitelverwaltungDialog, which hands the dialog its settings and callbacks before running it.
 * The callbacks receive title ids and resolve them through DaveTitel(). An edit runs through
 * bearbeite, which collects the fields in a Titelaenderung and leaves checking and applying to
 * UebernehmeTitelaenderung.
 */
#include "dave/titel/titelverwaltung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <cmath>

#include "dave/datenpflege/anbindung.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/modul.h"
#include "dave/protokoll.h"
#include "dave/titel/FrmTitelauswahl.h"
#include "dave/titel/davetitelbestand.h"
#include "dave/titel/frmTitelBearbeiten.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/zahlen.h"
#include "recorder/frmTitelverwaltung.h"
#include "formulare/qtext.h"

namespace vqx::dave {

namespace M = DaveModul;

namespace {


// Returns true only when the change was taken over; a cancelled dialog, a refused change and an
// exception all give false.
bool bearbeite(QWidget* eltern, std::int32_t id) {
    DaveTitelbestand& b = DaveTitel();
    // exec() runs its own event loop, in which the parent and with it the dialog may be destroyed.
    // The QPointer then turns null, which is why d is tested after exec() and why the final delete
    // is harmless in that case.
    QPointer<frmTitelBearbeiten> d = new frmTitelBearbeiten(eltern);
    bool uebernommen = false;
    try {
        auto t = b.Objekt(id);
        d->txtDateiname->setText(
            q(M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, M::kursart::Bezahlt)));
        const Datumsteile z = teileAusOle(t->StartZeit);
        d->StartUhrzeit->setTime(QTime(z.stunde, z.minute, z.sekunde));
        // ZeitKorrektur is in days, the field in whole seconds: a sixtieth of kMinute is one
        // second, so half a minute shows as 30. Rounding absorbs the inexact day fraction that a
        // plain cast could cut to 29.
        d->txtZeitkorrektur->setValue(
            static_cast<int>(rundeHalbGerade(t->ZeitKorrektur / (kMinute / 60))));
        d->txtSymbol->setText(q(t->Symbol));
        d->LBörsenplatz->setEditText(q(t->Börsenplatz));
        d->optLevelII->setChecked(t->UseMarkttiefe);
        d->optAllowNegativeValues->setChecked(t->NegativeWerteErlaubt);
        d->optKeinNullVolumen->setChecked(t->KeinNullVolumen);
        d->BackFillPrioSchieber->setValue(t->BackfillPrioritaet);
        // Cleared after the fields are filled, so that filling them does not count as a change by
        // the user.
        d->HasChanged = false;
        d->exec();
        if (d && d->Tag == QLatin1String("OK")) {
            Titelaenderung neu;
            neu.Symbol = d->txtSymbol->text().toStdString();
            neu.Börsenplatz = d->LBörsenplatz->currentText().toStdString();
            const QTime zeit = d->StartUhrzeit->time();
            neu.StartZeit = oleZeit(zeit.hour(), zeit.minute(), zeit.second());
            neu.UseMarkttiefe = d->optLevelII->isChecked();
            neu.NegativeWerteErlaubt = d->optAllowNegativeValues->isChecked();
            neu.KeinNullVolumen = d->optKeinNullVolumen->isChecked();
            neu.ZeitkorrekturSekunden = d->txtZeitkorrektur->value();
            neu.BackfillPrioritaet = static_cast<std::int16_t>(d->BackFillPrioSchieber->value());
            // A returned text is the reason for refusal; an empty result means success.
            if (auto f = UebernehmeTitelaenderung(b, id, neu))
                ZeigeMeldung(*f, meldung::OK);
            else
                uebernommen = true;
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    delete d.data();
    return uebernommen;
}

}  // namespace

void ZeigeTitelverwaltungDialog(QWidget* eltern, std::function<void()> einstellungen) {
    titel::Verwaltungsausgabe a;
    a.anwendung = M::AppName;
    a.ordnerSchluessel = "daveOrdnerIndex";
    a.platzsektion = "VQX-sino-Titelverwaltung";
    a.spaltensektion = "dave_VQXTitelverwaltung";
    a.einstellungenTipp = "Einstellungen für VQX für sino MX-PRO bearbeiten";
    a.kontodaten = true;
    a.kontrakte = false;  // the contract table is rec_ib's
    a.zweiLeerzeichenBeiBidAsk = true;
    a.loeschenOhneMarkierung = true;
    a.kontodateiImKontextmenue = true;
    DaveTitelbestand& b = DaveTitel();
    QPointer<frmTitelverwaltung> f = new frmTitelverwaltung(b, eltern, a);
    f->Bearbeite = [f](std::int32_t id) { return bearbeite(f, id); };
    // The ids become shared pointers first, so the titles stay alive during the maintenance even
    // if one leaves the collection meanwhile. A lookup that throws adds no entry to the vector.
    f->Datenpflege = [f, &b](const std::vector<std::int32_t>& ids) {
        std::vector<std::shared_ptr<clTitelobjekt>> titel;
        for (std::int32_t id : ids) schritt([&] { titel.push_back(b.Objekt(id)); });
        DatenpflegeMarkierteTitel(f, titel);
    };
    // An empty function is not assigned, so the dialog keeps its own default for this command.
    if (einstellungen) f->Einstellungen = einstellungen;
    f->LOrdner_Click();  // the buttons of the parts just given
    f->exec();
    delete f.data();
}

// Changes a copy of the window's commands and sets it back, which keeps the commands that are
// already installed. The lambdas hold a QPointer, so a command called after the window is gone
// sees null instead of a dangling pointer.
void InstalliereTitelbefehle(Dave_Hauptfenster& fenster) {
    QPointer<Dave_Hauptfenster> f(&fenster);
    Dave_Befehle b = fenster.Befehle();
    b.ZeigeTitelauswahl = [f] { ZeigeTitelauswahlDialog(f); };
    b.ZeigeTitelverwaltung = [f] {
        // The settings command as it stands when the manager opens.
        ZeigeTitelverwaltungDialog(f,
                                   f ? f->Befehle().ZeigeEinstellungen : std::function<void()>());
    };
    fenster.SetzeBefehle(b);
}

}  // namespace vqx::dave
