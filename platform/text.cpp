/*
 * Case conversion goes through QString, while trimming, splitting, replacing and the prefix and
 * suffix tests work on the bytes and match them exactly.
 */
#include "platform/text.h"

#include <QString>

namespace vqx {

std::string klein(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

std::string gross(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

// Pure ASCII of equal length is decided without building a QString. Unequal lengths prove nothing,
// since two cases of a letter can differ in UTF-8 length.
bool gleichOhneFall(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool gleich = true, nurAscii = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                nurAscii = false;
                break;
            }
            // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). It is limited to letters, or '['
            // would equal '{'.
            if ((x | (x >= 'A' && x <= 'Z' ? 0x20 : 0)) != (y | (y >= 'A' && y <= 'Z' ? 0x20 : 0)))
                gleich = false;
        }
        if (nurAscii) return gleich;
    }
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                        Qt::CaseInsensitive) == 0;
}

std::string_view trimmeLeer(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // The view points into the caller's text and must not outlive it.
    return s;
}

std::string trimme(std::string_view s) { return std::string(trimmeLeer(s)); }

std::vector<std::string> teileText(std::string_view s, char trenner) {
    std::vector<std::string> r;
    std::size_t start = 0;
    // Runs one past the last character so that the end closes the final piece; an empty text gives
    // one empty piece.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == trenner) {
            r.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return r;
}

std::string ersetzeAlle(std::string s, std::string_view was, std::string_view durch) {
    // An empty search text is found at every position, so the loop would not end.
    if (was.empty()) return s;
    std::size_t pos = 0;
    while ((pos = s.find(was, pos)) != std::string::npos) {
        s.replace(pos, was.size(), durch);
        // Skips the inserted text: replacing "a" by "aa" in "aba" gives "aabaa".
        pos += durch.size();
    }
    return s;
}

bool endetMit(std::string_view s, std::string_view e) {
    // The length test comes first, as the subtraction would otherwise wrap around.
    return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}
bool beginntMit(std::string_view s, std::string_view a) {
    return s.size() >= a.size() && s.substr(0, a.size()) == a;
}

}  // namespace vqx
