#include "core/titelliste.h"

#include <cerrno>
#include <cmath>

#include "core/wertcodec.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx {

// --- KatalogRegister -------------------------------------------------------

bool KatalogRegister::enthaelt(std::string_view name) const {
    for (const auto& n : namen_)
        if (gleichOhneFall(n, name)) return true;
    return false;
}

void KatalogRegister::fuegeAn(const std::string& name) {
    if (!enthaelt(name)) namen_.push_back(name);
}

bool KatalogRegister::entferne(std::string_view name) {
    for (auto it = namen_.begin(); it != namen_.end(); ++it)
        if (gleichOhneFall(*it, name)) {
            namen_.erase(it);
            return true;
        }
    return false;
}

// --- the file --------------------------------------------------------------

namespace titellistendatei {

std::optional<std::string> leseInhalt(const std::string& pfad) {
    auto inhalt = leseDatei(pfad, HoechsteGroesse);
    if (!inhalt && errno == EFBIG)
        throw Laufzeitfehler(fehlernr::DateiEAFehler, "Die Datei ist größer als " +
                                                          std::to_string(HoechsteGroesse >> 20) +
                                                          " MB und wird nicht gelesen");
    return inhalt;
}

Ergebnis lese(const std::string& pfad, std::string_view kennung, Wert& liste,
              const Lesegrenzen& grenzen) {
    if (!dateiExistiert(pfad)) return Ergebnis::Leer;
    auto inhalt = leseInhalt(pfad);
    if (!inhalt)
        throw Laufzeitfehler(fehlernr::DateiEAFehler, "Fehler beim Zugriff auf Pfad/Datei");
    if (inhalt->empty()) return Ergebnis::Leer;
    if (inhalt->size() < kennung.size() || std::string_view(*inhalt).substr(0, kennung.size()) != kennung)
        return Ergebnis::FremdeKennung;
    std::size_t pos = kennung.size();
    liste = leseWert(*inhalt, pos, grenzen);  // bytes behind the value are left-overs, never read
    return Ergebnis::Geladen;
}

namespace {

// What reading the value back counts against the bounds: the elements of the
// outermost array, and every element of every array.
bool titellisteInGrenzen(const Wert& w, const Lesegrenzen& grenzen, std::size_t& werte, bool aussen) {
    if (!w.istFeld()) return true;
    const auto& elemente = w.feldInhalt().elemente;
    if (aussen && elemente.size() > grenzen.elementeAussen) return false;
    if (elemente.size() > grenzen.werte - werte) return false;
    werte += elemente.size();
    for (const auto& e : elemente)
        if (!titellisteInGrenzen(e, grenzen, werte, false)) return false;
    return true;
}

}  // namespace

void schreibe(const std::string& pfad, std::string_view kennung, const Wert& liste) {
    // Never a file that the next load refuses: the old one stays instead.
    std::size_t werte = 0;
    if (!titellisteInGrenzen(liste, Titellistengrenzen, werte, true))
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    std::string inhalt(kennung);
    schreibeWert(inhalt, liste);
    if (inhalt.size() > HoechsteGroesse)
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Die Datei wäre größer als " +
                                                      std::to_string(HoechsteGroesse >> 20) +
                                                      " MB und könnte nicht mehr gelesen werden");
    std::string fehler;
    if (!schreibeAtomar(pfad, inhalt, &fehler))
        throw Laufzeitfehler(fehlernr::DateiEAFehler, fehler);
}

}  // namespace titellistendatei

std::optional<Wert> titellistendatei::ladeBeimStart(const std::string& pfad, std::string_view kennung,
                                                    bool& nichtGeladen,
                                                    const std::function<void()>& vorLesen) {
    Wert liste;
    Ergebnis ergebnis = Ergebnis::Leer;
    try {
        if (!dateiExistiert(pfad)) schreibeAtomar(pfad, "");
        if (vorLesen) schritt([&] { vorLesen(); });
        ergebnis = lese(pfad, kennung, liste);
    } catch (const Laufzeitfehler& f) {
        nichtGeladen = true;
        ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + f.beschreibung(), meldung::OK);
        return std::nullopt;
    }
    if (ergebnis == Ergebnis::FremdeKennung) nichtGeladen = true;
    if (ergebnis != Ergebnis::Geladen) return std::nullopt;
    return liste;
}

void titellistendatei::speichere(const std::string& pfad, std::string_view kennung, bool& nichtGeladen,
                                 const std::function<Wert()>& liste, const Listentexte& texte,
                                 const std::string& sicherung) {
    const std::string inhalt = texte.inhalt;
    try {
        if (nichtGeladen) {
            int antwort = ZeigeMeldung(
                "Die " + inhalt + " in \"" + pfad +
                    "\" konnten beim Start nicht gelesen werden. Soll die Datei jetzt mit den "
                    "aktuellen " + texte.aktuelle + " überschrieben werden? Die bisherigen " +
                    inhalt + " gehen dabei verloren.",
                meldung::JaNein | meldung::ZweiterStandard);
            if (antwort != meldung::ErgebnisJa) return;
            nichtGeladen = false;
        }
        const Wert wert = liste();
        if (!sicherung.empty() && dateiExistiert(pfad)) {
            const auto vorher = leseInhalt(pfad);
            if (!vorher)
                throw Laufzeitfehler(fehlernr::DateiEAFehler, "Fehler beim Zugriff auf Pfad/Datei");
            std::string fehler;
            if (!schreibeAtomar(sicherung, *vorher, &fehler))
                throw Laufzeitfehler(fehlernr::DateiEAFehler, fehler);
        }
        schreibe(pfad, kennung, wert);
    } catch (const Laufzeitfehler& f) {
        ZeigeMeldung("Fehler beim Speichern der " + inhalt + " aufgetreten: " + f.beschreibung(),
                     meldung::OK);
    }
}

}  // namespace vqx
