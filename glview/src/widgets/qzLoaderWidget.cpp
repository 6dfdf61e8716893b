#include <qzGlView/qzLoaderWidget.h>

#include <qzSystem/qzSystemUtils.h>

#include <QDir>
#include <QList>
#include <QPainter>
#include <QPixmap>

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

void loadFrames() {
  SharedFrames& s = shared();
  const QDir folder(QStringLiteral(":/loaderFrames/loaderFrames/"), QStringLiteral("*.png"));
  for (const QFileInfo& entry : folder.entryInfoList()) s.frames.append(QPixmap(entry.absoluteFilePath()));
  s.count = s.frames.size();
  s.loaded = true;
}

// One frame every 1/30 s.
constexpr double kFrameMs = 100.0 / 3.0;
} // namespace

LoaderWidget::LoaderWidget(QWidget* parent) : QWidget(parent) {
  if (!shared().loaded) loadFrames();
}

LoaderWidget::~LoaderWidget() = default;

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
}

void LoaderWidget::paintEvent(QPaintEvent*) {
  const SharedFrames& s = shared();
  if (s.count == 0) return;
  const double elapsed = double(std::uint64_t(getTimeBaseMs() - mShowTime));
  const int index = static_cast<int>(static_cast<std::int64_t>(elapsed / kFrameMs) % s.count);

  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRect area = rect();
  QRect square(area.topLeft(), QSize(qMin(area.width(), area.height()), qMin(area.width(), area.height())));
  square.moveCenter(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
  painter.drawPixmap(QRectF(square), s.frames.at(index), QRectF());
  // Repaints continuously while visible; no timer needed.
  update();
}

} // namespace qz
