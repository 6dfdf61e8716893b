#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalPendingMove.h>

#include <qzGlView/qzGenericCameraController.h>

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <Wm4/Vector3.h>

#include <deque>

class QGraphicsEllipseItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QWidget;

namespace kal {

class qzDMIApplication;

/// The fly camera mode: turns the view towards where the device pulls (the
/// laser sight, a red dot at the view's centre), keeping the reference axis
/// up, moves the camera along its own axes, shows the speed on a small
/// gauge and hides the mouse cursor while enabled. The cursor override is
/// undone when the mode is disabled or destroyed. The dot belongs to the
/// mode, the gauge to the scene it was added to. GUI thread; application
/// and view are not owned.
class KALKERNEL_EXPORT KalLaserSightMode : public QObject, public qz::qzGenericCameraController::CameraMode {
  Q_OBJECT
public:
  using V3 = Wm4::Vector3<float>;
  using MoveDelta = qz::qzGenericCameraController::MoveDelta;

  KalLaserSightMode(qzDMIApplication* application, QWidget* view);
  ~KalLaserSightMode() override;

  virtual void moveToCenterOfInterest(const V3&, int, bool) {}
  virtual bool hasMoved() const { return mHasMoved; }
  virtual void setHasMoved(bool moved) { mHasMoved = moved; }

  /// Plays the queued moves; true while some remain.
  bool updateMovements(int frameTimeMs) override;
  void moveToFrame(const V3&, const V3&, const V3&, const V3&, int) override {}
  void moveToFrame(const V3&, const V3&, int) override {}
  void setEnabled(bool enabled) override;
  void setCameraNode(qz::qzCameraNode* node) override { mCameraNode = node; }
  bool setDeltaInputs(const MoveDelta& delta) override;
  void setTargetCOI(const V3&, float) {}

  bool isEnabled() const { return mEnabled; }
  QPointF getLaserSightScreenPosition() const { return mLaserSightScreenPosition; }
  void setLaserSightScreenPosition(const QPointF& position);
  /// The gauge: white up to 80 px for positive values, black down to 20 px
  /// for negative ones, 100 being full scale.
  void setSpeedFactor(float value);

  QGraphicsEllipseItem* getLaserDot() const { return mLaserDot; }
  QGraphicsRectItem* getSpeedGauge() const { return mSpeedGauge; }
  std::deque<PendingMove>& editMoveQueue() { return mMoveQueue; }

private:
  void laserSightTurn(float px, float py, const V3& d, const V3& r);

  std::deque<PendingMove> mMoveQueue;
  bool mEnabled = false;
  qzDMIApplication* mApplication;
  qz::qzCameraNode* mCameraNode = nullptr;
  // Guarded: the view may go before the mode, or outlive it mid-flight.
  QPointer<QWidget> mView;
  QPointF mLaserSightScreenPosition{0.0, 0.0};
  bool mHasMoved = false;
  bool mCursorOverridden = false;
  QGraphicsEllipseItem* mLaserDot;
  QGraphicsRectItem* mSpeedGauge;
  QPointer<QGraphicsScene> mScene;
  bool mInScene = false;
};

} // namespace kal
