/*
 * Tetrahedralizes a vertex buffer for its diagnostic output.
 */
#include <qzMeshLib/qzDelaunayTetrahedralization.h>

#include "processing/qzDelaunayTetrahedralizer.h"

void qz::ComputeDelaunayTetrahedralization(const qzVertexBuffer& vertices) {
  // Holds the process-wide lock until return, serialising concurrent calls.
  meshlib::qzDelaunayTetrahedralizer tetrahedralizer(vertices);
  tetrahedralizer.run();
}
