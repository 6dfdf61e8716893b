/*
 * Tests a camera's move against the meshes gathered from added nodes by sweeping a volume from
 * start to end and colliding it with the group's records. Hits arrive through testCallBack, which
 * writes a static flag and normal. Those and the camera mesh are shared by all groups, so tests
 * must not overlap, and a normal should be read before another test replaces it.
 */
#include <qzSceneGraph/qzCollisionGroup.h>

#include <qzSceneGraph/qzBoxBVTree.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>

#include "geometry/qzSweptVolume.h"

#include <Wm4/Triangle3.h>

namespace qz {

using tVector = Wm4::Vector3<float>;

const qzRtti qzCollisionGroup::TYPE("qzCore.qzCollisionGroup", &qzObject::TYPE);

bool qzCollisionGroup::mCollisionAppend = false;
tVector qzCollisionGroup::mCollisionNormal = tVector::ZERO;

qzCollisionGroup::qzCollisionGroup() = default;
qzCollisionGroup::~qzCollisionGroup() = default;
const qzRtti& qzCollisionGroup::GetType() const { return TYPE; }

void qzCollisionGroup::getTriMeshFromSpatial(std::vector<qzTriMesh*>& meshes, qzSpatial* spatial) {
  std::vector<qzTriMesh*> found;
  qzMeshUtils::GetMeshes(found, spatial, true);
  meshes.insert(meshes.end(), found.begin(), found.end());
}

void qzCollisionGroup::addCollisionRecord(qzNode* node) {
  if (!node) return;
  std::vector<qzTriMesh*> meshes;
  getTriMeshFromSpatial(meshes, node);
  for (qzTriMesh* mesh : meshes)
    Add(new qzCollisionRecord(mesh, new qzBoxBVTree(mesh, 1, false), nullptr, &qzCollisionGroup::testCallBack, this));
}

void qzCollisionGroup::clearCollisionRecord() {
  while (!getRecords().empty()) Remove(getRecords().front());
}

qzCollisionRecord* qzCollisionGroup::CreateCameraCollisionRecord(const tVector& from, const tVector& to, float radius,
                                                                 float lookAhead) {
  // Made once and never freed: every group reshapes the same mesh.
  static qzTriMesh* const camera = [] {
    qzTriMesh* mesh = geometry::newSweptVolumeMesh();
    // This reference is never released, so the count cannot fall to zero when other holders of the
    // mesh let go.
    mesh->IncrementReferences();
    mesh->SetName("Camera");
    return mesh;
  }();
  // The mesh must be reshaped before the tree is built over it. A later call reshapes it again, so
  // a returned record is good only until then; the caller deletes it.
  geometry::shapeSweptVolume(*camera, from, to, radius, lookAhead);
  return new qzCollisionRecord(camera, new qzBoxBVTree(camera, 1, false), nullptr, nullptr, nullptr);
}

bool qzCollisionGroup::testMoveCamera(tVector from, tVector to, float radius, float lookAhead) {
  mCollisionAppend = false;
  if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) return false;
  qzCollisionRecord* camera = CreateCameraCollisionRecord(from, to, radius, lookAhead);
  for (qzCollisionRecord* record : getRecords()) {
    camera->TestIntersection(*record);
    // Stopping here limits the summed normal to hits from the first record that was touched.
    if (mCollisionAppend) break;
  }
  delete camera;
  return mCollisionAppend;
}

tVector& qzCollisionGroup::getCollisionNormal() {
  // Normalises the shared sum in place and returns a reference to it, so a later hit changes what
  // the caller holds.
  mCollisionNormal.Normalize();
  return mCollisionNormal;
}

void qzCollisionGroup::testCallBack(qzCollisionRecord&, int, qzCollisionRecord& other, int otherTriangle,
                                    qzCollisionRecord::tIntersector*) {
  // The first hit of a test clears the previous sum; a test without hits leaves the old normal
  // standing. The flag is set before the triangle is read, so an unreadable triangle still counts
  // as a collision but adds no direction.
  if (!mCollisionAppend) mCollisionNormal = tVector::ZERO;
  mCollisionAppend = true;
  Wm4::Triangle3<float> triangle;
  if (!other.GetMesh() || !other.GetMesh()->GetWorldTriangle(otherTriangle, triangle)) return;
  tVector normal = (triangle.V[1] - triangle.V[0]).Cross(triangle.V[2] - triangle.V[0]);
  normal.Normalize();
  mCollisionNormal += normal;
}

} // namespace qz
