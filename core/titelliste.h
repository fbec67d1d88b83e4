#pragma once
// Title lists of every edition: the catalogue register and the title list
// file, a magic of fixed width followed by one tagged value, an array (lower
// index 1) of the titles' parameter arrays.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/wert.h"
#include "core/wertcodec.h"
#include "platform/fehler.h"
#include "platform/oledate.h"

namespace vqx {

// Catalogue names in order of arrival; keys compare without regard to case.
class KatalogRegister {
public:
    bool enthaelt(std::string_view name) const;
    void fuegeAn(const std::string& name);  // no second entry for another spelling
    bool entferne(std::string_view name);
    void leere() { namen_.clear(); }
    const std::vector<std::string>& namen() const { return namen_; }
    std::size_t Count() const { return namen_.size(); }

private:
    std::vector<std::string> namen_;
};

// A title list file of any edition: magic, then one tagged value.
namespace titellistendatei {
// The most a title list file (or its template) may hold: 1 KB for each of
// the at most 32767 titles, several times what a title takes. A longer file
// is damaged or foreign and is refused unread.
inline constexpr std::uint64_t HoechsteGroesse = std::uint64_t{32} << 20;
// The bytes of such a file; nullopt when it cannot be read. Raises
// Laufzeitfehler for a file beyond HoechsteGroesse.
std::optional<std::string> leseInhalt(const std::string& pfad);

// What a title list may hold, bounded before anything is built: at most
// HoechsteTitel titles, and on average WerteJeTitel values a title (its
// parameter array with every element; the editions write 15 to 23). A list
// beyond them is damaged and read as unreadable, not walked for minutes.
inline constexpr std::uint32_t HoechsteTitel = 32767;
inline constexpr std::size_t WerteJeTitel = 64;
inline constexpr Lesegrenzen Titellistengrenzen{HoechsteTitel, HoechsteTitel * WerteJeTitel};

enum class Ergebnis { Geladen, Leer, FremdeKennung };
// Reads the value behind the magic. Leer: no file or a file of 0 bytes.
// FremdeKennung: the file does not begin with the magic (nothing read).
// A value that cannot be read or lies beyond `grenzen`, or a file beyond
// HoechsteGroesse, raises Laufzeitfehler.
Ergebnis lese(const std::string& pfad, std::string_view kennung, Wert& liste,
              const Lesegrenzen& grenzen = Titellistengrenzen);
// Replaces the file atomically with the magic and the value; raises
// Laufzeitfehler when it cannot be written (the old file then stays whole),
// and writes nothing that `lese` with the same bounds would refuse (more
// entries or values than `grenzen`, a file beyond HoechsteGroesse).
void schreibe(const std::string& pfad, std::string_view kennung, const Wert& liste,
              const Lesegrenzen& grenzen = Titellistengrenzen);

// What the save's question and error name: "Die <inhalt> in ... konnten beim
// Start nicht gelesen werden. Soll die Datei jetzt mit den aktuellen
// <aktuelle> überschrieben werden?", "Fehler beim Speichern der <inhalt> ...".
struct Listentexte {
    const char* inhalt = "Titeldefinitionen";
    const char* aktuelle = "Titeln";
};

// An edition's load of its title list at start: a missing file is made empty
// (the original's opening made one), `vorLesen` runs (the start text), then
// the value is read. A failure is shown ("Fehler beim Laden der
// Titeldefinitionen aufgetreten: ...") and sets `nichtGeladen`, as a file of
// another magic does silently, so the next save asks before it replaces the
// file. The value when one was read; nullopt for an empty file too.
std::optional<Wert> ladeBeimStart(const std::string& pfad, std::string_view kennung, bool& nichtGeladen,
                                  const std::function<void()>& vorLesen = {});

// An edition's save of its title list: after a failed load it asks before the
// file is replaced; a failure is shown to the user and the old file stays whole.
// liste builds the value and may raise Laufzeitfehler. With `sicherung` the
// file as it was before the save is kept there first (replaced atomically);
// when that fails nothing is saved.
void speichere(const std::string& pfad, std::string_view kennung, bool& nichtGeladen,
               const std::function<Wert()>& liste, const Listentexte& texte = {},
               const std::string& sicherung = {});

// A title's stored time correction (days, added to every tick's stamp) that
// can be one: within a day either way (the dialogs take at most 32,000
// seconds). Anything else (NaN, infinities, 1e300) is damaged and reads as 0.
inline bool zeitkorrekturMoeglich(double tage) { return std::fabs(tage) <= 1.0; }
inline double gespeicherteZeitkorrektur(double tage) { return zeitkorrekturMoeglich(tage) ? tage : 0.0; }
// A title's stored date or time (a start time, the time of its last
// update): a date of the OLE range, else damaged and read as 0.
inline double gespeichertesDatum(double wert) { return oleGueltig(wert) ? wert : 0.0; }

// The value of a title list: an array (lower index 1) of every title's
// parameter array, Empty for no titles.
template <class Sammlung>
Wert alsListe(const Sammlung& sammlung) {
    if (sammlung.Count() > HoechsteTitel) throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    Wert liste;
    if (!sammlung.leer()) {
        liste = Wert::feld(1, sammlung.Count());
        std::int32_t i = 1;
        for (const auto& t : sammlung.reihe()) liste[i++] = t->WriteAllPara();
    }
    return liste;
}
}  // namespace titellistendatei

}  // namespace vqx
