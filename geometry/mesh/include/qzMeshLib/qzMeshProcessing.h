#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <vector>

namespace qz {
class qzAttributes;
class qzGeometry;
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

  // Normals. Corner angles are taken with their cosines clamped to [-1, 1],
  // and every normal is normalised by SafeNormalize.

  /// Adds each triangle's unit normal times its corner angle to the normals
  /// of its corners, then normalises every vertex normal: the stored
  /// normals count too. Nothing without a normal channel.
  static void RecomputeNormals(qz::qzTriMesh& mesh);
  /// Joins the corners of a vertex across sides whose two triangles run the
  /// side in opposite directions and whose face normals differ by at most
  /// `angle` radians, makes one vertex of each such fan (copied from the
  /// input vertex, numbered by its first corner in the index buffer) with
  /// the angle-weighted normal of the fan, and gives the mesh new vertex and
  /// index buffers; unused vertices disappear. Nothing without a normal
  /// channel.
  static void SmoothenNormals(qz::qzTriMesh& mesh, float angle);
  /// Replaces the normals by the least-squares fit (linear elements) of the
  /// face normals, normalised: "matrix built", "init done, solving" and
  /// "done" on standard output. Triangles of zero area take no part; a
  /// vertex that no remaining triangle uses makes the system singular and
  /// leaves every normal as it was ("matrix built" and "done" only). Nothing
  /// without a normal channel.
  static void OptimizeMeshNormals(qz::qzTriMesh& mesh);
  /// Over every region of more than one triangle joined across sides whose
  /// face normals differ by less than `angle` degrees, replaces the normals
  /// by a least-squares linear function of the position in the region's
  /// principal plane (not normalised). Nothing without a normal channel.
  static void MakePlanarNormalsUniform(qz::qzTriMesh& mesh, float angle);

  // Positions and layout.

  /// Moves every vertex that belongs to a triangle and is not locked towards
  /// the mean of the other corners of its triangles: passes times (at least
  /// once), by `weight`. `locked`, when given, holds a flag a vertex; a
  /// shorter vector is refused with one line.
  static void SafeLaplacianSmoothing(qz::qzGeometry& mesh, unsigned int passes, float weight,
                                     const std::vector<bool>* locked);
  /// Gives the mesh a new vertex buffer of that layout, carrying over the
  /// standard channels both layouts have; nothing when the layout already
  /// matches in every channel.
  static void SetMeshVertexAttributes(qz::qzTriMesh& mesh, const qz::qzAttributes& attributes);
};
