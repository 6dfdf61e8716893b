/*
 * Holds a viewing frame (location plus the D, U and R axes) and a six-value frustum, and derives
 * from them the view and projection matrices, their inverses and the combined product. The setters
 * here change only frame and frustum; the matrices keep their old values until updateMatrices
 * runs, which PostLink does after loading. Points are row vectors multiplied from the left, so
 * translation sits in the last matrix row and view comes before projection. Pick rays,
 * field-of-view queries and comparisons read frame and frustum directly and need no matrix update.
 * Save, GetDiskUsed and Load must agree on field order and size for each stream version.
 */
#include <qzSceneGraph/qzCamera.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include <Wm4/Math.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Quaternion.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace qz {

namespace {

using V3 = Wm4::Vector3<float>;
using M4 = Wm4::Matrix4<float>;
using MathF = Wm4::Math<float>;

// Streams from this version on store mPerspective as the last field; older ones have six floats in
// its place.
const qzStreamVersion kProjectionKindVersion(6, 2);
// Four vectors of three floats plus six frustum floats, 48 + 24 = 72 bytes. Must follow what Save
// writes.
constexpr int kFrameAndFrustumBytes = 4 * 3 * 4 + 6 * 4;

float degrees(float radians) { return radians * MathF::RAD_TO_DEG; }
float radians(float degrees) { return degrees * MathF::DEG_TO_RAD; }

bool nearVector(const V3& a, const V3& b) { return double((a - b).SquaredLength()) < 1e-6; }

} // namespace

const qzRtti qzCamera::TYPE("qzCore.qzCamera", &qzObject::TYPE);

// Passes the members to their own setter, so the initial axes go through the same orthonormality
// check as later ones; the self-assignment inside is harmless.
qzCamera::qzCamera() { SetAxes(mDVector, mUVector, mRVector); }

qzCamera::~qzCamera() = default;

const qzRtti& qzCamera::GetType() const { return TYPE; }

// ------------------------------------------------------------------ frame

void qzCamera::SetFrame(const V3& location, const V3& dVector, const V3& uVector, const V3& rVector) {
  mLocation = location;
  SetAxes(dVector, uVector, rVector);
}

// Stores the axes and repairs them only when they don't span a unit volume. The updateViewMatrix
// inverse relies on orthonormal axes.
void qzCamera::SetAxes(const V3& dVector, const V3& uVector, const V3& rVector) {
  mDVector = dVector;
  mUVector = uVector;
  mRVector = rVector;
  const float det = mDVector.Dot(mUVector.Cross(mRVector));
  // The inner absolute value accepts both handednesses: a determinant of -1 passes unchanged,
  // while a D axis of length 2 with unit U and R gives 2 and is repaired.
  if (std::fabs(1.0f - std::fabs(det)) > 0.01f) {
    // Gram-Schmidt in the order D, U, R: D keeps its direction, U loses its part along D, and R
    // loses its parts along both. Each axis must be normalized before the next one is projected on
    // it.
    mDVector.Normalize();
    mUVector -= mDVector * mUVector.Dot(mDVector);
    mUVector.Normalize();
    mRVector -= mUVector * mRVector.Dot(mUVector) + mDVector * mRVector.Dot(mDVector);
    mRVector.Normalize();
  }
}

// ------------------------------------------------------------------ frustum

void qzCamera::SetFrustum(float rMin, float rMax, float uMin, float uMax, float dMin, float dMax) {
  mFrustum[VF_DMIN] = dMin;
  mFrustum[VF_DMAX] = dMax;
  mFrustum[VF_UMIN] = uMin;
  mFrustum[VF_UMAX] = uMax;
  mFrustum[VF_RMIN] = rMin;
  mFrustum[VF_RMAX] = rMax;
}

// Expects six floats already in the VF_ index order, which differs from the argument order of the
// overload above.
void qzCamera::SetFrustum(const float* frustum) { std::memcpy(mFrustum, frustum, sizeof(mFrustum)); }

// Builds a symmetric window on the near plane from the full vertical angle in degrees. With fovY
// 90, aspect 2 and dMin 1, h is tan(45°) = 1 and w is 2, so U spans -1..1 and R spans -2..2.
void qzCamera::SetFrustum(float fovY, float aspect, float dMin, float dMax) {
  const float h = std::tan(0.5f * radians(fovY)) * dMin;
  const float w = h * aspect;
  SetFrustum(-w, w, -h, h, dMin, dMax);
}

