#include <qzSceneGraph/qzBoxBVTree.h>

#include "geometry/qzBoundingVolumeTreeSupport.h"

#include <Wm4/ContBox3.h>

namespace qz {

bool qzBoxBVTree::ms_bInitializeRegistered = false;

qzBoxBVTree::qzBoxBVTree(const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles)
    : qzBoundingVolumeTree((RegisterInitialize(), 1), mesh, maxTrianglesPerLeaf, storeInteriorTriangles) {}

qzBoxBVTree::~qzBoxBVTree() = default;

void qzBoxBVTree::Initialize() {
  ms_aoCreateModelBound[1] = &qzBoxBVTree::CreateModelBound;
  ms_aoCreateWorldBound[1] = &qzBoxBVTree::CreateWorldBound;
}

bool qzBoxBVTree::RegisterInitialize() { return geometry::registerOnce<qzBoxBVTree>(ms_bInitializeRegistered); }

qzLegacyBoundingVolume* qzBoxBVTree::CreateModelBound(const qzTriMesh* mesh, int first, int last,
                                                      const int* triangles, Wm4::Line3<float>& splitLine) {
  thread_local std::vector<Wm4::Vector3<float>> points;
  geometry::usedPositions(*mesh, first, last, triangles, points);
  // No usable vertex: a box of no size at the origin, split along Z.
  Wm4::Box3<float> box;
  if (!points.empty()) box = Wm4::ContOrientedBox(int(points.size()), points.data());
  splitLine.Origin = box.Center;
  splitLine.Direction = box.Axis[2];
  return new qzLegacyBoxBV(box);
}

qzLegacyBoundingVolume* qzBoxBVTree::CreateWorldBound() { return new qzLegacyBoxBV(); }

} // namespace qz
