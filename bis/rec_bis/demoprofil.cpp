// rec_bis_demoprofil: prepares an unattended first start of rec_bis for the
// run command. Only what is missing is set, so a user's own choices stay: the
// sample titles as "DAZID_Titel.Dat" (when the program folder holds no title
// list), the start hint and the task-bar question answered, and a course list
// of the b.i.s software ("Kurslisten/Beispielwerte.scr", the folder chosen in
// the title selection) whose titles the simulated server knows. The sample
// future and option expire in the quarters ahead of today.
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdio>

#include "bis/handelsplaetze.h"
#include "bis/markttiefe.h"
#include "bis/modul.h"
#include "bis/nachrichten.h"
#include "bis/sim/simbistransport.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/registry.h"

using namespace vqx;
using namespace vqx::bis;
using namespace vqx::bis::BIS_VQXModul;

namespace {
void setzeWennLeer(const char* app, const char* sektion, const char* schluessel, const char* wert) {
    if (registry::lese(app, sektion, schluessel, "").empty())
        registry::schreibe(app, sektion, schluessel, wert);
}

struct Beispiel {
    std::int32_t wkn;
    std::int16_t hp, k1, k2;
    bool bidAsk, tiefe;
    const char* name;
    const char* katalog;
};

void legeTitelAn(const Beispiel& b) {
    auto t = std::make_shared<clTitelDef>();
    t->Name = b.name;
    t->WKN = std::to_string(b.wkn);
    t->SymbolNr = Wert::text(std::to_string(b.wkn));
    t->Handelsplatz = Wert::text(std::to_string(b.hp));
    t->ExpireDatum = Wert::text(std::to_string(b.k1));
    t->ExpirePreis = Wert::text(std::to_string(b.k2));
    t->Katalog = b.katalog;
    t->BidAsk = b.bidAsk;
    t->Aktiv(true);
    t->UseMarkttiefe(b.tiefe);
    t->TitelID = Wert::text(BildeTitelschluessel(b.wkn, b.hp, b.k1, b.k2));
    t->WKNID = Wert::text(BildeTitelkennung(b.wkn, b.hp, b.k1, b.k2));
    Titelsammlung.fuegeAn(t->TitelIDText(), t);
    if (!Katalogsammlung.enthaelt(t->Katalog)) Katalogsammlung.fuegeAn(t->Katalog);
}

// Titles of the sample list and more: shares, an index, a future and an option.
bool legeKurslisteAn() {
    const std::string ordner = Programmordner + "Kurslisten/";
    ::mkdir(ordner.c_str(), 0755);
    const std::string datei = ordner + "Beispielwerte.scr";
    if (!dateiExistiert(datei)) {
        Kurslistendatei liste;
        liste.Version = KurslistenMindestversion;
        // The future of the next quarter and the option of the front one.
        liste.eintraege = {{3, 846959, 0, 0},   {3, 840400, 0, 0},
                           {3, 514000, 0, 0},   {15, 723610, 0, 0},
                           {6, 31100, 0, 0},    {1, 965264, sim::Quartalscode(1), 0},
                           {1, 846959, sim::Quartalscode(0), 1234}};
        liste.Anzahl = static_cast<std::int32_t>(liste.eintraege.size());
        std::string fehler;
        if (!schreibeAtomar(datei, schreibeKurslistendatei(liste), &fehler)) {
            std::fprintf(stderr, "%s: %s\n", datei.c_str(), fehler.c_str());
            return false;
        }
        std::printf("Beispiel-Kursliste angelegt: %s\n", datei.c_str());
    }
    setzeWennLeer(AppName, "Kurslisten", "Pfad", ordner.c_str());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Programmordner = mitTrenner(argc > 1 ? std::string(argv[1]) : programmOrdner());
    setzeWennLeer("Kelmoran", "VQXStart", "VersionsHinweis", "1");
    setzeWennLeer(AppName, "Hauptfenster", "Taskbar", "1");
    if (!dateiExistiert(TitellistenPfad())) {
        try {
            Hauptmodul::BaueHandelsplatzsammlung();
            LegeMarkttiefeFelderAn();
            // XETRA with its order book, EUREX with bid and ask, a floor venue.
            const Beispiel titel[] = {
                {846959, 3, 0, 0, false, true, "Muster Motoren AG", "Aktien"},
                {716460, 3, 0, 0, true, false, "Beispiel Software AG", "Aktien"},
                {723610, 2, 0, 0, false, false, "Stadtwerke Elektro AG", "Aktien"},
                {846900, 6, 0, 0, false, false, "Deutscher Leitindex", "Indizes"},
                {965264, 1, sim::Quartalscode(0), 0, true, false, "Leitindex-Future", "Futures"},
            };
            for (const Beispiel& b : titel) legeTitelAn(b);
            SpeichereTitelliste();
            std::printf("Beispieltitel angelegt: %s (%zu Titel)\n", TitellistenPfad().c_str(),
                        std::size(titel));
        } catch (const Laufzeitfehler& f) {
            std::fprintf(stderr, "%s\n", f.beschreibung().c_str());
        }
    }
    const bool kursliste = legeKurslisteAn();
    return dateiExistiert(TitellistenPfad()) && kursliste ? 0 : 1;
}
