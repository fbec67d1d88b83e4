#pragma once
// rec_bis's names on the session bus (vqx.rec_bis.xml).
#include "recorder/marktiefe/dbusdienst.h"

namespace vqx::bis {

inline marktiefe::Dbusnamen BisDbusnamen() {
    return {QStringLiteral("vqx.rec_bis"), QStringLiteral("/clBISServer"),
            QStringLiteral("vqx.rec_bis.clBISServer"), QStringLiteral("vqx.rec_bis.Fabrik")};
}

}  // namespace vqx::bis
