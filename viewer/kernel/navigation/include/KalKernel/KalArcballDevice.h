#pragma once

#include <KalKernel/KalCommonDevice.h>

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <deque>
#include <utility>

namespace kal {

/// The orbit navigation's input: mouse drags (right button to orbit, with
/// Ctrl to dolly, with Alt to pan, both to zoom; middle button to pan),
/// wheel notches and one- or two-finger touch gestures become move deltas;
/// orbit and wheel zoom glide to a stop once the input stops, while 3D
/// picking stays off as long as a touch gesture moves the camera. Installed
/// as an event filter on the view's background handler while its couple is
/// current; consumes touch events only. GUI thread.
class KALKERNEL_EXPORT KalArcballDevice : public KalCommonDevice {
  Q_OBJECT
public:
  KalArcballDevice(qzDMIApplication* application, QObject* parent);
  ~KalArcballDevice() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  void mousePressEvent(QMouseEvent* event);
  void mouseMoveEvent(QMouseEvent* event);
  void mouseReleaseEvent(QMouseEvent*) {}
  void wheelEvent(QWheelEvent* event);
  void touchEvent(QTouchEvent* event);

  void clearDeltas() override;
  void setEnabled(bool enabled) override;
  const std::vector<MoveDelta>& beginGetDeltas(int frameTimeMs) override;
  void endGetDeltas() override;

  float getInertiaDecay() const { return mInertiaDecay; }

protected:
  void aggregateMoveDelta(const MoveDelta& delta) override;

protected Q_SLOTS:
  void enabledPicking();

private:
  using tStamp = std::int64_t;
  std::deque<std::pair<tStamp, QPointF>> mOneFingerHistory;
  std::deque<std::pair<tStamp, double>> mPinchHistory;
  std::deque<std::pair<tStamp, double>> mTwoFingerPanHistory;
  QPoint mLastMousePosition{0, 0};
  float mInertiaDecay = 1.0f;
  bool mDeltasConsumed = true;
  bool mWaitForPress = false;
  bool mTouchMoved = false;
};

} // namespace kal
