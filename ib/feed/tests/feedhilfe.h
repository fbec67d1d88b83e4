#pragma once
// A connected main-window logic over a simulated TWS, a settable clock and a
// private program folder, for the feed tests.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>

#include "core/dateinamen.h"
#include "core/einstellungen/optionen.h"
#include "core/programm.h"
#include "core/statusprotokoll.h"
#include "core/titelliste.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "ib/feed/tests/programmzustand.h"
#include "ib/tws/simtws.h"
#include "ib/tws/stilletws.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

namespace vqx::test {

struct Ansicht : IB_HauptfensterAnsicht {
    struct Eintrag {
        std::int32_t id, kursart;
        float kurs, vol;
        bool nichtSpeichern;
    };
    std::vector<Eintrag> monitor;
    bool warnung = false;
    std::string warnungstext;
    int entladen = 0, signale = 0, nachVorn = 0, atomzeit = 0;

    void Protokolleintrag(clTitelobjekt& t, std::int32_t k, float kurs, float vol, bool n) override {
        monitor.push_back({t.id, k, kurs, vol, n});
    }
    bool OfflineWarnungSichtbar() const override { return warnung; }
    void ZeigeOfflineWarnung(const std::string& text) override {
        warnung = true;
        if (!text.empty()) warnungstext = text;
    }
    void VersteckeOfflineWarnung() override { warnung = false; }
    void HoleNachVorn() override { ++nachVorn; }
    void Signalton() override { ++signale; }
    void AtomZeitAbfrage() override { ++atomzeit; }
    void Entlade() override { ++entladen; }
};


// Advances the clock by 100 ms whenever the code lets events run, and pumps
// the simulated TWS.
struct Pumpe : Ereignisschleife {
    StellbareUhr& uhr;
    std::shared_ptr<tws::SimTwsServer> server;
    Pumpe(StellbareUhr& u, std::shared_ptr<tws::SimTwsServer> s) : uhr(u), server(std::move(s)) {}
    void einmal() override {
        uhr.vorstellen(std::chrono::milliseconds(100));
        server->takt();
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds h) override {
        auto ende = uhr.monoton() + h;
        while (!b() && uhr.monoton() < ende) einmal();
        return b();
    }
};

// A TWS control that only writes down what it was asked, with the time.
struct AufzeichnendeTws : tws::StilleTws {
    struct Aufruf {
        std::string was;
        int id;
        std::string text;
        double zeit;
    };
    std::vector<Aufruf>* aufrufe;
    explicit AufzeichnendeTws(std::vector<Aufruf>* a) : aufrufe(a) {}
    void merke(const std::string& was, int id, const std::string& text = {}) {
        aufrufe->push_back({was, id, text, sekundenSeitMitternacht()});
    }
    void reqCurrentTime() override { merke("reqCurrentTime", 0); }
    void reqMktData(int id, const std::string&, const std::string&, const std::string&, double,
                    const std::string&, const std::string&, const std::string& exchange,
                    const std::string& primary, const std::string&, const std::string&, bool, bool,
                    const tws::TwsTagList&) override {
        merke("reqMktData", id, exchange + "|" + primary);
    }
    void reqMktDepth(int id, const std::string&, const std::string&, const std::string&, double,
                     const std::string&, const std::string&, const std::string&, const std::string&,
                     int, bool, const tws::TwsTagList&) override {
        merke("reqMktDepth", id);
    }
    void cancelMktData(int id) override { merke("cancelMktData", id); }
    void cancelMktDepth(int id, bool) override { merke("cancelMktDepth", id); }
    void reqAccountUpdates(bool, const std::string& name) override { merke("reqAccountUpdates", 0, name); }
};

class FeedTest : public ::testing::Test {
protected:
    // Tuesday, 15 December 2026, 12:00:00.
    FeedTest()
        : uhr(oleDatum(2026, 12, 15) + oleZeit(12, 0, 0)),
          uhrEinsetzen(uhr),
          server(std::make_shared<tws::SimTwsServer>(einstellungen())),
          pumpe(uhr, server),
          pumpeEinsetzen(pumpe) {
        frischesProgramm(tmp, &status);
        IBModul::Optionen.IBLoginID = 12345;
        tws::setzeTwsFabrik([this] { return std::make_unique<tws::SimTws>(server); });
        logik.Lade();
    }
    ~FeedTest() override {
        IBModul::Protokoll().setzeListe(nullptr);
        tws::setzeTwsFabrik({});
        IBModul::Titelsammlung.leere();
        IBModul::Katalogsammlung.leere();
        IBModul::StarteAutoDatenpflege = {};
        IBModul::Programmordner.clear();
        IBModul::Datenordner.clear();
    }

    static tws::SimTwsEinstellungen einstellungen() {
        tws::SimTwsEinstellungen e;
        e.groessenEcho = false;
        return e;
    }

    void verbinde() {
        IBModul::VerbindeMitTWS();
        pumpe.einmal();
    }

    std::shared_ptr<clTitelobjekt> titel(const std::string& symbol, bool bidAsk = true) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = symbol;
        t->Börsenplatz = "SMART";
        t->Typ = "STK";
        t->Währung = "USD";
        t->Katalog = "Aktien";
        t->BidAsk = bidAsk;
        t->setzeAktiv(true);
        IBModul::RegistriereTitel(t);
        return t;
    }

    std::string datei(clTitelobjekt& t, std::int32_t k) {
        return IBModul::ErmittleTitelordner(t) + IBModul::ErmittleDateiname(t, k);
    }

    void vor(int ms) { uhr.vorstellen(std::chrono::milliseconds(ms)); }

    // Replaces the simulated TWS by a recording one (a new main-window logic).
    IB_HauptfensterLogik& mitAufzeichnung() {
        tws::setzeTwsFabrik([this] { return std::make_unique<AufzeichnendeTws>(&aufrufe); });
        aufzeichnend = std::make_unique<IB_HauptfensterLogik>(ansicht);
        aufzeichnend->Lade();
        IBModul::VerbindeMitTWS();
        return *aufzeichnend;
    }
    std::vector<AufzeichnendeTws::Aufruf> nur(const std::string& was) const {
        std::vector<AufzeichnendeTws::Aufruf> r;
        for (const auto& a : aufrufe)
            if (a.was == was) r.push_back(a);
        return r;
    }

    TempOrdner tmp;
    StellbareUhr uhr;
    UhrEinsetzen uhrEinsetzen;
    std::shared_ptr<tws::SimTwsServer> server;
    Pumpe pumpe;
    EreignisschleifeEinsetzen pumpeEinsetzen;
    Beantworter antworten;
    Statuszeilen status;
    Ansicht ansicht;
    IB_HauptfensterLogik logik{ansicht};
    std::vector<AufzeichnendeTws::Aufruf> aufrufe;
    std::unique_ptr<IB_HauptfensterLogik> aufzeichnend;
};

// One record as it stands in a file.
inline std::string satzBytes(double zeit, float kurs, float vol) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &zeit, 8);
    std::memcpy(s.data() + 8, &kurs, 4);
    std::memcpy(s.data() + 12, &vol, 4);
    return s;
}

}  // namespace vqx::test
