#pragma once

#include <qzGlView/qzCameraFrame.h>
#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzCameraControllerInterface.h>
#include <qzSceneGraph/qzCameraUpdater.h>

#include <Wm4/Vector3.h>

#include <QObject>

#include <cstdint>
#include <memory>

class QPaintDevice;

namespace qz {

/// The keyboard-and-mouse camera controller of a 3D view. As an event filter
/// on the view (installed by the owner) it records held keys, buttons and
/// wheel steps; as an engine controller it turns them every frame into
/// camera motion, flying through the scene or orbiting a centre of interest.
/// It also plays animated moves to a camera frame, during which the position
/// (the body) and optionally the orientation (the head) follow the animation.
///
/// Every change goes through the camera updater, which may veto it (when
/// disabled) and tells its listeners. Neither the updater, the paint device
/// nor the camera node is owned; the updater must be set before input or
/// moves arrive. Motion is scaled by the steady milliseconds since the last
/// frame step, at most 50 per step. GUI thread only (events, the engine's
/// frame and the animation clock).
class QZGLVIEW_EXPORT qzCameraController : public QObject, public qzCameraControllerInterface {
  Q_OBJECT
  Q_PROPERTY(qzCameraFrame frame READ frame WRITE setFrame)
  Q_PROPERTY(bool headLocked READ isHeadLocked WRITE setHeadLocked)
  Q_PROPERTY(bool bodyLocked READ isBodyLocked WRITE setBodyLocked)
  Q_PROPERTY(MovementBehaviour movementBehaviour READ getMovementBehaviour WRITE setMovementBehaviour)
public:
  enum MovementBehaviour { Fly = 0, ArcBall = 1 };
  Q_ENUM(MovementBehaviour)

  /// No paint device (mouse drags then move nothing), default speeds 0, fly.
  explicit qzCameraController(QObject* parent = nullptr);
  /// Speeds are per millisecond of frame time; the paint device's larger side
  /// scales mouse motion.
  qzCameraController(qzCameraUpdater* updater, const QPaintDevice* device, float translationSpeed,
                     float rotationSpeed, bool followCameraDirection, MovementBehaviour behaviour = Fly,
                     QObject* parent = nullptr);
  ~qzCameraController() override;

  /// Records input while enabled; never consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void updateController(qzGenericRenderingContext* context) override;
  void setCameraNode(qzCameraNode* node) override;

  /// A change stops the current input movement (not an animated move).
  virtual void setEnabled(bool enabled);

  /// The camera node's camera now; the default frame without a node.
  qzCameraFrame frame() const;
  /// Applies the position while the body is locked and the orientation while
  /// the head is locked; nothing otherwise.
  void setFrame(const qzCameraFrame& frame);

  /// Plays a move to the target: the body is locked, and the head too when
  /// withOrientation. A negative duration is the distance divided by the
  /// translation speed (0 when that speed gives no finite figure).
  void moveTo(const qzCameraFrame& target, int durationMs, bool withOrientation);
  void interpolateTo(const qzCameraFrame& target, int durationMs) { moveTo(target, durationMs, true); }
  /// Forgets held keys and buttons and tells the updater the camera stopped.
  void stopCurrentMove();

  void setMovementBehaviour(MovementBehaviour behaviour);
  MovementBehaviour getMovementBehaviour() const;
  /// The orbit: its centre, the axis of horizontal orbiting and a radius
  /// kept between frames (0: the camera's distance). The camera glides to
  /// it at the next arcball step.
  virtual void setArcballParameters(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& axis,
                                    float distance);
  Wm4::Vector3<float> getCOI() const;

  bool isHeadLocked() const;
  bool isBodyLocked() const;

  void setRollEnabled(bool enabled);
  void setRoolEnable(bool enabled) { setRollEnabled(enabled); }
  void followCameraDirection(bool follow);
  void enableCameraRotationOnMouseLeftClickForFly(bool enable);
  void useAllButtonsForArcball(bool use);

public slots:
  void setHeadLocked(bool pLock);
  void lockHead() { setHeadLocked(true); }
  void unlockHead() { setHeadLocked(false); }
  void setBodyLocked(bool pLock);
  void lockBody() { setBodyLocked(true); }
  void unlockBody() { setBodyLocked(false); }

signals:
  /// The frame step in which an animated move reached its end.
  void lockedMoveFinished();
  /// The animation itself ended.
  void moveToFinished();

protected:
  virtual void updateFly(int dtMs, float factor, Wm4::Vector3<float>& motion);
  virtual void updateArcBall(int dtMs, float factor, Wm4::Vector3<float>& motion);
  /// Steady milliseconds: the clock seam that tests drive.
  virtual std::int64_t getTickMs() const;

private:
  struct Data;

  void triggerOrStopUpdate();
  float getMouseStep(int pixels) const;
  void forward(float amount, bool follow, Wm4::Vector3<float>& motion);
  void strafe(float amount, bool follow, Wm4::Vector3<float>& motion);
  void rotate(float angle, const Wm4::Vector3<float>& axis);
  void mouseRotate(int pixels, int dtMs, float factor, const Wm4::Vector3<float>& axis);
  void resetRoll();
  void handleKeyPress(int key);

  std::unique_ptr<Data> mData;
};

} // namespace qz
