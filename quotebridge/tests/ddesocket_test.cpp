// The local-socket road: a real server in a thread of the test, the DDE
// folder's safety rules, service names that try to leave the folder, and the
// time-out of a request.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/testhilfe.h"
#include "quotebridge/ddesocket.h"
#include "quotebridge/intern.h"
#include "quotebridge/quotebridge.h"
#include "quotebridge/tests/testanbieter.h"

namespace {

using namespace vqx::quotebridge;
namespace fs = std::filesystem;

int offeneDateien() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A private runtime folder for the test.
class DDESockets : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
        SetzeDDETransport(nullptr);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // Serves `dienst` under `name` until the test ends.
    void starte(const std::string& name, DDEDienst& dienst) {
        std::string fehler;
        ASSERT_TRUE(server.oeffne(name, fehler)) << fehler;
        faden = std::thread([this, &dienst] { server.bediene(dienst, halt, 20); });
    }
    void halte() {
        halt = true;
        if (faden.joinable()) faden.join();
    }
    ~DDESockets() override { halte(); }

    vqx::test::TempOrdner tmp;
    DDESocketServer server;
    std::atomic<bool> halt{false};
    std::thread faden;
};

TEST_F(DDESockets, RequestsReachTheServerOfTheService) {
    test::TabellenDienst kurse;
    kurse.thema = "DAX";
    kurse.format = "TP_SVR_KursReiheLuecke";
    std::vector<std::uint8_t> reihe{1, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    const std::uint32_t tag = 693961;
    std::memcpy(reihe.data() + 2, &tag, 4);
    kurse.items["Tage"] = reihe;
    kurse.items["Text"] = {'x', 0};
    starte("TaipanKursStamm", kurse);

    std::uint8_t saetze[8] = {};
    std::int16_t anzahl = 1;
    ASSERT_EQ(DDEGetKursDaten("DAX", "Tage", saetze, &anzahl), QB_DDE_OK);
    EXPECT_EQ(anzahl, 1);
    const std::uint8_t erwartet[8] = {1, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(saetze, erwartet, 8), 0);

    // Service names ignore case; the format decides what the server gives.
    char puffer[4];
    EXPECT_EQ(DDEGetTextBlock("TAIPANKURSSTAMM", "DAX", "Tage", puffer, sizeof puffer), QB_DDE_ANFRAGE);
    EXPECT_EQ(DDEGetTextBlock("taipankursstamm", "DAX", "Fehlt", puffer, sizeof puffer), QB_DDE_ANFRAGE);
    EXPECT_EQ(DDEGetTextBlock("TaipanKursStamm", "FTSE", "Tage", puffer, sizeof puffer), QB_DDE_VERBINDUNG);
    kurse.format = "CF_TEXT";
    EXPECT_EQ(DDEGetTextBlock("TaipanKursStamm", "DAX", "Text", puffer, sizeof puffer), QB_DDE_OK);
    EXPECT_STREQ(puffer, "x");
}

TEST_F(DDESockets, NoServerMeansNoConnectionAndNothingLeftOpen) {
    const int vorher = offeneDateien();
    char puffer[4];
    EXPECT_EQ(DDEGetTextBlock("Niemand", "Thema", "Item", puffer, sizeof puffer), QB_DDE_VERBINDUNG);
    EXPECT_EQ(DDEGetTextBlock("", "Thema", "Item", puffer, sizeof puffer), QB_DDE_VERBINDUNG);
    EXPECT_EQ(DDEGetTextBlock(std::string(200, 'a').c_str(), "Thema", "Item", puffer, sizeof puffer),
              QB_DDE_VERBINDUNG);
    EXPECT_EQ(offeneDateien(), vorher);
}

TEST_F(DDESockets, ServiceNamesStayInsideTheFolder) {
    const auto ordner = ddeOrdner();
    ASSERT_TRUE(ordner);
    EXPECT_EQ(*ordner, tmp.pfad() + "/vqx-dde/");
    EXPECT_EQ(fs::status(*ordner).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const char* name : {"../../etc/passwd", "..", ".", "/tmp/x", "a/../../b", "Ä\\b c"}) {
        const auto pfad = ddeSocketpfad(name);
        ASSERT_TRUE(pfad) << name;
        EXPECT_EQ(fs::path(*pfad).parent_path().string() + "/", *ordner) << name;
        EXPECT_EQ(pfad->find('/', ordner->size()), std::string::npos) << name;
    }
    EXPECT_EQ(*ddeSocketpfad("../x"), *ordner + "%2E%2E%2Fx.sock");
    EXPECT_EQ(*ddeSocketpfad("Kelmoran"), *ddeSocketpfad("KELMORAN"));
    EXPECT_NE(*ddeSocketpfad("a.b"), *ddeSocketpfad("a%2Eb"));
}

TEST_F(DDESockets, AnUnsafeFolderIsNotUsed) {
    // A runtime folder open to others is passed over for the private fallback.
    ::chmod(tmp.pfad().c_str(), 0755);
    const auto ausweich = ddeOrdner();
    ASSERT_TRUE(ausweich);
    EXPECT_EQ(*ausweich, "/tmp/vqx-dde-" + std::to_string(::geteuid()) + "/");
    ::chmod(tmp.pfad().c_str(), 0700);

    // The DDE folder itself open to others, or a link: refused, the client cannot start.
    fs::create_directory(tmp / "vqx-dde");
    ::chmod((tmp / "vqx-dde").c_str(), 0777);
    EXPECT_FALSE(ddeOrdner());
    char puffer[4];
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Item", puffer, sizeof puffer), QB_DDE_INITIALISIERUNG);
    fs::remove(tmp / "vqx-dde");
    fs::create_directory(tmp / "woanders");
    fs::create_directory_symlink(tmp / "woanders", tmp / "vqx-dde");
    EXPECT_FALSE(ddeOrdner());
    std::string fehler;
    EXPECT_FALSE(server.oeffne("Kelmoran", fehler));
    EXPECT_NE(fehler.find("keinen sicheren DDE-Ordner"), std::string::npos);
}

TEST_F(DDESockets, AStaleSocketIsReplacedALiveOneIsNot) {
    const auto pfad = ddeSocketpfad("Kelmoran");
    ASSERT_TRUE(pfad);
    {
        // A socket file whose server died.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, pfad->c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(fd);
    }
    test::TabellenDienst dienst;
    dienst.items["Item"] = {'j', 0};
    starte("Kelmoran", dienst);
    DDESocketServer zweiter;
    std::string fehler;
    EXPECT_FALSE(zweiter.oeffne("KELMORAN", fehler));
    EXPECT_EQ(fehler, "Der Dienst \"KELMORAN\" wird schon angeboten.");
    char puffer[4];
    EXPECT_EQ(DDEGetTextBlock("Kelmoran", "Thema", "Item", puffer, sizeof puffer), QB_DDE_OK);
    halte();
}

// Holds its answer until the test lets it go.
class ZoegernderDienst : public test::TabellenDienst {
public:
    bool beantworte(std::string_view t, std::string_view item, std::string_view f,
                    std::vector<std::uint8_t>& daten) override {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return frei; });
        return TabellenDienst::beantworte(t, item, f, daten);
    }
    void gibFrei() {
        std::lock_guard lock(m);
        frei = true;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    bool frei = false;
};

