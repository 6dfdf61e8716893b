// The cut-plane tool of the widget builder and its items, bound to a real
// cut-plane list of the context's active task, with the item factory
// registered as the plug-in does and TaskCore's content-list and update
// actions on the test action manager. The visible box and the camera come
// from small test services (the 3D view is the plug-in's).

#include <LumerisWidgets/BucketTool.h>
#include <LumerisWidgets/ColorBucketWidget.h>
#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/CutPlaneItem.h>
#include <LumerisWidgets/CutPlaneTool.h>
#include <LumerisWidgets/ExportBucketWidget.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/UpdateAction.h>

#include "FakeGuiServices.h"
#include "WidgetsTestSupport.h"

#include <qzGlView/qzCameraFrame.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace {

using kv::client::CutPlaneItem;
using kv::client::CutPlaneModel;

/// Keeps the editing cut plane and announces it as the plug-in's context
/// does; records whether a plane was still listed when editing was cleared.
class PlaneContext : public widgettest::ActiveGroupContext {
public:
  const QByteArray& getActiveCutPlanesId() override { return mCutPlanes; }
  const QByteArray& getEditingCutPlaneId() override { return mEditing; }
  // The list is asked before mEditing changes, because the old id is the one to look up. The
  // signal goes out on every call, even when the id is the same.
  void setEditingCutPlaneId(const QByteArray& id) override {
    if (id.isEmpty() && mList)
      mClearedWhileListed = mList->getOrder(mEditing) != kv::client::CutPlanes::cNotFound;
    mEditing = id;
    emit editingCutPlaneIdChanged(id);
  }
  QByteArray mCutPlanes;
  QByteArray mEditing;
  // Must be set for the clearing check to run; start() points it at the list the tool is bound to.
  kv::client::CutPlanes* mList = nullptr;
  // Written again at each clearing, so it speaks for the latest one.
  bool mClearedWhileListed = false;
};

// Gives the visible box a centre away from the origin, so a plane fitted to it is told apart from
// one left at its default placement.
class BoxServices : public contenttest::FakeGuiServices {
public:
  Wm4::Box3<float> getVisibleGeometriesBoundingBox() override {
    Wm4::Box3<float> box;
    box.Center = Wm4::Vector3<float>(4.0f, 5.0f, 6.0f);
    return box;
  }
};

// Runs the builder's cut-plane tool on a real list and drives it through its child widgets, found
// by object name. Tests call start() themselves, since each needs its own number of planes.
class CutPlaneToolTest : public widgettest::SessionFixture {
protected:
  // The order matters: the context knows the task and the list, the actions are registered and the
  // item factory is in place before the tool is bound, because binding makes the rows at once.
  void start(int count) {
    mContainer = new kv::asset::Container();
    ASSERT_TRUE(mSession.addContainer(mContainer, -1));
    mPlaneContext.mSession = &mSession;
    mPlaneContext.mActiveTaskId = taskId();
    mPlanesList = contenttest::Add(*mContainer, new kv::client::CutPlanes());
    mPlaneContext.mCutPlanes = mPlanesList->getContentId();
    mPlaneContext.mList = mPlanesList;
    for (int i = 0; i < count; ++i) {
      auto* plane = contenttest::Add(*mContainer, new CutPlaneModel());
      plane->setName(QStringLiteral("Plane %1").arg(i));
      // The list stores ids only; the plane itself belongs to the container, so taking an id off
      // the list later does not remove the model.
      mPlanesList->push_back(plane->getContentId());
    }
    for (kal::kalAction* action :
         std::initializer_list<kal::kalAction*>{&mCreate, &mRemove, &mUpdate})
      ASSERT_TRUE(mCommon.mManager.addAction(action));
    mBuilder = std::make_unique<kv::client::WidgetBuilder>(&mBundle, nullptr);
    ASSERT_TRUE(mBuilder->registerWidgetFactory<CutPlaneItem>(nullptr));
    tool()->setActiveCutplanes(&mSession, taskId(), mPlanesList->getContentId());
    // Both settings are application-wide and limit how far apart in time and place the two clicks
    // may be. They are set on each start because one test lowers the time to 1 ms.
    QApplication::setStartDragTime(500);
    QApplication::setStartDragDistance(10);
  }
  kv::client::CutPlaneTool* tool() const { return mBuilder->getCutPlaneTool(); }
  QByteArray taskId() const { return mContainer->getContainerId(); }
  // Goes from list position to model through the id. The index must be below the list's length,
  // since the iterator is advanced unchecked.
  CutPlaneModel* plane(int index) const {
    auto it = mPlanesList->getContentList().begin();
    std::advance(it, index);
    return mContainer->getContent<CutPlaneModel>(*it);
  }
  /// The items in layout order.
  std::vector<CutPlaneItem*> items() const {
    std::vector<CutPlaneItem*> shown;
    QLayout* layout = tool()->findChild<QWidget*>("mainCutPlaneContainer")->layout();
    // The layout may also hold spacers or other widgets; a spacer has no widget, and the cast
    // turns both into null, so only rows are collected.
    for (int i = 0; i < layout->count(); ++i)
      if (auto* item = qobject_cast<CutPlaneItem*>(layout->itemAt(i)->widget()))
        shown.push_back(item);
    return shown;
  }
  // Delivers the event straight to the row's frame and returns once it is handled. The position is
  // in the frame's own coordinates.
  static void mouse(CutPlaneItem* item, QEvent::Type type, QPoint at) {
    QWidget* frame = item->findChild<QWidget*>("mainFrame");
    QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &event);
  }
  // The second position is one pixel off in each direction and follows at once, well within the 10
  // pixels and 500 ms set in start().
  static void doubleClick(CutPlaneItem* item) {
    mouse(item, QEvent::MouseButtonPress, QPoint(5, 5));
    mouse(item, QEvent::MouseButtonDblClick, QPoint(6, 6));
  }
  // Counts rows by the property on their frame; a frame that never had it gives an invalid value,
  // which reads as false.
  int highlighted() const {
    int count = 0;
    for (CutPlaneItem* item : items())
      count += item->findChild<QWidget*>("mainFrame")->property("isSelected").toBool() ? 1 : 0;
    return count;
  }
  QUndoStack& undo() { return mCommon.mManager.editUndoStack(); }

  PlaneContext mPlaneContext;
  BoxServices mGui;
  // Holds pointers to the three services, so it is declared after them and is what the builder
  // gets in place of the base fixture's bundle.
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mPlaneContext};
  kv::client::CreateAction<CutPlaneModel> mCreate{"CreateCutPlaneModelAction", "Create",
                                                  &mCommon.mManager};
  kv::client::RemoveAction<CutPlaneModel> mRemove{"RemoveCutPlaneModelAction", "Remove",
                                                  &mCommon.mManager};
  kv::client::UpdateAction mUpdate{&mCommon.mManager};
  kv::client::CutPlanes* mPlanesList = nullptr;
  // Declared last and so destroyed first, while the actions, services and context its widgets use
  // still exist.
  std::unique_ptr<kv::client::WidgetBuilder> mBuilder;
};

