// The picking behaviour over a started viewer on the software engine: the
// engine's id plane is painted by the test (instance 7 on the left half,
// 9 on the right, 3 along the bottom, nothing along the top), so that every
// pick is known in advance. Events go straight to the behaviour's filter.

#include "PickingViewer.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/Selection.h>

#include <Drawing/DrawingController.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using lumerisplugintest::PickingViewer;
using lumerisplugintest::StartedViewer;
using lumerisplugintest::kBottom;
using lumerisplugintest::kBottomRows;
using lumerisplugintest::kEmptyRows;
using lumerisplugintest::kLeft;
using lumerisplugintest::kRight;

// Each row runs one gesture from the same start and checks the selection, the band and the camera
// move it queued. A row that switches something off must switch it on again, since the viewer is
// shared by the rows after it.
TEST(LumerisBehavior, PickingTable) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  using Gesture = std::function<void(PickingViewer&)>;
  struct Row {
    const char* what;
    Gesture gesture;
    // Compared element by element, so the ids stand in ascending order: 3, 7, 9.
    std::vector<std::uint32_t> selectedAfter; // before each row: 3 alone
    bool bandShown;
    int moveDuration; // of the camera move queued, -1 for none
  };
  // The band runs from 20 left of and 10 above the centre to 20 right of and 10 below it. It
  // straddles the line between the halves and so covers both 7 and 9.
  const QPoint across(v.width / 2 - 20, v.height / 2 - 10), to(v.width / 2 + 20, v.height / 2 + 10);
  const Row rows[] = {
      {"a 5 by 40 band stays hidden and its release is a drag",
       [](PickingViewer& w) {
         w.press(w.left());
         // Moved by (4, 39), which is 5 by 40 pixels with both ends counted: too narrow to show a
         // band, but too far for a click, so nothing is picked.
         w.drag(w.left() + QPoint(4, 39));
         w.release(w.left() + QPoint(4, 39));
       },
       {kBottom},
       false,
       -1},
      {"a click that moved 2 pixels is a point pick",
       [](PickingViewer& w) {
         w.press(w.left());
         // The distance is the sum of both axes: 1 + 1 = 2 is still a click, while the 2 + 1 = 3
         // of the next row is a drag. The two rows pin the limit from both sides.
         w.release(w.left() + QPoint(1, 1));
       },
       {kLeft},
       false,
       -1},
      {"3 pixels are a drag",
       [](PickingViewer& w) {
         w.press(w.left());
         w.release(w.left() + QPoint(2, 1));
       },
       {kBottom},
       false,
       -1},
      {"a band replaces with what it covers",
       [&](PickingViewer& w) {
         w.press(across);
         w.drag(to);
         w.release(to);
       },
       {kLeft, kRight},
       true,
       -1},
      {"a band with Control adds",
       [&](PickingViewer& w) {
         // The modifier is passed with press, drag and release alike, as it would be with the key
         // held throughout. The 3 selected before stays, and 7 and 9 join it.
         w.press(across, Qt::LeftButton, Qt::ControlModifier);
         w.drag(to, Qt::LeftButton, Qt::ControlModifier);
         w.release(to, Qt::LeftButton, Qt::ControlModifier);
       },
       {kBottom, kLeft, kRight},
       true,
       -1},
      {"with the band switched off a drag picks nothing",
       [&](PickingViewer& w) {
         // The same drag as in the rows above, so the missing pick is due to the switch alone.
         w.behavior->setSelectionRectangleEnabled(false);
         w.press(across);
         w.drag(to);
         w.release(to);
         w.behavior->setSelectionRectangleEnabled(true);
       },
       {kBottom},
       false,
       -1},
      {"a click with Control toggles an unselected instance in",
       [](PickingViewer& w) { w.click(w.left(), Qt::LeftButton, Qt::ControlModifier); },
       {kBottom, kLeft},
       false,
       -1},
      {"and a selected one out",
       [](PickingViewer& w) { w.click(w.bottom(), Qt::LeftButton, Qt::ControlModifier); },
       {},
       false,
       -1},
      {"a click on nothing clears", [](PickingViewer& w) { w.click(w.empty()); }, {}, false, -1},
      {"Alt with a click zooms and leaves the selection",
       [](PickingViewer& w) { w.click(w.left(), Qt::LeftButton, Qt::AltModifier); },
       {kBottom},
       false,
       500},
      {"Alt with a band zooms too",
       [&](PickingViewer& w) {
         // The band is drawn as for a selection, but its release queues a camera move of 500 and
         // leaves 3 selected.
         w.press(across, Qt::LeftButton, Qt::AltModifier);
         w.drag(to, Qt::LeftButton, Qt::AltModifier);
         w.release(to, Qt::LeftButton, Qt::AltModifier);
       },
       {kBottom},
       true,
       500},
      {"a middle click sets the navigation centre",
       [](PickingViewer& w) { w.click(w.left(), Qt::MiddleButton); },
       {kBottom},
       false,
       350},
      {"Alt with the right button is the middle button",
       [](PickingViewer& w) { w.click(w.left(), Qt::RightButton, Qt::AltModifier); },
       {kBottom},
       false,
       350},
      {"a middle drag does not",
       [](PickingViewer& w) {
         // Pressed on 7 and released on 9: the way between makes it a drag, so no move to a new
         // centre is queued.
         w.press(w.left(), Qt::MiddleButton);
         w.drag(w.right(), Qt::MiddleButton);
         w.release(w.right(), Qt::MiddleButton);
       },
       {kBottom},
       false,
       -1},
      {"a double click fits and the release after it picks nothing",
       [](PickingViewer& w) {
         // Qt's order for a double click: press, release, double click, release. The first click
         // selects 7. The last release is over 9, so a pick by it would show up as a changed
         // selection.
         w.click(w.left());
         w.send(QEvent::MouseButtonDblClick, w.right(), Qt::LeftButton, Qt::LeftButton, {});
         w.release(w.right());
       },
       {kLeft},
       false,
       500},
      {"a release while another button is held is not handled",
       [](PickingViewer& w) {
         w.press(w.left());
         // The buttons still held are passed as the middle one, so this left release does not end
         // the gesture and 7 is not picked.
         w.send(QEvent::MouseButtonRelease, w.left(), Qt::LeftButton, Qt::MiddleButton, {});
       },
       {kBottom},
       false,
       -1},
      {"with picking off a click selects nothing",
       [](PickingViewer& w) {
         w.viewer.set3DSelectionPickingEnabled(false);
         w.click(w.left());
         w.viewer.set3DSelectionPickingEnabled(true);
       },
       {kBottom},
       false,
       -1},
      {"switching picking off hides a band at once",
       [&](PickingViewer& w) {
         // The band was visible during the drag, hence true in the row, but it must be gone before
         // the button is released.
         w.press(across);
         w.drag(to);
         w.viewer.set3DSelectionPickingEnabled(false);
         EXPECT_FALSE(w.rectangle->isVisible());
         w.release(to);
         w.viewer.set3DSelectionPickingEnabled(true);
       },
       {kBottom},
       true,
       -1},
      {"in measure mode a click does not select",
       [](PickingViewer& w) {
         // Entering another mode clears the selection, so 3 is selected again before the click.
         w.behavior->setPickingMode(kv::client::Behavior::MeasurePicking);
         w.select({kBottom});
         w.click(w.left());
         w.behavior->setPickingMode(kv::client::Behavior::SelectionPicking);
         w.select({kBottom});
       },
       {kBottom},
       false,
       -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Painted anew for each row, so that what a pick finds does not depend on the gesture before
    // it.
    v.paint();
    v.select({kBottom});
    // Empties the move queue. Otherwise a move left by the row before would be counted for this
    // one.
    v.finishMoves();
    // Remembers whether the band was shown at any time in the gesture. Its visibility afterwards
    // cannot tell, because the release hides it.
    v.bandSeen = false;
    row.gesture(v);
    EXPECT_EQ(v.bandSeen, row.bandShown);
    EXPECT_EQ(v.selected(), row.selectedAfter);
    EXPECT_FALSE(v.rectangle->isVisible()) << "a release always hides the band";
    const auto& queue = v.navigation->getMoveQueue();
    // A duration of -1 means an empty queue; any other value means exactly one move.
    EXPECT_EQ(queue.size(), row.moveDuration >= 0 ? 1u : 0u);
    // EXPECT does not stop the test, so the queue is checked again before back(), which is
    // undefined on an empty one.
    if (row.moveDuration >= 0 && !queue.empty())
      EXPECT_EQ(queue.back().duration, float(row.moveDuration));
  }
}

