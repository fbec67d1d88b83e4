// rec_bis's rows of the shared tick monitor.
#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "recorder/monitorliste.h"

namespace vqx::bis::BIS_VQXModul {

Monitortitel BisMonitortitel(const clTitelDef& t) {
    std::string boerse;
    try {
        // Either call in the try may throw Laufzeitfehler. The title then keeps its row under the
        // name found for venue 0. That second lookup stands outside the try, so an exception from
        // it reaches the caller.
        boerse = ErmittleHandelsplatzName(t.Handelsplatz.alsGanz32());
    } catch (const Laufzeitfehler&) {
        boerse = ErmittleHandelsplatzName(0);
    }
    return {t.TitelIDText(), t.Name, t.WKN, boerse};
}

Monitorart BisMonitorart() {
    Monitorart art;
    art.kursarten = {{static_cast<std::int16_t>(kursart::Bezahlt), 5, 6, 7},
                     {static_cast<std::int16_t>(kursart::Brief), 6, 8, 9},
                     {static_cast<std::int16_t>(kursart::Geld), 4, 4, 5},
                     {static_cast<std::int16_t>(kursart::OpenInterest), 0, 0, 0, " (OI)"}};
    // Past 2000 rows the oldest 1000 go.
    art.logGrenze = 2000;
    art.logEntfernen = 1000;
    art.logBeschriftung = [](Monitorzeile& z, const Monitortitel& t, std::int16_t k, bool) {
        z.text = t.name;
        z.zellen[0].text = schluesselMitRang(t.wkn, k);
    };
    // The list is collected anew at each call, so a title that has become active or inactive since
    // the last one is seen. Empty slots of the collection are skipped before Aktiv() is asked.
    art.aktiveTitel = [] {
        std::vector<Monitortitel> titel;
        for (const auto& t : Titelsammlung.reihe())
            if (t && t->Aktiv()) titel.push_back(BisMonitortitel(*t));
        return titel;
    };
    art.sektion = "BIS-Monitor";
    art.listenSektion = "BIS-MonitorListe";
    return art;
}

void SetzeMonitorZeile(clTitelDef& t, std::int32_t k, const BISKursdaten&, const BISSchluessel& s,
                       float kurs, float volumen, double zeit) {
    // With no monitor attached the record is dropped here, before the title strings are built.
    // Price, volume and time come ready from the caller; the record's data part is not read.
    if (!Hauptfenster.Monitor) return;
    // The symbol number and venue of the record (a depth record names its base venue here).
    const Monitortitel titel{t.TitelIDText(), t.Name, std::to_string(s.SymbolNr),
                             ErmittleHandelsplatzName(s.Feldnummer)};
    Hauptfenster.Monitor(titel, static_cast<std::int16_t>(k), kurs, volumen, zeit);
}

}  // namespace vqx::bis::BIS_VQXModul
