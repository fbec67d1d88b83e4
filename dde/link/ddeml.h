#pragma once
// The DDE client as rec_dde calls it: exactly the calls of the DDE
// management library the edition makes, with texts where the library has
// string handles and byte blocks where it has data handles. Text is
// Windows-1252 on the DDE side (CF_TEXT, service, topic and item names); the
// edition converts at this boundary.
//
// A transaction waits for its answer through platform/ereignisse.h, so events
// (timers, other conversations' data, a quit) run meanwhile; an asynchronous
// request (frageAsynchron) waits for nothing, its answer comes later, as a
// callback does. Callbacks never come inside a call: advise data, a server's
// disconnect and an asynchronous answer arrive a loop turn later, on the
// edition's thread.
//
// Its roads: SocketDDE (socketdde.h, the default: quotebridge's DDE sockets,
// so any local server such as qbddesim), and ProzessinterneDDE
// (prozessintern.h) with servers in this process: qbddesim's simulated
// services (the simulated server in tests), or the scripted Tabellendienst
// (tabellendienst.h, the fake of unit tests).
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace vqx::dde {

// The numbers of the DDE management library that the edition uses.
namespace ddeml {
inline constexpr std::uint32_t CF_TEXT = 1;
inline constexpr std::uint32_t APPCMD_CLIENTONLY = 0x10;

inline constexpr std::uint32_t XTYP_ADVSTART = 0x1030;
inline constexpr std::uint32_t XTYP_ADVSTOP = 0x8040;
inline constexpr std::uint32_t XTYP_REQUEST = 0x20B0;
inline constexpr std::uint32_t XTYP_ADVDATA = 0x4010;
inline constexpr std::uint32_t XTYP_DISCONNECT = 0x80C2;
inline constexpr std::uint32_t XTYP_XACT_COMPLETE = 0x8080;
inline constexpr std::uint32_t DDE_FACK = 0x8000;

inline constexpr std::uint32_t DMLERR_NO_ERROR = 0;
inline constexpr std::uint32_t DMLERR_ADVACKTIMEOUT = 0x4000;
inline constexpr std::uint32_t DMLERR_BUSY = 0x4001;
inline constexpr std::uint32_t DMLERR_DATAACKTIMEOUT = 0x4002;
inline constexpr std::uint32_t DMLERR_DLL_NOT_INITIALIZED = 0x4003;
inline constexpr std::uint32_t DMLERR_DLL_USAGE = 0x4004;
inline constexpr std::uint32_t DMLERR_EXECACKTIMEOUT = 0x4005;
inline constexpr std::uint32_t DMLERR_INVALIDPARAMETER = 0x4006;
inline constexpr std::uint32_t DMLERR_LOW_MEMORY = 0x4007;
inline constexpr std::uint32_t DMLERR_MEMORY_ERROR = 0x4008;
inline constexpr std::uint32_t DMLERR_NOTPROCESSED = 0x4009;
inline constexpr std::uint32_t DMLERR_NO_CONV_ESTABLISHED = 0x400A;
inline constexpr std::uint32_t DMLERR_POKEACKTIMEOUT = 0x400B;
inline constexpr std::uint32_t DMLERR_POSTMSG_FAILED = 0x400C;
inline constexpr std::uint32_t DMLERR_REENTRANCY = 0x400D;
inline constexpr std::uint32_t DMLERR_SERVER_DIED = 0x400E;
inline constexpr std::uint32_t DMLERR_SYS_ERROR = 0x400F;
inline constexpr std::uint32_t DMLERR_UNADVACKTIMEOUT = 0x4010;
inline constexpr std::uint32_t DMLERR_UNFOUNDQUEUE_ID = 0x4011;

// The longest service, topic or item name (a string handle's text).
inline constexpr std::size_t LaengsterName = 255;
}  // namespace ddeml

// A conversation handle; 0 is none.
using HCONV = std::uint32_t;

// The callback: transaction type, format, conversation, topic, item, data.
// XTYP_ADVDATA carries the item's data; XTYP_DISCONNECT only the handle,
// which is dead from then on.
using DDERueckruf = std::function<std::uint32_t(std::uint32_t typ, std::uint32_t format, HCONV hconv,
                                                std::string_view thema, std::string_view item,
                                                std::span<const std::uint8_t> daten)>;

// The end of an asynchronous request: DMLERR_NO_ERROR and the answer's
// data, or why it failed (DMLERR_BUSY, DMLERR_NOTPROCESSED for a refusal,
// DMLERR_SERVER_DIED, DMLERR_NO_CONV_ESTABLISHED) and no data.
using DDEAbschluss = std::function<void(std::uint32_t fehler, std::vector<std::uint8_t> daten)>;

class DDESchnittstelle {
public:
    virtual ~DDESchnittstelle() = default;

    // DdeInitialize with APPCMD_CLIENTONLY: a DMLERR code; the instance's
    // identifier (non-zero) in `instanz`.
    virtual std::uint32_t initialisiere(std::uint32_t& instanz, DDERueckruf rueckruf) = 0;
    // DdeUninitialize: every conversation ends; false when it failed.
    virtual bool beende(std::uint32_t instanz) = 0;
    // RegisterClipboardFormat: the same name (any case) gives the same number;
    // 0 when it cannot be registered.
    virtual std::uint32_t registriereFormat(std::string_view name) = 0;
    // DdeConnect: 0 when no server serves the service and topic (the
    // instance's last error then says why).
    virtual HCONV verbinde(std::uint32_t instanz, std::string_view dienst, std::string_view thema) = 0;
    // DdeDisconnect: false for a handle that is not (or no longer) open.
    virtual bool trenne(HCONV hconv) = 0;
    // DdeClientTransaction without data for XTYP_ADVSTART, XTYP_ADVSTOP and
    // XTYP_REQUEST (whose answer goes to `daten`). False when it failed or
    // timed out; the last error says why.
    virtual bool transaktion(HCONV hconv, std::string_view item, std::uint32_t format, std::uint32_t typ,
                             int zeitlimitMs, std::vector<std::uint8_t>* daten) = 0;
    // DdeClientTransaction with TIMEOUT_ASYNC for XTYP_REQUEST: sends the
    // request and returns at once with the transaction's number (0: not sent,
    // the last error says why). `fertig` gets its end once, a loop turn later
    // at the earliest (as XTYP_XACT_COMPLETE comes). Nothing here bounds the
    // wait: the caller gives a request up with gibAuf. A conversation that
    // ends (either side) or the instance's end take its requests along
    // without a call of `fertig`.
    virtual std::uint32_t frageAsynchron(HCONV hconv, std::string_view item, std::uint32_t format,
                                         DDEAbschluss fertig) = 0;
    // Whether the server takes the item's advise loop in the format, asked
    // without a loop that stays: XTYP_ADVSTART on a connection of its own,
    // whose loop ends with it once answered. Otherwise as frageAsynchron
    // (`fertig` gets DMLERR_NO_ERROR when the loop was taken; the caller
    // gives a wait up with gibAuf). 0 also from a client that cannot ask so:
    // then the start itself is the only way to find out.
    virtual std::uint32_t pruefeAdviseAsynchron(HCONV, std::string_view, std::uint32_t, DDEAbschluss) { return 0; }
    // DdeAbandonTransaction: `fertig` is not called, and the answer, should
    // it still come, is nobody's. False for a number that is not waiting.
    virtual bool gibAuf(HCONV hconv, std::uint32_t transaktion) = 0;
    // The asynchronous request waits in the client, not yet sent (the
    // client bounds what is on its way): a caller's wait for its answer
    // counts from its send. False once it went, and for any other number.
    virtual bool wartetAufVersand(HCONV hconv, std::uint32_t transaktion) = 0;
    // DdeGetLastError: the last error of the instance, which goes back to
    // DMLERR_NO_ERROR.
    virtual std::uint32_t letzterFehler(std::uint32_t instanz) = 0;
};

}  // namespace vqx::dde
