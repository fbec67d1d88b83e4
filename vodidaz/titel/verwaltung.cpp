/*
 * Fits the shared title manager window to this edition and runs it modally.
 * VodidazVerwaltungsausgabe supplies the settings, and RichteTitelverwaltungEin hangs the edit,
 * maintenance and settings actions on the window, which has to happen before it is shown. An edit
 * travels from the dialog into a Titelbearbeitung and from there to UebernehmeTitelbearbeitung,
 * which decides whether it is accepted. Dialogs are held in a QPointer because a parent destroyed
 * during exec() takes its children with it.
 */
#include "vodidaz/titel/verwaltung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "formulare/hilfe.h"
#include "formulare/qtext.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "recorder/titelverwaltung.h"
#include "vodidaz/modul.h"
#include "vodidaz/titel/bearbeitung.h"
#include "vodidaz/titel/frmTitelBearbeiten.h"
#include "vodidaz/titel/vodidaztitelbestand.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

vqx::titel::Verwaltungsausgabe VodidazVerwaltungsausgabe() {
    vqx::titel::Verwaltungsausgabe a;
    a.anwendung = M::AppName;
    a.ordnerSchluessel = "OrdnerIndex";
    a.fensterplatz = false;
    a.katalogeSortiert = false;
    a.katalogVerschieben = false;
    a.prioritaetsTipp.clear();  // no back-fill priorities here
    a.einstellungenTipp = "Einstellungen für VQX für Vodidaz bearbeiten";
    a.kontodaten = false;
    a.kontrakte = false;
    a.ohneTitelAlleGesperrt = true;
    a.loeschenOhneMarkierung = true;
    a.loeschfrage =
        "Sollen die markierten Titel aus der Liste gelöscht werden?\n"
        "Hinweis: Dabei geht die Information über die ursprüngliche Katalog-Zugehörigkeit der Titel verloren.";
    a.leereDateiBehalten = true;
    // BAVolumen, which the title store counts among its main kinds, is left out of this list.
    a.kursarten = {kursart::Bezahlt, kursart::Brief, kursart::Geld};
    // The service is looked up on every call, so a help function assigned after this object was
    // built still takes effect.
    a.hilfe = [] {
        if (Verwaltung.Hilfe) Verwaltung.Hilfe();
        else
            ZeigeHilfedatei(M::Programmordner, [](const std::string& t) { M::NeueStatusMeldung(t); });
    };
    return a;
}

// Everything from the lookup to the takeover lies in one try block, so an error ends as a message
// and the dialog is still deleted.
bool BearbeiteTitel(QWidget* eltern, std::int32_t id) {
    VodidazTitelbestand& bestand = VodidazTitel();
    QPointer<frmTitelBearbeiten> d = new frmTitelBearbeiten(eltern);
    bool uebernommen = false;
    try {
        auto t = bestand.Objekt(id);
        // The number may belong to a title that has since left the list. The exception is caught
        // below and shown, and the result is false.
        if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
        // Both lists have to be filled before the title's own market and type are searched in
        // them.
        for (const auto& e : M::Marktliste.eintraege()) d->LBörsenplatz->addItem(q(e.name));
        for (const auto& e : M::Wertpapiertypliste.eintraege()) d->LTyp->addItem(q(e.name));
        d->txtDateiname->setText(q(M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart::Bezahlt)));
        d->txtSymbol->setText(q(t->Symbol));
        // The search ignores case. A market that is not in the list gives -1, which leaves no
        // entry selected.
        d->LBörsenplatz->setCurrentIndex(d->LBörsenplatz->findText(q(t->Börsenplatz), Qt::MatchFixedString));
        d->LTyp->setCurrentIndex(d->LTyp->findText(q(t->Typ), Qt::MatchFixedString));
        d->optLevelII->setChecked(t->UseMarkttiefe);
        // The correction is held in days and edited in seconds: 0.5 days appears as 43200.
        d->txtZeitkorrektur->setText(QString::number(vqx::titel::TageInSekunden(t->ZeitKorrektur)));
        // Comes after all fields are filled, so that setting them does not count as a change by
        // the user.
        d->HasChanged = false;
        d->exec();
        // The pointer is null if the dialog was destroyed while it was open, and its fields must
        // not be read then.
        if (d && d->Tag == QLatin1String("OK")) {
            Titelbearbeitung neu;
            neu.Symbol = s(d->txtSymbol->text());
            neu.Börsenplatz = s(d->LBörsenplatz->currentText());
            neu.Typ = s(d->LTyp->currentText());
            neu.UseMarkttiefe = d->optLevelII->isChecked();
            neu.ZeitkorrekturSekunden = s(d->txtZeitkorrektur->text());
            neu.HasChanged = d->HasChanged;
            // A returned text is the reason for refusing the values; no text means they were taken
            // over.
            if (auto meldung = UebernehmeTitelbearbeitung(id, neu))
                ZeigeMeldung(*meldung);
            else
                uebernommen = true;
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e));
    }
    // Deleting is harmless when the dialog is already gone, since the pointer is null by then.
    delete d.data();
    return uebernommen;
}

void RichteTitelverwaltungEin(frmTitelverwaltung& fenster) {
    QPointer<frmTitelverwaltung> f(&fenster);
    // The callbacks hold a QPointer instead of the bare address, so a call after the window has
    // gone finds null and does nothing.
    f->Bearbeite = [f](std::int32_t id) { return f && BearbeiteTitel(f, id); };
    f->Datenpflege = [](const std::vector<std::int32_t>&) {
        ZeigeMeldung("Eine Datenpflege steht für Vodidaz derzeit nicht zur Verfügung.");
    };
    // The action is attached only if the service exists now, so Verwaltung has to be filled before
    // the window is set up. The inner test covers a service removed later.
    if (Verwaltung.ZeigeEinstellungen)
        f->Einstellungen = [f] {
            if (Verwaltung.ZeigeEinstellungen) Verwaltung.ZeigeEinstellungen(f);
        };
    f->LOrdner_Click();  // the buttons behind the parts just given
}

void ZeigeTitelverwaltung(QWidget* eltern) {
    QPointer<frmTitelverwaltung> f = new frmTitelverwaltung(VodidazTitel(), eltern, VodidazVerwaltungsausgabe());
    RichteTitelverwaltungEin(*f);
    f->exec();
    delete f.data();
    // Runs after every closing of the window, whatever was done in it, because edits up to here
    // may exist only in memory.
    schritt([] { M::SpeichereTitelliste(); });
}

void ZeigeTickdateiwahl(QWidget* eltern, std::string& letzterOrdner) {
    OeffneTickdateiAusOrdner(
        eltern, letzterOrdner, M::Datenordner,
        [](const std::string& datei, QWidget* fenster) {
            // Without a registered viewer the choice has no effect beyond the remembered folder.
            if (IBModul::ShowDateninspektor) IBModul::ShowDateninspektor(datei, fenster);
        },
        true, 600, 420);
}

}  // namespace vqx::vodidaz
