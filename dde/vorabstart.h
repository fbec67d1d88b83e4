#pragma once
// Connecting several titles in one round (the start's load, the automatic
// activation attempt). Every advise link is asked beforehand on a side
// connection, all at once (DDESchnittstelle::pruefeAdviseAsynchron), and a
// title starts its links on the conversation once its own answers are in,
// in the round's order: an item its server never answers costs the round
// one wait beside the others, never a healthy title and never the
// conversation's own connection. A server and topic that cannot be
// connected are tried once per round; a conversation its server ended
// meanwhile is opened again for the starts still to ask. A client that
// cannot ask beforehand (the in-process one) connects the titles one after
// the other.
#include <memory>
#include <vector>

#include "dde/titelobjekt.h"

namespace vqx::dde {

struct Verbindeauftrag {
    std::shared_ptr<clDDETitelObjekt> titel;
    bool schriebe = true;  // records once connected
};

// `melden`: a title whose server and topic could not be connected gets a
// status line (the start's load; the automatic attempts try it quietly).
void VerbindeTitel(const std::vector<Verbindeauftrag>& auftraege, bool melden);

}  // namespace vqx::dde
