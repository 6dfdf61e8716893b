#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzGlView/qzGenericCameraController.h>

#include <QObject>

#include <memory>
#include <set>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QString;
class QTouchEvent;
class QWheelEvent;

namespace kal {

class kalNavigationTimer;
class qzDMIApplication;

/// The base of the keyboard-driven camera devices: seven navigation keys
/// bound through the settings group "keyboard" (defaults written on first
/// use), the keys held down (seen as an event filter), a 16 ms key timer
/// that turns held keys into translations at the navigation manager's
/// speed, and the list of move deltas gathered between two frames (one
/// accumulated delta in practice). Components 0, 1, 2 are translations
/// along the camera's direction, right and up; they are scaled by the unit
/// factor and the frame time when the controller takes them.
/// Abstract: subclasses decide what enabling does. GUI thread only; the
/// application is not owned.
class KALKERNEL_EXPORT KalCommonDevice : public QObject, public qz::qzGenericCameraController::CameraDevice {
  Q_OBJECT
public:
  using MoveDelta = qz::qzGenericCameraController::MoveDelta;

  /// Loads the key bindings (writing the missing defaults).
  KalCommonDevice(qzDMIApplication* application, QObject* parent);
  ~KalCommonDevice() override;

  virtual void clearKeys();
  void clearDeltas() override;
  const std::vector<MoveDelta>& beginGetDeltas(int frameTimeMs) override;
  void endGetDeltas() override;

  bool isEnabled() const { return mEnabled; }
  const std::set<int>& getPressedKeys() const { return mPressedKeys; }
  bool isKeyTimerActive() const;

  /// The bound key codes, in the order forward, backward, left, right, up,
  /// down, sprint.
  std::vector<int> getKeyBindings() const;

  /// The number of key names understood, and the name of each, in order.
  static int getKeyNameCount();
  static const char* getKeyName(int index);

protected:
  /// Records key presses and releases while enabled; never consumes.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyEvent(QKeyEvent* event, bool pressed);
  void initializeKeyBinding();
  /// A Qt key name ("Key_Up") to its code, exactly and case-sensitively;
  /// 0 for a name not understood.
  static int string2QtKey(const QString& name);
  /// Adds the delta into the last one of the list (or appends it).
  virtual void aggregateMoveDelta(const MoveDelta& delta);
  const std::vector<MoveDelta>& getMoveDeltas() const { return mMoveDeltas; }
  void setMoveDeltas(const std::vector<MoveDelta>& deltas) { mMoveDeltas = deltas; }

  // Input hooks that subclasses declare again for themselves.
  void mousePressEvent(QMouseEvent*) {}
  void mouseMoveEvent(QMouseEvent*) {}
  void mouseReleaseEvent(QMouseEvent*) {}
  void mouseDoubleClickEvent(QMouseEvent*) {}
  void wheelEvent(QWheelEvent*) {}
  void touchEvent(QTouchEvent*) {}

protected Q_SLOTS:
  void onKeyTimerEvent();

protected:
  qzDMIApplication* mApplication;
  bool mEnabled = false;

private:
  std::unique_ptr<kalNavigationTimer> mKeyTimer;
  std::vector<MoveDelta> mMoveDeltas;
  std::set<int> mPressedKeys;
  int mForwardKey = 0;
  int mBackwardKey = 0;
  int mLeftKey = 0;
  int mRightKey = 0;
  int mUpKey = 0;
  int mDownKey = 0;
  int mSprintKey = 0;
};

} // namespace kal
