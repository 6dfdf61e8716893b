/*
 * Surrounds a central widget with eight thin handles that resize a window when dragged. The
 * handles share one event filter, which turns mouse movement into a delta, lets checkDelta drop
 * the parts that should not count, and passes the rest to onMouseDelta to apply. getDockFlags
 * links the steps: it names the edges a handle moves, and the same flags decide which handles are
 * enabled.
 */
#include <qzGlView/qzResizableWidget.h>

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qz {

namespace impl {

// The form: three columns of handles around the central widget.
struct ResizableWidgetForm {
  QVBoxLayout* verticalLayout_4;
  QHBoxLayout* horizontalLayout;
  QWidget* container;
  QHBoxLayout* horizontalLayout_2;
  QVBoxLayout* verticalLayout;
  QWidget* topleft;
  QWidget* left;
  QWidget* bottomleft;
  QVBoxLayout* verticalLayout_2;
  QWidget* top;
  QWidget* main;
  QWidget* bottom;
  QVBoxLayout* verticalLayout_3;
  QWidget* topright;
  QWidget* right;
  QWidget* bottomright;

  // Creates one handle. A zero in the minimum size leaves that direction to the layout, so an edge
  // handle is fixed in its thickness only.
  static QWidget* handle(QWidget* parent, const char* name, QSize minimum, Qt::CursorShape cursor,
                         QSizePolicy policy = QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setSizePolicy(policy);
    widget->setMinimumSize(minimum);
    widget->setCursor(QCursor(cursor));
    return widget;
  }

  void setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("ResizableWidget"));
    form->resize(403, 369);
    verticalLayout_4 = new QVBoxLayout(form);
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(0);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    container = new QWidget(form);
    container->setObjectName(QStringLiteral("container"));
    horizontalLayout_2 = new QHBoxLayout(container);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    // The side handles stretch vertically and the top and bottom ones horizontally, so the corners
    // keep to their minimum while the edges follow the window.
    const QSizePolicy sideColumn(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const QSizePolicy middleRow(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One column of three widgets, top to bottom.
    auto column = [this](const char* name, QWidget* first, QWidget* middle, QWidget* last) {
      auto* layout = new QVBoxLayout();
      layout->setSpacing(0);
      layout->setObjectName(QString::fromLatin1(name));
      for (QWidget* widget : {first, middle, last}) layout->addWidget(widget);
      horizontalLayout_2->addLayout(layout);
      return layout;
    };
    topleft = handle(container, "topleft", QSize(9, 9), Qt::SizeFDiagCursor);
    left = handle(container, "left", QSize(9, 0), Qt::SizeHorCursor, sideColumn);
    bottomleft = handle(container, "bottomleft", QSize(9, 9), Qt::SizeBDiagCursor);
    verticalLayout = column("verticalLayout", topleft, left, bottomleft);
    top = handle(container, "top", QSize(0, 9), Qt::SizeVerCursor, middleRow);
    // Has no cursor of its own and gets no event filter, so mouse events over the content are not
    // taken for resizing.
    main = new QWidget(container);
    main->setObjectName(QStringLiteral("main"));
    main->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    bottom = handle(container, "bottom", QSize(0, 9), Qt::SizeVerCursor, middleRow);
    verticalLayout_2 = column("verticalLayout_2", top, main, bottom);
    topright = handle(container, "topright", QSize(9, 9), Qt::SizeBDiagCursor);
    right = handle(container, "right", QSize(9, 0), Qt::SizeHorCursor, sideColumn);
    bottomright = handle(container, "bottomright", QSize(9, 9), Qt::SizeFDiagCursor);
    verticalLayout_3 = column("verticalLayout_3", topright, right, bottomright);

    horizontalLayout->addWidget(container);
    verticalLayout_4->addLayout(horizontalLayout);

    form->setWindowTitle(QString());
    container->setProperty("class", QCoreApplication::translate("ResizableWidget", "background"));
  }
};

} // namespace impl

namespace {
constexpr Qt::DockWidgetAreas kNoArea;
}

qzResizableWidget::qzResizableWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::FramelessWindowHint), mUi(new impl::ResizableWidgetForm) {
  mUi->setupUi(this);
  // The handles are plain widgets without mouse code; the filter installed here does their work.
  for (QWidget* handle : {mUi->topleft, mUi->top, mUi->topright, mUi->right, mUi->left, mUi->bottomleft, mUi->bottom,
                          mUi->bottomright}) {
    handle->setEnabled(true);
    handle->installEventFilter(this);
  }
}

qzResizableWidget::~qzResizableWidget() { delete mUi; }

QWidget* qzResizableWidget::getCentralWidget() const { return mUi->main; }

// A handle is enabled only if all its edges are allowed. With Left | Top, the handles left, top
// and topleft work, while topright also needs Right and is disabled.
void qzResizableWidget::setResizableAreas(Qt::DockWidgetAreas areas) {
  for (QWidget* handle : {mUi->topleft, mUi->top, mUi->topright, mUi->right, mUi->left, mUi->bottomleft, mUi->bottom,
                          mUi->bottomright}) {
    const Qt::DockWidgetAreas needed = getDockFlags(handle);
    handle->setEnabled((areas & needed) == needed);
  }
}