void qzCamera::GetFrustum(float& rMin, float& rMax, float& uMin, float& uMax, float& dMin,
                          float& dMax) const {
  dMin = mFrustum[VF_DMIN];
  dMax = mFrustum[VF_DMAX];
  uMin = mFrustum[VF_UMIN];
  uMax = mFrustum[VF_UMAX];
  rMin = mFrustum[VF_RMIN];
  rMax = mFrustum[VF_RMAX];
}

// Compares exactly, without tolerance. The field-of-view setters pass because they store one bound
// as the exact negation of the other.
bool qzCamera::isSymmetric() const {
  return mFrustum[VF_RMIN] == -mFrustum[VF_RMAX] && mFrustum[VF_UMIN] == -mFrustum[VF_UMAX];
}

// Inverse of the SetFrustum overload that takes an angle. On an asymmetric frustum it returns
// false and leaves the outputs untouched.
bool qzCamera::GetFrustum(float& fovY, float& aspect, float& dMin, float& dMax) const {
  if (!isSymmetric()) return false;
  fovY = degrees(2.0f * std::atan(mFrustum[VF_UMAX] / mFrustum[VF_DMIN]));
  aspect = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
  dMin = mFrustum[VF_DMIN];
  dMax = mFrustum[VF_DMAX];
  return true;
}

float qzCamera::GetVerticalFov() const {
  // An asymmetric frustum has no single angle, so a fixed number of degrees is returned that
  // doesn't depend on the frustum.
  if (!isSymmetric()) return 25.0f;
  return degrees(2.0f * std::atan(mFrustum[VF_UMAX] / mFrustum[VF_DMIN]));
}

float qzCamera::GetHorizontalFov() const {
  if (!isSymmetric()) return 60.0f;
  const float aspect = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
  // Angles don't scale with the aspect ratio, but their half-angle tangents do: vertical 90 with
  // aspect 2 gives 2 * atan(1 * 2), about 126.9 degrees.
  return degrees(2.0f * std::atan(std::tan(0.5f * radians(GetVerticalFov())) * aspect));
}

void qzCamera::SetVerticalFov(float fov) {
  if (!isSymmetric()) return;
  // The aspect ratio has to be read before the U bounds are overwritten, since it is needed to
  // rescale the R bounds. The near distance stays, so the window itself grows or shrinks.
  const float aspect = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
  const float h = std::tan(0.5f * radians(fov)) * mFrustum[VF_DMIN];
  mFrustum[VF_UMAX] = h;
  mFrustum[VF_UMIN] = -h;
  mFrustum[VF_RMAX] = aspect * h;
  mFrustum[VF_RMIN] = -mFrustum[VF_RMAX];
}

void qzCamera::SetHorizontalFov(float fov) {
  if (!isSymmetric()) return;
  const float aspect = mFrustum[VF_RMAX] / mFrustum[VF_UMAX];
  // Converts to the vertical angle that yields the wanted horizontal one at the current aspect
  // ratio, which SetVerticalFov keeps. Aspect 2 and 90 degrees give 2 * atan(0.5), about 53.1
  // degrees vertical.
  SetVerticalFov(degrees(2.0f * std::atan(std::tan(0.5f * radians(fov)) / aspect)));
}

void qzCamera::SetAspectRatio(float aspect, ConstantFovPolicy policy) {
  if (mPerspective) {
    // An asymmetric frustum has no field of view to keep: it stays as it is.
    float fovY = 0.0f, oldAspect = 0.0f, dMin = 0.0f, dMax = 0.0f;
    if (!GetFrustum(fovY, oldAspect, dMin, dMax)) return;
    // Must be read before SetFrustum, which installs the new aspect ratio while keeping the
    // vertical angle; afterwards the old horizontal angle is lost.
    const float horizontal = GetHorizontalFov();
    SetFrustum(fovY, aspect, dMin, dMax);
    if (policy == CONSTANT_HORIZONTAL_FOV) SetHorizontalFov(horizontal);
    return;
  }
  // A parallel projection has no angle, so the policy names the window side that keeps its size.
  // The other side changes equally at both ends, which keeps the window centre in place.
  const float width = mFrustum[VF_RMAX] - mFrustum[VF_RMIN];
  const float height = mFrustum[VF_UMAX] - mFrustum[VF_UMIN];
  if (policy == CONSTANT_VERTICAL_FOV) {
    // Half of the surplus width. Width 4, height 2 and aspect 1 give 0.5 * (4 - 2) = 1, so R
    // bounds -2..2 become -1..1. A negative delta widens the window.
    const float delta = 0.5f * (width - height * aspect);
    mFrustum[VF_RMAX] -= delta;
    mFrustum[VF_RMIN] += delta;
  } else if (policy == CONSTANT_HORIZONTAL_FOV) {
    const float delta = 0.5f * (height - width / aspect);
    mFrustum[VF_UMAX] -= delta;
    mFrustum[VF_UMIN] += delta;
  }
}

