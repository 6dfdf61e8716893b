/*
 * Describes a light by its type, frame, colours, attenuation and shadow settings, and builds
 * bounding planes for point and spot lights. The direction, up and right vectors form one frame
 * and are set together from a direction. Persistence grows by version steps: Save, Load and
 * GetDiskUsed test the same steps in the same order, and Link and Register repeat the test for the
 * bounding volume. That volume is a reference to another object, so it is not in place until Link
 * has run after Load.
 */
#include <qzSceneGraph/qzLight.h>

#include "../nodes/qzReferenceFields.h"

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzLink.h>

#include <Wm4/Math.h>

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;
using V3d = Wm4::Vector3<double>;

// Each step marks the first stream version that carries a group of fields. Moving one changes how
// existing streams are read.
const qzStreamVersion kTypeVersion(4, 7);
const qzStreamVersion kAttenuationVersion(4, 8);
const qzStreamVersion kShadowQualityVersion(5, 10);
const qzStreamVersion kBoundingVersion(5, 18);
const qzStreamVersion kCascadeVersion(5, 20);

/// Frame, colours and the eight cone and attenuation terms.
constexpr int kBaseBytes = 4 * 3 * 4 + 3 * 3 * 4 + 8 * 4;
// Made up of 16 bytes for the four ranges, 28 for the seven spot values and 20 for the shape,
// shadow and usage fields.
constexpr int kAttenuationBytes = 64;
// Three floats and a one-byte flag.
constexpr int kShadowQualityBytes = 13;
// Eight bytes for the reference to the geometry and four for the depth.
constexpr int kBoundingBytes = 12;

bool near1e6(float a, float b) { return std::fabs(double(a) - double(b)) < 1e-6; }
bool nearVector(const V3& a, const V3& b) { return double((a - b).SquaredLength()) < 1e-6; }

V3d toDouble(const V3& v) { return V3d(v[0], v[1], v[2]); }

// A point p is on the inner side when normal.p + constant is at least 0; the normals built below
// all point into the light's volume.
Wm4::Vector4<double> plane(const V3d& normal, double constant) {
  return Wm4::Vector4<double>(normal[0], normal[1], normal[2], constant);
}

} // namespace

const char* const qzLight::ms_aacType[4] = {"LT_AMBIENT", "LT_DIRECTIONAL", "LT_POINT", "LT_SPOT"};
bool qzLight::msShouldUpdateShadows = false;

const qzRtti qzLight::TYPE("qzCore.qzLight", &qzObject::TYPE);

qzLightIdentifier::~qzLightIdentifier() = default;

// The shadow update flag is copied from the static default at construction, so changing the
// default later does not affect existing lights.
qzLight::qzLight(LightType type)
    : mAngle(Wm4::Math<float>::PI), mType(type), mShouldUpdateShadow(msShouldUpdateShadows) {}

// Gives the blank light that Factory and Clone fill in. Its frame is all zeros and does not pass
// isValidFrame until it is loaded, copied or set by a direction.
qzLight::qzLight()
    : mDVector(V3::ZERO), mUVector(V3::ZERO), mRVector(V3::ZERO), mConstant(0.0f), mIntensity(0.0f),
      mAngle(0.0f), mCosAngle(0.0f), mSizeShadowMap(16), mType(LT_AMBIENT),
      mShouldUpdateShadow(msShouldUpdateShadows) {}

qzLight::~qzLight() { release(); }

const qzRtti& qzLight::GetType() const { return TYPE; }

// The angle is in radians. Its cosine and sine are stored beside it, so changing the angle without
// going through here leaves them stale.
void qzLight::setAngle(float angle) {
  mAngle = angle;
  mCosAngle = std::cos(angle);
  mSinAngle = std::sin(angle);
}

void qzLight::setDirty(bool dirty) {
  mDirty = dirty;
  if (qzResourceIdentifier* identifier = getIdentifier()) static_cast<qzLightIdentifier*>(identifier)->setDirty(true);
}

// ------------------------------------------------------------------ frame

