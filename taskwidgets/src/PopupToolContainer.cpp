/*
 * Shows the header and content of one tool at a time in a frameless window, without taking them
 * over for good. Grabbing a tool first returns whatever is on loan, then records each widget's
 * current parent and moves the widget into the form's layouts. Giving back reverses this from the
 * two loan records, and the close button, the next grab and the destructor all go through that
 * same step. The tool is told when it enters and when it leaves the pop-up, and context menu
 * events are passed on to it.
 */
#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/PopupToolContainer.h>

#include <qzGlView/qzMovableObject.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv::client::impl {

namespace {
QVBoxLayout* VerticalLayout(QWidget* widget, const char* name) {
  auto* layout = new QVBoxLayout(widget);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}
QHBoxLayout* HorizontalLayout(QWidget* widget, const char* name) {
  auto* layout = new QHBoxLayout(widget);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}
QWidget* Named(QWidget* parent, const char* name) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}
} // namespace

/// The pop-up's controls, under the object names the style sheets use,
/// built in the resizable widget's central widget.
struct PopupToolContainerForm {
  // Nests the frames as central, dropShadowFrame, background, and in that a top row above the
  // scroll area. Each widget ends up with a Qt parent inside this tree, so the struct deletes
  // nothing itself.
  explicit PopupToolContainerForm(QWidget* central) {
    if (central->objectName().isEmpty()) central->setObjectName(QStringLiteral("PopupToolContainer"));
    central->resize(443, 519);
    central->setStyleSheet(QStringLiteral("#PopupToolContainer{background-color:transparent;}\n"));
    central->setWindowTitle(QString());
    QVBoxLayout* verticalLayout = VerticalLayout(central, "verticalLayout");

    QWidget* dropShadowFrame = Named(central, "dropShadowFrame");
    QVBoxLayout* shadowLayout = VerticalLayout(dropShadowFrame, "verticalLayout_4");
    QWidget* background = Named(dropShadowFrame, "background");
    background->setProperty("class", QStringLiteral("defaultBack"));
    QVBoxLayout* backgroundLayout = VerticalLayout(background, "verticalLayout_2");

    QWidget* topFrameWidget = Named(background, "topFrame");
    QHBoxLayout* topLayout = HorizontalLayout(topFrameWidget, "horizontalLayout");
    // The expanding policy gives the header the spare width of the row, which keeps the close
    // button at the right edge.
    headerFrame = Named(topFrameWidget, "headerFrame");
    headerFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerLayout = HorizontalLayout(headerFrame, "horizontalLayout_3");
    QWidget* closeFrame = Named(topFrameWidget, "closeFrame");
    QHBoxLayout* closeLayout = HorizontalLayout(closeFrame, "horizontalLayout_2");
    // The object name is also what connectSlotsByName matches with on_closeButton_clicked;
    // renaming the button would silently cut that connection.
    closeButton = new QPushButton(closeFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedSize(28, 28);
    closeButton->setToolTip(QCoreApplication::translate("PopupToolContainer", "Close quick editor"));
    closeLayout->addWidget(closeButton);
    topLayout->addWidget(headerFrame);
    topLayout->addWidget(closeFrame);
    topFrame = topFrameWidget;

    auto* scrollArea = new QScrollArea(background);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFrameShadow(QFrame::Plain);
    scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it and, being widget-resizable, adjusts the starting geometry.
    contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 443, 491);
    contentLayout = VerticalLayout(contents, "verticalLayout_3");
    scrollArea->setWidget(contents);

    backgroundLayout->addWidget(topFrameWidget);
    backgroundLayout->addWidget(scrollArea);
    shadowLayout->addWidget(background);
    verticalLayout->addWidget(dropShadowFrame);
  }

  QWidget* topFrame;
  QWidget* headerFrame;
  QHBoxLayout* headerLayout;
  QPushButton* closeButton;
  QWidget* contents;
  QVBoxLayout* contentLayout;
};

} // namespace kv::client::impl

