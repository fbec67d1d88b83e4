/*
 * Keeps catalogue names unique without regard to case, and reads and writes a title list file as a
 * magic followed by one tagged value. ladeBeimStart and speichere are the layer that talks to the
 * user: they turn a Laufzeitfehler from the layer below into a message. They share the caller's
 * nichtGeladen flag: the load sets it when the file's content was not understood, and the save
 * asks before replacing such a file. Reading and writing apply the same size and count bounds, so
 * a list that was saved can be loaded again.
 */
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
    // The first spelling stays: after "Aktien", adding "AKTIEN" changes nothing.
    if (!enthaelt(name)) namen_.push_back(name);
}

bool KatalogRegister::entferne(std::string_view name) {
    for (auto it = namen_.begin(); it != namen_.end(); ++it)
        if (gleichOhneFall(*it, name)) {
            // Returning at once matters, as the erase invalidates the iterator; one hit is enough
            // because fuegeAn lets no second spelling in.
            namen_.erase(it);
            return true;
        }
    return false;
}

// --- the file --------------------------------------------------------------

namespace titellistendatei {

std::optional<std::string> leseInhalt(const std::string& pfad) {
    auto inhalt = leseDatei(pfad, HoechsteGroesse);
    // errno tells a file that is too long from one that cannot be read, so nothing may run between
    // the read and this test.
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
    // An empty file is a list not yet filled, as ladeBeimStart creates it, and must be told apart
    // before the magic is compared, or it would count as foreign.
    if (inhalt->empty()) return Ergebnis::Leer;
    if (inhalt->size() < kennung.size() || std::string_view(*inhalt).substr(0, kennung.size()) != kennung)
        return Ergebnis::FremdeKennung;
    std::size_t pos = kennung.size();
    liste = leseWert(*inhalt, pos, grenzen);  // bytes behind the value are left-overs, never read
    return Ergebnis::Geladen;
}

namespace {
// The values `leseWert` counts against its bound: every element of every array.
std::size_t werteIn(const Wert& w) {
    // A plain value adds nothing itself; the array that holds it has counted it. Two titles of 20
    // plain values each give 2 + 2 * 20 = 42.
    if (!w.istFeld()) return 0;
    const auto& elemente = w.feldInhalt().elemente;
    std::size_t n = elemente.size();
    for (const auto& e : elemente) n += werteIn(e);
    return n;
}
}  // namespace

void schreibe(const std::string& pfad, std::string_view kennung, const Wert& liste,
              const Lesegrenzen& grenzen) {
    // A list the next start would refuse is no save: the old file stays.
    const std::string zuViel = "Die Liste überschreitet die Grenzen der Datei und wird nicht gespeichert";
    // The outer bound limits the titles, the other one the values at every depth. With the default
    // bounds that is 32767 titles and 32767 * 64 = 2097088 values.
    if (liste.istFeld() && (liste.feldInhalt().elemente.size() > grenzen.elementeAussen ||
                            werteIn(liste) > grenzen.werte))
        throw Laufzeitfehler(fehlernr::Ueberlauf, zuViel + " (mehr als " +
                                                      std::to_string(grenzen.elementeAussen) + " Einträge oder " +
                                                      std::to_string(grenzen.werte) + " Werte)");
    std::string inhalt(kennung);
    schreibeWert(inhalt, liste);
    // Checked on the finished bytes, magic included, because long texts can pass the size bound
    // while the counts are still within theirs.
    if (inhalt.size() > HoechsteGroesse)
        throw Laufzeitfehler(fehlernr::Ueberlauf,
                             zuViel + " (größer als " + std::to_string(HoechsteGroesse >> 20) + " MB)");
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
        // The result is not checked: if the file is still missing afterwards, lese reports Leer
        // and the start goes on without a list.
        if (!dateiExistiert(pfad)) schreibeAtomar(pfad, "");
        if (vorLesen) schritt([&] { vorLesen(); });
        ergebnis = lese(pfad, kennung, liste);
    } catch (const Laufzeitfehler& f) {
        // Set before the message is shown, so the flag already holds while the dialog is open.
        nichtGeladen = true;
        ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + f.beschreibung(), meldung::OK);
        return std::nullopt;
    }
    // A foreign magic gives no message here; the user learns of it from the question at the next
    // save. An empty file leaves the flag alone, since there is nothing to lose.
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
            // With any other answer the flag stays set, so the next save asks again.
            if (antwort != meldung::ErgebnisJa) return;
            nichtGeladen = false;
        }
        // Built before any file is touched: if liste() throws, both the list file and its backup
        // stay as they were.
        const Wert wert = liste();
        if (!sicherung.empty() && dateiExistiert(pfad)) {
            // Read through leseInhalt, so a file beyond the size bound raises here and ends the
            // save before anything is replaced.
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
