#include "vodidaz/marktiefe/vodidazbuecher.h"

#include "platform/fehler.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

std::optional<std::string> VodidazBuecher::Schluessel(const std::string& symbol) const {
    return FalteSchluessel(symbol);
}

marktiefe::Buecher::Aufnahme VodidazBuecher::Hinzufuegen(const std::string& symbol) {
    // A known book is requested in the spelling it was made with, whatever
    // case this text has: the feed then holds one subscription for it, which
    // the one " /deactreal" at its end releases.
    if (const clLevelIITitel* buch = M::Markttiefentitel.findeZeiger(symbol)) {
        if (const auto anfrage = clLevelIITitel::MakeAktivationString(buch->Symbol))
            schritt([&] { M::SendeKommando(*anfrage + " /actreal /flt"); });
        return Aufnahme::Angenommen;
    }
    const auto anfrage = clLevelIITitel::MakeAktivationString(symbol);
    auto buch = std::make_shared<clLevelIITitel>();
    buch->Symbol = symbol;
    M::Markttiefentitel.fuegeAn(symbol, buch);
    if (!anfrage) {
        // Said once per text, for the first texts of a run only: a host that
        // adds and removes bad texts in a loop never floods the log.
        if (gemeldet_.size() >= 100 || !gemeldet_.insert(FalteSchluessel(symbol)).second)
            return Aufnahme::Gespeichert;
        // The host's text, its control characters shown as "?", so it cannot
        // break the log's lines.
        std::string gezeigt = symbol;
        for (char& c : gezeigt)
            if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
        M::NeueStatusMeldung("Markttiefen-Server: das Symbol \"" + gezeigt +
                             "\" ist keine Angabe Symbol@Typ@Markt und wird nicht angefordert.");
        return Aufnahme::Gespeichert;
    }
    std::int32_t angenommen = 0;
    schritt([&] { angenommen = M::SendeKommando(*anfrage + " /actreal /flt"); });
    return angenommen != 0 ? Aufnahme::Angenommen : Aufnahme::Gespeichert;
}

void VodidazBuecher::SetzeReferenzen(const std::string& schluessel, int anzahl, bool abbestellen) {
    const auto buch = M::Markttiefentitel.finde(schluessel);
    if (!buch) return;
    if (anzahl >= 1) {
        buch->Referenzen = anzahl;
        return;
    }
    if (abbestellen) {
        schritt([&] {
            const auto anfrage = clLevelIITitel::MakeAktivationString(buch->Symbol);
            const clTitelobjekt* titel = M::Titel.findeZeiger(buch->Symbol);
            if (anfrage && !(titel && titel->Aktiv())) M::SendeKommando(*anfrage + " /deactreal");
        });
    }
    M::Markttiefentitel.entferne(schluessel);
}

bool VodidazBuecher::Existiert(const std::string& symbol) const {
    return M::Markttiefentitel.findeZeiger(symbol) != nullptr;
}

std::vector<std::pair<std::string, marktiefe::Tiefendaten>> VodidazBuecher::NimmGeaenderte() {
    std::vector<std::pair<std::string, marktiefe::Tiefendaten>> r;
    for (const auto& buch : M::Markttiefentitel.reihe()) {
        if (!buch || !buch->HasChanged) continue;
        r.emplace_back(buch->Symbol, buch->GetData());
        buch->HasChanged = false;
    }
    return r;
}

}  // namespace vqx::vodidaz
