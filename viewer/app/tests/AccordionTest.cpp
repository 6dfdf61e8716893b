// The action accordion in a real window on the test's Xvfb server, driven
// by QTest mouse and focus events, with the viewer's own built-in actions
// where they fit and a small action of the test's where a case needs
// states that no built-in action has.
#include <KalViewer/KalActionAccordionWidget.h>
#include <KalViewer/KalActionAccordionWidgetItem.h>
#include <KalViewer/PluginManager.h>
#include <KalViewer/kalNavigationModeAction.h>
#include <KalViewer/kalXRayAction.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using kal::KalActionAccordionWidget;
using kal::KalActionAccordionWidgetItem;

namespace {

QIcon solidIcon(int key) {
  QPixmap pixmap(24, 24);
  pixmap.fill(QColor::fromHsv((key * 47) % 360, 200, 200));
  return QIcon(pixmap);
}

// An action with the given state keys, each shown as "State <key>" with an
// icon of its own; it records its context-menu requests.
class StateAction : public kal::kalAction {
public:
  StateAction(bool checkable, const std::vector<int>& keys)
      : kal::kalAction(QStringLiteral("testAction"), QStringLiteral("Test action"), nullptr) {
    setCheckable(checkable);
    tStateVisualizationMap map;
    for (int key : keys) map.insert(key, {QStringLiteral("State %1").arg(key), solidIcon(key)});
    setStateVisualizationMap(map);
  }
  void triggerContextMenu(const QPoint& at) override { menus.push_back(at); }
  std::vector<QPoint> menus;
};

bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// The accordion beside a line edit in a shown window.
struct Toolbar {
  explicit Toolbar(kal::kalAction* action) {
    auto* layout = new QHBoxLayout(&window);
    accordion = new KalActionAccordionWidget(action, &window);
    layout->addWidget(accordion);
    outside = new QLineEdit(&window);
    layout->addWidget(outside);
    window.resize(620, 60);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QFrame* frame(const char* name) const { return accordion->findChild<QFrame*>(QLatin1String(name)); }
  QFrame* row() const { return frame("expandedFrame"); }
  QPushButton* mainButton() const {
    return frame("mainFrame")->findChild<KalActionAccordionWidgetItem*>()->getButton();
  }
  std::vector<KalActionAccordionWidgetItem*> stateItems() const {
    const auto items = row()->findChildren<KalActionAccordionWidgetItem*>(QString(), Qt::FindDirectChildrenOnly);
    return {items.begin(), items.end()};
  }
  QPropertyAnimation* animation() const { return accordion->findChild<QPropertyAnimation*>(); }
  bool settled() const { return animation()->state() == QAbstractAnimation::Stopped; }
  int rowWidth() const { return row()->minimumWidth(); }
  // Pressed here, released far away: a press that is not a click.
  static void pressOnly(QWidget* widget, QPoint at = QPoint()) {
    if (at.isNull()) at = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at + QPoint(40, 40));
  }

  QWidget window;
  KalActionAccordionWidget* accordion;
  QLineEdit* outside;
};

qint64 iconKey(const QPushButton* button) { return button->icon().cacheKey(); }

TEST(KalViewerAccordion, MainButtonTriggersExpandsOrIgnoresByKindOfAction) {
  struct Case {
    const char* name;
    bool checkable;
    std::vector<int> keys;
    bool enabled;
    int triggers;
    bool expands;
  };
  const Case cases[] = {
      {"one state", false, {4}, true, 1, false},
      {"checkable two states", true, {0, 1}, true, 1, false},
      {"checkable one state", true, {1}, true, 1, false},
      {"two states", false, {1, 0}, true, 0, true},
      {"three states", false, {2, 0, 1}, true, 0, true},
      {"no states", false, {}, true, 0, false},
      {"disabled one state", false, {4}, false, 0, false},
      {"disabled checkable", true, {0, 1}, false, 0, false},
      {"disabled three states", false, {2, 0, 1}, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateAction action(c.checkable, c.keys);
    action.setEnabled(c.enabled);
    QSignalSpy triggered(&action, &QAction::triggered);
    Toolbar bar(&action);
    EXPECT_EQ(bar.mainButton()->toolTip(), QStringLiteral("Test action"));
    EXPECT_TRUE(bar.mainButton()->text().isEmpty());
    EXPECT_TRUE(bar.row()->isHidden());

    QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), c.triggers);
    EXPECT_EQ(bar.accordion->isExpanded(), c.expands);
    EXPECT_EQ(!bar.row()->isHidden(), c.expands);

    // Only an accordion has state buttons: one per key, in key order.
    const auto items = bar.stateItems();
    const bool accordion = !c.checkable && c.keys.size() >= 2;
    ASSERT_EQ(items.size(), accordion ? c.keys.size() : 0u);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->getStateKey(), static_cast<int>(i));
      EXPECT_EQ(items[i]->getButton()->text(), QStringLiteral("State %1").arg(i));
      EXPECT_EQ(items[i]->getButton()->toolTip(), QStringLiteral("State %1").arg(i));
    }
  }
}