// Wm4::Frustum3 takes one bound each for U and R and mirrors it, so the result describes this
// frustum exactly only when isSymmetric() holds.
Wm4::Frustum3<float> qzCamera::GetFrustumEx() const {
  return Wm4::Frustum3<float>(mLocation, mDVector, mUVector, mRVector, mFrustum[VF_DMIN],
                              mFrustum[VF_DMAX], mFrustum[VF_UMAX], mFrustum[VF_RMAX]);
}

// ------------------------------------------------------------------ matrices

void qzCamera::updateViewMatrix() {
  const V3& e = mLocation;
  const V3& r = mRVector;
  const V3& u = mUVector;
  const V3& d = mDVector;
  mView = M4(r[0], u[0], d[0], 0.0f,  //
             r[1], u[1], d[1], 0.0f,  //
             r[2], u[2], d[2], 0.0f,  //
             -r.Dot(e), -u.Dot(e), -d.Dot(e), 1.0f);
  // The inverse of a rigid transform, written down directly: the axes become rows and the eye
  // becomes the translation. This is valid only while the axes are orthonormal.
  mViewInverse = M4(r[0], r[1], r[2], 0.0f,  //
                    u[0], u[1], u[2], 0.0f,  //
                    d[0], d[1], d[2], 0.0f,  //
                    e[0], e[1], e[2], 1.0f);
}

// Maps the frustum to -1..1 on all three axes after division by w, where w is the distance along
// D. With n = 1 and f = 3 the depth terms are 2 and -3: distance 1 gives (2 - 3) / 1 = -1 and
// distance 3 gives (6 - 3) / 3 = 1. Needs a non-zero n and differing bounds on each axis.
void qzCamera::updatePerspectiveProjMatrix() {
  const float n = mFrustum[VF_DMIN], f = mFrustum[VF_DMAX];
  const float l = mFrustum[VF_RMIN], r = mFrustum[VF_RMAX];
  const float b = mFrustum[VF_UMIN], t = mFrustum[VF_UMAX];
  mProjection = M4(2.0f * n / (r - l), 0.0f, 0.0f, 0.0f,  //
                   0.0f, 2.0f * n / (t - b), 0.0f, 0.0f,  //
                   -(r + l) / (r - l), -(t + b) / (t - b), (f + n) / (f - n), 1.0f,  //
                   0.0f, 0.0f, -2.0f * n * f / (f - n), 0.0f);
  mProjectionInverse = M4((r - l) / (2.0f * n), 0.0f, 0.0f, 0.0f,  //
                          0.0f, (t - b) / (2.0f * n), 0.0f, 0.0f,  //
                          0.0f, 0.0f, 0.0f, -(f - n) / (2.0f * n * f),  //
                          (r + l) / (2.0f * n), (t + b) / (2.0f * n), 1.0f, (f + n) / (2.0f * n * f));
}

// Same -1..1 target as the perspective case, but w stays 1 and depth is linear. The bounds on each
// axis must differ, or the scales divide by zero.
void qzCamera::updateOrthoProjMatrix() {
  const float n = mFrustum[VF_DMIN], f = mFrustum[VF_DMAX];
  const float l = mFrustum[VF_RMIN], r = mFrustum[VF_RMAX];
  const float b = mFrustum[VF_UMIN], t = mFrustum[VF_UMAX];
  mProjection = M4(2.0f / (r - l), 0.0f, 0.0f, 0.0f,  //
                   0.0f, 2.0f / (t - b), 0.0f, 0.0f,  //
                   0.0f, 0.0f, 2.0f / (f - n), 0.0f,  //
                   -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.0f);
  mProjectionInverse = M4(0.5f * (r - l), 0.0f, 0.0f, 0.0f,  //
                          0.0f, 0.5f * (t - b), 0.0f, 0.0f,  //
                          0.0f, 0.0f, 0.5f * (f - n), 0.0f,  //
                          0.5f * (r + l), 0.5f * (t + b), 0.5f * (f + n), 1.0f);
}

