/*
 * Keeps at most one market-depth server alive in a function-local holder. Starting builds books,
 * core and bus service together and stores them once the bus has accepted the service; stopping
 * clears the holder and then the books shared with the feed.
 */
#include "vodidaz/marktiefe/server.h"

#include <memory>

#include "recorder/marktiefe/dbusdienst.h"
#include "vodidaz/marktiefe/namen.h"
#include "vodidaz/marktiefe/vodidazbuecher.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz::VodidazModul {

namespace {
// Declaration order matters: the core is built on buecher and the service on the core, and
// destruction runs in reverse.
struct VodidazTiefenserver {
    VodidazBuecher buecher;
    marktiefe::Modul modul{buecher, VodidazGrenzen, VodidazZeitgeber};
    std::unique_ptr<marktiefe::Dbusdienst> dienst;
};
std::unique_ptr<VodidazTiefenserver>& vodidazTiefenserver() {
    static std::unique_ptr<VodidazTiefenserver> s;
    return s;
}
}  // namespace

bool StarteMarkttiefenServer(std::optional<QDBusConnection> verbindung) {
    auto& s = vodidazTiefenserver();
    if (s) return true;
    auto neu = std::make_unique<VodidazTiefenserver>();
    neu->modul.Angemeldet = [] { return Verbunden; };
    neu->modul.Statusmeldung = [](const std::string& text) { NeueStatusMeldung(text); };
    neu->dienst = std::make_unique<marktiefe::Dbusdienst>(
        neu->modul, VodidazDbusnamen(), verbindung ? *verbindung : QDBusConnection::sessionBus());
    if (!neu->dienst->Starte()) {
        NeueStatusMeldung(
            "Der Markttiefen-Server für Kelmoran ist nicht verfügbar (kein Sitzungsbus oder "
            "der Name vqx.rec_vodidaz ist belegt).");
        return false;
    }
    // Stored last: after a failed start the holder stays empty, so Markttiefenserver gives nullptr
    // and a later call tries afresh.
    s = std::move(neu);
    return true;
}

void StoppeMarkttiefenServer() {
    auto& s = vodidazTiefenserver();
    if (!s) return;
    s->dienst.reset();
    s.reset();
    Markttiefentitel.leere();
}

marktiefe::Modul* Markttiefenserver() {
    auto& s = vodidazTiefenserver();
    return s ? &s->modul : nullptr;
}

}  // namespace vqx::vodidaz::VodidazModul
