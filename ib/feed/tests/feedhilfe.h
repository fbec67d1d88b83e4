/*
 * Each FeedTest puts its own clock, event loop and TWS factory in place of the program-wide ones,
 * loads the logic on top of them and takes them out again when it ends. Time moves when a test
 * moves the clock or when Pumpe runs a turn, so waits cost no real time and recorded times can be
 * predicted. Events travel from the simulated TWS through the control into the logic, which writes
 * the price files and calls Ansicht; tests then compare file bytes, counters and status rows. With
 * the socket variant the same events first cross a loopback connection served in the same thread.
 */
#pragma once
// A connected main-window logic over a simulated TWS, a settable clock and a
// private program folder, for the feed tests.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <QCoreApplication>
#include <filesystem>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "ib/feed/tests/programmzustand.h"
#include "core/tickfile/format.h"
#include "ib/tws/simtws.h"
#include "ib/tws/simtwssocket.h"
#include "ib/tws/stilletws.h"
#include "ib/tws/twssocket.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

namespace vqx::test {

// Takes the place of the window: it counts or stores what the logic asks of the view, so a test
// can see how often something was shown without any widget.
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
        // Copies the id out of the title, so the entry stays readable after the title is gone.
        monitor.push_back({t.id, k, kurs, vol, n});
    }
    bool OfflineWarnungSichtbar() const override { return warnung; }
    void ZeigeOfflineWarnung(const std::string& text) override {
        warnung = true;
        // An empty text shows the warning again with the previous wording, as the real window
        // does.
        if (!text.empty()) warnungstext = text;
    }
    void VersteckeOfflineWarnung() override { warnung = false; }
    void HoleNachVorn() override { ++nachVorn; }
    void Signalton() override { ++signale; }
    void AtomZeitAbfrage() override { ++atomzeit; }
    void Entlade() override { ++entladen; }
};


// Advances the clock by 100 ms whenever the code lets events run, and pumps
// the simulated TWS (over the socket: through simtws's server side).
struct Pumpe : Ereignisschleife {
    StellbareUhr& uhr;
    std::shared_ptr<tws::SimTwsServer> server;
    std::function<void()> takt;  // empty: the simulated TWS in this process
    Pumpe(StellbareUhr& u, std::shared_ptr<tws::SimTwsServer> s) : uhr(u), server(std::move(s)) {}
    void einmal() override {
        // The clock moves before the delivery, so whatever arrives in this turn is handled at the
        // new time.
        uhr.vorstellen(std::chrono::milliseconds(100));
        if (takt)
            takt();
        else
            server->takt();
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds h) override {
        // The limit is measured on the settable clock: a limit of one second is used up after
        // about ten turns of 100 ms, however fast they run.
        auto ende = uhr.monoton() + h;
        while (!b() && uhr.monoton() < ende) einmal();
        // Asks once more after the loop, so a condition met in the very last turn still counts as
        // reached.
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
    // Not owned. The list must outlive the control, because every recorded call writes through
    // this pointer.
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
        // Keeps both halves of the exchange field apart, so a test sees how TeileBoersenplatz
        // split it: a plain SMART arrives as "SMART|".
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

// One record as it stands in a file.
inline std::string satzBytes(double zeit, float kurs, float vol) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &zeit, 8);
    std::memcpy(s.data() + 8, &kurs, 4);
    std::memcpy(s.data() + 12, &vol, 4);
    return s;
}

