// "Zazuvur_Titel.Dat": rec_zazuvur's title list through the shared title list
// file (magic, then one tagged value: an array from 1 of the TitelDef arrays).
#include "core/titelliste.h"

#include <algorithm>

#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "zazuvur/modul.h"
#include "zazuvur/sitzung.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur::ZazuvurModul {

namespace {

namespace T = titeldef;

void anzeige(const std::function<void(Hauptfensteranzeige&)>& f) {
    if (Hauptfensteranzeige* h = Hauptfenster()) schritt([&] { f(*h); });
}

struct SanduhrAn {
    SanduhrAn() {
        anzeige([](Hauptfensteranzeige& h) { h.Sanduhr(true); });
    }
    ~SanduhrAn() {
        anzeige([](Hauptfensteranzeige& h) { h.Sanduhr(false); });
    }
};

void startinfo(const std::string& text) {
    anzeige([&](Hauptfensteranzeige& h) { h.SetzeStartinfo(text); });
    schritt([] { ereignisse().einmal(); });
}

bool angemeldet() {
    clZazuvurSession* s = Sitzung();
    return s && s->Status() == 1;
}

// One title of the file into the collections; a title whose key is there
// already stays out (the first one counts), and so does its subscription.
void ladeTitel(Wert t) {
    // The cache is never stored; a file that holds one is not trusted with names.
    if (t.istFeld() && t.obereGrenze() >= T::Dateinamen) t[T::Dateinamen] = Wert();
    const std::string key = BildeTitelschluessel(t);
    const std::string katalog = Element(t, T::Katalog);
    const bool aktiv = Schalter(t, T::Aktiv);
    const bool bidAsk = Schalter(t, T::BidAsk);
    const std::string symbolNr = Element(t, T::SymbolNr);
    const std::string platz = Element(t, T::Handelsplatz);
    if (!Titeldefinitionen.fuegeAn("K" + key, std::move(t))) return;
    if (aktiv && angemeldet())
        schritt([&] {
            auto objekt = std::make_shared<clTitelObjekt>();
            objekt->BidAsk = bidAsk;
            objekt->InitSubscription(symbolNr, platz);
            const std::string schluessel = objekt->Key();
            Titelobjekte.fuegeAn(schluessel, std::move(objekt));
        });
    if (!Kataloge.enthaelt(katalog)) Kataloge.fuegeAn(katalog);
}

}  // namespace

std::string TitellistenPfad() {
    return (Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner)) +
           TitellistenName;
}

void LadeTitelliste() {
    SanduhrAn sanduhr;
    // A foreign file loads nothing and is not replaced without a question.
    auto geladen = titellistendatei::ladeBeimStart(
        TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
        [] { startinfo("Die Titeldefinitionen werden geladen. Bitte warten..."); });
    if (!geladen) return;
    const Wert& liste = *geladen;

    Titelobjekte.leere();
    Kataloge.leere();
    Titeldefinitionen.leere();
    startinfo("Der Datenstrom wird initialisiert. Bitte warten...");
    if (liste.istFeld()) {
        const std::int32_t oben = liste.obereGrenze();
        anzeige([&](Hauptfensteranzeige& h) { h.SetzeFortschrittMaximum(std::max(0, oben)); });
        for (std::int64_t i = liste.untereGrenze(); i <= oben; ++i) {
            schritt([&] { ladeTitel(liste[static_cast<std::int32_t>(i)]); });
            if (i % 20 == 0)
                anzeige([&](Hauptfensteranzeige& h) { h.SetzeFortschritt(static_cast<int>(i)); });
        }
    }
    anzeige([](Hauptfensteranzeige& h) { h.TitelInfoAktualisieren(); });
}

void SpeichereTitelliste() {
    SanduhrAn sanduhr;
    titellistendatei::speichere(TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen, [] {
        // The loader takes no more titles: a longer list would be refused at
        // the next start. Nothing is written; the old file stays.
        if (Titeldefinitionen.Count() > titellistendatei::HoechsteTitel)
            throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
        Wert liste;
        if (Titeldefinitionen.leer()) return liste;
        liste = Wert::feld(1, Titeldefinitionen.Count());
        std::int32_t i = 1;
        for (const auto& e : Titeldefinitionen.reihe()) {
            Wert kopie = e.wert;
            // The collection keeps its names; the file never holds them.
            if (kopie.istFeld() && kopie.obereGrenze() >= T::Dateinamen) kopie[T::Dateinamen] = Wert();
            liste[i++] = std::move(kopie);
        }
        return liste;
    });
}

}  // namespace vqx::zazuvur::ZazuvurModul
