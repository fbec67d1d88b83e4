#include "core/passwortablage.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "platform/ansi.h"
#include "platform/geheimnisse.h"
#include "platform/registry.h"

namespace vqx {
namespace {

std::set<std::string>& gezeigteHinweise() {
    static std::set<std::string> orte;
    return orte;
}

}  // namespace

std::string KodierePasswort(std::string_view passwort, const Passwortkodierung& k) {
    const std::string ansi = zuAnsi(std::string(passwort));
    std::string aus;
    aus.reserve(ansi.size() * 8);
    for (unsigned char c : ansi) {
        const std::int64_t v = ((static_cast<std::int64_t>(c) + k.K1) * k.K2 + k.K3) * k.K4 + k.K5;
        char gruppe[24];
        std::snprintf(gruppe, sizeof gruppe, "%08lld", static_cast<long long>(v));
        aus += gruppe;
    }
    return aus;
}

std::optional<std::string> DekodierePasswort(std::string_view gespeichert,
                                             const Passwortkodierung& k) {
    std::string ansi;
    ansi.reserve(gespeichert.size() / 8 + 1);
    for (std::size_t i = 0; i < gespeichert.size(); i += 8) {
        const std::string_view gruppe = gespeichert.substr(i, 8);
        std::int64_t v = 0;
        for (char z : gruppe) {
            if (z < '0' || z > '9') return std::nullopt;
            v = v * 10 + (z - '0');
        }
        // Each division is exact for a form the coder wrote; the rounding
        // (halves to even) takes it back.
        const double y = std::nearbyint(static_cast<double>(v - k.K5) / static_cast<double>(k.K4)) -
                         static_cast<double>(k.K3);
        const double c = std::nearbyint(y / static_cast<double>(k.K2)) - static_cast<double>(k.K1);
        if (c < 0 || c > 255) return std::nullopt;
        ansi.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    return ausAnsi(ansi);
}

std::optional<std::string> LesePasswort(const Passwortort& ort) {
    std::optional<std::string> imKeyring;
    if (geheimnisse::ablage().lese(ort.app, ort.schluessel, imKeyring) && imKeyring)
        return imKeyring;
    return DekodierePasswort(registry::lese(ort.app, ort.sektion, ort.schluessel, ""),
                             ort.kodierung);
}

void SpeicherePasswort(const Passwortort& ort, const std::string& passwort) {
    auto& keyring = geheimnisse::ablage();
    const bool imKeyring = passwort.empty() ? keyring.loesche(ort.app, ort.schluessel)
                                            : keyring.schreibe(ort.app, ort.schluessel, passwort);
    if (imKeyring || passwort.empty()) {
        registry::schreibe(ort.app, ort.sektion, ort.schluessel, "");
        return;
    }
    // Restrict the file before the coded form goes in; later writes keep it.
    registry::nurFuerBenutzer(ort.app);
    registry::schreibe(ort.app, ort.sektion, ort.schluessel, KodierePasswort(passwort, ort.kodierung));
    if (ort.hinweis && gezeigteHinweise().insert(ort.app + "\n" + ort.schluessel).second)
        ort.hinweis(ort.hinweistext);
}

bool PasswortGespeichert(const Passwortort& ort) {
    std::optional<std::string> imKeyring;
    if (geheimnisse::ablage().lese(ort.app, ort.schluessel, imKeyring) && imKeyring) return true;
    return !registry::lese(ort.app, ort.sektion, ort.schluessel, "").empty();
}

void LoeschePasswort(const Passwortort& ort) {
    geheimnisse::ablage().loesche(ort.app, ort.schluessel);
    registry::loesche(ort.app, ort.sektion, ort.schluessel);
}

void VergissPasswortHinweise() { gezeigteHinweise().clear(); }

}  // namespace vqx
