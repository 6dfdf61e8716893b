#pragma once

#include <qzSceneGraph/qzBoundingVolumeTree.h>

namespace qz {

/// The tree of spheres (type 0): each node's sphere is centred on the
/// average of its triangles' vertices (each counted once) and reaches the
/// farthest one, split across their least-squares line.
class QZSCENEGRAPH_EXPORT qzSphereBVTree : public qzBoundingVolumeTree {
public:
  qzSphereBVTree(const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles);
  ~qzSphereBVTree() override;

  /// Fills entry 0 of both creation tables.
  static void Initialize();
  /// Initialize once per process (thread-safe); always true.
  static bool RegisterInitialize();

protected:
  static qzLegacyBoundingVolume* CreateModelBound(const qzTriMesh* mesh, int first, int last, const int* triangles,
                                                  Wm4::Line3<float>& splitLine);
  static qzLegacyBoundingVolume* CreateWorldBound();

private:
  static bool ms_bInitializeRegistered;
};

} // namespace qz
