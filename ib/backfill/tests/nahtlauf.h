#pragma once
// What rec_ib's generated seam tests share to run the real writer and merge
// in one process: status lines caught, an event pump with nothing else to
// run, and a tick file's records read back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"

namespace vqx::test {

struct Faenger final : Meldungsziel {
    std::vector<std::string> zeilen;
    void NeueStatusMeldung(const std::string& text, bool) override { zeilen.push_back(text); }
};

// The merge lets events run; nothing else comes here.
struct StillePumpe final : Ereignisschleife {
    void einmal() override {}
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override { return b(); }
};

inline std::vector<Tickdatensatz> leseAlle(const std::string& pfad) {
    std::vector<Tickdatensatz> r;
    if (const auto inhalt = leseDatei(pfad); inhalt && inhalt->size() >= KopfLaenge)
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            r.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data() + p)));
    return r;
}

}  // namespace vqx::test
