#pragma once
// A password a program keeps for a service (rec_bis's back-fill login,
// rec_vodidaz's feed login): in the desktop's keyring when one answers, its
// settings key then empty; without a keyring the key holds the password's
// coded form, eight decimal digits per character, the settings file is made
// readable by its owner only and the status log says so once per run.
//
// The coded form takes no key: it is an obfuscation (an encoding anyone can
// reverse), never a protection of its own. Each edition has its own five
// constants, so the forms of two editions differ.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vqx {

// v = ((c + K1) * K2 + K3) * K4 + K5 for the character's Windows-1252 code
// c; the constants are positive, and every code from 0 to 255 gives a v
// below 10^8 (eight digits).
struct Passwortkodierung {
    std::int64_t K1, K2, K3, K4, K5;
};

// The coded form of a password (UTF-8); characters without a Windows-1252
// code become "?". The empty password gives the empty text.
std::string KodierePasswort(std::string_view passwort, const Passwortkodierung& k);
// The password back (UTF-8); nullopt for a text the coder did not write
// (a group with other characters than digits, a group that gives no code
// from 0 to 255). A shorter last group is read as it stands.
std::optional<std::string> DekodierePasswort(std::string_view gespeichert,
                                             const Passwortkodierung& k);

// Where a password lives: the application's settings key and keyring entry.
struct Passwortort {
    std::string app;
    std::string sektion;
    std::string schluessel;  // the settings key; also the keyring entry's name
    Passwortkodierung kodierung;
    // The once-per-run status line that the password stands coded in the
    // settings file (no keyring answered).
    std::function<void(const std::string&)> hinweis;
    std::string hinweistext;
};

// From the keyring, else the decoded settings key; nullopt when the key
// holds a text the coder did not write. Neither there: the empty password.
std::optional<std::string> LesePasswort(const Passwortort& ort);
// Into the keyring (the key then empty), else coded into the key of a file
// only its owner may read. The empty password leaves the keyring without
// an entry and the key empty.
void SpeicherePasswort(const Passwortort& ort, const std::string& passwort);
// True when a password is kept: a keyring entry, or a coded form in the
// settings key (an empty key keeps only the empty password).
bool PasswortGespeichert(const Passwortort& ort);
// Removes the keyring entry and the settings key.
void LoeschePasswort(const Passwortort& ort);
// The once-per-run status lines may come again (tests, a fresh run).
void VergissPasswortHinweise();

}  // namespace vqx
