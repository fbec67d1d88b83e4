/*
 * Resolves title keys to the collection's numeric ids and hands the work to the shell's functions
 * of the same names, which know titles by id. Results travel back the other way, from id to the
 * title's key.
 */
#include "vodidaz/titel/aufzeichnung.h"

#include "platform/fehler.h"
#include "recorder/titelverwaltung.h"
#include "vodidaz/titel/vodidaztitelbestand.h"

namespace vqx::vodidaz::titel {

namespace {
std::vector<std::int32_t> nummernDerSchluessel(const std::vector<std::string>& schluessel) {
    std::vector<std::int32_t> ids;
    // An id of 0 means no title has the key; it is skipped silently, so three keys with one
    // unknown give two ids.
    for (const auto& s : schluessel)
        if (const std::int32_t id = VodidazTitel().IdVonSchluessel(s); id != 0) ids.push_back(id);
    return ids;
}
}  // namespace

void SchalteAufzeichnung(const std::vector<std::string>& schluessel, bool aktiv, bool bidAsk,
                         const std::function<void(const std::string&, int)>& eintrag) {
    VodidazTitelbestand& bestand = VodidazTitel();
    vqx::titel::SchalteAufzeichnung(bestand, nummernDerSchluessel(schluessel), aktiv, bidAsk,
                                    [&](std::int32_t id, int symbol) {
                                        if (!eintrag) return;
                                        // An id that no longer resolves to a title is not
                                        // reported.
                                        if (auto t = bestand.Objekt(id)) eintrag(t->ID, symbol);
                                    });
}

void LoescheTitel(const std::vector<std::string>& schluessel) {
    VodidazTitelbestand& bestand = VodidazTitel();
    vqx::titel::LoescheTitel(bestand, nummernDerSchluessel(schluessel), false);
    schritt([&] { bestand.TitelInfoAktualisieren(); });
}

}  // namespace vqx::vodidaz::titel
