/*
 * Fits the shared title manager window to rec_bis and connects it to the main window.
 * InstalliereTitelverwaltung runs at start-up and enters the commands; a command then builds the
 * window from BisVerwaltungsausgabe, adds the hooks with RichteTitelverwaltungEin and shows it
 * modally. Marked titles go from there to the maintenance starter, which gets the options dialog
 * and the progress form as callbacks. The hooks in the global Verwaltung are shared by all of
 * this, and those for title properties and settings must be set before the window is built.
 */
#include "bis/verwaltung/verwaltung.h"

#include <QPointer>
#include <QTreeWidget>

#include "bis/datenpflege/frmDatenpflegeOptionen.h"
#include "bis/datenpflege/starter.h"
#include "bis/fenster/BISVQX_Hauptfenster.h"
#include "bis/modul.h"
#include "bis/verwaltung/bistitelbestand.h"
#include "core/tickfile/dateiio.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "recorder/anbindung.h"
#include "recorder/frmKursartWahl.h"
#include "viewer/DatenInspektorAPI.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

titel::Verwaltungsausgabe BisVerwaltungsausgabe() {
    titel::Verwaltungsausgabe a;
    a.anwendung = M::AppName;
    a.platzsektion = "VQX-BIS-Titelverwaltung";
    a.spaltensektion = "BIS_VQXTitelverwaltung";
    a.prioritaetsTipp = "Backfill-Priorität ";
    a.einstellungenTipp = "Einstellungen für VQX für bis bearbeiten";
    // "Aktiv", "Name", "WKN", "Symbol", "Börse", "Ordner".
    a.spaltenbreiten = {50, 220, 80, 80, 110, 110};
    a.symbolSpalte = true;
    a.katalogSpalte = "Ordner";
    a.kontodaten = false;
    a.kontrakte = false;
    a.ohneTitelAlleGesperrt = true;
    // An abort among a title's depth files skips only those files.
    a.tiefenabbruchEndetVerschieben = false;
    a.zweiLeerzeichenBeiBidAsk = true;
    // The delete dialog comes also without marked rows (it then deletes none).
    a.loeschenOhneMarkierung = true;
    a.kursarten = {kursart::Bezahlt, kursart::Brief, kursart::Geld};
    a.openIntKursart = kursart::OpenInterest;
    // Looks the hook up when help is called, so one installed after this structure was built still
    // works.
    a.hilfe = [] {
        if (Verwaltung.Hilfe) Verwaltung.Hilfe();
    };
    return a;
}

void RichteTitelverwaltungEin(frmTitelverwaltung& fenster) {
    // The hooks are stored in the window and can be called late; the QPointer turns null once the
    // window is destroyed.
    QPointer<frmTitelverwaltung> f(&fenster);
    if (Verwaltung.ZeigeTiteleigenschaften)
        f->Bearbeite = [f](std::int32_t id) {
            // An id whose title is not found gives null, and the result is false as if the user
            // had cancelled.
            auto t = BisTitel().Objekt(id);
            return t && Verwaltung.ZeigeTiteleigenschaften &&
                   Verwaltung.ZeigeTiteleigenschaften(t, f);
        };
    if (Verwaltung.ZeigeEinstellungen)
        f->Einstellungen = [] {
            if (Verwaltung.ZeigeEinstellungen) Verwaltung.ZeigeEinstellungen();
        };
    f->Datenpflege = [f](const std::vector<std::int32_t>& ids) {
        if (!f) return;
        std::vector<std::shared_ptr<clTitelDef>> markiert;
        // Ids without a title are dropped silently, so markiert can be shorter than ids or empty.
        for (std::int32_t id : ids)
            if (auto t = BisTitel().Objekt(id)) markiert.push_back(t);
        const auto zeilen = static_cast<std::size_t>(f->lTitelliste->topLevelItemCount());
        Hauptmodul::DatenpflegeMarkierteTitel(
            zeilen, markiert,
            [f](const std::string& caption, bool frei) {
                return ZeigeDatenpflegeOptionen(caption, frei, f);
            },
            [f](Datenpflegelauf& lauf, const std::function<bool()>& starte) {
                ZeigeDatenpflegeModal(lauf, starte, f);
            });
    };
    f->LOrdner_Click();  // the buttons behind the hooks
}

void ZeigeTitelverwaltung(QWidget* eltern) {
    // The window has a parent that may delete it while exec runs. The QPointer is null then, and
    // the delete below does nothing instead of freeing it twice.
    QPointer<frmTitelverwaltung> f =
        new frmTitelverwaltung(BisTitel(), eltern, BisVerwaltungsausgabe());
    RichteTitelverwaltungEin(*f);
    f->exec();
    delete f.data();
    schritt([] { M::SpeichereTitelliste(); });
}

void ZeigeTickdateiVonTitel(const std::string& titelschluessel, QWidget* fenster) {
    try {
        auto titel = M::Titelsammlung.finde(titelschluessel);
        // Thrown to reach the handler below, which shows an unknown key as an ordinary error
        // message.
        if (!titel) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
        frmKursartWahl& wahl = KursartWahlDialog();
        // The picker is returned by reference, so the open interest option is set before it is
        // shown.
        wahl.ZeigeOpenInt(true);
        wahl.exec();
        // An empty Tag means that the picker was left without a choice.
        if (wahl.Tag.isEmpty()) return;
        const std::int32_t art = wahl.GewaehlteKursart();
        const std::string pfad = M::ErmittleTitelordner(*titel) + M::ErmittleDateiname(*titel, art);
        // The callback writes the header if the file has to be created first. It holds the title
        // by shared pointer, so the title stays alive until then.
        ZeigeTickdatei(
            pfad,
            [titel, art](clDateiIO& datei) {
                datei.WriteNewHeader(
                    [&](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, *titel, art); });
            },
            fenster);
    } catch (const std::exception& f) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(f), meldung::OK);
    }
}

void InstalliereTitelverwaltung(BISVQX_Hauptfenster& f) {
    QPointer<BISVQX_Hauptfenster> eltern(&f);
    // A copy of the commands is changed and set again, which keeps the entries made elsewhere.
    BIS_Befehle b = f.Befehle();
    b.ZeigeTitelverwaltung = [eltern] { ZeigeTitelverwaltung(eltern); };
    b.DatenpflegeAktiveTitel = [eltern] {
        Hauptmodul::DatenpflegeAktiveTitel([eltern](const std::string& caption, bool frei) {
            return ZeigeDatenpflegeOptionen(caption, frei, eltern);
        });
    };
    b.MonitorDoppelklick = [](const std::string& schluessel, QWidget* fenster) {
        ZeigeTickdateiVonTitel(schluessel, fenster);
    };
    f.SetzeBefehle(b);
    IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* w) {
        vqx::ShowDateninspektor(datei, w);
    };
    // A help hook that is already set takes precedence over the main window's.
    if (!Verwaltung.Hilfe)
        Verwaltung.Hilfe = [eltern] {
            if (eltern) eltern->ZeigeHilfe();
        };
}

}  // namespace vqx::bis
