/*
 * Supplies the sphere-specific parts of a bounding volume tree: fitting a sphere to the vertices
 * of a range of triangles, storing it, and creating the bounds. Initialize enters these functions
 * in slot 0 of the shared tables, and the constructor gives the base class the same slot number.
 */
#include <qzSceneGraph/qzSphereBVTree.h>

#include <qzSceneGraph/qzLegacySphereBV.h>

#include "geometry/qzBoundingVolumeTreeSupport.h"

#include <Wm4/ApprLineFit3.h>
#include <Wm4/ContSphere3.h>

namespace qz {

namespace {

// The centre is the average of the points and the radius the distance to the farthest one, so
// repeated points pull the centre: (0, 0, 0) twice and (3, 0, 0) once give centre (1, 0, 0) and
// radius 2.
void fitSphere(const std::vector<Wm4::Vector3<float>>& points, geometry::tFittedBound& fitted,
               Wm4::Line3<float>& splitLine) {
  // No usable vertex: the empty sphere at the origin, split along Z.
  if (points.empty()) {
    splitLine = Wm4::Line3<float>(Wm4::Vector3<float>::ZERO, Wm4::Vector3<float>::UNIT_Z);
    fitted = Wm4::Sphere3<float>();
    return;
  }
  const int quantity = int(points.size());
  splitLine = Wm4::OrthogonalLineFit3(quantity, points.data());
  fitted = Wm4::ContSphereAverage(quantity, points.data());
}

// Must be paired with fitSphere: std::get throws if `fitted` holds another kind of bound, and
// `bound` has to be a qzLegacySphereBV.
void storeSphere(const geometry::tFittedBound& fitted, qzLegacyBoundingVolume& bound) {
  static_cast<qzLegacySphereBV&>(bound).Sphere() = std::get<Wm4::Sphere3<float>>(fitted);
}

} // namespace

bool qzSphereBVTree::ms_bInitializeRegistered = false;

// The comma expression runs RegisterInitialize before the base constructor is entered, then passes
// 0 as the slot.
qzSphereBVTree::qzSphereBVTree(const qzTriMesh* mesh, int maxTrianglesPerLeaf, bool storeInteriorTriangles)
    : qzBoundingVolumeTree((RegisterInitialize(), 0), mesh, maxTrianglesPerLeaf, storeInteriorTriangles) {}

qzSphereBVTree::~qzSphereBVTree() = default;

void qzSphereBVTree::Initialize() {
  ms_aoCreateModelBound[0] = &qzSphereBVTree::CreateModelBound;
  ms_aoCreateWorldBound[0] = &qzSphereBVTree::CreateWorldBound;
  geometry::registerFit(0, {&qzSphereBVTree::CreateModelBound, &fitSphere, &storeSphere});
}

bool qzSphereBVTree::RegisterInitialize() { return geometry::registerOnce<qzSphereBVTree>(ms_bInitializeRegistered); }

qzLegacyBoundingVolume* qzSphereBVTree::CreateModelBound(const qzTriMesh* mesh, int first, int last,
                                                         const int* triangles, Wm4::Line3<float>& splitLine) {
  // One scratch vector per thread, so its memory can be reused by later calls without being
  // shared.
  thread_local std::vector<Wm4::Vector3<float>> points;
  geometry::usedPositions(*mesh, first, last, triangles, points);
  geometry::tFittedBound fitted;
  fitSphere(points, fitted, splitLine);
  return new qzLegacySphereBV(std::get<Wm4::Sphere3<float>>(fitted));
}

qzLegacyBoundingVolume* qzSphereBVTree::CreateWorldBound() { return new qzLegacySphereBV(); }

} // namespace qz