TEST_F(CutPlaneToolTest, CreatedPlaneIsFittedAndSelectedAnUndoneOneKeepsItsPlacement) {
  start(1);
  plane(0)->setSelected(true);
  tool()->findChild<QPushButton*>("createCutPlane")->click();
  ASSERT_EQ(mPlanesList->getContentList().size(), 2u);
  CutPlaneModel* created = plane(1);
  // The fourth column of the matrix is the translation: the new plane sits at the centre of the
  // visible box, (4, 5, 6).
  EXPECT_EQ(created->getTransformation().column(3), QVector4D(4, 5, 6, 1));
  EXPECT_TRUE(created->isSelected());
  EXPECT_FALSE(plane(0)->isSelected());
  EXPECT_FALSE(tool()->property("editing").toBool());
  EXPECT_EQ(items().size(), 2u);

  // Placed elsewhere, removed and brought back: the placement stays.
  QMatrix4x4 moved;
  // Any placement other than the box centre will do: fitting the plane a second time would move it
  // back to (4, 5, 6) and show.
  moved.translate(-1, -2, -3);
  created->setTransformation(moved);
  const QByteArray id = created->getContentId();
  // Takes only the id off the list, as undoing the creation would; the model stays in the
  // container, so its id can be listed again below.
  mPlanesList->remove(1);
  EXPECT_EQ(items().size(), 1u);
  mPlanesList->push_back(id);
  EXPECT_EQ(mContainer->getContent<CutPlaneModel>(id)->getTransformation(), moved);
}

// Fitting is meant for the plane that the button creates. When the click creates nothing, the tool
// must not stay in wait, or the next plane listed by other means would be moved to the box centre.
TEST_F(CutPlaneToolTest, WithoutTheCreateActionALaterPlaneKeepsItsPlacement) {
  start(0);
  EXPECT_EQ(tool()->findChild<QLabel*>("label_2")->text(), QString("Want to cut ?"));
  // isHidden() is asked because the tool is never shown here: isVisible() would be false for every
  // child, whatever its own state.
  EXPECT_FALSE(tool()->findChild<QWidget*>("emptyStateFrame")->isHidden());
  mCommon.mManager.removeAction(&mCreate);
  tool()->findChild<QPushButton*>("createCutPlane")->click();
  EXPECT_FALSE(tool()->property("editing").toBool());
  auto* pasted = contenttest::Add(*mContainer, new CutPlaneModel());
  const QMatrix4x4 placement = pasted->getTransformation();
  mPlanesList->push_back(pasted->getContentId());
  EXPECT_EQ(pasted->getTransformation(), placement);
  EXPECT_TRUE(tool()->findChild<QWidget*>("emptyStateFrame")->isHidden());
}

