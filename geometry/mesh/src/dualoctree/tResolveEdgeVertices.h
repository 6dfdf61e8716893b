#pragma once

// The last step of a meshing run: every edge vertex gets its position (its
// crossing record, else a search on its segment), the vertices of claimed
// segments are replaced by their face or cell vertex, triangles that
// collapse are dropped and the surviving vertices numbered densely into the
// context's vertex list. Deletes the crossing records.

#include "dualoctree/tMeshingContext.h"

namespace qz {
class qzProgressNotifierInterface;
}

void resolveEdgeVertices(tMeshingContext& context, const tField& field,
                         qz::qzProgressNotifierInterface* notifier);
