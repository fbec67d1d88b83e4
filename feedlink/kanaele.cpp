// The channels a process starts with: the local channel to the feed server
// or data program, and the TCP session with a remote server.
#include "feedlink/lokalkanal.h"
#include "feedlink/tcpsitzung.h"
#include "feedlink/transport.h"

namespace vqx::feedlink {

std::unique_ptr<Lokalverbindung> erzeugeLokalverbindung() { return erzeugeLokalkanal(); }

std::unique_ptr<Fernverbindung> erzeugeFernverbindung() { return std::make_unique<TcpSitzung>(); }

}  // namespace vqx::feedlink
