/*
 * Accepts drags over the container itself and shows a thin line behind its last child, where the
 * dropped item would go. The event filter measures the children on each matching move, places the
 * line through setDropFramePosition(), and on a drop hides it before emitting drop(). Any negative
 * position hides the line. Drags of another format are passed on to the container untouched.
 */
#include <LumerisWidgets/GenericMoveReceiver.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLayout>
#include <QMimeData>
#include <QWidget>

#include <algorithm>

namespace kv::client {

namespace {
constexpr int cDropFrameThickness = 3;
} // namespace

GenericMoveReceiver::GenericMoveReceiver(const QString& mimeType, QWidget* container,
                                         Qt::Orientation orientation, QObject* parent)
    : QObject(parent), mContainer(container), mMimeType(mimeType), mOrientation(orientation) {
  mDropFrame = new QFrame(container);
  // The style sheet below selects the frame by this name, so both must change together.
  mDropFrame->setObjectName(QStringLiteral("DropFrame"));
  mDropFrame->setAcceptDrops(false);
  mDropFrame->setStyleSheet(QStringLiteral(
      "#DropFrame{background-color:transparent;border:1px solid rgb(140,140,140);}"));
  if (container) {
    container->installEventFilter(this);
    container->setAcceptDrops(true);
  }
  setDropFramePosition(-1);
}

// The frame is a child of the container; without this delete it would stay there when the
// container outlives the receiver.
GenericMoveReceiver::~GenericMoveReceiver() { delete mDropFrame.data(); }

QFrame* GenericMoveReceiver::getDropFrame() const { return mDropFrame.data(); }

void GenericMoveReceiver::setDropFramePosition(int position) {
  if (!mDropFrame || !mContainer) return;
  mDropFrame->setVisible(position >= 0);
  // Also true while the container itself is not shown, in which case the geometry is left as it
  // was.
  if (!mDropFrame->isVisible()) return;
  // One pixel back centres the line of three on the position: 10 covers 9 to 11. At 0 it stays at
  // the edge.
  const int at = position > 0 ? position - 1 : 0;
  if (mOrientation == Qt::Vertical) {
    // Starting at 1 and two pixels short leaves one pixel free at either end.
    mDropFrame->setFixedSize(mContainer->width() - 2, cDropFrameThickness);
    mDropFrame->move(1, at);
  } else {
    mDropFrame->setFixedSize(cDropFrameThickness, mContainer->height() - 2);
    mDropFrame->move(at, 1);
  }
}

int GenericMoveReceiver::positionAfterLastChild() const {
  const bool vertical = mOrientation == Qt::Vertical;
  int farthest = 0;
  for (const QObject* child : mContainer->children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    // The line is a child too; counting it would push it further on with each move.
    if (!widget || widget == mDropFrame.data()) continue;
    const QPoint at = widget->pos();
    // The maximum is taken because child order need not match position. A last child at 80, 40
    // high, with spacing 6 gives 126.
    farthest = std::max(farthest, vertical ? at.y() + widget->height() : at.x() + widget->width());
  }
  // A layout without spacing of its own and a style without layout spacing
  // answer -1: no spacing, which must not hide the line of an empty list.
  const QLayout* layout = mContainer->layout();
  return farthest + (layout ? std::max(0, layout->spacing()) : 0);
}

bool GenericMoveReceiver::eventFilter(QObject* watched, QEvent* event) {
  if (!mContainer || watched != mContainer.data()) return false;
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    auto* move = static_cast<QDragMoveEvent*>(event);
    if (!move->mimeData() || !move->mimeData()->hasFormat(mMimeType)) return false;
    setDropFramePosition(positionAfterLastChild());
    move->acceptProposedAction();
    return true;
  }
  case QEvent::DragLeave:
    setDropFramePosition(-1);
    return true;
  case QEvent::Drop: {
    auto* dropped = static_cast<QDropEvent*>(event);
    if (!dropped->mimeData() || !dropped->mimeData()->hasFormat(mMimeType)) return false;
    setDropFramePosition(-1);
    // A slot may delete the container (and this receiver); the event must
    // then not reach the freed container.
    const QPointer<QWidget> container(mContainer);
    emit drop(dropped);
    return !container;
  }
  default:
    return false;
  }
}

} // namespace kv::client
