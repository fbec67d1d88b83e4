#pragma once
// For the tests of the live channels: the library's real channels against
// the simulated server in process, on the settable clock, which runs the
// server whenever the library sleeps or waits.
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "feedlink/sim/simvodidaz.h"
#include "feedlink/uebertragung.h"
#include "feedlinktest.h"

namespace vqx::feedlink::test {

// Bytes written field by field, for fixtures of whole messages.
struct Fixture {
    Bytes b;
    Fixture& u16(std::uint32_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    Fixture& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Fixture& text(std::string_view s, std::size_t breite) {
        for (std::size_t i = 0; i < breite; ++i) b.push_back(i < s.size() ? std::uint8_t(s[i]) : 0);
        return *this;
    }
    Fixture& nullen(std::size_t n) { return text("", n); }
    Fixture& bytes(const Bytes& x) {
        b.insert(b.end(), x.begin(), x.end());
        return *this;
    }
};

// What a recorded record was.
struct Gelesen {
    int nachricht = 0, typ = 0, markt = 0;
    std::string symbol;
    Bytes satz;
};

class FeedlinkLive : public ::testing::Test {
  protected:
    void SetUp() override {
        alterOrdner_ = std::filesystem::current_path();
        std::filesystem::create_directories(arbeit());
        std::filesystem::current_path(arbeit());
        ::setenv("VQX_FEEDLINK_DIR", ordner_.pfad().c_str(), 1);
        setzeZurueck();
        uhr.pumpe = [this] {
            if (sim) sim->takt();
        };
        setzeUhr(&uhr);
        spurtext().clear();
        TApiSetPrintf(fangeSpur);
    }
    void TearDown() override {
        setzeZurueck();
        sim.reset();
        setzeUhr(nullptr);
        Dateiuebertragung::setzeKopierbudget(-1);
        std::filesystem::current_path(alterOrdner_);
        ::unsetenv("VQX_FEEDLINK_DIR");
    }

    // The library's current folder, one below the test's folder, so that a
    // file written "outside" it would be seen.
    std::string arbeit() const { return ordner_ / "arbeit"; }

    static sim::Einstellungen einstellungen() {
        sim::Einstellungen e;
        e.port = 0;
        e.markt.seed = 7;
        e.markt.rate = 5;
        return e;
    }
    void starteSim(sim::Einstellungen e = einstellungen()) {
        sim = std::make_unique<sim::SimVodidaz>(e);
        ASSERT_TRUE(sim->starte()) << sim->fehler();
    }
    std::int32_t meldeAn(const char* benutzer = "demo", const char* passwort = "demo") {
        return SApiInitialize(benutzer, passwort, "127.0.0.1", sim->port(), 16384);
    }

    // Polls as the recorder does, every 50 ms of the clock with the server
    // running in between, for ms; the records read.
    std::vector<Gelesen> lauf(std::int64_t ms) {
        std::vector<Gelesen> v;
        for (const std::int64_t ende = uhr.ms + ms; uhr.ms < ende;) {
            uhr.ms += 50;
            if (sim) sim->takt();
            liesAlles(v);
        }
        return v;
    }
    // Reads until the library has nothing more (a block that decodes to
    // nothing gives 0 once, so three zeros in a row end it).
    void liesAlles(std::vector<Gelesen>& v) {
        for (int leer = 0; leer < 3;) {
            const std::int32_t n = TApiReadRecord(puffer.satz());
            if (n <= 0) {
                ++leer;
                continue;
            }
            leer = 0;
            Gelesen g;
            g.nachricht = TApiGetMessageType(puffer.satz());
            g.typ = TApiGetSecurityType(puffer.satz());
            g.markt = TApiGetExchangeId(puffer.satz());
            g.symbol = puffer.symbol();
            g.satz.assign(puffer.bytes.begin(), puffer.bytes.begin() + n);
            v.push_back(std::move(g));
        }
    }
    std::vector<Gelesen> liesAlles() {
        std::vector<Gelesen> v;
        liesAlles(v);
        return v;
    }

    // The messages of one kind a client sent.
    std::vector<sim::Eingang> eingaenge(std::uint16_t art) const {
        std::vector<sim::Eingang> v;
        for (const auto& e : sim->eingaenge())
            if (e.art == art) v.push_back(e);
        return v;
    }
    bool kommandoGesehen(const std::string& text) const {
        const auto& k = sim->kommandos();
        return std::find(k.begin(), k.end(), text) != k.end();
    }

    static std::string lies(const std::string& pfad) {
        std::ifstream f(pfad, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    vqx::test::TempOrdner ordner_;
    std::filesystem::path alterOrdner_;
    Stellbareuhr uhr;
    std::unique_ptr<sim::SimVodidaz> sim;
    Satzpuffer puffer{16384};
};

}  // namespace vqx::feedlink::test
