#pragma once

#include <qzMeshLib/qzMeshLibExport.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
} // namespace qz

class qzCrossField;

/// Turns a triangle mesh into a quad-dominant mesh that follows a cross
/// field: the mesh's vertices split into instances along the field's cut
/// graph (one instance per triangle corner in mCornerInstances), a (u, v)
/// pair per instance (mInstanceUV) whose integer lines follow the field, and
/// quads of the chosen size (mQuadSize, model units, 0.5 by default).
///
/// Ownership: the mesh is borrowed, and kept alive by the reference that
/// the mesh properties hold on it; a mesh that nothing else references is
/// therefore deleted with the last copy, so the caller holds the mesh
/// through a qz::qzPointer of its own. A cross field given to the
/// constructor stays the caller's: it must outlive the quadrangulizer and
/// all its copies, and is never released here. A field the quadrangulizer
/// makes itself is shared by all copies through mOwnedCrossField and
/// released with the last of them. The progress notifier is not owned.
/// One thread at a time per object.
class QZMESHLIB_EXPORT qzTriMeshQuadrangulizer {
public:
  /// field: non-null and already computed; its mesh is the one remeshed.
  /// Sequences empty, no unknowns, quad size 0.5, no notifier.
  explicit qzTriMeshQuadrangulizer(qzCrossField* field);
  /// Copies share the cross field and the mesh.
  qzTriMeshQuadrangulizer(const qzTriMeshQuadrangulizer& other);
  /// As the copy, the two sequences taken over and left empty in other.
  qzTriMeshQuadrangulizer(qzTriMeshQuadrangulizer&& other) noexcept;
  qzTriMeshQuadrangulizer& operator=(const qzTriMeshQuadrangulizer& other);
  qzTriMeshQuadrangulizer& operator=(qzTriMeshQuadrangulizer&& other) noexcept;
  ~qzTriMeshQuadrangulizer();

private:
  friend struct qzTriMeshQuadrangulizerTestAccess;

  qz::qzProgressNotifierInterface* mProgressNotifier = nullptr;
  qzCrossField* mCrossField;
  const qz::qzTriMesh* mMesh;
  std::vector<std::uint32_t> mCornerInstances;
  std::vector<float> mInstanceUV;
  float mQuadSize = 0.5f;
  /// Twice the number of vertex instances; 0 until they are computed.
  std::uint32_t mNoUnknowns = 0;
  qzMeshProperties mMeshProperties;
  /// Holds mCrossField when this object made it; empty for a borrowed one.
  std::shared_ptr<qzCrossField> mOwnedCrossField;
};
