/*
 * Gives each test a fresh module state and a session without a network. The fixture's constructor
 * resets the module, fills its tables, points its folders at the temporary directory, then
 * installs KommandoFern and logs in. A test then registers titles with titel(), turns raw blocks
 * into records with dekodiere(), and reads back what was recorded through tickpfad() and saetze().
 * The destructor shuts the session down before it resets feedlink and the module, as that state is
 * global and would reach the next test.
 */
#pragma once
// For rec_vodidaz's tests: a private program and data folder, a settable
// clock, an answerer for messages, and an open feedlink session whose server
// side is a fake that keeps the commands the program sent; records are
// built with feedlink's encoder and decoded by feedlink as the read loop
// gets them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "feedlink/feedlink.h"
#include "feedlink/kodierer.h"
#include "feedlink/sitzung.h"
#include "feedlink/transport.h"
#include "platform/dateien.h"
#include "platform/testgeheimnisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"
#include "vodidaz/datensatz.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz::test {

namespace M = VodidazModul;
using feedlink::Bytes;

// A scripted server end: logins answered per address (the addresses tried
// and their ports kept), the text commands kept, queued blocks handed out.
struct SkriptServer {
    std::set<std::string> erreichbar;
    std::vector<std::string> versuche;
    std::vector<std::int32_t> ports;
    std::vector<std::string> kommandos;
    std::deque<Bytes> bloecke;
};

class SkriptFern final : public feedlink::Fernverbindung {
  public:
    // Only a reference is kept, so the SkriptServer must outlive this object; the test can go on
    // reading it after feedlink has taken ownership of the transport.
    explicit SkriptFern(SkriptServer& s) : s_(s) {}
    // The attempt is noted before the answer is known, so refused addresses appear in versuche
    // too. An empty erreichbar refuses every login.
    bool anmelden(const char*, const char*, const char* adresse, std::int32_t port) override {
        s_.versuche.emplace_back(adresse);
        s_.ports.push_back(port);
        return s_.erreichbar.count(adresse) > 0;
    }
    void schliesse() override {}
    const char* letzterFehler() const override { return ""; }
    int sende(const std::uint8_t* b, std::size_t n) override {
        // Text starts behind the three lead bytes. strnlen stops at n - 3, so a block without a
        // closing zero is not read past its end: of 8 bytes at most 5 become text.
        if (n > 3 && b[0] == 0xFF && b[1] == 0xFA && b[2] == 0x08) {
            std::string k(reinterpret_cast<const char*>(b + 3), strnlen(reinterpret_cast<const char*>(b + 3), n - 3));
            // These commands are left out, so a test compares only the others.
            if (!k.starts_with("qsinternal/")) s_.kommandos.push_back(std::move(k));
        }
        return 1;
    }
    // Hands out one queued block per call and 0 once the queue is empty. The block leaves the
    // queue whole, so queue none longer than the reader's capacity.
    long empfange(std::uint8_t* ziel, std::size_t kapazitaet) override {
        if (s_.bloecke.empty()) return 0;
        const Bytes b = std::move(s_.bloecke.front());
        s_.bloecke.pop_front();
        const std::size_t n = std::min(b.size(), kapazitaet);
        std::copy_n(b.begin(), n, ziel);
        return static_cast<long>(n);
    }

  private:
    SkriptServer& s_;
};

// The server's end of the remote session: takes every block, keeps the
// text commands.
class KommandoFern final : public feedlink::Fernverbindung {
  public:
    explicit KommandoFern(std::vector<std::string>& kommandos) : kommandos_(kommandos) {}
    bool anmelden(const char*, const char*, const char*, std::int32_t) override { return true; }
    void schliesse() override {}
    const char* letzterFehler() const override { return ""; }
    int sende(const std::uint8_t* b, std::size_t n) override {
        // Commands starting with qsinternal/ are kept here too, unlike in SkriptFern.
        if (n > 3 && b[0] == 0xFF && b[1] == 0xFA && b[2] == 0x08)
            kommandos_.emplace_back(reinterpret_cast<const char*>(b + 3));
        return 1;
    }
    long empfange(std::uint8_t*, std::size_t) override { return 0; }

  private:
    std::vector<std::string>& kommandos_;
};

using VodidazKeyring = vqx::test::Testkeyring;

class VodidazTest : public ::testing::Test {
  protected:
    VodidazTest() : uhr(oleDatum(2026, 3, 2) + oleZeit(10, 0, 0)), uhrEinsetzen(uhr) {
        M::NeuerLauf();
        M::FuelleMarkttabelle();
        M::FuelleWertpapiertypen();
        M::Programmordner = ordner.ordner();
        M::Datenordner = ordner.ordner() + "RealtimeData/";
        std::filesystem::create_directories(M::Datenordner);
        feedlink::setzeZurueck();
        // The fake has to be in place before SApiInitialize, which opens the session through it.
        feedlink::setzeFernverbindung(std::make_unique<KommandoFern>(kommandos));
        EXPECT_EQ(SApiInitialize("demo", "demo", "127.0.0.1", 18247, M::Satzgroesse), 1);
        // Drops what the login itself sent, so a test sees only its own commands.
        kommandos.clear();
    }
    ~VodidazTest() override {
        SApiShutDown();
        feedlink::setzeZurueck();
        M::NeuerLauf();
    }

    // The record of a raw block in the read loop's buffer.
    Datensatz dekodiere(const Bytes& block) {
        // The buffer is shared by all calls; zeroing it keeps bytes of a longer earlier record
        // from showing behind a shorter one.
        puffer.fill(0);
        const std::int32_t n =
            TApiConvertRecord(reinterpret_cast<TApiRecord*>(puffer.data()), block.data(),
                              static_cast<std::int32_t>(block.size()));
        EXPECT_GT(n, 0);
        return Datensatz(puffer.data(), puffer.size());
    }

    // typ and markt must be in the tables the constructor filled, as the lookups are dereferenced
    // unchecked. Dateiname stays empty, so the first use builds it from symbol, market and type.
    std::shared_ptr<clTitelobjekt> titel(const std::string& symbol, std::int32_t typ,
                                         std::int32_t markt, bool aktiv = true) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = symbol;
        t->TypNr = typ;
        t->BörsenplatzNr = markt;
        t->Börsenplatz = *M::Marktnamen.finde(markt);
        t->Typ = *M::Wertpapiertypnamen.finde(typ);
        t->Katalog = "Test";
        t->Aktiv(aktiv);
        t->ErzeugeID();
        M::Titel.fuegeAn(t->ID, t);
        return t;
    }

    // Asking for the path also fixes the title's Dateiname; a later change of Symbol no longer
    // moves the file.
    std::string tickpfad(clTitelobjekt& t, std::int32_t kursart) {
        return M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, kursart);
    }

    std::vector<Tickdatensatz> saetze(const std::string& pfad) {
        std::vector<Tickdatensatz> s;
        const auto inhalt = leseDatei(pfad).value_or("");
        // Starts behind the header and takes whole records only: two and a half records give two,
        // a missing file none.
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt.size(); p += SatzLaenge)
            s.push_back(
                Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt.data() + p)));
        return s;
    }

    vqx::test::TempOrdner ordner;
    vqx::test::Beantworter antworten;
    // Must stand before uhrEinsetzen, which is built from it; members are constructed in
    // declaration order.
    StellbareUhr uhr;
    UhrEinsetzen uhrEinsetzen;
    std::vector<std::string> kommandos;
    std::array<std::uint8_t, M::Satzgroesse + 1> puffer{};
};

}  // namespace vqx::vodidaz::test
