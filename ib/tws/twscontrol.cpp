#include "ib/tws/twscontrol.h"

#include "ib/tws/simtws.h"

namespace vqx::tws {

namespace {

TwsFabrik& fabrik() {
    static TwsFabrik f;
    return f;
}

}  // namespace

std::unique_ptr<TwsControl> erzeugeTwsControl() {
    if (fabrik()) return fabrik()();
    // No TWS runs on this platform: the simulated one is the default source.
    auto s = std::make_unique<SimTws>(SimTwsServer::standard());
    s->starteTaktgeber();
    return s;
}

void setzeTwsFabrik(TwsFabrik f) { fabrik() = std::move(f); }

}  // namespace vqx::tws
