// The conversations the socket server holds at once: advise loops, answers in
// order, busy and slow services, frames that break the protocol, a service
// that stops; the frame reader on its own; the simulated services' texts.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"
#include "quotebridge/ddesim.h"
#include "quotebridge/ddesocket.h"
#include "quotebridge/tests/testanbieter.h"

namespace {

using namespace vqx::quotebridge;
namespace r = vqx::quotebridge::rahmen;

// Drives the DDE socket server with clients that speak raw frames, then the frame reader alone,
// then the simulated services by direct calls. Server and clients share one thread: frames wait in
// the sockets until `drehe` gives the server a turn and lets the clients read, so a test fully
// controls when the service's data changes. The simulator tests run on a clock set by hand, which
// lets them compare service texts with the market's own price at the same moment.
std::vector<std::uint8_t> bytesVon(std::string_view s) { return {s.begin(), s.end()}; }

// A client speaking raw frames, read back through the frame reader.
class RohClient {
public:
    explicit RohClient(const std::string& dienst) {
        // Non-blocking, because the server runs on the same thread: a blocking read would wait for
        // a turn that could never come.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const auto pfad = ddeSocketpfad(dienst);
        std::strcpy(a.sun_path, pfad->c_str());
        // The kernel queues the connection at the listening socket, so this succeeds before the
        // server has had a turn to accept it.
        verbunden = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RohClient() { ::close(fd); }
    void sende(std::uint8_t art, std::string_view a, std::string_view b) {
        std::string f;
        haengeRahmenAn(f, art, {a, b});
        sendeRoh(f);
    }
    // MSG_NOSIGNAL turns a write to a closed conversation into an error rather than a signal that
    // would end the test program. A failed ASSERT leaves only this helper; the calling test runs
    // on.
    void sendeRoh(std::string_view f) { ASSERT_EQ(::send(fd, f.data(), f.size(), MSG_NOSIGNAL), ssize_t(f.size())); }
    // Reads what has arrived; false once the server closed.
    bool lies() {
        std::uint8_t b[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n == 0) return offen = false;
            // Nothing more to read for now. Errors also end here and leave `offen` as it was; only
            // an orderly end of the stream clears it.
            if (n < 0) return offen;
            // The reader keeps an unfinished frame between calls, so a frame may be spread over
            // several reads and turns.
            leser.nimm(std::span(b, std::size_t(n)), [&](std::uint8_t art, std::span<const std::uint8_t> p, std::uint32_t) {
                rahmen.push_back({art, std::string(p.begin(), p.end())});
                return true;
            });
        }
    }
    int fd = -1;
    bool verbunden = false, offen = true;
    Rahmenleser leser;
    std::vector<std::pair<std::uint8_t, std::string>> rahmen;
};

// A table service whose items can change and that takes advise loops.
class WechselDienst : public test::TabellenDienst {
public:
    // The topic is ignored and the format must match exactly; an unknown item is what makes the
    // server refuse a start.
    bool nimmtAdviseAn(std::string_view, std::string_view item, std::string_view f) override {
        return f == format && items.count(std::string(item));
    }
    bool belegt() const override { return istBelegt; }
    int antwortVerzoegerungMs() const override { return verzoegerung; }
    // Tests change this and the delay in the middle of a conversation, between turns of the
    // server.
    bool istBelegt = false;
    int verzoegerung = 0;
};

class DDEServerTest : public ::testing::Test {
protected:
    // XDG_RUNTIME_DIR points to this test's own temporary directory before the server opens, so it
    // is in place when server and clients work out the socket path.
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
        // Length 2 takes in the literal's terminating zero, so the item is the digit and a zero
        // byte.
        dienst.items["A"] = bytesVon(std::string("1", 2));
        dienst.items["B"] = bytesVon(std::string("x", 2));
        std::string fehler;
        ASSERT_TRUE(server.oeffne("Wechsel", fehler)) << fehler;
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    // Turns of the server and reads of the clients until `fertig` holds.
    template <class F>
    // At least `runden` turns and as many milliseconds: a turn with data at
    // hand returns at once, and a slow service answers by the clock.
    bool drehe(std::initializer_list<RohClient*> clients, F&& fertig, int runden = 200) {
        const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(runden);
        // Goes on until both limits are reached: `runden` turns made and as many milliseconds
        // passed. With 5 that is at least five turns and at least 5 ms.
        for (int i = 0; i < runden || std::chrono::steady_clock::now() < ende; ++i) {
            server.einmal(dienst, 2);
            // Clients that are not passed in are not read; their frames stay in the socket until a
            // later call names them.
            for (auto* c : clients) c->lies();
            if (fertig()) return true;
        }
        return false;
    }
    vqx::test::TempOrdner tmp;
    WechselDienst dienst;
    // Declared last and so destroyed first, while the service and the temporary directory still
    // exist.
    DDESocketServer server;
};

// The differing spellings of the service name are deliberate: both the socket path and the connect
// frame must ignore case.
TEST_F(DDEServerTest, AdviseLoopsOfSeveralConversationsRunAtOnce) {
    RohClient eins("Wechsel"), zwei("WECHSEL");
    ASSERT_TRUE(eins.verbunden && zwei.verbunden);
    eins.sende(r::Verbinde, "Wechsel", "Thema");
    zwei.sende(r::Verbinde, "wechsel", "Thema");
    eins.sende(r::AdviseStart, "A", "CF_TEXT");
    zwei.sende(r::AdviseStart, "A", "CF_TEXT");
    zwei.sende(r::AdviseStart, "Fehlt", "CF_TEXT");
    // The first client expects three frames: two acceptances and one value. The second expects
    // four, as its refused start is answered too.
    ASSERT_TRUE(drehe({&eins, &zwei}, [&] { return eins.rahmen.size() >= 3 && zwei.rahmen.size() >= 4; }));
    EXPECT_EQ(server.gespraeche(), 2u);
    // Connect and start answered, then the loop's first value.
    EXPECT_EQ(eins.rahmen[0].first, r::Angenommen);
    EXPECT_EQ(eins.rahmen[1].first, r::Angenommen);
    // Item, zero, format, zero, then the data: 2 + 8 + 2 = 12 bytes. The literal is split before
    // the digit, since "\01" would be read as a single octal escape.
    EXPECT_EQ(eins.rahmen[2], (std::pair<std::uint8_t, std::string>{r::Advisedaten, std::string("A\0CF_TEXT\0" "1\0", 12)}));
    // The refused start is answered in its turn; the loop's data may come between.
    std::vector<std::uint8_t> arten;
    for (const auto& f : zwei.rahmen) arten.push_back(f.first);
    EXPECT_EQ(std::count(arten.begin(), arten.end(), r::Abgelehnt), 1);
    EXPECT_EQ(std::count(arten.begin(), arten.end(), r::Advisedaten), 1);

    // Unchanged data is not sent again; changed data goes to both.
    eins.rahmen.clear();
    zwei.rahmen.clear();
    // A condition that is never true makes `drehe` use up its turns, giving an unwanted frame the
    // chance to arrive.
    drehe({&eins, &zwei}, [] { return false; }, 5);
    EXPECT_TRUE(eins.rahmen.empty());
    dienst.items["A"] = bytesVon(std::string("2", 2));
    ASSERT_TRUE(drehe({&eins, &zwei}, [&] { return !eins.rahmen.empty() && !zwei.rahmen.empty(); }));
    EXPECT_EQ(eins.rahmen.back().second, std::string("A\0CF_TEXT\0" "2\0", 12));

    // A stopped loop sends nothing more; the other conversation's goes on.
    eins.sende(r::AdviseStopp, "a", "cf_text");
    // Two frames, because the list was not cleared after the last change: the value "2" comes
    // first, then the answer to the stop.
    ASSERT_TRUE(drehe({&eins}, [&] { return eins.rahmen.size() == 2; }));
    EXPECT_EQ(eins.rahmen[1].first, r::Angenommen);
    dienst.items["A"] = bytesVon(std::string("3", 2));
    eins.rahmen.clear();
    zwei.rahmen.clear();
    ASSERT_TRUE(drehe({&eins, &zwei}, [&] { return !zwei.rahmen.empty(); }));
    // The second client already has the new value; these extra turns would bring a late one to the
    // first client as well.
    drehe({&eins}, [] { return false; }, 3);
    EXPECT_TRUE(eins.rahmen.empty());
}

TEST_F(DDEServerTest, BusyAndSlowServicesAnswerInOrder) {
    RohClient c("Wechsel");
    c.sende(r::Verbinde, "Wechsel", "Thema");
    // Set before the server's first turn, so the connect frame is handled in the busy state too.
    // Its answer is frame 0, and the two busy answers follow it.
    dienst.istBelegt = true;
    c.sende(r::Anfrage, "A", "CF_TEXT");
    c.sende(r::AdviseStart, "A", "CF_TEXT");
    ASSERT_TRUE(drehe({&c}, [&] { return c.rahmen.size() == 3; }));
    EXPECT_EQ(c.rahmen[1].first, r::Belegt);
    EXPECT_EQ(c.rahmen[2].first, r::Belegt);

    dienst.istBelegt = false;
    dienst.verzoegerung = 60;
    c.rahmen.clear();
    const auto start = std::chrono::steady_clock::now();
    c.sende(r::Anfrage, "A", "CF_TEXT");
    c.sende(r::Anfrage, "B", "CF_TEXT");
    c.sende(r::Anfrage, "Fehlt", "CF_TEXT");
    // Room for 2000 turns and at least two seconds, well above the 60 ms delay, so a slow machine
    // does not fail the test.
    ASSERT_TRUE(drehe({&c}, [&] { return c.rahmen.size() == 3; }, 2000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(c.rahmen[0].second, std::string("1", 2));
    EXPECT_EQ(c.rahmen[1].second, std::string("x", 2));
    // The refusal needs no data from the service, yet it must wait behind the two slow answers: a
    // client matches answers to requests by their order.
    EXPECT_EQ(c.rahmen[2].first, r::Abgelehnt);
}

TEST_F(DDEServerTest, ABrokenFrameEndsOnlyItsConversation) {
    RohClient gut("Wechsel");
    gut.sende(r::Verbinde, "Wechsel", "Thema");
    gut.sende(r::AdviseStart, "A", "CF_TEXT");
    struct Fall {
        const char* was;
        std::string rahmen;
    };
    std::string unbekannt, ohneTrenner, zuLang;
    haengeRahmenAn(unbekannt, 9, {"A", "CF_TEXT"});
    haengeRahmenAn(ohneTrenner, r::Anfrage, {"ohne Trenner"});
    // No payload follows; these five bytes alone must end the conversation, without the server
    // waiting for the rest.
    zuLang = std::string("\x02\xff\xff\xff\x7f", 5);
    const Fall faelle[] = {{"unknown kind", unbekannt}, {"no separator", ohneTrenner}, {"length beyond the cap", zuLang}};
    for (const auto& f : faelle) {
        RohClient boese("Wechsel");
        boese.sende(r::Verbinde, "Wechsel", "Thema");
        boese.sendeRoh(f.rahmen);
        ASSERT_TRUE(drehe({&boese}, [&] { return !boese.offen; })) << f.was;
    }
    // The good client was not read during the loop above, so its two acceptances and first value
    // are collected here.
    ASSERT_TRUE(drehe({&gut}, [&] { return gut.rahmen.size() >= 3; }));
    EXPECT_TRUE(gut.offen);
    // Besides showing the good conversation alive, the count of 1 shows that the three broken ones
    // were removed.
    EXPECT_EQ(server.gespraeche(), 1u);

    // A client that never speaks loses its place; so do all of them when the
    // service stops.
    server.schliesse();
    // The client learns of the stop only by reading the end of its stream, so it still needs a
    // turn of `drehe`.
    ASSERT_TRUE(drehe({&gut}, [&] { return !gut.offen; }, 5));
    EXPECT_FALSE(RohClient("Wechsel").verbunden);
}

TEST(DDERahmenleser, FramesComeWholeWhateverTheirPieces) {
    // The fixed seed gives the same frames and cuts on each run, so a failure can be repeated.
    std::mt19937 zufall(7);
    std::string strom;
    std::vector<std::pair<std::uint8_t, std::string>> erwartet;
    for (int i = 0; i < 200; ++i) {
        std::string nutz(zufall() % 300, '\0');
        for (char& c : nutz) c = char(zufall());
        const auto art = std::uint8_t(zufall() % 5);
        haengeRahmenAn(strom, art, {nutz});
        // Payloads run from 0 to 299 bytes and the reader below keeps 100, so the expected text is
        // cut to match. The bytes beyond that must still be skipped exactly, or the next frame
        // would be read from the wrong place.
        erwartet.emplace_back(art, nutz.substr(0, 100));
    }
    for (int durchlauf = 0; durchlauf < 20; ++durchlauf) {
        Rahmenleser leser(100);  // keeps 100 bytes of each payload
        std::vector<std::pair<std::uint8_t, std::string>> gelesen;
        std::vector<std::uint32_t> laengen;
        std::size_t pos = 0;
        while (pos < strom.size()) {
            // Pieces of 1 to 700 bytes, cut off at the end of the stream: some split a frame in
            // its header or payload, others hold several frames. The generator runs on between
            // passes, so each pass cuts differently.
            const std::size_t n = std::min<std::size_t>(1 + zufall() % 700, strom.size() - pos);
            ASSERT_TRUE(leser.nimm(std::span(reinterpret_cast<const std::uint8_t*>(strom.data()) + pos, n),
                                   [&](std::uint8_t a, std::span<const std::uint8_t> p, std::uint32_t l) {
                                       gelesen.emplace_back(a, std::string(p.begin(), p.end()));
                                       laengen.push_back(l);
                                       return true;
                                   }));
            pos += n;
        }
        EXPECT_EQ(gelesen, erwartet);
        // The stream ends on a frame boundary, so the reader must not be waiting for more.
        EXPECT_FALSE(leser.mittenImRahmen());
    }
    // Random bytes never read outside the data; a length beyond the cap breaks the stream.
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::uint8_t> roh(zufall() % 64);
        for (auto& b : roh) b = std::uint8_t(zufall());
        Rahmenleser leser(16);
        // The result is not checked, since random bytes may or may not form an acceptable length.
        leser.nimm(roh, [](std::uint8_t, std::span<const std::uint8_t> p, std::uint32_t l) { return p.size() <= l; });
    }
    Rahmenleser leser;
    const std::uint8_t kaputt[] = {2, 0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(leser.nimm(kaputt, [](auto, auto, auto) { return true; }));
    // The state lasts beyond the failed call, so an owner can still ask for it afterwards.
    EXPECT_TRUE(leser.kaputt());
}

// ---- the simulated services -------------------------------------------------------

class DDESimTest : public ::testing::Test {
protected:
    // The clock is built first, then installed, and the simulator comes last; the members are
    // declared in that order because each needs the one before it.
    DDESimTest() : uhr(vqx::oleDatum(2024, 3, 5) + vqx::oleZeit(11, 30, 0)), einsetzen(uhr) {}
    // Returns the service's raw bytes, including line ends and the closing zero, or a marker text
    // if the request is refused. `dienst` must name a simulated service, as the result of the
    // lookup is used directly.
    std::string text(std::string_view dienst, std::string_view thema, std::string_view item,
                     std::string_view format = "CF_TEXT") {
        std::vector<std::uint8_t> d;
        if (!sim.dienst(dienst)->beantworte(thema, item, format, d)) return "<abgelehnt>";
        return std::string(d.begin(), d.end());
    }
    // Asks the market behind the services for the last trade at the clock's present time. The
    // result matches a service's text only if the clock has not been moved in between.
    double letzterPreis(const std::string& symbol) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(uhr.jetzt().time_since_epoch()).count();
        return sim.markt().letzterHandel({symbol, vqx::simfeed::Art::Aktie}, ms)->preis;
    }
    vqx::StellbareUhr uhr;
    vqx::UhrEinsetzen einsetzen;
    ddesim::DDESimulator sim{vqx::simfeed::MarktEinstellungen{}, "tws1"};
};

TEST_F(DDESimTest, EachServiceWritesItsOwnForm) {
    const double preis = letzterPreis("SAP");
    const std::string deutsch = text("ddesim", "sap", "KURS");
    ASSERT_GE(deutsch.size(), 3u);
    // This service ends its texts with carriage return, line feed and zero. These three bytes are
    // cut off before the number is parsed.
    EXPECT_EQ(deutsch.substr(deutsch.size() - 3), std::string("\r\n\0", 3));
    double gelesen = 0;
    ASSERT_TRUE(vqx::leseZahl(deutsch.substr(0, deutsch.size() - 3), gelesen));
    EXPECT_NEAR(gelesen, preis, 1e-9);
    EXPECT_EQ(text("DDESIM", "SAP", "Last"), deutsch);

    const std::string englisch = text("DDESIMEN", "SAP", "Last");
    EXPECT_EQ(englisch.substr(0, 2), "  ");
    EXPECT_EQ(englisch.substr(englisch.size() - 3), std::string("  \0", 3));
    EXPECT_NE(englisch.find('.'), std::string::npos);

    // Date and time in one text, the time alone, and the English separators.
    const std::string datum = text("DDESIM", "SAP", "Datum");
    // Ten characters of date, one between, eight of time make 19, plus the three closing bytes.
    EXPECT_EQ(datum.size(), 19u + 3u);
    EXPECT_EQ(datum.substr(0, 10), "05.03.2024");
    const std::string zeit = text("DDESIM", "SAP", "Zeit");
    // The time starts at offset 11, after the ten characters of the date and the one between.
    EXPECT_EQ(zeit.substr(0, 8), datum.substr(11, 8));
    const std::string englischesDatum = text("DDESIMEN", "SAP", "Date");
    EXPECT_EQ(englischesDatum.substr(0, 10), "05/03/2024");
    // Offset 13 lies between hour and minute, so this form separates them with a point.
    EXPECT_EQ(englischesDatum[13], '.');

    // A table block of one float cell; text advise refused there, table advise taken.
    const std::string tabelle = text("DDESIMXL", "SAP", "Kurs", ddesim::XlTable);
    ASSERT_EQ(tabelle.size(), 20u);
    EXPECT_EQ(tabelle.substr(0, 10), std::string("\x10\0\x04\0\x01\0\x01\0\x01\0", 10));
    double zelle = 0;
    // The value fills the last 8 of the 20 bytes. It is copied out because its place in the text
    // need not be aligned for a double, and it is compared exactly since no decimal text lies
    // between.
    std::memcpy(&zelle, tabelle.data() + 12, 8);
    EXPECT_EQ(zelle, preis);
    EXPECT_FALSE(sim.dienst("DDESIMXL")->nimmtAdviseAn("SAP", "Kurs", "CF_TEXT"));
    EXPECT_TRUE(sim.dienst("DDESIMXL")->nimmtAdviseAn("SAP", "Kurs", "XLTABLE"));
    EXPECT_FALSE(sim.dienst("DDESIM")->nimmtAdviseAn("SAP", "Kurs", ddesim::XlTable));
    // Offset 8 holds the cell's type, which was 1 for the float cell above.
    EXPECT_EQ(text("DDESIMXL", "SAP", "Name", ddesim::XlTable)[8], 2);  // a string cell

    // Names in Windows-1252, one byte per umlaut, in every form.
    const std::string name = "M\xFCnchener R\xFC" "ck AG";
    EXPECT_EQ(text("DDESIM", "MUV2", "Name"), name + std::string("\r\n\0", 3));
    EXPECT_EQ(text("DDESIMEN", "MUV2", "Name"), name + std::string("\0", 1));
    // The name has 17 bytes, which is the 0x11 directly before it. The 0x12 is 18: that length
    // byte and the name together. No zero closes the string.
    EXPECT_EQ(text("DDESIMXL", "MUV2", "Name", ddesim::XlTable).substr(8),
              std::string("\x02\0\x12\0\x11", 5) + name);

    EXPECT_EQ(text("DDESIM", "SAP", "Unbekannt"), "<abgelehnt>");
    EXPECT_FALSE(sim.dienst("DDESIM")->nimmtThemaAn("../x"));

    // The switch stays on for this service object, so it comes last in the test. The value is
    // beyond the range of a 32-bit float, while the service's usual text ending is kept.
    sim.dienst("DDESIM")->stoerungen.riesig = true;
    EXPECT_EQ(text("DDESIM", "SAP", "Kurs"), std::string("1E+39\r\n\0", 8));
}

TEST_F(DDESimTest, TheDayVolumeFallsInItsCorrectionMinutes) {
    auto volumen = [&] {
        const std::string t = text("DDESIM", "SAP", "Umsatz");
        double v = 0;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a lambda that returns a
        // value.
        EXPECT_TRUE(vqx::leseZahl(t.substr(0, t.size() - 3), v)) << t;
        return v;
    };
    // 11:30 is minute 690 (690 % 7 == 4): past a correction.
    uhr.setzeLokal(vqx::oleDatum(2024, 3, 5) + vqx::oleZeit(11, 28, 59));
    // 11:28:59 is still minute 688, and 688 % 7 is 2, the last second before the correction
    // minute.
    const double vorher = volumen();
    uhr.vorstellen(std::chrono::seconds(1));  // 11:29, minute 689 % 7 == 3
    const double korrigiert = volumen();
    uhr.vorstellen(std::chrono::seconds(60));
    const double danach = volumen();
    // The drop lasts for that one minute: at 11:30:00 the volume is back to at least its earlier
    // level.
    EXPECT_LT(korrigiert, vorher);
    EXPECT_GE(danach, vorher);
}

TEST_F(DDESimTest, TheTWSServiceGivesPricesOfStartedIds) {
    auto* tws = sim.dienst("TWS1");
    ASSERT_NE(tws, nullptr);
    EXPECT_TRUE(tws->nimmtThemaAn("TIK"));
    EXPECT_TRUE(tws->nimmtThemaAn("refreshrate"));
    // Before its request, id 5 is known but has no price: the answer is a lone zero byte, not a
    // refusal.
    EXPECT_EQ(text("tws1", "tik", "id5?last"), std::string("", 1));
    // This call is more than a question: accepting the request item starts id 5 for the symbol in
    // it. The price read below depends on it coming first.
    EXPECT_TRUE(tws->nimmtAdviseAn("tik", "id5?req?IBM_STK_NYSE", "CF_TEXT"));
    const std::string preis = text("tws1", "tik", "id5?last");
    // stod stops at the closing zero, so the text needs no trimming here.
    EXPECT_NEAR(std::stod(preis), letzterPreis("IBM"), 1e-9);
    EXPECT_EQ(preis.find(','), std::string::npos);
    EXPECT_EQ(text("tws1", "refreshRate", "millisec?50"), std::string("50", 3));
    EXPECT_EQ(text("tws1", "tik", "id5?unbekannt"), "<abgelehnt>");
    // "idx" carries no number after "id", so it is refused even though the field name is valid.
    EXPECT_EQ(text("tws1", "tik", "idx?last"), "<abgelehnt>");
}

}  // namespace
