/*
 * Turns a link text or a clipboard block into the link dialog's three fields, and the fields back
 * into a block. A paste enters at EinzufuegendeFelder, which prefers the block over the plain
 * text, cleans what it took and has FuelleFelder split it by the rules of Hauptmodul::ZerlegeLink.
 * PruefeFelder refuses separators that would make the joined text split differently. No state is
 * kept between calls.
 */
#include "dde/linkeingabe.h"

#include <algorithm>

#include "dde/modul.h"
#include "platform/ansi.h"

namespace vqx::dde::Linkeingabe {

Linkfelder FuelleFelder(std::string_view linktext) {
    const DDELink link = Hauptmodul::ZerlegeLink(linktext);
    return {link.server(), link.thema(), link.item()};
}

std::optional<Linkfelder> EinzufuegendeFelder(std::span<const std::uint8_t> linkblock, std::string_view text) {
    std::string s = LeseLinkblock(linkblock);
    // LeseLinkblock gives either nothing or a text with both separators, so the plain text counts
    // only when the block is unusable.
    if (s.empty()) s = std::string(text.substr(0, std::min(text.size(), HoechsteEinfuegelaenge)));
    const auto strich = s.find('|');
    if (s.empty() || strich == std::string::npos || s.find('!', strich) == std::string::npos) return std::nullopt;
    // Apostrophes go before the "=" is looked for, so ='A'|B!C and '=A'|B!C both become A|B!C.
    s.erase(std::remove(s.begin(), s.end(), '\''), s.end());
    if (!s.empty() && s.front() == '=') s.erase(0, 1);
    return FuelleFelder(s);
}

std::string PruefeFelder(const Linkfelder& f) {
    if (f.Programm.empty() || f.Thema.empty() || f.Element.empty())
        return "Für eine DDE-Verbindung werden Angaben für Programm, Thema und Element benötigt.";
    if (f.Programm.find('|') != std::string::npos || f.Thema.find('|') != std::string::npos)
        return "Der senkrechte Strich (|) darf nicht in den Angaben zu Programm oder Thema erscheinen.";
    if (f.Thema.find('!') != std::string::npos)
        return "Das Ausrufezeichen (!) darf nicht in den Angaben zum Thema erscheinen.";
    return {};
}

std::string LeseLinkblock(std::span<const std::uint8_t> block) {
    block = block.first(std::min(block.size(), HoechsteEinfuegelaenge));
    std::string teile[3];
    std::size_t pos = 0;
    for (auto& teil : teile) {
        const auto* anfang = block.data() + pos;
        const auto* ende = std::find(anfang, block.data() + block.size(), std::uint8_t{0});
        if (ende == block.data() + block.size()) return {};  // a part without its NUL
        teil = ausAnsi(std::string_view(reinterpret_cast<const char*>(anfang), std::size_t(ende - anfang)));
        pos += std::size_t(ende - anfang) + 1;
    }
    return teile[0] + "|" + teile[1] + "!" + teile[2];
}

// A, B and C give the seven bytes 41 00 42 00 43 00 00; LeseLinkblock stops after the third NUL
// and never needs the last.
std::vector<std::uint8_t> BildeLinkblock(const Linkfelder& f) {
    std::vector<std::uint8_t> block;
    for (const std::string* teil : {&f.Programm, &f.Thema, &f.Element}) {
        const std::string ansi = zuAnsi(*teil);
        block.insert(block.end(), ansi.begin(), ansi.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

}  // namespace vqx::dde::Linkeingabe
