// The socket client against servers in this thread: quotebridge's server
// with a scripted service, and a server that breaks the protocol.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "dde/link/socketdde.h"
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

// A server that accepts the conversation and answers every later frame with
// what the case says; the test can send any bytes and close the connections.
class BoeserServer {
public:
    explicit BoeserServer(const std::string& dienst) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, quotebridge::ddeSocketpfad(dienst)->c_str());
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        pfad_ = a.sun_path;
    }
    ~BoeserServer() {
        for (auto& c : clients_) ::close(c.fd);
        ::close(fd_);
        ::unlink(pfad_.c_str());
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
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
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
    int fd_;
    std::string pfad_;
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

}  // namespace
