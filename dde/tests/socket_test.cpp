// The socket client against servers in this thread: quotebridge's server
// with a scripted service, and a server that breaks the protocol.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "core/tickfile/format.h"
#include "dde/link/socketdde.h"
#include "dde/start.h"
#include "dde/titelbefehle.h"
#include "dde/tests/hilfe.h"
#include "quotebridge/ddesim.h"
#include "quotebridge/ddesocket.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;
namespace r = vqx::quotebridge::rahmen;

class SocketTest : public DDESocketTest<SocketDDE> {
protected:
    void SetUp() override {
        DDESocketTest::SetUp();
        dienst.setze("Kurs", "101,5");
        dienst.setze("Anders", "7");
        std::string fehler;
        ASSERT_TRUE(server.oeffne("Kurse", fehler)) << fehler;
        pumpe.jedeRunde = [this] {
            if (server.offen()) server.einmal(dienst, 0);
        };
    }
    // A title on "Boerse|T" whose stamp comes from its date link, active.
    std::shared_ptr<clDDETitelObjekt> datiert(const std::string& wkn, const std::string& kurs,
                                              const std::string& datum, std::int16_t methode = 0) {
        auto t = titel(wkn, kurs, "Boerse", "T");
        t->AktualisierungsMethode = methode;
        t->PrüfIntervall = 1;
        t->UseDate = 1;
        t->DateLink = DDELink::aus("Boerse", "T", datum);
        H::TitelAnmelden(*t);
        EXPECT_TRUE(t->DDEVerbinden()) << wkn;
        t->WriteToFile(true);
        return t;
    }
    template <class F>
    bool bis(F&& f, int runden = 500) {
        for (int i = 0; i < runden; ++i) {
            pumpe.einmal();
            if (f()) return true;
        }
        return false;
    }
    Tabellendienst dienst;
    quotebridge::DDESocketServer server;
};

TEST_F(SocketTest, NoServerNoConversation) {
    EXPECT_EQ(sockets.verbinde(DDEModul::DDEInstanz, "Niemand", "T"), 0u);
    EXPECT_EQ(sockets.letzterFehler(DDEModul::DDEInstanz), ddeml::DMLERR_NO_CONV_ESTABLISHED);
    EXPECT_EQ(sockets.letzterFehler(DDEModul::DDEInstanz), ddeml::DMLERR_NO_ERROR);
    dienst.themen = {"Nur"};
    EXPECT_EQ(sockets.verbinde(DDEModul::DDEInstanz, "Kurse", "Anderes"), 0u);
    auto t = titel("A", "Kurs", "Niemand");
    EXPECT_FALSE(t->DDEVerbinden());
    EXPECT_EQ(t->LastDDEError, ddeml::DMLERR_NO_CONV_ESTABLISHED);
}

TEST_F(SocketTest, TableLoopsRunWhenTextIsRefusedAndSeveralConversationsAtOnce) {
    dienst.adviseFormate = {"XlTable"};
    dienst.formate = {"XlTable", "CF_TEXT"};
    dienst.items["Kurs"] = quotebridge::ddesim::xlTabelleZahl(12.5);
    auto a = titel("A", "Kurs", "Kurse", "Eins");
    auto b = titel("B", "Kurs", "KURSE", "Zwei");
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    EXPECT_EQ(server.gespraeche(), 2u);
    ASSERT_TRUE(bis([&] { return a->WertClose == 12.5f && b->WertClose == 12.5f; }));
    dienst.items["Kurs"] = quotebridge::ddesim::xlTabelleZahl(13.25);
    ASSERT_TRUE(bis([&] { return a->WertClose == 13.25f && b->WertClose == 13.25f; }));
    // A request is answered in text.
    std::string wert;
    a->AktualisierungsMethode = 1;
    dienst.setze("Kurs", "14");
    EXPECT_TRUE(a->AktualisiereDDEFeld(a->CloseLink, wert));
    EXPECT_EQ(wert, "14");
}

TEST_F(SocketTest, ALateAnswerIsNobodysAndABusyServerSaysSo) {
    auto t = titel("A", "Kurs", "Kurse");
    ASSERT_TRUE(t->DDEVerbinden());
    const HCONV h = DDEModul::SucheKonversation(t->CloseLink)->hconv;
    std::vector<std::uint8_t> daten;
    dienst.verzoegerung = 150;  // real milliseconds
    pumpe.echt = std::chrono::milliseconds(2);
    EXPECT_FALSE(sockets.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 50, &daten));
    EXPECT_EQ(sockets.letzterFehler(DDEModul::DDEInstanz), ddeml::DMLERR_DATAACKTIMEOUT);
    dienst.verzoegerung = 0;
    ASSERT_TRUE(sockets.transaktion(h, "Anders", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 5000, &daten));
    EXPECT_EQ(std::string(daten.begin(), daten.end()), std::string("7", 2));
    pumpe.echt = std::chrono::milliseconds(0);

    dienst.istBelegt = true;
    EXPECT_FALSE(sockets.transaktion(h, "Anders", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 2000, &daten));
    EXPECT_EQ(sockets.letzterFehler(DDEModul::DDEInstanz), ddeml::DMLERR_BUSY);
    EXPECT_FALSE(sockets.transaktion(h, "Anders", 0x7777, ddeml::XTYP_REQUEST, 2000, &daten));
    EXPECT_EQ(sockets.letzterFehler(DDEModul::DDEInstanz), ddeml::DMLERR_INVALIDPARAMETER);
}

TEST_F(SocketTest, AServerThatGoesEndsItsConversationsAndTitles) {
    auto t = titel("A", "Kurs", "Kurse");
    ASSERT_TRUE(t->DDEVerbinden());
    const HCONV h = DDEModul::SucheKonversation(t->CloseLink)->hconv;
    server.schliesse();
    ASSERT_TRUE(bis([&] { return !t->Aktiv; }));
    EXPECT_TRUE(H::Konversationen.leer());
    EXPECT_FALSE(sockets.trenne(h));  // the dead handle is gone
    EXPECT_EQ(zeilen["Key-A"][spalte::DDEStatus], "Inaktiv");
    std::string fehler;
    ASSERT_TRUE(server.oeffne("Kurse", fehler));
    EXPECT_TRUE(t->DDEVerbinden());
}

// A service's listening socket, as the test servers below open it.
struct Lauscher {
    Lauscher(const std::string& dienst, int rueckstand) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, quotebridge::ddeSocketpfad(dienst)->c_str());
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, rueckstand);
        pfad = a.sun_path;
    }
    ~Lauscher() {
        ::close(fd);
        ::unlink(pfad.c_str());
    }
    Lauscher(const Lauscher&) = delete;
    Lauscher& operator=(const Lauscher&) = delete;
    int fd;
    std::string pfad;
};

// A server that accepts the conversation and answers every later frame with
// what the case says; the test can send any bytes and close the connections.
class BoeserServer {
public:
    explicit BoeserServer(const std::string& dienst) : lauscher_(dienst, 4) {}
    ~BoeserServer() {
        for (auto& c : clients_) ::close(c.fd);
    }
    std::string antwort;
    bool stumm = false;  // the connect is never answered
    // Bytes for every client, sent as its socket takes them.
    void sendeAllen(std::string_view bytes) {
        for (auto& c : clients_) c.ausgang += bytes;
        runde();
    }
    void schliesseAlle() {
        for (auto& c : clients_) ::close(c.fd);
        clients_.clear();
    }
    bool alles_gesendet() const {
        for (const auto& c : clients_)
            if (!c.ausgang.empty()) return false;
        return true;
    }
    void runde() {
        const int c = ::accept4(lauscher_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) clients_.push_back({c, std::make_unique<quotebridge::Rahmenleser>(), {}});
        for (auto& k : clients_) {
            std::uint8_t b[512];
            const ssize_t n = ::recv(k.fd, b, sizeof b, 0);
            if (n > 0)
                k.leser->nimm(std::span(b, std::size_t(n)), [&](std::uint8_t art, auto, auto) {
                    if (art == r::Verbinde) {
                        if (!stumm) quotebridge::haengeRahmenAn(k.ausgang, r::Angenommen, {});
                    } else {
                        k.ausgang += antwort;
                    }
                    return true;
                });
            while (!k.ausgang.empty()) {
                const ssize_t m = ::send(k.fd, k.ausgang.data(), k.ausgang.size(), MSG_NOSIGNAL);
                if (m <= 0) break;
                k.ausgang.erase(0, std::size_t(m));
            }
        }
    }

private:
    struct Client {
        int fd;
        std::unique_ptr<quotebridge::Rahmenleser> leser;
        std::string ausgang;
    };
    Lauscher lauscher_;
    std::vector<Client> clients_;
};

