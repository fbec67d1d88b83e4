#pragma once
// For the tests of rec_vodidaz's title forms: a private program and data
// folder, the tables, an answerer for messages, and a feedlink session
// logged in over loopback to the simulated Vodidaz server in process. The
// server runs whenever the library waits and at every event turn the code
// under test lets run (SimTakt), on a settable clock for both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "feedlink/feedlink.h"
#include "feedlink/sim/simvodidaz.h"
#include "feedlink/sitzung.h"
#include "feedlink/uhr.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"
#include "vodidaz/modul.h"
#include "feedlink/tests/stellbareuhr.h"

namespace vqx::vodidaz::titeltest {

namespace M = VodidazModul;

// An event turn of the code under test: the server sends what is due.
struct TitelSimPumpe final : Ereignisschleife {
    std::function<void()> beiEinmal;
    int einmalZahl = 0;
    void einmal() override {
        ++einmalZahl;
        if (beiEinmal) beiEinmal();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds) override {
        return bedingung();
    }
};

class TitelSimTest : public ::testing::Test {
  protected:
    TitelSimTest() : uhr(oleDatum(2026, 3, 2) + oleZeit(10, 0, 0)), uhrEinsetzen(uhr), pumpeEinsetzen(pumpe) {
        M::NeuerLauf();
        M::FuelleMarkttabelle();
        M::FuelleWertpapiertypen();
        M::Programmordner = ordner.ordner();
        M::Datenordner = ordner.ordner() + "RealtimeData/";
        std::filesystem::create_directories(M::Datenordner);
        M::Protokoll().setzeListe(nullptr);
        feedlink::setzeZurueck();
        feedUhr.pumpe = [this] { SimTakt(); };
        feedlink::setzeUhr(&feedUhr);
        pumpe.beiEinmal = [this] { SimTakt(); };
    }
    ~TitelSimTest() override {
        SApiShutDown();
        feedlink::setzeZurueck();
        sim.reset();
        feedlink::setzeUhr(nullptr);
        M::NeuerLauf();
    }

    // Starts the server and logs in; Verbunden as the start-up leaves it.
    void MeldeAn() {
        feedlink::sim::Einstellungen e;
        e.port = 0;
        e.markt.seed = 11;
        e.markt.rate = 2;
        sim = std::make_unique<feedlink::sim::SimVodidaz>(e);
        ASSERT_TRUE(sim->starte()) << sim->fehler();
        ASSERT_EQ(SApiInitialize("demo", "demo", "127.0.0.1", sim->port(), M::Satzgroesse), 1);
        M::Verbunden = true;
        sim->takt();
    }

    void SimTakt() {
        feedUhr.ms += 1;
        if (sim) sim->takt();
    }

    // The server's list file in the program folder under the name it sends.
    void LegeSymbollisteAb() {
        const std::string inhalt = feedlink::sim::symbollistendatei();
        ASSERT_TRUE(schreibeAtomar(ordner.ordner() + "SATDATA.ini", inhalt));
    }

    // The symbol requests the server got, in order.
    std::vector<std::string> Anfragen(std::string_view anfang) const {
        std::vector<std::string> v;
        if (!sim) return v;
        for (const auto& k : sim->kommandos())
            if (k.starts_with(anfang)) v.push_back(k);
        return v;
    }

    vqx::test::TempOrdner ordner;
    vqx::test::Beantworter antworten;
    StellbareUhr uhr;
    UhrEinsetzen uhrEinsetzen;
    TitelSimPumpe pumpe;
    EreignisschleifeEinsetzen pumpeEinsetzen;
    feedlink::test::Stellbareuhr feedUhr{1'000'000, 1'772'443'000, true};
    std::unique_ptr<feedlink::sim::SimVodidaz> sim;
};

}  // namespace vqx::vodidaz::titeltest