TEST(LumerisBehavior, OnlyANewPickingModeClearsTheSelection) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  struct Row {
    // An int rather than the enum, so that 3 and -1 can be passed as modes that do not exist.
    int mode;
    bool accepted;
    std::vector<std::uint32_t> selectedAfter;
    int modeAfter;
  };
  // Before each row: 3 selected; the rows run in order from mode 0.
  const Row rows[] = {
      {kv::client::Behavior::SelectionPicking, true, {kBottom}, 0},
      {kv::client::Behavior::MeasurePicking, true, {}, 2},
      {kv::client::Behavior::MeasurePicking, true, {kBottom}, 2},
      {kv::client::Behavior::BoxFilterPicking, true, {}, 1},
      {3, false, {kBottom}, 1},
      {-1, false, {kBottom}, 1},
      {kv::client::Behavior::SelectionPicking, true, {}, 0},
  };
  // The mode carries over from row to row. From 0, setting 0 keeps the selection, 2 clears it, 2
  // again keeps it, and 1 clears it. The refused 3 and -1 leave both mode and selection as they
  // were, and the return to 0 clears once more.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    // Selected before the mode is set, so that a cleared selection can be told from one that was
    // empty already.
    v.select({kBottom});
    EXPECT_EQ(v.behavior->setPickingMode(row.mode), row.accepted);
    EXPECT_EQ(v.selected(), row.selectedAfter);
    EXPECT_EQ(v.behavior->getPickingMode(), row.modeAfter);
  }
}

