#include "taipan/verwaltung/verwaltung.h"

#include <QPointer>

#include "recorder/anbindung.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "platform/fehler.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/modul.h"
#include "taipan/verwaltung/frmTitelpruefung.h"
#include "taipan/verwaltung/taipantitelbestand.h"
#include "viewer/DatenInspektorAPI.h"

namespace vqx::TaiPanRTModul {
namespace {

template <class Dialog>
void zeigePruefung(QPointer<frmTitelverwaltung> f) {
    if (!f) return;
    QPointer<Dialog> d = new Dialog(f);
    d->LTitelliste = f->lTitelliste;
    d->exec();
    delete d.data();
}

}  // namespace

titel::Verwaltungsausgabe TaiPanVerwaltungsausgabe() {
    titel::Verwaltungsausgabe a;
    a.anwendung = AppName;
    a.platzsektion = "VQX-DIVO-Titelverwaltung";
    a.spaltensektion = "DIVO_VQXTitelverwaltung";
    a.prioritaetsTipp = "Backfill-Priorität ";
    a.einstellungenTipp = "Allgemeine Einstellungen für VQX für Tai-Pan RT bearbeiten";
    // Twips 952, 4128, 1376, 1058, 1905, 2117 at 15 per pixel.
    a.spaltenbreiten = {63, 275, 92, 71, 127, 141};
    a.kontodaten = false;
    a.kontrakte = false;
    a.ohneTitelAlleGesperrt = true;
    a.zweiLeerzeichenBeiBidAsk = true;
    a.loeschenOhneMarkierung = true;
    a.namenspruefung = true;
    a.kursarten = {kursart::Bezahlt, kursart::Brief, kursart::Geld};
    a.hilfe = [] {
        if (Verwaltung.Hilfe) Verwaltung.Hilfe();
    };
    return a;
}

void RichteTitelverwaltungEin(frmTitelverwaltung& fenster) {
    QPointer<frmTitelverwaltung> f(&fenster);
    if (Verwaltung.Bearbeite) {
        f->Bearbeite = [](std::int32_t id) {
            auto t = Titelsammlung.finde(id);
            return t && BearbeiteTitel(*t, Verwaltung.Bearbeite);
        };
        f->BearbeiteMehrere = [](const std::vector<std::int32_t>& ids) {
            std::vector<std::shared_ptr<clTitelDef>> titel;
            for (std::int32_t id : ids)
                if (auto t = Titelsammlung.finde(id)) titel.push_back(t);
            return BearbeiteMarkierteTitel(titel, Verwaltung.Bearbeite);
        };
    }
    if (Verwaltung.DatenpflegeOptionen && Verwaltung.DatenpflegeLaufen)
        f->Datenpflege = [](const std::vector<std::int32_t>& ids) {
            DatenpflegeMarkierteTitel(ids, Verwaltung.DatenpflegeOptionen, Verwaltung.DatenpflegeLaufen);
        };
    if (Verwaltung.Einstellungen) f->Einstellungen = Verwaltung.Einstellungen;
    f->Aktualisiere = [f] { zeigePruefung<frmTitelNamenAktualisieren>(f); };
    f->Bereinige = [f] { zeigePruefung<frmTitelBereinigen>(f); };
    f->LOrdner_Click();  // the buttons behind the hooks
}

void ZeigeTitelverwaltung(QWidget* eltern) {
    QPointer<frmTitelverwaltung> f = new frmTitelverwaltung(titel::TaiPanTitel(), eltern, TaiPanVerwaltungsausgabe());
    RichteTitelverwaltungEin(*f);
    f->exec();
    delete f.data();
}

void InstalliereTitelverwaltung(DIVO_Hauptfenster& f) {
    QPointer<DIVO_Hauptfenster> eltern(&f);
    DIVO_Befehle b = f.Befehle();
    b.ZeigeTitelverwaltung = [eltern] { ZeigeTitelverwaltung(eltern); };
    auto letzterOrdner = std::make_shared<std::string>();  // the folder chosen last in this run
    b.OeffneDateninspektor = [eltern, letzterOrdner] {
        OeffneTickdateiAusOrdner(eltern, *letzterOrdner, Datenordner,
                                 [](const std::string& d, QWidget* w) { vqx::ShowDateninspektor(d, w); });
    };
    f.SetzeBefehle(b);
    // The manager's tick files open in the viewer through the shared hook.
    IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* w) { vqx::ShowDateninspektor(datei, w); };
    Verwaltung.Hilfe = [eltern] {
        if (eltern) eltern->ZeigeHilfe();
    };
    Verwaltung.Bearbeite = ZeigeTitelBearbeiten;
}

}  // namespace vqx::TaiPanRTModul
