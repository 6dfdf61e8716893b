/*
 * Arranges child widgets in rows from left to right and starts a new row when the next one would
 * not fit. The arithmetic sits in doLayout alone: heightForWidth calls it as a dry run to learn
 * the height, and setGeometry calls it again to place the items. Hidden widgets take no room in
 * either pass.
 */
#include <qzGlView/qzFlowLayout.h>

#include <QWidget>

#include <algorithm>

namespace qz {

qzFlowLayout::qzFlowLayout(int margin, QWidget* parent) : QLayout(parent) {
  setContentsMargins(margin, margin, margin, margin);
}

// QLayout leaves its items to the subclass, so they are deleted here; takeAt returns null once the
// list is empty, which ends the loop.
qzFlowLayout::~qzFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void qzFlowLayout::addItem(QLayoutItem* item) {
  if (mInsertPosition < 0 || mInsertPosition > mItems.size())
    mItems.append(item);
  else
    mItems.insert(mInsertPosition, item);
}

void qzFlowLayout::insertWidget(QWidget* widget, int position) {
  // QLayout::addWidget calls back addItem, which has no position argument, so the position travels
  // through this member. Without the reset to -1 a later plain addWidget would insert there
  // instead of appending.
  mInsertPosition = position;
  QLayout::addWidget(widget);
  mInsertPosition = -1;
}

int qzFlowLayout::count() const { return mItems.size(); }

QLayoutItem* qzFlowLayout::itemAt(int index) const {
  return index >= 0 && index < mItems.size() ? mItems[index] : nullptr;
}

QLayoutItem* qzFlowLayout::takeAt(int index) {
  return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

Qt::Orientations qzFlowLayout::expandingDirections() const { return Qt::Orientations(); }

bool qzFlowLayout::hasHeightForWidth() const { return true; }

int qzFlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), true); }

void qzFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

QSize qzFlowLayout::sizeHint() const { return minimumSize(); }

QSize qzFlowLayout::minimumSize() const {
  QSize size(-1, -1);
  for (const QLayoutItem* item : mItems) size = size.expandedTo(item->minimumSize());
  // margin() reads the contents margins in Qt 5: the left one, as before.
  const int m = contentsMargins().left();
  return size + QSize(2 * m, 2 * m);
}

int qzFlowLayout::horizontalSpacing() const {
  return mHorizontalSpacing >= 0 ? mHorizontalSpacing : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int qzFlowLayout::verticalSpacing() const {
  return mVerticalSpacing >= 0 ? mVerticalSpacing : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

// Without a parent the answer is -1, which makes doLayout ask the widget's own style.
int qzFlowLayout::smartSpacing(QStyle::PixelMetric metric) const {
  QObject* owner = parent();
  if (!owner) return -1;
  if (owner->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(owner);
    return widget->style()->pixelMetric(metric, nullptr, widget);
  }
  return static_cast<QLayout*>(owner)->spacing();
}

// Returns the height used, margins included. With width 100, no margins, spacing 6 and three 40x20
// widgets, the first two start at 0 and 46; the third would reach 92 + 40 = 132, so it moves to x
// 0, y 26, and the result is 26 + 20 = 46.
int qzFlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  const QMargins margins = contentsMargins();
  const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : mItems) {
    QWidget* widget = item->widget();
    // A spacer or nested layout has no widget to measure the spacing by.
    if (!widget || !widget->isVisible()) continue;
    int spaceX = horizontalSpacing();
    if (spaceX == -1)
      spaceX = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    int spaceY = verticalSpacing();
    if (spaceY == -1)
      spaceY = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
    const QSize hint = item->sizeHint();
    int nextX = x + hint.width() + spaceX;
    // A widget that would end on or past the last column wraps, unless it
    // starts the row.
    if (x + hint.width() > area.right() && lineHeight > 0) {
      x = area.x();
      y = y + lineHeight + spaceY;
      nextX = x + hint.width() + spaceX;
      lineHeight = 0;
    }
    if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
    x = nextX;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y() + margins.bottom();
}

} // namespace qz