void qzLight::setDirection(const V3& direction) {
  // The complement basis of Wild Magic: U lies in the plane of the two
  // largest components of D, so the square root stays away from zero.
  V3& d = mDVector;
  // As an example, the direction (0, 0, 2) is normalized to (0, 0, 1). The first branch then gives
  // s = 1, U = (-1, 0, 0) and R = (0, -1, 0), and U x R is D again. The direction must not be
  // zero, because it has to be normalized.
  V3& u = mUVector;
  V3& r = mRVector;
  d = direction;
  d.Normalize();
  // The smaller of x and y is left out of the root. What remains holds at least half of the
  // squared length, so the division is well conditioned.
  if (std::fabs(d[0]) >= std::fabs(d[1])) {
    const float s = 1.0f / std::sqrt(d[0] * d[0] + d[2] * d[2]);
    u = V3(-d[2] * s, 0.0f, d[0] * s);
    // This is D x U written out, with the terms of U's zero component dropped. U and D are
    // perpendicular unit vectors, so R needs no normalizing.
    r = V3(d[0] * d[1] * s, u[0] * d[2] - d[0] * d[0] * s, -d[1] * u[0]);
  } else {
    // The same construction with x as the component left out, so that U has no x part.
    const float s = 1.0f / std::sqrt(d[1] * d[1] + d[2] * d[2]);
    u = V3(0.0f, d[2] * s, -d[1] * s);
    r = V3(u[2] * d[1] - s * d[2] * d[2], -d[0] * u[2], d[0] * d[2] * s);
  }
}

// Tests that the three vectors are perpendicular in pairs and that D.(U x R) is 1. A mirrored
// frame gives -1 there and fails.
bool qzLight::isValidFrame() const {
  constexpr float tol = Wm4::Math<float>::ZERO_TOLERANCE;
  return std::fabs(mDVector.Dot(mUVector)) <= tol && std::fabs(mDVector.Dot(mRVector)) <= tol &&
         std::fabs(mUVector.Dot(mRVector)) <= tol &&
         std::fabs(1.0f - mDVector.Dot(mUVector.Cross(mRVector))) <= tol;
}

// ------------------------------------------------------------------ bounds

const qzGeometry* qzLight::getBoundingVolume() const { return mBoundingVolume; }
qzGeometry* qzLight::getBoundingVolume() { return mBoundingVolume; }

void qzLight::setBoundingVolume(qzGeometry* geometry, bool computeDepth) {
  mBoundingVolume = geometry;
  if (!computeDepth) return;
  // Becomes the distance along D from the light to the farthest vertex. With the light at the
  // origin and D = (0, 0, 1), vertices at z = -2 and z = 5 give 5; vertices behind the light
  // cannot take it below 0. The value uses the position and direction of this moment, so moving
  // the light later does not update it.
  mMaxVisibleDepth = 0.0f;
  const qzVertexBuffer* vertices = geometry ? geometry->getVertexBuffer().get() : nullptr;
  // Without positions in CPU memory the depth stays at 0, although the geometry has already been
  // taken over.
  if (!vertices || !vertices->isCPUResident() || !vertices->GetAttributes().HasPosition()) return;
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
    mMaxVisibleDepth = std::max(mMaxVisibleDepth, mDVector.Dot(vertices->Position3(i) - mPosition));
}

