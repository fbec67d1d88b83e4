#pragma once
// rec_ib's program-wide state as a fresh start has it, in a test's own
// folder: the feed's and the back-fill's tests begin from here.
#include <deque>
#include <filesystem>
#include <string>
#include <utility>

#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/feed/ibzustand.h"
#include "platform/testhilfe.h"

namespace vqx::test {

// The main window's status list, as rows of text and bold flag.
struct Statuszeilen : StatusListe {
    std::deque<std::pair<std::string, bool>> zeilen;
    int Zeilenzahl() const override { return static_cast<int>(zeilen.size()); }
    void EntferneErsteZeile() override { zeilen.pop_front(); }
    void FuegeZeileAn(const std::string&, const std::string& text, bool fett) override {
        zeilen.emplace_back(text, fett);
    }
    int anzahl(const std::string& text) const {
        int n = 0;
        for (const auto& z : zeilen) n += z.first == text;
        return n;
    }
    bool enthaelt(const std::string& text) const { return anzahl(text) > 0; }
    bool fett(const std::string& text) const {
        for (const auto& z : zeilen)
            if (z.first == text) return z.second;
        return false;
    }
};

inline void frischesProgramm(const TempOrdner& tmp, StatusListe* status) {
    IBModul::Programmordner = tmp.ordner();
    IBModul::Datenordner = tmp / "RealtimeData/";
    std::filesystem::create_directory(tmp / "RealtimeData");
    IBModul::Optionen = {};
    IBModul::Optionen.IBPort = 7496;
    IBModul::SetzeZustandZurueck();
    IBModul::DialogOffen = false;
    IBModul::Titelsammlung.leere();
    IBModul::Katalogsammlung.leere();
    IBModul::Titelzaehler = 0;
    IBModul::Anbindung = {};
    IBModul::Protokoll().setzeListe(status);
}

}  // namespace vqx::test
