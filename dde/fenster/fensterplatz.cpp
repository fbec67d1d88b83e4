/*
 * Thin wrappers that hand the shared form routines this program's fixed arguments: the application
 * name for the saved window state, and one column measure for both reading and writing widths, so
 * the two agree.
 */
#include "dde/fenster/fensterplatz.h"

#include "dde/modul.h"

namespace vqx::dde::Hauptmodul {

void LadeFensterzustand(QWidget* form, const std::string& sektion) { IBModul::LadeFensterposition(form, sektion); }

void SpeichereFensterzustand(QWidget* form, const std::string& sektion) {
    IBModul::SpeichereFensterzustand(form, sektion, AppName);
}

void LeseSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion) {
    IBModul::LeseSpaltenbreiten(liste, sektion, DDESpaltenmass);
}

void SpeichereSpaltenbreiten(QAbstractItemView* liste, const std::string& sektion) {
    IBModul::SpeichereSpaltenbreiten(liste, sektion, DDESpaltenmass);
}

}  // namespace vqx::dde::Hauptmodul