// In the box-filter and measure modes a click goes to the box editor or the
// measure panel and leaves the selection alone.
TEST(LumerisBehavior, BoxAndMeasureModesHandThePickOn) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::BoxFilterEditorWidget* editor =
      v.plugin->editKevraneWidget()->getBoxFilterEditorWidget();
  kv::client::MeasureWidget* panel = v.plugin->editKevraneWidget()->getMeasureWidget();
  ASSERT_TRUE(editor && panel);
  // Found by object name; renaming the field in the panel makes this null and stops the test here.
  auto* x = panel->findChild<QLineEdit*>(QStringLiteral("coordXEdit"));
  ASSERT_NE(x, nullptr);

  v.paint();
  // The mode comes first and the selection second, because the change of mode clears what was
  // selected.
  ASSERT_TRUE(v.behavior->setPickingMode(kv::client::Behavior::BoxFilterPicking));
  v.select({kBottom});
  editor->setBox(Wm4::Vector3<float>(2, 2, 2), Wm4::Vector3<float>(6, 6, 6));
  // Read back from the editor instead of written out, so the comparison does not depend on how the
  // editor stores the box set above.
  const QVariantList preset = editor->getBoxFilterData().mid(0, 6);
  v.click(v.left());
  EXPECT_NE(editor->getBoxFilterData().mid(0, 6), preset) << "the picked instance's box";
  EXPECT_EQ(v.selected(), std::vector<std::uint32_t>{kBottom});

  // Another new mode and so another cleared selection, which is why 3 is selected again.
  ASSERT_TRUE(v.behavior->setPickingMode(kv::client::Behavior::MeasurePicking));
  v.select({kBottom});
  // With the field emptied, any text in it after the click comes from that click.
  x->clear();
  v.click(v.left());
  EXPECT_FALSE(x->text().isEmpty()) << "the picked point's coordinates";
  EXPECT_EQ(v.selected(), std::vector<std::uint32_t>{kBottom});
  // Emptied again, or the coordinates of the last pick would still stand there and hide the
  // result.
  x->clear();
  v.click(v.empty());
  EXPECT_TRUE(x->text().isEmpty()) << "nothing picked, nothing measured";
}

