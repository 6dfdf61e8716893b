/*
 * Wraps one push button in a widget that turns the button's events into signals. setData fills the
 * button and fixes its width, and the key it stores is the one clicked later carries. The item
 * filters the button's events: a left press is remembered, a release close to it counts as a
 * click, and focus and context menu events are announced as well.
 */
#include <KalViewer/KalActionAccordionWidgetItem.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdlib>

namespace kal {

struct KalActionAccordionWidgetItem::Form {
  explicit Form(KalActionAccordionWidgetItem* item) {
    if (item->objectName().isEmpty()) item->setObjectName(QStringLiteral("KalActionAccordionWidgetItem"));
    item->resize(94, 23);
    horizontalLayout = new QHBoxLayout(item);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    pushButton = new QPushButton(item);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setIconSize(QSize(24, 24));
    horizontalLayout->addWidget(pushButton);
  }
  // Both objects are Qt children of the item, which deletes them; the form only points at them.
  QHBoxLayout* horizontalLayout;
  QPushButton* pushButton;
};

KalActionAccordionWidgetItem::KalActionAccordionWidgetItem(QWidget* parent)
    : QWidget(parent), mForm(std::make_unique<Form>(this)) {
  mForm->pushButton->installEventFilter(this);
}

// Defaulted here, where Form is complete, because the unique_ptr needs the full type to delete it.
KalActionAccordionWidgetItem::~KalActionAccordionWidgetItem() = default;

QPushButton* KalActionAccordionWidgetItem::getButton() const { return mForm->pushButton; }

void KalActionAccordionWidgetItem::setData(int stateKey, const QString& text, const QIcon& icon, bool showText) {
  mStateKey = stateKey;
  QPushButton* button = mForm->pushButton;
  if (showText) button->setText(text);
  button->setIcon(icon);
  button->setToolTip(text);
  // Measured after text and icon are set, since the hint depends on both: a hint of 80 gives a
  // width of 86.
  const int width = button->sizeHint().width() + 6;
  setMinimumWidth(width);
  setMaximumWidth(width);
  // The layout sets the item's size limits from the button's whenever it
  // runs (SetMinAndMaxSize): the button carries the same width, so that the
  // item's stays.
  button->setMinimumWidth(width);
  button->setMaximumWidth(width);
}

bool KalActionAccordionWidgetItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mForm->pushButton) return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      mPressX = mouse->globalX();
      mPressY = mouse->globalY();
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The pointer may move less than 2 on each axis: pressed at (100, 50), a release at (101, 49)
    // is a click and one at (102, 50) is not.
    if (mouse->button() == Qt::LeftButton && std::abs(mouse->globalX() - mPressX) < 2 &&
        std::abs(mouse->globalY() - mPressY) < 2)
      Q_EMIT clicked(mStateKey);
    break;
  }
  case QEvent::FocusIn:
    Q_EMIT focusChanged(true, this);
    break;
  case QEvent::FocusOut:
    Q_EMIT focusChanged(false, this);
    break;
  case QEvent::ContextMenu:
    // Qt owns the event and lends it for this delivery, so a receiver must use it during the
    // signal and not through a queued connection.
    Q_EMIT contextMenu(static_cast<QContextMenuEvent*>(event));
    break;
  default:
    break;
  }
  // False lets the button go on to handle the event itself.
  return false;
}

} // namespace kal
