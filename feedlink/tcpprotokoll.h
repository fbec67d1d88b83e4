#pragma once
// The messages of the TCP session with a QuoteSpeed server: header, kinds,
// the client's login messages, keep-alives and data messages, and the
// challenge arithmetic. The session and the simulated server both build on
// this; all numbers are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vqx::feedlink::tcp {

// Every message begins with kind, session id and total length; bit 15 of the
// length marks a message whose bytes from offset 6 on are compressed.
inline constexpr std::size_t KopfBytes = 6;
inline constexpr std::size_t MaxNachricht = 4096;
// A data message carries its payload length, the payload and one pad byte.
inline constexpr std::size_t MaxNutzlast = MaxNachricht - 9;
inline constexpr std::uint16_t LaengenMaske = 0x7FFF;
inline constexpr std::uint16_t KomprimiertBit = 0x8000;
// The session id before a login and after a close.
inline constexpr std::uint16_t KeineSitzung = 0xFFFF;
inline constexpr std::uint32_t Clientversion = 0x04050000;
// Longest user name, password and address the session takes.
inline constexpr std::size_t MaxZugangstext = 255;

enum Art : std::uint16_t {
    Klartextanmeldung = 1,
    Anmeldebestaetigung = 2,
    Lebenszeichen = 14,
    Lebenszeichenantwort = 15,
    Anmeldeanfrage = 77,
    Herausforderung = 78,
    Herausforderungsantwort = 79,
    UebertragungStart = 98,
    UebertragungDaten = 99,
    UebertragungEnde = 100,
    Reaktivierung = 114,
    Daten = 128,
    Handschlag = 133,
    KlartextVerlangt = 255,
};

// The acknowledgement codes of a good login.
inline constexpr std::uint8_t AnmeldungOk = 21, AnmeldungOkAlt = 22;

inline std::uint16_t lies16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t lies32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline void schreibe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void schreibe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void setzeKopf(std::uint8_t* m, std::uint16_t art, std::uint16_t sitzung,
                      std::uint16_t laenge) {
    schreibe16(m, art);
    schreibe16(m + 2, sitzung);
    schreibe16(m + 4, laenge);
}

// 76 bytes the client sends with its login and keep-alives: fixed words and
// the login name of the process's owner (at most 47 bytes, zero-terminated).
using Clientinfo = std::array<std::uint8_t, 76>;
Clientinfo baueClientinfo(std::string_view kontoname);
// The login name of the process's owner; empty when the system has none.
std::string kontonameDesProzesses();

// Builders: the whole message into ziel (room for MaxNachricht bytes); the
// result is its length. User names are at most MaxZugangstext bytes.
std::size_t baueAnmeldeanfrage(std::uint8_t* ziel, std::string_view benutzer,
                               const Clientinfo& info);
std::size_t baueHerausforderungsantwort(std::uint8_t* ziel, std::string_view benutzer,
                                        std::uint32_t wort1, std::uint32_t wort2,
                                        const Clientinfo& info);
std::size_t baueKlartextanmeldung(std::uint8_t* ziel, std::string_view benutzer,
                                  const Clientinfo& info);
// Kind 14 (bytes 6 and 7 zero) or 15 (bytes 6 and 7 those of the server's
// keep-alive).
std::size_t baueLebenszeichen(std::uint8_t* ziel, Art art, std::uint16_t sitzung,
                              std::uint16_t echo, const Clientinfo& info);
// A data message; laenge at most MaxNutzlast.
std::size_t baueDaten(std::uint8_t* ziel, std::uint16_t sitzung, const std::uint8_t* block,
                      std::size_t laenge);

// The challenge: two sums over the password, from our own table of
// multipliers (a server must use the same), and the two answer words.
struct Pruefsummen {
    std::uint32_t erste = 0, zweite = 0;
};
Pruefsummen ComputeChallengeSums(std::string_view passwort);
struct Antwortworte {
    std::uint32_t wort1 = 0, wort2 = 0;
};
Antwortworte AnswerChallenge(const Pruefsummen& summen, std::uint32_t herausforderung);

}  // namespace vqx::feedlink::tcp
