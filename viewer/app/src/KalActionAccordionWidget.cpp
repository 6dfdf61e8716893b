/*
 * Shows an action as a main button with, for an action of several states, a row of state buttons
 * that slides open beside it. The constructor picks the display mode once from the action's state
 * map, and that mode decides whether a click on the main button triggers the action or moves the
 * row. Opening and closing run one shared animation over the row's width, and the widget's maximum
 * width follows it. While the row is open the widget filters the whole application's events, so
 * that a press elsewhere closes it; picking a state or losing the focus closes it too. The
 * action's signals bring the main button's icon up to date.
 */
#include <KalViewer/KalActionAccordionWidget.h>
#include <KalViewer/KalActionAccordionWidgetItem.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/qzDMIApplication.h>

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>

#include <cassert>

namespace kal {

namespace {

// Callers stop a running animation first. Stopping midway emits no finished signal, so
// onAnimationFinished runs only for a slide that reached its end.
void animate(QPropertyAnimation& animation, int from, int to, QEasingCurve::Type easing) {
  animation.setDuration(KalActionAccordionWidget::kAnimationMs);
  animation.setStartValue(from);
  animation.setEndValue(to);
  animation.setEasingCurve(easing);
  animation.start();
}

} // namespace

// The widgets and layouts of the control; they belong to the widget tree,
// the form only names them.
struct KalActionAccordionWidget::Form {
  explicit Form(KalActionAccordionWidget* widget) {
    if (widget->objectName().isEmpty()) widget->setObjectName(QStringLiteral("KalActionAccordionWidget"));
    widget->resize(438, 139);
    widget->setStyleSheet(QString());
    horizontalLayout = makeLayout(widget, "horizontalLayout", 1);
    rootFrame = makeFrame(widget, "rootFrame");
    horizontalLayout->addWidget(rootFrame);
    horizontalLayout_3 = makeLayout(rootFrame, "horizontalLayout_3", 0);
    mainFrame = makeFrame(rootFrame, "mainFrame");
    horizontalLayout_4 = makeLayout(mainFrame, "horizontalLayout_4", 0);
    horizontalLayout_3->addWidget(mainFrame);
    expandedFrame = makeFrame(rootFrame, "expandedFrame");
    horizontalLayout_2 = makeLayout(expandedFrame, "horizontalLayout_2", 1);
    horizontalLayout_3->addWidget(expandedFrame);
    QMetaObject::connectSlotsByName(widget);
  }

  // Passing the owner to the constructor installs the layout on it, and a widget takes only one
  // layout, so this is called once per widget.
  static QHBoxLayout* makeLayout(QWidget* owner, const char* name, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
  }
  static QFrame* makeFrame(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
  }

