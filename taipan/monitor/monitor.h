#pragma once
// rec_taipan's tick monitor: the shared monitor form (ib/fenster/frmMonitor)
// with this edition's price kinds (0 Bezahlt, 1 Brief, 2 Geld), rows keyed
// "K" & SymbolNr and named by the title's Name (depth level and " (ignoriert)"
// behind it in the log), a log cut by its 100 oldest rows past 2000, the
// date and time in the log and the settings "DIVO-Monitor" /
// "DIVO-MonitorListe"; shown in pane 1 of the main window while command 1026
// is checked, fed by the realtime handlers' Protokolleintrag hook.
#include "recorder/monitorliste.h"

class QDockWidget;

namespace vqx {

class DIVO_Hauptfenster;
class clTitelDef;
class frmMonitor;

namespace TaiPanRTModul {

Monitorart TaipanMonitorart();
Monitortitel TaipanMonitortitel(const clTitelDef& titel);

// Command 1026: opens the monitor pane (true) or closes it (false): its place
// saved under "Monitor", the form unloaded (mode and widths saved).
void ZeigeMonitor(DIVO_Hauptfenster& fenster, bool oeffnen);
// The open monitor form and its pane, or none.
frmMonitor* Monitor();
QDockWidget* MonitorPane();
// After changes to the title list: an open quote list is rebuilt.
void AktualisiereMonitor();

}  // namespace TaiPanRTModul
}  // namespace vqx
