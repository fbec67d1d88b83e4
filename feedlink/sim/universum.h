#pragma once
// What the simulated Vodidaz server knows: its instruments with market and
// security-type numbers of the feed's tables, and the symbol-list file
// "SATDATA.ini" it transfers on request.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simfeed/markt.h"

namespace vqx::feedlink::sim {

struct Wertpapier {
    std::string symbol;  // as the feed names it, "BAYN.xe"
    std::uint8_t markt = 0;
    std::uint8_t typ = 0;
    simfeed::Art art = simfeed::Art::Aktie;
    std::string name;  // the instrument's name, UTF-8 (master data field 12 carries it in Windows-1252)
};

// Every instrument: the markets of the list file, then what the recorder's
// built-in lists (cross rates, four futures exchanges) ask for.
const std::vector<Wertpapier>& universum();
// The instrument of a symbol, compared without regard to case; nullptr for
// none.
const Wertpapier* findeWertpapier(std::string_view symbol);

// The list file: a header line, "[MultiTableList]" with one entry per market,
// then one section per market; symbols written without their point
// ("BAYNxe"); lines end with CR LF.
std::string symbollistendatei();

}  // namespace vqx::feedlink::sim