  // From the outside in: horizontalLayout holds rootFrame, horizontalLayout_3 puts mainFrame
  // before expandedFrame, horizontalLayout_4 holds the main button and horizontalLayout_2 the
  // state buttons.
  QHBoxLayout* horizontalLayout;
  QFrame* rootFrame;
  QHBoxLayout* horizontalLayout_3;
  QFrame* mainFrame;
  QHBoxLayout* horizontalLayout_4;
  QFrame* expandedFrame;
  QHBoxLayout* horizontalLayout_2;
};

KalActionAccordionWidget::KalActionAccordionWidget(kalAction* action, QWidget* parent)
    : QWidget(parent), mForm(std::make_unique<Form>(this)), mAction(action) {
  assert(action && "an accordion shows an action");
  // Has to follow the form, whose constructor clears the style sheet.
  setStyleSheet(qzDMIApplication::GetStylesheet(QStringLiteral("KalActionAccordionWidget")));
  mForm->expandedFrame->hide();
  connect(mAction, &QAction::triggered, this, &KalActionAccordionWidget::onActionChanged);
  connect(mAction, &kalAction::updateUi, this, &KalActionAccordionWidget::updateMainWidget);

  const kalAction::tStateVisualizationMap& states = mAction->getStateVisualizationMap();
  // A checkable action with two states is shown as one button that toggles, not as an accordion;
  // the same two states on an action that is not checkable give a row. With an empty map the mode
  // keeps its initial value.
  if (mAction->isCheckable() && !states.isEmpty()) mDisplayMode = DM_CheckableStates;
  else if (states.size() == 1) mDisplayMode = DM_SingleState;
  else if (states.size() >= 2) mDisplayMode = DM_Accordion;

  mAnimation = new QPropertyAnimation(this, "frameWidth", this);
  connect(mAnimation, &QAbstractAnimation::finished, this, &KalActionAccordionWidget::onAnimationFinished);
  initGui();
}

KalActionAccordionWidget::~KalActionAccordionWidget() {
  // Still expanded: the application must stop filtering through us.
  if (mExpanded) qApp->removeEventFilter(this);
  // Both also have a parent in the widget tree. Deleting them here takes them off it, so they are
  // not deleted a second time with the other children.
  delete mAnimation;
  delete mMainItem;
}

void KalActionAccordionWidget::initGui() {
  mMainItem = new KalActionAccordionWidgetItem(mForm->mainFrame);
  connect(mMainItem, &KalActionAccordionWidgetItem::clicked, this, &KalActionAccordionWidget::onMainItemClicked);
  connect(mMainItem, &KalActionAccordionWidgetItem::focusChanged, this, &KalActionAccordionWidget::onItemFocusChanged);
  // The action's handler is a protected slot: reachable by name only.
  connect(mMainItem, SIGNAL(contextMenu(QContextMenuEvent*)), mAction, SLOT(onContextMenu(QContextMenuEvent*)));
  mForm->horizontalLayout_4->addWidget(mMainItem);

  if (mDisplayMode == DM_Accordion) {
    const kalAction::tStateVisualizationMap& states = mAction->getStateVisualizationMap();
    // The buttons are made once: a state added to the map later gets none, and a button whose
    // state was removed stays.
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
      auto* item = new KalActionAccordionWidgetItem(mForm->expandedFrame);
      item->setData(it.key(), it.value().first, it.value().second, true);
      connect(item, &KalActionAccordionWidgetItem::clicked, this, &KalActionAccordionWidget::onStateItemClicked);
      connect(item, &KalActionAccordionWidgetItem::focusChanged, this, &KalActionAccordionWidget::onItemFocusChanged);
      mForm->horizontalLayout_2->addWidget(item);
    }
    // The width an opening slide ends at and a closing slide from rest starts at.
    mFullWidth = mForm->expandedFrame->sizeHint().width();
  }

  // Comes before the size constraint, which is computed from the main button's size hint.
  updateMainWidget();
  mForm->expandedFrame->setMinimumWidth(0);
  mForm->expandedFrame->setMaximumWidth(0);
  updateSizeContraints();
}

// Equal minimum and maximum pin the row to this width, whatever the layout would give it.
void KalActionAccordionWidget::setFrameWidth(int width) {
  mForm->expandedFrame->setMinimumWidth(width);
  mForm->expandedFrame->setMaximumWidth(width);
  updateSizeContraints();
}

// The pinned width rather than width(), which changes only once the layout has run.
int KalActionAccordionWidget::getFrameWidth() const { return mForm->expandedFrame->minimumWidth(); }

void KalActionAccordionWidget::updateMainWidget() {
  const kalAction::tStateVisualizationMap& states = mAction->getStateVisualizationMap();
  int key = 0;
  bool keyed = true;
  switch (mDisplayMode) {
  case DM_SingleState:
    // The map may have been emptied since construction.
    keyed = !states.isEmpty();
    if (keyed) key = states.firstKey();
    break;
  case DM_CheckableStates:
    key = mAction->isChecked() ? 1 : 0;
    break;
  case DM_Accordion:
    // Data that is unset or not a number reads as 0, so the icon of state 0 is shown if the map
    // has one.
    key = mAction->data().toInt();
    break;
  case DM_NoStates:
    keyed = false;
    break;
  }
  const auto found = states.constFind(key);
  // A key missing from the map gives an empty icon: a checked action needs an entry 1, an
  // unchecked one an entry 0.
  const QIcon icon = keyed && found != states.cend() ? found.value().second : QIcon();
  // The key 0 is a filler, since onMainItemClicked takes no key.
  mMainItem->setData(0, mAction->getActionGuiName(), icon, false);
}

// With a main button of 40, margins of 0 and a shown row pinned to 120, the limit is 40 + 1 + 120
// + 4 = 165; with the row hidden it is 44.
void KalActionAccordionWidget::updateSizeContraints() {
  const QMargins margins = mForm->horizontalLayout->contentsMargins();
  int width = mMainItem->sizeHint().width() + margins.left() + margins.right();
  // The row's own shown flag, so that the constraint holds while the whole
  // toolbar is hidden too.
  if (!mForm->expandedFrame->isHidden())
    width += mForm->horizontalLayout->spacing() + mForm->expandedFrame->minimumWidth();
  setMaximumWidth(width + 4);
}

