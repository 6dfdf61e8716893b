/*
 * Supplies the box kind of bounding-volume tree, whose functions sit at entry 1 of the creation
 * tables. CreateModelBound and the registered fit both go through fitBox, so a bound made directly
 * and one stored from fitted values come out the same.
 */
#include <qzSceneGraph/qzBoxBVTree.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>

#include "geometry/qzBoundingVolumeTreeSupport.h"

#include <Wm4/ContBox3.h>

namespace qz {

namespace {

void fitBox(const std::vector<Wm4::Vector3<float>>& points, geometry::tFittedBound& fitted,
            Wm4::Line3<float>& splitLine) {
  // No usable vertex: a box of no size at the origin, split along Z.
  Wm4::Box3<float> box;
  if (!points.empty()) box = Wm4::ContOrientedBox(int(points.size()), points.data());
  splitLine.Origin = box.Center;
  splitLine.Direction = box.Axis[2];
  fitted = box;
}

void storeBox(const geometry::tFittedBound& fitted, qzLegacyBoundingVolume& bound) {
  // Neither cast has a fallback: the bound must be a box bound, and std::get throws if the fitted
  // value holds a sphere.
  static_cast<qzLegacyBoxBV&>(bound).Box() = std::get<Wm4::Box3<float>>(fitted);
}

} // namespace

bool qzBoxBVTree::ms_bInitializeRegistered = false;

// The comma expression registers the kind while the base's arguments are evaluated, so the table
// entries exist before the base constructor runs.
qzBoxBVTree::qzBoxBVTree(const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles)
    : qzBoundingVolumeTree((RegisterInitialize(), 1), mesh, maxTrianglesPerLeaf, storeInteriorTriangles) {}

qzBoxBVTree::~qzBoxBVTree() = default;

void qzBoxBVTree::Initialize() {
  ms_aoCreateModelBound[1] = &qzBoxBVTree::CreateModelBound;
  ms_aoCreateWorldBound[1] = &qzBoxBVTree::CreateWorldBound;
  geometry::registerFit(1, {&qzBoxBVTree::CreateModelBound, &fitBox, &storeBox});
}

bool qzBoxBVTree::RegisterInitialize() { return geometry::registerOnce<qzBoxBVTree>(ms_bInitializeRegistered); }

qzLegacyBoundingVolume* qzBoxBVTree::CreateModelBound(const qzTriMesh* mesh, int first, int last,
                                                      const int* triangles, Wm4::Line3<float>& splitLine) {
  // Each thread keeps its own scratch vector, which saves allocations without sharing between
  // concurrent builds.
  thread_local std::vector<Wm4::Vector3<float>> points;
  geometry::usedPositions(*mesh, first, last, triangles, points);
  geometry::tFittedBound fitted;
  fitBox(points, fitted, splitLine);
  return new qzLegacyBoxBV(std::get<Wm4::Box3<float>>(fitted));
}

qzLegacyBoundingVolume* qzBoxBVTree::CreateWorldBound() { return new qzLegacyBoxBV(); }

} // namespace qz