void qzResizableWidget::setBackgroundFrameClass(const QString& name) { mUi->container->setProperty("class", name); }

// A corner returns two edges and a side one. Any other widget returns no area, which makes
// eventFilter ignore it.
Qt::DockWidgetAreas qzResizableWidget::getDockFlags(QWidget* handle) const {
  if (handle == mUi->topleft) return Qt::LeftDockWidgetArea | Qt::TopDockWidgetArea;
  if (handle == mUi->top) return Qt::TopDockWidgetArea;
  if (handle == mUi->topright) return Qt::RightDockWidgetArea | Qt::TopDockWidgetArea;
  if (handle == mUi->right) return Qt::RightDockWidgetArea;
  if (handle == mUi->left) return Qt::LeftDockWidgetArea;
  if (handle == mUi->bottomleft) return Qt::LeftDockWidgetArea | Qt::BottomDockWidgetArea;
  if (handle == mUi->bottom) return Qt::BottomDockWidgetArea;
  if (handle == mUi->bottomright) return Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea;
  return kNoArea;
}

QPoint qzResizableWidget::getCursorPosition() const { return QCursor::pos(); }

// Events of active handles are consumed for press, release and move. Without mouse tracking, Qt
// sends moves only while a button is held, so a press has set the last position before the first
// move arrives.
bool qzResizableWidget::eventFilter(QObject* watched, QEvent* event) {
  auto* handle = qobject_cast<QWidget*>(watched);
  if (!handle || !handle->isEnabled() || getDockFlags(handle) == kNoArea) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    mLastMousePosition = static_cast<QMouseEvent*>(event)->globalPos();
    return true;
  case QEvent::MouseButtonRelease:
    mLastMousePosition = QPoint();
    return true;
  case QEvent::MouseMove: {
    // Global coordinates are needed because the handle itself moves with the window, which would
    // distort positions relative to it.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
    QPoint delta = global - mLastMousePosition;
    checkDelta(delta, handle);
    onMouseDelta(delta, getDockFlags(handle));
    // Updated even when the delta was dropped or refused, so the cursor can get ahead of the edge;
    // checkDelta deals with the way back.
    mLastMousePosition = global;
    return true;
  }
  default:
    return false;
  }
}

// Holds an edge still until the cursor has come back to it after overshooting a size limit. Say
// the bottom handle has its centre at y 500 and the cursor moves from 450 to 460: the delta is
// +10, but 460 is still above the handle, so it becomes 0. Without this the window would grow at
// once and the cursor would stay apart from the edge.
void qzResizableWidget::checkDelta(QPoint& delta, QWidget* handle) const {
  const QPoint cursor = getCursorPosition();
  const QRect r = handle->rect();
  const QPoint centre = handle->mapToGlobal(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
  const Qt::DockWidgetAreas areas = getDockFlags(handle);
  if (areas.testFlag(Qt::TopDockWidgetArea) && delta.y() < 0 && cursor.y() > centre.y()) delta.setY(0);
  if (areas.testFlag(Qt::BottomDockWidgetArea) && delta.y() > 0 && cursor.y() < centre.y()) delta.setY(0);
  if (areas.testFlag(Qt::LeftDockWidgetArea) && delta.x() < 0 && cursor.x() > centre.x()) delta.setX(0);
  if (areas.testFlag(Qt::RightDockWidgetArea) && delta.x() > 0 && cursor.x() < centre.x()) delta.setX(0);
}

// Works on the widget set by setResizableWidget or, if there is none, on the outermost parent. The
// size limits are read from this widget. Each edge is checked by itself, so a corner drag can go
// on in one direction after the other has reached its limit.
void qzResizableWidget::onMouseDelta(const QPoint& delta, Qt::DockWidgetAreas areas) {
  QWidget* target = mResizableWidget;
  if (!target) {
    target = this;
    while (target->parentWidget()) target = target->parentWidget();
  }
  int w = target->width(), h = target->height();
  int x = target->x(), y = target->y();
  const QSize minimum = minimumSizeHint();
  const QSize maximum = maximumSize();
  // The top and left edges change position and size together, so the opposite edge stays put. With
  // y 100, height 300 and a delta of -10, the result is y 90 and height 310, and the bottom
  // remains at 400. If the new height is out of range, neither value changes; otherwise the window
  // would slide along.
  if (areas.testFlag(Qt::TopDockWidgetArea)) {
    const int next = h - delta.y();
    if (next >= minimum.height() && next <= maximum.height()) {
      y += delta.y();
      h = next;
    }
  }
  if (areas.testFlag(Qt::LeftDockWidgetArea)) {
    const int next = w - delta.x();
    if (next >= minimum.width() && next <= maximum.width()) {
      x += delta.x();
      w = next;
    }
  }
  // The bottom and right edges change the size only, since the window's origin stays where it is.
  if (areas.testFlag(Qt::BottomDockWidgetArea)) {
    const int next = h + delta.y();
    if (next >= minimum.height() && next <= maximum.height()) h = next;
  }
  if (areas.testFlag(Qt::RightDockWidgetArea)) {
    const int next = w + delta.x();
    if (next >= minimum.width() && next <= maximum.width()) w = next;
  }
  target->resize(w, h);
  target->move(x, y);
  target->update();
}

} // namespace qz
