#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Wm4/Vector3.h>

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

  // Collapse of any triangle soup: candidate edges are the vertex pairs of
  // the triangles (and, where a pair distance is given, pairs of nearby
  // vertices that share none); a collapse merges two vertices into the
  // smaller, at the optimum of their balanced quadrics, and drops the
  // triangles that become degenerate. A collapse that would turn a
  // remaining triangle over (or flatten it) costs +infinity, as does a cost
  // that is not a number; the cheapest edge goes first. Indices must name
  // vertices of the mesh. The float arguments marked unused are kept for
  // callers of the interface.

  /// The cost model of the collapses below (qzBalancedQuadricErrorMetric.h).
  template <typename Real> class qzBalancedQuadricErrorMetric;
  /// (heap key, triangles removed) of each collapse, in order.
  using tCollapseCostLog = std::pair<std::vector<float>, std::vector<unsigned int>>;
  /// (target triangle count, snapshot mesh) entries.
  using tCollapseOutputs = std::list<std::pair<unsigned int, qz::qzPointer<qz::qzTriMesh>>>;

  /// Collapses until at most targetTriangles remain or the cheapest cost
  /// reaches maxError squared. Colour 0, when the layout has it, becomes
  /// (1, 0.2, 0.2) on every vertex. Without a cost log the mesh is then
  /// compacted in place (degenerate triangles and unused vertices go,
  /// triangles keep their order); with one, the index buffer stays and only
  /// merged positions change, and the log holds one entry per collapse.
  static void NonManifoldEdgeCollapse(qz::qzTriMesh& mesh, qzBalancedQuadricErrorMetric<double>& metric,
                                      float unused, unsigned int targetTriangles, float maxError,
                                      tCollapseCostLog* costLog, qz::qzProgressNotifierInterface* progress);
  /// NonManifoldEdgeCollapse in `iterations` rounds aiming at
  /// T * s^k triangles (s^iterations = target / T), each round with a fresh
  /// metric on the compacted result of the one before. Nothing for a mesh
  /// without triangles or 0 rounds.
  static void MultipleIterationsNonManifoldEdgeCollapse(qz::qzTriMesh& mesh, unsigned int iterations, float unused,
                                                        unsigned int targetTriangles, float maxError,
                                                        qz::qzProgressNotifierInterface* progress);
  /// One run over a copy of the mesh's vertices (the mesh is not changed),
  /// with the pair search at pairDistance (a fraction of the largest side of
  /// the bounding box): each entry in list order collapses on towards its
  /// target and receives a compact snapshot (new buffers, all channels). A
  /// target not below the previous one repeats the previous snapshot.
  static void MultipleOutputNonManifoldEdgeCollapse(const qz::qzTriMesh& mesh,
                                                    qzBalancedQuadricErrorMetric<double>& metric, float pairDistance,
                                                    float maxError, tCollapseOutputs& outputs,
                                                    qz::qzProgressNotifierInterface* progress);
  /// Writes the initial cost of every edge to the file at path (created or
  /// replaced, never appended to): little-endian u32 triangle count, u32
  /// edge count, then a float per edge in ascending vertex-pair order, with
  /// +infinity written as the largest float. Colour 0 is set as above. A
  /// file that cannot be written gets one line on standard output.
  static void AppendEdgeCollapseCostsToFile(qz::qzTriMesh& mesh, qzBalancedQuadricErrorMetric<double>& metric,
                                            float unused, const std::string& path,
                                            qz::qzProgressNotifierInterface* unusedProgress);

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
  // Repair and connected components.

  /// Merges the vertices whose positions fall into one cell of a grid over
  /// the bounding box (cells of the smallest power of two above the
  /// tolerance, and at least 2^-21 of the largest side; the tolerance is a
  /// fraction of that side when `relative`). A group keeps its lowest
  /// vertex, moved to the group's mean. Every triangle is rotated to start
  /// with its smallest index and exact repeats are dropped; degenerate
  /// triangles and opposite twins stay. Changes the buffers in place.
  static void WeldSimilarVertices(qz::qzTriMesh& mesh, float tolerance, bool relative);
  /// Gives the mesh a new index buffer without repeated triangles, each
  /// rotated to start with its smallest index, sorted by corners. With
  /// `keepOppositeTwins` false a triangle whose reverse came first is dropped.
  static void RemoveDuplicateTriangles(qz::qzTriMesh& mesh, bool keepOppositeTwins);
  /// True when the mesh has at least 3 indices and all name a vertex.
  static bool CheckMeshSanity(qz::qzTriMesh& mesh);
  /// Labels the triangles by edge-connected component, numbered in the order
  /// of their lowest triangle; returns the number of components.
  static unsigned int ClusterizeConnectedComponents(const qz::qzTriMesh& mesh, std::vector<unsigned int>& labels);
  /// Keeps the component with the most triangles (the earliest among
  /// equals): new buffers in the same layout with positions and normals,
  /// colour 0 white, every other channel zero.
  static void KeepSingleConnectedComponent(qz::qzGeometry& mesh);
  /// Erases every component whose triangles at its leftmost vertex face +x
  /// (normal sum with x > 0): new buffers with positions, normals and
  /// colour 0.
  static void EraseComponentsWithInvertedNormals(qz::qzTriMesh& mesh);
  /// One pass collapsing the shortest side of thin triangle pairs of a
  /// closed mesh under the link condition; sides of one triangle never
  /// collapse. New buffers without normals; colour 0 marks what happened.
  static void CollapseThinTriangles(qz::qzTriMesh& mesh);
  /// One pass of edge flips towards better valences and shapes; changes the
  /// index buffer (and colour 0) in place. `mesh` must not be null.
  static void FlipEdges(qz::qzGeometry* mesh);
  /// Keeps the largest component, then per pass smooths (when `smooth`),
  /// flips edges and, in the first pass, runs HQEdgeCollapse.
  static void Filter(qz::qzGeometry& mesh, bool smooth, unsigned int passes);

  /// Whether the edge P-L may collapse with a0 and a1 as its opposite
  /// vertices: no other neighbour of P (by root in `parents`, whose paths
  /// this shortens) is the root of a neighbour of L.
  static bool LinkConditionHolds(std::uint32_t P, std::uint32_t L, std::uint32_t a0, std::uint32_t a1,
                                 const std::vector<std::set<std::uint32_t>>& neighbours,
                                 std::vector<std::uint32_t>& parents);

  // Subdivision and projection.

  /// Splits the marked triangles (one flag a triangle) one-to-four and their
  /// neighbours two-, three- or four-fold so that no vertex hangs: new
  /// buffers holding positions only (colour 0 red for old, cyan for new
  /// vertices). `splitFlags`, when given, gets one flag an output triangle
  /// (false where a triangle stayed whole); `trackedTriangle`, when given,
  /// becomes the number of output triangles made from the input triangles
  /// before it (or the output count when it names none).
  static void PartialMeshSubdivision(qz::qzTriMesh& mesh, const std::vector<bool>& marked,
                                     std::vector<bool>* splitFlags, unsigned int* trackedTriangle);
  /// Moves each vertex to the least-squares meeting point, around the mean
  /// of its triangles' target points, of their target planes (one point
  /// and normal a triangle), ignoring weak directions. A vertex that no
  /// triangle uses, or whose planes have zero normals, keeps its position.
  static void DualProjection(qz::qzTriMesh& mesh, const std::vector<Wm4::Vector3<float>>& targets,
                             const std::vector<Wm4::Vector3<float>>& normals);
  /// Solves all positions together so that each triangle's centroid fits its
  /// target point; a singular system leaves them unchanged.
  static void DualProjection(qz::qzTriMesh& mesh, const std::vector<Wm4::Vector3<float>>& targets);
};
