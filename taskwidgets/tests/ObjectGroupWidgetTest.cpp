// Layer rows bound to real TaskCore layers of a session: the header's
// clicks, renaming through the real "UpdateAction", row and filter drops
// (drop events are handed to the row directly, as a drag needs a real
// drag-and-drop session), and the counts the row shows.

#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericContentContainer.h>
#include <LumerisWidgets/LayerWidget.h>

#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/GeometryExportAction.h>
#include <TaskCore/GotoAction.h>
#include <TaskCore/MetadataExportAction.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>
#include <tuple>

namespace {

using kv::client::DragPayload;
using kv::client::Filter;
using kv::client::LayerModel;
using kv::client::LayerWidget;
using kv::client::ObjectGroupWidget;

// Stands in for the real list behind the rows. Its override only records the id a row asks to
// activate, so a test can count activations without anything being opened.
class LayerList : public kv::client::GenericContentContainer<LayerModel> {
public:
  using GenericContentContainer::GenericContentContainer;
  std::vector<QByteArray> mActivated;

protected:
  void activeContent(const QByteArray& id) override { mActivated.push_back(id); }
};

/// Opens the row's drop slot and the widgets the tests look at.
class Row : public LayerWidget {
public:
  using LayerWidget::LayerWidget;
  using LayerWidget::onDrop;
  using LayerWidget::onFilterSolverFinished;
  // Looks the child up by object name and type, at any depth, and returns null when none fits.
  // Most callers use the result unchecked, so renaming a widget in the form ends in a crash here
  // rather than a failed expectation.
  template <class T = QWidget> T* part(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
  }
  // Sends the event synchronously to the header, so its effect can be checked on the next line.
  // Press and release share the default point, which keeps them within the drag distance. The
  // button is also passed as the held-buttons state, even for a release, where Qt itself would
  // report only the buttons still down.
  void mouse(QEvent::Type type, Qt::MouseButton button = Qt::LeftButton, QPoint at = {5, 5}) {
    QMouseEvent event(type, at, button, button, Qt::NoModifier);
    QApplication::sendEvent(part("headerFrame"), &event);
  }
};

class ObjectGroupWidgetTest : public widgettest::SessionFixture {
protected:
  void SetUp() override {
    // Makes layers 0 to 3. This comes first because the list below is bound by the ids of the task
    // and of its layer list.
    makeTask(4);
    mList.setTaskContainer(&mSession, taskId());
    mList.setOrderedListModelId(listId());
    ASSERT_TRUE(mCommon.mManager.addAction(&mUpdate));
    ASSERT_TRUE(mCommon.mManager.addAction(&mCopy));
    ASSERT_TRUE(mCommon.mManager.addAction(&mMove));
    // Clicks are told from drags by these limits.
    QApplication::setStartDragTime(500);
    // With a limit of 10 pixels, a press at (5, 5) and a release at (40, 5) lie 35 pixels apart
    // and count as a drag, not a click.
    QApplication::setStartDragDistance(10);
  }
  // Builds an unparented row the caller owns, bound to the layer at `index`. The container is set
  // before the group id, so the row already knows its list when it is bound.
  std::unique_ptr<Row> row(int index) {
    auto widget = std::make_unique<Row>(&mServices);
    widget->setContentContainerInterface(&mList);
    widget->setObjectGroupId(&mSession, taskId(), id(index));
    return widget;
  }
  // Tests read the count of this stack to tell whether a gesture made exactly one undoable edit or
  // none.
  QUndoStack& undo() { return mCommon.mManager.editUndoStack(); }

