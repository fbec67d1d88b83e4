// "Dave_Titel.Dat": rec_dave's title list through the shared title list file
// (magic, then one tagged value) with this edition's magic.
#include "core/titelliste.h"

#include "dave/modul.h"
#include "dave/sinosocket.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"

namespace vqx::dave::DaveModul {

namespace {

// Bound to the scope, so the hourglass also goes off on the early return of LadeTitelliste and
// when an exception leaves the function.
struct SanduhrAn {
    SanduhrAn() {
        if (Anzeige.Sanduhr) schritt([] { Anzeige.Sanduhr(true); });
    }
    ~SanduhrAn() {
        if (Anzeige.Sanduhr) schritt([] { Anzeige.Sanduhr(false); });
    }
};

// Runs the event loop once after setting the text, so the window can show it before the long work
// goes on.
void startinfo(const std::string& text) {
    if (Anzeige.Startinfo) schritt([&] { Anzeige.Startinfo(text); });
    schritt([] { ereignisse().einmal(); });
}

}  // namespace

// A set Programmordner takes precedence; mitTrenner ends it with a separator, so the file name can
// simply be appended.
std::string TitellistenPfad() {
    return (Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner)) +
           TitellistenName;
}

void LadeTitelliste() {
    SanduhrAn uhr;
    auto geladen = titellistendatei::ladeBeimStart(
        TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
        [] { startinfo("Die Titeldefinitionen werden geladen. Bitte warten..."); });
    // Both collections are emptied only after this point, so a load without a result leaves the
    // present titles in place.
    if (!geladen) return;
    const Wert& liste = *geladen;

    Titelsammlung.leere();
    Katalogsammlung.leere();
    startinfo("Der Datenstrom wird initialisiert. Bitte warten...");
    if (liste.istFeld()) {
        if (Anzeige.FortschrittMaximum)
            schritt([&] { Anzeige.FortschrittMaximum(liste.obereGrenze()); });
        // A 64-bit counter cannot overflow at the upper bound; it is narrowed only for the access.
        for (std::int64_t i = liste.untereGrenze(); i <= liste.obereGrenze(); ++i) {
            auto t = std::make_shared<clTitelobjekt>();
            schritt([&] { t->ReadAllPara(liste[static_cast<std::int32_t>(i)]); });
            // The stored array holds no id, so the key is rebuilt before fuegeAn files the title
            // under it.
            t->id = clTitelobjekt::Schluessel(t->Symbol, t->Börsenplatz);
            // A second title under the same key stays out, and is not subscribed.
            const bool neu = Titelsammlung.fuegeAn(t);
            if (neu && t->Aktiv()) {
                SinoSocket* s = daveSock();
                if (s && s->State() == sockzustand::Verbunden) schritt([&] { AbonniereKurse(*t); });
            }
            if (!t->Katalog.empty()) Katalogsammlung.fuegeAn(t->Katalog);
            // Progress is reported at every twentieth index: 0, 20, 40 and so on.
            if (i % 20 == 0 && Anzeige.Fortschritt)
                schritt([&] { Anzeige.Fortschritt(static_cast<int>(i)); });
        }
    }
    if (Anzeige.TitelInfoAktualisieren) schritt([] { Anzeige.TitelInfoAktualisieren(false); });
}

// Uses the same path and magic as LadeTitelliste, so what is written here can be read there; a
// change to either must cover both.
void SpeichereTitelliste() {
    SanduhrAn uhr;
    titellistendatei::speichere(TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
                                [] { return titellistendatei::alsListe(Titelsammlung); });
}

}  // namespace vqx::dave::DaveModul
