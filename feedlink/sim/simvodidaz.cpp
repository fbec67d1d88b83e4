/*
 * Plays the server's end of the feed, driven by takt, which the owner calls again and again after
 * starte. One takt accepts clients, sends what is due, reads and answers requests, streams the
 * market events since the last round and removes closed clients. TCP and local clients share
 * filters and subscriptions through Abnehmer; blocks reach both through liefere, which filters
 * them and then frames them for TCP or queues them for a local client to fetch. A failure only
 * clears offen, and raeumeAuf erases the client later, so loops over the clients stay valid.
 */
#include "feedlink/sim/simvodidaz.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "feedlink/kodierer.h"
#include "feedlink/kompression.h"
#include "feedlink/lokalkanal.h"
#include "feedlink/tcpprotokoll.h"
#include "feedlink/uhr.h"
#include "platform/ansi.h"
#include "platform/zahlen.h"

namespace vqx::feedlink::sim {

namespace t = vqx::feedlink::tcp;

namespace {

// A client that does not read gets no more market data beyond this.
constexpr std::size_t MaxWartend = 4u << 20;
// Blocks a local client has not fetched yet; the oldest go first.
constexpr std::size_t MaxLokalBloecke = 10000;
// After a long pause only this much of the market is sent.
constexpr std::int64_t MaxNachholenMs = 60'000;

// Depth field ids: volume and price per side and level 1..10.
std::uint16_t tiefenId(bool brief, bool preis, int stufe) {
    // Levels 1 to 6 and 7 to 10 lie in separate id ranges. The bid price of level 3 is 179 + 3 - 1
    // = 181, that of level 8 is 226 + 8 - 7 = 227. stufe must be 1 to 10, or the result runs into
    // another field's ids.
    const int basis = brief ? (preis ? 197 : 191) : (preis ? 179 : 173);
    const int spaet = brief ? (preis ? 238 : 234) : (preis ? 226 : 222);
    return std::uint16_t(stufe <= 6 ? basis + stufe - 1 : spaet + stufe - 7);
}

unsigned nennerIndex(simfeed::Art a) { return a == simfeed::Art::Devisen ? 5 : 2; }

// Works byte by byte and keeps the length, so kommando can use offsets found in the lower-case
// text on the original. The cast is needed because tolower is undefined for negative char values.
std::string klein(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Tests read what clients sent; a long run keeps only the latest.
template <class T>
void merke(std::vector<T>& v, T x) {
    // Dropping half at once spreads the cost of moving the rest over the next 10000 entries.
    // Positions a reader remembered shift when that happens.
    if (v.size() >= 20000) v.erase(v.begin(), v.begin() + 10000);
    v.push_back(std::move(x));
}

// laenge counts the header too and must fit the 16-bit length field. Bytes the caller does not
// fill go out as 0, which also ends the texts placed at the end.
Bytes nachricht(std::uint16_t art, std::uint16_t sitzung, std::size_t laenge) {
    Bytes m(laenge, 0);
    t::setzeKopf(m.data(), art, sitzung, std::uint16_t(laenge));
    return m;
}

}  // namespace

Einstellungen Einstellungen::ausUmgebung() {
    Einstellungen e;
    int port = 0;
    // A value that is no number or no valid port leaves the default in place.
    if (leseUmgebungszahl("VQX_SIM_VODIDAZ_PORT", port) && port > 0 && port <= 65535) e.port = port;
    if (const char* b = std::getenv("VQX_SIM_VODIDAZ_BENUTZER"); b && *b) e.benutzer = b;
    // Unlike the user name, a password that is set but empty is taken over.
    if (const char* p = std::getenv("VQX_SIM_VODIDAZ_PASSWORT")) e.passwort = p;
    e.markt = simfeed::MarktEinstellungen::ausUmgebung();
    return e;
}

// What both kinds of client have in common: whether they are open, what they want to see and what
// they subscribed to. The virtual destructor also makes the dynamic_casts below possible.
struct SimVodidaz::Abnehmer {
    virtual ~Abnehmer() = default;
    bool offen = true;
    // The feed flows from the login (or greeting) on; the stop block holds
    // it, the start block lets it flow again.
    bool gestartet = true;
    // One switch per market, message, type or field number; 0 blocks, anything else passes. All
    // start switched on.
    std::array<std::uint8_t, 256> marktFilter, newsFilter;
    std::array<std::uint8_t, 16> nachrichtFilter;
    std::array<std::uint8_t, 40> typFilter;
    std::array<std::uint8_t, 1024> feldFilter;
    struct Abo {
        const Wertpapier* w = nullptr;
        // Wall time in ms up to which this subscription has been served; the next round of streame
        // continues there.
        std::int64_t bisMs = 0;
        simfeed::Tiefe tiefe;  // what was last sent
    };
    // Keyed by "symbol@type@market", as kommando builds it.
    std::map<std::string, Abo> abos;

