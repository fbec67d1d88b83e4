// rec_dde_demoprofil: prepares an unattended first start of rec_dde for the
// run command. Only what is missing is set, so a user's own choices stay:
// when the program folder holds no "RealtimeDef.Dat", four active titles on
// qbddesim's services (German texts pushed with their trade sizes, a table
// block pushed, English texts requested every second, the TWS-like service's
// ticker id), connected to the simulated services in this process and saved
// through the program's own saver; the start hint and the task-bar question
// answered.
#include <QCoreApplication>
#include <cstdio>

#include "core/einstellungen/einstellungen.h"
#include "core/start.h"
#include "dde/ibassistent.h"
#include "dde/link/prozessintern.h"
#include "dde/modul.h"
#include "platform/dateien.h"
#include "quotebridge/ddesim.h"

using namespace vqx;
using namespace vqx::dde;
namespace H = vqx::dde::Hauptmodul;

namespace {

void demoSetzeWennLeer(const std::string& app, const char* sektion, const char* schluessel, const char* wert) {
    if (IBModul::LeseEinstellung(app, sektion, schluessel, "").empty())
        IBModul::SchreibeEinstellung(app, sektion, schluessel, wert);
}

std::shared_ptr<clDDETitelObjekt> demoTitel(const std::string& wkn, const std::string& name, const DDELink& kurs) {
    auto t = std::make_shared<clDDETitelObjekt>();
    t->TitelWKN = wkn;
    t->TitelName = name;
    t->CloseLink = kurs;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    H::Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    demoSetzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    demoSetzeWennLeer(H::AppName, "Hauptfenster", "Taskbar", "1");
    if (dateiExistiert(H::Titellistenpfad())) return 0;

    H::Datenordner = start::ErmittleDatenordner(H::AppName, H::Programmordner);
    if (!start::LegeDatenordnerAn(H::Datenordner)) {
        std::fprintf(stderr, "Datenordner %s kann nicht angelegt werden\n", H::Datenordner.c_str());
        return 1;
    }
    quotebridge::ddesim::DDESimulator sim;
    ProzessinterneDDE dde;
    for (auto* dienst : sim.dienste()) dde.melde(dienst->name(), *dienst);
    DDEModul::SetzeDDE(&dde);
    if (DDEModul::InitialisiereDDE() != ddeml::DMLERR_NO_ERROR) return 1;

    std::vector<std::shared_ptr<clDDETitelObjekt>> titel;
    auto sap = demoTitel("SAP", "SAP (DDESIM, Push)", DDELink::aus("DDESIM", "SAP", "Kurs"));
    sap->UseVolume = true;
    sap->VolumeLink = DDELink::aus("DDESIM", "SAP", "Stueck");
    titel.push_back(sap);
    titel.push_back(demoTitel("DAX", "DAX (DDESIMXL, XlTable)", DDELink::aus("DDESIMXL", "DAX", "Kurs")));
    auto fx = demoTitel("EURUSD", "EUR/USD (DDESIMEN, Abfrage)", DDELink::aus("DDESIMEN", "EURUSD", "Last"));
    fx->AktualisierungsMethode = 1;
    fx->PrüfIntervall = 1;
    fx->Dezimalzeichen = ".";
    fx->Tausenderzeichen = ",";
    titel.push_back(fx);
    // As the TWS assistant builds it for ticker id 5.
    IBAssistent::Angaben ibm;
    ibm.UserName = "demo";
    ibm.Symbol = "IBM";
    ibm.Boersenplatz = "NYSE";
    ibm.Typ = "STK";
    const IBAssistent::Links links = IBAssistent::BildeLinks(ibm, 5);
    auto tws = demoTitel("IBM", "IBM (TWS-Dienst demo)", H::ZerlegeLink(links.Kurs));
    tws->InitLink = H::ZerlegeLink(links.Init);
    tws->VolumeLink = H::ZerlegeLink(links.Volumen);
    tws->UseVolume = true;
    tws->Dezimalzeichen = ".";
    titel.push_back(tws);

    int aktiv = 0;
    for (const auto& t : titel) {
        H::Titel.fuegeAn(t->TitelWKN, t);
        H::TitelAnmelden(*t);
        if (t->DDEVerbinden()) {
            t->WriteToFile(true);
            ++aktiv;
        } else {
            std::fprintf(stderr, "%s: %s\n", t->TitelWKN.c_str(),
                         DDEModul::ErmittleDDEFehlertext(t->LastDDEError).c_str());
        }
    }
    // Saves the active titles, then ends the conversations and the instance.
    H::BeendeDDE();
    DDEModul::SetzeDDE(nullptr);
    if (!dateiExistiert(H::Titellistenpfad())) return 1;
    std::printf("Beispieltitel angelegt: %s (%d Titel aktiv)\n", H::Titellistenpfad().c_str(), aktiv);
    return aktiv == static_cast<int>(titel.size()) ? 0 : 1;
}
