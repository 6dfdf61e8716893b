/*
 * Turns pick rays into positions of a view's first annotation. A start fixes a drag plane in world
 * space and the offset between hit point and anchor; each move meets that plane with a new ray and
 * writes the result back in the view's own coordinates. A set mView marks a running drag, so moves
 * do nothing before a successful start or after a stop.
 */
#include "AnnotationDragPlane.h"

#include "PluginLog.h"

#include <cmath>

namespace kv::client {

bool AnnotationDragPlane::start(const qz::qzAnnotationRendererInterface* renderer, std::uint32_t annotationId,
                                const Ray* ray, const tVector& cameraDirection) {
  stop();
  if (renderer && ray && tryStart(*renderer, annotationId, *ray, cameraDirection)) return true;
  pluginlog::Line(qz::CRITICAL) << "Fail to start annotation drag";
  return false;
}

bool AnnotationDragPlane::tryStart(const qz::qzAnnotationRendererInterface& renderer, std::uint32_t annotationId,
                                   const Ray& ray, const tVector& cameraDirection) {
  qz::qzPointer<qz::qzAnnotationView> view;
  std::uint32_t instance = 0;
  std::uint64_t index = 0;
  qz::qzGenericTransformation<float> placement;
  if (!renderer.getViewInstanceFromAnnotationId(annotationId, view, instance, index, placement) || !view ||
      !placement.IsIdentity() || index != 0 || view->mAnnotations.empty() || !view->mAnnotations.front())
    return false;
  qz::qzGenericTransformation<float> plane;
  view->getPlaneTransform(plane);
  qz::qzGenericTransformation<float> inverse;
  plane.Inverse(inverse);
  // A plane transform without a finite inverse is refused, because every move needs the inverse.
  if (!plane.IsFinite() || !inverse.IsFinite()) return false;
  const qz::qzAnnotationInterface& first = *view->mAnnotations.front();
  const tVector anchor = plane.ApplyForward(first.mPosition, true);
  const bool frameLocked = (first.mFlags & qz::qzAnnotationInterface::FLAG_FRAME_LOCKED) != 0;
  const tVector normal = frameLocked ? view->mNormal : cameraDirection;
  // Set before the hit test, since intersect reads it. Points p with normal.Dot(p) equal to the
  // constant lie on the plane.
  mPlane = Wm4::Plane3<float>(normal, normal.Dot(anchor));
  tVector hit;
  if (!intersect(ray.origin, ray.direction, hit)) return false;
  mView = view;
  mViewInstanceId = instance;
  mInversePlane = inverse;
  mStartAnchor = anchor;
  // Keeping this offset stops the annotation from jumping its anchor to the cursor on the first
  // move.
  mGrabOffset = hit - anchor;
  mMoved = false;
  return true;
}

bool AnnotationDragPlane::move(qz::qzAnnotationRendererInterface& renderer, const tVector& origin,
                               const tVector& direction) {
  if (!mView || mView->mAnnotations.empty() || !mView->mAnnotations.front()) return false;
  tVector hit;
  if (!intersect(origin, direction, hit)) return false;
  qz::qzAnnotationInterface& first = *mView->mAnnotations.front();
  first.mPosition = mInversePlane.ApplyForward(hit - mGrabOffset, true);
  first.recomputeOffsetVectorLength();
  renderer.recomputeViewPosition(mView);
  mMoved = true;
  return true;
}

void AnnotationDragPlane::stop() {
  mView = nullptr;
  mViewInstanceId = 0;
  mMoved = false;
}

AnnotationDragPlane::tVector AnnotationDragPlane::getCurrentAnchor() const {
  if (!mView || mView->mAnnotations.empty() || !mView->mAnnotations.front()) return mStartAnchor;
  qz::qzGenericTransformation<float> plane;
  mView->getPlaneTransform(plane);
  return plane.ApplyForward(mView->mAnnotations.front()->mPosition, true);
}

bool AnnotationDragPlane::intersect(const tVector& origin, const tVector& direction, tVector& point) const {
  const float along = mPlane.Normal.Dot(direction);
  if (!std::isfinite(along) || std::fabs(along) <= 1e-12f) return false;
  // With normal (0,0,1), constant 5, origin (1,2,10) and direction (0,0,-1), along is -1 and t is
  // 5, giving (1,2,5).
  const float t = (mPlane.Constant - mPlane.Normal.Dot(origin)) / along;
  if (!std::isfinite(t)) return false;
  point = origin + direction * t;
  return true;
}

} // namespace kv::client