    Abnehmer() {
        marktFilter.fill(1);
        newsFilter.fill(1);
        nachrichtFilter.fill(1);
        typFilter.fill(1);
        feldFilter.fill(1);
    }
    // Ids beyond the table have no switch and pass.
    bool feldAn(std::uint16_t id) const { return id >= 1024 || feldFilter[id]; }
    // Decides from the first bytes of a finished block whether the client gets it. Unknown kinds
    // pass, an empty block does not.
    bool durchlassen(const Bytes& b) const {
        if (b.empty()) return false;
        switch (b[0]) {
            case 1:  // date and time
                return nachrichtFilter[4] && typFilter[2];
            case 5:
                return nachrichtFilter[4] && typFilter[3];
            case 9:
                return nachrichtFilter[4] && typFilter[1];
            case Kodierung0:
            case Kodierung1:
            case Kodierung2: {
                if (b.size() < 4) return false;
                // The message number is stored as 255 minus itself: a byte of 245 means 10, which
                // is checked against the news filter instead of the market filter. Numbers from 16
                // and types from 40 have no switch and are not held back by those tables.
                const int nachricht = 255 - b[1], typ = b[2], markt = b[3];
                if (nachricht < 16 && !nachrichtFilter[std::size_t(nachricht)]) return false;
                if (typ < 40 && !typFilter[std::size_t(typ)]) return false;
                return nachricht == 10 ? newsFilter[std::size_t(markt)] != 0
                                       : marktFilter[std::size_t(markt)] != 0;
            }
            default:
                return true;
        }
    }
};

struct SimVodidaz::TcpKunde : Abnehmer {
    // Anfrage waits for a user name, Antwort for the reply to the challenge. A refused login goes
    // back to Anfrage on the same connection.
    enum class Phase { Anfrage, Antwort, Angemeldet };
    std::unique_ptr<Netzverbindung> netz;
    Phase phase = Phase::Anfrage;
    std::uint32_t herausforderung = 0;
    std::uint16_t sitzung = t::KeineSitzung;
    std::string benutzer;
    // Finished messages with the monotonic time each is due, kept in sending order.
    std::deque<std::pair<std::int64_t, Bytes>> verzoegert;
    // The state last reported, so that a slow client is announced once per change and not every
    // round.
    bool gedrosselt = false;
    // One file transfer at a time per client; pos counts the bytes of inhalt already sent.
    struct Uebertragung {
        bool aktiv = false;
        std::uint32_t nummer = 0;
        Bytes inhalt;
        std::size_t pos = 0;
    } uebertragung;
};

struct SimVodidaz::LokalKunde : Abnehmer {
    int fd = -1;
    bool datenprogramm = false;
    bool begruesst = false;
    // Bytes of calls that have not arrived whole yet.
    Bytes eingang;
    // Local clients are not sent blocks unasked; these wait until a call fetches them.
    std::deque<Bytes> bloecke;
    ~LokalKunde() override {
        if (fd >= 0) ::close(fd);
    }
};

SimVodidaz::SimVodidaz(Einstellungen e) : e_(std::move(e)), markt_(e_.markt) {
    // The two clocks are read once as a pair. wandMs adds the monotonic time passed since, so
    // setting the system clock does not make the market jump or run twice.
    wand0_ = uhr().sekundenSeit1970() * 1000;
    mono0_ = uhr().monotonMs();
    naechsterAdmin_ = mono0_ + e_.adminAbstandMs;
}

SimVodidaz::~SimVodidaz() {
    tcp_.clear();
    lokal_.clear();
    if (tcpLauscher_ >= 0) ::close(tcpLauscher_);
    for (int i = 0; i < 2; ++i) {
        // The entry is set only after a successful bind, so a socket file served by another
        // process is not removed here.
        if (lokalLauscher_[i] < 0) continue;
        ::close(lokalLauscher_[i]);
        ::unlink(lokalPfad_[i].c_str());
    }
}

std::int64_t SimVodidaz::wandMs() const { return wand0_ + (uhr().monotonMs() - mono0_); }

void SimVodidaz::melde(const std::string& text) {
    if (status_) status_(text);
}

// On failure fehler_ holds the reason, and what was opened before it is closed by the destructor.
bool SimVodidaz::starte() {
    if (e_.tcp && !lauscheTcp()) return false;
    if (e_.lokal && !lauscheLokal()) return false;
    return true;
}

bool SimVodidaz::lauscheTcp() {
    tcpLauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets a restarted server take its port again while connections of the last run still linger
    // in the kernel.
    int ein = 1;
    ::setsockopt(tcpLauscher_, SOL_SOCKET, SO_REUSEADDR, &ein, sizeof ein);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(e_.port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(tcpLauscher_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(tcpLauscher_, 16) != 0) {
        fehler_ = "Port " + std::to_string(e_.port) +
                  " kann nicht belegt werden: " + std::strerror(errno);
        return false;
    }
    // With port 0 the kernel picks a free one; port_ holds the number really in use.
    socklen_t l = sizeof a;
    ::getsockname(tcpLauscher_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    return true;
}

bool SimVodidaz::lauscheLokal() {
    const std::string ordner = e_.lokalOrdner.empty() ? lokalkanal::ordner() : e_.lokalOrdner;
    // The folder only its owner can enter.
    if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) {
        fehler_ = "Ordner " + ordner + " kann nicht angelegt werden: " + std::strerror(errno);
        return false;
    }
    struct stat s {};
    // The folder may have existed before. lstat does not follow a link, so a link in its place
    // fails the directory test, and chmod narrows the rights of an older folder.
    if (::lstat(ordner.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::getuid() ||
        ::chmod(ordner.c_str(), 0700) != 0) {
        fehler_ = "Ordner " + ordner + " gehört nicht diesem Benutzer";
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        const std::string pfad = ordner + (i ? "/DataProgramInterface" : "/FeedServerInterface");
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The path needs room for its ending zero too, hence >= and not >.
        if (pfad.size() >= sizeof a.sun_path) {
            fehler_ = "Pfad zu lang: " + pfad;
            return false;
        }
        std::memcpy(a.sun_path, pfad.c_str(), pfad.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A successful connect means that another server is listening on this path. If it fails, a
        // socket file may still be left over, and it has to go because bind refuses an existing
        // path.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            ::close(fd);
            fehler_ = pfad + " wird bereits bedient";
            return false;
        }
        ::unlink(pfad.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
            fehler_ = pfad + " kann nicht belegt werden: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        lokalLauscher_[i] = fd;
        lokalPfad_[i] = pfad;
    }
    return true;
}

// The list is good until the next takt, which may accept or close connections.
std::vector<int> SimVodidaz::sockel() const {
    std::vector<int> v;
    if (tcpLauscher_ >= 0) v.push_back(tcpLauscher_);
    for (int fd : lokalLauscher_)
        if (fd >= 0) v.push_back(fd);
    for (const auto& k : tcp_) v.push_back(k->netz->fd());
    for (const auto& k : lokal_) v.push_back(k->fd);
    return v;
}

int SimVodidaz::verbundeneKunden() const {
    int n = 0;
    for (const auto& k : tcp_) n += k->offen;
    for (const auto& k : lokal_) n += k->offen;
    return n;
}

int SimVodidaz::lokaleKunden(bool datenprogramm) const {
    int n = 0;
    // A local client counts only once its greeting was accepted.
    for (const auto& k : lokal_) n += k->offen && k->begruesst && k->datenprogramm == datenprogramm;
    return n;
}

std::size_t SimVodidaz::wartend() const {
    std::size_t n = 0;
    // Counts what the sockets have not taken; messages held back in verzoegert are not included.
    for (const auto& k : tcp_) n += k->netz->wartend();
    return n;
}

void SimVodidaz::nimmAn() {
    if (tcpLauscher_ >= 0) {
        // Takes everyone waiting; accept4 fails once the queue is empty, and that ends the loop.
        for (;;) {
            int fd = ::accept4(tcpLauscher_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            auto k = std::make_unique<TcpKunde>();
            k->netz = std::make_unique<Netzverbindung>(fd);
            tcp_.push_back(std::move(k));
            melde("Verbindung angenommen");
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (lokalLauscher_[i] < 0) continue;
        for (;;) {
            int fd = ::accept4(lokalLauscher_[i], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            ucred c{};
            socklen_t l = sizeof c;
            // The kernel tells which user is at the other end of a local socket; only the server's
            // own user is let in.
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &l) != 0 || c.uid != ::getuid()) {
                ::close(fd);
                melde("Lokale Verbindung eines anderen Benutzers abgewiesen");
                continue;
            }
            auto k = std::make_unique<LokalKunde>();
            k->fd = fd;
            k->datenprogramm = i == 1;
            lokal_.push_back(std::move(k));
        }
    }
}

// Messages that have come due go out before new input is read, so replies keep their order.
// Clients are only marked as closed on the way and erased in the last step.
void SimVodidaz::takt() {
    nimmAn();
    const std::int64_t jetzt = uhr().monotonMs();
    for (auto& k : tcp_) {
        if (!k->offen) continue;
        while (!k->verzoegert.empty() && k->verzoegert.front().first <= jetzt) {
            Bytes m = std::move(k->verzoegert.front().second);
            k->verzoegert.pop_front();
            if (k->netz->sende(m.data(), m.size()) < 0) k->offen = false;
        }
        if (k->offen && k->netz->schiebe() < 0) k->offen = false;
        if (k->offen) behandle(*k);
    }
    for (auto& k : lokal_)
        if (k->offen) behandle(*k);
    // Read after the requests were handled, so a subscription made in this round does not start
    // later than the time streamed up to.
    const std::int64_t wand = wandMs();
    for (auto& k : tcp_)
        if (k->offen && k->phase == TcpKunde::Phase::Angemeldet) streame(*k, wand);
    for (auto& k : lokal_)
        if (k->offen && k->begruesst) streame(*k, wand);
    if (jetzt >= naechsterAdmin_) {
        // Counted from now and not from the missed time, so a long pause is followed by one block
        // and not by a burst.
        naechsterAdmin_ = jetzt + e_.adminAbstandMs;
        if (!adminStumm_) sendeAdmin();
    }
    raeumeAuf();
}

void SimVodidaz::raeumeAuf() {
    // remove_if asks exactly once per client, so each end is reported once.
    auto weg = [this](const auto& k) {
        if (k->offen) return false;
        melde("Verbindung beendet");
        return true;
    };
    tcp_.erase(std::remove_if(tcp_.begin(), tcp_.end(), weg), tcp_.end());
    lokal_.erase(std::remove_if(lokal_.begin(), lokal_.end(), weg), lokal_.end());
}

Bytes SimVodidaz::komprimiert(Bytes m) const {
    // A threshold of 0 switches compression off. The header stays readable and only what follows
    // it is packed; its length field then gives the packed size together with the flag. An empty
    // result leaves the message as it was.
    if (e_.kompressionAb && m.size() >= e_.kompressionAb) {
        Bytes z = komprimiere(m.data() + t::KopfBytes, m.size() - t::KopfBytes);
        if (!z.empty()) {
            m.resize(t::KopfBytes);
            m.insert(m.end(), z.begin(), z.end());
            t::schreibe16(m.data() + 4, std::uint16_t(m.size() | t::KomprimiertBit));
        }
    }
    return m;
}

Bytes SimVodidaz::datennachricht(const Bytes& block, std::uint16_t sitzung) const {
    Bytes m(block.size() + 9);
    t::baueDaten(m.data(), sitzung, block.data(), block.size());
    // The result may already be compressed, so it must not go through sendeNachricht, which could
    // pack it again.
    return komprimiert(std::move(m));
}

void SimVodidaz::sendeNachricht(TcpKunde& k, Bytes m, std::int64_t verzoegerungMs) {
    if (!k.offen) return;
    m = komprimiert(std::move(m));
    const std::int64_t jetzt = uhr().monotonMs();
    // While anything is held back, later messages have to queue behind it, or they would overtake
    // it. With one due at 1500, a message sent at 1100 without delay is also given 1500.
    if (verzoegerungMs > 0 || !k.verzoegert.empty()) {
        std::int64_t faellig = jetzt + verzoegerungMs;
        if (!k.verzoegert.empty()) faellig = std::max(faellig, k.verzoegert.back().first);
        k.verzoegert.emplace_back(faellig, std::move(m));
        return;
    }
    if (k.netz->sende(m.data(), m.size()) < 0) k.offen = false;
}

void SimVodidaz::behandle(TcpKunde& k) {
    std::uint8_t m[t::MaxNachricht];
    for (;;) {
        const long n = k.netz->empfange(m, sizeof m);
        if (n < 0) {
            // A peer that simply closed is no error worth reporting; the other failures are.
            if (n != -ECONNRESET) melde("Fehlerhafte Nachricht, Verbindung getrennt");
            k.offen = false;
            return;
        }
        if (n == 0) return;
        const std::uint16_t art = t::lies16(m);
        // Recorded before any check, so login messages and ignored kinds are kept too.
        merke(eingaenge_, Eingang{uhr().monotonMs(), art, Bytes(m, m + n)});
        if (k.phase != TcpKunde::Phase::Angemeldet) {
            behandleAnmeldung(k, m, std::size_t(n));
            continue;
        }
        if (art == t::Daten && n >= 8) {
            // The announced length is cut to what arrived: with n = 20 and a claim of 50, 12 bytes
            // are used.
            const std::size_t l = std::min<std::size_t>(t::lies16(m + 6), std::size_t(n) - 8);
            verarbeiteBlock(k, m + 8, l);
        }
        // Answering the block may have failed on the socket.
        if (!k.offen) return;
    }
}

void SimVodidaz::behandleAnmeldung(TcpKunde& k, const std::uint8_t* m, std::size_t n) {
    const std::uint16_t art = t::lies16(m);
    if (k.phase == TcpKunde::Phase::Anfrage) {
        // Anything but a complete request is ignored without a reply: 8 bytes, then 20 for the
        // name.
        if (art != t::Anmeldeanfrage || n < 28) return;
        // The name ends at a zero or fills all 20 bytes.
        k.benutzer.assign(reinterpret_cast<const char*>(m + 8),
                          strnlen(reinterpret_cast<const char*>(m + 8), 20));
        k.phase = TcpKunde::Phase::Antwort;
        if (e_.klartext) {
            sendeNachricht(k, nachricht(t::KlartextVerlangt, 0, 8), herausforderungMs_);
        } else {
            // A different challenge for every login.
            k.herausforderung = 0x5EED0000u ^ (++herausforderungen_ * 0x9E3779B1u);
            // The client keeps the number because its answer, a later message, is checked against
            // it.
            Bytes h = nachricht(t::Herausforderung, 0, 12);
            t::schreibe32(h.data() + 8, k.herausforderung);
            sendeNachricht(k, std::move(h), herausforderungMs_);
        }
        return;
    }
    std::string benutzer;
    bool passt = false;
    if (art == t::Herausforderungsantwort && !e_.klartext && n >= 100) {
        benutzer.assign(reinterpret_cast<const char*>(m + 98),
                        strnlen(reinterpret_cast<const char*>(m + 98), n - 98));
        // The server works out the answer from its own password and the number it sent, then
        // compares both words. The password is converted first because the sums run over the
        // wire's bytes.
        const auto a = t::AnswerChallenge(t::ComputeChallengeSums(zuAnsi(e_.passwort)), k.herausforderung);
        passt = t::lies32(m + 12) == a.wort1 && t::lies32(m + 16) == a.wort2;
    } else if (art == t::Klartextanmeldung && e_.klartext && n >= 92) {
        benutzer.assign(reinterpret_cast<const char*>(m + 90),
                        strnlen(reinterpret_cast<const char*>(m + 90), n - 90));
        passt = true;  // the plain login carries no password
    } else {
        // Any other message leaves the phase as it is, and the server goes on waiting for the
        // answer.
        return;
    }
    // The wire's texts are Windows-1252; the server's own are UTF-8.
    passt = passt && benutzer == zuAnsi(e_.benutzer);
    int code = t::AnmeldungOk;
    std::string text;
    // A scripted refusal wins even over correct login data.
    if (verweigerungscode_) {
        code = verweigerungscode_;
        text = zuAnsi(verweigerungstext_);
    } else if (!passt) {
        code = 3;
        text = "Benutzername oder Passwort falsch";
    }
    if (code == t::AnmeldungOk) {
        // Numbers are handed out in turn; the one equal to KeineSitzung is skipped and counting
        // restarts at 1.
        k.sitzung = naechsteSitzung_++;
        if (naechsteSitzung_ == t::KeineSitzung) naechsteSitzung_ = 1;
        k.phase = TcpKunde::Phase::Angemeldet;
        k.benutzer = benutzer;
        ++anmeldungen_;
        melde("Anmeldung von " + ausAnsi(benutzer) + " angenommen");
    } else {
        k.phase = TcpKunde::Phase::Anfrage;
        melde("Anmeldung von " + ausAnsi(benutzer) + " abgelehnt: " + ausAnsi(text));
    }
    // Code at offset 8, text from 9, then a zero left by nachricht; an empty text gives 10 bytes.
    Bytes q = nachricht(t::Anmeldebestaetigung, k.sitzung, 9 + text.size() + 1);
    q[8] = std::uint8_t(code);
    std::memcpy(q.data() + 9, text.data(), text.size());
    // The client already counts as logged in, yet with a delay set this confirmation still arrives
    // first, since blocks sent meanwhile queue behind it.
    sendeNachricht(k, std::move(q), bestaetigungMs_);
}

void SimVodidaz::behandle(LokalKunde& k) {
    std::uint8_t puffer[4096];
    for (;;) {
        const ssize_t r = ::recv(k.fd, puffer, sizeof puffer, MSG_DONTWAIT);
        if (r > 0) {
            k.eingang.insert(k.eingang.end(), puffer, puffer + r);
            continue;
        }
        // EINTR ends the reading as well; what is left comes in the next round.
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) k.offen = false;
        break;
    }
    auto antworte = [&](const std::uint8_t* b, std::size_t n) {
        // Local replies have no send queue, so one the socket does not take whole closes the
        // connection.
        if (::send(k.fd, b, n, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(n)) k.offen = false;
    };
    std::size_t pos = 0;
    while (k.offen) {
        const std::size_t da = k.eingang.size() - pos;
        const std::uint8_t* f = k.eingang.data() + pos;
        if (!k.begruesst) {
            if (da < lokalkanal::BegruessungBytes) break;
            // Each of the two sockets expects its own identifier. A wrong one is answered with
            // status 1 before the close, so the client learns the reason.
            const bool passt = std::memcmp(f, lokalkanal::uuid(k.datenprogramm), 36) == 0;
            const std::uint8_t status = passt ? 0 : 1;
            antworte(&status, 1);
            if (!passt) k.offen = false;
            k.begruesst = passt;
            pos += lokalkanal::BegruessungBytes;
            continue;
        }
        if (da < 4) break;
        const std::uint32_t prozedur = t::lies32(f);
        if (prozedur == 0) {
            // The reply has a fixed size and starts zeroed, so a length of 0 tells the client that
            // nothing is waiting.
            std::uint8_t antwort[lokalkanal::Antwort0Bytes] = {};
            // Blocks too long for the reply field could not be delivered and would hold up those
            // behind them.
            while (!k.bloecke.empty() && k.bloecke.front().size() > lokalkanal::Feld0)
                k.bloecke.pop_front();
            if (!k.bloecke.empty()) {
                const Bytes& b = k.bloecke.front();
                t::schreibe32(antwort, std::uint32_t(b.size()));
                std::memcpy(antwort + 4, b.data(), b.size());
                k.bloecke.pop_front();
            }
            antworte(antwort, sizeof antwort);
            pos += lokalkanal::Aufruf0Bytes;
        } else if (prozedur == 1) {
            if (da < lokalkanal::Aufruf1Bytes) break;
            merke(lokaleAufrufe_, Bytes(f, f + lokalkanal::Aufruf1Bytes));
            // The length stands behind the data field and is cut to that field's size.
            const std::size_t l =
                std::min<std::size_t>(t::lies32(f + 4 + lokalkanal::Feld1), lokalkanal::Feld1);
            const std::uint8_t status = 0;
            antworte(&status, 1);
            verarbeiteBlock(k, f + 4, l);
            pos += lokalkanal::Aufruf1Bytes;
        } else {
            // The length of an unknown call is not known either, so the start of the next one
            // could not be found.
            melde("Unbekannter lokaler Aufruf, Verbindung getrennt");
            k.offen = false;
        }
    }
    // Only whole calls were consumed; the start of an unfinished one stays for the next round.
    k.eingang.erase(k.eingang.begin(), k.eingang.begin() + std::ptrdiff_t(pos));
}

void SimVodidaz::verarbeiteBlock(Abnehmer& a, const std::uint8_t* b, std::size_t n) {
    // Start and stop only switch gestartet; filters and subscriptions stay as they are.
    if (n >= 3 && b[0] == 0x0A && (b[1] == 0x01 || b[1] == 0x02)) {
        a.gestartet = b[1] == 0x01;
        return;
    }
    if (n < 3 || b[0] != 0xFF || b[1] != 0xFA) return;
    // Short blocks give 0 here, but each filter case checks n itself and leaves its table alone
    // then.
    const std::uint8_t id = n > 3 ? b[3] : 0;
    const std::uint8_t an = n > 4 ? b[4] : 0;
    switch (b[2]) {
        case 0x00:
            if (n >= 5) a.marktFilter[id] = an;
            break;
        case 0x02:
            if (n >= 5 && id < 16) a.nachrichtFilter[id] = an;
            break;
        case 0x03:
            if (n >= 5 && id < 40) a.typFilter[id] = an;
            break;
        case 0x04:
            if (n >= 5) a.feldFilter[id] = an;
            break;
        case 0x05:
            // News markets are sent as an offset from 90: 5 switches market 95, and values from
            // 166 would pass the end of the table and are ignored.
            if (n >= 5 && id + 90 < 256) a.newsFilter[id + 90] = an;
            break;
        case 0x09:
            // The form with a two-byte id, for fields that 0x04 with its single byte cannot reach.
            if (n >= 6 && t::lies16(b + 3) < 1024) a.feldFilter[t::lies16(b + 3)] = b[5];
            break;
        case 0x08: {
            const char* text = reinterpret_cast<const char*>(b + 3);
            // The text ends at the first zero or with the block.
            kommando(a, std::string(text, strnlen(text, n - 3)));
            break;
        }
        default:
            break;
    }
}

void SimVodidaz::kommando(Abnehmer& a, const std::string& text) {
    merke(kommandos_, text);
    const std::string k = klein(text);
    auto* tcp = dynamic_cast<TcpKunde*>(&a);
    // Confirmations drive a running transfer. The number starts after the 29 characters of the
    // prefix, and one that belongs to an earlier transfer is ignored.
    if (k.rfind("qsinternal/ftxconfirm/number=", 0) == 0) {
        if (!tcp || k.find("/file=") != std::string::npos) return;
        const std::uint32_t nummer = std::uint32_t(std::strtoul(k.c_str() + 29, nullptr, 10));
        if (tcp->uebertragung.aktiv && nummer == tcp->uebertragung.nummer)
            setzeUebertragungFort(*tcp);
        return;
    }
    // Parameters "/name=value" and switches "/name", separated by blanks.
    std::map<std::string, std::string> p;
    // Starts at the first blank, so the command word itself is left out. "symbolrequest
    // /symbol=ABC /mkt=5 /actreal" gives "/symbol" = "ABC", "/mkt" = "5" and "/actreal" with an
    // empty value.
    std::size_t i = k.find(' ');
    while (i != std::string::npos) {
        const std::size_t anfang = k.find_first_not_of(' ', i);
        if (anfang == std::string::npos) break;
        i = k.find(' ', anfang);
        // Positions come from the lower-case text, the content from the original, so values keep
        // their case while names are lowered. Only the first "=" splits, and a repeated name keeps
        // its last value.
        const std::string teil = text.substr(anfang, i == std::string::npos ? i : i - anfang);
        const std::size_t gleich = teil.find('=');
        p[klein(teil.substr(0, gleich))] =
            gleich == std::string::npos ? "" : teil.substr(gleich + 1);
    }
    if (k.rfind("filerequest", 0) == 0) {
        const std::string name = p.count("/name") ? p["/name"] : "";
        if (klein(name) != "satdata.ini") {
            liefere(a, Fehlerblock(2, "Datei nicht vorhanden: " + name));
            return;
        }
        if (tcp) {
            const std::string inhalt = symbollistendatei();
            starteUebertragung(*tcp, uebertragungsziel_.empty() ? name : uebertragungsziel_,
                               Bytes(inhalt.begin(), inhalt.end()));
        }
        return;
    }
    if (k == "qsinternal/reactivateall") {
        if (tcp) {
            // Subscriptions still active keep their progress; restored ones start from now.
            for (const auto& [schluessel, w] : gemerkteAbos_[tcp->benutzer])
                if (!a.abos.count(schluessel)) a.abos[schluessel] = {w, wandMs(), {}};
        }
        return;
    }
    if (k.rfind("symbolrequest", 0) != 0) return;
    if (p.count("/deactall")) {
        a.abos.clear();
        // The empty set is remembered too, so a later "reactivateall" brings nothing back.
        merkeAbos(a);
        return;
    }
    if (p.count("/qsymbol") && p.count("/reqfund")) {
        // A single answer with the security's name and no subscription; an unknown symbol gets no
        // reply here.
        if (const Wertpapier* w = findeWertpapier(p["/qsymbol"])) {
            Marktblock m(0, 6, w->typ, w->markt);
            m.symbol(w->symbol);
            if (a.feldAn(12)) m.text(12, zuAnsi(w->name));
            liefere(a, m.bytes());
        }
        return;
    }
    if (!p.count("/symbol")) return;
    const Wertpapier* w = findeWertpapier(p["/symbol"]);
    const std::string markt = p.count("/mkt") ? p["/mkt"] : "";
    const std::string typ = p.count("/sec") ? p["/sec"] : "";
    // Market and type must both be given and are compared as text, so "05" does not match 5.
    if (!w || markt != std::to_string(w->markt) || typ != std::to_string(w->typ)) {
        liefere(a, Fehlerblock(
                       1, "Symbol unbekannt: " + p["/symbol"] + " /mkt=" + markt + " /sec=" + typ));
        return;
    }
    const std::string schluessel = w->symbol + "@" + typ + "@" + markt;
    if (p.count("/deactreal")) {
        a.abos.erase(schluessel);
    } else if (p.count("/actreal") && !a.abos.count(schluessel)) {
        // Starts at the present time, so no past events are sent. A repeated request for an active
        // subscription changes nothing.
        a.abos[schluessel] = {w, wandMs(), {}};
    }
    merkeAbos(a);
}

// A user's subscriptions outlive the connection: "reactivateall" after a
// new login brings them back.
void SimVodidaz::merkeAbos(const Abnehmer& a) {
    const auto* tcp = dynamic_cast<const TcpKunde*>(&a);
    // Local clients have no user name under which anything could be kept.
    if (!tcp) return;
    auto& gemerkt = gemerkteAbos_[tcp->benutzer];
    // Replaced as a whole, so cancelled ones disappear. If a user is connected twice, the
    // connection that changed last decides.
    gemerkt.clear();
    for (const auto& [schluessel, abo] : a.abos) gemerkt[schluessel] = abo.w;
}

void SimVodidaz::liefere(Abnehmer& a, const Bytes& block) {
    // Blocks for a stopped client or against its filters are dropped, not kept for later.
    if (!a.offen || !a.gestartet || !a.durchlassen(block)) return;
    if (auto* l = dynamic_cast<LokalKunde*>(&a)) {
        if (l->bloecke.size() >= MaxLokalBloecke) l->bloecke.pop_front();
        l->bloecke.push_back(block);
        return;
    }
    // Only two kinds derive from Abnehmer, so what is not local is TCP.
    auto& k = static_cast<TcpKunde&>(a);
    if (block.size() > t::MaxNutzlast || k.phase != TcpKunde::Phase::Angemeldet) return;
    Bytes m(block.size() + 9);
    t::baueDaten(m.data(), k.sitzung, block.data(), block.size());
    sendeNachricht(k, std::move(m));
}

void SimVodidaz::streame(Abnehmer& a, std::int64_t jetzt) {
    if (!a.gestartet || a.abos.empty()) return;
    if (auto* k = dynamic_cast<TcpKunde*>(&a)) {
        // A client that does not read misses the market until it catches up.
        const bool voll = k->netz->wartend() > MaxWartend;
        if (voll != k->gedrosselt)
            melde(voll ? "Kunde liest nicht, Marktdaten ausgesetzt" : "Kunde liest wieder");
        k->gedrosselt = voll;
        if (voll) {
            // Moving the mark on means the skipped time is lost rather than sent in one piece
            // later. The limit of 4 MB lies below the 8 MB at which the connection would break, so
            // other messages still find room.
            for (auto& [_, abo] : a.abos) abo.bisMs = jetzt;
            return;
        }
    }
    for (auto& [_, abo] : a.abos) {
        const Wertpapier& w = *abo.w;
        const simfeed::Instrument i{w.symbol, w.art};
        // If the last round was 300 s ago, only the latest 60 s are sent.
        const std::int64_t von = std::max(abo.bisMs, jetzt - MaxNachholenMs);
        abo.bisMs = jetzt;
        if (von >= jetzt) continue;
        const unsigned index = nennerIndex(w.art);
        for (const simfeed::Ereignis& ev : markt_.ereignisse(i, von, jetzt)) {
            if (ev.art == simfeed::Ereignisart::Handel) {
                Marktblock m(1, 1, w.typ, w.markt);
                m.symbol(w.symbol);
                // Fields switched off are left out while the block is built; whole blocks are
                // filtered afterwards in liefere.
                if (a.feldAn(2)) m.bruch(2, BruchAus(ev.preis, index));
                if (a.feldAn(3)) m.ganz(3, std::int32_t(std::lround(ev.groesse)));
                liefere(a, m.bytes());
                continue;
            }
            Marktblock m(1, 2, w.typ, w.markt);
            m.symbol(w.symbol);
            if (a.feldAn(4)) m.bruch(4, BruchAus(ev.kurs.geld, index));
            if (a.feldAn(5)) m.ganz(5, std::int32_t(std::lround(ev.kurs.geldGroesse)));
            if (a.feldAn(6)) m.bruch(6, BruchAus(ev.kurs.brief, index));
            if (a.feldAn(7)) m.ganz(7, std::int32_t(std::lround(ev.kurs.briefGroesse)));
            // Depth levels that changed since the last quote. A level the
            // book no longer has is sent emptied (price and volume 0): a
            // client keeps every level as last sent.
            const simfeed::Tiefe tiefe = markt_.tiefe(i, ev.zeitMs, 10);
            for (int seite = 0; seite < 2; ++seite) {
                const auto& neu = seite ? tiefe.brief : tiefe.geld;
                const auto& alt = seite ? abo.tiefe.brief : abo.tiefe.geld;
                // Runs over the longer of the two books to reach levels that vanished: with 5
                // before and 3 now, levels 4 and 5 go out as 0. The first quote meets an empty old
                // book, so each of its levels counts as changed.
                for (std::size_t s = 0; s < std::max(neu.size(), alt.size()) && s < 10; ++s) {
                    const simfeed::Tiefenzeile zeile =
                        s < neu.size() ? neu[s] : simfeed::Tiefenzeile{};
                    if (s < alt.size() && alt[s].preis == zeile.preis &&
                        alt[s].groesse == zeile.groesse)
                        continue;
                    const int stufe = int(s) + 1;
                    const std::uint16_t vol = tiefenId(seite, false, stufe);
                    const std::uint16_t preis = tiefenId(seite, true, stufe);
                    if (a.feldAn(preis)) m.bruch(preis, BruchAus(zeile.preis, index));
                    if (a.feldAn(vol)) m.ganz(vol, std::int32_t(std::lround(zeile.groesse)));
                }
            }
            // The next quote is compared with this book.
            abo.tiefe = tiefe;
            liefere(a, m.bytes());
        }
    }
}

void SimVodidaz::sendeAdmin() {
    const std::time_t s = std::time_t(wandMs() / 1000);
    std::tm z{};
    ::localtime_r(&s, &z);
    // tm counts months from 0 and years from 1900, hence the additions.
    const Bytes b = Datumzeitblock(std::uint32_t(z.tm_hour), std::uint32_t(z.tm_min),
                                   std::uint32_t(z.tm_sec), std::uint32_t(z.tm_mday),
                                   std::uint32_t(z.tm_mon + 1), std::uint32_t(z.tm_year + 1900));
    for (auto& k : tcp_) liefere(*k, b);
    for (auto& k : lokal_) liefere(*k, b);
}

void SimVodidaz::starteUebertragung(TcpKunde& k, const std::string& ziel, const Bytes& inhalt) {
    if (k.phase != TcpKunde::Phase::Angemeldet) return;
    auto& u = k.uebertragung;
    // A new transfer replaces a running one; confirmations for the old number then no longer
    // match.
    u = {};
    u.aktiv = true;
    u.nummer = naechsteUebertragung_++;
    u.inhalt = inhalt;
    // Only the announcement goes out here, with the target name from offset 32 and its ending
    // zero. The first data waits for the client's confirmation.
    Bytes m = nachricht(t::UebertragungStart, k.sitzung, 32 + ziel.size() + 1);
    t::schreibe32(m.data() + 8, u.nummer);
    std::memcpy(m.data() + 32, ziel.data(), ziel.size());
    sendeNachricht(k, std::move(m));
}

// After each confirmation the next four blocks; after the last one the end.
void SimVodidaz::setzeUebertragungFort(TcpKunde& k) {
    auto& u = k.uebertragung;
    const std::size_t block =
        std::clamp<std::size_t>(e_.uebertragungsblock, 1, t::MaxNachricht - 14);
    // With 1000 bytes and blocks of 300, the first confirmation sends 300, 300, 300 and 100 and
    // the end at once. With blocks of 100 it takes three: 400, 400, then 200 and the end. Empty
    // content sends just the end.
    for (int i = 0; i < 4 && u.pos < u.inhalt.size(); ++i) {
        const std::size_t d = std::min(block, u.inhalt.size() - u.pos);
        Bytes m = nachricht(t::UebertragungDaten, k.sitzung, 14 + d);
        t::schreibe32(m.data() + 8, u.nummer);
        t::schreibe16(m.data() + 12, std::uint16_t(d));
        std::memcpy(m.data() + 14, u.inhalt.data() + u.pos, d);
        u.pos += d;
        sendeNachricht(k, std::move(m));
    }
    if (u.pos < u.inhalt.size()) return;
    Bytes m = nachricht(t::UebertragungEnde, k.sitzung, 12);
    t::schreibe32(m.data() + 8, u.nummer);
    sendeNachricht(k, std::move(m));
    // Further confirmations are ignored from here on.
    u.aktiv = false;
}

void SimVodidaz::trenneAlle() {
    for (auto& k : tcp_) k->offen = false;
    for (auto& k : lokal_) k->offen = false;
    // Erases at once instead of in the next takt, so this must not be called while a loop over the
    // clients is running. Bytes still waiting are dropped.
    raeumeAuf();
}

void SimVodidaz::verweigereAnmeldungen(int code, std::string text) {
    // Applies to logins answered from now on; clients already logged in stay, and code 0 lifts the
    // refusal.
    verweigerungscode_ = code;
    verweigerungstext_ = std::move(text);
}

void SimVodidaz::verzoegereAnmeldung(std::int64_t herausforderungMs, std::int64_t bestaetigungMs) {
    // Used when a reply is queued, so replies already waiting keep their times.
    herausforderungMs_ = herausforderungMs;
    bestaetigungMs_ = bestaetigungMs;
}

// A service message of the server (kind, 16-bit number at offset 6) to
// every logged-in client.
void SimVodidaz::sendeDienst(std::uint16_t art, std::size_t laenge, std::uint16_t nummer) {
    for (auto& k : tcp_) {
        if (k->phase != TcpKunde::Phase::Angemeldet) continue;
        Bytes m = nachricht(art, k->sitzung, laenge);
        t::schreibe16(m.data() + 6, nummer);
        sendeNachricht(*k, std::move(m));
    }
}

void SimVodidaz::sendeReaktivierung() { sendeDienst(t::Reaktivierung, 8, 0); }
void SimVodidaz::sendeHandschlag(std::uint16_t nummer) { sendeDienst(t::Handschlag, 8, nummer); }
void SimVodidaz::sendeLebenszeichen(std::uint16_t echo) { sendeDienst(t::Lebenszeichen, 84, echo); }

void SimVodidaz::uebertrage(const std::string& ziel, const Bytes& inhalt) {
    // starteUebertragung skips clients that are not logged in.
    for (auto& k : tcp_) starteUebertragung(*k, ziel, inhalt);
}

void SimVodidaz::sendeRoh(const Bytes& bytes) {
    // Goes past framing, compression, the login check and verzoegert, so these bytes can reach a
    // client in mid-login and overtake delayed messages.
    for (auto& k : tcp_)
        if (k->offen && k->netz->sende(bytes.data(), bytes.size()) < 0) k->offen = false;
}

void SimVodidaz::sendeBlock(const Bytes& block) {
    // Takes the normal path, so filters and a stopped feed hold this block back as well.
    for (auto& k : tcp_) liefere(*k, block);
    for (auto& k : lokal_) liefere(*k, block);
}

}  // namespace vqx::feedlink::sim
