/*
 * Turns mouse drags over a view into movement deltas, choosing the delta components by the held
 * buttons and the Ctrl state. The event filter hands events to the handlers, which share the last
 * mouse position and a Ctrl latch. Each effective move appends its own delta.
 */
#include <KalKernel/KalExamineDevice.h>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace kal {

KalExamineDevice::KalExamineDevice(QWidget* view, QObject* parent) : QObject(parent), mView(view) {}

KalExamineDevice::~KalExamineDevice() = default;

bool KalExamineDevice::eventFilter(QObject*, QEvent* event) {
  if (!mEnabled || !event) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    mousePress(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseButtonRelease:
    mouseRelease(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::MouseMove:
    mouseMove(static_cast<QMouseEvent*>(event));
    break;
  case QEvent::KeyPress:
    keyPress(static_cast<QKeyEvent*>(event));
    break;
  case QEvent::KeyRelease:
    keyRelease(static_cast<QKeyEvent*>(event));
    break;
  default:
    break;
  }
  return false;
}

void KalExamineDevice::keyPress(QKeyEvent* event) {
  // Toggles, so a second press takes the latch off again.
  if (event->key() == Qt::Key_Control) mCtrlLatched = !mCtrlLatched;
}

void KalExamineDevice::mousePress(QMouseEvent* event) {
  mLastPosition = event->pos();
  if (event->buttons() == (Qt::RightButton | Qt::MiddleButton)) mCtrlLatched = true;
}

void KalExamineDevice::mouseRelease(QMouseEvent* event) {
  // On a release, buttons() no longer holds the released button. Letting go of the right button
  // with the middle one still down therefore keeps the latch, and the drag goes on in component 6.
  if (event->buttons() & Qt::MiddleButton) return;
  mCtrlLatched = false;
}

void KalExamineDevice::mouseMove(QMouseEvent* event) {
  const float w = mView ? static_cast<float>(mView->width()) : 1.0f;
  const float h = mView ? static_cast<float>(mView->height()) : 1.0f;
  if (event->pos() == mLastPosition) return;
  // Movement is a fraction of the view: 40 pixels in a width of 800 give 0.05. Without a view it
  // stays in pixels.
  const float dx = static_cast<float>(event->pos().x() - mLastPosition.x()) / w;
  const float dy = static_cast<float>(event->pos().y() - mLastPosition.y()) / h;
  const Qt::MouseButtons buttons = event->buttons();
  MoveDelta d;
  if (buttons == (Qt::RightButton | Qt::MiddleButton) || buttons == (Qt::LeftButton | Qt::MiddleButton)) {
    d[3] = dx;
    d[4] = dy;
  } else if (buttons == Qt::MiddleButton && (mCtrlLatched || event->modifiers() == Qt::ControlModifier)) {
    d[6] = dy;
  } else if (buttons == Qt::MiddleButton && event->modifiers() == Qt::NoModifier) {
    d[7] = dx;
    d[8] = dy;
  }
  if (d != MoveDelta()) mMoveDeltas.push_back(d);
  // Updated even when no delta was made, so a later drag does not start with a jump.
  mLastPosition = event->pos();
}

} // namespace kal
