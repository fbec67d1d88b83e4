/*
 * Lets the window logic run without a network, a real window or real waiting. The logic owns a
 * TestSocket, while the test holds the same Zustand through a Sockethand: it reads there what was
 * sent, changes the state and raises the events. TestAnsicht keeps the calls the logic makes on
 * its window, and UhrPumpe turns waiting into steps of the settable clock. DaveTest resets the
 * module's global state before and after each test, so tests do not see each other's titles or
 * paths.
 */
#pragma once
// For rec_dave's tests: a socket the test drives by hand, a window that
// records what the logic asks of it, and a fixture with a private program
// and data folder, a settable clock and an answerer for messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tickfile/format.h"
#include "dave/hauptfensterlogik.h"
#include "dave/modul.h"
#include "dave/sinosocket.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

namespace vqx::dave::test {

// Holds no state of its own; everything lies in the shared Zustand, so a test can still read it
// after the logic has destroyed the socket.
class TestSocket final : public SinoSocket {
  public:
    struct Zustand {
        int state = sockzustand::Geschlossen;
        std::vector<std::string> gesendet;
        std::vector<std::string> protokoll;  // "connect host:port", "close"
        std::string eingang;
        // Not owned, and null until the logic registers; Sockethand then changes the state without
        // raising an event.
        SinoSocketEreignisse* ereignisse = nullptr;
        // State Connect leaves behind (the test moves it on).
        int nachConnect = sockzustand::Verbinden;
    };
    explicit TestSocket(std::shared_ptr<Zustand> z) : z_(std::move(z)) {}

    void setzeEreignisse(SinoSocketEreignisse* e) override { z_->ereignisse = e; }
    int State() const override { return z_->state; }
    // The port is checked before anything is recorded, so 0 or 65536 throws and leaves log and
    // state untouched. Connecting raises no event; the test completes it with
    // Sockethand::verbinde().
    void Connect(const std::string& host, int port) override {
        if (port < 1 || port > 65535)
            throw Laufzeitfehler(sockfehler::UngueltigerWert, "Ungültiger Eigenschaftswert");
        z_->protokoll.push_back("connect " + host + ":" + std::to_string(port));
        z_->state = z_->nachConnect;
    }
    // Throws in any state but Verbunden, so a line sent too early shows up as an error and is not
    // recorded.
    void SendData(std::string_view text) override {
        if (z_->state != sockzustand::Verbunden)
            throw Laufzeitfehler(sockfehler::FalscherZustand,
                                 "Falscher Protokoll- oder Verbindungszustand");
        z_->gesendet.emplace_back(text);
    }
    // Hands over all waiting bytes and empties the buffer; a second call without new data returns
    // an empty string.
    std::string GetData() override { return std::exchange(z_->eingang, {}); }
    // Closing from this side raises no event, in contrast to Sockethand::schliesseVomServer().
    void Close() override {
        z_->protokoll.push_back("close");
        z_->state = sockzustand::Geschlossen;
    }

  private:
    std::shared_ptr<Zustand> z_;
};

// Drives the socket's events as the event loop would.
struct Sockethand {
    std::shared_ptr<TestSocket::Zustand> z = std::make_shared<TestSocket::Zustand>();
    // Each socket made here works on the same Zustand, so a second one continues the lists of the
    // first.
    std::unique_ptr<SinoSocket> neu() { return std::make_unique<TestSocket>(z); }
    void verbinde() {
        // The state changes before the event, since a handler that sends at once would otherwise
        // make SendData throw.
        z->state = sockzustand::Verbunden;
        if (z->ereignisse) z->ereignisse->Verbunden();
    }
    void empfange(const std::string& bytes) {
        // Appended, not replaced: bytes the logic has not fetched yet stay in front of the new
        // ones.
        z->eingang += bytes;
        if (z->ereignisse) z->ereignisse->DatenEingang();
    }
    void schliesseVomServer() {
        // Left at Schliessend, so the state reaches Geschlossen when the logic calls Close().
        z->state = sockzustand::Schliessend;
        if (z->ereignisse) z->ereignisse->Geschlossen();
    }
    std::vector<std::string> gesendet() const { return z->gesendet; }
};

class TestAnsicht : public Dave_HauptfensterAnsicht {
  public:
    struct Eintrag {
        std::string symbol;
        std::int32_t kursart;
        double zeit;
        float kurs, vol;
        bool nichtSpeichern;
    };
    std::vector<Eintrag> eintraege;
    // Read back by OfflineWarnungSichtbar, so the logic sees the effect of its own calls. Hiding
    // the warning leaves `warntext` for the test to read.
    bool warnung = false;
    std::string warntext;
    int nachVorn = 0, toene = 0, entladen = 0;
    bool echo = false;
    std::string titelinfo;