// A server whose answers the test scripts per item: a value at once, never
// (later frames are answered all the same: it skips, as a faulty server
// does), or busy. Each connection is a conversation; advise loops send an
// item's value whenever it changes.
class Skriptserver {
public:
    explicit Skriptserver(const std::string& dienst) : lauscher_(dienst, 64) {}
    ~Skriptserver() {
        for (auto& c : clients_) ::close(c.fd);
    }
    std::map<std::string, std::string> werte;  // item -> text
    std::set<std::string> nie;                 // requests never answered
    std::set<std::string> belegt;              // requests answered "busy"
    std::set<std::string> spaet;               // answered when the test lets them go (gibFrei)
    std::set<std::string> stummerStart;        // advise starts never answered
    bool ersterWert = true;                    // false: a loop sends changes only
    int verbindungen = 0;                      // taken since the start
    std::map<std::string, int> anfragen;       // requests per item
    std::map<std::string, int> starts;         // advise starts per item
    std::size_t offen() const { return clients_.size(); }
    // The answers held back go out, and those behind them.
    void gibFrei() {
        for (auto& k : clients_) {
            k.ausgang += k.gehalten;
            k.gehalten.clear();
            k.haelt = false;
        }
        runde();
    }
    void runde() {
        for (int c; (c = ::accept4(lauscher_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            clients_.emplace_back().fd = c;
            ++verbindungen;
        }
        for (auto& k : clients_) {
            std::uint8_t b[4096];
            for (;;) {
                const ssize_t n = ::recv(k.fd, b, sizeof b, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) k.zu = true;
                if (n <= 0) break;
                k.leser->nimm(std::span(b, std::size_t(n)), [&](std::uint8_t art, auto nutzlast, auto) {
                    std::string_view item, format;
                    quotebridge::teileNutzlast(nutzlast, item, format);
                    bearbeite(k, art, std::string(item));
                    return true;
                });
            }
            for (auto& [item, letzter] : k.schleifen) {
                auto w = werte.find(item);
                if (w == werte.end() || w->second == letzter) continue;
                letzter = w->second;
                quotebridge::haengeRahmenAn(k.ausgang, r::Advisedaten, {item, "CF_TEXT", w->second + std::string(1, '\0')});
            }
            while (!k.ausgang.empty()) {
                const ssize_t m = ::send(k.fd, k.ausgang.data(), k.ausgang.size(), MSG_NOSIGNAL);
                if (m <= 0) break;
                k.ausgang.erase(0, std::size_t(m));
            }
        }
        std::erase_if(clients_, [](const Client& c) {
            if (c.zu) ::close(c.fd);
            return c.zu;
        });
    }

private:
    struct Client {
        int fd = -1;
        std::unique_ptr<quotebridge::Rahmenleser> leser = std::make_unique<quotebridge::Rahmenleser>();
        std::string ausgang;
        std::map<std::string, std::string> schleifen;  // item -> the value last sent
        bool zu = false;
        bool haelt = false;     // answers wait in `gehalten`, in order
        std::string gehalten;
    };
    void bearbeite(Client& k, std::uint8_t art, const std::string& item) {
        if (art != r::Verbinde && spaet.count(item)) k.haelt = true;
        auto antworte = [&](std::uint8_t a, const std::string& daten) {
            quotebridge::haengeRahmenAn(k.haelt ? k.gehalten : k.ausgang, a, {daten});
        };
        if (art == r::Verbinde) return antworte(r::Angenommen, "");
        if (art == r::AdviseStopp) {
            k.schleifen.erase(item);
            return antworte(r::Angenommen, "");
        }
        if (art == r::AdviseStart) {
            ++starts[item];
            if (stummerStart.count(item)) return;
            if (!werte.count(item)) return antworte(r::Abgelehnt, "");
            k.schleifen.emplace(item, ersterWert ? std::string() : werte[item]);
            return antworte(r::Angenommen, "");
        }
        ++anfragen[item];
        if (nie.count(item)) return;
        if (belegt.count(item)) return antworte(r::Belegt, "");
        auto w = werte.find(item);
        if (w == werte.end()) return antworte(r::Abgelehnt, "");
        antworte(r::Angenommen, w->second + std::string(1, '\0'));
    }
    Lauscher lauscher_;
    std::vector<Client> clients_;
};

std::string socketRahmen(std::uint8_t art, std::initializer_list<std::string_view> teile) {
    std::string s;
    quotebridge::haengeRahmenAn(s, art, teile);
    return s;
}

// A client of its own whose callbacks the test sees.
struct SocketMitschrift {
    struct Ruf {
        std::uint32_t typ, format;
        HCONV hconv;
        std::string item, daten;
    };
    SocketDDE client;
    std::uint32_t instanz = 0;
    std::vector<Ruf> rufe;
    SocketMitschrift() {
        client.initialisiere(instanz, [this](std::uint32_t typ, std::uint32_t format, HCONV h, std::string_view,
                                             std::string_view item, std::span<const std::uint8_t> d) {
            rufe.push_back({typ, format, h, std::string(item), std::string(d.begin(), d.end())});
            return 0u;
        });
    }
    ~SocketMitschrift() { client.beende(instanz); }
};

TEST_F(SocketTest, FramesThatBreakTheProtocolEndTheConversation) {
    BoeserServer boese("Boese");
    pumpe.jedeRunde = [&] { boese.runde(); };
    std::vector<std::pair<std::string, std::string>> faelle;
    auto rahmen = [](std::uint8_t art, std::initializer_list<std::string_view> teile) {
        std::string s;
        quotebridge::haengeRahmenAn(s, art, teile);
        return s;
    };
    faelle.push_back({"unknown kind", rahmen(9, {"x"})});
    faelle.push_back({"an answer nobody asked for", rahmen(r::Angenommen, {"1"}) + rahmen(r::Angenommen, {"2"})});
    faelle.push_back({"advise data without separators", rahmen(r::Advisedaten, {"Kurs"})});
    faelle.push_back({"a length beyond the cap", std::string("\x00\xff\xff\xff\x7f", 5)});
    std::mt19937 zufall(4);
    for (int i = 0; i < 20; ++i) {
        std::string junk(1 + zufall() % 40, ' ');
        for (char& c : junk) c = char(zufall());
        faelle.push_back({"junk " + std::to_string(i), junk});
    }
    for (const auto& [was, antwort] : faelle) {
        boese.antwort = antwort;
        boese.schliesseAlle();
        std::vector<HCONV> getrennt;
        SocketDDE client;
        std::uint32_t instanz = 0;
        ASSERT_EQ(client.initialisiere(instanz, [&](std::uint32_t typ, std::uint32_t, HCONV h, auto, auto, auto) {
            if (typ == ddeml::XTYP_DISCONNECT) getrennt.push_back(h);
            return 0u;
        }), ddeml::DMLERR_NO_ERROR);
        const HCONV h = client.verbinde(instanz, "Boese", "T");
        ASSERT_NE(h, 0u) << was;
        std::vector<std::uint8_t> daten;
        client.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 200, &daten);
        // Whatever came, the conversation is either whole or ended with its callback.
        bis([&] { return !getrennt.empty(); }, 50);
        if (!getrennt.empty()) {
            EXPECT_EQ(getrennt, std::vector<HCONV>{h}) << was;
            EXPECT_FALSE(client.trenne(h)) << was;
        } else {
            EXPECT_TRUE(was.rfind("junk", 0) == 0) << was;  // only junk may look like waiting
            client.trenne(h);
        }
        client.beende(instanz);
        if (was.rfind("junk", 0) != 0) {
            EXPECT_EQ(getrennt.size(), 1u) << was;
        }
    }
}

TEST_F(SocketTest, AServerThatNeverAnswersTheConnectIsGivenUpInTime) {
    // One that takes the connection and says nothing, one that never even
    // accepts it (its queue takes the connect): both end within the connect time.
    BoeserServer stumm("Stumm");
    stumm.stumm = true;
    BoeserServer taub("Taub");
    pumpe.jedeRunde = [&] { stumm.runde(); };
    for (const char* dienst : {"Stumm", "Taub"}) {
        const auto start = uhr.monoton();
        auto t = titel(dienst, "Kurs", dienst);
        EXPECT_FALSE(t->DDEVerbinden()) << dienst;
        EXPECT_EQ(t->LastDDEError, ddeml::DMLERR_NO_CONV_ESTABLISHED) << dienst;
        const auto gewartet = uhr.monoton() - start;
        EXPECT_GE(gewartet, std::chrono::milliseconds(SocketDDE::Verbindungszeitlimit)) << dienst;
        EXPECT_LE(gewartet, std::chrono::milliseconds(SocketDDE::Verbindungszeitlimit + 100)) << dienst;
        EXPECT_TRUE(H::Konversationen.leer()) << dienst;
    }
}

TEST_F(SocketTest, AHugeAnswerKeepsItsFirstPartAndACloseMidFrameEndsTheConversation) {
    BoeserServer boese("Boese");
    pumpe.jedeRunde = [&] { boese.runde(); };
    SocketMitschrift m;
    const HCONV h = m.client.verbinde(m.instanz, "Boese", "T");
    ASSERT_NE(h, 0u);
    std::vector<std::uint8_t> daten;
    // 5 MB of answer: the first 64 KiB are kept, the conversation goes on.
    boese.antwort = socketRahmen(r::Angenommen, {std::string(5u << 20, 'x')});
    ASSERT_TRUE(m.client.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 2000, &daten));
    EXPECT_EQ(daten.size(), SocketDDE::BehalteneDaten);
    boese.antwort = socketRahmen(r::Angenommen, {"7"});
    ASSERT_TRUE(m.client.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 2000, &daten));
    EXPECT_EQ(std::string(daten.begin(), daten.end()), "7");

    // Half an answer, then the server closes: the request fails at once, the
    // conversation ends with its one callback.
    boese.antwort = socketRahmen(r::Angenommen, {std::string(100, 'y')}).substr(0, 20);
    pumpe.jedeRunde = [&] {
        boese.runde();
        if (boese.alles_gesendet()) boese.schliesseAlle();
    };
    const auto start = uhr.monoton();
    EXPECT_FALSE(m.client.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 2000, &daten));
    EXPECT_EQ(m.client.letzterFehler(m.instanz), ddeml::DMLERR_SERVER_DIED);
    EXPECT_LT(uhr.monoton() - start, std::chrono::milliseconds(1000));
    runde();
    ASSERT_EQ(m.rufe.size(), 1u);
    EXPECT_EQ(m.rufe[0].typ, ddeml::XTYP_DISCONNECT);
    EXPECT_EQ(m.rufe[0].hconv, h);
    EXPECT_FALSE(m.client.trenne(h));
}

