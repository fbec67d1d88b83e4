#pragma once
// A private program folder, a clean program-wide state and titles for the
// main-window tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/kern/titelobjekt.h"
#include "ib/feed/ibzustand.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx::test {

class Umgebung {
public:
    Umgebung() {
        IBModul::Programmordner = ordner_.ordner();
        IBModul::Datenordner = ordner_.ordner() + "RealtimeData/";
        std::filesystem::create_directories(IBModul::Datenordner);
        leere();
    }
    ~Umgebung() {
        leere();
        IBModul::Programmordner.clear();
        IBModul::Datenordner.clear();
    }
    Umgebung(const Umgebung&) = delete;
    Umgebung& operator=(const Umgebung&) = delete;

    const TempOrdner& ordner() const { return ordner_; }

private:
    static void leere() {
        IBModul::Titelsammlung.leere();
        IBModul::Katalogsammlung.leere();
        IBModul::Titelzaehler = 0;
        IBModul::LokalSettings = false;
        IBModul::KFlag = false;
        IBModul::DialogOffen = false;
        IBModul::SetzeZustandZurueck();
    }
    TempOrdner ordner_;
};

// Registers an active title (ids 1, 2, ... in order).
inline std::shared_ptr<clTitelobjekt> neuerTitel(const std::string& symbol, const std::string& boerse = "GLOBEX",
                                                bool aktiv = true, bool bidAsk = false) {
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = symbol;
    t->Börsenplatz = boerse;
    t->Typ = "FUT";
    t->Laufzeit = "202603";
    t->Währung = "USD";
    t->Katalog = "Futures";
    t->BidAsk = bidAsk;
    t->setzeAktiv(aktiv);
    IBModul::RegistriereTitel(t);
    return t;
}

}  // namespace vqx::test
