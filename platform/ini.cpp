/*
 * Reads and changes single keys of a profile file by working on its whole content as raw bytes.
 * Both public functions convert the names to Windows-1252 and let detail::suche locate the key as
 * byte offsets. Reading then cleans and cuts the value; writing lets detail::setze splice the new
 * line in and replaces the file with the result. A Stelle holds offsets and views into the
 * searched content, so it is valid only with that same unchanged content.
 */
#include "platform/ini.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/text.h"

namespace vqx::ini {
namespace detail {

std::string_view trimmeRaum(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

namespace {

bool nameGleich(std::string_view aus, std::string_view gesucht, bool ansi) {
    // Identical bytes settle the comparison without converting; only differing names go through
    // the caseless one.
    if (aus.size() == gesucht.size() &&
        std::equal(aus.begin(), aus.end(), gesucht.begin(), [](char a, char b) { return a == b; }))
        return true;
    return ansi ? gleichOhneFall(ausAnsi(aus), ausAnsi(gesucht)) : gleichOhneFall(aus, gesucht);
}

// "[Name]" (blanks allowed around it): the name between "[" and the last "]".
bool istSektion(std::string_view zeile, std::string_view& name) {
    std::string_view t = trimmeRaum(zeile);
    if (t.empty() || t.front() != '[') return false;
    auto zu = t.rfind(']');
    // Text after the last "]" is ignored, so "[A] x" opens A. A "[" without "]" makes an ordinary
    // line: "[x=1" holds the key "[x".
    if (zu == std::string_view::npos || zu == 0) return false;
    name = trimmeRaum(t.substr(1, zu - 1));
    return true;
}

}  // namespace

// In "[A]\r\nx=1\r\n\r\n[B]\r\n" the key x of A gives zeileAnfang 5, zeileEnde 8 and
// zeileBisUmbruch 10. A missing key y gives einfuegen 10, so it would land before the blank line,
// not after it. There is no comment syntax: ";x=1" is a line with the key ";x".
Stelle suche(std::string_view inhalt, std::string_view sektion, std::string_view schluessel, bool ansi) {
    Stelle s;
    sektion = trimmeRaum(sektion);
    schluessel = trimmeRaum(schluessel);
    bool drin = false;
    std::size_t pos = 0;
    while (pos < inhalt.size()) {
        std::size_t nl = inhalt.find('\n', pos);
        std::size_t bisUmbruch = nl == std::string_view::npos ? inhalt.size() : nl + 1;
        std::size_t ende = nl == std::string_view::npos ? inhalt.size() : nl;
        // The test against pos keeps an empty first line from reading before the content.
        if (ende > pos && inhalt[ende - 1] == '\r') --ende;
        std::string_view zeile = inhalt.substr(pos, ende - pos);

        std::string_view name;
        if (istSektion(zeile, name)) {
            if (drin) return s;  // only the first matching section counts
            if (nameGleich(name, sektion, ansi)) {
                drin = true;
                s.sektionGefunden = true;
                s.einfuegen = bisUmbruch;
                s.umbruchFehlt = nl == std::string_view::npos;
            }
        } else if (drin && !trimmeRaum(zeile).empty()) {
            // Moves on with each non-blank line, with or without "=", so a new key follows the
            // section's last text and blank lines before the next section stay where they are.
            s.einfuegen = bisUmbruch;
            s.umbruchFehlt = nl == std::string_view::npos;
            auto gleich = zeile.find('=');
            if (gleich != std::string_view::npos) {
                std::string_view schl = trimmeRaum(zeile.substr(0, gleich));
                if (nameGleich(schl, schluessel, ansi)) {
                    s.schluesselGefunden = true;
                    s.zeileAnfang = pos;
                    s.zeileEnde = ende;
                    s.zeileBisUmbruch = bisUmbruch;
                    s.schluesselText = schl;
                    s.wertRoh = zeile.substr(gleich + 1);
                    return s;
                }
            }
        }
        pos = bisUmbruch;
    }
    return s;
}

// Needs the Stelle that suche returned for this inhalt and these names. An empty wert leaves the
// line "key=" in place; removing it is the job of entferne.
std::string setze(std::string_view inhalt, const Stelle& s, std::string_view sektion,
                  std::string_view schluessel, std::string_view wert, std::string_view umbruch) {
    std::string neu;
    neu.reserve(inhalt.size() + sektion.size() + schluessel.size() + wert.size() + 8);
    if (s.schluesselGefunden) {
        // The key keeps the spelling it has in the file; the line keeps its break.
        neu.append(inhalt.substr(0, s.zeileAnfang));
        neu.append(s.schluesselText);
        neu.push_back('=');
        neu.append(wert);
        neu.append(inhalt.substr(s.zeileEnde));
        return neu;
    }
    // A missing section goes to the end of the content. If the text before the insertion point
    // lacks its line break, one is added first, or the new line would join the old one.
    std::size_t stelle = s.sektionGefunden ? s.einfuegen : inhalt.size();
    bool umbruchFehlt = s.sektionGefunden
                            ? s.umbruchFehlt
                            : !inhalt.empty() && inhalt.back() != '\n';
    neu.append(inhalt.substr(0, stelle));
    if (umbruchFehlt) neu.append(umbruch);
    if (!s.sektionGefunden) {
        neu.push_back('[');
        neu.append(sektion);
        neu.push_back(']');
        neu.append(umbruch);
    }
    neu.append(schluessel);
    neu.push_back('=');
    neu.append(wert);
    neu.append(umbruch);
    neu.append(inhalt.substr(stelle));
    return neu;
}

std::string entferne(std::string_view inhalt, const Stelle& s) {
    if (!s.schluesselGefunden) return std::string(inhalt);
    std::string neu(inhalt.substr(0, s.zeileAnfang));
    // Continues after the line break, so no blank line remains where the key was.
    neu.append(inhalt.substr(s.zeileBisUmbruch));
    return neu;
}

}  // namespace detail

namespace {

bool hatZeilenumbruch(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

Profilwert leseProfilText(const std::string& datei, std::string_view sektion,
                          std::string_view schluessel, std::string_view vorgabe,
                          std::size_t puffergroesse) {
    std::string ansi;
    bool gefunden = false;
    if (auto inhalt = leseDatei(datei)) {
        auto s = detail::suche(*inhalt, zuAnsi(sektion), zuAnsi(schluessel), true);
        if (s.schluesselGefunden) {
            std::string_view w = detail::trimmeRaum(s.wertRoh);
            // Trimming came first, so blanks inside the quotes survive: ' " a " ' reads as " a "
            // with its blanks. The size test keeps a lone quote as it is.
            if (w.size() >= 2 && (w.front() == '"' || w.front() == '\'') && w.back() == w.front())
                w = w.substr(1, w.size() - 2);
            ansi.assign(w);
            // Set for an empty value too, which keeps the default from replacing it.
            gefunden = true;
        }
    }
    if (!gefunden) {
        // Trailing blanks of the default are dropped, as the profile functions do.
        ansi = zuAnsi(vorgabe);
        while (!ansi.empty() && ansi.back() == ' ') ansi.pop_back();
    }
    // The cut counts Windows-1252 bytes, one per character, and so comes before the conversion to
    // UTF-8. A buffer of 5 cuts "Hallo" to "Hall" with zeichen 4; sizes 0 and 1 both give empty
    // text.
    std::size_t platz = puffergroesse == 0 ? 0 : puffergroesse - 1;
    if (ansi.size() > platz) ansi.resize(platz);
    return Profilwert{ausAnsi(ansi), ansi.size()};
}

bool schreibeProfilText(const std::string& datei, std::string_view sektion,
                        std::string_view schluessel, std::string_view wert) {
    std::string_view sek = detail::trimmeRaum(sektion);
    std::string_view schl = detail::trimmeRaum(schluessel);
    // A line break or a misplaced "=" / "[" would make other lines out of the
    // value or the key: such a value cannot be stored.
    if (hatZeilenumbruch(sektion) || hatZeilenumbruch(schluessel) || hatZeilenumbruch(wert) ||
        schl.find('=') != std::string_view::npos || (!schl.empty() && schl.front() == '['))
        return false;
    std::string inhalt;
    if (auto alt = leseDatei(datei)) {
        inhalt = std::move(*alt);
    } else {
        // Never replace a file that exists but could not be read.
        struct stat st;
        // lstat looks at the link itself, so a symbolic link with a missing target also counts as
        // existing and is not replaced.
        if (::lstat(datei.c_str(), &st) == 0) return false;
    }
    std::string sekAnsi = zuAnsi(sek), schlAnsi = zuAnsi(schl);
    auto s = detail::suche(inhalt, sekAnsi, schlAnsi, true);
    // wert is stored with its outer blanks and quotes as given; leseProfilText strips them when it
    // reads the value back.
    return schreibeAtomar(datei, detail::setze(inhalt, s, sekAnsi, schlAnsi, zuAnsi(wert), "\r\n"));
}

}  // namespace vqx::ini
