/*
 * Wraps zlib's raw deflate for single messages. The expander sets up one stream in its constructor
 * and reuses it from call to call, while compression sets up and releases a stream of its own.
 */
#include "feedlink/kompression.h"

#include <algorithm>

namespace vqx::feedlink {

// Negative window bits select deflate without header or checksum; komprimiere has to use the same
// setting.
Expander::Expander() { bereit_ = ::inflateInit2(&strom_, -MAX_WBITS) == Z_OK; }

Expander::~Expander() {
    if (bereit_) ::inflateEnd(&strom_);
}

std::uint32_t Expander::expandiere(std::uint8_t* ziel, std::size_t kapazitaet,
                                   const std::uint8_t* quelle, std::size_t laenge) {
    if (!bereit_ || !ziel || !quelle || laenge == 0) return Fehler;
    // Drops the state of the previous message, including one that failed halfway.
    if (::inflateReset(&strom_) != Z_OK) return Fehler;
    kapazitaet = std::min(kapazitaet, Kapazitaet);
    strom_.next_in = const_cast<Bytef*>(quelle);
    strom_.avail_in = uInt(laenge);
    strom_.next_out = ziel;
    strom_.avail_out = uInt(kapazitaet);
    // Everything must fit in one pass: what does not is a failure.
    if (::inflate(&strom_, Z_FINISH) != Z_STREAM_END) return Fehler;
    return std::uint32_t(kapazitaet - strom_.avail_out);
}

std::vector<std::uint8_t> komprimiere(const std::uint8_t* quelle, std::size_t laenge) {
    z_stream s{};
    if (::deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    std::vector<std::uint8_t> aus(::deflateBound(&s, uLong(laenge)));
    s.next_in = const_cast<Bytef*>(quelle);
    s.avail_in = uInt(laenge);
    s.next_out = aus.data();
    s.avail_out = uInt(aus.size());
    const int r = ::deflate(&s, Z_FINISH);
    const std::size_t n = aus.size() - s.avail_out;
    ::deflateEnd(&s);
    // Empty input ends here too, since even its deflate form takes some bytes.
    if (r != Z_STREAM_END || n >= laenge) return {};
    aus.resize(n);
    return aus;
}

}  // namespace vqx::feedlink