TEST_F(SocketTest, AdviseDataReachesOnlyTheLoopsThisSideStartedAndRegistersNoFormat) {
    BoeserServer boese("Boese");
    pumpe.jedeRunde = [&] { boese.runde(); };
    SocketMitschrift m;
    const HCONV h = m.client.verbinde(m.instanz, "Boese", "T");
    ASSERT_NE(h, 0u);
    boese.antwort = socketRahmen(r::Angenommen, {});
    ASSERT_TRUE(m.client.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 2000, nullptr));
    const std::uint32_t vorher = quotebridge::DDESocketTransport().registriereFormat("Probe vorher");

    // A flood: the started loop's values, items and formats nobody started,
    // format names of every length.
    std::string flut;
    for (int i = 1; i <= 20000; ++i) {
        const std::string wert = std::to_string(i);
        quotebridge::haengeRahmenAn(flut, r::Advisedaten, {"kurs", "CF_TEXT", wert});
        if (i % 10 == 0) quotebridge::haengeRahmenAn(flut, r::Advisedaten, {"Fremd" + wert, "CF_TEXT", wert});
        if (i % 10 == 5) quotebridge::haengeRahmenAn(flut, r::Advisedaten, {"Kurs", "Format " + wert, wert});
        if (i % 400 == 0)
            quotebridge::haengeRahmenAn(flut, r::Advisedaten, {"Kurs", std::string(20000, char('a' + i % 26)), wert});
    }
    boese.sendeAllen(flut);
    for (int i = 0; i < 2000 && !boese.alles_gesendet(); ++i) pumpe.einmal();
    ASSERT_TRUE(boese.alles_gesendet());
    runde(5);
    ASSERT_FALSE(m.rufe.empty());
    for (const auto& ruf : m.rufe) {
        EXPECT_EQ(ruf.typ, ddeml::XTYP_ADVDATA);
        EXPECT_EQ(ruf.item, "kurs");
        EXPECT_EQ(ruf.format, ddeml::CF_TEXT);
    }
    EXPECT_EQ(m.rufe.back().daten, "20000");
    // What waited was replaced by newer data: far fewer calls than frames.
    EXPECT_LT(m.rufe.size(), 2000u);
    // None of the server's names was registered.
    EXPECT_EQ(quotebridge::formatnummer("Format 5"), 0u);
    EXPECT_EQ(quotebridge::DDESocketTransport().registriereFormat("Probe nachher"), vorher + 1);

    // A stopped loop takes nothing more.
    m.rufe.clear();
    ASSERT_TRUE(m.client.transaktion(h, "KURS", ddeml::CF_TEXT, ddeml::XTYP_ADVSTOP, 2000, nullptr));
    boese.sendeAllen(socketRahmen(r::Advisedaten, {"Kurs", "CF_TEXT", "1"}));
    runde(20);
    EXPECT_TRUE(m.rufe.empty());
}