  // The manager lives in the base fixture, so it exists before these actions are constructed and
  // is still there when they are destroyed.
  kv::client::UpdateAction mUpdate{&mCommon.mManager};
  kv::client::CopyFilterAction mCopy{&mCommon.mManager};
  kv::client::MoveFilterAction mMove{&mCommon.mManager};
  // Rows keep a pointer to this list. They are locals of the test bodies and so are gone before
  // the fixture and its list.
  LayerList mList{&mServices};
};

// The caller must keep the result alive for as long as an event built from it is in use, since
// Qt's drag and drop events store only the pointer.
std::unique_ptr<QMimeData> Data(const QString& type, const QByteArray& bytes) {
  auto data = std::make_unique<QMimeData>();
  data->setData(type, bytes);
  return data;
}

// The requested destination is an index into the list as it stands once the dragged row has been
// taken out, so a row dragged downwards lands one lower in number than the slot it was dropped on.
TEST_F(ObjectGroupWidgetTest, RowDropsRequestTheMoveCountedAfterRemoval) {
  struct Case {
    int mDragged;
    int mOnto;
    int mLowerHalf;
    int mDestination;  // -1: no move requested
  };
  // Dropping 0 on the lower half of 2 aims at slot 3, and taking row 0 out from above makes that
  // 2; the upper half gives 2 - 1 = 1. Dragging 3 upwards onto 1 needs no correction: 1 for the
  // upper half, 2 for the lower. The last two cases end where the row already was, yet a move is
  // still requested; only a drop on the row itself requests none.
  const Case cases[] = {
      {0, 2, 1, 2}, {0, 2, 0, 1}, {3, 1, 0, 1}, {3, 1, 1, 2},
      {2, 2, 1, -1}, {2, 2, 0, -1}, {1, 2, 0, 1}, {2, 1, 1, 2},
  };
  for (const Case& c : cases) {
    auto onto = row(c.mOnto);
    QSignalSpy moves(onto.get(), &ObjectGroupWidget::move);
    const auto data = Data(ObjectGroupWidget::sObjectGroupMimeType, DragPayload::Write({id(c.mDragged)}));
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The half is passed as an argument, 1 for the lower and 0 for the upper, which is why the
    // event can keep the same position in every case.
    onto->onDrop(&drop, c.mLowerHalf);
    if (c.mDestination < 0) {
      EXPECT_EQ(moves.count(), 0) << c.mDragged << " on itself";
      continue;
    }
    // Must stop the test here, as the lines below index into the first recorded signal.
    ASSERT_EQ(moves.count(), 1) << c.mDragged << " onto " << c.mOnto;
    EXPECT_EQ(moves.at(0).at(0).toInt(), c.mDragged);
    EXPECT_EQ(moves.at(0).at(1).toInt(), c.mDestination) << c.mDragged << " onto " << c.mOnto;
  }
}

// Broken payloads, and a row of another list (all lists drag the same
// type): no move.
TEST_F(ObjectGroupWidgetTest, ForeignRowPayloadsRequestNothing) {
  auto onto = row(1);
  QSignalSpy moves(onto.get(), &ObjectGroupWidget::move);
  const QByteArray whole = DragPayload::Write({id(0)});
  // In order: one byte short, no payload at all, one byte too long, and a well-formed payload
  // whose id is not in this list. The last one shows that decoding alone is not enough and the id
  // has to be looked up.
  for (const QByteArray& bytes :
       {whole.left(whole.size() - 1), QByteArray("text"), whole + "x", DragPayload::Write({"elsewhere"})}) {
    const auto data = Data(ObjectGroupWidget::sObjectGroupMimeType, bytes);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    onto->onDrop(&drop, 1);
  }
  EXPECT_EQ(moves.count(), 0);
}

TEST_F(ObjectGroupWidgetTest, FilterDropsOfEitherTypeCopyOrMoveToTheEndOfTheRoot) {
  // The layers get their services before a filter is created in them or a row is bound to them.
  for (LayerModel* layer : mLayers) layer->initializeWithServices(&mServices);
  // Lists only the direct children of the root filter, so a drop that nested the filter deeper
  // would not change the size.
  const auto rootIds = [this](int index) {
    std::vector<QByteArray> ids;
    for (const Filter* filter : mLayers[index]->getFilterSolver()->getRootFilter()->getFilters())
      ids.push_back(filter->getFilterId());
    return ids;
  };
  // Created on the layer itself and not through an action, so it adds no step to the undo count
  // checked at the end.
  const Filter::FilterId dragged = mLayers[0]->createFilter({Filter::LiteralFilter},
                                                            Filter::FilterId::null, -1,
                                                            Filter::FilterId::null, false);
  ASSERT_FALSE(dragged.isNull());
  auto target = row(1);
  QWidget* frame = target->part("mainFrame");
  const std::size_t before = rootIds(1).size();
  // The filter id comes first, then the id of the layer it is dragged from, which a move needs to
  // take it out of there.
  const QByteArray payload = DragPayload::Write({dragged, id(0)});
  struct Case {
    QString mType;
    Qt::DropAction mAction;
    QByteArray mBytes;
    std::size_t mTargetSize;
    std::size_t mSourceSize;
  };
  const std::size_t source = rootIds(0).size();
  // The cases share both layers, so the sizes are running totals and the order matters. Two copies
  // and a move bring the target to before + 3, and the move alone shrinks the source by one. The
  // cut-off payload and the plain text then leave both as they were.
  const Case cases[] = {
      {ObjectGroupWidget::sFilterMimeType, Qt::CopyAction, payload, before + 1, source},
      {ObjectGroupWidget::sLegacyFilterMimeType, Qt::CopyAction, payload, before + 2, source},
      {ObjectGroupWidget::sFilterMimeType, Qt::MoveAction, payload, before + 3, source - 1},
      {ObjectGroupWidget::sFilterMimeType, Qt::CopyAction, payload.left(payload.size() - 2),
       before + 3, source - 1},
      {"text/plain", Qt::CopyAction, payload, before + 3, source - 1},
  };
  for (const Case& c : cases) {
    const auto data = Data(c.mType, c.mBytes);
    QDragEnterEvent enter(QPoint(5, 5), c.mAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    // Entering is judged by the type alone: the cut-off payload is still accepted here and only
    // the drop finds it unusable.
    EXPECT_EQ(enter.isAccepted(), c.mType != "text/plain") << c.mType.toStdString();
    QDropEvent drop(QPointF(5, 5), c.mAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Qt picks an initial drop action from the possible actions and the modifiers; setting it
    // makes the case's action the one the row reads.
    drop.setDropAction(c.mAction);
    QApplication::sendEvent(frame, &drop);
    EXPECT_EQ(rootIds(1).size(), c.mTargetSize) << c.mType.toStdString();
    EXPECT_EQ(rootIds(0).size(), c.mSourceSize) << c.mType.toStdString();
  }
  // One undo step for each of the three drops that changed something, none for the two refused
  // ones.
  EXPECT_EQ(undo().count(), 3);
}

TEST_F(ObjectGroupWidgetTest, HeaderClicksSelectActivateAndRename) {
  auto widget = row(1);
  widget->mouse(QEvent::MouseButtonPress);
  widget->mouse(QEvent::MouseButtonRelease);
  EXPECT_EQ(selected(), std::vector<int>{1});

  // A double click activates; its release is not another click.
  select({});
  widget->mouse(QEvent::MouseButtonPress);
  widget->mouse(QEvent::MouseButtonRelease);
  widget->mouse(QEvent::MouseButtonDblClick);
  // Qt sends press, release, double click, release. The first release has already selected the
  // row, so the selection is emptied here to show that the last release adds nothing.
  select({});
  widget->mouse(QEvent::MouseButtonRelease);
  EXPECT_EQ(selected(), std::vector<int>{});
  EXPECT_EQ(mList.mActivated.size(), 1u);

  // A right button or a release far from the press is no click.
  widget->mouse(QEvent::MouseButtonPress, Qt::RightButton);
  widget->mouse(QEvent::MouseButtonRelease, Qt::RightButton);
  widget->mouse(QEvent::MouseButtonPress);
  widget->mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(40, 5));
  EXPECT_EQ(selected(), std::vector<int>{});

  // On the active group a click renames.
  mContext.setActiveObjectGroup(id(1));
  // The name field is disabled while the row only shows the name and enabled while it is being
  // edited, so its enabled state tells whether renaming has begun.
  auto* edit = widget->part<QLineEdit>("nameEdit");
  EXPECT_FALSE(edit->isEnabled());
  widget->mouse(QEvent::MouseButtonPress);
  widget->mouse(QEvent::MouseButtonRelease);
  EXPECT_TRUE(edit->isEnabled());
  // Finishing with the text unchanged ends the editing and must not leave an empty step on the
  // undo stack.
  emit edit->editingFinished();
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(undo().count(), 0);
  // The field is disabled again by now. Setting the text works all the same, and the emitted
  // signal alone carries the rename.
  edit->setText("Renamed");
  emit edit->editingFinished();
  EXPECT_EQ(mLayers[1]->getName(), QString("Renamed"));
  EXPECT_EQ(undo().count(), 1);
}

// Rows are reused for other layers, so unbinding has to clear both an open name edit and the note
// that the next release belongs to a double click.
TEST_F(ObjectGroupWidgetTest, ARowLentAgainCarriesNoEditingOfItsLastGroup) {
  auto widget = row(0);
  mContext.setActiveObjectGroup(id(0));
  widget->mouse(QEvent::MouseButtonPress);
  widget->mouse(QEvent::MouseButtonRelease);
  auto* edit = widget->part<QLineEdit>("nameEdit");
  ASSERT_TRUE(edit->isEnabled());
  widget->mouse(QEvent::MouseButtonDblClick);  // its release never comes

  // Given back and lent for another layer, as the visibility tool does.
  widget->setObjectGroupId(nullptr, QByteArray(), QByteArray());
  // Without an active group the next click has to select; on an active one it would start a rename
  // instead.
  mContext.setActiveObjectGroup(QByteArray());
  select({});
  widget->setObjectGroupId(&mSession, taskId(), id(1));
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(edit->text(), QString("Layer 1"));
  widget->mouse(QEvent::MouseButtonPress);
  widget->mouse(QEvent::MouseButtonRelease);
  EXPECT_EQ(selected(), std::vector<int>{1}) << "the first click of the new group counts";
  // The edit left open on layer 0 was dropped when the row was given back, not written to the
  // layer.
  EXPECT_EQ(mLayers[0]->getName(), QString("Layer 0"));
}

TEST_F(ObjectGroupWidgetTest, SameBindingTwiceDoesNotRestartTheSolver) {
  for (LayerModel* layer : mLayers) layer->initializeWithServices(&mServices);
  auto widget = row(0);
  int starts = 0;
  // Connected after the row's first binding, so only what the repeated binding sets off is
  // counted.
  QObject::connect(mLayers[0]->editFilterSolver(), &kv::client::AsyncDocument::asyncDocumentStartUpdate,
                   [&starts] { ++starts; });
  const int requests = mCommon.mSolverRequests;
  widget->setObjectGroupId(&mSession, taskId(), id(0));
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(mCommon.mSolverRequests, requests);
}

TEST_F(ObjectGroupWidgetTest, CountsErrorsAndStatsFrame) {
  auto widget = row(0);
  // Called by hand to refresh the counts, without waiting for a solver run. Zero takes the
  // singular in the tool tips: "0 instance", "0 triangle".
  widget->onFilterSolverFinished();
  auto* counter = widget->part<QLabel>("counterLabel");
  EXPECT_EQ(counter->text(), QString("0"));
  EXPECT_EQ(counter->toolTip(), QString("0 instance"));
  // The row is never shown, so isVisible() would be false whatever the frame's state;
  // isVisibleTo() tells whether it would appear along with the row.
  EXPECT_FALSE(widget->part("statsFrame")->isVisibleTo(widget.get()));
  mLayers[0]->setSelected(true);
  EXPECT_TRUE(widget->part("statsFrame")->isVisibleTo(widget.get()));
  EXPECT_TRUE(widget->part("errorIndicatorLabel")->isHidden());
  EXPECT_EQ(widget->part<QLabel>("trianglesCount")->toolTip(), QString("0 triangle"));
}

TEST_F(ObjectGroupWidgetTest, AFilterForAnotherBuildDeepInTheTreeMarksTheRow) {
  mLayers[0]->initializeWithServices(&mServices);
  auto widget = row(0);
  widget->onFilterSolverFinished();
  auto* marker = widget->part<QLabel>("errorIndicatorLabel");
  EXPECT_TRUE(marker->isHidden());
  EXPECT_TRUE(marker->toolTip().isEmpty());

  const Filter::FilterId set = mLayers[0]->createFilter(
      {Filter::SetFilter}, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  // Sits inside the set, two levels below the root, so the row has to search the whole tree and
  // not just the root's children to find the error.
  const Filter::FilterId list = mLayers[0]->createFilter({Filter::PartInstancesListFilter}, set, -1,
                                                         Filter::FilterId::null, false);
  Filter* nested = mLayers[0]->editFilterSolver()->getRootFilter()->editFilter(list);
  ASSERT_TRUE(nested);
  // A copy of the descriptor with only the build changed. It is applied without the id, so the
  // filter keeps its identity in the tree.
  Filter::FilterDescriptor descriptor = nested->getFilterDescriptor();
  descriptor.mDataBuild = "another build";
  nested->applyFilterDescriptorExceptId(descriptor);
  widget->onFilterSolverFinished();
  EXPECT_FALSE(marker->isHidden());
  EXPECT_EQ(marker->toolTip(), QString("Filter error"));
}

TEST_F(ObjectGroupWidgetTest, ContextMenuOffersGotoExportsAndTogglesTheCutPlane) {
  kv::client::GotoAction gotoAction{nullptr, &mCommon.mManager};
  kv::client::GeometryExportAction geometry{&mServices, &mCommon.mManager};
  kv::client::MetadataExportAction metadata{&mServices, &mCommon.mManager};
  // The casts give the list one element type, as the three actions are of different classes.
  for (kal::kalAction* action : {static_cast<kal::kalAction*>(&gotoAction),
                                 static_cast<kal::kalAction*>(&geometry),
                                 static_cast<kal::kalAction*>(&metadata)})
    ASSERT_TRUE(mCommon.mManager.addAction(action));
  mLayers[0]->initializeWithServices(&mServices);
  auto widget = row(0);
  auto* marker = widget->part<QLabel>("ignoreCutplaneLabel");

  // Opens the row's menu, notes its entries and picks the one named `choice`
  // (by its text) with the mouse, as a user would.
  const auto openAndPick = [&](const QString& choice) {
    QStringList entries;
    bool gotoEnabled = true;
    bool checked = false;
    // The menu runs its own event loop inside the sendEvent() below. The timer is set beforehand
    // and fires within that loop, while the locals it captures by reference are still alive.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      QAction* picked = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        entries << action->text();
        if (action == &gotoAction) gotoEnabled = action->isEnabled();
        if (action->text() == choice) {
          picked = action;
          // Read before the click, which toggles the entry, so this is the state the user saw on
          // opening the menu.
          checked = action->isChecked();
        }
      }
      if (picked)
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
      else
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(widget.get(), &event);
    return std::make_tuple(entries, gotoEnabled, checked);
  };

  const auto [entries, gotoEnabled, wasChecked] = openAndPick("Ignore cut plane");
  ASSERT_GE(entries.size(), 4);
  // Only the first four entries and their order are fixed; more may follow.
  EXPECT_EQ(entries.mid(0, 4),
            (QStringList{gotoAction.text(), geometry.text(), metadata.text(), "Ignore cut plane"}));
  EXPECT_FALSE(gotoEnabled) << "nothing found, nothing to frame";
  EXPECT_FALSE(wasChecked);
  EXPECT_TRUE(mLayers[0]->isIgnoreCutplane());
  EXPECT_FALSE(marker->isHidden());
  // Ignoring the cut plane is switched on the layer directly and is not an undoable edit.
  EXPECT_EQ(undo().count(), 0);

  const auto again = openAndPick("Ignore cut plane");
  EXPECT_TRUE(std::get<2>(again));
  EXPECT_FALSE(mLayers[0]->isIgnoreCutplane());
  EXPECT_TRUE(marker->isHidden());

  // Closing the menu changes nothing.
  openAndPick(QString());
  EXPECT_FALSE(mLayers[0]->isIgnoreCutplane());
}

} // namespace
