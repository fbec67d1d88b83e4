// rec_zazuvur_demoprofil: prepares an unattended first start of rec_zazuvur
// for the run command. Only what is missing is set, so a user's own choices
// stay: sample titles of the simulated API as "Zazuvur_Titel.Dat" (when the
// program folder holds no title list), saved through the program's own saver;
// the start hint and the task-bar question answered; the back-fill of the
// day's trades at every start switched on, so a restart closes the gap.
#include <QCoreApplication>
#include <cstdio>

#include "platform/dateien.h"
#include "platform/registry.h"
#include "zazuvur/api/simzazuvur.h"
#include "zazuvur/modul.h"
#include "zazuvur/titel/titelauswahl.h"

using namespace vqx;
using namespace vqx::zazuvur;
namespace M = vqx::zazuvur::ZazuvurModul;

namespace {

void setzeWennLeer(const std::string& app, const char* sektion, const char* schluessel,
                   const std::string& wert) {
    if (registry::lese(app, sektion, schluessel, "").empty())
        registry::schreibe(app, sektion, schluessel, wert);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    M::Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    setzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    setzeWennLeer(M::AppName, "Hauptfenster", "Taskbar", "1");
    setzeWennLeer(M::AppName, "Optionen", "AutoDatenpflege", "1");
    if (!dateiExistiert(M::TitellistenPfad())) {
        // The first members of two indices, as the title selection makes
        // them (in its folders, "Dax 30"); some with bid and ask.
        const auto universum = api::sim::SimUniversum::standard();
        int n = 0;
        for (const auto& index : universum.indizes) {
            if (index.name != "Dax30" && index.name != "EuroStoxx50") continue;
            for (std::size_t i = 0; i < 4 && i < index.mitglieder.size(); ++i, ++n) {
                const api::Instrument& m = index.mitglieder[index.mitglieder.size() - 1 - i];
                const api::sim::SimInstrument* info = universum.finde(m.Id);
                const std::string name = info ? info->Name : m.Id;
                M::Titeldefinitionen.fuegeAn(
                    "K" + m.Id + "@" + m.TradingPlace,
                    M::NeuerTitelDef(m.Id, m.Id, name, titelauswahl::Indexordner(index.name),
                                     m.TradingPlace, true, n % 2 == 0, true));
            }
        }
        M::SpeichereTitelliste();
        if (dateiExistiert(M::TitellistenPfad()))
            std::printf("Beispieltitel angelegt: %s (%zu Titel)\n", M::TitellistenPfad().c_str(),
                        M::Titeldefinitionen.Count());
    }
    return dateiExistiert(M::TitellistenPfad()) ? 0 : 1;
}
