#include "ib/tws/twscontrol.h"

#include "ib/tws/twssocket.h"

namespace vqx::tws {

namespace {

TwsFabrik& fabrik() {
    static TwsFabrik f;
    return f;
}

}  // namespace

std::unique_ptr<TwsControl> erzeugeTwsControl() {
    if (fabrik()) return fabrik()();
    // A real workstation or gateway, or simtws, which speaks the same bytes.
    return std::make_unique<TwsSocketControl>();
}

void setzeTwsFabrik(TwsFabrik f) { fabrik() = std::move(f); }

}  // namespace vqx::tws