namespace kv::client {

// Must run before the widget enters a pop-up layout, since the parent at this moment is what
// giveBack returns to. mHadHome tells a widget that never had a parent from one whose parent has
// been destroyed since.
void PopupToolContainer::Borrowed::borrow(QWidget* widget) {
  mWidget = widget;
  mHome = widget ? widget->parentWidget() : nullptr;
  mHadHome = mHome != nullptr;
}

// The record is emptied before anything moves, so a second call finds no widget and does nothing.
// The same early return covers a borrowed widget that was deleted while on loan.
void PopupToolContainer::Borrowed::giveBack() {
  QWidget* widget = mWidget.data();
  QWidget* home = mHome.data();
  const bool hadHome = mHadHome;
  mWidget = nullptr;
  mHome = nullptr;
  mHadHome = false;
  if (!widget) return;
  // Without a home there are two cases. If the parent died during the loan, the widget is deleted,
  // as it would have been had it stayed there; if it never had one, it becomes parentless again
  // and is left to its owner.
  if (!home) {
    if (hadHome)
      delete widget;
    else
      widget->setParent(nullptr);
    return;
  }
  // At the end of the home's layout, or simply under the home without one.
  if (QLayout* layout = home->layout())
    layout->addWidget(widget);
  else
    widget->setParent(home);
}

PopupToolContainer::PopupToolContainer(QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableWidget(parent, flags | Qt::FramelessWindowHint),
      mUi(std::make_unique<impl::PopupToolContainerForm>(getCentralWidget())),
      mMover(new qz::qzMovableObject(this)) {
  // Finds the slots' senders by object name among the existing children, so it has to come after
  // the form is built.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setBackgroundFrameClass(QStringLiteral("defaultBack"));
  if (qApp) setStyleSheet(qApp->styleSheet());
  mMover->setAnchorObject(mUi->topFrame, this);
  mMover->setExpandOnDlbClick(false);
}

// The loans are returned while the form's frames still exist; the borrowed widgets are children of
// those frames by now and would be deleted along with them.
PopupToolContainer::~PopupToolContainer() {
  // Whatever is still borrowed belongs to its tool, not to this frame.
  giveBackToolWidget();
}

// Passing null just empties the pop-up. Grabbing the tool already shown also works: its widgets go
// home first, so the new loan records their real parent and not a pop-up frame.
void PopupToolContainer::grabToolWidget(GenericTools* tool) {
  giveBackToolWidget();
  if (!tool) return;
  mTool = tool;
  tool->setIsInPopupToolContainer(true);
  setWindowTitle(tool->getName());
  if (QWidget* header = tool->getHeader()) {
    // Borrow first, then add: addWidget reparents the header to headerFrame. In the opposite order
    // headerFrame would be recorded as the home, and giving back would leave the header in the
    // pop-up.
    mHeader.borrow(header);
    mUi->headerLayout->addWidget(header);
  }
  if (QWidget* content = tool->getContent()) {
    mContent.borrow(content);
    mUi->contentLayout->addWidget(content);
  }
}

// Can be called with nothing on loan. The widgets are back in place before the tool hears that it
// has left the pop-up, and a tool that is already gone is skipped.
void PopupToolContainer::giveBackToolWidget() {
  mHeader.giveBack();
  mContent.giveBack();
  if (mTool) mTool->setIsInPopupToolContainer(false);
  mTool = nullptr;
}

// Returning the widgets before hiding means that receivers of visibleChanged(false) find the
// pop-up already without a tool.
void PopupToolContainer::on_closeButton_clicked() {
  giveBackToolWidget();
  hide();
}

// Qt also delivers show and hide events when the window system restores or minimizes a window, so
// visibleChanged can be emitted without a call to show() or hide().
void PopupToolContainer::showEvent(QShowEvent* event) {
  qz::qzResizableWidget::showEvent(event);
  emit visibleChanged(true);
}

void PopupToolContainer::hideEvent(QHideEvent* event) {
  qz::qzResizableWidget::hideEvent(event);
  emit visibleChanged(false);
}

// sendEvent delivers synchronously, so the event stays owned by the caller and the tool's accept
// or ignore remains on it. With no tool, ignoring it lets Qt offer it to the parent widget.
void PopupToolContainer::contextMenuEvent(QContextMenuEvent* event) {
  if (mTool)
    QCoreApplication::sendEvent(mTool.data(), event);
  else
    event->ignore();
}

} // namespace kv::client
