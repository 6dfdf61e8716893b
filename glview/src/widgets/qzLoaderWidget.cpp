/*
 * Plays a looping animation from a list of pixmaps that all loader widgets share. The first
 * constructor loads the list, showing the widget notes the start time and starts a repaint timer,
 * and each paint works out its frame from the time elapsed. A late or skipped repaint therefore
 * drops frames instead of slowing the animation.
 */
#include <qzGlView/qzLoaderWidget.h>

#include <qzSystem/qzSystemUtils.h>

#include <QDir>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace qz {

namespace {
struct SharedFrames {
  QList<QPixmap> frames;
  int count = 0;
  bool loaded = false;
};

SharedFrames& shared() {
  static SharedFrames frames;
  return frames;
}

// Appends to whatever the list holds, so it must run only while loaded is false. An empty folder
// still counts as loaded, and paintEvent then draws nothing.
void loadFrames() {
  SharedFrames& s = shared();
  const QDir folder(QStringLiteral(":/loaderFrames/loaderFrames/"), QStringLiteral("*.png"));
  for (const QFileInfo& entry : folder.entryInfoList()) s.frames.append(QPixmap(entry.absoluteFilePath()));
  s.count = s.frames.size();
  s.loaded = true;
}

// One frame every 1/30 s; the repaint timer rounds it to whole milliseconds.
constexpr double kFrameMs = 100.0 / 3.0;
constexpr int kFrameTimerMs = 33;
} // namespace

LoaderWidget::LoaderWidget(QWidget* parent) : QWidget(parent), mFrameTimer(new QTimer(this)) {
  if (!shared().loaded) loadFrames();
  mFrameTimer->setInterval(kFrameTimerMs);
  connect(mFrameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

LoaderWidget::~LoaderWidget() = default;

// Widgets still alive paint nothing after this, because count is 0; the next widget constructed
// loads the frames again.
void LoaderWidget::TerminateLoaderWidgets() {
  SharedFrames& s = shared();
  s.count = 0;
  s.loaded = false;
  s.frames = QList<QPixmap>();
}

std::int64_t LoaderWidget::getTimeBaseMs() const { return qzSystemUtils::GetTimeBaseMs(); }

void LoaderWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mShowTime = getTimeBaseMs();
  mFrameTimer->start();
}

void LoaderWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mFrameTimer->stop();
}

void LoaderWidget::paintEvent(QPaintEvent*) {
  const SharedFrames& s = shared();
  if (s.count == 0) return;
  const double elapsed = double(std::uint64_t(getTimeBaseMs() - mShowTime));
  // At 510 ms, 510 / 33.3 gives frame 15, and with 12 frames 15 % 12 shows index 3.
  const int index = static_cast<int>(static_cast<std::int64_t>(elapsed / kFrameMs) % s.count);

  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRect area = rect();
  QRect square(area.topLeft(), QSize(qMin(area.width(), area.height()), qMin(area.width(), area.height())));
  square.moveCenter(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
  painter.drawPixmap(QRectF(square), s.frames.at(index), QRectF());
}

} // namespace qz
