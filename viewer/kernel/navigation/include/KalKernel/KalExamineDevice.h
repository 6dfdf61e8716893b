#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzGlView/qzGenericCameraController.h>

#include <QObject>
#include <QPoint>

#include <vector>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace kal {

/// The "Examine" couple's input: middle-button drags pan, zoom with Control
/// (or a Control latch) and orbit with a second button held, as move
/// deltas for the orbit mode. Deltas are fractions of the view, not scaled
/// by time. Never consumes an event. GUI thread; the view is not owned.
class KALKERNEL_EXPORT KalExamineDevice : public QObject, public qz::qzGenericCameraController::CameraDevice {
  Q_OBJECT
public:
  using MoveDelta = qz::qzGenericCameraController::MoveDelta;

  KalExamineDevice(QWidget* view, QObject* parent);
  ~KalExamineDevice() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  void clearDeltas() override { mMoveDeltas.clear(); }
  void setEnabled(bool enabled) override { mEnabled = enabled; }
  const std::vector<MoveDelta>& beginGetDeltas(int) override { return mMoveDeltas; }
  void endGetDeltas() override { mMoveDeltas.clear(); }

  bool isEnabled() const { return mEnabled; }
  bool isCtrlLatched() const { return mCtrlLatched; }

protected:
  virtual void mousePress(QMouseEvent* event);
  virtual void mouseMove(QMouseEvent* event);
  virtual void mouseRelease(QMouseEvent* event);
  virtual void keyPress(QKeyEvent* event);
  virtual void keyRelease(QKeyEvent*) {}

private:
  std::vector<MoveDelta> mMoveDeltas;
  QPoint mLastPosition{0, 0};
  QWidget* mView;
  bool mCtrlLatched = false;
  bool mEnabled = false;
};

} // namespace kal
