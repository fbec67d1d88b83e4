#include "taipan/titel/gemeinsam.h"

#include "platform/fehler.h"
#include "taipan/modul.h"

namespace vqx::taipan {

Sanduhr::Sanduhr() {
    if (TaiPanRTModul::Hauptfenster.Sanduhr) schritt([] { TaiPanRTModul::Hauptfenster.Sanduhr(true); });
}

Sanduhr::~Sanduhr() {
    if (TaiPanRTModul::Hauptfenster.Sanduhr) schritt([] { TaiPanRTModul::Hauptfenster.Sanduhr(false); });
}

std::string Fehlertext(const std::exception& fehler) {
    if (const auto* l = dynamic_cast<const Laufzeitfehler*>(&fehler)) return l->beschreibung();
    return fehler.what();
}

void Hilfe(int thema) {
    if (ZeigeHilfe) schritt([&] { ZeigeHilfe(thema); });
}

}  // namespace vqx::taipan
