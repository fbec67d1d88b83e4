#pragma once
// A connected rec_ib over a TWS that records its requests, and titles with
// tick files, for the title dialogs' tests.
#include <filesystem>
#include <fstream>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/ibtickdatei.h"
#include "core/tickfile/format.h"
#include "ib/feed/tests/feedhilfe.h"
#include "ib/titel/ibtitelbestand.h"
#include "platform/fehler.h"

namespace vqx::test {

// Refuses the subscription of one ticker id, as a TWS call that fails.
struct VerweigerndeTws : AufzeichnendeTws {
    int verweigert;
    VerweigerndeTws(std::vector<Aufruf>* a, int id) : AufzeichnendeTws(a), verweigert(id) {}
    void reqMktData(int id, const std::string& s, const std::string& t, const std::string& l, double b,
                    const std::string& r, const std::string& m, const std::string& e, const std::string& p,
                    const std::string& w, const std::string& x, bool y, bool z, const tws::TwsTagList& g) override {
        if (id == verweigert) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
        AufzeichnendeTws::reqMktData(id, s, t, l, b, r, m, e, p, w, x, y, z, g);
    }
};

class TitelTest : public FeedTest {
protected:
    TitelTest() { mitAufzeichnung(); }

    // Replaces the TWS by one that refuses the subscription of `id`.
    void verweigere(int id) {
        tws::setzeTwsFabrik([this, id] { return std::make_unique<VerweigerndeTws>(&aufrufe, id); });
        aufzeichnend = std::make_unique<IB_HauptfensterLogik>(ansicht);
        aufzeichnend->Lade();
        IBModul::VerbindeMitTWS();
    }

    std::shared_ptr<clTitelobjekt> neu(const std::string& symbol, const std::string& katalog, bool aktiv = true,
                                       bool bidAsk = false, bool tiefe = false) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = symbol;
        t->Börsenplatz = "SMART";
        t->Typ = "STK";
        t->Währung = "USD";
        t->Katalog = katalog;
        t->BidAsk = bidAsk;
        t->UseMarkttiefe = tiefe;
        t->setzeAktiv(aktiv);
        const auto vorher = IBModul::Anbindung;
        IBModul::Anbindung = {};  // registered without subscribing
        IBModul::RegistriereTitel(t);
        IBModul::Anbindung = vorher;
        return t;
    }

    // A tick file of the title and kind: its header and `saetze` records.
    std::string tickdatei(clTitelobjekt& t, std::int32_t kursart, int saetze) {
        Tickdateikopf kopf;
        IBModul::BaueTickdateikopf(kopf, t, kursart);
        const auto k = kopf.alsBytes();
        std::string bytes(reinterpret_cast<const char*>(k.data()), k.size());
        for (int i = 0; i < saetze; ++i) bytes += satzBytes(46000.5 + i, 100.0f + static_cast<float>(i), 1.0f);
        const std::string pfad = datei(t, kursart);
        std::ofstream(pfad, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    static std::string inhalt(const std::string& pfad) {
        std::ifstream ein(pfad, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(ein), {});
    }

    titel::IBTitelbestand bestand;
};

}  // namespace vqx::test