// A double click makes a plane the edited one, a double click on another row moves the editing
// there, and one on the edited row ends it. The rows are fetched once, so the same widgets must
// follow all these changes.
TEST_F(CutPlaneToolTest, DoubleClickTogglesTheOneEditingPlane) {
  start(2);
  std::vector<CutPlaneItem*> shown = items();
  ASSERT_EQ(shown.size(), 2u);
  doubleClick(shown[0]);
  EXPECT_EQ(mPlaneContext.mEditing, plane(0)->getContentId());
  EXPECT_EQ(shown[0]->objectName(), QString("activeCutPlaneWidget"));
  doubleClick(shown[1]);
  EXPECT_EQ(highlighted(), 1);
  EXPECT_TRUE(shown[0]->objectName().isEmpty());
  doubleClick(shown[1]);
  EXPECT_TRUE(mPlaneContext.mEditing.isEmpty());
  EXPECT_EQ(highlighted(), 0);

  // Too far from the press, then too late after it: nothing changes.
  mouse(shown[0], QEvent::MouseButtonPress, QPoint(5, 5));
  // Twenty pixels from the press, against a limit of ten.
  mouse(shown[0], QEvent::MouseButtonDblClick, QPoint(25, 5));
  // With a limit of 1 ms, the 5 ms sleep makes the second click late although it lands on the same
  // spot.
  QApplication::setStartDragTime(1);
  mouse(shown[0], QEvent::MouseButtonPress, QPoint(5, 5));
  QThread::msleep(5);
  mouse(shown[0], QEvent::MouseButtonDblClick, QPoint(5, 5));
  EXPECT_TRUE(mPlaneContext.mEditing.isEmpty());
}

// The context must hear that editing ends while the plane is still listed; in the other order its
// listeners would look up an id that the list no longer holds.
TEST_F(CutPlaneToolTest, RemovingTheEditingPlaneClearsItFirst) {
  start(1);
  doubleClick(items()[0]);
  items()[0]->findChild<QPushButton*>("removeButton")->click();
  EXPECT_TRUE(mPlaneContext.mClearedWhileListed);
  EXPECT_TRUE(mPlaneContext.mEditing.isEmpty());
  EXPECT_TRUE(mPlanesList->getContentList().empty());
  EXPECT_FALSE(tool()->findChild<QWidget*>("emptyStateFrame")->isHidden());
}

TEST_F(CutPlaneToolTest, RenamingWritesOnlyChangesAndCuttingFollowsUndo) {
  start(1);
  auto* name = items()[0]->findChild<QLineEdit*>("cutPlaneName");
  EXPECT_EQ(name->text(), QString("Plane 0"));
  // Stands in for the rename command, which opens the field. The slot is then called by name,
  // because setText() does not emit editingFinished; the asserts fail should no such slot exist.
  name->setEnabled(true);
  ASSERT_TRUE(QMetaObject::invokeMethod(items()[0], "on_cutPlaneName_editingFinished"));
  EXPECT_EQ(undo().count(), 0);
  EXPECT_FALSE(name->isEnabled());
  // An empty name counts as a change like any other: it is written and makes one undo step.
  name->setText(QString());
  ASSERT_TRUE(QMetaObject::invokeMethod(items()[0], "on_cutPlaneName_editingFinished"));
  EXPECT_EQ(undo().count(), 1);
  EXPECT_TRUE(plane(0)->getName().isEmpty());

  auto* cutting = items()[0]->findChild<QPushButton*>("cuttingButton");
  const bool initially = plane(0)->getIsCutting();
  cutting->click();
  EXPECT_EQ(plane(0)->getIsCutting(), !initially);
  EXPECT_EQ(cutting->toolTip(),
            initially ? QString("Cutting is disabled") : QString("Cutting is enabled"));
  // Takes back the cutting step only. The button must follow the model here, as no click tells it
  // of the change.
  undo().undo();
  EXPECT_EQ(cutting->isChecked(), initially);
  EXPECT_EQ(cutting->toolTip(),
            initially ? QString("Cutting is enabled") : QString("Cutting is disabled"));
}

TEST_F(CutPlaneToolTest, RightClickSelectsAndRenameOpensTheField) {
  start(2);
  CutPlaneItem* item = items()[1];
  // Queued before the event is sent, since the timer can fire only in the event loop that the open
  // menu runs inside sendEvent. Without it the test would wait there for a user.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions())
      if (action->text() == QLatin1String("Rename")) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
      }
    // If there is no Rename entry the menu is closed, so the test ends with a failed expectation
    // instead of hanging.
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), item->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(item, &event);
  EXPECT_TRUE(plane(1)->isSelected());
  EXPECT_FALSE(plane(0)->isSelected());
  EXPECT_TRUE(item->findChild<QLineEdit*>("cutPlaneName")->isEnabled());
}

