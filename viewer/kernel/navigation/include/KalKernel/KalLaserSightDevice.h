#pragma once

#include <KalKernel/KalCommonDevice.h>

#include <QPoint>

namespace kal {

/// The fly navigation's input: while the right button is held, mouse moves
/// (measured from the press, the cursor pinned there) turn the view, the
/// wheel sets a forward speed that flies the camera every frame, two
/// fingers push it forward and one finger turns it; the common key
/// bindings translate it. Every flight starts at speed 0: the speed is
/// dropped whenever the device is switched off. Never consumes an event.
/// GUI thread.
class KALKERNEL_EXPORT KalLaserSightDevice : public KalCommonDevice {
  Q_OBJECT
public:
  KalLaserSightDevice(qzDMIApplication* application, QObject* parent);
  ~KalLaserSightDevice() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  void clearDeltas() override;
  void setEnabled(bool enabled) override;
  const std::vector<MoveDelta>& beginGetDeltas(int frameTimeMs) override;
  void endGetDeltas() override;

  bool isFlying() const { return mFlying; }
  int getWheelSteps() const { return mWheelSteps; }
  float getForwardSpeed() const { return mForwardSpeed; }

protected Q_SLOTS:
  void enabledPicking();

private:
  void drag(QMouseEvent* event);
  void touch(QTouchEvent* event);

  QPoint mLastGlobalPosition{-1, -1};
  bool mFlying = false;
  int mWheelSteps = 0;
  float mForwardSpeed = 0.0f;
  bool mTouchMoved = false;
};

} // namespace kal
