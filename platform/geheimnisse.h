#pragma once
// Where a program keeps a secret (a password for a service): the desktop's
// Secret Service (the keyring) when one answers on the session bus. Entries
// are found by the application name and a key. Nothing here writes a secret
// into a file: a caller whose keyring does not answer decides what to do.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vqx::geheimnisse {

class Ablage {
  public:
    virtual ~Ablage() = default;
    // False when no keyring answered; else `wert` holds the secret, or
    // nothing when none is stored under the key.
    virtual bool lese(std::string_view app, std::string_view schluessel,
                      std::optional<std::string>& wert) = 0;
    // False when it could not be stored (no keyring, locked, refused).
    virtual bool schreibe(std::string_view app, std::string_view schluessel,
                          std::string_view wert) = 0;
    // A secret that does not exist is no error (true).
    virtual bool loesche(std::string_view app, std::string_view schluessel) = 0;
};

// The installed store: the Secret Service unless a test set another.
Ablage& ablage();
// Replaces the store (tests); nullptr returns to the Secret Service.
void setzeAblage(std::unique_ptr<Ablage> neu);

}  // namespace vqx::geheimnisse
