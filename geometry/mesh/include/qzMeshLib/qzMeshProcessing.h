#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <vector>

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
} // namespace qz

/// The mesh-processing operations: static functions on one triangle mesh,
/// run on the caller's thread, which must have exclusive use of the mesh and
/// its buffers during a call. They change the mesh in place, writing into its
/// buffers or replacing them by new ones (32-bit indices). Diagnostics are
/// single lines on standard output; progress goes to an optional notifier,
/// never asked whether to cancel. A mesh with an index of no vertex (or
/// without 32-bit indices in memory) gets one line and is left unchanged.
class QZMESHLIB_EXPORT qzMeshProcessing {
public:
  /// The cost model of GenericEdgeCollapse (qzQuadricErrorMetric.h).
  class qzQuadricErrorMetric;

  /// Simplifies a closed manifold mesh by quadric-error edge collapses with
  /// optimal placement: about (T - target) / 2 edges are taken from the heap
  /// unless the cheapest cost reaches errorBound squared first. With a mask
  /// (one flag per input triangle) only edges whose two triangles are
  /// flagged collapse; edges of one triangle never do. The mesh then gets new
  /// buffers holding the referenced vertices (position, normal, colour 0) and
  /// the triangles with three distinct corners; colour 0 marks input vertices
  /// (1, 0.2, 0.2) and collapse survivors (0.2, 0.2, 1). A mesh with a
  /// repeated corner or an edge of three triangles, or a mask not of one flag
  /// per triangle, is refused with one line and left unchanged. The metric is
  /// initialised here and keeps the quadrics of the mesh afterwards.
  static void GenericEdgeCollapse(qz::qzTriMesh& mesh, qzQuadricErrorMetric& metric, unsigned int target,
                                  float errorBound, const std::vector<bool>* mask,
                                  qz::qzProgressNotifierInterface* notifier);

  /// Reduces any mesh towards 20,000 triangles with area-weighted quadrics,
  /// collapsing edges to their midpoints under the link condition and an
  /// orientation check against the input normals, then drops degenerate,
  /// repeated and singly-cornered triangles. The mesh gets new buffers: every
  /// input vertex (positions only), colour 0 white, vertex normals recomputed
  /// when the layout has normals. Counts and diagnostics on standard output.
  static void HQEdgeCollapse(qz::qzTriMesh& mesh, qz::qzProgressNotifierInterface* notifier);
};