// The conversation's own frames: one on its way at a time, so an answer is
// only ever taken by its own request, even from a server that leaves one
// out. Such a connection is out of step: the next frames take a new one,
// the old one carries its loops until they stop, and the conversation goes
// on, up to a bound of such connections.
TEST_F(SocketTest, AnAnswerIsOnlyEverTakenByItsOwnRequest) {
    Skriptserver skript("Skript");
    skript.werte = {{"Kurs", "101,5"}, {"Anders", "7"}, {"Schleife", "1"}, {"Stumm", "1"}};
    skript.nie = {"Nie"};
    skript.stummerStart = {"Stumm"};
    pumpe.jedeRunde = [&] { skript.runde(); };
    SocketMitschrift m;
    const HCONV h = m.client.verbinde(m.instanz, "Skript", "T");
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(m.client.transaktion(h, "Schleife", ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 300, nullptr));
    auto frage = [&](const std::string& item, int ms) -> std::optional<std::string> {
        std::vector<std::uint8_t> daten;
        if (!m.client.transaktion(h, item, ddeml::CF_TEXT, ddeml::XTYP_REQUEST, ms, &daten)) return std::nullopt;
        return std::string(daten.begin(), std::find(daten.begin(), daten.end(), 0));
    };
    // While "Nie" waits, an event asks for "Kurs" on the same conversation.
    std::optional<std::string> kurs;
    QTimer::singleShot(0, [&] { kurs = frage("Kurs", 300); });
    EXPECT_EQ(frage("Nie", 1000), std::nullopt);
    if (kurs) {
        EXPECT_EQ(*kurs, "101,5");
    }
    // Out of step since: the loop's stop reaches its connection, which goes
    // with it, and the next frames take a new one.
    ASSERT_TRUE(m.client.transaktion(h, "SCHLEIFE", ddeml::CF_TEXT, ddeml::XTYP_ADVSTOP, 300, nullptr));
    ASSERT_TRUE(bis([&] { return skript.offen() == 0; }));
    for (const char* item : {"Anders", "Kurs", "Anders"}) EXPECT_EQ(frage(item, 300), skript.werte[item]) << item;
    // An advise start never answered costs only itself too: the loop started
    // before goes on sending on its connection until its stop.
    ASSERT_TRUE(m.client.transaktion(h, "Schleife", ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 300, nullptr));
    EXPECT_FALSE(m.client.transaktion(h, "Stumm", ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 300, nullptr));
    EXPECT_EQ(m.client.letzterFehler(m.instanz), ddeml::DMLERR_ADVACKTIMEOUT);
    EXPECT_EQ(frage("Kurs", 300), "101,5");
    skript.werte["Schleife"] = "3";
    ASSERT_TRUE(bis([&] { return !m.rufe.empty() && m.rufe.back().daten == std::string("3", 2); }));
    EXPECT_EQ(skript.offen(), 2u);
    ASSERT_TRUE(m.client.transaktion(h, "Schleife", ddeml::CF_TEXT, ddeml::XTYP_ADVSTOP, 300, nullptr));
    ASSERT_TRUE(bis([&] { return skript.offen() == 1; }));
    skript.werte["Schleife"] = "4";
    runde(20);
    for (const auto& ruf : m.rufe) {
        EXPECT_EQ(ruf.typ, ddeml::XTYP_ADVDATA);
        EXPECT_NE(ruf.daten, std::string("4", 2));
    }
    m.rufe.clear();
    // Connections out of step that carry loops are bounded: the conversation
    // ends at the next frame beyond them.
    for (std::size_t i = 0;; ++i) {
        ASSERT_LE(i, SocketDDE::HoechsteAbgeloeste);
        const std::string item = "S" + std::to_string(i);
        skript.werte[item] = "1";
        if (!m.client.transaktion(h, item, ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 300, nullptr)) {
            EXPECT_EQ(i, SocketDDE::HoechsteAbgeloeste);
            break;
        }
        EXPECT_EQ(frage("Nie", 50), std::nullopt);
    }
    EXPECT_EQ(m.client.letzterFehler(m.instanz), ddeml::DMLERR_SERVER_DIED);
    runde();
    EXPECT_EQ(std::count_if(m.rufe.begin(), m.rufe.end(), [](const auto& r) { return r.typ == ddeml::XTYP_DISCONNECT; }),
              1);
    EXPECT_FALSE(m.client.trenne(h));
    ASSERT_TRUE(bis([&] { return skript.offen() == 0; }));
    const HCONV neu = m.client.verbinde(m.instanz, "Skript", "T");
    ASSERT_NE(neu, 0u);
    std::vector<std::uint8_t> daten;
    ASSERT_TRUE(m.client.transaktion(neu, "Anders", ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 300, &daten));
    EXPECT_EQ(std::string(daten.begin(), daten.end()), std::string("7", 2));
}

// Asynchronous requests go over side connections, one on its way on each
// and one per item, whose answer the item's later requests share: every
// answer reaches the requests of its item, none comes inside a call, and a
// request given up takes its side connection along, late answer and all.
TEST_F(SocketTest, AsynchronousRequestsEndWithTheirOwnAnswerOrNone) {
    Skriptserver skript("Skript");
    skript.werte = {{"Kurs", "101,5"}, {"Anders", "7"}, {"Spaet", "8"}};
    skript.nie = {"Nie"};
    skript.belegt = {"Belegt"};
    skript.spaet = {"Spaet"};
    pumpe.jedeRunde = [&] { skript.runde(); };
    SocketMitschrift m;
    const HCONV h = m.client.verbinde(m.instanz, "Skript", "T");
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(m.client.transaktion(h, "Kurs", ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 2000, nullptr));
    struct Ende {
        std::uint32_t fehler;
        std::string daten;
    };
    std::map<std::uint32_t, Ende> enden;
    std::map<std::uint32_t, std::string> gefragt;
    auto frage = [&](const std::string& item) {
        // The end never comes inside the call, so its number is known by then.
        const auto nummer = std::make_shared<std::uint32_t>(0);
        const std::uint32_t n = m.client.frageAsynchron(h, item, ddeml::CF_TEXT,
                                                        [&enden, nummer](std::uint32_t f, std::vector<std::uint8_t> d) {
                                                            enden[*nummer] = {f, std::string(d.begin(), d.end())};
                                                        });
        *nummer = n;
        gefragt[n] = item;
        return n;
    };
    const std::uint32_t nie = frage("Nie");
    for (int i = 0; i < 10; ++i) frage(i % 2 ? "Kurs" : "Anders");
    const std::uint32_t belegt = frage("Belegt"), fehlt = frage("Fehlt");
    EXPECT_TRUE(enden.empty());  // never inside the call
    ASSERT_TRUE(bis([&] { return enden.size() == 12; }));
    for (const auto& [n, e] : enden) {
        const std::string& item = gefragt[n];
        if (n == belegt) {
            EXPECT_EQ(e.fehler, ddeml::DMLERR_BUSY);
        } else if (n == fehlt) {
            EXPECT_EQ(e.fehler, ddeml::DMLERR_NOTPROCESSED);
        } else {
            EXPECT_EQ(e.fehler, ddeml::DMLERR_NO_ERROR) << item;
            EXPECT_EQ(e.daten, skript.werte[item] + std::string(1, '\0')) << item;
        }
    }
    EXPECT_FALSE(enden.count(nie));
    EXPECT_LE(skript.verbindungen, 1 + 5);  // one for each item
    // The conversation's loop goes on meanwhile.
    skript.werte["Kurs"] = "102";
    ASSERT_TRUE(bis([&] { return !m.rufe.empty() && m.rufe.back().daten == std::string("102", 4); }));

    // Given up while its answer is out: its side connection closes, and the
    // late answer reaches nobody, not the next request.
    const std::uint32_t spaet = frage("Spaet");
    runde(5);
    EXPECT_TRUE(m.client.gibAuf(h, nie));
    EXPECT_TRUE(m.client.gibAuf(h, spaet));
    EXPECT_FALSE(m.client.gibAuf(h, spaet));
    std::vector<std::uint32_t> kurse;
    for (int i = 0; i < 4; ++i) kurse.push_back(frage(i % 2 ? "KURS" : "Kurs"));  // they join the first
    skript.gibFrei();
    for (const std::uint32_t k : kurse) {
        ASSERT_TRUE(bis([&] { return enden.count(k) > 0; }));
        EXPECT_EQ(enden[k].daten, std::string("102", 4));
    }
    runde(10);
    EXPECT_FALSE(enden.count(nie));
    EXPECT_FALSE(enden.count(spaet));
    // Not given up, a late answer is taken when it comes.
    const std::uint32_t nochmal = frage("Spaet");
    runde(10);
    EXPECT_FALSE(enden.count(nochmal));
    skript.gibFrei();
    ASSERT_TRUE(bis([&] { return enden.count(nochmal) > 0; }));
    EXPECT_EQ(enden[nochmal].daten, std::string("8", 2));
    // The conversation's end takes its waiting requests along, without a call.
    const std::uint32_t zuletzt = frage("Nie");
    runde(5);
    ASSERT_TRUE(m.client.trenne(h));
    ASSERT_TRUE(bis([&] { return skript.offen() == 0; }));
    EXPECT_FALSE(enden.count(zuletzt));
}

