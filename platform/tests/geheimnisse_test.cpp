// A desktop without a keyring must answer "not reachable" at once, so the
// caller can fall back instead of losing the secret or hanging.
#include "platform/geheimnisse.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vqx::geheimnisse {
namespace {

TEST(SecretService, WithoutASessionBusNothingIsStoredAndSaysSo) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vqx-kein-bus", 1);
    ::unsetenv("DISPLAY");
    Ablage& a = ablage();
    std::optional<std::string> wert = std::string("vorher");
    EXPECT_FALSE(a.schreibe("vqx_test", "Passwort", "geheim"));
    EXPECT_FALSE(a.lese("vqx_test", "Passwort", wert));
    EXPECT_FALSE(a.loesche("vqx_test", "Passwort"));
}

}  // namespace
}  // namespace vqx::geheimnisse
