/*
 * Builds the messages a client sends, byte by byte into the caller's buffer, and computes the
 * answer to a login challenge. A login sends the request first, then either the challenge answer,
 * whose two words come from ComputeChallengeSums and AnswerChallenge, or the plain form. The login
 * messages and keep-alives carry the same Clientinfo block. The functions share no mutable state,
 * and each message builder returns the number of bytes to send.
 */
#include "feedlink/tcpprotokoll.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vqx::feedlink::tcp {
namespace {

// Our multipliers and the position the rotating index starts at. A vendor's
// server uses its own, so only the plain login can reach one.
constexpr std::uint32_t Multiplikatoren[15] = {
    0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu, 0x165667B1u,
    0xD3A2646Cu, 0xFD7046C5u, 0xB55A4F09u, 0x6C8E9CF5u, 0x7FEB352Du,
    0x846CA68Bu, 0x1B873593u, 0xCC9E2D51u, 0xE6546B64u, 0x68E31DA4u,
};
constexpr std::size_t Startposition = 7;

// Cuts a name to 255 bytes, so the two messages sized by it are at most 355 and 347 bytes long.
std::size_t begrenzt(std::string_view s) { return std::min(s.size(), MaxZugangstext); }

}  // namespace

Clientinfo baueClientinfo(std::string_view kontoname) {
    Clientinfo c{};
    schreibe16(c.data() + 12, 0x4344);
    schreibe32(c.data() + 16, 1);
    // At most 47 bytes are copied, so byte 67 stays zero and ends the name; a longer name is cut.
    std::memcpy(c.data() + 20, kontoname.data(), std::min<std::size_t>(kontoname.size(), 47));
    return c;
}

std::string kontonameDesProzesses() {
    long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
    std::vector<char> puffer(groesse > 0 ? std::size_t(groesse) : 16384);
    passwd eintrag{};
    passwd* gefunden = nullptr;
    if (::getpwuid_r(::geteuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) != 0 ||
        !gefunden || !gefunden->pw_name)
        return {};
    // The name lies in puffer, so it is copied into the returned string before the buffer goes.
    return gefunden->pw_name;
}

std::size_t baueAnmeldeanfrage(std::uint8_t* ziel, std::string_view benutzer,
                               const Clientinfo& info) {
    std::memset(ziel, 0, 200);
    setzeKopf(ziel, Anmeldeanfrage, 0, 200);
    // The name field ends at byte 27, which stays zero. Longer names are cut here; the next login
    // message carries up to 255 bytes.
    std::memcpy(ziel + 8, benutzer.data(), std::min<std::size_t>(benutzer.size(), 19));
    std::memcpy(ziel + 28, info.data(), info.size());
    return 200;
}

std::size_t baueHerausforderungsantwort(std::uint8_t* ziel, std::string_view benutzer,
                                        std::uint32_t wort1, std::uint32_t wort2,
                                        const Clientinfo& info) {
    // 98 bytes lie before the name and two zero bytes after it: "abc" gives 103 bytes.
    const std::size_t n = begrenzt(benutzer), laenge = n + 100;
    std::memset(ziel, 0, laenge);
    setzeKopf(ziel, Herausforderungsantwort, 0, std::uint16_t(laenge));
    schreibe32(ziel + 8, Clientversion);
    schreibe32(ziel + 12, wort1);
    schreibe32(ziel + 16, wort2);
    std::memcpy(ziel + 20, info.data(), info.size());
    schreibe16(ziel + 96, 0xFFFF);
    std::memcpy(ziel + 98, benutzer.data(), n);
    return laenge;
}

std::size_t baueKlartextanmeldung(std::uint8_t* ziel, std::string_view benutzer,
                                  const Clientinfo& info) {
    const std::size_t n = begrenzt(benutzer), laenge = n + 92;
    std::memset(ziel, 0, laenge);
    setzeKopf(ziel, Klartextanmeldung, 0, std::uint16_t(laenge));
    schreibe32(ziel + 8, Clientversion);
    std::memcpy(ziel + 12, info.data(), info.size());
    schreibe16(ziel + 88, 0xFFFF);
    std::memcpy(ziel + 90, benutzer.data(), n);
    return laenge;
}

std::size_t baueLebenszeichen(std::uint8_t* ziel, Art art, std::uint16_t sitzung,
                              std::uint16_t echo, const Clientinfo& info) {
    // No memset is needed: header, echo and the 76 info bytes fill all 84 bytes.
    setzeKopf(ziel, art, sitzung, 84);
    schreibe16(ziel + 6, echo);
    std::memcpy(ziel + 8, info.data(), info.size());
    return 84;
}

std::size_t baueDaten(std::uint8_t* ziel, std::uint16_t sitzung, const std::uint8_t* block,
                      std::size_t laenge) {
    const std::size_t gesamt = laenge + 9;
    setzeKopf(ziel, Daten, sitzung, std::uint16_t(gesamt));
    schreibe16(ziel + 6, std::uint16_t(laenge));
    std::memcpy(ziel + 8, block, laenge);
    ziel[8 + laenge] = 0;
    return gesamt;
}

Pruefsummen ComputeChallengeSums(std::string_view passwort) {
    Pruefsummen s;
    std::size_t index = Startposition;
    for (std::size_t i = 0; i < passwort.size(); ++i) {
        // The character as a signed byte, as the original arithmetic takes it.
        const auto zeichen = std::uint32_t(std::int32_t(std::int8_t(passwort[i])));
        // For "AB", 65 * Multiplikatoren[7] + Multiplikatoren[0] goes into zweite and 66 *
        // Multiplikatoren[8] + Multiplikatoren[1] into erste, modulo 2^32.
        const std::uint32_t wert = zeichen * Multiplikatoren[index] + Multiplikatoren[i % 15];
        (i % 2 ? s.erste : s.zweite) += wert;
        index = (index + 1) % 15;
    }
    return s;
}

Antwortworte AnswerChallenge(const Pruefsummen& summen, std::uint32_t herausforderung) {
    // The sums are used crosswise: wort1 comes from zweite, wort2 from erste.
    return {herausforderung * summen.zweite, herausforderung * summen.erste};
}

}  // namespace vqx::feedlink::tcp