    void Protokolleintrag(const clTitelobjekt& t, std::int32_t k, double zeit, float kurs,
                          float vol, bool nicht) override {
        eintraege.push_back({t.Symbol, k, zeit, kurs, vol, nicht});
    }
    bool OfflineWarnungSichtbar() const override { return warnung; }
    void ZeigeOfflineWarnung(const std::string& text) override {
        warnung = true;
        warntext = text;
    }
    void VersteckeOfflineWarnung() override { warnung = false; }
    void HoleNachVorn() override { ++nachVorn; }
    void Signalton() override { ++toene; }
    void ZeigeTitelInfo(const std::string& text) override { titelinfo = text; }
    void SetzeEchoZeitgeber(bool an) override { echo = an; }
    void Entlade() override { ++entladen; }
};

// Lets Qt's events run and moves the settable clock on by `schritt` per pass,
// so a wait of ten seconds passes in a few milliseconds.
class UhrPumpe final : public Ereignisschleife {
  public:
    UhrPumpe(StellbareUhr& uhr, std::chrono::milliseconds schritt) : uhr_(uhr), schritt_(schritt) {}
    void einmal() override { QCoreApplication::processEvents(); }
    // The condition is tested before the deadline, so it is checked at least once even with a wait
    // of zero. With ten seconds, steps of 100 ms and a condition that stays false, the clock moves
    // 100 times and the 101st check is the last. `schritt` must be positive, or such a wait would
    // not end.
    bool warteBis(const std::function<bool()>& bedingung,
                  std::chrono::milliseconds hoechstens) override {
        const auto ende = uhr_.monoton() + hoechstens;
        for (;;) {
            QCoreApplication::processEvents();
            if (bedingung()) return true;
            if (uhr_.monoton() >= ende) return false;
            uhr_.vorstellen(schritt_);
            ++paesse;
        }
    }
    // Counts the steps of the clock, not the checks, and adds up over several waits.
    int paesse = 0;

  private:
    StellbareUhr& uhr_;
    std::chrono::milliseconds schritt_;
};

// A private program and data folder, a clock at 13.11.2023 10:00:00, every
// message answered, the module fresh.
class DaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DaveModul::NeuerLauf();
        DaveModul::Programmordner = tmp.ordner();
        DaveModul::Datenordner = tmp.ordner() + "RealtimeData/";
        legeOrdnerAn(DaveModul::Datenordner);
    }
    // Runs while the temporary folder and the test clock still exist, as members are destroyed
    // after TearDown.
    void TearDown() override { DaveModul::NeuerLauf(); }

    static void legeOrdnerAn(const std::string& o) { std::filesystem::create_directories(o); }

    // Adds the title to the module's collection and returns the shared object, so a test can
    // change it afterwards, for example its priority, and the module sees the change.
    std::shared_ptr<clTitelobjekt> titel(const std::string& symbol, const std::string& boerse,
                                         bool aktiv = true) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = symbol;
        t->Börsenplatz = boerse;
        t->id = clTitelobjekt::Schluessel(symbol, boerse);
        t->Katalog = "Aktien";
        t->setzeAktiv(aktiv);
        DaveModul::Titelsammlung.fuegeAn(t);
        return t;
    }

    // The status log as text (the file holds Windows-1252).
    std::string log() const { return ausAnsi(leseDatei(DaveModul::Protokollpfad()).value_or("")); }
    static int zaehle(const std::string& text, const std::string& was) {
        int n = 0;
        // Moves on by one character, so overlapping finds count: "aa" occurs twice in "aaa".
        for (auto p = text.find(was); p != std::string::npos; p = text.find(was, p + 1)) ++n;
        return n;
    }
    // The records of a tick file (after its header).
    static std::vector<Tickdatensatz> saetze(const std::string& pfad) {
        std::vector<Tickdatensatz> r;
        auto d = leseDatei(pfad);
        if (!d || d->size() < KopfLaenge) return r;
        // An incomplete record at the end of the file is left out; a missing file or one shorter
        // than the header gives an empty list.
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= d->size(); p += SatzLaenge)
            r.push_back(
                Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(d->data() + p)));
        return r;
    }

    vqx::test::TempOrdner tmp;
    StellbareUhr uhr{oleDatum(2023, 11, 13) + oleZeit(10, 0, 0)};
    // Declared after `uhr`, whose reference it takes, and so destroyed before it. As a member it
    // is in place before SetUp runs.
    UhrEinsetzen uhrEinsetzen{uhr};
    vqx::test::Beantworter antworten;
};

}  // namespace vqx::dave::test
