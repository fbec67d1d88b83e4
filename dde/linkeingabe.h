#pragma once
// The link dialog's rules without the dialog: its three fields from a link
// text, a link taken from the clipboard, the checks of OK, and the clipboard
// format "Link" (the MIME type below: service, topic and item, each ended by
// NUL, then one more NUL, Windows-1252), which a server program puts beside
// plain text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vqx::dde::Linkeingabe {

inline constexpr const char* Linkformat = "application/x-vqx-dde-link";
// The most bytes of a pasted "Link" block or text that are read.
inline constexpr std::size_t HoechsteEinfuegelaenge = 4096;

struct Linkfelder {
    std::string Programm, Thema, Element;
    bool operator==(const Linkfelder&) const = default;
};

// Program before the first "|" (none: empty, the rest the whole text), then
// topic and item at the rest's first "!" (none: both empty).
Linkfelder FuelleFelder(std::string_view linktext);

// The fields a paste fills: the "Link" block's link, else the plain text's,
// when it holds "|" and a "!" after it; apostrophes and a leading "=" go.
// Nothing when neither holds a link.
std::optional<Linkfelder> EinzufuegendeFelder(std::span<const std::uint8_t> linkblock, std::string_view text);
inline constexpr const char* KeinLinkMeldung =
    "Die Zwischenablage enthält keine Verbindungsinformationen. Kopieren Sie die Verbindungsinformationen "
    "zunächst mit Hilfe des Programms, das als Datenserver dient.";

// The message that keeps the dialog open at OK; empty: the fields are taken.
// A "!" in the topic is refused: split again, its tail would become the item's.
std::string PruefeFelder(const Linkfelder& felder);

// The "Link" block: its link text (UTF-8); empty when it holds no three
// parts within its first HoechsteEinfuegelaenge bytes.
std::string LeseLinkblock(std::span<const std::uint8_t> block);
std::vector<std::uint8_t> BildeLinkblock(const Linkfelder& felder);

}  // namespace vqx::dde::Linkeingabe
