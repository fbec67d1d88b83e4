#pragma once
// rec_vodidaz's window placement and list helpers on the forms room's
// routines: position under "Kelmoran" / <section> in twips, restored within
// the desktop without touching size and state; size only in the normal
// state, "WinState" always; column widths in twips × 100, a stored value is
// restored only below 1000 twips; a column click sorts; scaled forms keep
// their controls in proportion with a smallest size.
#include <string>

#include "formulare/fensterplatz.h"

class QAbstractItemView;
class QWidget;

namespace vqx::vodidaz::VodidazModul {

inline constexpr Spaltenmass VodidazSpaltenmass{TwipsProPixel, 1000};

inline void LadeFensterposition(QWidget* form, const std::string& abschnitt) {
    IBModul::LadeFensterposition(form, abschnitt, false);
}
inline void SpeichereFensterzustand(QWidget* form, const std::string& abschnitt) {
    IBModul::SpeichereFensterzustand(form, abschnitt);
}
inline void LeseSpaltenbreiten(QAbstractItemView* liste, const std::string& abschnitt) {
    IBModul::LeseSpaltenbreiten(liste, abschnitt, VodidazSpaltenmass);
}
inline void SpeichereSpaltenbreiten(QAbstractItemView* liste, const std::string& abschnitt) {
    IBModul::SpeichereSpaltenbreiten(liste, abschnitt, VodidazSpaltenmass);
}
// Connect to QHeaderView::sectionClicked (0-based section).
inline void SortiereNachSpalte(QAbstractItemView* liste, int spalte) {
    IBModul::SortiereNachSpalte(liste, spalte);
}
// The resize event of a scaled form; the file picker passes 600 × 420.
inline void SkaliereSteuerelemente(QWidget* form, Skalierungsmass& alt, double minBreite,
                                   double minHoehe) {
    IBModul::SkaliereSteuerelemente(form, alt, minBreite, minHoehe);
}

}  // namespace vqx::vodidaz::VodidazModul
