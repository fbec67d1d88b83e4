// rec_ib_demoprofil: prepares an unattended first start of rec_ib, for the
// README's run command. Only what is missing is set, so a user's own choices
// stay: the sample titles (when the program folder holds no title list), the
// TWS port of the simulated TWS, the start hint and the task-bar question
// answered. Uses the program folder and settings area rec_ib uses.
#include <QCoreApplication>
#include <cstdio>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibtitelliste.h"
#include "platform/dateien.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {
void setzeWennLeer(const std::string& app, const std::string& sektion, const std::string& schluessel,
                   const std::string& wert) {
    if (LeseRegistry(app, sektion, schluessel, "").empty()) SchreibeRegistry(app, sektion, schluessel, wert);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    setzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    setzeWennLeer(AppName, "IBConnect", "IBPort", "7496");
    setzeWennLeer(AppName, "Hauptfenster", "Taskbar", "1");
    if (!dateiExistiert(TitellistenPfad())) {
        FuegeBeispieltitelHinzu(true, true, true, true);
        SpeichereTitelliste();
        std::printf("Beispieltitel angelegt: %s (%zu Titel)\n", TitellistenPfad().c_str(),
                    Titelsammlung.Count());
    }
    return dateiExistiert(TitellistenPfad()) ? 0 : 1;
}
