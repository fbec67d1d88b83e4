#pragma once
// rec_vodidaz's market-depth server for the host (clVodidazServer) on the
// session bus, name "vqx.rec_vodidaz" (interface: vqx.rec_vodidaz.xml). The
// start-up calls StarteMarkttiefenServer after its login, the unload
// StoppeMarkttiefenServer. An object connects only while the program is
// logged in to the feed (VodidazModul::Verbunden).
#include <QDBusConnection>
#include <optional>

namespace vqx::marktiefe {
class Modul;
}

namespace vqx::vodidaz::VodidazModul {

// Offers the server on the session bus (or on `verbindung`). False, with a
// status line, when the bus cannot be reached or the name is taken: the
// recording goes on without it. A second call while it runs does nothing.
bool StarteMarkttiefenServer(std::optional<QDBusConnection> verbindung = std::nullopt);
// The host's objects end and the server leaves the bus; the books of the
// host go with them (no feed request is sent for them).
void StoppeMarkttiefenServer();
// The running server's core, nullptr when none runs.
marktiefe::Modul* Markttiefenserver();

}  // namespace vqx::vodidaz::VodidazModul
