#pragma once
// Title lists of every edition: the catalogue register and the title list
// file, a magic of fixed width followed by one tagged value, an array (lower
// index 1) of the titles' parameter arrays.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/wert.h"
#include "platform/fehler.h"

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

enum class Ergebnis { Geladen, Leer, FremdeKennung };
// Reads the value behind the magic. Leer: no file or a file of 0 bytes.
// FremdeKennung: the file does not begin with the magic (nothing read).
// A value that cannot be read, or a file beyond HoechsteGroesse, raises
// Laufzeitfehler.
Ergebnis lese(const std::string& pfad, std::string_view kennung, Wert& liste);
// Replaces the file atomically with the magic and the value; raises
// Laufzeitfehler when it cannot be written (the old file then stays whole).
void schreibe(const std::string& pfad, std::string_view kennung, const Wert& liste);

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
// liste builds the value and may raise Laufzeitfehler.
void speichere(const std::string& pfad, std::string_view kennung, bool& nichtGeladen,
               const std::function<Wert()>& liste);

// The value of a title list: an array (lower index 1) of every title's
// parameter array, Empty for no titles.
template <class Sammlung>
Wert alsListe(const Sammlung& sammlung) {
    if (sammlung.Count() > 32767) throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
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