// What a gesture's context menu held, separators as "-"; `choose` is
// triggered from inside the menu, which then closes.
struct MenuRun {
  // Stays false, with no entries, when the gesture opens no menu.
  bool shown = false;
  QStringList entries;
  bool userActionWhileShown = false;
};

// An open menu blocks gesture() in an event loop of its own, so the code after it cannot reach the
// menu. A zero-interval timer started beforehand fires inside that loop, records the menu and
// answers it, which lets gesture() return.
MenuRun runMenu(const std::function<void()>& gesture, const QString& choose = QString()) {
  MenuRun run;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Also reached when a gesture waits in an event loop without a menu: the timer then tries
    // again on its next tick.
    if (!menu) return;
    // Stopped before the menu is answered. A further tick while the entry runs could find the menu
    // again and record its entries twice.
    poll.stop();
    run.shown = true;
    // Has to be read here, while the menu is up; the flag is lowered by the time gesture()
    // returns.
    run.userActionWhileShown = kv::KevranePlugin::sUserAction;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      run.entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
      // With an empty choice, or a text that no entry has, chosen stays null and the menu is
      // closed without an answer.
      if (!choose.isEmpty() && action->text() == choose) chosen = action;
    }
    // Chosen as a user would, so that the menu answers with the entry.
    if (chosen) {
      // The entry is made current first, because Return triggers the current one.
      menu->setActiveAction(chosen);
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      menu->close();
    }
  });
  poll.start();
  gesture();
  // Needed when no menu came up and the timer is still running.
  poll.stop();
  return run;
}

