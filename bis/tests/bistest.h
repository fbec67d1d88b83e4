#pragma once
// What rec_bis's tests share: a fresh module in a temporary program folder
// on a settable clock, titles made the way the title selection makes them,
// and the bytes of tick files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"

namespace vqx::bis::test {

// 2024-03-14 (a Thursday) at the given local time.
inline double tagUm(int h, int m, int s) { return oleDatum(2024, 3, 14) + oleZeit(h, m, s); }

// A fixed sequence of pseudo-random numbers (xorshift).
struct Zufall {
    std::uint64_t z;
    std::uint64_t operator()() {
        z ^= z << 13;
        z ^= z >> 7;
        z ^= z << 17;
        return z;
    }
};

// A transport that takes every message and answers nothing.
struct Sendeprotokoll : BisTransport {
    std::vector<std::string> gesendet;  // whole messages
    std::vector<std::int32_t> slotNummern;
    std::int32_t Oeffnen(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t Schliessen(std::int32_t) override { return 0; }
    std::int32_t Senden(std::int32_t s, const std::uint8_t* d, std::int32_t n) override {
        gesendet.emplace_back(reinterpret_cast<const char*>(d), static_cast<std::size_t>(n));
        slotNummern.push_back(s);
        return n;
    }
    std::int32_t Empfangen(std::int32_t, std::uint8_t*, std::int32_t) override { return 0; }
};

class BisUmgebung : public ::testing::Test {
  protected:
    BisUmgebung() : uhr_(tagUm(10, 0, 0)), einsetzen_(uhr_) {
        BIS_VQXModul::NeuerLauf();
        BIS_VQXModul::Programmordner = ordner_.ordner();
        BIS_VQXModul::Datenordner = ordner_.ordner() + "RealtimeData/";
        ::mkdir(BIS_VQXModul::Datenordner.c_str(), 0755);
        BIS_VQXModul::LegeMarkttiefeFelderAn();
        BIS_VQXModul::Transport = gesendet_;
    }
    ~BisUmgebung() override { BIS_VQXModul::NeuerLauf(); }

    // A title as the title selection makes it (texts for venue and codes).
    std::shared_ptr<clTitelDef> titel(std::int32_t wkn, std::int16_t hp, std::int16_t k1 = 0,
                                      std::int16_t k2 = 0, bool bidAsk = false, bool tiefe = false,
                                      const std::string& name = "Titel",
                                      const std::string& katalog = "Test") {
        auto t = std::make_shared<clTitelDef>();
        t->Name = name;
        t->WKN = std::to_string(wkn);
        t->SymbolNr = Wert::text("SYM");
        t->Handelsplatz = Wert::text(std::to_string(hp));
        t->ExpireDatum = Wert::text(std::to_string(k1));
        t->ExpirePreis = Wert::text(std::to_string(k2));
        t->Katalog = katalog;
        t->BidAsk = bidAsk;
        t->Aktiv(true);
        t->UseMarkttiefe(tiefe);
        t->TitelID = Wert::text(BIS_VQXModul::BildeTitelschluessel(wkn, hp, k1, k2));
        t->WKNID = Wert::text(BIS_VQXModul::BildeTitelkennung(wkn, hp, k1, k2));
        return t;
    }
    std::shared_ptr<clTitelDef> registriere(std::shared_ptr<clTitelDef> t) {
        BIS_VQXModul::Titelsammlung.fuegeAn(t->TitelIDText(), t);
        return t;
    }

    std::string pfad(const clTitelDef& t, std::int32_t kursart) {
        return BIS_VQXModul::ErmittleTitelordner(t) + BIS_VQXModul::ErmittleDateiname(t, kursart);
    }
    // The records of a tick file (empty when there is none).
    static std::vector<Tickdatensatz> saetze(const std::string& datei) {
        std::vector<Tickdatensatz> r;
        auto inhalt = leseDatei(datei);
        if (!inhalt || inhalt->size() < KopfLaenge) return r;
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            r.push_back(
                Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data()) + p));
        return r;
    }
    static Tickdateikopf kopf(const std::string& datei) {
        auto inhalt = leseDatei(datei);
        if (!inhalt) return {};
        return Tickdateikopf::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data()),
                                       inhalt->size());
    }

    std::shared_ptr<Sendeprotokoll> gesendet_ = std::make_shared<Sendeprotokoll>();
    vqx::test::TempOrdner ordner_;
    StellbareUhr uhr_;
    UhrEinsetzen einsetzen_;
    vqx::test::Beantworter antworten_;
};

}  // namespace vqx::bis::test
