#include <LumerisHubTray/AnimatedProgressBar.h>

#include <qzSystem/qzSystemUtils.h>

#include <QPainter>
#include <QTimer>

namespace kv {

AnimatedProgressBar::AnimatedProgressBar(QWidget* parent)
    : QWidget(parent), mFrameTimer(new QTimer(this)),
      mCreationMs(qz::qzSystemUtils::GetTimeBaseMs()) {
  mFrameTimer->setInterval(kFrameMs);
  connect(mFrameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

AnimatedProgressBar::~AnimatedProgressBar() = default;

void AnimatedProgressBar::setProgress(int percent) {
  mProgress = percent;
  update();
}

bool AnimatedProgressBar::isAnimating() const { return mFrameTimer->isActive(); }

QSize AnimatedProgressBar::sizeHint() const { return QSize(64, 5); }

std::int64_t AnimatedProgressBar::getTimeBaseMs() const {
  return qz::qzSystemUtils::GetTimeBaseMs();
}

void AnimatedProgressBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mFrameTimer->start();
}

void AnimatedProgressBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mFrameTimer->stop();
}

void AnimatedProgressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.setPen(Qt::NoPen);
  const int w = width();
  const int h = height();
  const qreal r = h * 0.5;

  painter.setBrush(QColor(255, 255, 255, 15));
  painter.drawRoundedRect(QRectF(0, 0, w, h), r, r);

  const int filled = static_cast<int>(w * (mProgress / 100.0));
  painter.setBrush(QColor(255, 255, 255, 255));
  painter.drawRoundedRect(QRectF(0, 0, filled, h), r, r);

  // One pixel every 100/3 ms towards the left, from the bar's creation.
  const int pitch = h + 16;
  const auto phase = static_cast<int>(
      static_cast<std::int64_t>((getTimeBaseMs() - mCreationMs) / (100.0 / 3.0)) % pitch);
  const int first = static_cast<int>(filled - r) - phase;
  painter.setBrush(QColor(255, 255, 255, 200));
  for (int i = 0; i <= w / pitch; ++i) painter.drawEllipse(QRect(first + i * pitch, 0, h, h));
}

} // namespace kv
