#pragma once
// rec_zazuvur's ways into the data inspector: the main window's picker of any
// tick file (files with records only), and the price-kind codes of the
// shared price-kind dialog (its options Bezahlt, Brief, Geld name this
// edition's kinds 0, 2 and 1).
#include <array>
#include <cstdint>

class QWidget;

namespace vqx::zazuvur::ZazuvurModul {

// The shared dialog's options 1 to 3 as price kinds.
inline constexpr std::array<std::int32_t, 3> KursartenDerWahl = {0, 2, 1};

// "Dateninspektor": the tick-file picker on Tickdateiordner; the chosen row's
// own file opens in the viewer over `fenster`, and its folder is kept.
void OeffneDateninspektor(QWidget* fenster);

}  // namespace vqx::zazuvur::ZazuvurModul
