/*
 * Draws one annotation row and reports what the user does with it to its AnnotationTool, which
 * fills the row through setAnnotationEntry and setSelected. The row holds no model: it knows an
 * index, a selected state and a pending scale factor. Clicks are recognized by an event filter on
 * the main frame, and scale clicks are gathered for a zero-delay timer that sends them as one
 * factor. Rows are reused for other annotations, so refilling one discards its pending scale work.
 */
#include "AnnotationWidget.h"

#include <LumerisTasks/AnnotationTool.h>

#include <AppWidgetKit/PlainText.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv::client {

namespace {

/// The single-precision step of one increase or decrease.
constexpr float kScaleStep = 1.1f;

QPushButton* IconButton(QWidget* parent, const char* name, const char* icon, QSize size,
                        QSize iconSize) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(size);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(iconSize);
  button->setProperty("class", QStringList{QStringLiteral("iconButton")});
  return button;
}

} // namespace

AnnotationWidget::AnnotationWidget(ServicesInterface* services, AnnotationTool* tool,
                                   QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mServices(services), mTool(tool) {
  buildForm();
  mMainFrame->installEventFilter(this);
  mScaleFrame->hide();
  // A zero interval fires once the events already waiting have been handled, so clicks queued
  // together end up in one scale command.
  mScaleTimer.setSingleShot(true);
  mScaleTimer.setInterval(0);
  connect(&mScaleTimer, &QTimer::timeout, this, &AnnotationWidget::onScaleTimeout);
  // The lock button stays hidden but still holds the lock state, and the tool drives it through
  // its toggled slot.
  mLockButton->hide();
  QMetaObject::connectSlotsByName(this);
}

AnnotationWidget::~AnnotationWidget() = default;

void AnnotationWidget::buildForm() {
  setObjectName(QStringLiteral("AnnotationWidget"));
  resize(669, 42);
  setWindowTitle(QCoreApplication::translate("AnnotationWidget", "Annotation"));
  // The rules select on the isSelected property of mainFrame, so that object name and the property
  // name must match those set below.
  mStyleSheet = QStringLiteral(
      "#mainFrame[isSelected=\"true\"]{background:rgba(0,0,0,60); border-left:3px solid "
      "rgba(85,154,255,192);}\n"
      "#mainFrame[isSelected=\"false\"]{background:transparent; border-left:none;}\n"
      "#mPushButtonOrientationLocked:checked{background-color:transparent;}\n");
  setStyleSheet(mStyleSheet);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  mMainFrame = new QFrame(this);
  mMainFrame->setObjectName(QStringLiteral("mainFrame"));
  mMainFrame->setMinimumHeight(42);
  mMainFrame->setProperty("class", QStringLiteral("sectionContent"));
  mMainFrame->setProperty("isSelected", false);
  auto* row = new QHBoxLayout(mMainFrame);
  row->setContentsMargins(9, 0, 0, 0);
  mLockButton = IconButton(mMainFrame, "mPushButtonOrientationLocked", ":/icons/icons/lock_open.png",
                           QSize(28, 28), QSize(20, 20));
  // Replaces the single icon given to IconButton with one that follows the checked state: open
  // lock when off, closed lock when on.
  QIcon lock;
  lock.addFile(QStringLiteral(":/icons/icons/lock_open.png"), QSize(), QIcon::Normal, QIcon::Off);
  lock.addFile(QStringLiteral(":/icons/icons/lock.png"), QSize(), QIcon::Normal, QIcon::On);
  mLockButton->setIcon(lock);
  mLockButton->setCheckable(true);
  row->addWidget(mLockButton);
  mName = new QLabel(QCoreApplication::translate("AnnotationWidget", "Annotation Name"), mMainFrame);
  mName->setObjectName(QStringLiteral("annotationName"));
  row->addWidget(mName);
  row->addStretch();
  mScaleFrame = new QFrame(mMainFrame);
  mScaleFrame->setObjectName(QStringLiteral("mFrameFontSize"));
  auto* scale = new QVBoxLayout(mScaleFrame);
  scale->setSpacing(2);
  scale->setContentsMargins(0, 0, 0, 0);
  scale->addWidget(IconButton(mScaleFrame, "pushButtonIncreaseFontSize", ":/icons/icons/plus.png",
                              QSize(18, 18), QSize(16, 16)));
  scale->addWidget(IconButton(mScaleFrame, "pushButtonDecreaseFontSize", ":/icons/icons/minus.png",
                              QSize(18, 18), QSize(16, 16)));
  row->addWidget(mScaleFrame);
  auto* remove = IconButton(mMainFrame, "removeButton", ":/icons/icons/close_dark.png",
                            QSize(24, 24), QSize(16, 16));
  // IconButton fixed the height at 24; these two calls relax it to a range of 24 to 28, while the
  // width stays fixed.
  remove->setMinimumHeight(24);
  remove->setMaximumHeight(28);
  row->addWidget(remove);
  outer->addWidget(mMainFrame);
}

// The row may now stand for another annotation, so a factor gathered for the old index is dropped
// and the timer stopped before the index changes.
void AnnotationWidget::setAnnotationEntry(const QString& name, unsigned int index,
                                          bool orientationLocked) {
  mPendingFactor = 1.f;
  mScaleTimer.stop();
  plaintext::setLabelText(*mName, name);
  mIndex = index;
  updateOrientationLockedButton(orientationLocked);
}

void AnnotationWidget::setSelected(bool selected) {
  if (selected == mSelected) return;
  mSelected = selected;
  mMainFrame->setProperty("isSelected", selected);
  // Qt does not re-evaluate property selectors when a dynamic property changes, so the sheet is
  // set again to make the new highlight appear.
  setStyleSheet(mStyleSheet);
  mScaleFrame->setVisible(selected);
}

void AnnotationWidget::updateOrientationLockedButton(bool locked) {
  // Without the blocker setChecked would emit toggled, and merely refreshing a row would push a
  // lock command through the tool.
  const QSignalBlocker blocker(mLockButton);
  mLockButton->setChecked(locked);
  mLockButton->setToolTip(locked ? QCoreApplication::translate("AnnotationWidget",
                                                               "Annotation orientation is locked")
                                 : QCoreApplication::translate("AnnotationWidget",
                                                               "Annotation is billboarded"));
}

// Reached from the button and also directly from the tool's applyFlag. In the second case the tool
// is already updating and ignores the call made here.
void AnnotationWidget::on_mPushButtonOrientationLocked_toggled(bool pChecked) {
  updateOrientationLockedButton(pChecked);
  mTool->setAnnotationOrientationLocked(mIndex, pChecked);
}

void AnnotationWidget::on_removeButton_clicked() { emit removeClicked(mIndex); }

void AnnotationWidget::on_pushButtonIncreaseFontSize_clicked() {
  // Steps multiply: two increases before the timer fires give about 1.21, and an increase followed
  // by a decrease returns to 1, which onScaleTimeout ignores.
  mPendingFactor *= kScaleStep;
  mScaleTimer.start();
}

void AnnotationWidget::on_pushButtonDecreaseFontSize_clicked() {
  mPendingFactor /= kScaleStep;
  mScaleTimer.start();
}

void AnnotationWidget::onScaleTimeout() {
  if (mPendingFactor == 1.f) return;
  const float factor = mPendingFactor;
  // Reset before the tool is called, so a click that arrives during the call starts a new factor
  // from 1 and is not lost.
  mPendingFactor = 1.f;
  mTool->setScaleAnnotationContent(mIndex, factor);
}

// Counts a left release as a click only if it comes soon enough after the press and close enough
// to it, using the platform's drag limits; slower or longer movements are ignored. Distance is the
// sum of both axes, so 3 across and 4 down counts as 7.
bool AnnotationWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mMainFrame) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    mPressPosition = static_cast<QMouseEvent*>(event)->pos();
    mPressTime.start();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // isValid() is false until a first press has started the timer, so a release without any
    // earlier press is ignored.
    if (mPressTime.isValid() && mPressTime.elapsed() <= QApplication::startDragTime() &&
        (mPressPosition - mouse->pos()).manhattanLength() <= QApplication::startDragDistance() &&
        mouse->button() == Qt::LeftButton)
      mTool->itemClicked(mIndex, mouse->modifiers());
  }
  // Returning false lets the event travel on to the frame and its parents, where the tool's filter
  // on the list needs to see double clicks.
  return false;
}

// The menu is built by the tool, because its actions concern the whole selection and not just this
// row.
void AnnotationWidget::contextMenuEvent(QContextMenuEvent* event) {
  mTool->showEntryMenu(this, event);
}

} // namespace kv::client