TEST_F(CutPlaneToolTest, PooledRowsForgetTheirPlaneWhateverTheActiveTask) {
  start(2);
  const std::vector<CutPlaneItem*> bound = items();
  ASSERT_EQ(bound.size(), 2u);
  // Puts the first row into the editing state, so that the checks below cover its object name as
  // well as the texts.
  doubleClick(bound[0]);
  const bool cutting = bound[1]->findChild<QPushButton*>("cuttingButton")->isChecked();
  // The context moves to another task before the tool lets its rows go,
  // as when the user switches tasks: the rows must still drop their plane.
  mPlaneContext.mActiveTaskId = QByteArray("elsewhere");
  tool()->setActiveCutplanes(nullptr, QByteArray(), QByteArray());
  // Changes the models after the rows were let go. A row still connected to its plane would take
  // over the new name or the new cutting state.
  plane(0)->setName(QStringLiteral("Renamed"));
  plane(1)->setIsCutting(!cutting);
  EXPECT_EQ(bound[1]->findChild<QPushButton*>("cuttingButton")->isChecked(), cutting);
  for (CutPlaneItem* item : bound) {
    EXPECT_TRUE(item->findChild<QLineEdit*>("cutPlaneName")->text().isEmpty());
    EXPECT_FALSE(item->isSelected());
    EXPECT_NE(item->objectName(), QString("activeCutPlaneWidget"));
  }
}

// Binds and unbinds the three tools many times, then draws rows from the builder to see that none
// kept a parent, an id or a name from its last use.
TEST_F(CutPlaneToolTest, RebindingGivesEveryRowBackUnboundAndParentless) {
  start(3);
  auto& session = mSession;
  const QByteArray planes = mPlanesList->getContentId();
  // Export and colour lists in the same task, for their tools.
  auto* exports = contenttest::Add(*mContainer, new kv::client::ExportsModel());
  auto* colors = contenttest::Add(*mContainer, new kv::client::ColorsModel());
  for (int i = 0; i < 3; ++i) {
    exports->push_back(
        contenttest::Add(*mContainer, new kv::client::ExportBucketModel())->getContentId());
    colors->push_back(
        contenttest::Add(*mContainer, new kv::client::ColorBucketModel())->getContentId());
  }
  for (int round = 0; round < 100; ++round) {
    tool()->setActiveCutplanes(nullptr, QByteArray(), QByteArray());
    tool()->setActiveCutplanes(&session, taskId(), planes);
    mBuilder->getExportTool()->setExportsModelId(nullptr, QByteArray());
    mBuilder->getExportTool()->setExportsModelId(&session, taskId());
    mBuilder->getColorTool()->setActiveColor(nullptr, QByteArray(), QByteArray());
    mBuilder->getColorTool()->setActiveColor(&session, taskId(), colors->getContentId());
  }
  // A last unbinding, so that the rows inspected below have all come back from the tools.
  tool()->setActiveCutplanes(nullptr, QByteArray(), QByteArray());
  mBuilder->getExportTool()->setExportsModelId(nullptr, QByteArray());
  mBuilder->getColorTool()->setActiveColor(nullptr, QByteArray(), QByteArray());
  // Each row is given back right after its checks, so the loop holds one at a time.
  for (int i = 0; i < 3; ++i) {
    auto* item = mBuilder->getWidget<CutPlaneItem>(nullptr);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isHidden() && !item->parent() && item->getCutplaneId().isEmpty());
    EXPECT_TRUE(item->findChild<QLineEdit*>("cutPlaneName")->text().isEmpty());
    mBuilder->giveBackWidget(item);
  }
  std::vector<QWidget*> rows;
  // Goes on for the initial pool size, more than the few rows each tool was showing would need,
  // with the same checks for export and colour rows.
  for (int i = 0; i < kv::client::WidgetBuilder::cInitialPoolSize; ++i) {
    auto* exportRow = mBuilder->getExportBucketWidget(nullptr);
    auto* colorRow = mBuilder->getColorBucketWidget(nullptr);
    EXPECT_TRUE(exportRow->isHidden() && !exportRow->parent() &&
                exportRow->getObjectGroupId().isEmpty());
    EXPECT_TRUE(colorRow->isHidden() && !colorRow->parent() &&
                colorRow->getObjectGroupId().isEmpty());
    mBuilder->giveBackExportBucketWidget(exportRow);
    mBuilder->giveBackColorBucketWidget(colorRow);
  }
}

} // namespace
