/*
 * Keeps an oriented box as a bounding volume: it is fitted to points, moved by a transformation,
 * merged with other volumes, tested against planes, volumes and lines, and streamed. The work is
 * done on one Wm4 box, mBox, whose Extent values are half lengths along its axes. A second volume
 * is recognised by GetBVType, where 1 is read as a box and 0 as a sphere; another value leaves
 * mBox alone or counts as no hit.
 */
#include <qzSceneGraph/qzLegacyBoxBV.h>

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
constexpr const char* kOldBoxName = "qzCore.qzBoxBV";
// Fifteen floats of four bytes: three for the centre, nine for the axes and three for the extents.
// It must change together with Save and Load.
constexpr int kBoxBytes = 60;
} // namespace

const qzRtti qzLegacyBoxBV::TYPE("qzCore.qzLegacyBoxBV", &qzLegacyBoundingVolume::TYPE);
const qzRtti& qzLegacyBoxBV::GetType() const { return TYPE; }

qzLegacyBoxBV::qzLegacyBoxBV()
    : mBox(tVector::ZERO, tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, 1, 1, 1) {}

void qzLegacyBoxBV::SetRadius(float radius) {
  mBox.Extent[0] = mBox.Extent[1] = mBox.Extent[2] = radius;
}

// Gives the largest half extent, not the distance to a corner: extents 1, 2, 2 give 2, while the
// corners lie 3 from the centre.
float qzLegacyBoxBV::GetRadius() const {
  return std::max({mBox.Extent[0], mBox.Extent[1], mBox.Extent[2]});
}

void qzLegacyBoxBV::ComputeFromData(const qzVertexBuffer* vertices) {
  const std::vector<tVector> positions = positionsOf(vertices);
  // Without positions the earlier box stays as it was.
  if (!positions.empty()) mBox = Wm4::ContOrientedBox(int(positions.size()), positions.data());
}

void qzLegacyBoxBV::ComputeFromData(const qzVector3fArray* points) {
  int quantity = 0;
  if (const tVector* data = pointsOf(points, quantity)) mBox = Wm4::ContOrientedBox(quantity, data);
}

void qzLegacyBoxBV::TransformBy(const qzGenericTransformation<float>& transform,
                                qzLegacyBoundingVolume* result) {
  if (!result || !result->IsDerived(TYPE)) {
    std::cout << "BoxBV::TransformBy assertion failed" << std::endl;
    return;
  }
  Wm4::Box3<float>& target = static_cast<qzLegacyBoxBV*>(result)->mBox;
  const float norm = transform.GetNorm();
  // Each value is read before its own slot is overwritten, so result may be this volume.
  target.Center = transform.ApplyForward(mBox.Center, true);
  for (int i = 0; i < 3; ++i) {
    target.Axis[i] = transform.GetMatrix() * mBox.Axis[i];
    target.Extent[i] = norm * mBox.Extent[i];
  }
}

// Compares d, the centre's offset from the plane, with r, the box's half width along the normal.
// With normal (1, 0, 0) and constant 5, an unrotated box of extent 2 centred at x = 8 gives d = 3
// and r = 2, so 1; at x = 6, d = 1 gives 0. Touching counts as being on that side.
int qzLegacyBoxBV::WhichSide(const Wm4::Plane3<float>& plane) const {
  const float d = plane.Normal.Dot(mBox.Center) - plane.Constant;
  float r = 0.0f;
  for (int i = 0; i < 3; ++i) r += std::fabs(plane.Normal.Dot(mBox.Axis[i])) * mBox.Extent[i];
  if (d >= r) return 1;
  if (d <= -r) return -1;
  return 0;
}

bool qzLegacyBoxBV::TestIntersection(const qzLegacyBoundingVolume* other) const {
  if (!other) return false;
  if (other->GetBVType() == 1) return Wm4::IntrBox3Box3<float>(mBox, boxOf(other)).Test();
  if (other->GetBVType() == 0) return Wm4::IntrBox3Sphere3<float>(mBox, sphereOf(other)).Test();
  return false;
}

bool qzLegacyBoxBV::TestIntersection(const tVector& origin, const tVector& direction, float tmin,
                                     float tmax) const {
  return testLinear<Wm4::IntrLine3Box3, Wm4::IntrRay3Box3>(
      mBox, origin, direction, tmin, tmax, [this](const Wm4::Segment3<float>& segment) {
        return Wm4::IntrSegment3Box3<float>(segment, mBox, true).Test();
      });
}

void qzLegacyBoxBV::CopyFrom(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 1)
    mBox = boxOf(other);
  else if (other->GetBVType() == 0)
    mBox = sphereAsBox(sphereOf(other));
}

// A sphere is first turned into the cube around it, so the merged box can be larger than the
// sphere alone would need.
void qzLegacyBoxBV::GrowToContain(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 1)
    mBox = Wm4::MergeBoxes(mBox, boxOf(other));
  else if (other->GetBVType() == 0)
    mBox = Wm4::MergeBoxes(mBox, sphereAsBox(sphereOf(other)));
}

bool qzLegacyBoxBV::Contains(const tVector& point) const { return Wm4::InBox(point, mBox); }

void qzLegacyBoxBV::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  readVector(stream, mBox.Center);
  for (tVector& axis : mBox.Axis) readVector(stream, axis);
  stream.Read(3, mBox.Extent);
}

void qzLegacyBoxBV::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  writeVector(stream, mBox.Center);
  for (const tVector& axis : mBox.Axis) writeVector(stream, axis);
  stream.Write(3, mBox.Extent);
}

int qzLegacyBoxBV::GetDiskUsed(const qzBaseStream& stream) const {
  return qzObject::GetDiskUsed(stream) + kBoxBytes;
}

bool qzLegacyBoxBV::Clone(qzRttiInterface*& target) const {
  // The type must be checked before the cast below. A null target is replaced by a new box, handed
  // back through the reference.
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzLegacyBoxBV();
  if (!qzObject::Clone(target)) return false;
  static_cast<qzLegacyBoxBV*>(target)->mBox = mBox;
  return true;
}

bool qzLegacyBoxBV::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const Wm4::Box3<float>& box = static_cast<const qzLegacyBoxBV*>(other)->mBox;
  if (!(mBox.Center == box.Center)) return false;
  for (int i = 0; i < 3; ++i)
    if (!(mBox.Axis[i] == box.Axis[i]) || !(mBox.Extent[i] == box.Extent[i])) return false;
  return true;
}

qzRttiInterface* qzLegacyBoxBV::Factory(qzBaseStream& stream) {
  auto* box = new qzLegacyBoxBV();
  box->Load(stream, new qzLink(box));
  return box;
}

void qzLegacyBoxBV::RegisterFactory() {
  RegisterFactoryFunction(TYPE.GetName(), &Factory);
  // The same factory answers to both names, so records under either one load as this class.
  RegisterFactoryFunction(kOldBoxName, &Factory);
}

void qzLegacyBoxBV::UnRegisterFactory() {
  UnregisterFactoryFunction(TYPE.GetName());
  UnregisterFactoryFunction(kOldBoxName);
}

} // namespace qz
