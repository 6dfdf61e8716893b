/*
 * Lets a frameless window be dragged by one of its children and maximised, restored and remembered
 * between sessions. An event filter on the anchor object turns mouse events into moves of the
 * target widget. Maximising is done by hand: the window's rectangle is kept in mUnMaximizedRect,
 * the window is resized to the screen's available area, and mMaximized records the state.
 * Rectangles that no longer fit on the connected screens are replaced by a fallback.
 */
#include <qzGlView/qzMovableObject.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace qz {

namespace {
const QString kMaximizedKey = QStringLiteral("viewer/maximized");
const QString kPosXKey = QStringLiteral("viewer/posx");
const QString kPosYKey = QStringLiteral("viewer/posy");
const QString kWidthKey = QStringLiteral("viewer/width");
const QString kHeightKey = QStringLiteral("viewer/height");
} // namespace

qzMovableObject::qzMovableObject(QObject* parent) : QObject(parent) {}

qzMovableObject::~qzMovableObject() = default;

void qzMovableObject::setAnchorObject(QObject* anchor, QWidget* target) {
  // The old anchor must lose the filter before the pointer changes, since it cannot be reached
  // afterwards. A null anchor simply switches the dragging off.
  if (mAnchorObject) mAnchorObject->removeEventFilter(this);
  mAnchorObject = anchor;
  mTargetWidget = target;
  if (mAnchorObject) mAnchorObject->installEventFilter(this);
}

void qzMovableObject::setMovable(bool movable) { mMovable = movable; }

QRect qzMovableObject::getUnMaximizedRect() const {
  if (mMaximized) return mUnMaximizedRect;
  return mTargetWidget ? mTargetWidget->geometry() : QRect();
}

// Returns false in every case, so the anchor still receives its events.
bool qzMovableObject::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mAnchorObject || !mTargetWidget || !mMovable) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      mPressed = true;
      mPressPosition = mouse->pos();
    }
    break;
  }
  case QEvent::MouseButtonRelease:
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) mPressed = false;
    break;
  case QEvent::MouseButtonDblClick:
    // The second press of a double click arrives as this event and not as MouseButtonPress, so it
    // starts no drag.
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && mExpandOnDlbClick && mAllowResize) {
      if (mMaximized)
        showNormal();
      else
        showMaximized();
    }
    break;
  case QEvent::MouseMove:
    if (mPressed && !mMaximized) {
      // Both positions are relative to the anchor, which travels with the window, so the press
      // position needs no update. Pressed at (10, 5) and moved to (30, 5), the window shifts by 20
      // and the cursor is over (10, 5) again. Smaller movements add up until they reach the drag
      // distance.
      const QPoint delta = static_cast<QMouseEvent*>(event)->pos() - mPressPosition;
      if (delta.manhattanLength() >= QApplication::startDragDistance()) {
        mTargetWidget->move(mTargetWidget->pos() + delta);
        mTargetWidget->update();
      }
    }
    break;
  default:
    break;
  }
  return false;
}

// The primary screen comes first and the list is never empty, so callers can use front() as their
// fallback.
QVector<qzMovableObject::Screen> qzMovableObject::getScreens() const {
  QVector<Screen> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) screens.append({primary->geometry(), primary->availableGeometry()});
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) screens.append({screen->geometry(), screen->availableGeometry()});
  if (screens.isEmpty()) screens.append({QRect(), QRect()});
  return screens;
}

// The result points into the caller's vector, which must outlive it. Null means that no screen
// contains the point.
const qzMovableObject::Screen* qzMovableObject::screenAt(const QVector<Screen>& screens, const QPoint& point) const {
  for (const Screen& screen : screens)
    if (screen.geometry.contains(point)) return &screen;
  return nullptr;
}

// Gives a rectangle inset by 15% with 70% of the screen's size: a 1920x1080 screen at (0, 0)
// yields left 288, top 162, width 1344 and height 756.
QRect qzMovableObject::FallbackRect(const QRect& screen) {
  // Single-precision factors multiplied as the original arithmetic did, so
  // that the rectangles are those users already have in their settings.
  const int left = screen.left() - int(float(screen.width()) * -0.15f);
  const int top = screen.top() - int(float(screen.height()) * -0.15f);
  const double factor = double(0.7f);
  return QRect(left, top, qRound(screen.width() * factor), qRound(screen.height() * factor));
}

