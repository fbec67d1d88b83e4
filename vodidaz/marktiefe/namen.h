#pragma once
// rec_vodidaz's names on the session bus (vqx.rec_vodidaz.xml).
#include "recorder/marktiefe/dbusdienst.h"

namespace vqx::vodidaz {

inline marktiefe::Dbusnamen VodidazDbusnamen() {
    return {QStringLiteral("vqx.rec_vodidaz"), QStringLiteral("/clVodidazServer"),
            QStringLiteral("vqx.rec_vodidaz.clVodidazServer"),
            QStringLiteral("vqx.rec_vodidaz.Fabrik")};
}

}  // namespace vqx::vodidaz
