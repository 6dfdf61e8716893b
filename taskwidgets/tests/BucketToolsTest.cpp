// The export and colour tools of the widget builder, bound to real export
// and colour lists of a task, with TaskCore's content-list actions
// registered under the plug-in's names on the test action manager. The
// export services are TaskCore's test services, recording what they are
// asked to export (the plug-in's exporter is not a library these tests
// link).

#include <LumerisWidgets/BucketTool.h>
#include <LumerisWidgets/ColorBucketWidget.h>
#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/ExportBucketWidget.h>
#include <LumerisWidgets/ObjectGroupWidget.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/FilterSolver.h>

#include "ExportTestSupport.h"
#include "QueryTestSupport.h"
#include "WidgetsTestSupport.h"

#include <QBoxLayout>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUndoStack>

#include <memory>

namespace {

using kv::client::ColorBucketModel;
using kv::client::ExportBucketModel;

// Searches all descendants by object name and returns null if none has that name and type. Callers
// that use the result directly rely on the name being present in the tool.
template <class T = QWidget> T* Part(const QWidget* tool, const char* name) {
  return tool->findChild<T*>(QString::fromLatin1(name));
}

// Stands in for the exporter: it keeps the items of the latest request, replacing those of the one
// before, and ignores the profiles, the flag and the callback.
class RecordingExports : public exporttest::TestExportServices {
public:
  void exportItems(const std::vector<tExportItem>& items,
                   const kv::client::ExportProfilModelInterface*,
                   const kv::client::ExportProfilModelInterface*, bool, tFrameUpdaterCallback,
                   void*) override {
    mItems = items;
    ++mCalls;
  }
  std::vector<tExportItem> mItems;
  int mCalls = 0;
};

// BucketFixture takes this struct as its `Names` parameter, so a set of names for another bucket
// type needs the same three members.
struct ExportNames {
  static constexpr const char* cCreate = "CreateExportBucketModelAction";
  static constexpr const char* cMove = "MoveExportBucketModelAction";
  static constexpr const char* cRemove = "RemoveExportBucketModelAction";
};
struct ColorNames {
  static constexpr const char* cCreate = "CreateColorBucketModelAction";
  static constexpr const char* cMove = "MoveColorBucketModelAction";
  static constexpr const char* cRemove = "RemoveColorBucketModelAction";
};

/// A task holding a list of `T` buckets of the list type `List`, with the
/// actions named by `Names`.
template <class T, class List, class Names>
class BucketFixture : public widgettest::SessionFixture {
protected:
  // To be called once at the start of a test, as the builder and its tools do not exist before.
  // The tools are left unbound. A failed ASSERT leaves only this helper, not the test that called
  // it. With `withList` false the buckets are in the container but in no list, and mList stays
  // null.
  void makeBuckets(int count, bool withList = true) {
    mContainer = new kv::asset::Container();
    ASSERT_TRUE(mSession.addContainer(mContainer, -1));
    mContext.mSession = &mSession;
    if (withList) mList = contenttest::Add(*mContainer, new List());
    for (int i = 0; i < count; ++i) {
      auto* bucket = contenttest::Add(*mContainer, new T());
      bucket->setName(QStringLiteral("Bucket %1").arg(i));
      if (mList) mList->push_back(bucket->getContentId());
      mBuckets.push_back(bucket);
    }
    // Set before the builder is made, because the builder passes these services to its tools and
    // rows.
    mServices.mExportServices = &mExports;
    mBuilder = std::make_unique<kv::client::WidgetBuilder>(&mServices, nullptr);
  }
  QByteArray bucketId(int index) const { return mBuckets.at(index)->getContentId(); }
  QUndoStack& undo() { return mCommon.mManager.editUndoStack(); }
  // Reads the rows in layout order, so the result can be compared with the order of the list. A
  // spacer has no widget and the cast of null gives null, so three rows and a spacer yield three
  // entries.
  template <class Row> std::vector<Row*> rows(const QWidget* tool) const {
    std::vector<Row*> shown;
    auto* layout = Part(tool, "mainObjectGroupFrame")->layout();
    for (int i = 0; i < layout->count(); ++i)
      if (auto* row = qobject_cast<Row*>(layout->itemAt(i)->widget())) shown.push_back(row);
    return shown;
  }
  void dropOnFreeSpace(QWidget* tool, const QString& type, const QByteArray& bytes) {
    QMimeData data;
    data.setData(type, bytes);
    // The event and its data live on the stack. That is enough because invokeMethod() calls
    // directly when the receiver lives in the calling thread, so onDrop has returned before they
    // go.
    QDropEvent drop(QPointF(5, 200), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent* event = &drop;
    ASSERT_TRUE(QMetaObject::invokeMethod(tool, "onDrop", Q_ARG(QDropEvent*, event)));
  }

  RecordingExports mExports;
  // The three actions exist in every test, but start() decides which ones the manager knows; this
  // is the one a test can leave out.
  kv::client::CreateAction<T> mCreate{Names::cCreate, "Create", &mCommon.mManager};
  kv::client::MoveAction<T> mMove{Names::cMove, "Move", &mCommon.mManager};
  kv::client::RemoveAction<T> mRemove{Names::cRemove, "Remove", &mCommon.mManager};
  List* mList = nullptr;
  std::vector<T*> mBuckets;
  // Declared last and so destroyed first: the tools and rows go while the actions, the export
  // services and the session of the base class still exist.
  std::unique_ptr<kv::client::WidgetBuilder> mBuilder;
};

class ExportToolTest
    : public BucketFixture<ExportBucketModel, kv::client::ExportsModel, ExportNames> {
protected:
  // Registers the actions before the tool is bound. Tests that only look at rows call
  // makeBuckets() and bind the tool themselves.
  void start(int count, bool withList = true, bool withCreate = true) {
    makeBuckets(count, withList);
    // The list type is spelled out because the two actions are different classes and share only
    // the base pointer type.
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{&mMove, &mRemove})
      ASSERT_TRUE(mCommon.mManager.addAction(action));
    if (withCreate) {
      ASSERT_TRUE(mCommon.mManager.addAction(&mCreate));
    }
    tool()->setExportsModelId(&mSession, taskId());
  }
  kv::client::BucketTool* tool() const { return mBuilder->getExportTool(); }
  std::vector<kv::client::ExportBucketWidget*> shown() const {
    return rows<kv::client::ExportBucketWidget>(tool());
  }
};

TEST_F(ExportToolTest, WithoutExportsListShowsTheEmptyStateAndCreatesNothing) {
  start(0, false);
  // isHidden() looks at the frame's own state, so the check does not depend on whether the tool
  // around it is on screen.
  EXPECT_FALSE(Part(tool(), "emptyStateFrame")->isHidden());
  EXPECT_EQ(Part<QLabel>(tool(), "label_2")->text(), QString("Create new"));
  EXPECT_EQ(Part<QLabel>(tool(), "newLayerLabel")->text(), QString("export bucket"));
  Part<QPushButton>(tool(), "createExportBucketButton")->click();
  // Without a list the click must leave no undo step, and the tool must not be left in its editing
  // state.
  EXPECT_EQ(undo().count(), 0);
  EXPECT_FALSE(tool()->property("editing").toBool());
}

TEST_F(ExportToolTest, CreatedBucketIsSelectedAloneAndActiveAnUndoneOneOnlyListed) {
  start(2);
  mBuckets[0]->setSelected(true);
  Part<QPushButton>(tool(), "createExportBucketButton")->click();
  // Asserted before back() is read: two buckets from start() and the created one.
  ASSERT_EQ(mList->getContentList().size(), 3u);
  const QByteArray created = mList->getContentList().back();
  EXPECT_EQ(mContext.mActiveGroup, created);
  EXPECT_FALSE(mBuckets[0]->isSelected());
  EXPECT_TRUE(mContainer->getContent<ExportBucketModel>(created)->isSelected());
  EXPECT_EQ(shown().size(), 3u);
  // Emptied by hand so that a redo that activated the bucket again would show. Undo takes the
  // bucket off the list and redo puts it back, which brings the third row but must not touch the
  // active group.
  mContext.mActiveGroup.clear();
  undo().undo();
  undo().redo();
  EXPECT_EQ(shown().size(), 3u);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
}

TEST_F(ExportToolTest, WithoutTheCreateActionALaterBucketIsOnlyListed) {
  start(1, true, false);
  // The action is not registered, so the click creates nothing. It must not leave a creation
  // pending either, or the bucket added below would be taken for the created one and activated.
  Part<QPushButton>(tool(), "createExportBucketButton")->click();
  EXPECT_FALSE(tool()->property("editing").toBool());
  // Put into the list directly, without an action, as content that arrives by some other way than
  // the button.
  auto* pasted = contenttest::Add(*mContainer, new ExportBucketModel());
  mList->push_back(pasted->getContentId());
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
}

TEST_F(ExportToolTest, RemovingTheActiveBucketClearsTheActiveGroupFirstAndLastBringsEmptyState) {
  start(1);
  mContext.mActiveGroup = bucketId(0);
  EXPECT_TRUE(Part(tool(), "emptyStateFrame")->isHidden());
  shown().front()->findChild<QPushButton*>("removeButton")->click();
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
  // The test wrote the field directly above, so the one change counted is the one made by the
  // removal.
  EXPECT_EQ(mContext.mActiveGroupChanges, 1);
  EXPECT_TRUE(mList->getContentList().empty());
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(Part(tool(), "emptyStateFrame")->isHidden());
}

TEST_F(ExportToolTest, DropBelowTheLastRowMovesToTheEndAndRowsFollowTheList) {
  start(3);
  // The list 0, 1, 2 becomes 1, 2, 0, and the rows must end in the same order.
  dropOnFreeSpace(tool(), kv::client::ObjectGroupWidget::sObjectGroupMimeType,
                  kv::client::DragPayload::Write({bucketId(0)}));
  EXPECT_EQ(mList->getContentList().back(), bucketId(0));
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_EQ(shown().back()->getObjectGroupId(), bucketId(0));
  // A broken payload, and a row of another list (a colour bucket dropped
  // here), move nothing and leave no undo step.
  dropOnFreeSpace(tool(), kv::client::ObjectGroupWidget::sObjectGroupMimeType, "foreign");
  dropOnFreeSpace(tool(), kv::client::ObjectGroupWidget::sObjectGroupMimeType,
                  kv::client::DragPayload::Write({"elsewhere"}));
  // Only the first drop made a step.
  EXPECT_EQ(undo().count(), 1);
}

// The row tells the solver's triangles and the simplification target, the
// target in the small style; a solver's error shows as the plain text it is.
TEST_F(ExportToolTest, RowToolTipsOfTrianglesAndErrors) {
  makeBuckets(1);
  kv::client::ConfContext conf;
  kv::client::FilterSolver* solver = mBuckets[0]->editFilterSolver();
  // The fake backend finishes only when the test calls complete(), so the test decides when a
  // result arrives and what it holds.
  auto* backend = querytest::Attach<querytest::FakeSolverImplementation>(*solver);
  solver->setVisualContext(&conf, nullptr);
  // Set before the binding, so the row has to pick up the target when it is created and not only
  // when it changes.
  mBuckets[0]->setSimplification(5000);
  tool()->setExportsModelId(&mSession, taskId());
  ASSERT_EQ(shown().size(), 1u);
  kv::client::ExportBucketWidget* row = shown().front();
  auto* triangles = Part<QLabel>(row, "trianglesCount");
  auto* marker = Part<QLabel>(row, "errorIndicatorLabel");
  ASSERT_TRUE(triangles && marker);

  // The count has to be in place before complete(), which makes the result available.
  backend->mTriangleCount = 120000;
  backend->complete();
  ASSERT_TRUE(querytest::PumpUntil([&] { return solver->isAsyncDocumentReady(); }));
  EXPECT_EQ(triangles->toolTip(), QString("120000 triangles -> 5000 triangles"));
  EXPECT_EQ(triangles->property("class").toString(), QString("klein"));
  // The label gives the target in short form, 5000 as 5k, while the tool tip has both numbers in
  // full.
  EXPECT_EQ(triangles->text(), QString("5k"));
  // A target of 0 means no simplification. The row must refresh from this change alone, as the
  // solver is not run again: the arrow part and the small style both go.
  mBuckets[0]->setSimplification(0);
  EXPECT_EQ(triangles->toolTip(), QString("120000 triangles"));
  EXPECT_TRUE(triangles->property("class").toString().isEmpty());

  // The text holds a tag, quotes and an ampersand, all of which mean something in HTML. Put into
  // the tool tip unescaped, the tag would be parsed and missing from the plain text compared
  // below.
  const QString error = QStringLiteral("<img src=\"/dev/stdin\">refused & gone");
  // Starts a new run, since the first one is complete; the queued work has to be delivered before
  // the backend can finish again.
  solver->onConfContextChanged();
  querytest::PumpQueued();
  backend->mError = error;
  backend->complete();
  ASSERT_TRUE(querytest::PumpUntil([&] { return solver->isAsyncDocumentReady(); }));
  EXPECT_FALSE(marker->isHidden());
  // Qt guesses the format of a tool tip from its text. The escaped error must be recognised as
  // rich text, or the user would see the entities instead of the characters.
  EXPECT_TRUE(Qt::mightBeRichText(marker->toolTip()));
  EXPECT_EQ(QTextDocumentFragment::fromHtml(marker->toolTip()).toPlainText(), error);
}

TEST_F(ExportToolTest, ExportsTheOtherSelectedBucketsInSelectionOrderThenTheClickedOne) {
  start(3);
  // Bucket 1 gets a target of its own, which must travel with its item, but it is not selected:
  // being clicked is enough to export it, after buckets 0 and 2.
  mBuckets[1]->setSimplification(7);
  mBuckets[0]->setSelected(true);
  mBuckets[2]->setSelected(true);
  // The slot is found by name and by the parameter type as written, so the type in Q_ARG must be
  // spelled as in the declaration of onExport.
  ASSERT_TRUE(
      QMetaObject::invokeMethod(tool(), "onExport", Q_ARG(kv::asset::tContentId, bucketId(1))));
  ASSERT_EQ(mExports.mItems.size(), 3u);
  EXPECT_EQ(mExports.mItems[0].mContent, mBuckets[0]);
  EXPECT_EQ(mExports.mItems[1].mContent, mBuckets[2]);
  EXPECT_EQ(mExports.mItems[2].mContent, mBuckets[1]);
  EXPECT_EQ(mExports.mItems[2].mSimplification, 7);
}

// An export row tells the triangles of its group's result and, once a
// simplification target is set, the count it is brought down to.
TEST_F(ExportToolTest, TheTriangleCountShowsTheResultAndTheSimplificationTarget) {
  makeBuckets(1);
  mBuckets[0]->initializeWithServices(&mServices);
  tool()->setExportsModelId(&mSession, taskId());
  ASSERT_EQ(shown().size(), 1u);
  auto* count = shown().front()->findChild<QLabel*>("trianglesCount");
  ASSERT_NE(count, nullptr);
  kv::client::FilterSolver* solver = mBuckets[0]->editFilterSolver();
  ASSERT_NE(solver, nullptr);
  auto* result = querytest::Attach<querytest::FakeSolverImplementation>(*solver);
  kv::client::ConfContext conf;
  solver->setVisualContext(&conf, nullptr);
  // The cases run one after another on the same row and solver, so each also checks that the
  // previous tip is replaced. They cover the singular on either side of the arrow, and a target of
  // 0, which leaves the arrow out.
  const struct {
    std::uint64_t triangles;
    qint64 target;
    const char* tip;
  } cases[] = {{1, 0, "1 triangle"},
               {120000, 0, "120000 triangles"},
               {120000, 5000, "120000 triangles -> 5000 triangles"},
               {120000, 1, "120000 triangles -> 1 triangle"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    mBuckets[0]->setSimplification(c.target);
    // A new configuration starts the solver again.
    const int starts = result->mStarts;
    solver->onConfContextChanged();
    querytest::PumpQueued();
    // Makes sure that complete() below ends a new run and not the one of the previous case.
    ASSERT_GT(result->mStarts, starts);
    result->mTriangleCount = c.triangles;
    result->complete();
    // The result of the wait is not checked: if it times out, the comparison below fails and
    // prints the tip that was shown.
    querytest::PumpUntil([&] { return count->toolTip() == QLatin1String(c.tip); });
    EXPECT_EQ(solver->getResultsTrianglesCount(), c.triangles);
    EXPECT_EQ(count->toolTip(), QString::fromLatin1(c.tip));
  }
}

TEST_F(ExportToolTest, SameBindingKeepsRowsANullSessionRemovesThem) {
  start(2);
  const auto before = shown();
  tool()->setExportsModelId(&mSession, taskId());
  // Compares the row pointers, so the very same widgets must still be there in the same order;
  // rows rebuilt with equal content would fail.
  EXPECT_EQ(shown(), before);
  // A null session is the way to unbind: the rows go and the stored id becomes empty.
  tool()->setExportsModelId(nullptr, QByteArray());
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(tool()->getExportsModelId().isEmpty());
}

class ColorToolTest : public BucketFixture<ColorBucketModel, kv::client::ColorsModel, ColorNames> {
protected:
  void start(int count, bool withCreate = true) {
    makeBuckets(count);
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{&mMove, &mRemove})
      ASSERT_TRUE(mCommon.mManager.addAction(action));
    if (withCreate) {
      ASSERT_TRUE(mCommon.mManager.addAction(&mCreate));
    }
    bind();
  }
  // Needs the list from makeBuckets(), whose id is passed on; this fixture therefore always
  // creates one.
  void bind() { tool()->setActiveColor(&mSession, taskId(), mList->getContentId()); }
  kv::client::ColorTool* tool() const { return mBuilder->getColorTool(); }
  std::vector<kv::client::ColorBucketWidget*> shown() const {
    return rows<kv::client::ColorBucketWidget>(tool());
  }
};

TEST_F(ColorToolTest, UnboundShowsTheEmptyStateAndRebindingKeepsOrDropsRows) {
  // The tool is not bound yet, so it must show the empty state although the container already
  // holds two buckets.
  makeBuckets(2);
  EXPECT_FALSE(Part(tool(), "emptyStateFrame")->isHidden());
  EXPECT_EQ(Part<QLabel>(tool(), "newLayerLabel")->text(), QString("colorization bucket"));
  bind();
  const auto before = shown();
  // Rules out that the comparison after the second binding passes with two empty lists.
  ASSERT_EQ(before.size(), 2u);
  bind();
  EXPECT_EQ(shown(), before);
  // An id that names no colours list: rows go, the frames stay as they were.
  tool()->setActiveColor(&mSession, taskId(), bucketId(0));
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(Part(tool(), "emptyStateFrame")->isHidden());
}

TEST_F(ColorToolTest, CreatedBucketIsSelectedAndActiveOnlyWhenCreated) {
  start(1);
  Part<QPushButton>(tool(), "createButton")->click();
  ASSERT_EQ(mList->getContentList().size(), 2u);
  const QByteArray created = mList->getContentList().back();
  EXPECT_EQ(mContext.mActiveGroup, created);
  EXPECT_TRUE(mContainer->getContent<ColorBucketModel>(created)->isSelected());
  // The click has finished its work by now, so a bucket that arrives later is not mistaken for a
  // created one.
  EXPECT_FALSE(tool()->property("editing").toBool());
}

TEST_F(ColorToolTest, WithoutTheCreateActionALaterBucketIsOnlyListed) {
  start(1, false);
  // The same rule as for the export tool: a click without a registered action must have no effect
  // on buckets added afterwards.
  Part<QPushButton>(tool(), "createButton")->click();
  EXPECT_FALSE(tool()->property("editing").toBool());
  auto* pasted = contenttest::Add(*mContainer, new ColorBucketModel());
  mList->push_back(pasted->getContentId());
  EXPECT_EQ(shown().size(), 2u);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
}

TEST_F(ColorToolTest, AnIdTheListLacksGoesLastBeforeTheSpacer) {
  start(2);
  // In the container but not in mList, so the list gives no position for its row.
  auto* stray = contenttest::Add(*mContainer, new ColorBucketModel());
  ASSERT_TRUE(QMetaObject::invokeMethod(tool(), "onObjectGroupModelAdded",
                                        Q_ARG(kv::asset::tContentId, stray->getContentId())));
  QLayout* layout = Part(tool(), "mainObjectGroupFrame")->layout();
  // The spacer is the last item, so the last row is the one before it: with three rows and the
  // spacer, item 2 of 4.
  auto* last =
      qobject_cast<kv::client::ColorBucketWidget*>(layout->itemAt(layout->count() - 2)->widget());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->getObjectGroupId(), stray->getContentId());
  EXPECT_TRUE(layout->itemAt(layout->count() - 1)->spacerItem());
}