// Cuts the area of each screen out of the rectangle; it is renderable if nothing remains. A window
// that spans two adjoining screens passes.
bool qzMovableObject::isRectRenderableOnScreen(const QRect& rect) const {
  QRegion left(rect);
  for (const Screen& screen : getScreens()) left -= QRegion(rect.intersected(screen.geometry));
  return left.isEmpty();
}

void qzMovableObject::showMaximized() {
  // A second call would otherwise overwrite the saved rectangle with the maximised one.
  if (mMaximized || !mTargetWidget) return;
  mUnMaximizedRect = QRect(mTargetWidget->pos(), mTargetWidget->size());
  mMaximized = true;
  const QVector<Screen> screens = getScreens();
  // The screen holding the window's centre, as the desktop's own rule.
  const Screen* screen = screenAt(screens, mTargetWidget->geometry().center());
  if (!screen) screen = &screens.front();
  mTargetWidget->move(screen->available.topLeft());
  mTargetWidget->resize(screen->available.size());
  emit maximizeStateChanged(true);
}

void qzMovableObject::showNormal() {
  if (!mMaximized || !mTargetWidget) return;
  // The screen that held the window may have been unplugged or rearranged while it was maximised.
  if (!isRectRenderableOnScreen(mUnMaximizedRect)) {
    const QVector<Screen> screens = getScreens();
    const Screen* screen = screenAt(screens, mUnMaximizedRect.topLeft());
    if (!screen) screen = &screens.front();
    mUnMaximizedRect = FallbackRect(screen->geometry);
  }
  mTargetWidget->move(mUnMaximizedRect.topLeft());
  mTargetWidget->resize(mUnMaximizedRect.size());
  mMaximized = false;
  emit maximizeStateChanged(false);
}

void qzMovableObject::toggleMaximize() {
  if (mMaximized)
    showNormal();
  else
    showMaximized();
}

void qzMovableObject::saveState(QSettings& settings) {
  if (!mTargetWidget) return;
  settings.setValue(kMaximizedKey, mMaximized);
  // While maximised, the rectangle to return to is saved, not the one that fills the screen.
  const QRect rect = mMaximized ? mUnMaximizedRect : mTargetWidget->geometry();
  settings.setValue(kPosXKey, rect.left());
  settings.setValue(kPosYKey, rect.top());
  settings.setValue(kWidthKey, rect.width());
  settings.setValue(kHeightKey, rect.height());
}

// A saved rectangle that is on screen and not maximised is applied as it is. One that is off
// screen is replaced by the fallback on the primary screen, and the window is then maximised
// whatever the saved flag says.
void qzMovableObject::restoreState(const QSettings& settings) {
  if (!mTargetWidget) return;
  const bool maximized = settings.value(kMaximizedKey).toBool();
  QRect rect(settings.value(kPosXKey).toInt(), settings.value(kPosYKey).toInt(), settings.value(kWidthKey).toInt(),
             settings.value(kHeightKey).toInt());
  const bool onScreen = isRectRenderableOnScreen(rect);
  if (onScreen && !maximized) {
    // Clears the maximised state and emits the signal if needed; the saved rectangle then replaces
    // the one it restored.
    showNormal();
    mTargetWidget->move(rect.topLeft());
    mTargetWidget->resize(rect.size());
    return;
  }
  if (!onScreen) rect = FallbackRect(getScreens().front().geometry);
  maximizeFrom(rect);
}

void qzMovableObject::maximizeFrom(const QRect& rect) {
  mUnMaximizedRect = rect;
  // showMaximized picks the screen from the window's current place and saves that geometry again,
  // so the window has to be at rect first.
  mTargetWidget->setGeometry(rect);
  // Already maximised, showMaximized would leave the window at rect.
  mMaximized = false;
  showMaximized();
}

// Uses the given rectangle without checking it against the screens, unlike the overload that reads
// settings.
void qzMovableObject::restoreState(const QRect& rect, bool maximized) {
  if (!mTargetWidget) return;
  if (maximized) {
    maximizeFrom(rect);
  } else {
    showNormal();
    mTargetWidget->move(rect.topLeft());
    mTargetWidget->resize(rect.size());
  }
}

} // namespace qz