// Rebuilds the projection from the frustum, so a matrix applied earlier through multiplyProjMatrix
// is dropped and has to be applied again afterwards.
void qzCamera::updateMatrices() {
  updateViewMatrix();
  if (mPerspective)
    updatePerspectiveProjMatrix();
  else
    updateOrthoProjMatrix();
  mViewProjection = mView * mProjection;
}

// The extra matrix comes after the projection and so acts on clip coordinates. As it can be
// arbitrary, the inverse is computed numerically instead of in closed form. mView must already be
// current, since it enters the product.
void qzCamera::multiplyProjMatrix(const M4& m) {
  mProjection = mProjection * m;
  mProjectionInverse = mProjection.Inverse();
  mViewProjection = mView * mProjection;
}

// ------------------------------------------------------------------ picking

bool qzCamera::getPickRay(float x, float y, V3& origin, V3& direction) const {
  // Written as a negated range test so that NaN coordinates are refused too. The outputs stay
  // untouched on failure.
  if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return false;
  const float r = (1.0f - x) * mFrustum[VF_RMIN] + x * mFrustum[VF_RMAX];
  const float u = (1.0f - y) * mFrustum[VF_UMIN] + y * mFrustum[VF_UMAX];
  // Vector from the eye to the picked point of the near window; x runs from rMin to rMax and y
  // from uMin up to uMax. The ray starts at that point, not at the eye.
  const V3 toNear = mDVector * mFrustum[VF_DMIN] + mRVector * r + mUVector * u;
  origin = mLocation + toNear;
  if (mPerspective) {
    direction = toNear;
    direction.Normalize();
  } else {
    direction = mDVector;
  }
  return true;
}

// Aims at the pixel centre and flips y, because rows count from the top while U points up. At
// height 100, row 0 gives 0.995 and row 99 gives 0.005. Pixels beyond the window give values
// outside 0..1, which the other overload refuses.
bool qzCamera::getPickRay(int px, int py, int width, int height, V3& origin, V3& direction) const {
  const float x = (float(px) + 0.5f) / float(width);
  const float y = (float(height - py) - 0.5f) / float(height);
  return getPickRay(x, y, origin, direction);
}

// ------------------------------------------------------------------ comparisons

bool qzCamera::isCameraFrameStrictlyEqual(const qzCamera& other) const {
  return mLocation == other.mLocation && mDVector == other.mDVector && mUVector == other.mUVector &&
         mRVector == other.mRVector;
}

bool qzCamera::isCameraFrustumStrictlyEqual(const qzCamera& other) const {
  // The frustum is compared byte by byte, so 0.0 and -0.0 count as different.
  return mPerspective == other.mPerspective && std::memcmp(mFrustum, other.mFrustum, sizeof(mFrustum)) == 0;
}

// minAxisDot is the cosine of the largest allowed angle between axes, e.g. 0.5 for 60 degrees. The
// distance limit must be passed squared.
bool qzCamera::isCameraFrameSimilar(const qzCamera& other, float maxSquaredDistance, float minAxisDot) const {
  return (mLocation - other.mLocation).SquaredLength() <= maxSquaredDistance &&
         std::fabs(mDVector.Dot(other.mDVector)) >= minAxisDot &&
         std::fabs(mUVector.Dot(other.mUVector)) >= minAxisDot;
}

// Copies the matrices as they are along with frame and frustum, so the target needs no
// updateMatrices call of its own.
void qzCamera::copyCameraInfoTo(qzCamera& target) const {
  target.mLocation = mLocation;
  target.mDVector = mDVector;
  target.mUVector = mUVector;
  target.mRVector = mRVector;
  target.mView = mView;
  target.mProjection = mProjection;
  target.mViewInverse = mViewInverse;
  target.mProjectionInverse = mProjectionInverse;
  target.mViewProjection = mViewProjection;
  if (&target != this) target.mName = mName;
  std::memcpy(target.mFrustum, mFrustum, sizeof(mFrustum));
  target.mPerspective = mPerspective;
}

