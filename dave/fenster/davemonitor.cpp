/*
 * Describes this edition to the shell's tick monitor by filling a Monitorart with price kinds,
 * cell numbers, log limits and labels, and turns titles into the records its rows are built from.
 */
#include "dave/fenster/davemonitor.h"

#include "dave/modul.h"

namespace vqx::dave::DaveModul {

Monitortitel DaveMonitortitel(const clTitelobjekt& t) {
    return {t.id, ErmittleDateibasis(t), t.Symbol, t.Börsenplatz};
}

Monitorart DaveMonitorart() {
    Monitorart art;
    // Cells: log 4 Geld, 5 Bezahlt, 6 Brief; quote list 4/5 Geld, 6/7 Bezahlt, 8/9 Brief.
    art.kursarten = {{static_cast<std::int16_t>(kursart::Bezahlt), 5, 6, 7},
                     {static_cast<std::int16_t>(kursart::Brief), 6, 8, 9},
                     {static_cast<std::int16_t>(kursart::Geld), 4, 4, 5}};
    art.logGrenze = 2000;
    art.logEntfernen = 1000;
    art.logZeitMitDatum = false;
    art.logBeschriftung = [](Monitorzeile& z, const Monitortitel& t, std::int16_t k,
                             bool nichtGespeichert) {
        z.text = nichtGespeichert ? "Verworfen: " + t.name : t.name;
        z.zellen[0].text = schluesselMitRang(t.wkn, k);
    };
    // Asked anew at each call, so the list follows the collection as it is then; null entries and
    // inactive titles are left out.
    art.aktiveTitel = [] {
        std::vector<Monitortitel> titel;
        // Works on Titelsammlung.reihe() and copies what a row needs, so the result holds no
        // pointer to a title.
        for (const auto& t : Titelsammlung.reihe())
            if (t && t->Aktiv()) titel.push_back(DaveMonitortitel(*t));
        return titel;
    };
    art.sektion = "dave-Monitor";
    art.listenSektion = "dave-MonitorListe";
    return art;
}

}  // namespace vqx::dave::DaveModul