// Twenty titles whose server never answers a request for their date, on the
// conversation a title with healthy links joins later: the timer's runs never
// wait, the healthy title records every change, and the stop is answered.
TEST_F(SocketTest, ADateThatIsNeverAnsweredHoldsNoOtherTitle) {
    Skriptserver skript("Boerse");
    skript.werte = {{"Kurs", "100"}, {"Kurs2", "50"}, {"Datum", "05.03.2024 10:00:00"}};
    skript.nie = {"Datum"};
    skript.ersterWert = false;  // the date is sent on change only
    pumpe.jedeRunde = [&] { skript.runde(); };
    std::vector<std::shared_ptr<clDDETitelObjekt>> datiert;
    for (int i = 0; i < 20; ++i) {
        auto t = titel("D" + std::to_string(i), "Kurs", "Boerse", "T");
        t->UseDate = 1;
        t->DateLink = DDELink::aus("Boerse", "T", "Datum");
        H::TitelAnmelden(*t);
        ASSERT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
        datiert.push_back(t);
    }
    auto gesund = titel("H", "Kurs2", "Boerse", "T");
    std::vector<std::string> zeilen;
    H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
    int gewartet = 0;
    for (int lauf = 0; lauf < 150; ++lauf) {
        if (lauf == 10) {
            ASSERT_TRUE(gesund->DDEVerbinden()) << DDEModul::ErmittleDDEFehlertext(gesund->LastDDEError);
            gesund->WriteToFile(true);
        }
        skript.werte["Kurs"] = std::to_string(100 + lauf);
        skript.werte["Kurs2"] = std::to_string(50 + lauf);
        runde(3);
        const auto vorher = uhr.monoton();
        H::Zeitgeber().Lauf();
        if (uhr.monoton() != vorher) ++gewartet;
        vorstellen(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(gewartet, 0);
    EXPECT_GE(H::Titel.finde("H")->WertClose, 150.0f);
    const auto d = datei("H");
    EXPECT_GE(d.size(), std::size_t(KopfLaenge + 130 * SatzLaenge));
    for (const auto& t : datiert) EXPECT_EQ(datei(t->TitelWKN).size(), std::size_t(KopfLaenge)) << t->TitelWKN;
    // Asked again after each wait, a few times in 15 s, told once.
    EXPECT_LE(skript.anfragen["Datum"], 20 * 3);
    EXPECT_EQ(zeilen.size(), 20u);
    const auto vorher = uhr.monoton();
    H::BeendeDDE();
    EXPECT_LT(uhr.monoton() - vorher, std::chrono::milliseconds(500));
}

// The prices of a title's tick file, in order.
std::vector<float> kurseIn(const std::vector<std::uint8_t>& datei) {
    std::vector<float> k;
    for (std::size_t o = KopfLaenge; o + SatzLaenge <= datei.size(); o += SatzLaenge)
        k.push_back(Tickdatensatz::ausBytes(datei.data() + o).Kurs);
    return k;
}

// Titles whose date links never answer share a topic with ten healthy
// titles (their dates answered at once; a date is sent on change only, so
// each title's first tick asks for it): each silent link holds its own side
// connection only, says so once, and every healthy title records each price
// its server pushed in the timer run after it came.
class StummeDatumslinks : public SocketTest, public ::testing::WithParamInterface<int> {};

TEST_P(StummeDatumslinks, HoldOnlyTheirOwnSideConnection) {
    const int stumme = GetParam();
    Skriptserver skript("Boerse");
    skript.ersterWert = false;
    skript.werte = {{"Kurs", "99"}, {"Datum", "05.03.2024 10:00:00"}};
    pumpe.jedeRunde = [&] { skript.runde(); };
    for (int i = 0; i < stumme; ++i) {
        const std::string item = "Stumm" + std::to_string(i);
        skript.werte[item] = "05.03.2024 10:00:00";
        skript.nie.insert(item);
        datiert("S" + std::to_string(i), "Kurs", item);  // first in the timer's pass
    }
    for (int i = 0; i < 10; ++i) {
        skript.werte["K" + std::to_string(i)] = "50";
        datiert("H" + std::to_string(i), "K" + std::to_string(i), "Datum");
    }
    std::vector<std::string> zeilen;
    H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
    constexpr int Laeufe = 130;  // past the wait for an answer
    std::size_t verbindungen = 0;
    for (int lauf = 0; lauf < Laeufe; ++lauf) {
        skript.werte["Kurs"] = std::to_string(100 + lauf);
        for (int i = 0; i < 10; ++i) skript.werte["K" + std::to_string(i)] = std::to_string(51 + lauf);
        runde(3);
        H::Zeitgeber().Lauf();
        vorstellen(std::chrono::milliseconds(100));
        verbindungen = std::max(verbindungen, skript.offen());
    }
    for (int i = 0; i < 10; ++i) {
        const auto k = kurseIn(datei("H" + std::to_string(i)));
        ASSERT_GE(k.size(), std::size_t(Laeufe - 3)) << i;
        for (std::size_t j = 0; j < k.size(); ++j)
            ASSERT_EQ(k[j], float(51 + Laeufe - int(k.size()) + int(j))) << i << " " << j;
    }
    for (int i = 0; i < stumme; ++i) EXPECT_EQ(datei("S" + std::to_string(i)).size(), std::size_t(KopfLaenge));
    ASSERT_EQ(zeilen.size(), std::size_t(stumme));
    for (const auto& z : zeilen) EXPECT_NE(z.find("!Stumm"), std::string::npos) << z;
    // The conversation, one side connection per silent link, the healthy
    // date's and the one kept.
    EXPECT_LE(verbindungen, std::size_t(1 + stumme + 2));
    pumpe.jedeRunde = nullptr;
}

INSTANTIATE_TEST_SUITE_P(SocketTest, StummeDatumslinks, ::testing::Values(4, 8, 20));

// A request that waits in the client for a side connection has not been
// sent: its wait for the answer starts when it goes.
TEST_F(SocketTest, ARequestWaitingToBeSentIsNotGivenUp) {
    sockets.hoechsteKanaele = 2;
    Skriptserver skript("Boerse");
    skript.ersterWert = false;
    skript.werte = {{"Kurs", "99"}, {"K", "50"}, {"Datum", "05.03.2024 10:00:00"}};
    pumpe.jedeRunde = [&] { skript.runde(); };
    for (const char* item : {"Stumm0", "Stumm1"}) {
        skript.werte[item] = "05.03.2024 10:00:00";
        skript.nie.insert(item);
        datiert(std::string("S") + item, "Kurs", item);
    }
    datiert("H", "K", "Datum");
    std::vector<std::string> zeilen;
    H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
    for (int lauf = 0; lauf < 120; ++lauf) {
        skript.werte["Kurs"] = std::to_string(100 + lauf);
        skript.werte["K"] = std::to_string(51 + lauf);
        runde(3);
        H::Zeitgeber().Lauf();
        vorstellen(std::chrono::milliseconds(100));
    }
    // H's date went when the silent ones were given up, and came.
    EXPECT_GE(kurseIn(datei("H")).size(), 15u);
    EXPECT_EQ(zeilen.size(), 2u);
    for (const auto& z : zeilen) EXPECT_EQ(z.find("Titel H"), std::string::npos) << z;
    pumpe.jedeRunde = nullptr;
}

// A link whose advise start its server never answers: the title stays
// inactive, told once, and the automatic attempts try it again only after a
// growing pause; the titles on the same conversation go on recording every
// price meanwhile, also while the title's start waits.
TEST_F(SocketTest, AnAdviseStartNeverAnsweredCostsOnlyItsTitle) {
    Skriptserver skript("Boerse");
    skript.werte = {{"SKurs", "1"}, {"SDatum", "05.03.2024 10:00:00"}};
    skript.stummerStart = {"SDatum"};
    std::vector<std::shared_ptr<clDDETitelObjekt>> gesund;
    for (int i = 0; i < 3; ++i) {
        skript.werte["K" + std::to_string(i)] = "1";
        gesund.push_back(titel("H" + std::to_string(i), "K" + std::to_string(i), "Boerse", "T"));
    }
    auto s = titel("S", "SKurs", "Boerse", "T");
    s->UseDate = 1;
    s->DateLink = DDELink::aus("Boerse", "T", "SDatum");
    H::TitelAnmelden(*s);
    std::vector<std::string> zeilen;
    H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
    H::AutoAktivierungsIntervall = 5;
    // A new price every 100 ms of the clock; the main timer runs every
    // 100 ms, 50 ms after each, also inside a wait.
    const auto beginn = uhr.monoton();
    auto naechsterLauf = beginn + std::chrono::milliseconds(50);
    pumpe.jedeRunde = [&] {
        const auto preis = std::to_string((uhr.monoton() - beginn) / std::chrono::milliseconds(100));
        for (int i = 0; i < 3; ++i) skript.werte["K" + std::to_string(i)] = preis;
        skript.runde();
        if (uhr.monoton() < naechsterLauf) return;
        naechsterLauf += std::chrono::milliseconds(100);
        H::Zeitgeber().Lauf();
    };
    std::set<HCONV> konversationen;
    const auto ende = uhr.monoton() + std::chrono::seconds(110);
    while (uhr.monoton() < ende) {
        pumpe.einmal();
        vorstellen(std::chrono::milliseconds(20));
        if (const auto c = DDEModul::SucheKonversation(gesund[0]->CloseLink)) konversationen.insert(c->hconv);
    }
    pumpe.jedeRunde = [&] { skript.runde(); };
    EXPECT_EQ(konversationen.size(), 1u);
    for (const auto& t : gesund) {
        EXPECT_TRUE(t->Aktiv) << t->TitelWKN;
        const auto k = kurseIn(datei(t->TitelWKN));
        ASSERT_GE(k.size(), 1000u) << t->TitelWKN;
        for (std::size_t j = 1; j < k.size(); ++j) ASSERT_EQ(k[j], k[j - 1] + 1) << t->TitelWKN << " " << j;
    }
    EXPECT_FALSE(s->Aktiv);
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0].find("Titel S: Der Server beantwortet den Start des Links Boerse|T!SDatum nicht"), 0u)
        << zeilen[0];
    // At 0, about 35 and about 100 s: in text and table format each.
    EXPECT_GE(skript.starts["SDatum"], 4);
    EXPECT_LE(skript.starts["SDatum"], 6);
    pumpe.jedeRunde = nullptr;
}

