#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <Wm4/Vector3.h>

#include <memory>
#include <mutex>
#include <vector>

namespace qz {
class qzTriMesh;
} // namespace qz

class qzGenericBVH;
class qzQBVH;

/// One triangle mesh with the search structures of the proximity queries: a
/// binary hierarchy over its triangles (built by the linear builder with 20
/// bits per axis; leaves of up to four triangles, more only where triangles
/// fall into one cell of the curve), the four-wide hierarchy made
/// from it with the triangle equations of the ray queries (on the first call
/// of getQBVH after a build: the distance searches never cast a ray), and the unit
/// normal of each triangle ((p1 - p0) x (p2 - p0) scaled to length 1; not
/// finite for a triangle of zero area).
///
/// The mesh is borrowed: it must outlive the object and keep its geometry
/// while the hierarchies are used; positions are taken as the mesh stores
/// them, without any transformation. Moving or editing the mesh silently
/// invalidates the hierarchies until the next updateBVH. A triangle whose
/// indices name no vertex or whose corners are not all finite (broken
/// input) gets the empty box and is left out of the searches. A mesh
/// without triangles gets no hierarchy (both pointers stay null), which the
/// searches treat as an empty side.
///
/// The object owns its two hierarchies and is move-only. Destruction
/// releases them and leaves both pointers null, so a destructor that is
/// run again on the same object (callers that destroy the elements of a
/// list by hand and then empty the list) frees nothing twice. Building is
/// sequential; a built object is only read by the searches and may then be
/// read from several threads at once (the first getQBVH calls of several
/// threads make the four-wide hierarchy once, the others waiting for it).
/// Nothing is checked or reported.
class QZINVERSEKINEMATICSLIB_EXPORT qzMeshAndBVH {
public:
  /// No mesh, no hierarchy, no normal.
  qzMeshAndBVH();
  /// Borrows the mesh (not null) and builds at once (updateBVH).
  explicit qzMeshAndBVH(const qz::qzTriMesh* mesh);
  ~qzMeshAndBVH();
  qzMeshAndBVH(const qzMeshAndBVH&) = delete;
  qzMeshAndBVH& operator=(const qzMeshAndBVH&) = delete;
  /// The hierarchies change hands; other is left empty.
  qzMeshAndBVH(qzMeshAndBVH&& other) noexcept;
  qzMeshAndBVH& operator=(qzMeshAndBVH&& other) noexcept;

  /// Recomputes the normals and rebuilds both hierarchies from the mesh's
  /// current positions and indices; the previous hierarchies are deleted
  /// first.
  void updateBVH();

  const qz::qzTriMesh* getMesh() const { return mMesh; }
  /// Null before the first build and for a mesh without triangles. Primitive
  /// slot s of a leaf stands for triangle getPrimitive(s) of the mesh.
  const qzGenericBVH* getBVH() const { return mBVH; }
  /// Null exactly when getBVH is.
  const qzQBVH* getQBVH() const;
  /// Entry i for triangle i of the mesh.
  const std::vector<Wm4::Vector3<float>>& getTriangleNormals() const { return mTriangleNormals; }

private:
  const qz::qzTriMesh* mMesh;
  qzGenericBVH* mBVH;
  mutable qzQBVH* mQBVH;
  std::vector<Wm4::Vector3<float>> mTriangleNormals;
  /// Set with the binary hierarchy; makes mQBVH once.
  std::unique_ptr<std::once_flag> mQBVHOnce;
};
