#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

namespace qz {
class qzTriMesh;
} // namespace qz

/// Names the mesh a clipping works on. The mesh is not owned (no reference
/// is taken): it must outlive the clipper. Copying copies the pointer.
class QZMESHLIB_EXPORT qzMeshClipper {
public:
  explicit qzMeshClipper(const qz::qzTriMesh* mesh) : mMesh(mesh) {}
  qzMeshClipper(const qzMeshClipper&) = default;
  qzMeshClipper(qzMeshClipper&&) = default;
  qzMeshClipper& operator=(const qzMeshClipper&) = default;
  qzMeshClipper& operator=(qzMeshClipper&&) = default;

private:
  [[maybe_unused]] const qz::qzTriMesh* mMesh;
};