// A polled title whose date link never answers records nothing: it says
// so once per activation, while a polled title beside it records.
TEST_F(SocketTest, APolledTitleWhoseDateNeverComesSaysSoOncePerActivation) {
    Skriptserver skript("Boerse");
    skript.werte = {{"PKurs", "10"}, {"QKurs", "20"}, {"Datum", "05.03.2024 10:00:00"}, {"Stumm", "x"}};
    skript.nie = {"Stumm"};
    pumpe.jedeRunde = [&] { skript.runde(); };
    auto p = datiert("P", "PKurs", "Stumm", 1);
    datiert("Q", "QKurs", "Datum", 1);
    std::vector<std::string> zeilen;
    H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
    int sekunde = 0;
    auto laufe = [&](int sekunden) {
        for (int i = 0; i < sekunden * 10; ++i) {
            if (i % 10 == 0) {
                ++sekunde;
                skript.werte["PKurs"] = std::to_string(10 + sekunde);
                skript.werte["QKurs"] = std::to_string(20 + sekunde);
            }
            runde(2);
            H::Zeitgeber().Lauf();
            vorstellen(std::chrono::milliseconds(100));
        }
    };
    laufe(35);
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0].find("Titel P: Der Datumslink Boerse|T!Stumm gibt auf die Abfrage keinen Wert"), 0u)
        << zeilen[0];
    EXPECT_EQ(datei("P").size(), std::size_t(KopfLaenge));
    EXPECT_GE(kurseIn(datei("Q")).size(), 30u);
    p->DDETrennen();
    ASSERT_TRUE(p->DDEVerbinden());
    laufe(25);
    EXPECT_EQ(zeilen.size(), 2u);
    pumpe.jedeRunde = nullptr;
}


// At the start, advise links their server never answers do not hold the
// others: ten such titles first in the list and ten healthy ones on two
// topics behind them, or each before a healthy one of its topic. Every healthy title
// records from its own connection on, the first price on, while the silent
// ones still wait; the silent items are asked in both formats on side
// connections only, so no loop-carrying connection goes out of step and no
// conversation ends; each silent title stays inactive with its one line.
TEST_F(SocketTest, AtTheStartSilentItemsHoldNoHealthyTitle) {
    for (const bool abwechselnd : {false, true}) {
        SCOPED_TRACE(abwechselnd ? "interleaved" : "silent first");
        Skriptserver skript("Boerse");
        std::vector<std::string> gesund, stumm;
        auto speichere = [&](const std::string& wkn, const std::string& thema) {
            auto t = titel(wkn, "I" + wkn, "Boerse", thema);
            t->Aktiv = true;  // as saved by a run that recorded it
            t->WriteToFile(true);
        };
        for (int i = 0; i < 10; ++i) {
            stumm.push_back("S" + std::to_string(i));
            skript.stummerStart.insert("I" + stumm.back());
            speichere(stumm.back(), "T");
            if (abwechselnd) {
                gesund.push_back("H" + std::to_string(i));
                speichere(gesund.back(), "T");
            }
        }
        for (int i = 0; !abwechselnd && i < 10; ++i) {
            gesund.push_back("H" + std::to_string(i));
            speichere(gesund.back(), i % 2 ? "U" : "T");
        }
        H::SpeichereTitelliste();
        for (const auto& t : H::Titel.leere()) t->WriteToFile(false);
        H::Links.leere();
        for (const auto& w : gesund) std::filesystem::remove(pfad(w));
        sockets.beende(DDEModul::DDEInstanz);  // the start opens the client itself
        DDEModul::DDEInstanz = 0;

        // A new price every 100 ms of the clock; while the main timer is on,
        // it runs every 100 ms, 50 ms after each, also inside a wait.
        std::vector<std::string> zeilen;
        H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
        const auto beginn = uhr.monoton();
        auto preis = [&] { return (uhr.monoton() - beginn) / std::chrono::milliseconds(100); };
        auto naechsterLauf = beginn + std::chrono::milliseconds(50);
        std::set<HCONV> konversationen;
        pumpe.jedeRunde = [&] {
            for (const auto& w : gesund) skript.werte["I" + w] = std::to_string(preis());
            skript.runde();
            for (const char* thema : {"T", "U"})
                if (const auto c = DDEModul::SucheKonversation(DDELink::aus("Boerse", thema, "x")))
                    konversationen.insert(c->hconv);
            if (uhr.monoton() < naechsterLauf) return;
            naechsterLauf += std::chrono::milliseconds(100);
            if (H::Zeitgeber().laeuft()) H::Zeitgeber().Lauf();
        };
        H::Startfenster fenster;
        int exitcode = -1;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(H::Main("", fenster, exitcode));
        const auto geladen = uhr.monoton() - beginn;
        // The silent ones cost the start one wait in each format, side by side.
        EXPECT_GE(geladen, std::chrono::milliseconds(2 * 2000));
        EXPECT_LT(geladen, std::chrono::seconds(6));
        const auto ende = uhr.monoton() + std::chrono::seconds(2);
        while (uhr.monoton() < ende) {
            pumpe.einmal();
            vorstellen(std::chrono::milliseconds(20));
        }
        pumpe.jedeRunde = [&] { skript.runde(); };
        const std::string fehler = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fehler.find("die Konversation wird beendet"), std::string::npos) << fehler;
        EXPECT_EQ(konversationen.size(), abwechselnd ? 1u : 2u);
        // The side connections of the starts asked beforehand are gone, with their loops.
        EXPECT_EQ(skript.offen(), konversationen.size());
        for (const auto& w : gesund) {
            SCOPED_TRACE(w);
            const auto t = H::Titel.finde(w);
            ASSERT_TRUE(t);
            EXPECT_TRUE(t->Aktiv);
            const auto k = kurseIn(datei(w));
            ASSERT_GE(k.size(), 50u);
            EXPECT_LE(k.front(), 2.0f);
            for (std::size_t j = 1; j < k.size(); ++j) ASSERT_EQ(k[j], k[j - 1] + 1) << j;
        }
        for (const auto& w : stumm) {
            SCOPED_TRACE(w);
            const auto t = H::Titel.finde(w);
            ASSERT_TRUE(t);
            EXPECT_FALSE(t->Aktiv);
            EXPECT_EQ(t->LastDDEError, ddeml::DMLERR_ADVACKTIMEOUT);
            EXPECT_EQ(skript.starts["I" + w], 2);
            EXPECT_EQ(std::count_if(zeilen.begin(), zeilen.end(),
                                    [&](const std::string& z) {
                                        return z.rfind("Titel " + w + ": Der Server beantwortet den Start des Links "
                                                       "Boerse|T!I" + w + " nicht",
                                                       0) == 0;
                                    }),
                      1);
        }
        EXPECT_EQ(zeilen.size(), stumm.size());
        pumpe.jedeRunde = nullptr;
        H::GibInstanzFrei();
        H::NeuerLauf();
        DDEModul::SetzeDDE(&sockets);
        ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
    }
}


