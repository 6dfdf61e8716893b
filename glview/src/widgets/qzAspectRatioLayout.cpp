/*
 * Lays out a single widget as large as fits inside the margins at a fixed width-to-height ratio,
 * centred along the axis with space to spare. setGeometry does the work, and a new ratio runs it
 * again at once. Further items are stored and counted, but not placed.
 */
#include <qzGlView/qzAspectRatioLayout.h>

#include <QDebug>
#include <QWidget>

namespace qz {

qzAspectRatioLayout::qzAspectRatioLayout(float aspectRatio, int margin, QWidget* parent)
    : QLayout(parent), mAspectRatio(aspectRatio) {
  setContentsMargins(margin, margin, margin, margin);
}

qzAspectRatioLayout::~qzAspectRatioLayout() {
  while (!mItems.isEmpty()) delete mItems.takeLast();
}

void qzAspectRatioLayout::setCentralWidgetAspectRatio(float ratio) {
  mAspectRatio = ratio;
  setGeometry(geometry());
}

void qzAspectRatioLayout::addItem(QLayoutItem* item) {
  mItems.append(item);
  if (mItems.size() >= 2) qWarning() << "Too many items (" << mItems.size() << ") into qzAspectRatioLayout";
}

int qzAspectRatioLayout::count() const { return mItems.size(); }

QLayoutItem* qzAspectRatioLayout::itemAt(int index) const {
  return index >= 0 && index < mItems.size() ? mItems[index] : nullptr;
}

QLayoutItem* qzAspectRatioLayout::takeAt(int index) {
  return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

QSize qzAspectRatioLayout::sizeHint() const { return geometry().size(); }

QSize qzAspectRatioLayout::minimumSize() const {
  QSize size(0, 0);
  if (!mItems.isEmpty() && mItems.first()->widget()) size = mItems.first()->widget()->minimumSize();
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

bool qzAspectRatioLayout::hasHeightForWidth() const { return false; }

int qzAspectRatioLayout::heightForWidth(int) const { return 0; }

QSize qzAspectRatioLayout::getMaxCentralWidgetSize() const {
  const QMargins m = contentsMargins();
  const QSize size = geometry().size();
  return QSize(size.width() - m.left() - m.right(), size.height() - m.top() - m.bottom());
}

void qzAspectRatioLayout::setGeometry(const QRect& rect) {
  // Must come first, since getMaxCentralWidgetSize reads the rectangle stored here.
  QLayout::setGeometry(rect);
  QWidget* central = mItems.isEmpty() ? nullptr : mItems.first()->widget();
  if (!central) return;
  const QSize space = getMaxCentralWidgetSize();
  const QMargins m = contentsMargins();
  const int W = space.width(), H = space.height();
  QPoint position(m.left(), m.top());
  QSize size(W, H);
  // A ratio of zero or less means no constraint: the widget fills the space.
  if (mAspectRatio > 0.0f) {
    // A zero height gives an unbounded or undefined W / H: the second
    // branch then, with an empty widget.
    const float available = float(W) / float(H);
    // Too wide for the space, so the width decides: ratio 2 in 400 x 400 gives 400 x 200, moved
    // down by 100.
    if (mAspectRatio > available) {
      const int h = int(float(W) / mAspectRatio);
      size = QSize(W, h);
      position.setY(m.top() + (H - h) / 2);
    } else {
      // Here the height decides: ratio 2 in 400 x 100 gives 200 x 100, moved right by 100.
      const int w = int(float(H) * mAspectRatio);
      size = QSize(w, H);
      position.setX(m.left() + (W - w) / 2);
    }
  }
  central->setGeometry(QRect(position, size));
}

} // namespace qz
