#pragma once

// The quadric metric's quadrics built apart from its first costs, for the
// generic collapse, which prices every edge itself and keeps what it finds.
// Defined beside the metric, which builds them the same way in init.

#include <qzMeshLib/qzQuadricErrorMetric.h>

namespace qz {
class qzTriMesh;
} // namespace qz

namespace qz::meshlib {

/// The metric's quadrics, centre and half extent for the mesh (whose indices
/// the caller has checked), those of an earlier mesh replaced: what init
/// leaves but the costs.
void buildQuadrics(qzMeshProcessing::qzQuadricErrorMetric& metric, const qz::qzTriMesh& mesh);

} // namespace qz::meshlib
