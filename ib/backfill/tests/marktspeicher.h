#pragma once
// The simulated market as a generated run's checks ask it: the same hours
// again after every step, each time from an hour before a subscription or
// from history's first second on. The market is a pure function of its seed,
// rate, instrument and time (simfeed/markt.h), so a stretch once computed is
// kept and what it gives is what asking the market again would give; a check
// then costs the file and the records it looks at, not the market's hours.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "ib/tws/simtws.h"
#include "platform/oledate.h"
#include "simfeed/markt.h"

namespace vqx::test {

class Marktspeicher {
public:
    // The market of a case's simulated TWS; another one forgets what was kept.
    void setze(std::shared_ptr<const tws::SimTwsServer> server) {
        if (server == server_) return;
        server_ = std::move(server);
        strecken_.clear();
    }

    // The market's events with vonMs < time <= bisMs, in time order, as
    // Markt::ereignisse gives them. Valid up to the next call.
    std::span<const simfeed::Ereignis> ereignisse(const simfeed::Instrument& i, std::int64_t vonMs,
                                                  std::int64_t bisMs) {
        if (bisMs <= vonMs) return {};
        Strecke& s = strecken_[{i.symbol, static_cast<int>(i.art), i.muster}];
        const simfeed::Markt& m = server_->markt();
        if (!s.da) {
            s.ereignisse = m.ereignisse(i, vonMs, bisMs);
            s.vonMs = vonMs;
            s.bisMs = bisMs;
            s.da = true;
        }
        // (vonMs, s.vonMs] before, (s.bisMs, bisMs] after: the stretch stays whole.
        if (vonMs < s.vonMs) {
            auto davor = m.ereignisse(i, vonMs, s.vonMs);
            s.ereignisse.insert(s.ereignisse.begin(), davor.begin(), davor.end());
            s.vonMs = vonMs;
        }
        if (bisMs > s.bisMs) {
            auto danach = m.ereignisse(i, s.bisMs, bisMs);
            s.ereignisse.insert(s.ereignisse.end(), danach.begin(), danach.end());
            s.bisMs = bisMs;
        }
        const auto zeit = [](const simfeed::Ereignis& e, std::int64_t t) { return e.zeitMs <= t; };
        const auto a = std::partition_point(s.ereignisse.begin(), s.ereignisse.end(),
                                            [&](const simfeed::Ereignis& e) { return zeit(e, vonMs); });
        const auto b = std::partition_point(a, s.ereignisse.end(),
                                            [&](const simfeed::Ereignis& e) { return zeit(e, bisMs); });
        return {a, b};
    }

    // How often a record (local stamp, price, size 0) is one of the market's
    // one-second bars' closes for the seconds vonS <= s < bisS, as
    // Markt::sekundenbalken gives them: the bars of the seconds that carry
    // its stamp (two of a repeated hour share one), each asked alone.
    using Schluessel = std::tuple<double, float, float>;
    int balkenschluss(const simfeed::Instrument& i, simfeed::Balkenart art, std::int64_t vonS, std::int64_t bisS,
                      const Schluessel& satz) const {
        const auto& [stempel, kurs, volumen] = satz;
        if (volumen != 0.0f) return 0;
        // The seconds whose local stamp it is lie by the stamp's reading, or
        // an hour before or after it (with a second's slack for its rounding).
        const std::int64_t gelesen = unixAusOle(stempel);
        int n = 0;
        for (const std::int64_t stunde : {-3600, 0, 3600})
            for (std::int64_t d = -2; d <= 2; ++d) {
                const std::int64_t s = gelesen + stunde + d;
                if (s < vonS || s >= bisS || oleAusUnix(s) != stempel) continue;
                const auto b = server_->markt().sekundenbalken(i, art, s, s + 1);
                if (!b.empty() && b.front().zeit == s && static_cast<float>(b.front().schluss) == kurs) ++n;
            }
        return n;
    }

private:
    struct Strecke {
        bool da = false;
        std::int64_t vonMs = 0, bisMs = 0;
        std::vector<simfeed::Ereignis> ereignisse;
    };
    std::shared_ptr<const tws::SimTwsServer> server_;
    std::map<std::tuple<std::string, int, std::string>, Strecke> strecken_;
};

}  // namespace vqx::test