class FeedTest : public ::testing::Test {
protected:
    // Tuesday, 15 December 2026, 12:00:00. Over the socket, rec_ib's socket
    // client talks to simtws's server side, in this thread, on the same
    // simulated TWS (needs a QCoreApplication).
    explicit FeedTest(bool ueberSocket = false)
        : uhr(oleDatum(2026, 12, 15) + oleZeit(12, 0, 0)),
          uhrEinsetzen(uhr),
          server(std::make_shared<tws::SimTwsServer>(einstellungen())),
          pumpe(uhr, server),
          pumpeEinsetzen(pumpe) {
        // Resets the program-wide lists and options before anything loads, so nothing left by an
        // earlier test gets into this one.
        frischesProgramm(tmp, &status);
        IBModul::Optionen.IBLoginID = 12345;
        if (ueberSocket) {
            socketServer = std::make_unique<tws::SimTwsSocketServer>(server);
            // Port 0 lets the system pick a free port; the options take over the chosen one, which
            // VerbindeMitTWS reads later.
            EXPECT_TRUE(socketServer->lausche(0));
            IBModul::Optionen.IBPort = socketServer->port();
            // Client and server share this thread. While the client waits for an answer, Qt's
            // events have to run, or the server side would never get to send it.
            tws::TwsSocketControl::setzeWartehilfe([] { QCoreApplication::processEvents(); });
            tws::setzeTwsFabrik([] { return std::make_unique<tws::TwsSocketControl>(); });
            pumpe.takt = [this] { liefere(); };
        } else {
            tws::setzeTwsFabrik([this] { return std::make_unique<tws::SimTws>(server); });
        }
        // Has to come after the factory is set, because loading is what gives the logic its TWS
        // control.
        logik.Lade();
    }
    // Runs while the members still exist and cuts the program-wide links to them: the log points
    // at status, the factories may hold this fixture, and the back-fill hook may hold a test's
    // local variables by reference.
    ~FeedTest() override {
        tws::TwsSocketControl::setzeWartehilfe({});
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
        // One turn delivers what the connection has brought up, and leaves the clock 100 ms later
        // than before.
        pumpe.einmal();
    }

