#pragma once
// What the library's own tests reach beside the C exports.
#include "quotebridge/ddetransport.h"

namespace vqx::quotebridge {

// The loader runs this when the library is attached: from then on the DDE
// requests work.
void Startroutine();

// For tests: the state before the start-up routine ran.
void VergesseStart();

// For tests: the road of the DDE requests; nullptr is the local sockets. The
// registered price-series format is forgotten with the old road.
void SetzeDDETransport(DDETransport* transport);

}  // namespace vqx::quotebridge
