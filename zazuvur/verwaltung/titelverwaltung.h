#pragma once
// Command 1021: the shared title manager over rec_zazuvur's titles, with
// this edition's catalogue box (the catalogues in their own order, the last
// one chosen under "Titelverwaltung"/"OrdnerIndex"), its delete question
// (the tick files stay), the back-fill of the marked titles, the settings
// dialog and the price kinds of the data inspector.
class QWidget;

namespace vqx::zazuvur::ZazuvurModul {

// Shows the manager modally and frees it; the caller saves the title list.
void ZeigeTitelverwaltung(QWidget* eltern);

}  // namespace vqx::zazuvur::ZazuvurModul