    // The simulated TWS's side of the main connection.
    tws::SimTws& simSeite() {
        // In this process the control itself is the simulated TWS. The cast holds only as long as
        // the logic got its control from the SimTws factory.
        if (!socketServer) return static_cast<tws::SimTws&>(logik.IBControl());
        // The login may still be on its way; the server knows the connection by its login ID only
        // once it has arrived.
        durchreichen();
        tws::SimTws* s = socketServer->verbindung(IBModul::Optionen.IBLoginID);
        EXPECT_TRUE(s);
        return *s;
    }
    // Delivers what the simulated TWS has for the main connection.
    void liefere() {
        if (!socketServer) return static_cast<tws::SimTws&>(logik.IBControl()).takt();
        durchreichen();  // requests on their way reach the TWS first
        socketServer->takt();
        durchreichen();
    }
    // Lets the bytes on loopback travel both ways (the clock stands still).
    void durchreichen() {
        // A fixed number of rounds instead of a wait: one message may need several rounds, since
        // each side handles its bytes in its own events.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    // A script of events from the TWS: every kind rec_ib records, byte for byte.
    void pruefeEreignisskript() {
        // Files start with a header of 856 bytes, and the records follow. The file must exist and
        // be at least that long, otherwise reading it or cutting it fails.
        auto satzteil = [](const std::string& pfad) { return leseDatei(pfad)->substr(856); };
        auto kopfVon = [](const std::string& pfad) { return leseDatei(pfad)->substr(0, 856); };
        verbinde();
        auto t = titel("AAPL");
        t->UseMarkttiefe = true;
        IBModul::Optionen.KontenDatenAufzeichnen = true;
        // The clock already stands a little past noon after verbinde(), yet the records are
        // expected with the whole second.
        const double zeit = oleDatum(2026, 12, 15) + oleZeit(12, 0, 0);
        simSeite().einreihen([id = t->id](tws::TwsEreignisse& e) {
            e.tickPrice(id, tws::ticktyp::Bid, 99.5, false, false, false);
            // Price and size come as two events and end up in one record, here 99.5 with 300.
            e.tickSize(id, tws::ticktyp::BidSize, 300);
            e.tickPrice(id, tws::ticktyp::Ask, 100.5, false, false, false);
            e.tickSize(id, tws::ticktyp::AskSize, 200);
            e.tickPrice(id, tws::ticktyp::Last, 100.5, false, false, false);
            e.tickSize(id, tws::ticktyp::LastSize, 50);
            // The TWS counts depth rows from 0, the files count levels from 1: row 2 on the ask
            // side lands in AskTiefe(3).
            e.updateMktDepth(id, 2, tws::tiefe::Einfuegen, tws::tiefe::SeiteBrief, 100.75, 400);
            e.updateMktDepth(id, 0, tws::tiefe::Aendern, tws::tiefe::SeiteGeld, 99.25, 100);
            e.updateMktDepth(id, 1, tws::tiefe::Loeschen, tws::tiefe::SeiteGeld, 99.0, 100);
            // Row 12 lies beyond the ten rows asked for and must leave neither a tick nor a
            // monitor entry; the counts of five at the end would show it.
            e.updateMktDepth(id, 12, tws::tiefe::Einfuegen, tws::tiefe::SeiteGeld, 99.0, 100);
            e.updateAccountValue("NetLiquidation", "123456.78", "EUR", "DU123");
            e.updateAccountValue("AccountType", "INDIVIDUAL", "", "DU123");
        });
        liefere();

        using namespace IBModul;
        EXPECT_EQ(satzteil(datei(*t, kursart::Geld)), satzBytes(zeit, 99.5f, 300));
        EXPECT_EQ(satzteil(datei(*t, kursart::Brief)), satzBytes(zeit, 100.5f, 200));
        EXPECT_EQ(satzteil(datei(*t, kursart::Bezahlt)), satzBytes(zeit, 100.5f, 50));
        // At the ask: bought, positive volume.
        EXPECT_EQ(satzteil(datei(*t, kursart::BAVolumen)), satzBytes(zeit, 100.5f, 50));
        EXPECT_EQ(satzteil(datei(*t, kursart::AskTiefe(3))), satzBytes(zeit, 100.75f, 400));
        EXPECT_EQ(satzteil(datei(*t, kursart::BidTiefe(1))), satzBytes(zeit, 99.25f, 100));
        EXPECT_FALSE(dateiExistiert(datei(*t, kursart::BidTiefe(2))));  // the delete row

        // The depth file names its level and the depth feed in its header.
        std::string kopf = kopfVon(datei(*t, kursart::AskTiefe(3)));
        EXPECT_EQ(kopf.substr(38, 22), "AAPL@SMART_STK_USD-ASK");
        EXPECT_EQ(kopf.substr(106, 42), "Datenfeed Interactive Brokers Markttiefe\r\n");
        // The 12 bytes at 674 stay zero in a depth file, while the volume file carries its name
        // there, filled up with blanks.
        EXPECT_EQ(kopf.substr(674, 12), std::string(12, '\0'));
        EXPECT_EQ(kopfVon(datei(*t, kursart::BAVolumen)).substr(674, 12), "BAVolume    ");

        // Account values: pseudo-title in the catalogue "Kontodaten", volume 0.
        clTitelobjekt konto;
        // Built by hand and not registered; it serves only to work out the file's path. The
        // account stands in the exchange field and the currency in the type field.
        konto.Symbol = "NetLiquidation";
        konto.Börsenplatz = "DU123";
        konto.Typ = "EUR";
        konto.Katalog = "Kontodaten";
        EXPECT_EQ(satzteil(datei(konto, kursart::Bezahlt)), satzBytes(zeit, 123456.78f, 0));
        EXPECT_EQ(logik.Kontotitel.size(), 1u);  // the non-numeric value made none

        EXPECT_EQ(logik.AnzahlTicks, 5);  // trade, ask, bid, two depth rows
        EXPECT_EQ(ansicht.monitor.size(), 5u);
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
        // Folder and name are joined as they are, so the folder has to bring its own trailing
        // separator.
        return IBModul::ErmittleTitelordner(t) + IBModul::ErmittleDateiname(t, k);
    }

    void vor(int ms) { uhr.vorstellen(std::chrono::milliseconds(ms)); }

    // Replaces the simulated TWS by a recording one (a new main-window logic).
    IB_HauptfensterLogik& mitAufzeichnung() {
        // Affects controls made from now on. The fixture's first logic keeps the one it has.
        tws::setzeTwsFabrik([this] { return std::make_unique<AufzeichnendeTws>(&aufrufe); });
        aufzeichnend = std::make_unique<IB_HauptfensterLogik>(ansicht);
        aufzeichnend->Lade();
        // Does nothing without a control, so Lade() has to come first. It reaches whichever logic
        // Hauptfenster() returns at that moment.
        IBModul::VerbindeMitTWS();
        return *aufzeichnend;
    }
    std::vector<AufzeichnendeTws::Aufruf> nur(const std::string& was) const {
        std::vector<AufzeichnendeTws::Aufruf> r;
        for (const auto& a : aufrufe)
            if (a.was == was) r.push_back(a);
        return r;
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: the clock comes before the pump that moves it, the view before the logic that calls
    // it, and the call list before the recording logic whose control writes into it.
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
    std::unique_ptr<tws::SimTwsSocketServer> socketServer;
};

}  // namespace vqx::test
