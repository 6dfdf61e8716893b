#pragma once

// The geometry of dragging an application annotation: the plane it moves
// in, where the ray met it at the press, and how a later ray moves the
// view's first annotation. Kept apart from the mouse handling so that the
// drag can be driven by rays alone. GUI thread, like the manager.

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Plane3.h>
#include <Wm4/Vector3.h>

#include <cstdint>

namespace kv::client {

class LUMERISPLUGIN_EXPORT AnnotationDragPlane {
public:
  using tVector = Wm4::Vector3<float>;

  struct Ray {
    tVector origin;
    tVector direction;
  };

  /// Starts dragging annotation `annotationId` of `renderer` along `ray`
  /// (null when the view gave none). Only the first annotation of a view
  /// placed with the identity can be dragged; it moves in its view's plane
  /// when it is frame-locked, otherwise in the plane facing
  /// `cameraDirection` through its anchor. False, holding nothing, with the
  /// CRITICAL line "Fail to start annotation drag", when it cannot start.
  bool start(const qz::qzAnnotationRendererInterface* renderer, std::uint32_t annotationId, const Ray* ray,
             const tVector& cameraDirection);
  /// Moves the first annotation so that the grabbed point follows the ray
  /// and has the renderer place the view anew; false (nothing moved) when
  /// no drag is under way or the ray runs along the plane.
  bool move(qz::qzAnnotationRendererInterface& renderer, const tVector& origin, const tVector& direction);
  /// Forgets the drag (the view is let go).
  void stop();

  bool isActive() const { return static_cast<bool>(mView); }
  bool hasMoved() const { return mMoved; }
  std::uint32_t getViewInstanceId() const { return mViewInstanceId; }
  const qz::qzPointer<qz::qzAnnotationView>& getView() const { return mView; }
  const tVector& getStartAnchor() const { return mStartAnchor; }
  /// The first annotation's world position now.
  tVector getCurrentAnchor() const;

private:
  bool tryStart(const qz::qzAnnotationRendererInterface& renderer, std::uint32_t annotationId, const Ray& ray,
                const tVector& cameraDirection);
  /// The ray's point on the drag plane; false when it runs along the plane.
  bool intersect(const tVector& origin, const tVector& direction, tVector& point) const;

  qz::qzPointer<qz::qzAnnotationView> mView;
  std::uint32_t mViewInstanceId = 0;
  Wm4::Plane3<float> mPlane;
  tVector mGrabOffset{0.0f, 0.0f, 0.0f};
  tVector mStartAnchor{0.0f, 0.0f, 0.0f};
  qz::qzGenericTransformation<float> mInversePlane;
  bool mMoved = false;
};

} // namespace kv::client
