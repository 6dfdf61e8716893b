/*
 * Stacks tool widgets from top to bottom in a scroll area and finds them again by internal name.
 * Registering puts a tool both in the layout and in mTools, in the same order; unregistering
 * undoes both. While shown, a tool is a Qt child of the frame, yet its owner keeps responsibility
 * for it, so tools are detached before the frame dies. A tool deleted from outside removes itself
 * from the list through its destroyed signal.
 */
#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/ToolsContainer.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalMapper>
#include <QVariant>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::client::impl {

/// The container's controls, under the object names the style sheets use.
struct ToolsContainerForm {
  // Builds two parts under the container: the scroll area, which takes the available height, and
  // below it a button bar of fixed height. As all widgets are parented into the container, the
  // struct's pointers own nothing.
  explicit ToolsContainerForm(QWidget* container) {
    if (container->objectName().isEmpty()) container->setObjectName(QStringLiteral("ToolsContainer"));
    container->resize(386, 467);
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    container->setWindowTitle(QCoreApplication::translate("ToolsContainer", "ToolsContainer"));
    container->setStyleSheet(QStringLiteral("/* tools container */"));

    verticalLayout = new QVBoxLayout(container);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    widget = new QWidget(container);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* verticalLayout2 = new QVBoxLayout(widget);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    verticalLayout2->setContentsMargins(0, 0, 0, 0);

    scrollArea = new QScrollArea(widget);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    // Has no parent until setWidget gives it to the scroll area, which owns it from then on.
    toolsWidgetFrame = new QWidget();
    toolsWidgetFrame->setObjectName(QStringLiteral("toolsWidgetFrame"));
    toolsWidgetFrame->setGeometry(0, 0, 386, 435);
    toolsLayout = new QVBoxLayout(toolsWidgetFrame);
    toolsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    toolsLayout->setSpacing(0);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    // Takes up the spare height so that the tools stay packed at the top. It has to remain the
    // last item, because registerTools computes its insert position from that.
    toolsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(toolsWidgetFrame);
    verticalLayout2->addWidget(scrollArea);
    verticalLayout->addWidget(widget);

    toolsButton = new QWidget(container);
    toolsButton->setObjectName(QStringLiteral("toolsButton"));
    toolsButton->setFixedHeight(32);
    toolsButton->setProperty("class", QStringLiteral("blackBack"));
    auto* horizontalLayout = new QHBoxLayout(toolsButton);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(3, 0, 3, 0);
    horizontalLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(toolsButton);
  }

  QVBoxLayout* verticalLayout;
  QWidget* widget;
  QScrollArea* scrollArea;
  QWidget* toolsWidgetFrame;
  /// The frame's layout; its last item is the trailing spacer.
  QVBoxLayout* toolsLayout;
  // The bar that unregisterTools searches for a tool's buttons; only its direct children count.
  QWidget* toolsButton;
};

} // namespace kv::client::impl

namespace kv::client {

ToolsContainer::ToolsContainer(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<impl::ToolsContainerForm>(this)),
      mSignalMapper(new QSignalMapper(this)) {
  connect(mSignalMapper, &QSignalMapper::mappedString, this, &ToolsContainer::setActiveTools);
  // A hidden widget takes no room in a layout, so the scroll area gets the bar's height as well.
  mUi->toolsButton->hide();
}

// The loop ends because every pass removes the last entry: unregisterTools refuses only null or
// unknown tools, and mTools holds neither.
ToolsContainer::~ToolsContainer() {
  // The tools are their owners': they must outlive the frame that shows
  // them, which is about to delete its children.
  while (!mTools.empty()) unregisterTools(mTools.back());
}

// Returns false for null and for an internal name already in use, which also rejects registering
// the same tool twice.
bool ToolsContainer::registerTools(GenericTools* tool) {
  if (!tool || getToolsWidget(tool->getInternalName())) return false;
  // Inserts just before the trailing spacer. With two tools the count is 3, so the new one goes to
  // index 2 and the spacer moves to 3.
  mUi->toolsLayout->insertWidget(mUi->toolsLayout->count() - 1, tool);
  mTools.push_back(tool);
  // A tool its owner deletes while registered leaves the stack.
  connect(tool, &QObject::destroyed, this, [this, tool] {
    // Compares the pointer only: when destroyed is emitted, the GenericTools part is already gone
    // and its methods must not be called. With this container as context, the connection ends if
    // the container dies first.
    mTools.erase(std::remove(mTools.begin(), mTools.end(), tool), mTools.end());
  });
  return true;
}

// An unknown pointer is only compared, not dereferenced. For a registered tool, the iterator found
// here stays valid because mTools is not changed before the erase at the end.
bool ToolsContainer::unregisterTools(GenericTools* tool) {
  const auto found = std::find(mTools.begin(), mTools.end(), tool);
  if (!tool || found == mTools.end()) return false;
  // Buttons belong to a tool by object name, which equals its internal name. findChildren returns
  // a separate list, so deleting the buttons inside the loop does not disturb it.
  for (QPushButton* button : mUi->toolsButton->findChildren<QPushButton*>(
           tool->getInternalName(), Qt::FindDirectChildrenOnly)) {
    mSignalMapper->removeMappings(button);
    delete button;
  }
  // Drops the handler added by registerTools; otherwise each further registration of the same tool
  // would add one more.
  disconnect(tool, &QObject::destroyed, this, nullptr);
  // Removes the tool from the layout but leaves its parent as it is, which the check below depends
  // on. Clearing the parent also hides the tool.
  mUi->toolsLayout->removeWidget(tool);
  // One tool serves several hosts: one that another container shows now
  // stays there.
  if (tool->parentWidget() == mUi->toolsWidgetFrame) tool->setParent(nullptr);
  mTools.erase(found);
  return true;
}

// An unknown name gives false without reaching the other overload.
bool ToolsContainer::unregisterTools(const QString& internalName) {
  GenericTools* tool = getToolsWidget(internalName);
  return tool && unregisterTools(tool);
}

// At most one tool can match as long as names stay unchanged after registration, since
// registerTools turns duplicates away. Returns null when none matches.
GenericTools* ToolsContainer::getToolsWidget(const QString& internalName) const {
  for (GenericTools* tool : mTools)
    if (tool->getInternalName() == internalName) return tool;
  return nullptr;
}

QString ToolsContainer::getActiveToolsName() const { return QString(); }

void ToolsContainer::setActiveTools(const QString&) {}

} // namespace kv::client
