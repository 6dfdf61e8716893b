#include <LumerisHubTray/HorizontalLoaderWidget.h>

#include <QPainter>
#include <QTimer>

namespace kv {

HorizontalLoaderWidget::HorizontalLoaderWidget(QWidget* parent)
    : QWidget(parent), mTimer(new QTimer(this)) {
  mTimer->setInterval(kTickMs);
  connect(mTimer, &QTimer::timeout, this, &HorizontalLoaderWidget::onTimeout);
}

HorizontalLoaderWidget::~HorizontalLoaderWidget() = default;

bool HorizontalLoaderWidget::isAnimating() const { return mTimer->isActive(); }

void HorizontalLoaderWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mTimer->start();
}

void HorizontalLoaderWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mTimer->stop();
}

void HorizontalLoaderWidget::onTimeout() {
  const float step = static_cast<float>(mTimer->interval()) / kCycleMs;
  for (float* position : {&mFirst, &mSecond}) {
    *position += step;
    if (*position >= 1.f) *position = -1.f;
  }
  update();
}

void HorizontalLoaderWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::white);
  const int w = width();
  const int h = height();
  const int radius = h / 2;
  for (float position : {mFirst, mSecond})
    painter.drawRoundedRect(QRect(static_cast<int>(w * position), 0, static_cast<int>(w * 0.5), h),
                            radius, radius, Qt::AbsoluteSize);
}

} // namespace kv
