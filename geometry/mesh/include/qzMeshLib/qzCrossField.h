#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSystem/qzProgressMonitorable.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

/// A cross field on a triangle mesh: in every triangle four directions a
/// quarter turn apart, given as one angle from the triangle's reference
/// direction, with the singular vertices around which the field turns and
/// the cut graph of mesh edges that joins them.
///
/// Once computed: basis t is the unit direction of triangle t's edge from
/// corner 0 to corner 1; angle t is measured from it counter-clockwise about
/// the triangle's unit normal (+infinity while the computation leaves it
/// free); the edge jumps are in quarter turns, one per edge with two
/// triangles in edge-table order, from triangle0 to triangle1; the singular
/// vertices ascend; the cut graph has one flag per edge of the edge table of
/// qzMeshProperties on the same mesh. A new field has angles 0, no singular
/// vertex, no jump and an empty cut graph; its bases are not meaningful.
///
/// The mesh is borrowed, without a reference: it must outlive the field and
/// stay unchanged while the field is computed and read. The progress
/// notifier of the base is not owned and is copied with the field. One
/// thread at a time per field.
class QZMESHLIB_EXPORT qzCrossField : public qz::qzProgressMonitorable {
public:
  /// Sizes the bases and the angles (0) to the mesh's triangles and computes
  /// nothing; a null mesh, or one without buffers, gives counts 0 and empty
  /// sequences. Thresholds 3.0 (curvature) and 0.8 (anisotropy).
  explicit qzCrossField(const qz::qzTriMesh* mesh);
  qzCrossField(const qzCrossField& other);
  /// Takes the sequences over, leaving them empty in other (cut graph of
  /// size 0); counts, thresholds and pointers are copied.
  qzCrossField(qzCrossField&& other) noexcept;
  qzCrossField& operator=(const qzCrossField& other);
  qzCrossField& operator=(qzCrossField&& other) noexcept;
  ~qzCrossField() override;

  /// Selects the curvature constraints of the next computation: a vertex
  /// constrains the field where its larger curvature magnitude exceeds both
  /// curvature / (largest extent of the mesh's box) and (1 + anisotropy)
  /// times its smaller one.
  void setCurvatureConstraintThresholds(float curvature, float anisotropy);

  /// Computes the field from the mesh as it stands: reference directions,
  /// angles aligned with the strong principal curvature directions and
  /// smooth elsewhere, integer edge jumps, the singular vertices (moved where
  /// that lowers the field's energy), the cut graph through them, and the
  /// angles combed across every edge off the cut. Each connected part
  /// without curvature constraint has its lowest triangle held at angle 0.
  /// The solvers trace to standard output, and the refinement prints
  /// "cost = " and "new cost = " lines; a failed solve leaves the free angles
  /// at +infinity. Nothing happens with a null mesh or one without buffers.
  /// The mesh must keep the vertex and triangle counts it had when the field
  /// was constructed (asserted). The mesh is never referenced or released.
  /// An exception (an allocation, the notifier) passes through, the working
  /// data released and the results partly updated.
  void compute();
  /// Changes neither the field nor the mesh.
  void optimiseMeshToCrossField() {}

  const qz::qzTriMesh* getMesh() const { return mMesh; }
  /// No bounds check: t below the triangle count.
  const Wm4::Vector3<float>& getTriangleBasis(std::uint32_t t) const { return mTriangleBasis[t]; }
  float getTriangleAngle(std::uint32_t t) const { return mTriangleAngles[t]; }
  const std::vector<std::uint32_t>& getSingularVertices() const { return mSingularVertices; }
  const std::vector<bool>& getCutGraph() const { return mCutGraph; }

private:
  friend struct qzCrossFieldTestAccess;
  /// The working data of one computation.
  struct tFieldMeshData;

  // The steps of compute, in this order; all but init need the working data.
  void init();
  void computeConstraints();
  void createAndSolveSystem();
  void computeSingularVertices();
  void refineSingularities();
  void computeCutGraph();
  void propagateOrientation();
  void clean();

  /// Owned by the computation that made it and released when it ends: null
  /// outside one, so copies never share it.
  tFieldMeshData* mWorkingData = nullptr;
  std::uint32_t mNoVertices = 0;
  std::uint32_t mNoTriangles = 0;
  float mCurvatureThreshold = 3.0f;
  float mAnisotropyThreshold = 0.8f;
  const qz::qzTriMesh* mMesh;
  std::vector<Wm4::Vector3<float>> mTriangleBasis;
  std::vector<float> mTriangleAngles;
  std::vector<std::uint32_t> mSingularVertices;
  std::vector<float> mEdgeJumps;
  std::vector<bool> mCutGraph;
};
