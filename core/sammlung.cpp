#include "core/sammlung.h"

#include <cstring>

namespace vqx {
namespace {

constexpr std::uint64_t Einsen = 0x0101010101010101ull;
constexpr std::uint64_t Hoch = 0x8080808080808080ull;

// Eight bytes at once: every ASCII lower-case letter to upper case, all
// other bytes as they are.
inline std::uint64_t faltung(std::uint64_t x) {
    const std::uint64_t sieben = x & ~Hoch;
    const std::uint64_t abA = sieben + (0x80 - 'a') * Einsen;     // high bit: byte >= 'a'
    const std::uint64_t ueberZ = sieben + (0x80 - 'z' - 1) * Einsen;  // high bit: byte > 'z'
    const std::uint64_t klein = abA & ~ueberZ & ~x & Hoch;
    return x ^ (klein >> 2);
}

inline std::uint64_t lade(const char* p, std::size_t n) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, n);
    return x;
}

inline std::uint64_t mische(std::uint64_t h, std::uint64_t x) {
    h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

}  // namespace

std::size_t OhneFallHash::operator()(std::string_view s) const noexcept {
    std::uint64_t h = 0x243F6A8885A308D3ull ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) h = mische(h, faltung(lade(p, 8)));
    if (n > 0) h = mische(h, faltung(lade(p, n)));
    return static_cast<std::size_t>(h);
}

bool OhneFallGleich::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    std::size_t n = a.size();
    for (; n >= 8; p += 8, q += 8, n -= 8)
        if (faltung(lade(p, 8)) != faltung(lade(q, 8))) return false;
    return n == 0 || faltung(lade(p, n)) == faltung(lade(q, n));
}

}  // namespace vqx
