/*
 * Gives each test a module in a known state and the means to look at what it wrote. SetUp resets
 * the module's global state, points its folders into a temporary directory and plugs in a
 * recording window and the simulated API; TearDown resets the module again. A test adds titles
 * with titel, calls the module's handlers, then reads the files back through saetze and kopf or
 * checks the window's counters. Tests that need a session call meldeAn first.
 */
#pragma once
// For rec_zazuvur's tests: a private program and data folder, a settable
// clock at 13.11.2023 10:00:00, every message answered, the module fresh, and
// the simulated API as the one a session logs in with.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"
#include "zazuvur/api/simzazuvur.h"
#include "zazuvur/modul.h"
#include "zazuvur/sitzung.h"

namespace vqx::zazuvur::zazuvurtest {

namespace M = ZazuvurModul;

// Records what the module asks of the main window.
class Zaehlfenster : public Hauptfensteranzeige {
  public:
    struct Zeile {
        std::string wkn;
        std::int32_t kursart;
        float kurs, volumen;
        double zeit;
    };
    int kurse = 0;
    int titelinfos = 0;
    std::vector<Zeile> zeilen;
    void ZaehleKurs() override { ++kurse; }
    void Protokolleintrag(const Wert& t, std::int32_t k, const std::string&, float kurs,
                          float vol, double zeit) override {
        // The WKN is taken as text at the time of the call, so the line stays readable after the
        // titles are cleared.
        zeilen.push_back({t[titeldef::WKN].alsText(), k, kurs, vol, zeit});
    }
    void TitelInfoAktualisieren() override { ++titelinfos; }
    // The status line's whole texts.
    std::vector<std::string> status;
    void ZeigeStatus(const std::string&, const std::string& einzelheiten) override {
        status.push_back(einzelheiten);
    }
};

class ZazuvurTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first, so that the folders, the API source and the window set below
        // belong to the fresh run.
        M::NeuerLauf();
        M::Programmordner = tmp.ordner();
        // Paths are joined by plain concatenation, so the folder has to end in a slash.
        M::Datenordner = tmp.ordner() + "RealtimeData/";
        std::filesystem::create_directories(M::Datenordner);
        M::ErzeugeApi = [this] { return sim; };
        M::SetzeHauptfenster(&fenster);
    }
    void TearDown() override { M::NeuerLauf(); }

    // A session logged in to the simulation.
    void meldeAn() {
        M::SetzeSitzung(std::make_unique<clZazuvurSession>());
        // On failure ASSERT_TRUE leaves this helper and not the calling test, which runs on.
        ASSERT_TRUE(M::Sitzung()->InitSession());
    }
    // A title in the definitions (Katalog "Aktien", trading place ETR).
    Wert& titel(const std::string& id, const std::string& wkn, bool bidAsk = false,
                bool platzImNamen = true) {
        // The key is "K" plus the contract, K500000@ETR for the id 500000, while the handlers are
        // given 500000@ETR.
        M::Titeldefinitionen.fuegeAn(
            "K" + id + "@ETR",
            M::NeuerTitelDef(id, wkn, "Titel " + wkn, "Aktien", "ETR", true, bidAsk, platzImNamen));
        return *M::Titeldefinitionen.finde("K" + id + "@ETR");
    }
    std::string datei(const std::string& name) const { return M::Datenordner + "Aktien/" + name; }

    // A missing file or one shorter than the header gives an empty list, and an incomplete record
    // at the end is left out.
    static std::vector<Tickdatensatz> saetze(const std::string& pfad) {
        std::vector<Tickdatensatz> r;
        auto d = leseDatei(pfad);
        if (!d || d->size() < KopfLaenge) return r;
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= d->size(); p += SatzLaenge)
            r.push_back(
                Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(d->data() + p)));
        return r;
    }
    static Tickdateikopf kopf(const std::string& pfad) {
        auto d = leseDatei(pfad).value_or("");
        return Tickdateikopf::ausBytes(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
    }

    vqx::test::TempOrdner tmp;
    StellbareUhr uhr{oleDatum(2023, 11, 13) + oleZeit(10, 0, 0)};
    // Declared after uhr because it takes that clock in its constructor; members are destroyed in
    // reverse, so it also goes first.
    UhrEinsetzen uhrEinsetzen{uhr};
    vqx::test::Beantworter antworten;
    std::shared_ptr<api::sim::SimZazuvur> sim = std::make_shared<api::sim::SimZazuvur>(
        simfeed::MarktEinstellungen{});
    Zaehlfenster fenster;
};

}  // namespace vqx::zazuvur::zazuvurtest

namespace M = vqx::zazuvur::ZazuvurModul;
