// The busy state of a widget tree of the test's own: a window with a header
// holding a close button (white-listed) and a menu button, a panel of
// controls, and a 3D area standing for the view (white-listed), whose
// background event handler is a plain object.
#include <LumerisPlugin/DisableKevraneWidgetFunctor.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcutEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::DisableKevraneWidgetFunctor;

// Each test gets a fresh tree: the header holds close, menu, search and whiteOffBefore, while the
// panel holds apply and, inside `inner`, deep and offBefore. The panel has no white-listed widget
// in it, so it can be disabled as one branch. The header has two and must stay enabled, with its
// other children disabled one by one.
class LumerisPluginBusyTree : public testing::Test {
protected:
  LumerisPluginBusyTree() {
    // The widgets are created without a parent. Adding them to a layout hands them to the widget
    // that owns the layout, so in the end `window` owns and deletes the whole tree.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(header);
    layout->addWidget(panel);
    layout->addWidget(area);
    // A layout constructed with a widget installs itself there, which is what makes
    // `header->layout()` valid on the next line.
    new QVBoxLayout(header);
    header->layout()->addWidget(closeButton);
    header->layout()->addWidget(menuButton);
    header->layout()->addWidget(search);
    new QVBoxLayout(panel);
    panel->layout()->addWidget(apply);
    panel->layout()->addWidget(inner);
    new QVBoxLayout(inner);
    inner->layout()->addWidget(deep);
    inner->layout()->addWidget(offBefore);
    // Disabled on its own before any busy status, so idle must leave it disabled while its
    // neighbours come back.
    offBefore->setEnabled(false);
    // A child of the header but in no layout: only the parent chain matters to the disabler here.
    whiteOffBefore->setParent(header);
    whiteOffBefore->setEnabled(false);
    disabler.setWhiteList({closeButton, area, whiteOffBefore});
    disabler.setBackgroundEventHandler(&background);
    window.show();
  }
  // A test may end while still busy, and the filter sits on the application, where it would see
  // the events of the tree being torn down. Removing a filter that is not installed does nothing,
  // so tests that went idle are fine too.
  ~LumerisPluginBusyTree() override { qApp->removeEventFilter(&disabler); }

  /// One busy status, as the main widget enters it.
  void busy() {
    bool below = false;
    // Marking has to come before disabling: disableWidgets gets no list, and the marks tell it
    // which ancestors of white-listed widgets to keep enabled. The filter goes in last.
    disabler.markWhiteListedBranches(&window, &below);
    EXPECT_TRUE(below);
    disabler.disableWidgets(&window);
    qApp->installEventFilter(&disabler);
  }
  void idle() {
    // Undone in the opposite order, so the filter no longer swallows events while widgets are
    // enabled again.
    qApp->removeEventFilter(&disabler);
    disabler.restoreWidgets(&window);
  }
  // Maps each descendant's object name to its effective state, which includes a disabled parent.
  // The window itself is not among its own children and so is left out. Names have to be unique,
  // or one widget would hide another.
  std::map<std::string, bool> states() const {
    std::map<std::string, bool> enabled;
    for (const QWidget* widget : window.findChildren<QWidget*>()) enabled[widget->objectName().toStdString()] = widget->isEnabled();
    return enabled;
  }

  /// The disabler's marks still on the window's objects, as "object: mark".
  /// Only its own are looked for: Qt adds properties of its own (a style
  /// sheet set by an earlier test gives the window a font one).
  std::vector<std::string> marksLeft() {
    // Plain objects such as layouts are searched as well as widgets, and the window is added
    // because findChildren leaves it out.
    QObjectList objects = window.findChildren<QObject*>();
    objects.append(&window);
    std::vector<std::string> marks;
    for (const QObject* object : objects)
      for (const QByteArray& name : object->dynamicPropertyNames())
        if (name.startsWith("DKWF::")) marks.push_back(object->objectName().toStdString() + ": " + name.toStdString());
    return marks;
  }

  // Returns the pointer with its own type, so a member can be created, named and kept as a
  // QPushButton or QLineEdit in one initialiser.
  template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
  }

  // Declared first and so destroyed last, after the disabler that works on it. Its destructor
  // deletes the widgets below, which are plain pointers for that reason.
  QWidget window;
  QFrame* header = named(new QFrame, "header");
  QFrame* panel = named(new QFrame, "panel");
  QWidget* area = named(new QWidget, "area");
  QPushButton* closeButton = named(new QPushButton("x"), "close");
  QPushButton* menuButton = named(new QPushButton("menu"), "menu");
  QLineEdit* search = named(new QLineEdit, "search");
  QPushButton* apply = named(new QPushButton("apply"), "apply");
  QFrame* inner = named(new QFrame, "inner");
  QPushButton* deep = named(new QPushButton("deep"), "deep");
  QPushButton* offBefore = named(new QPushButton("off"), "offBefore");
  // The opposite case to offBefore: white-listed but disabled beforehand, so busy has to enable it
  // and idle has to disable it again.
  QPushButton* whiteOffBefore = named(new QPushButton("info"), "whiteOffBefore");
  QObject background;
  DisableKevraneWidgetFunctor disabler{&window};
};

