#pragma once
// rec_ib's program-wide state as a fresh start has it, in a test's own
// folder: the feed's and the back-fill's tests begin from here.
#include <filesystem>

#include "core/einstellungen/optionen.h"
#include "core/programm.h"
#include "core/statusprotokoll.h"
#include "core/titelliste.h"
#include "ib/feed/ibzustand.h"
#include "platform/testhilfe.h"

namespace vqx::test {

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
