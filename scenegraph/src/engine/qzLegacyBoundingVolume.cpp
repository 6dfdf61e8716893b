#include <qzSceneGraph/qzLegacyBoundingVolume.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/ContBox3.h>
#include <Wm4/ContSphere3.h>
#include <Wm4/IntrVolume3.h>
#include <Wm4/Math.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace qz {

namespace {

using tVector = Wm4::Vector3<float>;

constexpr const char* kOldBoxName = "qzCore.qzBoxBV";
constexpr const char* kOldSphereName = "qzCore.qzSphereBV";
constexpr int kBoxBytes = 60;
constexpr int kSphereBytes = 16;

/// The positions of a buffer that has them (three channels or more), else
/// none.
std::vector<tVector> positionsOf(const qzVertexBuffer* vertices) {
  std::vector<tVector> positions;
  if (!vertices || !vertices->getDataByte() || vertices->GetAttributes().GetPositionChannels() < 3) return positions;
  positions.reserve(std::size_t(std::max(vertices->GetVertexQuantity(), 0)));
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i) positions.push_back(vertices->Position3(i));
  return positions;
}

const tVector* pointsOf(const qzVector3fArray* points, int& quantity) {
  quantity = points && points->GetData() ? points->GetQuantity() : 0;
  return quantity > 0 ? points->GetData() : nullptr;
}

Wm4::Box3<float> sphereAsBox(const Wm4::Sphere3<float>& sphere) {
  const float r = sphere.Radius;
  return Wm4::Box3<float>(sphere.Center, tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, r, r, r);
}

Wm4::Sphere3<float> boxAsSphere(const Wm4::Box3<float>& box) {
  const float* e = box.Extent;
  return Wm4::Sphere3<float>(box.Center, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
}

const Wm4::Box3<float>& boxOf(const qzLegacyBoundingVolume* volume) {
  return static_cast<const qzLegacyBoxBV*>(volume)->GetBox();
}

const Wm4::Sphere3<float>& sphereOf(const qzLegacyBoundingVolume* volume) {
  return static_cast<const qzLegacySphereBV*>(volume)->GetSphere();
}

/// The line, ray or segment query of the volume V that the bounds select.
template <template <typename> class LineQuery, template <typename> class RayQuery, class Volume, class SegmentTest>
bool testLinear(const Volume& volume, const tVector& origin, const tVector& direction, float tmin, float tmax,
                SegmentTest segmentTest) {
  constexpr float kMax = Wm4::Math<float>::MAX_REAL;
  if (tmin == -kMax) {
    const Wm4::Line3<float> line(origin, direction);
    return LineQuery<float>(line, volume).Test();
  }
  if (tmax == kMax) {
    const Wm4::Ray3<float> ray(origin, direction);
    return RayQuery<float>(ray, volume).Test();
  }
  const float half = tmax * 0.5f;
  const Wm4::Segment3<float> segment(origin + direction * half, direction, half);
  return segmentTest(segment);
}

void writeVector(qzBaseStream& stream, const tVector& v) { stream.Write(3, static_cast<const float*>(v)); }
void readVector(qzBaseStream& stream, tVector& v) { stream.Read(3, static_cast<float*>(v)); }

} // namespace

const qzRtti qzLegacyBoundingVolume::TYPE("qzCore.qzLegacyBoundingVolume", &qzObject::TYPE);
const qzRtti qzLegacySphereBV::TYPE("qzCore.qzLegacySphereBV", &qzLegacyBoundingVolume::TYPE);
const qzRtti qzLegacyBoxBV::TYPE("qzCore.qzLegacyBoxBV", &qzLegacyBoundingVolume::TYPE);
const qzRtti& qzLegacyBoundingVolume::GetType() const { return TYPE; }
const qzRtti& qzLegacySphereBV::GetType() const { return TYPE; }
const qzRtti& qzLegacyBoxBV::GetType() const { return TYPE; }
qzRttiInterface* qzLegacyBoundingVolume::Factory(qzBaseStream&) { return nullptr; }
void qzLegacyBoundingVolume::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLegacyBoundingVolume::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ------------------------------------------------------------------ sphere

void qzLegacySphereBV::ComputeFromData(const qzVertexBuffer* vertices) {
  const std::vector<tVector> positions = positionsOf(vertices);
  if (!positions.empty()) mSphere = Wm4::ContSphereOfAABB(int(positions.size()), positions.data());
}

void qzLegacySphereBV::ComputeFromData(const qzVector3fArray* points) {
  int quantity = 0;
  if (const tVector* data = pointsOf(points, quantity)) mSphere = Wm4::ContSphereAverage(quantity, data);
  std::cout << "Update bounding volume from sphereBV" << std::endl;
}

void qzLegacySphereBV::ComputeFromData2(const qzVertexBuffer* vertices) {
  const std::vector<tVector> positions = positionsOf(vertices);
  if (!positions.empty()) mSphere = Wm4::ContSphereAverage(int(positions.size()), positions.data());
}

void qzLegacySphereBV::TransformBy(const qzGenericTransformation<float>& transform, qzLegacyBoundingVolume* result) {
  if (!result || !result->IsDerived(TYPE)) {
    std::cout << "qzLegacySphereBV::TransformBy assertion failed" << std::endl;
    return;
  }
  Wm4::Sphere3<float>& target = static_cast<qzLegacySphereBV*>(result)->mSphere;
  target.Center = transform.ApplyForward(mSphere.Center, true);
  target.Radius = transform.GetNorm() * mSphere.Radius;
}

