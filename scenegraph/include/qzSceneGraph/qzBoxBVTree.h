#pragma once

#include <qzSceneGraph/qzBoundingVolumeTree.h>

namespace qz {

/// The tree of oriented boxes (type 1): each node's box is the Gaussian fit
/// of its triangles' vertices, split along the box's third axis (the
/// direction of greatest spread).
class QZSCENEGRAPH_EXPORT qzBoxBVTree : public qzBoundingVolumeTree {
public:
  qzBoxBVTree(const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles);
  ~qzBoxBVTree() override;

  /// Fills entry 1 of both creation tables.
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
