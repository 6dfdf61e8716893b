// The collision camera: before the wrapped updater moves the camera from C
// to the target T, the volume swept from C to T is tested against the
// obstacles; the nearest obstacle triangle hit takes the component of the
// move along its normal away, and the corrected move is tested again, at
// most five times, after which the camera stays at C.

#include <qzSceneGraph/qzCollisionCameraUpdater.h>

#include <qzSceneGraph/qzBoxBVTree.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCollisionRecord.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzScene.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "geometry/qzSweptVolume.h"

#include <Wm4/DistVector3Triangle3.h>
#include <Wm4/IntrLine3Triangle3.h>
#include <Wm4/Math.h>
#include <Wm4/Triangle3.h>

#include <cassert>
#include <string>
#include <vector>

namespace qz {

using tVector = Wm4::Vector3<float>;

namespace {

constexpr int kMaxIterations = 5;
constexpr const char* kObstaclePrefix = "col_";

bool equal(const tVector& a, const tVector& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

/// The parent's world transformation applied to a point, forwards or back;
/// a node without parent takes the point as it is.
tVector parentToWorld(const qzCameraNode& node, const tVector& point) {
  const qzSpatial* parent = node.getParent();
  return parent ? parent->getWorldTransform().ApplyForward(point, true) : point;
}

tVector worldToParent(const qzCameraNode& node, const tVector& point) {
  const qzSpatial* parent = node.getParent();
  if (!parent) return point;
  qzGenericTransformation<float> inverse;
  parent->getWorldTransform().Inverse(inverse);
  return inverse.ApplyForward(point, true);
}

/// Where the line from C along d crosses the triangle (its parameter), else
/// the distance from C to the triangle.
float hitKey(const Wm4::Line3<float>& line, const Wm4::Triangle3<float>& triangle) {
  Wm4::IntrLine3Triangle3<float> crossing(line, triangle);
  if (crossing.Test() && crossing.Find()) return crossing.GetLineT();
  Wm4::DistVector3Triangle3<float> distance(line.Origin, triangle);
  return distance.Get();
}

} // namespace

struct qzCollisionCameraUpdater::Data {
  qzCameraUpdater* wrapped;
  float radius;
  float lookAhead;
  std::vector<qzCollisionRecord*> obstacles;
  /// Filled by the obstacle callback during one test: world space.
  std::vector<Wm4::Triangle3<float>> hits;
  bool enabled = true;

  ~Data() {
    for (qzCollisionRecord* record : obstacles) delete record;
  }

  static void obstacleHit(qzCollisionRecord& own, int ownTriangle, qzCollisionRecord&, int,
                          qzCollisionRecord::tIntersector*) {
    auto* data = static_cast<Data*>(own.GetCallbackData());
    Wm4::Triangle3<float> triangle;
    if (own.GetMesh() && own.GetMesh()->GetWorldTriangle(ownTriangle, triangle)) data->hits.push_back(triangle);
  }

  /// The hit triangles of the volume swept from C to T.
  void sweep(const tVector& c, const tVector& t) {
    hits.clear();
    qzPointer<qzTriMesh> volume = geometry::newSweptVolumeMesh();
    geometry::shapeSweptVolume(*volume, c, t, radius, lookAhead);
    qzCollisionRecord record(volume.get(), new qzBoxBVTree(volume.get(), 1, false), nullptr, nullptr, nullptr);
    for (qzCollisionRecord* obstacle : obstacles) record.TestIntersection(*obstacle);
  }

  /// The first hit triangle of smallest key, or null when no key is below
  /// the largest float (NaN keys never win).
  const Wm4::Triangle3<float>* closestHit(const tVector& c, const tVector& d) const {
    const Wm4::Line3<float> line(c, d);
    const Wm4::Triangle3<float>* closest = nullptr;
    float best = Wm4::Math<float>::MAX_REAL;
    for (const Wm4::Triangle3<float>& triangle : hits) {
      const float key = hitKey(line, triangle);
      if (key < best) {
        best = key;
        closest = &triangle;
      }
    }
    return closest;
  }

  tVector corrected(const tVector& c, tVector t) {
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
      // Nothing left to move: the volume would shrink to the point C.
      if (equal(c, t)) break;
      tVector d = t - c;
      d.Normalize();
      sweep(c, t);
      if (const Wm4::Triangle3<float>* wall = closestHit(c, d)) {
        tVector n = (wall->V[1] - wall->V[0]).Cross(wall->V[2] - wall->V[0]);
        n.Normalize();
        t = t - (t - c).Dot(n) * n;
      }
      if (iteration == kMaxIterations) return c;
      if (hits.empty()) break;
    }
    return t;
  }
};

qzCollisionCameraUpdater::qzCollisionCameraUpdater(qzCameraUpdater& wrapped, float radius, float lookAhead)
    : mData(std::make_unique<Data>()) {
  mData->wrapped = &wrapped;
  mData->radius = radius;
  mData->lookAhead = lookAhead;
}

qzCollisionCameraUpdater::~qzCollisionCameraUpdater() = default;

void qzCollisionCameraUpdater::setCollisionScene(qzPointer<qzScene> scene) {
  assert(scene && "CollisionCameraUpdater::setCollisionScene: given collision scene is NULL");
  if (!scene) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "CollisionCameraUpdater::setCollisionScene: given collision scene is NULL";
    return;
  }
  std::vector<qzGeometry*> geometries;
  qzMeshUtils::GetMeshes(geometries, scene.get(), false);
  for (qzGeometry* geometry : geometries) {
    if (geometry->GetName().rfind(kObstaclePrefix, 0) != 0) continue;
    mData->obstacles.push_back(new qzCollisionRecord(geometry, new qzBoxBVTree(geometry, 1, false), nullptr,
                                                     &Data::obstacleHit, mData.get()));
    geometry->setCullingMode(qzSpatial::CULL_ALWAYS);
  }
}

void qzCollisionCameraUpdater::setCameraLocation(qzCameraNode* node, const tVector& location, bool local) {
  if (!mData->enabled || !node || mData->obstacles.empty()) {
    mData->wrapped->setCameraLocation(node, location, local);
    return;
  }
  const tVector target = local ? parentToWorld(*node, location) : location;
  const tVector current = node->getWorldTransform().GetTranslate();
  const tVector moved = mData->corrected(current, target);
  mData->wrapped->setCameraLocation(node, local ? worldToParent(*node, moved) : moved, local);
}

void qzCollisionCameraUpdater::setCameraAxes(qzCameraNode* node, const tVector& d, const tVector& u, const tVector& r,
                                             bool local) {
  mData->wrapped->setCameraAxes(node, d, u, r, local);
}

void qzCollisionCameraUpdater::setCameraMoving(bool moving) { mData->wrapped->setCameraMoving(moving); }
bool qzCollisionCameraUpdater::isEnabled() const { return mData->enabled; }
void qzCollisionCameraUpdater::setEnabled(bool enabled) { mData->enabled = enabled; }
int qzCollisionCameraUpdater::getObstacleQuantity() const { return int(mData->obstacles.size()); }

} // namespace qz