int qzLegacySphereBV::WhichSide(const Wm4::Plane3<float>& plane) const {
  const float d = plane.Normal.Dot(mSphere.Center) - plane.Constant;
  if (d <= -mSphere.Radius) return -1;
  if (d >= mSphere.Radius) return 1;
  return 0;
}

bool qzLegacySphereBV::TestIntersection(const qzLegacyBoundingVolume* other) const {
  if (!other) return false;
  if (other->GetBVType() == 1) return Wm4::IntrBox3Sphere3<float>(boxOf(other), mSphere).Test();
  if (other->GetBVType() == 0) return Wm4::IntrSphere3Sphere3<float>(mSphere, sphereOf(other)).Test();
  return false;
}

bool qzLegacySphereBV::TestIntersection(const tVector& origin, const tVector& direction, float tmin,
                                        float tmax) const {
  return testLinear<Wm4::IntrLine3Sphere3, Wm4::IntrRay3Sphere3>(
      mSphere, origin, direction, tmin, tmax,
      [this](const Wm4::Segment3<float>& segment) { return Wm4::IntrSegment3Sphere3<float>(segment, mSphere).Test(); });
}

void qzLegacySphereBV::CopyFrom(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 0) mSphere = sphereOf(other);
  else if (other->GetBVType() == 1) mSphere = boxAsSphere(boxOf(other));
}

void qzLegacySphereBV::GrowToContain(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 0) mSphere = Wm4::MergeSpheres(mSphere, sphereOf(other));
  else if (other->GetBVType() == 1) mSphere = Wm4::MergeSpheres(mSphere, boxAsSphere(boxOf(other)));
}

bool qzLegacySphereBV::Contains(const tVector& point) const { return Wm4::InSphere(point, mSphere); }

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

void qzLegacySphereBV::UnRegisterFactory() {
  UnregisterFactoryFunction(TYPE.GetName());
  UnregisterFactoryFunction(kOldSphereName);
}

// ------------------------------------------------------------------ box

qzLegacyBoxBV::qzLegacyBoxBV() : mBox(tVector::ZERO, tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, 1, 1, 1) {}

void qzLegacyBoxBV::SetRadius(float radius) { mBox.Extent[0] = mBox.Extent[1] = mBox.Extent[2] = radius; }

float qzLegacyBoxBV::GetRadius() const { return std::max({mBox.Extent[0], mBox.Extent[1], mBox.Extent[2]}); }

void qzLegacyBoxBV::ComputeFromData(const qzVertexBuffer* vertices) {
  const std::vector<tVector> positions = positionsOf(vertices);
  if (!positions.empty()) mBox = Wm4::ContOrientedBox(int(positions.size()), positions.data());
}

void qzLegacyBoxBV::ComputeFromData(const qzVector3fArray* points) {
  int quantity = 0;
  if (const tVector* data = pointsOf(points, quantity)) mBox = Wm4::ContOrientedBox(quantity, data);
}

void qzLegacyBoxBV::TransformBy(const qzGenericTransformation<float>& transform, qzLegacyBoundingVolume* result) {
  if (!result || !result->IsDerived(TYPE)) {
    std::cout << "BoxBV::TransformBy assertion failed" << std::endl;
    return;
  }
  Wm4::Box3<float>& target = static_cast<qzLegacyBoxBV*>(result)->mBox;
  const float norm = transform.GetNorm();
  target.Center = transform.ApplyForward(mBox.Center, true);
  for (int i = 0; i < 3; ++i) {
    target.Axis[i] = transform.GetMatrix() * mBox.Axis[i];
    target.Extent[i] = norm * mBox.Extent[i];
  }
}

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

bool qzLegacyBoxBV::TestIntersection(const tVector& origin, const tVector& direction, float tmin, float tmax) const {
  return testLinear<Wm4::IntrLine3Box3, Wm4::IntrRay3Box3>(
      mBox, origin, direction, tmin, tmax,
      [this](const Wm4::Segment3<float>& segment) { return Wm4::IntrSegment3Box3<float>(segment, mBox, true).Test(); });
}

void qzLegacyBoxBV::CopyFrom(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 1) mBox = boxOf(other);
  else if (other->GetBVType() == 0) mBox = sphereAsBox(sphereOf(other));
}

void qzLegacyBoxBV::GrowToContain(const qzLegacyBoundingVolume* other) {
  if (!other) return;
  if (other->GetBVType() == 1) mBox = Wm4::MergeBoxes(mBox, boxOf(other));
  else if (other->GetBVType() == 0) mBox = Wm4::MergeBoxes(mBox, sphereAsBox(sphereOf(other)));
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

int qzLegacyBoxBV::GetDiskUsed(const qzBaseStream& stream) const { return qzObject::GetDiskUsed(stream) + kBoxBytes; }

bool qzLegacyBoxBV::Clone(qzRttiInterface*& target) const {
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
  RegisterFactoryFunction(kOldBoxName, &Factory);
}

void qzLegacyBoxBV::UnRegisterFactory() {
  UnregisterFactoryFunction(TYPE.GetName());
  UnregisterFactoryFunction(kOldBoxName);
}

} // namespace qz
