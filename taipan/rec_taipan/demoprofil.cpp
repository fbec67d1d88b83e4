// rec_taipan_demoprofil: prepares an unattended first start of rec_taipan for
// the run command. Only what is missing is set, so a user's own choices stay:
// the sample titles as "DIVO_Titel.Dat" (when the program folder holds no
// title list, added today), the start hint and the task-bar question answered.
#include <QCoreApplication>
#include <cstdio>

#include "core/titelliste.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "platform/registry.h"
#include "taipan/modul.h"
#include "taipan/vorlage.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {
void setzeWennLeer(const char* app, const char* sektion, const char* schluessel, const char* wert) {
    if (registry::lese(app, sektion, schluessel, "").empty()) registry::schreibe(app, sektion, schluessel, wert);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    setzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    setzeWennLeer(AppName, "Hauptfenster", "Taskbar", "1");
    if (!dateiExistiert(TitellistenPfad())) {
        try {
            taipan::SimTaiPan server(simfeed::MarktEinstellungen{});
            titellistendatei::schreibe(TitellistenPfad(), TitellistenKennung, Beispieltitel(server.universum(), oleJetzt()));
            std::printf("Beispieltitel angelegt: %s (%zu Titel)\n", TitellistenPfad().c_str(),
                        server.universum().titel.size());
        } catch (const Laufzeitfehler& f) {
            std::fprintf(stderr, "%s\n", f.beschreibung().c_str());
        }
    }
    return dateiExistiert(TitellistenPfad()) ? 0 : 1;
}