TEST_F(ColorToolTest, ActionButtonFollowsStateAndColourAndIsNotRedrawnForTheSame) {
  start(1);
  QPushButton* button = shown().front()->findChild<QPushButton*>("actionButton");
  struct Case {
    int mState;
    QStringList mClasses;
    QString mStyle;
  };
  // State 3 comes first so that the following cases also check that the fill colour is cleared
  // again. With a valid colour it adds no class of its own.
  const Case cases[] = {
      {3, {"colorButton", "tinyColorButton"}, "background-color:#ff0000;"},
      {2, {"colorButton", "tinyColorButton", "ghostColorButton"}, ""},
      {1, {"colorButton", "tinyColorButton", "removeColorButton"}, ""},
  };
  mBuckets[0]->setColor(QColor(255, 0, 0));
  for (const Case& c : cases) {
    mBuckets[0]->setVisualState(c.mState);
    EXPECT_EQ(button->property("class").toStringList(), c.mClasses) << c.mState;
    EXPECT_EQ(button->styleSheet(), c.mStyle) << c.mState;
    EXPECT_EQ(button->size(), QSize(24, 24));
  }
  // StyleVisualStateButton() would overwrite the style sheet, so the marker surviving shows that a
  // colour signal without a change did not restyle the button.
  button->setStyleSheet("marker");
  ASSERT_TRUE(QMetaObject::invokeMethod(shown().front(), "onColorChanged"));
  EXPECT_EQ(button->styleSheet(), QString("marker"));
}

