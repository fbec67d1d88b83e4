/*
 * Configures the shared title manager for this edition and runs it as a modal dialog. The settings
 * are passed to the constructor, the two callbacks are set afterwards, and only then does the
 * dialog run. The callbacks work on ids and on the one title store, which outlives the dialog.
 */
#include "zazuvur/verwaltung/titelverwaltung.h"

#include <QPointer>

#include "recorder/frmTitelverwaltung.h"
#include "zazuvur/datenpflege/frmDatenpflegeFortschritt.h"
#include "zazuvur/dialoge/frmVQXEinstellungen.h"
#include "zazuvur/modul.h"
#include "zazuvur/verwaltung/zazuvurtitelbestand.h"

namespace vqx::zazuvur {

namespace {

titel::Verwaltungsausgabe zazuvurVerwaltungsausgabe() {
    // Fields not assigned below keep the struct's defaults, so a new option must be set here if
    // this edition differs.
    titel::Verwaltungsausgabe a;
    a.anwendung = ZazuvurModul::AppName;
    a.platzsektion = "VQX-Zazuvur-Titelverwaltung";
    a.spaltensektion = "ZazuvurVQXTitelverwaltung";
    a.einstellungenTipp = "Einstellungen für VQX für Zazuvur bearbeiten";
    a.kontodaten = false;
    a.kontrakte = false;
    a.ohneTitelAlleGesperrt = true;
    a.loeschenOhneMarkierung = true;
    a.katalogeSortiert = false;
    a.katalogVerschieben = false;
    a.bearbeiten = false;
    a.loeschfrage =
        "Sollen die markierten Titel aus der Liste gelöscht werden?\r"
        "Hinweis: Dabei geht die Information über die ursprüngliche Katalog-Zugehörigkeit der Titel verloren.";
    // The price-kind dialog's Bezahlt, Brief and Geld.
    a.kursarten = {ZazuvurModul::kursart::Bezahlt, ZazuvurModul::kursart::Brief, ZazuvurModul::kursart::Geld};
    return a;
}

}  // namespace

void ZazuvurModul::ZeigeTitelverwaltung(QWidget* eltern) {
    ZazuvurTitelbestand& b = ZazuvurTitel();
    QPointer<frmTitelverwaltung> f = new frmTitelverwaltung(b, eltern, zazuvurVerwaltungsausgabe());
    f->Datenpflege = [f, &b](const std::vector<std::int32_t>& ids) {
        std::vector<std::string> titel;
        // An id whose definition is gone gives an empty key and is dropped: three ids with one
        // deleted pass on two keys.
        for (std::int32_t id : ids)
            if (std::string k = b.Schluessel(id); !k.empty()) titel.push_back(std::move(k));
        DatenpflegeMarkierteTitel(f, titel);
    };
    f->Einstellungen = [f] { ZeigeEinstellungen(f); };
    f->LOrdner_Click();  // the buttons of the parts just given
    f->exec();
    // If the parent destroyed the dialog during exec, the QPointer is null and this delete does
    // nothing.
    delete f.data();
}

}  // namespace vqx::zazuvur
