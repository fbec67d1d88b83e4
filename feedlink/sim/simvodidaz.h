#pragma once
// The simulated Vodidaz feed server: the QuoteSpeed server's TCP session on
// 127.0.0.1 (challenge or plain login, password check, the feed as data
// messages, service messages, file transfers) and, when asked, the local feed
// server and data program on their two Unix-domain sockets. Its market is
// simfeed's: trades, quotes and ten depth levels a side for the instruments
// of its universe, plus an admin date/time block every few seconds.
//
// One object, no thread: takt() does what is due without blocking (accept,
// read, answer, stream). The program simvodidaz calls it from a poll loop;
// tests call it from the library's clock while the library waits. Time comes
// from the library's clock (feedlink/uhr.h), so a test's settable clock
// drives both sides. Tests script it (drop, silence, refuse, delay, service
// requests, transfers, raw bytes) and read what clients sent.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feedlink/netz.h"
#include "feedlink/sim/universum.h"
#include "simfeed/markt.h"

namespace vqx::feedlink::sim {

using Bytes = std::vector<std::uint8_t>;

struct Einstellungen {
    int port = 18247;  // 0: any free port (see SimVodidaz::port)
    bool tcp = true;
    bool lokal = false;       // also serve the two local sockets
    std::string lokalOrdner;  // empty: the library's folder (feedlink/lokalkanal.h)
    std::string benutzer = "demo";
    std::string passwort = "demo";
    bool klartext = false;  // ask for the plain login instead of a challenge
    std::int64_t adminAbstandMs = 5000;
    // Messages of at least this many bytes go compressed when that makes
    // them shorter; 0: never.
    std::size_t kompressionAb = 1024;
    std::size_t uebertragungsblock = 2000;  // data bytes per transfer block
    simfeed::MarktEinstellungen markt;

    // VQX_SIM_VODIDAZ_PORT, VQX_SIM_VODIDAZ_BENUTZER, VQX_SIM_VODIDAZ_PASSWORT,
    // VQX_SIM_SEED, VQX_SIM_RATE; what is missing or unreadable keeps its
    // default.
    static Einstellungen ausUmgebung();
};

// A message a TCP client sent (login messages included).
struct Eingang {
    std::int64_t zeitMs = 0;  // the library clock's monotonic time
    std::uint16_t art = 0;
    Bytes bytes;
};

class SimVodidaz {
  public:
    explicit SimVodidaz(Einstellungen e = {});
    ~SimVodidaz();
    SimVodidaz(const SimVodidaz&) = delete;
    SimVodidaz& operator=(const SimVodidaz&) = delete;

    // Listens; false with fehler() set.
    bool starte();
    const std::string& fehler() const { return fehler_; }
    int port() const { return port_; }
    const Einstellungen& einstellungen() const { return e_; }

    // Everything that is due, without blocking.
    void takt();
    // The sockets a poll loop watches for input.
    std::vector<int> sockel() const;
    // Status lines (connections, logins, refusals, errors).
    void setzeStatus(std::function<void(const std::string&)> f) { status_ = std::move(f); }

    // Script.
    void trenneAlle();
    void setzeAdminStumm(bool stumm) { adminStumm_ = stumm; }
    // Answers every login with this code and text; code 0: check again.
    void verweigereAnmeldungen(int code, std::string text);
    // Holds the challenge (or plain-login request) and the acknowledgement
    // this long.
    void verzoegereAnmeldung(std::int64_t herausforderungMs, std::int64_t bestaetigungMs);
    void sendeReaktivierung();
    void sendeHandschlag(std::uint16_t nummer);
    void sendeLebenszeichen(std::uint16_t echo);
    // The target name of the list file's transfers; empty: the name asked for.
    void setzeUebertragungsziel(std::string ziel) { uebertragungsziel_ = std::move(ziel); }
    // Transfers a file to every logged-in TCP client, paced by their
    // confirmations.
    void uebertrage(const std::string& ziel, const Bytes& inhalt);
    // Bytes as they stand to every TCP client, logged in or not (malformed
    // frames).
    void sendeRoh(const Bytes& bytes);
    // One feed block to every started client of either channel, past the
    // clients' filters.
    void sendeBlock(const Bytes& block);
    // The data message that carries a block, compressed as the server sends
    // it (for sendeRoh in benchmarks).
    Bytes datennachricht(const Bytes& block, std::uint16_t sitzung) const;

    // What clients sent (the latest few thousand of each).
    const std::vector<Eingang>& eingaenge() const { return eingaenge_; }
    const std::vector<std::string>& kommandos() const { return kommandos_; }
    // Procedure-1 frames of local clients, as received.
    const std::vector<Bytes>& lokaleAufrufe() const { return lokaleAufrufe_; }
    int anmeldungen() const { return anmeldungen_; }
    int verbundeneKunden() const;
    // Local clients that greeted the feed server's or the data program's
    // socket.
    int lokaleKunden(bool datenprogramm) const;
    // Bytes still waiting to go out to TCP clients.
    std::size_t wartend() const;

    struct Abnehmer;
    struct TcpKunde;
    struct LokalKunde;

  private:
    std::int64_t wandMs() const;
    void melde(const std::string& text);
    bool lauscheTcp();
    bool lauscheLokal();
    void nimmAn();
    void behandle(TcpKunde& k);
    void behandleAnmeldung(TcpKunde& k, const std::uint8_t* m, std::size_t n);
    void behandle(LokalKunde& k);
    void verarbeiteBlock(Abnehmer& a, const std::uint8_t* b, std::size_t n);
    void kommando(Abnehmer& a, const std::string& text);
    void merkeAbos(const Abnehmer& a);
    void streame(Abnehmer& a, std::int64_t jetzt);
    void sendeAdmin();
    void liefere(Abnehmer& a, const Bytes& block);
    Bytes komprimiert(Bytes m) const;
    void sendeNachricht(TcpKunde& k, Bytes m, std::int64_t verzoegerungMs = 0);
    void sendeDienst(std::uint16_t art, std::size_t laenge, std::uint16_t nummer);
    void starteUebertragung(TcpKunde& k, const std::string& ziel, const Bytes& inhalt);
    void setzeUebertragungFort(TcpKunde& k);
    void raeumeAuf();

    Einstellungen e_;
    simfeed::Markt markt_;
    std::string fehler_;
    int port_ = 0;
    int tcpLauscher_ = -1;
    int lokalLauscher_[2] = {-1, -1};
    std::string lokalPfad_[2];
    std::vector<std::unique_ptr<TcpKunde>> tcp_;
    std::vector<std::unique_ptr<LokalKunde>> lokal_;
    std::function<void(const std::string&)> status_;

    std::int64_t wand0_ = 0, mono0_ = 0;
    std::int64_t naechsterAdmin_ = 0;
    bool adminStumm_ = false;
    int verweigerungscode_ = 0;
    std::string verweigerungstext_;
    std::int64_t herausforderungMs_ = 0, bestaetigungMs_ = 0;
    std::string uebertragungsziel_;
    std::uint16_t naechsteSitzung_ = 1;
    std::uint32_t naechsteUebertragung_ = 1;
    std::uint32_t herausforderungen_ = 0;

    // Subscriptions by user name: symbol key and instrument.
    std::map<std::string, std::map<std::string, const Wertpapier*>> gemerkteAbos_;

    std::vector<Eingang> eingaenge_;
    std::vector<std::string> kommandos_;
    std::vector<Bytes> lokaleAufrufe_;
    int anmeldungen_ = 0;
};

}  // namespace vqx::feedlink::sim
