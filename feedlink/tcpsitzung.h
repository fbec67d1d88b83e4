#pragma once
// The TCP session with a remote QuoteSpeed server: login with challenge or
// plain login, keep-alive and idle close, re-login with the kept credentials,
// the server's service messages and file transfers. Everything runs on the
// caller's thread; the login blocks it (the connection and two waits of up
// to 20 s each, in 20-ms sleeps of the library's clock), unless the caller's
// cancel check ends it between two sleeps.
#include <cstdint>
#include <memory>

#include "feedlink/kompression.h"
#include "feedlink/netz.h"
#include "feedlink/tcpprotokoll.h"
#include "feedlink/transport.h"
#include "feedlink/uebertragung.h"

namespace vqx::feedlink {

class TcpSitzung final : public Fernverbindung {
  public:
    static constexpr int WartezeitMs = 20'000;
    static constexpr int SchlafMs = 20;
    static constexpr std::int64_t RuheBisLebenszeichenMs = 15'000;
    static constexpr std::int64_t LebenszeichenAbstandMs = 10'000;
    static constexpr std::int64_t RuheBisSchliessenMs = 30'000;
    // Messages one receive handles at most (service messages, dropped ones):
    // a server that floods them cannot hold a poll, or a round of the
    // login's wait, for longer than that. The rest waits for the next poll.
    static constexpr int MaxNachrichtenJeAufruf = 256;

    // sendeschlange: the bytes the connection queues for a server that does
    // not read, before it counts as broken.
    explicit TcpSitzung(std::size_t sendeschlange = Netzverbindung::MaxWartend)
        : sendeschlange_(sendeschlange) {}
    ~TcpSitzung() override;

    bool anmelden(const char* benutzer, const char* passwort, const char* adresse,
                  std::int32_t port) override;
    void schliesse() override;
    const char* letzterFehler() const override { return fehler_; }
    int sende(const std::uint8_t* block, std::size_t laenge) override;
    long empfange(std::uint8_t* ziel, std::size_t kapazitaet) override;

  private:
    enum class Warten { Da, Frist, Abbruch, Abgebrochen };

    bool login(const char* benutzer, const char* passwort, const char* adresse, std::int32_t port);
    Warten warteAuf(bool herausforderung, long& abbruch);
    void trenneVerbindung();
    long empfangeNachricht();
    bool sendeNachricht(std::size_t laenge);
    void setzeFehler(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vergiss();

    std::size_t sendeschlange_;
    std::unique_ptr<Netzverbindung> netz_;
    std::uint16_t sitzung_ = tcp::KeineSitzung;
    char fehler_[tcp::MaxZugangstext + 1] = "";

    // The credentials of the last good login, for the re-login. Fixed
    // buffers, so that wiping them leaves no copy behind.
    struct Zugang {
        bool gueltig = false;
        char benutzer[tcp::MaxZugangstext + 1] = "";
        char passwort[tcp::MaxZugangstext + 1] = "";
        char adresse[tcp::MaxZugangstext + 1] = "";
        std::int32_t port = 0;
    } zugang_;

    std::int64_t letzteAktivitaet_ = 0;
    std::int64_t letzterPing_ = INT64_MIN / 2;
    bool verloren_ = false;
    tcp::Clientinfo info_{};
    Dateiuebertragung uebertragung_;
    Expander expander_;
    // The message in hand: in the connection's buffer, or in nachricht_ when
    // it was expanded.
    const std::uint8_t* m_ = nachricht_;
    alignas(8) std::uint8_t nachricht_[tcp::MaxNachricht] = {};
    std::uint8_t ausgang_[tcp::MaxNachricht] = {};
    std::uint8_t expandiert_[Expander::Kapazitaet] = {};
};

}  // namespace vqx::feedlink
