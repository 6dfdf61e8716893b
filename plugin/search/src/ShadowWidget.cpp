/*
 * Keeps a drop shadow widget in step with a target widget by watching the target's events. The
 * shadow is created under the target's parent and copies the target's moves, size and visibility.
 * Without a target no shadow is created and nothing is watched.
 */
#include <LumerisPlugin/ShadowWidget.h>

#include <qzGlView/qzDropShadowWidget.h>

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace kv::client {

ShadowWidget::ShadowWidget(QWidget* target, QObject* parent) : QObject(parent), mTarget(target) {
  if (!target) return;
  mDropShadow = new qz::qzDropShadowWidget(target->parentWidget(), Qt::FramelessWindowHint);
  mDropShadow->setProperty("class", QStringLiteral("popupEditor"));
  mDropShadow->setElevationLevel(2);
  mDropShadow->hide();
  target->installEventFilter(this);
}

ShadowWidget::~ShadowWidget() { delete mDropShadow.data(); }

qz::qzDropShadowWidget* ShadowWidget::getDropShadow() const { return mDropShadow.data(); }

// A popup's pos() is in screen coordinates, while the shadow is placed inside its parent. With the
// popup at (500, 300) and the parent's origin at (200, 100), the shadow goes to (300, 200).
QPoint ShadowWidget::shadowPosition() const {
  const QPoint position = mTarget->pos();
  const bool topLevelPopup = (mTarget->windowFlags() & Qt::Popup) == Qt::Popup;
  const QWidget* parent = mDropShadow->parentWidget();
  if (!topLevelPopup || !parent) return position;
  return position - parent->mapToGlobal(QPoint(0, 0));
}

bool ShadowWidget::eventFilter(QObject* watched, QEvent* event) {
  if (!mDropShadow || !mTarget || watched != mTarget) return false;
  switch (event->type()) {
  case QEvent::Move:
    mDropShadow->move(shadowPosition());
    break;
  case QEvent::Resize:
    mDropShadow->resize(mTarget->size());
    break;
  case QEvent::Show:
    mDropShadow->resize(mTarget->geometry().size());
    mDropShadow->move(shadowPosition());
    mDropShadow->show();
    // Showing the shadow may put it on top, so the target is raised above it afterwards.
    mTarget->raise();
    break;
  case QEvent::Hide:
    mDropShadow->hide();
    break;
  default:
    break;
  }
  return false;
}

} // namespace kv::client
