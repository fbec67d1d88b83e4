/*
 * Connects the start-up code to the dialogs, the converter and the market-depth server through
 * stored callables. The window hook runs later, once per window it is given, and puts forwarding
 * lambdas into that window's commands, while the tick converter is installed at once.
 */
#include "vodidaz/rec_vodidaz/verdrahtung.h"

#include "vodidaz/dialoge/frmVQXEinstellungen.h"
#include "vodidaz/fenster/Vodidaz_Hauptfenster.h"
#include "vodidaz/konverter/frmTickkonverter.h"
#include "vodidaz/marktiefe/server.h"
#include "vodidaz/rec_vodidaz/start.h"
#include "vodidaz/titel/FrmTitelauswahl.h"
#include "vodidaz/titel/frmSymbollistenAufbauen.h"
#include "vodidaz/titel/verwaltung.h"

namespace vqx::vodidaz::VodidazModul {

void VerdrahteProgramm() {
    VerdrahteFenster = [](Vodidaz_Hauptfenster& f) {
        // b is a local value, so the three commands assigned below reach the window only through
        // SetzeBefehle; anything else Befehle() returned is handed back as it was.
        Vodidaz_Befehle b = f.Befehle();
        // The window outlives its commands: it frees them at its unload.
        Vodidaz_Hauptfenster* fenster = &f;
        b.ZeigeTitelauswahl = [fenster](QWidget* eltern) {
            vodidaz::ZeigeTitelauswahl(eltern, &fenster->Leseschleife(),
                              [fenster](bool an) { fenster->SchalteLesetimer(an); });
        };
        b.ZeigeTitelverwaltung = [](QWidget* eltern) { vodidaz::ZeigeTitelverwaltung(eltern); };
        b.ZeigeTickdateiwahl = [](QWidget* eltern, std::string& ordner) {
            vodidaz::ZeigeTickdateiwahl(eltern, ordner);
        };
        f.SetzeBefehle(b);
        // Before the title list loads: its first start asks for the symbol lists.
        InstalliereSymbollistenAufbau(&f, &f.Leseschleife());
    };
    Verwaltung.ZeigeEinstellungen = [](QWidget* eltern) { ZeigeEinstellungen(eltern); };
    InstalliereTickkonverter();
    StarteMarkttiefenserver = [] { StarteMarkttiefenServer(); };
    StoppeMarkttiefenserver = [] { StoppeMarkttiefenServer(); };
}

}  // namespace vqx::vodidaz::VodidazModul
