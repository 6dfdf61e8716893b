#include <qzSceneGraph/qzSphereBVTree.h>

#include "geometry/qzBoundingVolumeTreeSupport.h"

#include <Wm4/ApprLineFit3.h>
#include <Wm4/ContSphere3.h>

namespace qz {

bool qzSphereBVTree::ms_bInitializeRegistered = false;

qzSphereBVTree::qzSphereBVTree(const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles)
    : qzBoundingVolumeTree((RegisterInitialize(), 0), mesh, maxTrianglesPerLeaf, storeInteriorTriangles) {}

qzSphereBVTree::~qzSphereBVTree() = default;

void qzSphereBVTree::Initialize() {
  ms_aoCreateModelBound[0] = &qzSphereBVTree::CreateModelBound;
  ms_aoCreateWorldBound[0] = &qzSphereBVTree::CreateWorldBound;
}

bool qzSphereBVTree::RegisterInitialize() { return geometry::registerOnce<qzSphereBVTree>(ms_bInitializeRegistered); }

qzLegacyBoundingVolume* qzSphereBVTree::CreateModelBound(const qzTriMesh* mesh, int first, int last,
                                                         const int* triangles, Wm4::Line3<float>& splitLine) {
  thread_local std::vector<Wm4::Vector3<float>> points;
  geometry::usedPositions(*mesh, first, last, triangles, points);
  // No usable vertex: the empty sphere at the origin, split along Z.
  if (points.empty()) {
    splitLine = Wm4::Line3<float>(Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::UNIT_Z);
    return new qzLegacySphereBV();
  }
  const int quantity = int(points.size());
  splitLine = Wm4::OrthogonalLineFit3(quantity, points.data());
  return new qzLegacySphereBV(Wm4::ContSphereAverage(quantity, points.data()));
}

qzLegacyBoundingVolume* qzSphereBVTree::CreateWorldBound() { return new qzLegacySphereBV(); }

} // namespace qz
