#pragma once
// The operations of a viewer window (correction, deletion, row insertion,
// import, search, export, and F3 for the search again): each session gives
// its window these hooks when it opens it. A hook left empty keeps its button
// disabled. Operations that rewrite the file run inside the window's
// Umschreibrahmen and use SchreibeTickdateiUm (engine/umschreiben.h).
#include "viewer/frmDatenInspektor.h"

namespace vqx {

class clDateninspektor;

Inspektoroperationen OperationenFuer(clDateninspektor& sitzung);

}  // namespace vqx