// Appends to the given planes without clearing them. Ambient and directional lights add none.
void qzLight::computeBoundingVolume(unsigned count, std::vector<Wm4::Vector4<double>>& planes) const {
  const V3d c = toDouble(mPosition);
  if (mType == LT_POINT) {
    const double radius = mFarAttenuationEnd;
    // These two planes touch the sphere at its lowest and highest z.
    planes.push_back(plane(V3d(0, 0, 1), radius - c[2]));
    planes.push_back(plane(V3d(0, 0, -1), c[2] + radius));
    // The sphere is cut into m bands with 2m planes each, so a count of 8 gives 4 bands of 8
    // planes, 34 with the two caps. An odd count is rounded down, and a count below 2 leaves just
    // the caps.
    const unsigned m = count / 2;
    if (m == 0) return;
    const double step = Wm4::Math<double>::PI / m;
    const double height = 2.0 * radius / m;
    for (unsigned i = 0; i < m; ++i) {
      // This is the offset of the band's middle from the centre, and v is the sphere's radius at
      // that height. With radius 4 and m = 4 the bands are 2 high, t runs 3, 1, -1, -3, and the
      // first v is the root of 7, about 2.65.
      const double t = radius - 0.5 * height - i * height;
      const double v = std::sqrt(radius * radius - t * t);
      for (unsigned j = 0; j < 2 * m; ++j) {
        const double theta = j * step + 0.5 * step;
        const V3d onSphere(c[0] + v * std::cos(theta), c[1] + v * std::sin(theta), c[2] - t);
        // Points from the touching point back to the centre, hence the signs opposite to those of
        // the offset above. The plane is therefore tangent to the sphere and keeps it on the inner
        // side.
        V3d normal(-v * std::cos(theta), -v * std::sin(theta), t);
        normal.Normalize();
        planes.push_back(plane(normal, -normal.Dot(onSphere)));
      }
    }
  } else if (mType == LT_SPOT) {
    const V3d d = toDouble(mDVector), u = toDouble(mUVector), r = toDouble(mRVector);
    const double far = mFarAttenuationEnd;
    // A near start at or close to zero is replaced by a millionth of the far end, which keeps the
    // near plane off the cone's tip.
    const double near = mNearAttenuationStart > far * 1e-6 ? double(mNearAttenuationStart) : far * 1e-6;
    planes.push_back(plane(d, -d.Dot(c) - near));
    planes.push_back(plane(-d, d.Dot(c) + far));
    // The angle is measured from the axis to the cone's side, so at unit distance along D the
    // cone's radius is this tangent.
    const double slope = std::tan(double(mAngle));
    for (unsigned i = 0; i < count; ++i) {
      const double phi = i * Wm4::Math<double>::TWO_PI / count;
      const V3d w = (u * std::cos(phi) + r * std::sin(phi)) * slope;
      const V3d edge = d + w;
      // For a unit D perpendicular to w this equals D * |w|^2 - w, which leans towards the axis.
      // It is perpendicular to the edge, so the plane through the edge's end also contains the
      // light's position. Each plane touches the cone along one line.
      V3d normal = edge.Cross(d.Cross(w));
      normal.Normalize();
      planes.push_back(plane(normal, -normal.Dot(c + edge)));
    }
  }
}

// Moves shadow casters to the front and keeps the given order within both groups. The entries must
// not be null.
void qzLight::sortLightVector(std::vector<qzLight*>& lights) {
  std::stable_partition(lights.begin(), lights.end(), [](const qzLight* light) { return light->mCastShadow; });
}

// ------------------------------------------------------------------ persistence

void qzLight::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kTypeVersion) stream.Write(std::int32_t(mType));
  stream.Write(mPosition);
  stream.Write(mDVector);
  stream.Write(mUVector);
  stream.Write(mRVector);
  stream.Write(mAmbient);
  stream.Write(mDiffuse);
  stream.Write(mSpecular);
  // The order of these eight values is part of the stream format and is matched index by index in
  // Load.
  const float cone[8] = {mIntensity, mConstant, mLinear, mQuadratic, mAngle, mCosAngle, mSinAngle, mExponent};
  stream.Write(8, cone);
  if (version >= kAttenuationVersion) {
    const float ranges[4] = {mNearAttenuationStart, mNearAttenuationEnd, mFarAttenuationStart, mFarAttenuationEnd};
    stream.Write(4, ranges);
    stream.Write(mShape);
    // The three trailing zeros are fill: Load reads all seven values and uses the first four, so
    // the length must stay.
    const float spot[7] = {mHotSpot, mFalloff, mNearOn, mFarOn, 0.0f, 0.0f, 0.0f};
    stream.Write(7, spot);
    stream.Write(mCastShadow);
    stream.Write(mOn);
    stream.Write(mSizeShadowMap);
    stream.Write(mBias);
    stream.Write(mSampleRange);
    stream.Write(mDiffuseUsed);
    stream.Write(mSpecularUsed);
  }
  if (version >= kShadowQualityVersion) {
    stream.Write(mShadowDegradation);
    stream.Write(mHighQualityShadow);
    stream.Write(mBleedValue);
    stream.Write(mOffset);
  }
  if (version >= kBoundingVersion) {
    stream.Write(static_cast<const qzRttiInterface*>(mBoundingVolume.get()));
    stream.Write(mMaxVisibleDepth);
  }
  if (version >= kCascadeVersion) stream.Write(mCascadeScattering);
}

