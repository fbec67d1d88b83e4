#include "core/ibtickdatei.h"

#include "core/dateinamen.h"
#include "platform/deutsch.h"

namespace vqx::IBModul {

void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& t, std::int32_t k) {
    // The name text is the file name without its extension, so the header
    // always names the file it stands in.
    std::string n = ErmittleDateiname(t, k);
    if (k != kursart::Basisname && n.size() >= 4) n.resize(n.size() - 4);
    const char* feed = k <= -100 ? "Datenfeed Interactive Brokers Markttiefe"
                                 : "Datenfeed Interactive Brokers";
    setzeFeld(kopf.Kennung, Dateikennung);
    kopf.MitVolumen = -1;
    setzeFeld(kopf.Titelname, n);
    setzeFeld(kopf.Kurzname, n);
    setzeFeld(kopf.Beschreibung, std::string(feed) + "\r\n" + n);
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname, n);
    setzeFeld(kopf.Langkurzname, n);
    SetzeKontraktfelder(kopf, static_cast<std::int16_t>(k), t);
}

void SetzeKontraktfelder(Tickdateikopf& kopf, std::int16_t k, const clTitelobjekt& t) {
    setzeFeld(kopf.Quelle, "IB");
    std::string kontrakt = t.Symbol + ";" + t.Typ + ";" + t.Laufzeit + ";" +
                           zahlText(t.Basispreis) + ";" + t.Ausübungsrecht + ";" + ";" +
                           t.Börsenplatz + ";" + ";" + t.Währung + ";" + t.Multiplikator + ";" +
                           (t.IstLokalesSymbol ? "1" : "0");
    setzeFeld(kopf.Kontrakt, kontrakt);
    const char* name = nullptr;
    switch (k) {
        case kursart::Bezahlt: name = "Bezahlt"; break;
        case kursart::Brief: name = "Brief"; break;
        case kursart::Geld: name = "Geld"; break;
        case kursart::BAVolumen: name = "BAVolume"; break;
        case kursart::Position: name = "Position"; break;
        default: break;
    }
    if (name) setzeFeld(kopf.KursartName, name);
}

}  // namespace vqx::IBModul
