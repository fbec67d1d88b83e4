#pragma once
// The channel to the feed server or data program on this machine, in place
// of the two local RPC interfaces: one Unix-domain socket per interface, in
// a folder only its owner can enter, served by a process of the same user.
// The client's first frame names the interface; then each call is one frame
// and one answer, with the two procedures of the RPC interfaces.
// Little-endian throughout:
//   greeting   the interface UUID as 36 characters, version 1 and 0 as two
//              16-bit numbers (40 bytes); answer: one status byte, 0 = taken
//   procedure 0: the 32-bit number 0; answer: 32-bit length (at most 400),
//              400 bytes (the block first), 32-bit value (not used)
//   procedure 1: the 32-bit number 1, 512 bytes (the block, zeros behind
//              it), 32-bit length, 32-bit value 0; answer: one status byte,
//              0 = taken
#include <cstddef>
#include <memory>
#include <string>

#include "feedlink/transport.h"

namespace vqx::feedlink::lokalkanal {

inline constexpr const char* FeedServerUuid = "5cd78c00-56c0-11d1-a504-0000e82c6aab";
inline constexpr const char* DataProgramUuid = "b9b56b2e-03fa-11d4-bfc6-0000e8534361";

inline constexpr std::size_t BegruessungBytes = 40;
inline constexpr std::size_t Feld0 = 400, Feld1 = 512;
inline constexpr std::size_t Aufruf0Bytes = 4, Antwort0Bytes = 4 + Feld0 + 4;
inline constexpr std::size_t Aufruf1Bytes = 4 + Feld1 + 8, Antwort1Bytes = 1;
// How long a call waits for its answer.
inline constexpr int AntwortfristMs = 5000;

// The status numbers of the RPC runtime the channel reports with.
enum Status : long {
    StatusOk = 0,
    ZugriffVerweigert = 5,
    ServerNichtVerfuegbar = 1722,
    ServerBeschaeftigt = 1723,
    AufrufFehlgeschlagen = 1726,
    ServerNichtGefunden = 1753,
    FalscheDaten = 1783,
};

// The folder of the sockets: $VQX_FEEDLINK_DIR, else "vqx-feedlink" in
// $XDG_RUNTIME_DIR, else /tmp/vqx-feedlink-<uid>.
std::string ordner();
// The socket of one interface in that folder.
std::string sockelpfad(bool datenprogramm);
const char* uuid(bool datenprogramm);

// The text of a status number, and the line "Error %s : %d - %s\n" on
// standard output.
const char* RpcStatustext(long status);
void PrintRpcError(const char* kontext, long status);

}  // namespace vqx::feedlink::lokalkanal

namespace vqx::feedlink {
std::unique_ptr<Lokalverbindung> erzeugeLokalkanal();
}
