// "Vodidaz_Titel.Dat": rec_vodidaz's title list through the shared title
// list file (magic, then one tagged value) with this edition's magic, the
// previous file kept as "Vodidaz_Titel.BAK".
#include "core/titelliste.h"

#include "core/wertcodec.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz::VodidazModul {

namespace {

// The magic and an empty value: a list of this length or less holds no titles.
constexpr std::size_t LeereListe = 30;

struct SanduhrAn {
    SanduhrAn() {
        if (Anzeige.Sanduhr) schritt([] { Anzeige.Sanduhr(true); });
    }
    ~SanduhrAn() {
        if (Anzeige.Sanduhr) schritt([] { Anzeige.Sanduhr(false); });
    }
};

void startinfo(const std::string& text) {
    if (Anzeige.Startinfo) schritt([&] { Anzeige.Startinfo(text); });
    schritt([] { ereignisse().einmal(); });
}

std::string imProgrammordner(const char* name) {
    return (Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner)) + name;
}

}  // namespace

std::string TitellistenPfad() { return imProgrammordner(TitellistenName); }
std::string SicherungsPfad() { return imProgrammordner(SicherungsName); }

void LadeTitelliste() {
    const std::string pfad = TitellistenPfad();
    Wert liste;
    {
        std::optional<SanduhrAn> uhr;
        // The file was read (or holds no titles): a failure after that
        // leaves it free to be replaced.
        bool gelesen = false;
        try {
            // Opening made an empty file where none was.
            if (!dateiExistiert(pfad)) schreibeAtomar(pfad, "");
            const auto inhalt = titellistendatei::leseInhalt(pfad);
            if (!inhalt)
                throw Laufzeitfehler(fehlernr::DateiEAFehler, "Fehler beim Zugriff auf Pfad/Datei");
            if (inhalt->size() <= LeereListe) {
                gelesen = true;
                if (Verbunden) {
                    ZeigeMeldung(
                        "Es wurden noch keine Titel gewählt. Im folgenden Dialog können die "
                        "Symbole einiger wichtiger Indizes/Märkte ausgelesen und zur Verwendung "
                        "ausgewählt werden.",
                        meldung::OK);
                    if (Anzeige.ZeigeSymbollistenAufbau) Anzeige.ZeigeSymbollistenAufbau();
                }
                return;
            }
            if (std::string_view(*inhalt).substr(0, TitellistenKennung.size()) != TitellistenKennung) {
                // Not ours: nothing loaded, the titles stay as they are, and
                // the file is not replaced unasked.
                TitellisteNichtGeladen = true;
                return;
            }
            startinfo("Die Titeldefinitionen werden geladen. Bitte warten...");
            std::size_t pos = TitellistenKennung.size();
            liste = leseWert(*inhalt, pos, titellistendatei::Titellistengrenzen);
            gelesen = true;
            TitellisteNichtGeladen = false;
            Titel.leere();
            Kataloge.leere();
            if (Anzeige.LeereMarkttiefentitel) Anzeige.LeereMarkttiefentitel();
            uhr.emplace();
        } catch (const std::exception& e) {
            // The file stays as it is until the user agrees to replace it.
            if (!gelesen) TitellisteNichtGeladen = true;
            ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + Fehlertext(e),
                         meldung::OK);
            return;
        }

        // From here on a failing step is skipped and the next one runs.
        startinfo("Der Datenstrom wird initialisiert. Bitte warten...");
        if (liste.istFeld()) {
            const std::int32_t unten = liste.untereGrenze();
            const std::int32_t oben = liste.obereGrenze();
            if (Anzeige.FortschrittMaximum) schritt([&] { Anzeige.FortschrittMaximum(oben); });
            for (std::int64_t i = unten; i <= oben; ++i) {
                auto t = std::make_shared<clTitelobjekt>();
                schritt([&] { t->ReadAllPara(liste[static_cast<std::int32_t>(i)]); });
                schritt([&] { t->ErzeugeID(); });
                // A second title under the same key stays out; the steps
                // below still run for it, as they did.
                schritt([&] { Titel.fuegeAn(t->ID, t); });
                if (t->Aktiv())
                    schritt([&] {
                        if (SendeTitelKommando(*t, " /actreal /flt") == 0) t->Aktiv(false);
                    });
                if (!t->Katalog.empty()) schritt([&] { Kataloge.fuegeAn(t->Katalog); });
                if (i % 20 == 0 && Anzeige.Fortschritt)
                    schritt([&] { Anzeige.Fortschritt(static_cast<int>(i)); });
            }
        }
        if (Anzeige.TitelInfoAktualisieren) schritt([] { Anzeige.TitelInfoAktualisieren(); });
    }
}

void SpeichereTitelliste() {
    SanduhrAn uhr;
    titellistendatei::speichere(TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
                                [] { return titellistendatei::alsListe(Titel); }, {},
                                SicherungsPfad());
}

}  // namespace vqx::vodidaz::VodidazModul