TEST(LumerisBehavior, ContextMenuTable) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::AnnotationViewManager* annotations = v.plugin->editAnnotationViewManager();
  kv::client::Context* context = v.plugin->editContext();
  kv::drawing::controller::DrawingController* drawing =
      v.plugin->editGuiServices()->getDrawingController();
  QAction* quickHide = v.viewer.getActionManager()->getActionByName("quickhideaction");
  ASSERT_TRUE(annotations && context && drawing && quickHide);
  bool userActionInQuickHide = false;
  // Samples the flag at the moment the action runs, which neither runMenu() nor the code after the
  // menu can see.
  QObject::connect(quickHide, &QAction::triggered,
                   [&] { userActionInQuickHide = kv::KevranePlugin::sUserAction; });

  struct Row {
    const char* what;
    std::vector<std::uint32_t> selectedBefore;
    bool annotationSelected;
    bool annotationToModel;
    bool drawingEdited;
    // Called inside runMenu(), since a gesture that opens a menu does not return until the menu
    // has closed.
    std::function<void(PickingViewer&)> gesture;
    std::vector<std::uint32_t> selectedAfter;
    QStringList entries; // empty: no menu shown
  };
  // Builds a gesture from a member function that names the point. The point is asked for when the
  // gesture runs, and both captures are copies, so the result can outlive this call.
  const auto rightClick = [](QPoint (PickingViewer::*where)() const,
                             Qt::KeyboardModifiers modifiers = {}) {
    return
        [where, modifiers](PickingViewer& w) { w.click((w.*where)(), Qt::RightButton, modifiers); };
  };
  const QStringList itemEntries{"Set navigation center", "Fit to selection", "-"};
  // The consultation task is active: its layer is the active object group,
  // whose filters (here the box filter alone, the build has no dictionary)
  // come with a selection.
  const QStringList selectionEntries{"Boxing 3D", "-", "Quick hide"};
  const Row rows[] = {
      {"an unselected instance is selected before the menu",
       {kBottom},
       false,
       false,
       false,
       rightClick(&PickingViewer::left),
       {kLeft},
       itemEntries + selectionEntries},
      {"a selected one keeps the selection",
       {kBottom, kLeft},
       false,
       false,
       false,
       rightClick(&PickingViewer::left),
       {kBottom, kLeft},
       itemEntries + selectionEntries},
      {"Control keeps it too",
       {kBottom},
       false,
       false,
       false,
       rightClick(&PickingViewer::left, Qt::ControlModifier),
       {kBottom},
       itemEntries + selectionEntries},
      {"nothing under the cursor and nothing left selected: no menu",
       {kBottom},
       false,
       false,
       false,
       rightClick(&PickingViewer::empty),
       {},
       {}},
      {"selected annotations are copied to the clipboard",
       {kLeft},
       true,
       false,
       false,
       rightClick(&PickingViewer::left),
       {kLeft},
       itemEntries + selectionEntries + QStringList{"Copy annotation to clipboard", "-"}},
      {"or to the active annotation model",
       {kLeft},
       true,
       true,
       false,
       rightClick(&PickingViewer::left),
       {kLeft},
       itemEntries + selectionEntries + QStringList{"Copy annotation to model", "-"}},
      {"only annotations",
       {},
       true,
       false,
       false,
       rightClick(&PickingViewer::empty, Qt::ControlModifier),
       {},
       QStringList{"Copy annotation to clipboard", "-"}},
      {"while the drawing is edited no menu",
       {kBottom},
       false,
       false,
       true,
       rightClick(&PickingViewer::left),
       {kLeft},
       {}},
      {"nor a right click held longer than half a double click",
       {kBottom},
       false,
       false,
       false,
       [](PickingViewer& w) {
         w.press(w.left(), Qt::RightButton);
         // Just over the limit: with an interval of 400 ms this waits 250 ms, where half would be
         // 200. The release then neither selects 7 nor opens a menu.
         QTest::qWait(QApplication::doubleClickInterval() / 2 + 50);
         w.release(w.left(), Qt::RightButton);
       },
       {kBottom},
       {}},
      {"a right drag is no context click",
       {kBottom},
       false,
       false,
       false,
       [](PickingViewer& w) {
         w.press(w.left(), Qt::RightButton);
         // The move to the other half makes it a drag, so 3 stays selected and no menu opens.
         w.drag(w.right(), Qt::RightButton);
         w.release(w.right(), Qt::RightButton);
       },
       {kBottom},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    v.paint();
    v.select(row.selectedBefore);
    // Cleared first, because toggling an annotation still selected from the row before would
    // deselect it.
    annotations->clearSelection(true);
    if (row.annotationSelected) annotations->toggleSelection(4);
    // An id with true makes the model the target of the copy entry; an empty id with false leaves
    // the clipboard.
    context->setActiveAnnotationId(row.annotationToModel ? QByteArrayLiteral("annotations")
                                                         : QByteArray(),
                                   row.annotationToModel);
    // Set in both directions for each row, so the row that edits the drawing does not suppress the
    // menus after it.
    drawing->setEditable(row.drawingEdited);
    const MenuRun run = runMenu([&] { row.gesture(v); });
    EXPECT_EQ(v.selected(), row.selectedAfter);
    // An empty list of expected entries stands for no menu at all, not for an empty menu.
    EXPECT_EQ(run.shown, !row.entries.isEmpty());
    // Joined into one std::string, so that a failure prints both menus as readable text.
    EXPECT_EQ(run.entries.join(QLatin1Char('|')).toStdString(),
              row.entries.join(QLatin1Char('|')).toStdString());
    // Holds trivially when no menu was shown, because the flag was not sampled then.
    EXPECT_TRUE(run.userActionWhileShown || !run.shown);
    EXPECT_FALSE(kv::KevranePlugin::sUserAction) << "lowered after every menu";
  }
  drawing->setEditable(false);

  // A chosen entry runs inside the menu, flagged as the user's own action;
  // the flag is down again afterwards.
  v.paint();
  // 7 is selected and right-clicked, so the click keeps the selection and the menu offers the
  // entry to choose.
  v.select({kLeft});
  const MenuRun chosen =
      runMenu([&] { v.click(v.left(), Qt::RightButton); }, QStringLiteral("Quick hide"));
  EXPECT_TRUE(chosen.shown);
  EXPECT_TRUE(userActionInQuickHide);
  EXPECT_FALSE(kv::KevranePlugin::sUserAction);
  // The queue must be empty here, so that the one move counted below belongs to the navigation
  // entry.
  v.finishMoves();
  v.paint();
  const MenuRun centre = runMenu([&] { v.click(v.right(), Qt::RightButton); },
                                 QStringLiteral("Set navigation center"));
  EXPECT_TRUE(centre.shown);
  // An assertion that stops the test, because back() on the next line needs a queue with a move in
  // it. The 350 matches the middle click of the picking table.
  ASSERT_EQ(v.navigation->getMoveQueue().size(), 1u);
  EXPECT_EQ(v.navigation->getMoveQueue().back().duration, 350.0f);
  EXPECT_FALSE(kv::KevranePlugin::sUserAction);

  // The copy entries run the annotation actions: copy, then paste into the
  // active annotation model for the model variant.
  QSignalSpy copied(v.viewer.getActionManager()->getActionByName("CopyAnnotationAction"),
                    &QAction::triggered);
  QSignalSpy pasted(v.viewer.getActionManager()->getActionByName("PasteAnnotationAction"),
                    &QAction::triggered);
  // A spy on an action that was not found is invalid and would count nothing.
  ASSERT_TRUE(copied.isValid() && pasted.isValid());
  for (const bool toModel : {false, true}) {
    SCOPED_TRACE(toModel);
    v.paint();
    // No instance is selected and the click goes to an empty place, so the menu comes from the
    // annotation alone.
    v.select({});
    annotations->clearSelection(true);
    annotations->toggleSelection(4);
    context->setActiveAnnotationId(toModel ? QByteArrayLiteral("annotations") : QByteArray(),
                                   toModel);
    const QString entry = toModel ? QStringLiteral("Copy annotation to model")
                                  : QStringLiteral("Copy annotation to clipboard");
    EXPECT_TRUE(
        runMenu([&] { v.click(v.empty(), Qt::RightButton, Qt::ControlModifier); }, entry).shown);
    // The spies count over both passes: one copy after the first and two after the second, with a
    // single paste that belongs to the model variant.
    EXPECT_EQ(copied.count(), toModel ? 2 : 1);
    EXPECT_EQ(pasted.count(), toModel ? 1 : 0);
  }
  // Takes the active model back, so the viewer ends without one.
  context->setActiveAnnotationId(QByteArray(), false);
}