// A run of rec_dde against the test servers: titles saved active, the start
// (its load connects them) or the automatic attempts, a price every 100 ms
// of the clock for the items that answer, and the main timer every 100 ms
// while it is on (50 ms after each price, also inside a wait).
class Rundentest : public SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        H::Statusausgabe = [this](const std::string& z) { zeilen.push_back(z); };
    }
    void TearDown() override {
        pumpe.jedeRunde = nullptr;
        if (gestartet) H::GibInstanzFrei();
        SocketTest::TearDown();
    }
    // A title on server|thema!I<wkn>, saved as one that recorded.
    void speichere(const std::string& wkn, const std::string& server = "Boerse", const std::string& thema = "T") {
        auto t = titel(wkn, "I" + wkn, server, thema);
        t->Aktiv = true;
        t->WriteToFile(true);
    }
    // The saved list is loaded by rec_dde's start; `jede` turns the servers.
    void starte(std::function<void()> jede) {
        H::SpeichereTitelliste();
        for (const auto& t : H::Titel.leere()) t->WriteToFile(false);
        H::Links.leere();
        for (const auto& w : gesund) std::filesystem::remove(pfad(w));
        sockets.beende(DDEModul::DDEInstanz);  // the start opens the client itself
        DDEModul::DDEInstanz = 0;
        takt(std::move(jede));
        H::Startfenster fenster;
        int exitcode = -1;
        gestartet = true;
        ASSERT_TRUE(H::Main("", fenster, exitcode));
    }
    void takt(std::function<void()> jede) {
        beginn = uhr.monoton();
        auto naechsterLauf = beginn + std::chrono::milliseconds(50);
        pumpe.jedeRunde = [this, jede = std::move(jede), naechsterLauf]() mutable {
            jede();
            for (const auto& t : H::Titel.reihe())
                if (const auto c = DDEModul::SucheKonversation(t->CloseLink)) konversationen.insert(c->hconv);
            if (uhr.monoton() < naechsterLauf) return;
            naechsterLauf += std::chrono::milliseconds(100);
            if (zeitgeber || H::Zeitgeber().laeuft() || H::AutoAktivierungsIntervall > 0) H::Zeitgeber().Lauf();
        };
    }
    std::string preis() const { return std::to_string((uhr.monoton() - beginn) / std::chrono::milliseconds(100)); }
    void bisSekunde(int s) {
        while (uhr.monoton() < beginn + std::chrono::seconds(s)) {
            pumpe.einmal();
            vorstellen(std::chrono::milliseconds(20));
        }
    }
    // A healthy title: active, recording each price from the first on,
    // which came no later than `erster` (in tenths of a second).
    void zeichnetAuf(const std::string& wkn, float erster, std::size_t mindestens) {
        SCOPED_TRACE(wkn);
        const auto t = H::Titel.finde(wkn);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->Aktiv);
        const auto k = kurseIn(datei(wkn));
        ASSERT_GE(k.size(), mindestens);
        EXPECT_LE(k.front(), erster);
        for (std::size_t j = 1; j < k.size(); ++j) ASSERT_EQ(k[j], k[j - 1] + 1) << j;
    }
    // An inactive title with its one status line.
    void bleibtInaktiv(const std::string& wkn, std::uint32_t fehler, const std::string& zeile) {
        SCOPED_TRACE(wkn);
        const auto t = H::Titel.finde(wkn);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->Aktiv);
        EXPECT_EQ(t->LastDDEError, fehler);
        EXPECT_EQ(std::count_if(zeilen.begin(), zeilen.end(),
                                [&](const std::string& z) { return z.rfind("Titel " + wkn + ": " + zeile, 0) == 0; }),
                  1);
    }
    std::vector<std::string> gesund, zeilen;
    std::set<HCONV> konversationen;
    std::chrono::steady_clock::time_point beginn{};
    bool gestartet = false;
    bool zeitgeber = false;  // the timer runs without the start
};

// Twenty titles whose advise starts their server does not answer, between
// three healthy titles of their topic; after 20 s every other one begins to
// answer. The automatic attempts ask them again on side connections, all at
// once: the conversation stays (its own connection never goes out of step),
// the healthy titles record every price, the one behind the silent titles
// too, each title that answers now records from the next attempt on, and
// the others stay inactive with their one line.
TEST_F(Rundentest, RetriesOfSilentItemsCostNoHealthyTitleNorTheConversation) {
    Skriptserver skript("Boerse");
    std::vector<std::string> stumm, spaeter;
    gesund = {"H0", "H1"};
    for (const auto& w : gesund) titel(w, "I" + w, "Boerse", "T");
    for (int i = 0; i < 20; ++i) {
        stumm.push_back("S" + std::to_string(i));
        titel(stumm.back(), "I" + stumm.back(), "Boerse", "T");
        skript.stummerStart.insert("I" + stumm.back());
    }
    gesund.push_back("H2");
    titel("H2", "IH2", "Boerse", "T");
    H::AutoAktivierungsIntervall = 5;
    takt([&] {
        for (const auto& w : gesund) skript.werte["I" + w] = preis();
        for (const auto& w : stumm) skript.werte["I" + w] = preis();
        skript.runde();
    });
    testing::internal::CaptureStderr();
    bisSekunde(20);
    for (std::size_t i = 0; i < stumm.size(); i += 2) {
        skript.stummerStart.erase("I" + stumm[i]);
        spaeter.push_back(stumm[i]);
    }
    bisSekunde(90);
    pumpe.jedeRunde = [&] { skript.runde(); };
    const std::string fehler = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fehler.find("die Konversation wird beendet"), std::string::npos) << fehler;
    EXPECT_EQ(konversationen.size(), 1u);
    for (const auto& w : gesund) zeichnetAuf(w, 50, 800);
    // The pause after two unanswered attempts ends at about 35 s.
    for (const auto& w : spaeter) zeichnetAuf(w, 500, 300);
    for (std::size_t i = 1; i < stumm.size(); i += 2)
        bleibtInaktiv(stumm[i], ddeml::DMLERR_ADVACKTIMEOUT,
                      "Der Server beantwortet den Start des Links Boerse|T!I" + stumm[i] + " nicht");
    EXPECT_EQ(zeilen.size(), stumm.size());
}