void qzCamera::getMaxScriptParameters(std::string& out, float scale) const {
  std::ostringstream text;
  // The classic locale keeps the decimal separator a point whatever the global locale is, which
  // the script syntax needs.
  text.imbue(std::locale::classic());
  const std::string var = "_" + mName;
  const std::string node = "__" + mName;
  text << var << " = undefined \n"
       << "if $" << node << " == undefined then \n"
       << "(\n"
       << "\t" << var << " = freecamera() \n"
       << ")\n"
       << "else\n"
       << "(\n"
       << "\t" << var << " = $" << node << "\n"
       << ")\n"
       << var << ".name = \"" << node << "\"\n"
       << var << ".clipManually = true\n";
  if (mPerspective)
    text << var << ".orthoProjection = false\n" << var << ".fov = " << GetVerticalFov() << "\n";
  else
    text << var << ".orthoProjection = true\n";
  text << var << ".nearclip = " << mFrustum[VF_DMIN] << "\n" << var << ".farclip = " << mFrustum[VF_DMAX] << "\n";
  std::ostringstream position;
  position.imbue(std::locale::classic());
  position << var << ".position = [" << scale * mLocation[0] << " , " << scale * mLocation[1] << " , "
           << scale * mLocation[2] << " ] \n";
  // The tool's camera looks down its local -Z axis with +Y up.
  const Wm4::Matrix3<float> rotation(mRVector, mUVector, -mDVector, true);
  const Wm4::Quaternion<float> q(rotation);
  // The position is written both before and after the rotation, so the script's last assignment to
  // the camera is its position.
  text << position.str() << var << ".rotation = quat " << q.X() << " " << q.Y() << " " << q.Z() << " " << q.W()
       << "\n"
       << position.str();
  out = text.str();
}

// ------------------------------------------------------------------ persistence

void qzCamera::Save(qzBaseStream& stream) const {
  // The base record comes first and Load reads in the same order. The matrices are not stored,
  // since PostLink can derive them again.
  qzObject::Save(stream);
  stream.Write(mLocation);
  stream.Write(mDVector);
  stream.Write(mUVector);
  stream.Write(mRVector);
  stream.Write(6, mFrustum);
  if (stream.GetVersion() >= kProjectionKindVersion) {
    stream.Write(mPerspective);
  } else {
    // Older records have six floats here. Zeros keep the record length right, but the projection
    // kind is lost in such a stream.
    const float zeros[6] = {};
    stream.Write(6, zeros);
  }
}

int qzCamera::GetDiskUsed(const qzBaseStream& stream) const {
  return qzObject::GetDiskUsed(stream) + kFrameAndFrustumBytes +
         (stream.GetVersion() >= kProjectionKindVersion ? 1 : 6 * 4);
}

void qzCamera::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  stream.Read(mLocation);
  stream.Read(mDVector);
  stream.Read(mUVector);
  stream.Read(mRVector);
  stream.Read(6, mFrustum);
  if (stream.GetVersion() >= kProjectionKindVersion) {
    stream.Read(mPerspective);
  } else {
    // Read only to move the stream past the six floats; mPerspective keeps the value it had before
    // loading.
    float ignored[6];
    stream.Read(6, ignored);
  }
}

bool qzCamera::PostLink() {
  updateMatrices();
  return true;
}

// Compares with tolerances, unlike the strict comparisons above. The matrices are left out because
// they are derived.
bool qzCamera::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto* camera = static_cast<const qzCamera*>(other);
  if (!nearVector(mLocation, camera->mLocation) || !nearVector(mDVector, camera->mDVector) ||
      !nearVector(mUVector, camera->mUVector) || !nearVector(mRVector, camera->mRVector))
    return false;
  for (int i = 0; i < 6; ++i)
    if (!(std::fabs(double(mFrustum[i]) - double(camera->mFrustum[i])) < 1e-6)) return false;
  return true;
}

// Creates a camera when the target is null; otherwise the target must already be a qzCamera or
// derived from it. No matrix is copied, so the clone needs updateMatrices before its matrices are
// used.
bool qzCamera::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzCamera();
  if (!target->IsDerived(TYPE) || !qzObject::Clone(target)) return false;
  auto* camera = static_cast<qzCamera*>(target);
  camera->mLocation = mLocation;
  camera->mDVector = mDVector;
  camera->mUVector = mUVector;
  camera->mRVector = mRVector;
  std::memcpy(camera->mFrustum, mFrustum, sizeof(mFrustum));
  return true;
}

qzRttiInterface* qzCamera::Factory(qzBaseStream& stream) {
  auto* camera = new qzCamera();
  camera->Load(stream, new qzLink(camera));
  return camera;
}

void qzCamera::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCamera::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