TEST_F(LumerisPluginBusyTree, TwoBusyStatusesThenIdleRestoreEveryWidget) {
  const std::map<std::string, bool> before = states();
  busy(); // loading
  EXPECT_TRUE(window.isEnabled()) << "an ancestor of a white-listed widget";
  EXPECT_TRUE(header->isEnabled());
  EXPECT_TRUE(closeButton->isEnabled());
  EXPECT_TRUE(area->isEnabled());
  EXPECT_TRUE(whiteOffBefore->isEnabled()) << "white-listed: enabled while busy";
  EXPECT_FALSE(menuButton->isEnabled());
  EXPECT_FALSE(search->isEnabled());
  EXPECT_FALSE(panel->isEnabled());
  EXPECT_FALSE(deep->isEnabled()) << "through its disabled branch root";
  // Qt sets this attribute on a widget that is disabled by its own setEnabled(false) call, not on
  // children that are disabled through their parent. It shows which widgets the pass really
  // touched.
  EXPECT_TRUE(panel->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_FALSE(deep->testAttribute(Qt::WA_ForceDisabled)) << "the pass stops at the branch root";

  // The application's own code disables a touched widget meanwhile, and a
  // second busy status comes without idle in between.
  menuButton->setEnabled(false);
  // By now the panel reads as disabled, but that is the work of the first pass. A second pass that
  // recorded it as the earlier state would leave the panel disabled after idle. Installing the
  // same filter twice does not double it in Qt, so the one removal in idle() is enough.
  busy(); // computing
  EXPECT_FALSE(panel->isEnabled());
  idle();
  // The menu button was enabled in `before`, so it comes back enabled despite the
  // setEnabled(false) in between: the state from before the first busy status wins.
  EXPECT_EQ(states(), before);
  EXPECT_FALSE(whiteOffBefore->isEnabled()) << "disabled again, as before";

  EXPECT_EQ(marksLeft(), std::vector<std::string>{});
}

TEST_F(LumerisPluginBusyTree, ChildrenOfAWidgetDisabledBeforeFollowItAgainAfterIdle) {
  // Disabled through their parent only: after idle they must still follow
  // it rather than be left disabled on their own.
  header->setEnabled(false);
  busy();
  idle();
  EXPECT_FALSE(closeButton->isEnabled());
  for (QWidget* child : {static_cast<QWidget*>(closeButton), static_cast<QWidget*>(menuButton), static_cast<QWidget*>(search)})
    EXPECT_FALSE(child->testAttribute(Qt::WA_ForceDisabled)) << child->objectName().toStdString();
  // The real proof: widgets that only followed their parent come back with it, while
  // whiteOffBefore keeps its own disabled state.
  header->setEnabled(true);
  EXPECT_TRUE(closeButton->isEnabled());
  EXPECT_TRUE(menuButton->isEnabled());
  EXPECT_TRUE(search->isEnabled());
  EXPECT_FALSE(whiteOffBefore->isEnabled()) << "disabled on its own before";
}

TEST_F(LumerisPluginBusyTree, TheFilterSwallowsShortcutsInputOnDisabledWidgetsAndTheViewsInput) {
  busy();
  struct Case {
    const char* name;
    QObject* watched;
    QEvent::Type type;
    bool swallowed;
  };
  // The rules differ by watched object. Input is swallowed on disabled widgets and passed on
  // enabled ones, shortcut events are swallowed whatever the object, and the background handler
  // loses even a timer. Paint goes through, so disabled widgets can still be drawn.
  const Case cases[] = {
      {"press on a disabled button", menuButton, QEvent::MouseButtonPress, true},
      {"press on the close button", closeButton, QEvent::MouseButtonPress, false},
      {"key on a disabled line edit", search, QEvent::KeyPress, true},
      {"wheel on a disabled panel", panel, QEvent::Wheel, true},
      {"drop on a disabled button", deep, QEvent::Drop, true},
      {"hover on a disabled button", apply, QEvent::HoverMove, true},
      {"touch on a disabled button", apply, QEvent::TouchBegin, true},
      {"gesture override", apply, QEvent::GestureOverride, true},
      {"paint of a disabled button", menuButton, QEvent::Paint, false},
      {"shortcut override on the close button", closeButton, QEvent::ShortcutOverride, true},
      {"shortcut on an object that is no widget", qApp, QEvent::Shortcut, true},
      {"timer on the view's input", &background, QEvent::Timer, true},
      {"press on an object that is no widget", qApp, QEvent::MouseButtonPress, false},
  };
  for (const Case& c : cases) {
    // A bare QEvent carries nothing but its type, so the filter has to decide from the type and
    // the object alone. A new event starts out accepted; ignoring it first makes an accepted event
    // afterwards the filter's own doing.
    QEvent event(c.type);
    event.ignore();
    EXPECT_EQ(disabler.eventFilter(c.watched, &event), c.swallowed) << c.name;
    EXPECT_EQ(event.isAccepted(), c.swallowed) << c.name;
  }
}

TEST_F(LumerisPluginBusyTree, ClicksReachOnlyEnabledButtonsAndShortcutsDoNothing) {
  QSignalSpy closed(closeButton, &QPushButton::clicked);
  QSignalSpy menu(menuButton, &QPushButton::clicked);
  QAction quit(&window);
  quit.setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
  window.addAction(&quit);
  QSignalSpy triggered(&quit, &QAction::triggered);
  busy();
  QTest::mouseClick(closeButton, Qt::LeftButton);
  EXPECT_EQ(closed.count(), 1) << "the close button works while busy";
  // Sent directly instead of through QTest so that the return value can be checked: sendEvent
  // gives true here because the filter stopped the event.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(QApplication::sendEvent(menuButton, &press)) << "accepted by the filter";
  EXPECT_EQ(menu.count(), 0);
  // Made by hand with the action's own key, since a QAction triggers on a shortcut event for its
  // key. This leaves out window focus and the shortcut map.
  QShortcutEvent shortcut(quit.shortcut(), 0);
  QApplication::sendEvent(&quit, &shortcut);
  EXPECT_EQ(triggered.count(), 0) << "no shortcut runs while busy";
  idle();
  // The same event now triggers the action, which shows that the filter and not the event kept the
  // count at 0.
  QApplication::sendEvent(&quit, &shortcut);
  EXPECT_EQ(triggered.count(), 1) << "and runs again once idle";
}

TEST_F(LumerisPluginBusyTree, ANestedBusyStatusAndWidgetsGoneOrAddedMeanwhileRestoreExactly) {
  std::map<std::string, bool> before = states();
  busy();
  // A second disabler over one branch, with nothing white-listed, inside the
  // first busy period; then a disabled widget goes and another comes.
  DisableKevraneWidgetFunctor nested(inner);
  // Starts as true, where busy() starts with false, so the call has to write its answer in both
  // directions.
  bool below = true;
  nested.markWhiteListedBranches(inner, &below);
  EXPECT_FALSE(below);
  nested.disableWidgets(inner);
  EXPECT_FALSE(inner->isEnabled());
  // The widget goes while the panel above it is disabled, so a restore that kept a pointer to it
  // would touch freed memory.
  delete deep;
  before.erase("deep");
  // Created under a disabled parent, it is disabled only through the panel and has no state
  // recorded from the busy pass. It has to come back enabled with the panel.
  named(new QPushButton("added", panel), "added");
  before["added"] = true;
  // Gives back only what the nested disabler took. `inner` is then no longer disabled on its own,
  // but the panel still holds it down until idle().
  nested.restoreWidgets(inner);
  EXPECT_FALSE(inner->isEnabled()) << "still under the first period's disabled panel";
  idle();
  EXPECT_EQ(states(), before);
  EXPECT_EQ(marksLeft(), std::vector<std::string>{});
}

TEST(LumerisPluginWidgetDisabler, ADeepChainIsWalkedWithoutRecursion) {
  QWidget root;
  QWidget* parent = &root;
  // Each widget is the only child of the one before, which gives a chain 5000 levels deep that
  // ends in `parent`. A walk that called itself for each level would need as many stack frames.
  for (int depth = 0; depth < 5000; ++depth) parent = new QWidget(parent);
  DisableKevraneWidgetFunctor disabler(&root);
  disabler.setWhiteList({parent});
  bool below = false;
  disabler.markWhiteListedBranches(&root, &below);
  disabler.disableWidgets(&root);
  EXPECT_TRUE(below);
  // The white-listed widget is at the very bottom, so all of its ancestors had to stay enabled for
  // it to be enabled.
  EXPECT_TRUE(parent->isEnabled());
  // With the list emptied, the marks of the first pass must not count any more: a leftover one on
  // the root would keep the chain enabled.
  disabler.setWhiteList({});
  disabler.markWhiteListedBranches(&root, &below);
  disabler.disableWidgets(&root);
  EXPECT_FALSE(parent->isEnabled());
  // One restore undoes both passes.
  disabler.restoreWidgets(&root);
  EXPECT_TRUE(parent->isEnabled());
  EXPECT_TRUE(root.dynamicPropertyNames().isEmpty());
}

} // namespace
