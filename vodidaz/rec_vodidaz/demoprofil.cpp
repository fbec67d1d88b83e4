// rec_vodidaz_demoprofil: prepares an unattended first start of rec_vodidaz
// for the run command. Only what is missing is set, so a user's own choices
// stay: the simulated server's login ("demo") with its password kept through
// the program's own saver, its address and port (the port at every run, so
// the prepared profile follows VQX_SIM_VODIDAZ_PORT), market depth on, sample
// titles of the simulated server as "Vodidaz_Titel.Dat" (when the program
// folder holds no title list; some with bid and ask, one with depth), the
// start hint and the task-bar question answered.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "feedlink/sim/universum.h"
#include "platform/dateien.h"
#include "platform/registry.h"
#include "vodidaz/modul.h"
#include "vodidaz/optionen.h"

using namespace vqx;
using namespace vqx::vodidaz;
namespace M = vqx::vodidaz::VodidazModul;

namespace {

void vodidazSetzeWennLeer(const std::string& app, const char* sektion, const char* schluessel,
                          const std::string& wert) {
    if (registry::lese(app, sektion, schluessel, "").empty())
        registry::schreibe(app, sektion, schluessel, wert);
}

struct VodidazBeispiel {
    const char* symbol;
    bool bidAsk;
    bool tiefe;
    const char* katalog;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    M::Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    const char* portUmgebung = std::getenv("VQX_SIM_VODIDAZ_PORT");
    const std::string port = portUmgebung && *portUmgebung ? portUmgebung : M::VorgabePort;

    vodidazSetzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    vodidazSetzeWennLeer(M::AppName, "Hauptfenster", "Taskbar", "1");
    vodidazSetzeWennLeer(M::AppName, "Optionen", "Markttiefe", "1");
    M::FuelleMarkttabelle();
    M::FuelleWertpapiertypen();
    try {
        M::LeseVerbindungswerte();
        if (M::LoginName.empty()) {
            // The simulated server's login, kept as the options dialog keeps it.
            M::Optionseingaben e = M::EingabenAusSpeicher();
            e.txtIPAdresse[0] = "127.0.0.1";
            e.txtPort = port;
            e.txtLoginName = "demo";
            e.txtPasswort = "demo";
            e.optPasswortSpeichern = true;
            M::UebernimmOptionen(e);
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "Die Verbindungsangaben in %s.ini sind nicht lesbar.\n",
                     M::AppName.c_str());
        return 1;
    }
    M::Schreibe("Vodidaz", "Port", port);

    if (!dateiExistiert(M::TitellistenPfad())) {
        const VodidazBeispiel beispiele[] = {
            {"SAP.xe", true, true, "Aktien Xetra"},  {"BAYN.xe", true, false, "Aktien Xetra"},
            {"SIE.xe", false, false, "Aktien Xetra"}, {"DAX.ix", false, false, "Indizes"},
            {"IBM.ny", true, false, "Aktien NYSE"},   {"EURUSDCOMP.fx", false, false, "Devisen"},
        };
        for (const VodidazBeispiel& b : beispiele) {
            const feedlink::sim::Wertpapier* w = feedlink::sim::findeWertpapier(b.symbol);
            if (!w) continue;
            auto t = std::make_shared<clTitelobjekt>();
            t->Symbol = w->symbol;
            t->FullName = w->name;
            t->TypNr = w->typ;
            t->BörsenplatzNr = w->markt;
            if (const std::string* n = M::Marktnamen.finde(w->markt)) t->Börsenplatz = *n;
            if (const std::string* n = M::Wertpapiertypnamen.finde(w->typ)) t->Typ = *n;
            t->Katalog = b.katalog;
            t->BidAsk = b.bidAsk;
            t->UseMarkttiefe = b.tiefe;
            t->Aktiv(true);
            t->ErzeugeID();
            M::Titel.fuegeAn(t->ID, t);
        }
        M::SpeichereTitelliste();
        if (dateiExistiert(M::TitellistenPfad()))
            std::printf("Beispieltitel angelegt: %s\n", M::TitellistenPfad().c_str());
    }
    return dateiExistiert(M::TitellistenPfad()) ? 0 : 1;
}
