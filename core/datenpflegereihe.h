#pragma once
// Shared by every edition's data maintenance: the order of the titles of a
// run by back-fill priority, the priority's text and the text of the run's
// title position.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/deutsch.h"
#include "platform/fehler.h"

namespace vqx {

// Appends the titles of `quelle` to `ziel`, highest priority (5) first, equal
// priorities in their order; only active titles unless `alleTitel`, and only
// those at or above `mindestPrioritaet`. The entries of `ziel` stay in front.
// A priority outside -5 to 5 raises Laufzeitfehler 9 and appends nothing.
template <class Titel>
void SortiereNachBackfillPrioritaet(const std::vector<std::shared_ptr<Titel>>& quelle,
                                    std::vector<std::shared_ptr<Titel>>& ziel, bool alleTitel,
                                    int mindestPrioritaet = -99) {
    std::array<std::vector<std::shared_ptr<Titel>>, 11> eimer;
    for (const auto& t : quelle) {
        if (!t || !(t->Aktiv() || alleTitel)) continue;
        if (t->BackfillPrioritaet < -5 || t->BackfillPrioritaet > 5)
            throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
        if (t->BackfillPrioritaet < mindestPrioritaet) continue;
        eimer[static_cast<std::size_t>(t->BackfillPrioritaet + 5)].push_back(t);
    }
    for (auto e = eimer.rbegin(); e != eimer.rend(); ++e) ziel.insert(ziel.end(), e->begin(), e->end());
}

// The text of a back-fill priority ("Am geringsten" -5 ... "Normal" 0 ...
// "Am höchsten" 5), empty for any other level; in parentheses on request.
inline std::string ErmittlePrioritaetsText(std::int16_t stufe, bool inKlammern) {
    static constexpr std::array<const char*, 11> texte{
        "Am geringsten", "Sehr gering", "Noch geringer", "Geringer", "Gering", "Normal",
        "Hoch",          "Höher",       "Noch höher",    "Sehr hoch", "Am höchsten"};
    const std::string text = stufe >= -5 && stufe <= 5 ? texte[static_cast<std::size_t>(stufe + 5)] : "";
    return inKlammern ? "(" + text + ")" : text;
}

// "Titel 3 von 12 (25,0%)": the number format "0.0%" under the pinned German
// number format.
inline std::string Titelpositionstext(int i, int n) {
    // Halves round away from zero, as the number format "0.0%" does.
    const double prozent = n > 0 ? std::round(1000.0 * i / n) / 10.0 : 0.0;
    return "Titel " + std::to_string(i) + " von " + std::to_string(n) + " (" + zahlTextMitStellen(prozent, 1) + "%)";
}

}  // namespace vqx
