#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

namespace qz {

class qzVertexBuffer;

/// The Delaunay tetrahedralisation of the buffer's positions, inserted one
/// by one into five tetrahedra of a cube about them, as a consistency check
/// of the insertion: the whole tetrahedralisation is verified after every
/// point, and its findings are lines on the standard output ("warning:
/// degenerate", "warning: radius", "error: pln eq", "error", "error :",
/// "error: incorrect neighbour", "error: incorrect connexity", "error: non
/// positive tetrahedron"). Before each point it saves the points so far and
/// the boundary of the point's cavity, faces turned out, as an OBJ mesh
/// "tetra<N>.obj" (N counts the files of the process from 0) in a private
/// folder made once per process under $TMPDIR (or /tmp), whose path is
/// written once; the files stay for the caller to inspect, and a failed
/// save is ignored. The tetrahedra are discarded at the end and the buffer
/// is only read. The jitter that separates the points draws three values
/// per vertex from the library's pseudo-random sequence.
///
/// Cost: quadratic in the vertex count (every insertion checks the whole
/// store). An empty buffer does nothing; more than 2^28 - 8 vertices are
/// refused with one line. Calls from several threads are serialised.
/// Saving needs the scene graph's I/O manager (initializeQzSceneGraph).
QZMESHLIB_EXPORT void ComputeDelaunayTetrahedralization(const qzVertexBuffer& vertices);

} // namespace qz