void KalActionAccordionWidget::expandFrame() {
  if (mExpanded) return;
  qApp->installEventFilter(this);
  int start = 0;
  if (mAnimation->state() == QAbstractAnimation::Running) {
    mAnimation->stop();
    // Reopens from where the closing slide stands: stopped at 30 of 120, the row runs from 30 to
    // 120 instead of jumping back to 0.
    start = mForm->expandedFrame->minimumWidth();
  }
  mExpanded = true;
  animate(*mAnimation, start, mFullWidth, QEasingCurve::InQuad);
  mForm->expandedFrame->show();
}

// Called from several places, also for a row that is already closed, hence the early return. The
// flag drops at once, but the row stays shown until onAnimationFinished hides it.
void KalActionAccordionWidget::colapseFrame() {
  if (!mExpanded) return;
  qApp->removeEventFilter(this);
  int start = mFullWidth;
  if (mAnimation->state() == QAbstractAnimation::Running) {
    mAnimation->stop();
    start = mForm->expandedFrame->minimumWidth();
  }
  mExpanded = false;
  animate(*mAnimation, start, 0, QEasingCurve::OutQuad);
}

void KalActionAccordionWidget::onAnimationFinished() {
  // Hiding comes before the constraint is recomputed, which would otherwise still count the layout
  // spacing for a closed row.
  if (!mExpanded) mForm->expandedFrame->hide();
  const int width = mAnimation->endValue().toInt();
  mForm->expandedFrame->setMinimumWidth(width);
  mForm->expandedFrame->setMaximumWidth(width);
  updateSizeContraints();
}

void KalActionAccordionWidget::onActionChanged() { updateMainWidget(); }

void KalActionAccordionWidget::onMainItemClicked() {
  if (!mAction->isEnabled()) return;
  switch (mDisplayMode) {
  case DM_SingleState:
  case DM_CheckableStates:
    // Flips the check mark of a checkable action and emits triggered, which refreshes the icon
    // through onActionChanged.
    mAction->activate(QAction::Trigger);
    break;
  case DM_Accordion:
    // By the flag, not by the row being shown: while the row slides shut it
    // is still shown, and a click then opens it again from where it is.
    if (mExpanded) colapseFrame();
    else expandFrame();
    break;
  case DM_NoStates:
    break;
  }
}

void KalActionAccordionWidget::onStateItemClicked(int stateKey) {
  // QAction::activate runs a disabled action too; the row may still be open
  // when the application disables the action.
  if (mAction->isEnabled() && mAction->getStateVisualizationMap().contains(stateKey)) {
    // The new state has to be in place before the trigger, because updateMainWidget reads it from
    // the action's data when triggered arrives.
    mAction->setData(stateKey);
    mAction->activate(QAction::Trigger);
  }
  // The row closes even when the click was ignored.
  colapseFrame();
}

void KalActionAccordionWidget::onItemFocusChanged(bool focused, QWidget*) {
  if (mDisplayMode != DM_Accordion) return;
  // Moving from one item to another takes the count from 1 to 0 and back to 1; the delayed check
  // sees 1 and leaves the row open.
  mFocusCount += focused ? 1 : -1;
  // Moving the focus between two items sends both changes before the check.
  QTimer::singleShot(0, this, &KalActionAccordionWidget::triggerCollapse);
}

void KalActionAccordionWidget::triggerCollapse() {
  if (mFocusCount == 0) colapseFrame();
}

// Installed on the application, so it sees the events of every object in the GUI thread. Returning
// false throughout lets the press still reach its target.
bool KalActionAccordionWidget::eventFilter(QObject* watched, QEvent* event) {
  // Mouse presses also pass through window objects that are not widgets, for which the cast below
  // would be invalid.
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget == this || isAncestorOf(widget)) return false;
  // A press that no widget of ours accepts (on a gap between the buttons)
  // bubbles up to our parents: still a press on the accordion.
  const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
  // The window test keeps a press in another window, such as a popup lying over the accordion,
  // from counting as one on it.
  if (widget->window() == window() && rect().contains(mapFromGlobal(global))) return false;
  // This removes the filter while it is running, which Qt allows.
  colapseFrame();
  return false;
}

} // namespace kal
