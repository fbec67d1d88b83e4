#include "taipan/verwaltung/titelpruefung.h"

#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

// Member numbers of the security's name, symbol and exchange.
constexpr int MitgliedName = 1;
constexpr int MitgliedSymbol = 3;
constexpr int MitgliedBoerse = 43;

std::string eigenschaft(const taipan::TPWertpapier& w, int mitglied) {
    const Wert v = w.Eigenschaft(mitglied);
    return v.istLeer() ? std::string() : v.alsText();
}

// The kinds whose headers carry the name: the title's own, then the depth
// levels of both sides.
std::vector<std::int32_t> namensKursarten() {
    std::vector<std::int32_t> arten = {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::BAVolumen,
                                       kursart::Handelsdatei};
    for (int n = 1; n <= 10; ++n) {
        arten.push_back(kursart::BriefTiefe(n));
        arten.push_back(kursart::GeldTiefe(n));
    }
    return arten;
}

}  // namespace

std::string Pruefmeldung(Pruefart art, int anzahl, bool abgebrochen) {
    std::string text;
    if (art == Pruefart::Namen)
        text = anzahl > 0 ? "Es wurden " + std::to_string(anzahl) + " Namen angepasst und die betreffenden Titel markiert"
                          : "Es wurden keine Namensänderungen gefunden";
    else
        text = anzahl > 0 ? "Es wurden " + std::to_string(anzahl) +
                                " nicht mehr in Tai-Pan RT vorhandene Titel gefunden und markiert"
                          : "Alle geprüften Titel sind noch in Tai-Pan RT vorhanden";
    if (abgebrochen) text += " (Prüfung wurde abgebrochen)";
    return text + ".";
}

Pruefergebnis PruefeTitel(Pruefart art, const std::vector<std::int32_t>& zeilen, bool nurAktive,
                          taipan::TPWertpapier& wertpapier, const Pruefbegleitung& b) {
    Pruefergebnis e;
    if (b.entmarkiereAlle) b.entmarkiereAlle();
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const int zeile = static_cast<int>(i);
        if (b.zwischendurch && b.zwischendurch()) {
            e.abgebrochen = true;
            break;
        }
        // A row whose title is gone, or a call that fails, is passed over.
        schritt([&] {
            auto t = Titelsammlung.finde(zeilen[i]);
            if (!t || (nurAktive && !t->Aktiv())) return;
            wertpapier.Binde(t->SymbolNr);
            const std::string name = eigenschaft(wertpapier, MitgliedName);
            if (art == Pruefart::Namen) {
                // Tai-Pan RT does not know the number: nothing to adopt.
                if (name.empty() || name == t->Name) return;
                t->Name = name;
                if (b.neuerName) b.neuerName(zeile, name);
                if (b.markiere) b.markiere(zeile);
                ++e.anzahl;
                for (std::int32_t k : namensKursarten()) schritt([&] { AendereDateikopfNamen(*t, k, name); });
            } else if (name.empty() && eigenschaft(wertpapier, MitgliedSymbol).empty() &&
                       eigenschaft(wertpapier, MitgliedBoerse).empty()) {
                if (b.markiere) b.markiere(zeile);
                ++e.anzahl;
            }
        });
        if (b.fortschritt) b.fortschritt(zeile + 1);
    }
    ZeigeMeldung(Pruefmeldung(art, e.anzahl, e.abgebrochen), meldung::OK);
    if (art == Pruefart::Namen && e.anzahl > 0) schritt([] { SpeichereTitelliste(); });
    return e;
}

}  // namespace vqx::TaiPanRTModul
