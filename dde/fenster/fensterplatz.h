#pragma once
// rec_dde's window placement and column widths on the forms room's routines:
// edges and size under "Kelmoran" / <section> in twips, the window state under
// "rec_dde" / <section> / "WinState" (written, never read back: the window
// comes back in its normal state); column widths under "Kelmoran" / <section>
// in twips × 100, a stored 1000000 or more ignored.
#include <string>

#include "formulare/fensterplatz.h"

class QAbstractItemView;
class QWidget;

namespace vqx::dde::Hauptmodul {

inline constexpr Spaltenmass DDESpaltenmass{TwipsProPixel, 10000};

// Centres the form, restores edges and size and keeps half of it on the screens.
void LadeFensterzustand(QWidget* form, const std::string& sektion);
void SpeichereFensterzustand(QWidget* form, const std::string& sektion);
void LeseSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion);
void SpeichereSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion);

}  // namespace vqx::dde::Hauptmodul