// Binding a row again to the group it shows keeps every signal it follows:
// the group's selection as well as its colour and state.
TEST_F(ColorToolTest, TheSameBindingAgainKeepsFollowingTheGroup) {
  start(1);
  kv::client::ColorBucketWidget* row = shown().front();
  ASSERT_EQ(row->getObjectGroupId(), bucketId(0));
  // Repeats the binding the tool already made. BindVisualStateRow() disconnects and reconnects the
  // state and colour signals, while the selection is followed through the connection of the object
  // group binding; the checks below cover one of each kind.
  row->setObjectGroupId(&mSession, taskId(), bucketId(0));
  mBuckets[0]->setSelected(true);
  EXPECT_TRUE(Part(row, "mainFrame")->property("isSelected").toBool());
  mBuckets[0]->setVisualState(2);
  EXPECT_TRUE(row->findChild<QPushButton*>("actionButton")->property("class").toStringList().contains(
      "ghostColorButton"));
}

TEST_F(ColorToolTest, PopupMarginAndDropsOfEitherTypeMoveToTheEnd) {
  start(3);
  tool()->setIsInPopupToolContainer(true);
  EXPECT_EQ(Part(tool(), "emptyStateFrame")->contentsMargins().right(), 32);
  tool()->setIsInPopupToolContainer(false);
  EXPECT_EQ(Part(tool(), "emptyStateFrame")->contentsMargins().right(), 0);
  // From 0, 1, 2 this drop gives 1, 2, 0 and the next one, with the other type, 2, 0, 1.
  dropOnFreeSpace(tool(), kv::client::ObjectGroupWidget::sObjectGroupMimeType,
                  kv::client::DragPayload::Write({bucketId(0)}));
  EXPECT_EQ(mList->getContentList().back(), bucketId(0));
  dropOnFreeSpace(tool(), kv::client::ColorTool::sColorMimeType,
                  kv::client::DragPayload::Write({bucketId(1)}));
  EXPECT_EQ(mList->getContentList().back(), bucketId(1));
  EXPECT_EQ(shown().back()->getObjectGroupId(), bucketId(1));
  // The size is given because the literal starts with null bytes, where a length taken from the
  // string itself would stop.
  dropOnFreeSpace(tool(), kv::client::ColorTool::sColorMimeType, QByteArray("\0\0\0\x09x", 5));
  for (const QString& type : {kv::client::ObjectGroupWidget::sObjectGroupMimeType, kv::client::ColorTool::sColorMimeType})
    dropOnFreeSpace(tool(), type, kv::client::DragPayload::Write({"elsewhere"}));
  // The two moves only: the broken payload and the unknown id, dropped once with each type, leave
  // no step.
  EXPECT_EQ(undo().count(), 2);
}

} // namespace
