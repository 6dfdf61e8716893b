// The tools stack and the quick-editor pop-up, with tools whose header and
// content sit in frames of their own.

#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/PopupToolContainer.h>
#include <LumerisWidgets/ToolsContainer.h>

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

using kv::client::GenericTools;
using kv::client::PopupToolContainer;
using kv::client::ToolsContainer;

/// A tool with its header and content in two frames, recording what the
/// pop-up tells it and the context menus it receives.
class Tool : public GenericTools {
public:
  // Header and content each start in a frame with its own layout, so a test can tell whether a
  // borrowed widget came back to its exact place and not merely to the tool.
  explicit Tool(const QString& name) : GenericTools(name, name + " tool", QIcon()) {
    auto* layout = new QVBoxLayout(this);
    mHeaderFrame = new QWidget(this);
    mContentFrame = new QWidget(this);
    new QVBoxLayout(mHeaderFrame);
    new QVBoxLayout(mContentFrame);
    layout->addWidget(mHeaderFrame);
    layout->addWidget(mContentFrame);
    mHeader = new QWidget(mHeaderFrame);
    mContent = new QWidget(mContentFrame);
    mHeaderFrame->layout()->addWidget(mHeader);
    mContentFrame->layout()->addWidget(mContent);
  }
  QWidget* getHeader() override { return mHeader; }
  QWidget* getContent() override { return mContent; }
  // Calls the base first, so isInPopupToolContainer() stays right, then notes the call. The
  // recorded sequence shows borrowing (true) and giving back (false) in order.
  void setIsInPopupToolContainer(bool inPopup) override {
    GenericTools::setIsInPopupToolContainer(inPopup);
    mPopupCalls.push_back(inPopup);
  }

  QWidget* mHeaderFrame;
  QWidget* mContentFrame;
  QWidget* mHeader;
  QWidget* mContent;
  std::vector<bool> mPopupCalls;
  int mContextMenus = 0;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    ++mContextMenus;
    // Accepting keeps the event from travelling on to a parent widget.
    event->accept();
  }
};

/// The registered tools from top to bottom, by their place in the frame.
std::vector<QString> Stacked(const ToolsContainer& container) {
  // The order in which getTools() returns the tools is not relied on; each is paired with its
  // index in the layout, and sorting the pairs gives the order on screen.
  std::vector<std::pair<int, QString>> placed;
  for (GenericTools* tool : container.getTools()) {
    auto* frame = container.findChild<QWidget*>(QStringLiteral("toolsWidgetFrame"));
    EXPECT_EQ(tool->parentWidget(), frame);
    placed.emplace_back(frame->layout()->indexOf(tool), tool->getInternalName());
  }
  std::sort(placed.begin(), placed.end());
  std::vector<QString> names;
  for (const auto& [index, name] : placed) names.push_back(name);
  return names;
}

TEST(ToolsContainer, RegistrationKeepsOrderAndNames) {
  // The tools are declared before the container, so it is destroyed first and lets go of them. A
  // tool still parented to it at that point would be deleted as its child although it lives on the
  // stack.
  Tool a("A"), b("B"), c("C"), otherA("A");
  ToolsContainer container;
  EXPECT_EQ(container.objectName(), QStringLiteral("ToolsContainer"));
  EXPECT_TRUE(container.registerTools(&a));
  EXPECT_TRUE(container.registerTools(&b));
  EXPECT_TRUE(container.registerTools(&c));
  // A second tool of the same name is refused and left without a parent, so its owner still holds
  // it alone.
  EXPECT_FALSE(container.registerTools(&otherA));
  EXPECT_EQ(otherA.parentWidget(), nullptr);
  EXPECT_EQ(Stacked(container), (std::vector<QString>{"A", "B", "C"}));
  EXPECT_EQ(container.getToolsWidget("B"), &b);

  EXPECT_TRUE(container.unregisterTools(&b));
  // Unregistering clears the parent, which hands the ownership back to the caller.
  EXPECT_EQ(b.parentWidget(), nullptr);
  EXPECT_EQ(Stacked(container), (std::vector<QString>{"A", "C"}));
  EXPECT_FALSE(container.unregisterTools(&b));
  EXPECT_FALSE(container.unregisterTools(QStringLiteral("B")));
  EXPECT_EQ(container.getToolsWidget("B"), nullptr);

  // Naming an active tool changes nothing here: the active name stays empty and both tools stay
  // stacked.
  container.setActiveTools(QStringLiteral("A"));
  EXPECT_TRUE(container.getActiveToolsName().isEmpty());
  EXPECT_EQ(Stacked(container), (std::vector<QString>{"A", "C"}));
  EXPECT_TRUE(container.unregisterTools(QStringLiteral("A")));
  EXPECT_EQ(Stacked(container), std::vector<QString>{"C"});
}