// The menu runs its own event loop, in which anything may delete the
// behaviour that opened it (the plug-in going away): once the menu returns
// the gone behaviour is not touched.
TEST(LumerisBehavior, DeletedWhileItsMenuRuns) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  v.paint();
  v.select({kLeft});
  // A second behaviour beside the plug-in's own, which can be deleted without taking anything from
  // the plug-in. The QPointer turns null when that happens.
  QPointer<kv::client::Behavior> behavior =
      new kv::client::Behavior(&v.plugin->getApplication(), v.selection);
  QTimer poll;
  poll.setInterval(0);
  bool shown = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    poll.stop();
    shown = true;
    // Deleted before the menu is closed, so the filter that opened the menu resumes with its
    // object already gone. runMenu() offers no place for this, hence the timer written out here.
    delete behavior.data();
    menu->close();
  });
  poll.start();
  QMouseEvent press(QEvent::MouseButtonPress, v.left(), Qt::RightButton, Qt::RightButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, v.left(), Qt::RightButton, Qt::NoButton, {});
  behavior->eventFilter(v.plugin->getBackgroundEventHandler(), &press);
  // The release opens the menu and returns only once it has closed. Both events live on this stack
  // frame, so they outlast the behaviour that handles them.
  behavior->eventFilter(v.plugin->getBackgroundEventHandler(), &release);
  poll.stop();
  // Shows that the deletion really took place while the menu was up; without a menu the checks
  // below would say nothing about it.
  EXPECT_TRUE(shown);
  EXPECT_TRUE(behavior.isNull());
  // The flag is a static of the plug-in class, so it can be lowered after the behaviour is gone,
  // and it must be.
  EXPECT_FALSE(kv::KevranePlugin::sUserAction);
}

} // namespace
