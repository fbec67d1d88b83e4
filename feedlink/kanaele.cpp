// The channels a process starts with. Neither the local feed server nor a
// remote server can be reached yet: the local probes find nothing and a
// login fails like a refused connection.
#include <cerrno>
#include <cstdio>
#include <string>

#include "feedlink/transport.h"

namespace vqx::feedlink {
namespace {

class KeinLokalerServer final : public Lokalverbindung {
  public:
    bool feedServerVorhanden() override { return false; }
    bool datenprogrammVorhanden() override { return false; }
    bool verbinde(bool) override { return false; }
    void trenne() override {}
    int sende(const std::uint8_t*, std::size_t) override { return 0; }
    long empfange(std::uint8_t*, std::size_t) override { return 0; }
};

class KeinFernserver final : public Fernverbindung {
  public:
    bool anmelden(const char*, const char*, const char* adresse, std::int32_t port) override {
        if (!adresse || !*adresse || port <= 0 || port > 65535) {
            fehler_ = "Invalid Parameter";
            return false;
        }
        char text[96];
        std::snprintf(text, sizeof text,
                      "Login Error: Unable to connect to QuoteSpeed server. Network error = %d",
                      ECONNREFUSED);
        fehler_ = text;
        return false;
    }
    void schliesse() override {}
    const char* letzterFehler() const override { return fehler_.c_str(); }
    int sende(const std::uint8_t*, std::size_t) override { return 0; }
    long empfange(std::uint8_t*, std::size_t) override { return 0; }

  private:
    std::string fehler_;
};

}  // namespace

std::unique_ptr<Lokalverbindung> erzeugeLokalverbindung() {
    return std::make_unique<KeinLokalerServer>();
}

std::unique_ptr<Fernverbindung> erzeugeFernverbindung() {
    return std::make_unique<KeinFernserver>();
}

}  // namespace vqx::feedlink
