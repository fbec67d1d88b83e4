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
// what the case says.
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
        for (auto& [c, l] : clients_) ::close(c);
        ::close(fd_);
        ::unlink(pfad_.c_str());
    }
    std::string antwort;
    void runde() {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) clients_.emplace_back(c, std::make_unique<quotebridge::Rahmenleser>());
        for (auto& [fd, leser] : clients_) {
            std::uint8_t b[512];
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) continue;
            const int f = fd;
            leser->nimm(std::span(b, std::size_t(n)), [&](std::uint8_t art, auto, auto) {
                std::string aus;
                if (art == r::Verbinde)
                    quotebridge::haengeRahmenAn(aus, r::Angenommen, {});
                else
                    aus = antwort;
                ::send(f, aus.data(), aus.size(), MSG_NOSIGNAL);
                return true;
            });
        }
    }

private:
    int fd_;
    std::string pfad_;
    std::vector<std::pair<int, std::unique_ptr<quotebridge::Rahmenleser>>> clients_;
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

}  // namespace
