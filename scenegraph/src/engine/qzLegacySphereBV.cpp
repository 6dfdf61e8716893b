/*
 * Keeps a sphere as a bounding volume, with its centre and radius in mSphere as the state that
 * fitting, moving, merging, testing and streaming work on. Boxes met in CopyFrom and GrowToContain
 * are first replaced by the sphere through their corners, so the box's whole volume is accounted
 * for. GetBVType picks the path, 0 for a sphere and 1 for a box, and must agree with the real
 * class because the casts behind it are unchecked.
 */
#include <qzSceneGraph/qzLegacySphereBV.h>

#include "qzLegacyVolumeShapes.h"

#include <qzSceneGraph/qzLink.h>

#include <Wm4/ContBox3.h>
#include <Wm4/ContSphere3.h>
#include <Wm4/IntrVolume3.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace qz {

using namespace legacyvolume;

namespace {
constexpr const char* kOldSphereName = "qzCore.qzSphereBV";
// Four floats of four bytes, three for the centre and one for the radius, as Save writes them.
constexpr int kSphereBytes = 16;
} // namespace

const qzRtti qzLegacySphereBV::TYPE("qzCore.qzLegacySphereBV", &qzLegacyBoundingVolume::TYPE);
const qzRtti& qzLegacySphereBV::GetType() const { return TYPE; }

void qzLegacySphereBV::ComputeFromData(const qzVertexBuffer* vertices) {
  const std::vector<tVector> positions = positionsOf(vertices);
  // Centres the sphere on the middle of the points' axis-aligned box, with half its diagonal as
  // radius; no positions leave the sphere unchanged.
  if (!positions.empty()) mSphere = Wm4::ContSphereOfAABB(int(positions.size()), positions.data());
}

void qzLegacySphereBV::ComputeFromData(const qzVector3fArray* points) {
  int quantity = 0;
  if (const tVector* data = pointsOf(points, quantity))
    mSphere = Wm4::ContSphereAverage(quantity, data);
  std::cout << "Update bounding volume from sphereBV" << std::endl;
}

void qzLegacySphereBV::ComputeFromData2(const qzVertexBuffer* vertices) {
  const std::vector<tVector> positions = positionsOf(vertices);
  if (!positions.empty()) mSphere = Wm4::ContSphereAverage(int(positions.size()), positions.data());
}

void qzLegacySphereBV::TransformBy(const qzGenericTransformation<float>& transform,
                                   qzLegacyBoundingVolume* result) {
  if (!result || !result->IsDerived(TYPE)) {
    std::cout << "qzLegacySphereBV::TransformBy assertion failed" << std::endl;
    return;
  }
  Wm4::Sphere3<float>& target = static_cast<qzLegacySphereBV*>(result)->mSphere;
  target.Center = transform.ApplyForward(mSphere.Center, true);
  // A radius has no direction, so one scale factor is enough: norm 2 turns radius 3 into 6.
  target.Radius = transform.GetNorm() * mSphere.Radius;
}

// The radius is compared with d directly, so the plane normal must have unit length. Touching
// counts as a side, and a zero radius on the plane gives -1 because that test comes first.
int qzLegacySphereBV::WhichSide(const Wm4::Plane3<float>& plane) const {
  const float d = plane.Normal.Dot(mSphere.Center) - plane.Constant;
  if (d <= -mSphere.Radius) return -1;
  if (d >= mSphere.Radius) return 1;
  return 0;
}

bool qzLegacySphereBV::TestIntersection(const qzLegacyBoundingVolume* other) const {
  if (!other) return false;
  if (other->GetBVType() == 1) return Wm4::IntrBox3Sphere3<float>(boxOf(other), mSphere).Test();
  if (other->GetBVType() == 0)
    return Wm4::IntrSphere3Sphere3<float>(mSphere, sphereOf(other)).Test();
  return false;
}

bool qzLegacySphereBV::TestIntersection(const tVector& origin, const tVector& direction, float tmin,
                                        float tmax) const {
  return testLinear<Wm4::IntrLine3Sphere3, Wm4::IntrRay3Sphere3>(
      mSphere, origin, direction, tmin, tmax, [this](const Wm4::Segment3<float>& segment) {
        return Wm4::IntrSegment3Sphere3<float>(segment, mSphere).Test();
      });
}

void qzLegacySphereBV::CopyFrom(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 0)
    mSphere = sphereOf(other);
  else if (other->GetBVType() == 1)
    mSphere = boxAsSphere(boxOf(other));
}

void qzLegacySphereBV::GrowToContain(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 0)
    mSphere = Wm4::MergeSpheres(mSphere, sphereOf(other));
  else if (other->GetBVType() == 1)
    mSphere = Wm4::MergeSpheres(mSphere, boxAsSphere(boxOf(other)));
}

bool qzLegacySphereBV::Contains(const tVector& point) const {
  return Wm4::InSphere(point, mSphere);
}

void qzLegacySphereBV::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  readVector(stream, mSphere.Center);
  stream.Read(mSphere.Radius);
}

void qzLegacySphereBV::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  writeVector(stream, mSphere.Center);
  stream.Write(mSphere.Radius);
}

int qzLegacySphereBV::GetDiskUsed(const qzBaseStream& stream) const {
  return qzObject::GetDiskUsed(stream) + kSphereBytes;
}

bool qzLegacySphereBV::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzLegacySphereBV();
  if (!qzObject::Clone(target)) return false;
  static_cast<qzLegacySphereBV*>(target)->mSphere = mSphere;
  return true;
}

bool qzLegacySphereBV::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const Wm4::Sphere3<float>& sphere = static_cast<const qzLegacySphereBV*>(other)->mSphere;
  double squared = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = double(mSphere.Center[i]) - double(sphere.Center[i]);
    squared += d * d;
  }
  // Equality is a tolerance here, unlike the exact comparison of the box: centres must be closer
  // than 0.001 and radii closer than 0.0001. A centre shift of 0.0005 squares to 2.5e-7 and
  // passes; 0.002 gives 4e-6 and fails. Two spheres equal to a third need not equal each other.
  return squared < 1e-6 && std::fabs(double(mSphere.Radius) - double(sphere.Radius)) < 1e-4;
}

qzRttiInterface* qzLegacySphereBV::Factory(qzBaseStream& stream) {
  auto* sphere = new qzLegacySphereBV();
  sphere->Load(stream, new qzLink(sphere));
  return sphere;
}

void qzLegacySphereBV::RegisterFactory() {
  RegisterFactoryFunction(TYPE.GetName(), &Factory);
  RegisterFactoryFunction(kOldSphereName, &Factory);
}

// Both names must go, since RegisterFactory added both.
void qzLegacySphereBV::UnRegisterFactory() {
  UnregisterFactoryFunction(TYPE.GetName());
  UnregisterFactoryFunction(kOldSphereName);
}

} // namespace qz