// For a version with all groups the light's own part is 116 + 4 + 64 + 13 + 12 + 4 = 213 bytes on
// top of the base object. A field added to Save has to be counted here as well.
int qzLight::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  int size = qzObject::GetDiskUsed(stream) + kBaseBytes;
  if (version >= kTypeVersion) size += 4;
  if (version >= kAttenuationVersion) size += kAttenuationBytes;
  if (version >= kShadowQualityVersion) size += kShadowQualityBytes;
  if (version >= kBoundingVersion) size += kBoundingBytes;
  if (version >= kCascadeVersion) size += 4;
  return size;
}

// Fields that the stream's version does not carry keep the values the light already has, which for
// a light made by Factory are its constructor defaults. The type is the exception.
void qzLight::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  if (version >= kTypeVersion) {
    std::int32_t type = 0;
    stream.Read(type);
    mType = LightType(type);
  } else {
    // Records older than the type field are taken as ambient.
    mType = LT_AMBIENT;
  }
  stream.Read(mPosition);
  stream.Read(mDVector);
  stream.Read(mUVector);
  stream.Read(mRVector);
  stream.Read(mAmbient);
  stream.Read(mDiffuse);
  stream.Read(mSpecular);
  float cone[8] = {};
  stream.Read(8, cone);
  mIntensity = cone[0];
  mConstant = cone[1];
  mLinear = cone[2];
  mQuadratic = cone[3];
  mAngle = cone[4];
  mCosAngle = cone[5];
  mSinAngle = cone[6];
  mExponent = cone[7];
  if (version >= kAttenuationVersion) {
    float ranges[4] = {};
    stream.Read(4, ranges);
    mNearAttenuationStart = ranges[0];
    mNearAttenuationEnd = ranges[1];
    mFarAttenuationStart = ranges[2];
    mFarAttenuationEnd = ranges[3];
    stream.Read(mShape);
    float spot[7] = {};
    stream.Read(7, spot);
    mHotSpot = spot[0];
    mFalloff = spot[1];
    mNearOn = spot[2];
    mFarOn = spot[3];
    stream.Read(mCastShadow);
    stream.Read(mOn);
    stream.Read(mSizeShadowMap);
    stream.Read(mBias);
    stream.Read(mSampleRange);
    stream.Read(mDiffuseUsed);
    stream.Read(mSpecularUsed);
  }
  if (version >= kShadowQualityVersion) {
    stream.Read(mShadowDegradation);
    stream.Read(mHighQualityShadow);
    stream.Read(mBleedValue);
    stream.Read(mOffset);
  }
  if (version >= kBoundingVersion) {
    // Reads the reference alone. The pointer is set in Link, once the objects of the stream can be
    // looked up.
    detail::readReference(stream, link);
    stream.Read(mMaxVisibleDepth);
  }
  if (version >= kCascadeVersion) stream.Read(mCascadeScattering);
  // A far end at or before the start would make the attenuation divide by
  // zero: it is moved just past the start.
  const float limit = mFarAttenuationStart * 0.001f + mFarAttenuationStart;
  // With a start of 100 the limit is about 100.1, so an end of 50 or 100 is raised to it while 120
  // stays. The test stands outside the version blocks, so it also covers lights whose stream held
  // no ranges.
  if (mFarAttenuationEnd <= limit) mFarAttenuationEnd = limit;
}

void qzLight::Link(qzBaseStream& stream, qzLink* link) {
  qzObject::Link(stream, link);
  // Must use the same version test as Load, which recorded the reference that is resolved here.
  if (stream.GetVersion() >= kBoundingVersion) detail::linkReference(stream, link, mBoundingVolume);
}

// The bounding volume is registered along with the light, so that the reference written by Save
// has its object in the stream. If the base registration answers false, the volume is not visited.
bool qzLight::Register(qzBaseStream& stream) const {
  if (!qzObject::Register(stream)) return false;
  if (stream.GetVersion() >= kBoundingVersion && mBoundingVolume) return mBoundingVolume->Register(stream);
  return true;
}