TEST_F(DDESockets, ARequestGivesUpAfterItsTimeLimit) {
    ZoegernderDienst dienst;
    dienst.items["Item"] = {'j', 0};
    starte("Langsam", dienst);
    DDESocketTransport t;
    ASSERT_TRUE(t.initialisiere());
    ASSERT_TRUE(t.verbinde("Langsam", "Thema"));
    std::vector<std::uint8_t> daten;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.fordereAn("Item", CF_TEXT, 50, daten));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The late answer is not taken for another request: the conversation is gone.
    EXPECT_FALSE(t.fordereAn("Item", CF_TEXT, 50, daten));
    dienst.gibFrei();
    t.beende();
    halte();
}

TEST(DDEFormate, RegisteredNamesKeepTheirNumber) {
    DDESocketTransport t;
    const std::uint32_t a = t.registriereFormat("TP_SVR_KursReiheLuecke");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(DDESocketTransport().registriereFormat("tp_svr_kursreiheluecke"), a);
    EXPECT_NE(t.registriereFormat("Anderes"), a);
    EXPECT_EQ(t.registriereFormat(""), 0u);
    // Names of at most 255 bytes.
    EXPECT_NE(t.registriereFormat(std::string(LaengsterFormatname, 'f')), 0u);
    EXPECT_EQ(t.registriereFormat(std::string(LaengsterFormatname + 1, 'f')), 0u);

    // Looking a name up registers nothing.
    EXPECT_EQ(formatnummer("TP_SVR_KURSREIHELUECKE"), a);
    EXPECT_EQ(formatnummer("CF_TEXT"), CF_TEXT);
    EXPECT_EQ(formatnummer("Nie angemeldet"), 0u);
    EXPECT_EQ(formatnummer("Nie angemeldet"), 0u);
    const std::uint32_t neu = t.registriereFormat("Nie angemeldet");
    EXPECT_EQ(neu, t.registriereFormat(std::string(LaengsterFormatname, 'f')) + 1);
    EXPECT_EQ(formatnummer("nie angemeldet"), neu);
}

}  // namespace