// At the start, a server that takes the connection and never answers its
// connect costs the load one wait, not one per title, first or last in the
// list: each of its titles stays inactive with one line, and the healthy
// titles record from about then on.
TEST_F(Rundentest, AServerThatNeverAnswersItsConnectIsTriedOncePerStart) {
    Skriptserver skript("Boerse");
    BoeserServer haengt("Haengt");
    haengt.stumm = true;
    std::vector<std::string> haengend;
    for (int i = 0; i < 10; ++i) {
        if (i == 5)
            for (int j = 0; j < 10; ++j) {
                gesund.push_back("H" + std::to_string(j));
                speichere(gesund.back());
            }
        haengend.push_back("X" + std::to_string(i));
        speichere(haengend.back(), "Haengt", i < 5 ? "T" : "U");
    }
    starte([&] {
        for (const auto& w : gesund) skript.werte["I" + w] = preis();
        skript.runde();
        haengt.runde();
    });
    bisSekunde(20);
    for (const auto& w : gesund) zeichnetAuf(w, 100, 100);
    for (std::size_t i = 0; i < haengend.size(); ++i)
        bleibtInaktiv(haengend[i], ddeml::DMLERR_NO_CONV_ESTABLISHED,
                      std::string("Die Verbindung zum Server Haengt|") + (i < 5 ? "T" : "U") + " kam nicht zustande");
    EXPECT_EQ(zeilen.size(), haengend.size());
}

// A server that ends during the start's side round and returns: the starts
// still to ask are asked on side connections of the new conversation, so
// the ten items that never answer there hold none of the twenty healthy
// titles behind them, and each says so once.
TEST_F(Rundentest, AServerThatEndsAndReturnsDuringTheStartKeepsItsStartsOnSideConnections) {
    std::optional<Skriptserver> skript(std::in_place, "Boerse");
    std::vector<std::string> stumm;
    for (int i = 0; i < 10; ++i) {
        stumm.push_back("S" + std::to_string(i));
        speichere(stumm.back());
    }
    for (int i = 0; i < 20; ++i) {
        gesund.push_back("H" + std::to_string(i));
        speichere(gesund.back());
    }
    // Until it ends, the server answers no advise start.
    for (const auto& w : stumm) skript->stummerStart.insert("I" + w);
    for (const auto& w : gesund) skript->stummerStart.insert("I" + w);
    bool neu = false;
    testing::internal::CaptureStderr();
    starte([&] {
        if (!neu && uhr.monoton() >= beginn + std::chrono::seconds(1)) {
            neu = true;
            skript.reset();
            skript.emplace("Boerse");
            for (const auto& w : stumm) skript->stummerStart.insert("I" + w);
        }
        for (const auto& w : gesund) skript->werte["I" + w] = preis();
        skript->runde();
    });
    bisSekunde(20);
    pumpe.jedeRunde = [&] { skript->runde(); };
    const std::string fehler = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(neu);
    EXPECT_EQ(fehler.find("die Konversation wird beendet"), std::string::npos) << fehler;
    for (const auto& w : gesund) zeichnetAuf(w, 80, 100);
    for (const auto& w : stumm)
        bleibtInaktiv(w, ddeml::DMLERR_ADVACKTIMEOUT,
                      "Der Server beantwortet den Start des Links Boerse|T!I" + w + " nicht");
    EXPECT_EQ(zeilen.size(), stumm.size());
}


// Fifty items that never answer first in the list, thirty healthy titles
// behind them on the same topic: the healthy ones are asked beside the
// silent ones, not after them, and record from their first seconds on.
TEST_F(Rundentest, ManySilentItemsFirstHoldNoHealthyTitleAtTheStart) {
    Skriptserver skript("Boerse");
    std::vector<std::string> stumm;
    for (int i = 0; i < 50; ++i) {
        stumm.push_back("S" + std::to_string(i));
        speichere(stumm.back());
        skript.stummerStart.insert("I" + stumm.back());
    }
    for (int i = 0; i < 30; ++i) {
        gesund.push_back("H" + std::to_string(i));
        speichere(gesund.back());
    }
    starte([&] {
        for (const auto& w : gesund) skript.werte["I" + w] = preis();
        skript.runde();
    });
    bisSekunde(20);
    pumpe.jedeRunde = [&] { skript.runde(); };
    for (const auto& w : gesund) zeichnetAuf(w, 30, 150);
    for (const auto& w : stumm)
        bleibtInaktiv(w, ddeml::DMLERR_ADVACKTIMEOUT,
                      "Der Server beantwortet den Start des Links Boerse|T!I" + w + " nicht");
    EXPECT_EQ(zeilen.size(), stumm.size());
}


// The user activates ten silent titles again and again while they begin to
// answer one by one, with the command on all of them or one title at a time
// (as a title's settings or the link test do): their starts are asked on
// side connections, so the conversation stays, the healthy title on it
// records every price, and each that answers now records.
TEST_F(Rundentest, ActivatingSilentTitlesAgainCostsNoHealthyTitleNorTheConversation) {
    for (const bool einzeln : {false, true}) {
        SCOPED_TRACE(einzeln ? "one title at a time" : "the command");
        std::optional<Skriptserver> skript(std::in_place, "Boerse");
        gesund = {"H"};
        auto h = titel("H", "IH", "Boerse", "T");
        std::vector<std::string> stumm;
        for (int i = 0; i < 10; ++i) {
            stumm.push_back("S" + std::to_string(i));
            titel(stumm.back(), "I" + stumm.back(), "Boerse", "T");
            skript->stummerStart.insert("I" + stumm.back());
        }
        zeitgeber = true;
        konversationen.clear();
        takt([&] {
            for (const auto& w : gesund) skript->werte["I" + w] = preis();
            for (const auto& w : stumm) skript->werte["I" + w] = preis();
            skript->runde();
        });
        testing::internal::CaptureStderr();
        ASSERT_TRUE(h->DDEVerbinden());
        h->WriteToFile(true);
        for (int r = 0; r < 10; ++r) {
            skript->stummerStart.erase("I" + stumm[std::size_t(r)]);
            if (!einzeln) Titelbefehle::Aktiviere(stumm);
            for (const auto& w : stumm) {
                const auto t = H::Titel.finde(w);
                if (!einzeln || t->Aktiv) continue;
                if (t->DDEVerbinden()) t->WriteToFile(true);
            }
            bisSekunde(10 * (r + 1));
        }
        for (const auto ende = uhr.monoton() + std::chrono::seconds(5); uhr.monoton() < ende;) {
            pumpe.einmal();
            vorstellen(std::chrono::milliseconds(20));
        }
        pumpe.jedeRunde = [&] { skript->runde(); };
        const std::string fehler = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fehler.find("die Konversation wird beendet"), std::string::npos) << fehler;
        EXPECT_EQ(konversationen.size(), 1u);
        zeichnetAuf("H", 2, 900);
        // One at a time, each silent one before it costs its wait.
        for (const auto& w : stumm) zeichnetAuf(w, einzeln ? 1e9f : 1000, 1);
        EXPECT_EQ(systemMeldungen("nicht aktiviert werden"), einzeln ? 0 : 9);
        pumpe.jedeRunde = nullptr;
        for (const auto& t : H::Titel.leere()) t->DDETrennen();
        for (const auto& c : H::Konversationen.leere()) c->DDETrennen(false);
        H::Links.leere();
        for (const auto& w : stumm) std::filesystem::remove(pfad(w));
        std::filesystem::remove(pfad("H"));
        antworten.fragen.clear();
    }
}

}  // namespace
