#include "ib/fenster/ibmonitor.h"

#include <exception>
#include <string>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/ibtickdatei.h"
#include "core/tickfile/dateiio.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/kern/titelobjekt.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/uhr.h"
#include "recorder/frmKursartWahl.h"

namespace vqx {

Monitortitel IBMonitortitel(clTitelobjekt& titel) {
    return {TitelRegister::Schluessel(titel.id), IBModul::ErmittleDateiname(titel, IBModul::kursart::Basisname),
            titel.Symbol, titel.Börsenplatz};
}

Monitorart IBMonitorart() {
    Monitorart art;
    art.kursarten = {{1, 5, 6, 7}, {2, 6, 8, 9}, {3, 4, 4, 5}};
    art.logGrenze = 2000;
    art.logEntfernen = 1000;
    art.logZeitMitDatum = false;
    art.logBeschriftung = [](Monitorzeile& z, const Monitortitel& t, std::int16_t kursart, bool nichtGespeichert) {
        if (nichtGespeichert) {
            z.text = "Verworfen: ";
            z.text += t.name;
        } else {
            z.text = t.name;
        }
        z.zellen[0].text = schluesselMitRang(t.wkn, kursart);
    };
    art.aktiveTitel = [] {
        std::vector<Monitortitel> titel;
        for (const auto& t : IBModul::Titelsammlung.alle())
            if (t && t->Aktiv()) titel.push_back(IBMonitortitel(*t));
        return titel;
    };
    art.sektion = "IB-Monitor";
    art.listenSektion = "IB-MonitorListe";
    return art;
}

IBMonitorliste::IBMonitorliste() : Monitorliste(IBMonitorart()) {}

void IBMonitorliste::Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volumen,
                                    bool wirdNichtGespeichert) {
    Protokolleintrag(IBMonitortitel(titel), kursart, kurs, volumen, oleJetzt() + titel.ZeitKorrektur,
                     wirdNichtGespeichert);
}

namespace {

// rec_ib's double click: the title's tick file of a chosen price kind in the
// viewer, its header written first when the user wants the file made.
void oeffneTickdatei(const std::string& schluessel, QWidget* fenster) {
    try {
        auto titel = IBModul::Titelsammlung.finde(schluessel);
        if (!titel) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");

        frmKursartWahl& wahl = KursartWahlDialog();
        wahl.exec();
        if (wahl.Tag.isEmpty()) return;
        const std::int32_t kursart = wahl.GewaehlteKursart();

        const std::string pfad =
            IBModul::ErmittleTitelordner(*titel) + IBModul::ErmittleDateiname(*titel, kursart);
        ZeigeTickdatei(
            pfad,
            [&](clDateiIO& datei) {
                datei.WriteNewHeader([&](Tickdateikopf& kopf) { IBModul::BaueTickdateikopf(kopf, *titel, kursart); });
            },
            fenster);
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler aufgetreten: " + f.beschreibung());
    } catch (const std::exception& f) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + f.what());
    }
}

}  // namespace

IBMonitor::IBMonitor(QWidget* parent) : frmMonitor(IBMonitorart(), parent) {
    Doppelklick = [this](const std::string& schluessel) { oeffneTickdatei(schluessel, this); };
}

void IBMonitor::Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volume,
                                 bool wirdNichtGespeichert) {
    Protokolleintrag(IBMonitortitel(titel), kursart, kurs, volume, oleJetzt() + titel.ZeitKorrektur,
                     wirdNichtGespeichert);
}

}  // namespace vqx