TEST(ToolsContainer, DestroyedContainerLeavesItsToolsAlive) {
  auto a = std::make_unique<Tool>("A");
  // Turns null if the tool and its children are deleted, so the check after the block can tell
  // before `a` is touched.
  QPointer<QWidget> header = a->mHeader;
  {
    ToolsContainer container;
    ASSERT_TRUE(container.registerTools(a.get()));
  }
  ASSERT_TRUE(header);
  EXPECT_EQ(a->parentWidget(), nullptr);

  // A tool that another container shows meanwhile stays shown there.
  ToolsContainer shows;
  {
    ToolsContainer earlier;
    ASSERT_TRUE(earlier.registerTools(a.get()));
    // The tool moves to the second container while the first still has it registered. When the
    // first is destroyed, it must not pull the tool out of the second.
    ASSERT_TRUE(shows.registerTools(a.get()));
  }
  EXPECT_EQ(Stacked(shows), std::vector<QString>{"A"});
  ASSERT_TRUE(shows.unregisterTools(a.get()));
  EXPECT_EQ(a->parentWidget(), nullptr);

  // A tool its owner deletes while registered leaves the stack.
  ToolsContainer container;
  auto b = std::make_unique<Tool>("B");
  ASSERT_TRUE(container.registerTools(a.get()));
  ASSERT_TRUE(container.registerTools(b.get()));
  // The container has to notice the deletion by itself; otherwise the lookup by name would return
  // a pointer to a destroyed tool.
  b.reset();
  EXPECT_EQ(container.getToolsWidget("B"), nullptr);
  EXPECT_EQ(container.getTools().size(), 1u);
}

TEST(PopupToolContainer, GrabbingAnotherToolGivesTheFirstBack) {
  Tool a("A"), b("B");
  PopupToolContainer popup;
  popup.grabToolWidget(&a);
  EXPECT_EQ(a.mPopupCalls, std::vector<bool>{true});
  EXPECT_EQ(popup.windowTitle(), QStringLiteral("A tool"));
  auto* headerFrame = popup.findChild<QWidget*>(QStringLiteral("headerFrame"));
  auto* contents = popup.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
  EXPECT_EQ(a.mHeader->parentWidget(), headerFrame);
  EXPECT_EQ(a.mContent->parentWidget(), contents);

  // The pop-up holds one tool at a time, so grabbing `b` first returns the widgets of `a` and
  // tells it so with a second call, false.
  popup.grabToolWidget(&b);
  EXPECT_EQ(a.mPopupCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(b.mPopupCalls, std::vector<bool>{true});
  EXPECT_EQ(a.mHeader->parentWidget(), a.mHeaderFrame);
  EXPECT_EQ(a.mContent->parentWidget(), a.mContentFrame);
  // The parent alone would not prove the return: the header must also be back in the frame's
  // layout, or it would no longer be laid out.
  EXPECT_EQ(a.mHeaderFrame->layout()->indexOf(a.mHeader), 0);
  EXPECT_FALSE(a.isInPopupToolContainer());
  EXPECT_TRUE(b.isInPopupToolContainer());
  EXPECT_EQ(b.mHeader->parentWidget(), headerFrame);
}

TEST(PopupToolContainer, CloseGivesBackAndHides) {
  Tool a("A");
  PopupToolContainer popup;
  QSignalSpy visible(&popup, &PopupToolContainer::visibleChanged);
  popup.grabToolWidget(&a);
  // visibleChanged fires once with true on showing and once with false on closing, so the count of
  // 2 below also rules out repeated signals.
  popup.show();
  ASSERT_EQ(visible.size(), 1);
  EXPECT_TRUE(visible.at(0).at(0).toBool());

  auto* close = popup.findChild<QPushButton*>(QStringLiteral("closeButton"));
  ASSERT_TRUE(close);
  close->click();
  EXPECT_FALSE(popup.isVisible());
  ASSERT_EQ(visible.size(), 2);
  EXPECT_FALSE(visible.at(1).at(0).toBool());
  EXPECT_EQ(a.mHeader->parentWidget(), a.mHeaderFrame);
  EXPECT_EQ(popup.getTool(), nullptr);
  // The close button has already given the tool back. Doing so again must not call the tool a
  // second time.
  popup.giveBackToolWidget();
  EXPECT_EQ(a.mPopupCalls, (std::vector<bool>{true, false})) << "nothing borrowed: nothing to do";
}

TEST(PopupToolContainer, ContextMenusGoToTheBorrowedTool) {
  Tool a("A");
  PopupToolContainer popup;
  QContextMenuEvent empty(QContextMenuEvent::Mouse, QPoint(5, 5));
  QCoreApplication::sendEvent(&popup, &empty);
  EXPECT_EQ(a.mContextMenus, 0);
  // Qt events start out accepted, so false shows that the pop-up turned the event down, having no
  // tool to pass it to.
  EXPECT_FALSE(empty.isAccepted());

  popup.grabToolWidget(&a);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
  QCoreApplication::sendEvent(&popup, &event);
  EXPECT_EQ(a.mContextMenus, 1);
}

TEST(PopupToolContainer, DestroyedToolOrPopupLeavesNothingDangling) {
  auto a = std::make_unique<Tool>("A");
  QPointer<QWidget> header = a->mHeader;
  {
    PopupToolContainer popup;
    // The header and content are children of the pop-up's frames now, so the pop-up must return
    // them before its own children are destroyed.
    popup.grabToolWidget(a.get());
  }
  ASSERT_TRUE(header) << "the pop-up never deletes what it borrowed";
  EXPECT_EQ(header->parentWidget(), a->mHeaderFrame);

  // A tool deleted while its widgets are borrowed: they go with it.
  PopupToolContainer popup;
  popup.grabToolWidget(a.get());
  a.reset();
  // The header hangs under the pop-up, so deleting the tool does not reach it. It lives until
  // giveBackToolWidget() finds its tool gone and deletes it at once, as there is no frame to
  // return it to.
  ASSERT_TRUE(header);
  popup.giveBackToolWidget();
  EXPECT_FALSE(header);
  EXPECT_EQ(popup.getTool(), nullptr);
}

} // namespace
