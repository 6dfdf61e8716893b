/*
 * Turns drags over one row of a list into drop line positions and drop notifications, and scrolls
 * the list while the pointer is near its edges. An event filter on the row takes drags that carry
 * the expected MIME type; a matching move emits showDropFrame() and may start the timer. From then
 * on the timer rereads the cursor at each tick and moves the scroll bar until the pointer leaves
 * the edge band, the drag leaves the row or a drop lands. Scrolling works only after
 * setScrollArea() has supplied an area and created the timer.
 */
#include <LumerisWidgets/GenericMoveEmitter.h>

#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace kv::client {

namespace {
// Milliseconds between two scroll steps.
constexpr int cAutoScrollInterval = 32;
/// The band along each edge of the scroll area, in pixels, per step.
constexpr int cAutoScrollBand = 32;
// Added to the scroll bar value at each tick: 6 every 32 ms comes to about 187 units a second.
constexpr int cAutoScrollStep = 6;
} // namespace

GenericMoveEmitter::GenericMoveEmitter(const QString& mimeType, QWidget* row,
                                       Qt::Orientation orientation, QObject* parent)
    : QObject(parent), mMimeType(mimeType), mRow(row), mOrientation(orientation) {
  if (row) {
    row->installEventFilter(this);
    row->setAcceptDrops(true);
  }
}

// The timer is created without a parent, so nothing else deletes it.
GenericMoveEmitter::~GenericMoveEmitter() { delete mAutoScrollTimer; }

void GenericMoveEmitter::setScrollArea(QScrollArea* scrollArea) {
  mScrollArea = scrollArea;
  // A later call only swaps the area; a second timer or connection would double the scroll speed.
  if (mAutoScrollTimer) return;
  mAutoScrollTimer = new QTimer();
  mAutoScrollTimer->setInterval(cAutoScrollInterval);
  connect(mAutoScrollTimer, &QTimer::timeout, this, &GenericMoveEmitter::onAutoScrollTimeout);
}

// Negative steps scroll towards the start, positive ones towards the end, and 0 means the pointer
// is outside both bands. With 10 pixels left to the far edge, d2 / 32 is 0 and the result is 6.
int GenericMoveEmitter::testCursorPositionOnScroll() {
  if (!mScrollArea) return 0;
  const QPoint topLeft = mScrollArea->mapToGlobal(QPoint(0, 0));
  // Minus 1 gives the last pixel inside, so d2 is 0 there just as d1 is 0 on the first pixel.
  const QPoint bottomRight =
      topLeft + QPoint(mScrollArea->width() - 1, mScrollArea->height() - 1);
  const QPoint cursor = QCursor::pos();
  const bool vertical = mOrientation == Qt::Vertical;
  const int d1 = vertical ? cursor.y() - topLeft.y() : cursor.x() - topLeft.x();
  const int d2 = vertical ? bottomRight.y() - cursor.y() : bottomRight.x() - cursor.x();
  // Integer division truncates toward zero: one step from 31 pixels inside
  // to 31 outside, none at exactly one band inside, two a band further out.
  if (d1 <= cAutoScrollBand) return (d1 / cAutoScrollBand) * cAutoScrollStep - cAutoScrollStep;
  if (d2 <= cAutoScrollBand) return cAutoScrollStep - (d2 / cAutoScrollBand) * cAutoScrollStep;
  return 0;
}

QScrollBar* GenericMoveEmitter::scrollBar() const {
  if (!mScrollArea) return nullptr;
  return mOrientation == Qt::Vertical ? mScrollArea->verticalScrollBar() : mScrollArea->horizontalScrollBar();
}

int GenericMoveEmitter::scrollValue() const {
  const QScrollBar* bar = scrollBar();
  return bar ? bar->value() : 0;
}

void GenericMoveEmitter::stopAutoScroll() {
  if (mAutoScrollTimer) mAutoScrollTimer->stop();
}

void GenericMoveEmitter::onAutoScrollTimeout() {
  const int step = testCursorPositionOnScroll();
  QScrollBar* bar = scrollBar();
  if (step == 0 || !bar) {
    stopAutoScroll();
    return;
  }
  bar->setValue(bar->value() + step);
}

bool GenericMoveEmitter::eventFilter(QObject* watched, QEvent* event) {
  if (!mRow || watched != mRow.data()) return false;
  const bool vertical = mOrientation == Qt::Vertical;
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto* move = static_cast<QDragMoveEvent*>(event);
    if (!move->mimeData() || !move->mimeData()->hasFormat(mMimeType)) break;
    // A running timer is left alone, since start() would restart its interval and a quick series
    // of moves could keep it from ever firing.
    if (testCursorPositionOnScroll() != 0 && mAutoScrollTimer && !mAutoScrollTimer->isActive())
      mAutoScrollTimer->start();
    const QPoint origin = mRow->mapToParent(QPoint(0, 0));
    int position = vertical ? origin.y() : origin.x();
    const int extent = vertical ? mRow->height() : mRow->width();
    const int at = vertical ? move->pos().y() : move->pos().x();
    // Past the middle, the line goes behind the row. A row at 200, 40 high, with spacing 4 and the
    // pointer at 30 gives 244; with the list scrolled by 100, 144 is emitted.
    if (at > extent / 2 && at < extent && mRow->layout())
      position += extent + std::max(0, mRow->layout()->spacing()); // -1: none set
    emit showDropFrame(position - scrollValue());
    move->acceptProposedAction();
    break;
  }
  case QEvent::DragLeave:
    // The list must not go on scrolling once the pointer has left it.
    stopAutoScroll();
    emit showDropFrame(-1);
    break;
  case QEvent::Drop: {
    auto* dropped = static_cast<QDropEvent*>(event);
    if (!dropped->mimeData() || !dropped->mimeData()->hasFormat(mMimeType)) break;
    stopAutoScroll();
    const int extent = vertical ? mRow->height() : mRow->width();
    const int at = vertical ? dropped->pos().y() : dropped->pos().x();
    // The row's owner may delete the row (and this emitter with it) while
    // it handles the drop; the event must then not reach the freed row.
    const QPointer<QWidget> row(mRow);
    emit showDropFrame(-1);
    if (!row) return true;
    // The second argument is 0 for before the row and 1 for after it: in a row 40 high, 20 still
    // gives 0 and 21 gives 1.
    emit drop(dropped, at > extent / 2 ? 1 : 0);
    return !row;
  }
  default:
    break;
  }
  return false;
}

} // namespace kv::client
