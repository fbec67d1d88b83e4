#pragma once
// The codec of compressed session messages: raw deflate (zlib). A vendor's
// server compresses with its own codec, which this one does not read; our
// simulated server compresses with this one.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqx::feedlink {

// The expander of received messages, with the capacity and failure rules of
// the decompression library it stands in for: at most 8192 bytes come out;
// a result above 32768 means the data could not be expanded.
class Expander {
  public:
    static constexpr std::size_t Kapazitaet = 8192;
    static constexpr std::uint32_t Fehler = 0xFFFF;
    static constexpr std::uint32_t GroessterErfolg = 32768;

    Expander();
    ~Expander();
    Expander(const Expander&) = delete;
    Expander& operator=(const Expander&) = delete;

    // Expands laenge bytes into ziel (kapazitaet bytes, at most Kapazitaet
    // are used): the expanded length, or Fehler for damaged data and data
    // that expand beyond the capacity.
    std::uint32_t expandiere(std::uint8_t* ziel, std::size_t kapazitaet, const std::uint8_t* quelle,
                             std::size_t laenge);

  private:
    z_stream strom_{};
    bool bereit_ = false;
};

// Raw deflate of laenge bytes; empty when the result would not be shorter.
std::vector<std::uint8_t> komprimiere(const std::uint8_t* quelle, std::size_t laenge);

}  // namespace vqx::feedlink
