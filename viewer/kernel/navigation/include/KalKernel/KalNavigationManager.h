#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalPendingMove.h>
#include <KalKernel/kalResizeInterface.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <QObject>
#include <QPointer>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class QGraphicsScene;

namespace qz {
class qzBoundingVolume;
class qzCameraMovementListener;
class qzCameraNode;
class qzGenericCameraController;
} // namespace qz

namespace kal {

class KalArcballDevice;
class KalArcballMode;
class KalExamineDevice;
class KalGraphicsOrientation;
class KalLaserSightDevice;
class KalLaserSightMode;
class qzDMIApplication;

/// Everything that moves the 3D camera in answer to the user: one camera
/// controller with the couples "LaserSight", "ArcBall" and "Examine", the
/// orientation cube, and the animated moves the application asks for (to a
/// frame, framing a volume, zoom to a screen rectangle, following an
/// up-axis change). Itself an engine controller (priority 0, before its
/// camera controller at 10): animated moves advance in its
/// `updateController`, by the frame time of the context, at most 100 ms a
/// frame. One per application; it owns its controller, devices, modes and
/// cube (the cube goes with the scene if the scene goes first). GUI thread
/// only.
class KALKERNEL_EXPORT KalNavigationManager : public QObject,
                                              public kalResizeInterface,
                                              public qz::qzGenericControllerInterface {
  Q_OBJECT
public:
  using V3 = Wm4::Vector3<float>;
  using PendingMove = kal::PendingMove;

  enum NavigationMode : int { LaserSight = 0, ArcBall = 1, Examine = 2, None = 3, Unknown = 4 };

  KalNavigationManager(qzDMIApplication* application, QGraphicsScene* scene);
  ~KalNavigationManager() override;

  /// Once, after the engine exists: installs the controllers and, when the
  /// GUI plug-in has a graphics view, makes the couples and selects
  /// "ArcBall".
  void initializeNavigationManager();

  void setNavigationMode(NavigationMode mode, bool moveToCenterOfInterest);
  NavigationMode getNavigationMode() const;
  /// Switches the controller's couple and the device filtering the view's
  /// input; an empty name leaves none current and is not remembered.
  void setCurrentCouple(const std::string& name);

  /// Frames the volume, or the whole scene when it is null.
  void centerCamera(const qz::qzBoundingVolume* volume, bool useVisibleCenter);
  void moveToFrame(const V3& location, const V3& centerOfInterest, int durationMs);
  void moveToFrame(const V3& location, const V3& direction, const V3& up, const V3& right, int durationMs,
                   bool keepReferenceUp);
  void moveToCenterOfInterest(const V3& centerOfInterest, int durationMs, bool keepDistance);
  void zoomToScreenRegion(const Wm4::Vector2<int>& corner, const Wm4::Vector2<int>& size, float depth);

  /// Leaves the arguments unchanged without an engine camera node.
  void getCameraFrame(V3& direction, V3& up, V3& right) const;
  V3 getCameraPosition() const;
  V3 getTargetCoi() const;
  KalGraphicsOrientation* getGraphicsOrientationWidget() const;

  void installMovementListener(qz::qzCameraMovementListener* listener);
  void removeMovementListener(qz::qzCameraMovementListener* listener);

  void setSpeedFactor(float factor) { mSpeedFactor = factor; }
  void setTranslationSpeed(float speed) { mTranslationSpeed = speed * mSpeedFactor; }
  void setRotationSpeed(float speed) { mRotationSpeed = speed * mSpeedFactor; }
  void setUnitFactor(float factor) { mUnitFactor = factor; }
  float getSpeedFactor() const { return mSpeedFactor; }
  float getTranslationSpeed() const { return mTranslationSpeed; }
  float getRotationSpeed() const { return mRotationSpeed; }
  float getUnitFactor() const { return mUnitFactor; }

  void onResize(int width, int height) override;
  void updateController(qz::qzGenericRenderingContext* context) override;
  /// Switches the three devices on or off; the controller stays as it is.
  void setControllerEnabled(bool enabled) override;
  void clearController() override {}

  /// Engages fly navigation on a right press (not with the left held) or a
  /// touch begin while the mode is LaserSight, and drops it on release.
  bool event(QEvent* event) override;

  qz::qzGenericCameraController* getCameraController() const { return mController.get(); }
  KalArcballDevice* getArcballDevice() const { return mArcballDevice.get(); }
  KalArcballMode* getArcballMode() const { return mArcballMode.get(); }
  KalExamineDevice* getExamineDevice() const { return mExamineDevice.get(); }
  KalLaserSightDevice* getLaserSightDevice() const { return mLaserSightDevice.get(); }
  KalLaserSightMode* getLaserSightMode() const { return mLaserSightMode.get(); }
  const std::deque<PendingMove>& getMoveQueue() const { return mMoveQueue; }
  const std::string& getCurrentCoupleName() const { return mCurrentCouple; }

public Q_SLOTS:
  void onReferenceAxisUpdated();

protected:
  void activateFlyMode(bool on, QEvent* event);

private:
  /// Steps (a) to (c) of every animated move.
  void beginMove(int durationMs);
  /// The frame of a camera at the location with those axes.
  static qz::qzCoreCameraFrame frameOf(const V3& location, const V3& d, const V3& u, const V3& r);
  /// Look-at axes from the location towards the point.
  void lookAt(const V3& location, const V3& target, V3& d, V3& u, V3& r) const;
  void queueMove(bool tellArcball);
  qz::qzCameraNode* cameraNode() const;
  V3 referenceAxis() const;

  qzDMIApplication* mApplication;
  std::unique_ptr<qz::qzGenericCameraController> mController;
  std::unique_ptr<KalLaserSightDevice> mLaserSightDevice;
  std::unique_ptr<KalLaserSightMode> mLaserSightMode;
  std::unique_ptr<KalArcballDevice> mArcballDevice;
  std::unique_ptr<KalArcballMode> mArcballMode;
  std::unique_ptr<KalExamineDevice> mExamineDevice;
  QPointer<KalGraphicsOrientation> mOrientationCube;
  float mSpeedFactor = 1.0f;
  float mTranslationSpeed = 300.0f;
  float mRotationSpeed = 0.10471976f;
  PendingMove mPendingMove;
  std::deque<PendingMove> mMoveQueue;
  std::vector<qz::qzCameraMovementListener*> mMovementListeners;
  std::string mCurrentCouple;
  float mUnitFactor = 1.0f;
};

} // namespace kal
