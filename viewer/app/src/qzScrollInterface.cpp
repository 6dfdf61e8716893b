/*
 * Gathers bursts of scrolling into one update: each onScroll restarts a 10 ms single-shot timer,
 * so scrollUpdate runs once the scrolling pauses.
 */
#include <KalViewer/qzScrollInterface.h>

namespace qz {

qzScrollInterface::qzScrollInterface(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  mTimer.setSingleShot(true);
  mTimer.setInterval(10);
  connect(&mTimer, &QTimer::timeout, this, &qzScrollInterface::updateNow);
}

qzScrollInterface::~qzScrollInterface() { mTimer.stop(); }

void qzScrollInterface::onScroll(int) {
  mTimer.stop();
  mTimer.start();
}

void qzScrollInterface::updateNow() { scrollUpdate(); }

} // namespace qz
