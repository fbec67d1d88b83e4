#include "taipan/vorlage.h"

#include "taipan/titeldef.h"

namespace vqx::TaiPanRTModul {

Wert Beispieltitel(const taipan::SimUniversum& u, double zugefuegtAm) {
    std::vector<Wert> titel;
    for (const auto& s : u.titel) {
        clTitelDef t;
        t.SymbolNr = s.symbolNr;
        t.WKN = s.wkn;
        t.Name = s.name;
        t.ISIN = s.isin;
        for (const auto& b : u.boersen)
            if (b.Nummer == s.boerse) t.Börsenplatz = b.Name;
        for (const auto& k : u.kataloge)
            for (const auto& w : k.wkns)
                if (w == s.wkn && t.Katalog.empty()) t.Katalog = k.name;
        t.setzeAktiv(true);
        // Quotes for currencies and shares; trades only for indices and futures.
        t.BidAsk = s.instrument.art == simfeed::Art::Devisen || s.instrument.art == simfeed::Art::Aktie;
        t.NewHeaderFormat = true;
        if (zugefuegtAm > 0) t.ZugefuegtAm = zugefuegtAm;
        titel.push_back(t.WriteAllPara());
    }
    if (titel.empty()) return Wert();
    return Wert::feld(1, std::move(titel));
}

}  // namespace vqx::TaiPanRTModul
