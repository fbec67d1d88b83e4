#pragma once
// DDE as this platform has it: a request goes to a server ("service") and one
// of its topics and asks for an item in a data format; the answer is a block
// of bytes. DDETransport is the client's road to the servers (by default the
// local sockets of ddesocket.h); DDEDienst is what a server answers.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vqx::quotebridge {

// The text format; registered formats get numbers from 0xC000 on.
constexpr std::uint32_t CF_TEXT = 1;
constexpr std::string_view CF_TEXT_NAME = "CF_TEXT";

// The steps of one request, in the order the library takes them: initialise,
// connect, register a format (when one is needed), request, then always
// disconnect and end, also after a failure. Nothing may throw.
class DDETransport {
public:
    virtual ~DDETransport() = default;
    // false: the client cannot start (no place to reach servers).
    virtual bool initialisiere() = 0;
    virtual void beende() = 0;
    // false: no server serves the service and topic.
    virtual bool verbinde(std::string_view dienst, std::string_view thema) = 0;
    virtual void trenne() = 0;
    // The number of a named data format, 0 when it cannot be registered; the
    // same name gives the same number for the life of the process.
    virtual std::uint32_t registriereFormat(std::string_view name) = 0;
    // false: refused, failed or no answer within `zeitlimitMs`.
    virtual bool fordereAn(std::string_view item, std::uint32_t format, int zeitlimitMs,
                           std::vector<std::uint8_t>& daten) = 0;
};

// A server's side of a conversation.
class DDEDienst {
public:
    virtual ~DDEDienst() = default;
    virtual bool nimmtThemaAn(std::string_view thema) = 0;
    // false: the item is refused in this format; true with the answer's bytes
    // (which may be empty). An advise loop asks the same question whenever
    // the server looks for changes; a changed answer is sent to the client.
    virtual bool beantworte(std::string_view thema, std::string_view item, std::string_view format,
                            std::vector<std::uint8_t>& daten) = 0;
    // An advise loop on the item in this format may start (DDE's
    // XTYP_ADVSTART); a server without loops refuses every one.
    virtual bool nimmtAdviseAn(std::string_view /*thema*/, std::string_view /*item*/,
                               std::string_view /*format*/) {
        return false;
    }
    // While true, every request and advise start is answered "busy".
    virtual bool belegt() const { return false; }
    // Milliseconds every answer is held back (a slow server).
    virtual int antwortVerzoegerungMs() const { return 0; }
};

}  // namespace vqx::quotebridge