TEST(KalViewerAccordion, MainIconFollowsTheActionState) {
  // The viewer's X-ray action: checkable, two states.
  kal::PluginManager application;
  kal::kalXRayAction xray(&application);
  const auto& xrayStates = xray.getStateVisualizationMap();
  Toolbar xrayBar(&xray);
  EXPECT_EQ(iconKey(xrayBar.mainButton()), xrayStates[0].second.cacheKey());
  for (bool checked : {true, false}) {
    QTest::mouseClick(xrayBar.mainButton(), Qt::LeftButton);
    EXPECT_EQ(xray.isChecked(), checked);
    EXPECT_EQ(iconKey(xrayBar.mainButton()), xrayStates[checked ? 1 : 0].second.cacheKey());
    // The tool tip follows the status text that the trigger set.
    EXPECT_EQ(xrayBar.mainButton()->toolTip(), xray.text());
  }

  // Steps on one action; each ends with the action's `updateUi`, and -1
  // means the empty icon.
  struct Step {
    const char* name;
    bool checkable;
    std::vector<int> keys;
    std::function<void(QAction&)> change;
    int shownKey;
  };
  const Step steps[] = {
      {"one state shows it", false, {4}, [](QAction&) {}, 4},
      {"checked shows key 1", true, {0, 1}, [](QAction& a) { a.setChecked(true); }, 1},
      {"unchecked shows key 0", true, {0, 1}, [](QAction& a) { a.setChecked(false); }, 0},
      {"checked without key 1", true, {0}, [](QAction& a) { a.setChecked(true); }, -1},
      {"data picks the state", false, {0, 1, 2}, [](QAction& a) { a.setData(2); }, 2},
      {"no data reads as key 0", false, {0, 1, 2}, [](QAction&) {}, 0},
      {"data not in the map", false, {0, 1, 2}, [](QAction& a) { a.setData(7); }, -1},
      {"no states at all", false, {}, [](QAction&) {}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    StateAction action(s.checkable, s.keys);
    Toolbar bar(&action);
    s.change(action);
    Q_EMIT action.updateUi();
    const QIcon shown = bar.mainButton()->icon();
    if (s.shownKey < 0) {
      EXPECT_TRUE(shown.isNull());
    } else {
      EXPECT_EQ(shown.cacheKey(), action.getStateVisualizationMap()[s.shownKey].second.cacheKey());
    }
  }
}

TEST(KalViewerAccordion, StateButtonSetsTheStateTriggersAndCollapses) {
  // The viewer's navigation-mode action: three states.
  kal::PluginManager application;
  kal::kalNavigationModeAction navigation(&application);
  QSignalSpy triggered(&navigation, &QAction::triggered);
  Toolbar bar(&navigation);
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(bar.accordion->isExpanded());
  ASSERT_TRUE(waitFor([&] { return bar.settled(); }));
  EXPECT_EQ(bar.rowWidth(), bar.accordion->getFullWidth());

  const auto items = bar.stateItems();
  ASSERT_EQ(items.size(), 3u);
  QTest::mouseClick(items[2]->getButton(), Qt::LeftButton);
  EXPECT_EQ(navigation.data().toInt(), 2);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_EQ(iconKey(bar.mainButton()), navigation.getStateVisualizationMap()[2].second.cacheKey());
  EXPECT_FALSE(bar.accordion->isExpanded());
  ASSERT_TRUE(waitFor([&] { return bar.row()->isHidden(); }));
  EXPECT_EQ(bar.rowWidth(), 0);

  // The application may disable the action while the row is open: choosing
  // a state then runs nothing, and the row still closes.
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(bar.accordion->isExpanded());
  navigation.setEnabled(false);
  QTest::mouseClick(bar.stateItems()[0]->getButton(), Qt::LeftButton);
  EXPECT_EQ(navigation.data().toInt(), 2);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_FALSE(bar.accordion->isExpanded());
}

TEST(KalViewerAccordion, ItemClicksOnlyWhenReleasedWithinTwoPixels) {
  QWidget window;
  auto* item = new KalActionAccordionWidgetItem(&window);
  item->setData(3, QStringLiteral("Examine"), solidIcon(3), true);
  window.resize(200, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QPushButton* button = item->getButton();
  EXPECT_EQ(button->text(), QStringLiteral("Examine"));
  EXPECT_EQ(item->minimumWidth(), button->sizeHint().width() + 6);
  EXPECT_EQ(item->maximumWidth(), item->minimumWidth());
  // Set again (the main item is, on every change of its action): no drift.
  item->setData(3, QStringLiteral("Examine"), solidIcon(3), true);
  QCoreApplication::processEvents();
  EXPECT_EQ(item->minimumWidth(), button->sizeHint().width() + 6);

  QSignalSpy clicks(item, &KalActionAccordionWidgetItem::clicked);
  QSignalSpy pushes(button, &QPushButton::clicked);
  struct Case {
    QPoint moved;
    Qt::MouseButton button;
    bool click;
  };
  const Case cases[] = {
      {{0, 0}, Qt::LeftButton, true},   {{1, 1}, Qt::LeftButton, true},  {{-1, 1}, Qt::LeftButton, true},
      {{2, 0}, Qt::LeftButton, false},  {{0, 2}, Qt::LeftButton, false}, {{-2, 0}, Qt::LeftButton, false},
      {{0, -2}, Qt::LeftButton, false}, {{2, 2}, Qt::LeftButton, false}, {{0, 0}, Qt::RightButton, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.moved.x() << "," << c.moved.y() << " button " << c.button);
    clicks.clear();
    const QPoint at = button->rect().center();
    QTest::mousePress(button, c.button, {}, at);
    QTest::mouseRelease(button, c.button, {}, at + c.moved);
    ASSERT_EQ(clicks.count(), c.click ? 1 : 0);
    if (c.click) {
      EXPECT_EQ(clicks[0][0].toInt(), 3);
    }
  }
  // The button itself still saw every press and release.
  EXPECT_GE(pushes.count(), 3);
}

TEST(KalViewerAccordion, PressOutsideCollapsesAndPressesOnItselfDoNot) {
  StateAction action(false, {0, 1, 2});
  Toolbar bar(&action);
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return bar.settled(); }));

  Toolbar::pressOnly(bar.mainButton());
  Toolbar::pressOnly(bar.stateItems()[1]->getButton());
  // The gap between two state buttons: no widget of ours accepts the press,
  // so it travels up to the window.
  const QWidget* first = bar.stateItems()[0];
  Toolbar::pressOnly(bar.row(), QPoint(first->geometry().right() + 1, bar.row()->height() / 2));
  EXPECT_TRUE(bar.accordion->isExpanded());

  Toolbar::pressOnly(bar.outside);
  EXPECT_FALSE(bar.accordion->isExpanded());
  ASSERT_TRUE(waitFor([&] { return bar.row()->isHidden(); }));

  // Collapsed, the accordion no longer watches; destroyed while expanded, it
  // leaves nothing behind that a later press could reach.
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(bar.accordion->isExpanded());
  delete bar.accordion;
  Toolbar::pressOnly(bar.outside);
}

