// rec_ib's side of the tick monitor: its price kinds, row keys and names,
// the size of its log and its settings.
#include "core/dateinamen.h"
#include "core/titelliste.h"
#include "core/titelobjekt.h"
#include "ib/fenster/monitorliste.h"
#include "platform/uhr.h"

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
        if (kursart <= -200)
            z.zellen[0].text = t.wkn + " (Bid " + std::to_string(-200 - kursart) + ")";
        else if (kursart <= -100)
            z.zellen[0].text = t.wkn + " (Ask " + std::to_string(-100 - kursart) + ")";
        else
            z.zellen[0].text = t.wkn;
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

Monitorliste::Monitorliste() : Monitorliste(IBMonitorart()) {}

void Monitorliste::Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volumen,
                                    bool wirdNichtGespeichert) {
    Protokolleintrag(IBMonitortitel(titel), kursart, kurs, volumen, oleJetzt() + titel.ZeitKorrektur,
                     wirdNichtGespeichert);
}

}  // namespace vqx
