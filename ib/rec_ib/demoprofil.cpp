// rec_ib_demoprofil: prepares an unattended first start of rec_ib, for the
// README's run command. Only what is missing is set, so a user's own choices
// stay: the sample titles (when the program folder holds no title list; the
// TICK index with its negative readings), the start hint and the task-bar
// question answered. The TWS port is the one
// exception: it always becomes the port the simulated TWS of the run command
// listens on (VQX_SIM_TWS_PORT, default 7496), or rec_ib would look for it
// elsewhere. Uses the program folder and settings area rec_ib uses.
#include <QCoreApplication>
#include <cstdio>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/kern/optionen.h"
#include "platform/dateien.h"
#include "platform/text.h"
#include "platform/zahlen.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {
void setzeWennLeer(const std::string& app, const std::string& sektion,
                   const std::string& schluessel, const std::string& wert) {
    if (LeseRegistry(app, sektion, schluessel, "").empty())
        SchreibeRegistry(app, sektion, schluessel, wert);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    setzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    int port = 7496;
    if (!leseUmgebungszahl("VQX_SIM_TWS_PORT", port) || port < 1 || port > 65535) port = 7496;
    LeseLokalSettings();  // the store rec_ib reads its port from
    if (LeseEinstellung(AppName, "IBConnect", "IBPort", "") != std::to_string(port)) {
        SchreibeEinstellung(AppName, "IBConnect", "IBPort", std::to_string(port));
        std::printf("TWS-Port für rec_ib: %d (simtws)\n", port);
    }
    setzeWennLeer(AppName, "Hauptfenster", "Taskbar", "1");
    if (!dateiExistiert(TitellistenPfad())) {
        FuegeBeispieltitelHinzu(true, true, true, true);
        // The NYSE TICK index swings around zero: its readings below zero
        // are the half worth seeing.
        for (const auto& t : Titelsammlung.reihe())
            if (gleichOhneFall(t->Symbol, "Tick-Nyse")) t->NegativeWerteErlaubt = true;
        SpeichereTitelliste();
        std::printf("Beispieltitel angelegt: %s (%zu Titel)\n", TitellistenPfad().c_str(),
                    Titelsammlung.Count());
    }
    return dateiExistiert(TitellistenPfad()) ? 0 : 1;
}