TEST(KalViewerAccordion, InterruptedAnimationsTakeOverFromTheWidthReached) {
  StateAction action(false, {0, 1, 2});
  Toolbar bar(&action);
  const int full = bar.accordion->getFullWidth();
  const int mainWidth = bar.mainButton()->parentWidget()->sizeHint().width();
  ASSERT_GT(full, 0);
  EXPECT_EQ(bar.accordion->maximumWidth(), mainWidth + 4);

  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  QPropertyAnimation* animation = bar.animation();
  ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
  EXPECT_EQ(animation->startValue().toInt(), 0);
  EXPECT_EQ(animation->endValue().toInt(), full);
  // Put the expansion half way (it eases in, so well short of the full width).
  animation->setCurrentTime(KalActionAccordionWidget::kAnimationMs / 2);
  const int reached = bar.rowWidth();
  ASSERT_GT(reached, 0);
  ASSERT_LT(reached, full);
  EXPECT_EQ(bar.accordion->maximumWidth(), mainWidth + 1 + reached + 4);

  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  EXPECT_FALSE(bar.accordion->isExpanded());
  EXPECT_EQ(animation->startValue().toInt(), reached);
  EXPECT_EQ(animation->endValue().toInt(), 0);
  animation->setCurrentTime(KalActionAccordionWidget::kAnimationMs / 2);
  const int back = bar.rowWidth();
  ASSERT_LT(back, reached);
  ASSERT_GT(back, 0);

  // Still sliding shut, the row is shown; a click opens it again from there.
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  EXPECT_TRUE(bar.accordion->isExpanded());
  EXPECT_EQ(animation->startValue().toInt(), back);
  EXPECT_EQ(animation->endValue().toInt(), full);
  ASSERT_TRUE(waitFor([&] { return bar.settled(); }));
  EXPECT_EQ(bar.rowWidth(), full);
  EXPECT_EQ(bar.row()->width(), full);
  EXPECT_EQ(bar.accordion->maximumWidth(), mainWidth + 1 + full + 4);

  // Uninterrupted, a collapse starts from the full width and never widens.
  Toolbar::pressOnly(bar.outside);
  EXPECT_EQ(animation->startValue().toInt(), full);
  int last = full;
  ASSERT_TRUE(waitFor([&] {
    EXPECT_LE(bar.rowWidth(), last);
    last = bar.rowWidth();
    return bar.row()->isHidden();
  }));
  EXPECT_EQ(bar.rowWidth(), 0);
  EXPECT_EQ(bar.accordion->maximumWidth(), mainWidth + 4);
}

