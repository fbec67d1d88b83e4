// rec_dave_demoprofil: prepares an unattended first start of rec_dave for the
// run command. Only what is missing is set, so a user's own choices stay: the
// sample titles as "Dave_Titel.Dat" (when the program folder holds no title
// list), the start hint and the task-bar question answered. The port is the
// one exception: it always becomes the port simsino of the run command
// listens on (VQX_SIM_SINO_PORT, default 40411), or rec_dave would look for
// it where an earlier run put it.
#include <QCoreApplication>
#include <cstdio>

#include "core/titelliste.h"
#include "dave/modul.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/registry.h"
#include "platform/zahlen.h"

using namespace vqx;
using namespace vqx::dave;
namespace M = vqx::dave::DaveModul;

namespace {

void setzeWennLeer(const std::string& app, const char* sektion, const char* schluessel,
                   const std::string& wert) {
    if (registry::lese(app, sektion, schluessel, "").empty())
        registry::schreibe(app, sektion, schluessel, wert);
}

std::shared_ptr<clTitelobjekt> titel(const char* symbol, const char* boerse, const char* name,
                                     const char* katalog) {
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = symbol;
    t->Börsenplatz = boerse;
    t->TitelName = name;
    t->Katalog = katalog;
    t->id = clTitelobjekt::Schluessel(symbol, boerse);
    t->setzeAktiv(true);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    M::Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    setzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    setzeWennLeer(M::AppName, "Hauptfenster", "Taskbar", "1");
    int port = 40411;
    if (!leseUmgebungszahl("VQX_SIM_SINO_PORT", port) || port < 1 || port > 65535) port = 40411;
    if (registry::lese(M::AppName, "DaveConnect", "DavePort", "") != std::to_string(port)) {
        registry::schreibe(M::AppName, "DaveConnect", "DavePort", std::to_string(port));
        std::printf("Port von simsino für rec_dave: %d\n", port);
    }
    if (!dateiExistiert(M::TitellistenPfad())) {
        try {
            Titelsammlung_t beispiele;
            beispiele.fuegeAn(titel("SAP", "ETR", "SAP SE", "Aktien"));
            beispiele.fuegeAn(titel("BAS", "ETR", "BASF SE", "Aktien"));
            auto devisen = titel("EURUSD", "FOREX", "Euro / US-Dollar", "Devisen");
            devisen->BidAsk = true;
            beispiele.fuegeAn(devisen);
            auto future = titel("FDAX", "EUREX", "DAX-Future", "Futures");
            future->UseMarkttiefe = true;
            beispiele.fuegeAn(future);
            titellistendatei::schreibe(M::TitellistenPfad(), M::TitellistenKennung,
                                       titellistendatei::alsListe(beispiele));
            std::printf("Beispieltitel angelegt: %s (%zu Titel)\n", M::TitellistenPfad().c_str(),
                        beispiele.Count());
        } catch (const Laufzeitfehler& f) {
            std::fprintf(stderr, "%s\n", f.beschreibung().c_str());
        }
    }
    return dateiExistiert(M::TitellistenPfad()) ? 0 : 1;
}
