/*
 * Passes the busy pointer and help requests on to hooks set elsewhere; while a hook is empty, the
 * call does nothing.
 */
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

void Hilfe(int thema) {
    if (ZeigeHilfe) schritt([&] { ZeigeHilfe(thema); });
}

}  // namespace vqx::taipan