TEST(KalViewerAccordion, FocusLeavingEveryItemCollapses) {
  StateAction action(false, {0, 1, 2});
  Toolbar bar(&action);
  bar.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar.window));

  bar.mainButton()->setFocus(Qt::MouseFocusReason);
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  ASSERT_TRUE(bar.accordion->isExpanded());
  // From one item to another: the queued checks find an item focused.
  bar.stateItems()[1]->getButton()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(bar.stateItems()[1]->getButton()->hasFocus());
  QTest::qWait(20);
  EXPECT_TRUE(bar.accordion->isExpanded());
  bar.stateItems()[2]->getButton()->setFocus(Qt::TabFocusReason);
  QTest::qWait(20);
  EXPECT_TRUE(bar.accordion->isExpanded());

  bar.outside->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(bar.outside->hasFocus());
  EXPECT_TRUE(waitFor([&] { return !bar.accordion->isExpanded(); }, 500));
  EXPECT_TRUE(waitFor([&] { return bar.row()->isHidden(); }));

  // Destroyed while a state button holds the focus (with the window).
  QTest::mouseClick(bar.mainButton(), Qt::LeftButton);
  bar.stateItems()[0]->getButton()->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(bar.stateItems()[0]->getButton()->hasFocus());
}

TEST(KalViewerAccordion, ContextMenuOnTheMainButtonReachesTheAction) {
  StateAction action(false, {0, 1});
  Toolbar bar(&action);
  QPushButton* button = bar.mainButton();
  const QPoint local = button->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, button->mapToGlobal(local));
  QApplication::sendEvent(button, &event);
  ASSERT_EQ(action.menus.size(), 1u);
  EXPECT_EQ(action.menus[0], button->mapToGlobal(local));
}

} // namespace
