/*
 * Folds ASCII letters to upper case byte for byte, so a folded key keeps its length and UTF-8
 * bytes pass unchanged.
 */
#include "core/sammlung.h"

#include <cstring>

namespace vqx {
namespace {

inline void falte(const char* von, std::size_t n, char* nach) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = von[i];
        nach[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    }
}

}  // namespace

// The returned view points into `puffer` or `lang`, so both must outlive it.
std::string_view FalteSchluessel(std::string_view s, char (&puffer)[64], std::string& lang) {
    if (s.size() <= sizeof puffer) {
        falte(s.data(), s.size(), puffer);
        return {puffer, s.size()};
    }
    lang = FalteSchluessel(s);
    return lang;
}

std::string FalteSchluessel(std::string_view s) {
    std::string r(s.size(), '\0');
    falte(s.data(), s.size(), r.data());
    return r;
}

}  // namespace vqx
