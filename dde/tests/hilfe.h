#pragma once
// rec_dde's test fixture: a private program and data folder, a clock at
// 05.03.2024 10:00:00, every message answered and kept, a pump that lets Qt's
// events run and moves the clock on (and turns a socket server in this
// thread), the in-process DDE client with a scripted service "Srv", and the
// module fresh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <thread>

#include "dde/link/prozessintern.h"
#include "dde/link/tabellendienst.h"
#include "dde/modul.h"
#include "dde/zeitgeber.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

namespace vqx::dde::test {

class DDEPumpe final : public Ereignisschleife {
public:
    DDEPumpe(StellbareUhr& uhr, std::chrono::milliseconds schritt) : uhr_(uhr), schritt_(schritt) {}
    std::function<void()> jedeRunde;  // a server in this thread
    std::chrono::milliseconds echt{0};  // real time a step of the clock takes (a server that waits for real)
    void einmal() override {
        if (jedeRunde) jedeRunde();
        QCoreApplication::processEvents();
    }
    bool warteBis(const std::function<bool()>& bedingung, std::chrono::milliseconds hoechstens) override {
        const auto ende = uhr_.monoton() + hoechstens;
        for (;;) {
            einmal();
            if (bedingung()) return true;
            if (uhr_.monoton() >= ende) return false;
            uhr_.vorstellen(schritt_);
            if (echt.count() > 0) std::this_thread::sleep_for(echt);
        }
    }

private:
    StellbareUhr& uhr_;
    std::chrono::milliseconds schritt_;
};

class DDETest : public ::testing::Test {
protected:
    DDETest() : uhr(oleDatum(2024, 3, 5) + oleZeit(10, 0, 0)), uhrEinsetzen(uhr), pumpe(uhr, std::chrono::milliseconds(10)),
                pumpeEinsetzen(pumpe) {}

    void SetUp() override {
        Hauptmodul::NeuerLauf();
        Hauptmodul::Programmordner = tmp.ordner();
        Hauptmodul::Datenordner = tmp.ordner() + "RealtimeData/";
        std::filesystem::create_directories(Hauptmodul::Datenordner);
        srv.setze("Kurs", "101,5");
        dde.melde("Srv", srv);
        DDEModul::SetzeDDE(&dde);
        ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
        Hauptmodul::Anzeige.SetzeZeilentext = [this](const std::string& k, int s, const std::string& t) {
            zeilen[k][s] = t;
        };
        Hauptmodul::Anzeige.ZeileZufuegen = [this](const std::string& k, const std::string& n, const std::string& w) {
            zeilen[k][0] = n;
            zeilen[k][1] = w;
            ++zeilenzahl[k];
        };
        Hauptmodul::Anzeige.ZeileEntfernen = [this](const std::string& k) {
            if (--zeilenzahl[k] <= 0) {
                zeilen.erase(k);
                zeilenzahl.erase(k);
            }
        };
        Hauptmodul::Anzeige.LeereListe = [this] {
            zeilen.clear();
            zeilenzahl.clear();
        };
        Hauptmodul::Anzeige.InfoAktualisieren = [this] { ++infos; };
    }
    void TearDown() override { Hauptmodul::NeuerLauf(); }

    // A title on "Srv|Thema!<item>", in the collection and the registry.
    std::shared_ptr<clDDETitelObjekt> titel(const std::string& wkn, const std::string& item = "Kurs",
                                            const std::string& server = "Srv", const std::string& thema = "Thema") {
        auto t = std::make_shared<clDDETitelObjekt>();
        t->TitelName = "Titel " + wkn;
        t->TitelWKN = wkn;
        t->CloseLink = DDELink::aus(server, thema, item);
        Hauptmodul::Titel.fuegeAn(wkn, t);
        Hauptmodul::TitelAnmelden(*t);
        return t;
    }
    // Lets the waiting callbacks come.
    void runde(int n = 3) {
        for (int i = 0; i < n; ++i) pumpe.einmal();
    }
    void vorstellen(std::chrono::milliseconds d) { uhr.vorstellen(d); }
    std::string pfad(const std::string& wkn) const { return Hauptmodul::Datenordner + wkn + ".VQX"; }
    std::vector<std::uint8_t> datei(const std::string& wkn) const {
        auto inhalt = leseDatei(pfad(wkn));
        return inhalt ? std::vector<std::uint8_t>(inhalt->begin(), inhalt->end()) : std::vector<std::uint8_t>{};
    }
    int systemMeldungen(const std::string& teil) const {
        int n = 0;
        for (const auto& f : antworten.fragen)
            if (f.text.find(teil) != std::string::npos) ++n;
        return n;
    }

    vqx::test::TempOrdner tmp;
    StellbareUhr uhr;
    UhrEinsetzen uhrEinsetzen;
    DDEPumpe pumpe;
    EreignisschleifeEinsetzen pumpeEinsetzen;
    vqx::test::Beantworter antworten;
    Tabellendienst srv;
    ProzessinterneDDE dde;
    std::map<std::string, std::map<int, std::string>> zeilen;  // row key -> column -> text
    std::map<std::string, int> zeilenzahl;  // row key -> rows added under it (a list shows each)
    int infos = 0;
};

// The same with the socket client: a private DDE folder, servers turned by
// the pump (`jedeRunde`).
template <class Client>
class DDESocketTest : public DDETest {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", tmp.pfad().c_str(), 1);
        DDETest::SetUp();
        dde.beende(DDEModul::DDEInstanz);
        DDEModul::SetzeDDE(&sockets);
        ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
    }
    void TearDown() override {
        Hauptmodul::NeuerLauf();
        pumpe.jedeRunde = nullptr;
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    Client sockets;
};

}  // namespace vqx::dde::test
