// "DAZID_Titel.Dat": rec_bis's title list through the shared title-list
// file (magic, then one tagged value), loaded once at start-up.
#include "core/titelliste.h"

#include <algorithm>

#include "bis/modul.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::bis::BIS_VQXModul {
namespace {

// The window hook is optional: before a main window has set it, switching the hourglass does
// nothing.
void sanduhr(bool an) {
    if (Hauptfenster.Sanduhr) schritt([&] { Hauptfenster.Sanduhr(an); });
}

// A folder set in Programmordner takes precedence and goes through mitTrenner, because
// TitellistenPfad appends the bare file name directly.
std::string programmordner() {
    return Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
}

}  // namespace

std::string TitellistenPfad() { return programmordner() + TitellistenName; }

void LadeTitelliste() {
    Wert liste;
    try {
        using titellistendatei::Ergebnis;
        const Ergebnis ergebnis = titellistendatei::lese(TitellistenPfad(), TitellistenKennung, liste);
        // A file of another magic is left alone, and never replaced unasked.
        if (ergebnis == Ergebnis::FremdeKennung) TitellisteNichtGeladen = true;
        // Returns before the collections are emptied, so titles already in memory survive a list
        // that was not loaded.
        if (ergebnis != Ergebnis::Geladen) return;
    } catch (const Laufzeitfehler& f) {
        // The file stays as it is until the user agrees to replace it.
        TitellisteNichtGeladen = true;
        ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + f.beschreibung(),
                     meldung::OK);
        return;
    }
    // SpeichereTitelliste hands this flag on when it writes, so it is reset only after a complete
    // read.
    TitellisteNichtGeladen = false;
    Titelsammlung.leere();
    Level2Sammlung.leere();
    sanduhr(true);

    if (liste.istFeld()) {
        const std::int32_t bis = liste.obereGrenze();
        // Elements count from 1, and a list longer than 32767 is read only up to that element.
        for (std::int32_t i = 1; i <= bis && i <= 32767; ++i) {
            auto titel = std::make_shared<clTitelDef>();
            // A damaged element keeps what was read up to the failure.
            schritt([&] { titel->ReadAllPara(liste[i]); });
            // Runs before the key is checked, so a title that is dropped for its empty key still
            // leaves its catalogue in the list.
            schritt([&] {
                if (!Katalogsammlung.enthaelt(titel->Katalog))
                    Katalogsammlung.fuegeAn(titel->Katalog);
            });
            schritt([&] {
                const std::string schluessel = titel->TitelIDText();
                if (!schluessel.empty()) Titelsammlung.fuegeAn(schluessel, titel);
            });
        }
    }

    try {
        if (!Titelsammlung.leer()) {
            const double jetzt = oleJetzt();
            // An OLE date carries the time as a fraction: noon on 31 December 2005 is 38717.5,
            // already above 38717, while 15 January 2006 at midnight is outside.
            if (jetzt > oleDatum(2005, 12, 31) && jetzt < oleDatum(2006, 1, 15))
                KorrigiereIndexHandelsplaetze();
            // Collected after the venue correction, because the subscription request contains each
            // title's venue.
            std::vector<std::shared_ptr<clTitelDef>> aktive;
            for (const auto& t : Titelsammlung.alle())
                if (t->Aktiv()) aktive.push_back(t);
            InitialisiereDatenstrom(aktive, false);
        }
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + f.beschreibung(),
                     meldung::OK);
    }
    // Also reached after a caught Laufzeitfehler; the early returns above happen before the
    // hourglass is switched on.
    sanduhr(false);
}

void SpeichereTitelliste() {
    sanduhr(true);
    // The list is passed as a function, so it is built from Titelsammlung when speichere calls for
    // it.
    titellistendatei::speichere(TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
                                [] { return titellistendatei::alsListe(Titelsammlung); });
    sanduhr(false);
}

// Moves index titles from venue 6 to a venue of their own: 31100 goes to 364, 31820 to 361 and
// 31230 to 363. An unlisted number stays at 6. A second run changes nothing, since moved titles no
// longer have venue 6.
void KorrigiereIndexHandelsplaetze() {
    static const std::int32_t nasdaq[] = {782587, 439597, 31820, 31806,  93240, 31810,
                                          31808,  328782, 31819, 31818,  31812, 493362,
                                          31803,  31816,  31802, 604543, 31800, 609538};
    static const std::int32_t us[] = {31230, 31200, 31210, 31220, 31300, 31400};
    for (const auto& t : Titelsammlung.alle()) {
        schritt([&] {
            // Leaves only this title's step; the loop goes on with the next title.
            if (t->Handelsplatz.alsGanz32() != 6) return;
            const std::int32_t wkn = Wert::text(t->WKN).alsGanz32();
            auto in = [wkn](const auto& liste) {
                return std::find(std::begin(liste), std::end(liste), wkn) != std::end(liste);
            };
            if (wkn == 31100)
                t->Handelsplatz = Wert::ganz16(364);
            else if (in(nasdaq))
                t->Handelsplatz = Wert::ganz16(361);
            else if (in(us))
                t->Handelsplatz = Wert::ganz16(363);
        });
    }
}

}  // namespace vqx::bis::BIS_VQXModul
