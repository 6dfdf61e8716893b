/*
 * Decides which spatials a camera can see by testing them against the frustum planes plus planes
 * pushed on top. SetCamera turns frame and frustum into planes whose normals point inwards, and
 * ComputeVisibleSet then starts the scene traversal that fills the visible set. mPlaneState has
 * one bit per plane and is shared across the traversal: once a bound lies fully inside a plane,
 * the bit is cleared and later tests skip that plane.
 */
#include <qzSceneGraph/qzCuller.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzSpatial.h>

#include <cmath>

namespace qz {

namespace {

using tVector = Wm4::Vector3<float>;
using tPlane = Wm4::Plane3<float>;

// Positive on the side the normal points to, which for the culling planes is the inside.
float signedDistance(const tPlane& plane, const tVector& point) { return plane.Normal.Dot(point) - plane.Constant; }

// The side plane of a perspective frustum through the eye: the normal is
// the unit combination of the window edge direction and the view direction.
tPlane sidePlane(const tVector& eye, float a, const tVector& first, float b, const tVector& second, float dMin,
                 float edge) {
  // A window edge on the eye (DMin and the edge both 0) gives no plane: a
  // zero normal, which holds every point, rather than NaN.
  const float length = std::sqrt(dMin * dMin + edge * edge);
  const float inverseLength = length > 0.0f ? 1.0f / length : 0.0f;
  // For the bottom plane with dMin 1 and uMin -1 this is (u + d) / sqrt(2), which points up and
  // forwards into the frustum. The window's lower edge d - u has distance 0.
  const tVector normal = (a * inverseLength) * first - (b * inverseLength) * second;
  return tPlane(normal, normal.Dot(eye));
}

} // namespace

// Until a camera is set, the frustum planes hold every point (a zero normal
// and constant give the distance 0, which keeps a plane active and passes).
qzCuller::qzCuller() {
  for (tPlane& plane : mPlanes) plane = tPlane(tVector(0.0f, 0.0f, 0.0f), 0.0f);
}

qzCuller::~qzCuller() = default;

// The frustum and planes are copied, so call this again after the camera moves or its frustum
// changes. The camera pointer is kept and read by WhichSide, so the camera must outlive its use
// here. Null keeps the old planes.
void qzCuller::SetCamera(const qzCamera* camera) {
  mCamera = camera;
  if (!camera) return;
  const float* frustum = camera->GetFrustum();
  for (int i = 0; i < 6; ++i) mFrustum[i] = frustum[i];
  const float dMin = mFrustum[0], dMax = mFrustum[1], uMin = mFrustum[2], uMax = mFrustum[3], rMin = mFrustum[4],
              rMax = mFrustum[5];
  const tVector& e = camera->GetLocation();
  const tVector& d = camera->GetDVector();
  const tVector& u = camera->GetUVector();
  const tVector& r = camera->GetRVector();
  const float dDotE = d.Dot(e);
  mPlanes[PLANE_NEAR] = tPlane(d, dDotE + dMin);
  // The far normal looks back at the eye, so the constant is negated too. With the eye at the
  // origin and dMax 10, a point 3 ahead has distance -3 + 10 = 7.
  mPlanes[PLANE_FAR] = tPlane(-d, -(dDotE + dMax));
  if (camera->isPerspective()) {
    mPlanes[PLANE_BOTTOM] = sidePlane(e, dMin, u, uMin, d, dMin, uMin);
    mPlanes[PLANE_TOP] = sidePlane(e, uMax, d, dMin, u, dMin, uMax);
    mPlanes[PLANE_LEFT] = sidePlane(e, dMin, r, rMin, d, dMin, rMin);
    mPlanes[PLANE_RIGHT] = sidePlane(e, rMax, d, dMin, r, dMin, rMax);
  } else {
    mPlanes[PLANE_BOTTOM] = tPlane(u, u.Dot(e) + uMin);
    mPlanes[PLANE_TOP] = tPlane(-u, -(u.Dot(e) + uMax));
    mPlanes[PLANE_LEFT] = tPlane(r, r.Dot(e) + rMin);
    mPlanes[PLANE_RIGHT] = tPlane(-r, -(r.Dot(e) + rMax));
  }
  mPlaneState = 0xFFFFFFFFu;
}

void qzCuller::PushPlane(const tPlane& plane) {
  // A push beyond kMaxPlanes is dropped. As mPlaneState has 32 bits, that limit can't exceed 32.
  if (mPlaneQuantity < kMaxPlanes) mPlanes[mPlaneQuantity++] = plane;
}

void qzCuller::PopPlane() {
  // The frustum planes at the bottom of the array can't be popped.
  if (mPlaneQuantity > kFrustumPlanes) --mPlaneQuantity;
}

bool qzCuller::IsVisible(const tVector& point) {
  for (int i = mPlaneQuantity - 1; i >= 0; --i) {
    const std::uint32_t mask = 1u << i;
    if ((mPlaneState & mask) == 0) continue;
    const float s = signedDistance(mPlanes[i], point);
    if (s < 0.0f) return false;
    // A point exactly on the plane passes but leaves the plane active.
    if (s > 0.0f) mPlaneState &= ~mask;
  }
  return true;
}

// Clears bits in mPlaneState, which is right only for bounds nested inside this one. A caller that
// moves on to a sibling has to restore the earlier state first.
bool qzCuller::IsVisible(const qzBoundingVolume& bound) {
  for (int i = mPlaneQuantity - 1; i >= 0; --i) {
    const std::uint32_t mask = 1u << i;
    if ((mPlaneState & mask) == 0) continue;
    const int side = bound.whichSide(mPlanes[i]);
    if (side < 0) return false;
    if (side > 0) mPlaneState &= ~mask;
  }
  return true;
}

// Rejects the points only when a single plane has all of them outside. The test is conservative:
// points spread around a corner of the frustum may pass although none is inside. It ignores
// mPlaneState.
bool qzCuller::IsVisible(int count, const tVector* points, bool ignoreNearPlane) const {
  if (count <= 0 || !points) return false;
  const int last = ignoreNearPlane ? 1 : 0;
  for (int i = mPlaneQuantity - 1; i >= last; --i) {
    bool inside = false;
    for (int k = 0; k < count && !inside; ++k) inside = signedDistance(mPlanes[i], points[k]) >= 0.0f;
    if (!inside) return false;
  }
  return true;
}

// Tests all planes and leaves mPlaneState alone, so it suits bounds outside the traversal order.
bool qzCuller::isVisibleNoHierachy(const qzBoundingVolume& bound) const {
  for (int i = 0; i < mPlaneQuantity; ++i)
    if (bound.whichSide(mPlanes[i]) < 0) return false;
  return true;
}

int qzCuller::WhichSide(const tPlane& plane) const {
  if (!mCamera) return 0;
  const float dMin = mFrustum[0], dMax = mFrustum[1];
  const tVector& e = mCamera->GetLocation();
  const tVector& d = mCamera->GetDVector();
  const tVector& u = mCamera->GetUVector();
  const tVector& r = mCamera->GetRVector();
  const float farScale = dMin != 0.0f ? dMax / dMin : 0.0f;
  int positive = 0, negative = 0;
  for (const float uValue : {mFrustum[2], mFrustum[3]}) {
    for (const float rValue : {mFrustum[4], mFrustum[5]}) {
      const tVector window = uValue * u + rValue * r;
      for (const tVector& corner : {e + dMin * d + window, e + dMax * d + farScale * window}) {
        const float s = signedDistance(plane, corner);
        if (s > 0.0f) ++positive;
        else if (s < 0.0f) ++negative;
      }
    }
  }
  // Corners lying on the plane count for neither side. The result is -1 with no corner in front, 1
  // with none behind, and 0 when the plane cuts through or no camera is set.
  if (positive == 0) return -1;
  return negative == 0 ? 1 : 0;
}

// The policy is held only while the traversal runs. Without a camera or scene, the earlier visible
// set stays.
void qzCuller::ComputeVisibleSet(qzSpatial* scene, const qzLODPolicy* policy, bool flag) {
  mLODPolicy = policy;
  if (mCamera && scene) {
    mVisible.clear();
    mPlaneState = 0xFFFFFFFFu;
    scene->OnGetVisibleSet(*this, false, flag);
  }
  mLODPolicy = nullptr;
}

// Stores the bare pointer in call order, without checking for duplicates.
void qzCuller::Insert(qzRenderableSpatial* spatial) { mVisible.push_back(spatial); }

void qzCuller::GetVisibleSet(std::vector<qzRenderableSpatial*>& out) const {
  if (&out != &mVisible) out = mVisible;
}

} // namespace qz