// Floats are compared with a tolerance, flags and whole numbers exactly. Because of the tolerance,
// two lights that each equal a third need not equal one another.
bool qzLight::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto& o = *static_cast<const qzLight*>(other);
  return mType == o.mType && mAmbient.Equals(o.mAmbient) && mDiffuse.Equals(o.mDiffuse) &&
         mSpecular.Equals(o.mSpecular) && near1e6(mConstant, o.mConstant) && near1e6(mLinear, o.mLinear) &&
         near1e6(mQuadratic, o.mQuadratic) && near1e6(mIntensity, o.mIntensity) && near1e6(mAngle, o.mAngle) &&
         near1e6(mCosAngle, o.mCosAngle) && near1e6(mSinAngle, o.mSinAngle) && near1e6(mExponent, o.mExponent) &&
         near1e6(mFarAttenuationStart, o.mFarAttenuationStart) && near1e6(mFarAttenuationEnd, o.mFarAttenuationEnd) &&
         near1e6(mNearAttenuationStart, o.mNearAttenuationStart) &&
         near1e6(mNearAttenuationEnd, o.mNearAttenuationEnd) && mShape == o.mShape && near1e6(mHotSpot, o.mHotSpot) &&
         near1e6(mFalloff, o.mFalloff) && mNearOn == o.mNearOn && mFarOn == o.mFarOn && mCastShadow == o.mCastShadow &&
         mOn == o.mOn && mSizeShadowMap == o.mSizeShadowMap && near1e6(mBias, o.mBias) &&
         near1e6(mSampleRange, o.mSampleRange) && near1e6(mShadowDegradation, o.mShadowDegradation) &&
         mHighQualityShadow == o.mHighQualityShadow && near1e6(mBleedValue, o.mBleedValue) &&
         near1e6(mOffset, o.mOffset) && mDiffuseUsed == o.mDiffuseUsed && mSpecularUsed == o.mSpecularUsed &&
         nearVector(mPosition, o.mPosition) && nearVector(mDVector, o.mDVector) && nearVector(mUVector, o.mUVector) &&
         nearVector(mRVector, o.mRVector);
}

// Creates the target when it is null and refuses one that is not a light. An existing target has
// its fields overwritten one by one, so a new field has to be added here too.
bool qzLight::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzLight();
  if (!target->IsDerived(TYPE) || !qzObject::Clone(target)) return false;
  auto& t = *static_cast<qzLight*>(target);
  t.mType = mType;
  t.mAmbient = mAmbient;
  t.mDiffuse = mDiffuse;
  t.mSpecular = mSpecular;
  t.mConstant = mConstant;
  t.mLinear = mLinear;
  t.mQuadratic = mQuadratic;
  t.mIntensity = mIntensity;
  // Angle, cosine and sine are copied together, which keeps them consistent without computing them
  // again.
  t.mAngle = mAngle;
  t.mCosAngle = mCosAngle;
  t.mSinAngle = mSinAngle;
  t.mExponent = mExponent;
  t.mFarAttenuationStart = mFarAttenuationStart;
  t.mFarAttenuationEnd = mFarAttenuationEnd;
  t.mNearAttenuationStart = mNearAttenuationStart;
  t.mNearAttenuationEnd = mNearAttenuationEnd;
  t.mShape = mShape;
  t.mHotSpot = mHotSpot;
  t.mFalloff = mFalloff;
  t.mNearOn = mNearOn;
  t.mFarOn = mFarOn;
  t.mCastShadow = mCastShadow;
  t.mOn = mOn;
  t.mSizeShadowMap = mSizeShadowMap;
  t.mBias = mBias;
  t.mSampleRange = mSampleRange;
  t.mShadowDegradation = mShadowDegradation;
  t.mHighQualityShadow = mHighQualityShadow;
  t.mBleedValue = mBleedValue;
  t.mOffset = mOffset;
  t.mDiffuseUsed = mDiffuseUsed;
  t.mSpecularUsed = mSpecularUsed;
  t.mPosition = mPosition;
  t.mDVector = mDVector;
  t.mUVector = mUVector;
  t.mRVector = mRVector;
  return true;
}

// The light comes back loaded but not linked, so its bounding volume is still missing at this
// point.
qzRttiInterface* qzLight::Factory(qzBaseStream& stream) {
  auto* light = new qzLight();
  light->Load(stream, new qzLink(light));
  return light;
}

// The factory is filed under the type name, and unregistering must use that same name to find it.
void qzLight::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLight::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
