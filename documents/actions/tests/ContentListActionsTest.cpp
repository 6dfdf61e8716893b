// The content-list action templates over TaskCore's layers and colour
// buckets, registered under the names the plug-in gives them, with a real
// action manager, undo stack and clipboard.

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/VisibilityModel.h>

#include "ClipboardTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <vector>

namespace {

using kv::client::ColorBucketModel;
using kv::client::LayerModel;

// Gives each test five layers, L0 to L4, listed in that order in a visibility model, and an empty
// list of colours. The actions take their input from public fields, which a test fills before it
// calls activate. Results are read back as layer names in list order, so one comparison covers
// both which layers are listed and where.
class ContentListActionsFixture : public actiontest::ClipboardFixture {
protected:
  void SetUp() override {
    ClipboardFixture::SetUp();
    mVisibility = add(new kv::client::VisibilityModel());
    mColors = add(new kv::client::ColorsModel());
    for (int i = 0; i < 5; ++i) {
      auto* layer = add(new LayerModel());
      layer->setName(QStringLiteral("L%1").arg(i));
      // Being in the container and being listed are separate things: the layer is added first,
      // then its id goes into the list.
      mVisibility->push_back(layer->getContentId());
    }
    // The move action is not in this chain; its test runs without services being set.
    mCreate.mServices = mRemove.mServices = mClone.mServices = mPaste.mServices = &mBundle;
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{
             &mCreate, &mMove, &mRemove, &mClone, &mPaste, &mPasteColor})
      ASSERT_TRUE(manager().addAction(action));
    mPasteColor.mServices = &mBundle;
  }

  /// The names of the listed layers, in list order.
  std::vector<QString> layers() const {
    std::vector<QString> names;
    for (const QByteArray& id : mVisibility->getContentList()) {
      const auto* layer = mContainer->getContent<LayerModel>(id);
      // An id whose layer is no longer in the container reads as "?", so a stale entry shows up in
      // a comparison.
      names.push_back(layer ? layer->getName() : QStringLiteral("?"));
    }
    return names;
  }
  QByteArray layerAt(int index) const {
    // The index must lie within the list, as std::next checks no bounds.
    return *std::next(mVisibility->getContentList().begin(), index);
  }

  kv::client::VisibilityModel* mVisibility = nullptr;
  kv::client::ColorsModel* mColors = nullptr;
  // These initialisers may call manager(), since the base class that holds the manager is
  // constructed before them.
  kv::client::CreateAction<LayerModel> mCreate{"CreateLayerModelAction", "Create layer", &manager()};
  kv::client::MoveAction<LayerModel> mMove{"MoveLayerModelAction", "Move layer", &manager()};
  kv::client::RemoveAction<LayerModel> mRemove{"RemoveLayerModelAction", "Remove", &manager()};
  kv::client::CloneAction<LayerModel> mClone{"CloneLayerModelAction", "Clone layer", &manager()};
  kv::client::PasteContentToContentListAction<LayerModel> mPaste{"PasteLayerModelAction", "Paste",
                                                                 &manager()};
  kv::client::PasteContentToContentListAction<ColorBucketModel> mPasteColor{
      "PasteColorBucketModelAction", "Paste", &manager()};
};

TEST_F(ContentListActionsFixture, CreateAppendsAndResetsItsFields) {
  // The first pass leaves six layers and one step, the second seven layers and still one step,
  // because a creation that is not undoable is not recorded.
  for (const bool undoable : {true, false}) {
    const int steps = stack().count();
    mCreate.mContainer = mContainer;
    mCreate.mListId = mVisibility->getContentId();
    mCreate.mUndoable = undoable;
    mCreate.activate(QAction::Trigger);
    ASSERT_EQ(mVisibility->getContentList().size(), undoable ? 6u : 7u);
    EXPECT_TRUE(mContainer->getContent<LayerModel>(mVisibility->getContentList().back()));
    EXPECT_EQ(stack().count(), steps + (undoable ? 1 : 0));
    EXPECT_EQ(stack().text(stack().count() - 1), QStringLiteral("Create content"));
    // The run puts its fields back to their defaults, mUndoable to true even after the pass that
    // set it to false, so one call's settings do not leak into the next.
    EXPECT_EQ(mCreate.mContainer, nullptr);
    EXPECT_TRUE(mCreate.mListId.isNull());
    EXPECT_TRUE(mCreate.mUndoable);
  }
  // Only the recorded creation is taken back, so seven layers become six and the other new one
  // stays.
  stack().undo();
  EXPECT_EQ(mVisibility->getContentList().size(), 6u) << "the undoable creation is undone";
  // Without container there is nothing to create in.
  mCreate.activate(QAction::Trigger);
  // The undone step stays on the stack for redo, so count() would still be 1. index() counts the
  // steps in force and would rise if this run had pushed one.
  EXPECT_EQ(stack().index(), 0);
  EXPECT_EQ(mVisibility->getContentList().size(), 6u);
}

TEST_F(ContentListActionsFixture, RemovalIsOneStepUndoneAtThePositions) {
  const QByteArray first = layerAt(0), middle = layerAt(2), last = layerAt(4);
  mRemove.mContainer = mContainer;
  mRemove.mListId = mVisibility->getContentId();
  // The ids are out of list order and one is unknown. The unknown one is passed over, and L1 and
  // L3 remain.
  mRemove.mContentIds = {middle, first, last, "not-a-layer"};
  mRemove.activate(QAction::Trigger);
  EXPECT_EQ(layers(), (std::vector<QString>{"L1", "L3"}));
  // The layer has left the container as well, not just the list.
  EXPECT_EQ(mContainer->getContent(middle), nullptr);
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), QStringLiteral("Remove content"));
  stack().undo();
  EXPECT_EQ(layers(), (std::vector<QString>{"L0", "L1", "L2", "L3", "L4"}));
  // The same id is back at index 2, so undo restores the layer itself and not a copy with a new
  // id.
  EXPECT_EQ(layerAt(2), middle);

  mRemove.mContentIds = {"not-a-layer"};
  mRemove.activate(QAction::Trigger);
  EXPECT_EQ(stack().count(), 1) << "nothing to remove: no step";
}

TEST_F(ContentListActionsFixture, CloneHasFreshIdsAtItsIndex) {
  mClone.mContainer = mContainer;
  mClone.mListId = mVisibility->getContentId();
  mClone.mContentId = layerAt(3);
  // L3 is cloned to index 1, which pushes L1 and those behind it back by one. The source moves
  // from index 3 to 4, so the check below compares the clone at 1 with the source at 4.
  mClone.mIndex = 1;
  mClone.activate(QAction::Trigger);
  EXPECT_EQ(layers(), (std::vector<QString>{"L0", "L3", "L1", "L2", "L3", "L4"}));
  EXPECT_NE(layerAt(1), layerAt(4));
  EXPECT_EQ(stack().text(0), QStringLiteral("Clone content"));
  stack().undo();
  EXPECT_EQ(layers().size(), 5u);
}

TEST_F(ContentListActionsFixture, PasteAtAnIndexOrAppendedInOrder) {
  // Red and Blue are in the container, ready to be copied, but not in the list; only Kept is
  // listed before the first paste.
  auto* red = add(new ColorBucketModel());
  red->setName("Red");
  auto* blue = add(new ColorBucketModel());
  blue->setName("Blue");
  auto* kept = add(new ColorBucketModel());
  kept->setName("Kept");
  mColors->push_back(kept->getContentId());
  copy({red->getContentId(), blue->getContentId()});
  kv::client::PasteContentSimpleTranslator translator;
  translator.configureTranslator(&mBundle, {actiontest::Format(ColorBucketModel::sColorBucketTypeName)});

  const auto names = [&] {
    std::vector<QString> listed;
    for (const QByteArray& id : mColors->getContentList())
      listed.push_back(mContainer->getContent<ColorBucketModel>(id)->getName());
    return listed;
  };
  mPasteColor.mTranslator = &translator;
  mPasteColor.mContainer = mContainer;
  mPasteColor.mListId = mColors->getContentId();
  mPasteColor.mIndex = -1;
  mPasteColor.activate(QAction::Trigger);
  EXPECT_EQ(names(), (std::vector<QString>{"Kept", "Red - Copy", "Blue - Copy"}));
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), QStringLiteral("Paste"));

  // The other fields still hold from the first paste. Red goes to 0 and Blue to 1; putting each at
  // 0 would turn their order round.
  mPasteColor.mIndex = 0;
  mPasteColor.activate(QAction::Trigger);
  EXPECT_EQ(names(), (std::vector<QString>{"Red - Copy", "Blue - Copy", "Kept", "Red - Copy",
                                          "Blue - Copy"}));
  // Two pastes made two steps, so it takes two undos to get back to the single listed bucket.
  stack().undo();
  stack().undo();
  EXPECT_EQ(names(), std::vector<QString>{"Kept"});

  // Past the end: appended in order too, and again so when redone.
  mPasteColor.mIndex = 9;
  mPasteColor.activate(QAction::Trigger);
  const std::vector<QString> appended{"Kept", "Red - Copy", "Blue - Copy"};
  EXPECT_EQ(names(), appended);
  // Redo is checked on its own, because it inserts the contents again and must also keep Red
  // before Blue at the end of the list.
  stack().undo();
  EXPECT_EQ(names(), std::vector<QString>{"Kept"});
  stack().redo();
  EXPECT_EQ(names(), appended);
  stack().undo();

  // Colour buckets are no layers: the layer paste skips them.
  mPaste.mTranslator = &translator;
  mPaste.mContainer = mContainer;
  mPaste.mListId = mVisibility->getContentId();
  mPaste.activate(QAction::Trigger);
  EXPECT_EQ(layers().size(), 5u);
  EXPECT_EQ(stack().index(), 0);
}

TEST_F(ContentListActionsFixture, FailedOrUnconfiguredPasteChangesNothing) {
  kv::client::PasteContentSimpleTranslator translator;
  // The fixture empties the clipboard in its set-up, so this translator is configured for layers
  // but finds none to extract.
  translator.configureTranslator(&mBundle, {actiontest::Format(LayerModel::sLayerModelTypeName)});
  mPaste.mContainer = mContainer;
  mPaste.mListId = mVisibility->getContentId();
  mPaste.activate(QAction::Trigger);
  EXPECT_EQ(stack().count(), 0) << "no translator";

  // Capturing starts after the run without a translator, so the one logged message belongs to the
  // run below.
  qztest::LogCapture log;
  mPaste.mTranslator = &translator;
  mPaste.activate(QAction::Trigger);
  EXPECT_EQ(log.count("PasteContentToContentListAction : fail to extract contents"), 1);
  EXPECT_EQ(stack().count(), 0);
  EXPECT_EQ(layers().size(), 5u);
}

TEST_F(ContentListActionsFixture, MoveUndoesAndOutlivesItsContainer) {
  struct Case {
    int from;
    int to;
    std::vector<QString> moved;
  };
  // The target counts positions after the layer is taken out: moving 0 to 2 leaves L1, L2, L3, L4
  // and puts L0 at index 2, behind L2. Both 9, which is past the end, and -1 mean append.
  const Case cases[] = {{0, 2, {"L1", "L2", "L0", "L3", "L4"}},
                        {1, 9, {"L0", "L2", "L3", "L4", "L1"}},
                        {3, -1, {"L0", "L1", "L2", "L4", "L3"}}};
  for (const Case& c : cases) {
    mMove.mContainer = mContainer;
    mMove.mListId = mVisibility->getContentId();
    mMove.mFrom = c.from;
    mMove.mTo = c.to;
    mMove.activate(QAction::Trigger);
    EXPECT_EQ(layers(), c.moved) << c.from << " " << c.to;
    // A new push drops the step undone at the end of the previous pass, so the last entry belongs
    // to this move.
    EXPECT_EQ(stack().text(stack().count() - 1), QStringLiteral("Move content"));
    stack().undo();
    EXPECT_EQ(layers(), (std::vector<QString>{"L0", "L1", "L2", "L3", "L4"})) << c.from << " " << c.to;
    stack().redo();
    EXPECT_EQ(layers(), c.moved) << "redone " << c.from << " " << c.to;
    stack().undo();
    EXPECT_EQ(layers(), (std::vector<QString>{"L0", "L1", "L2", "L3", "L4"})) << c.from << " " << c.to;
  }

  // A row that is in no position of the list (one dragged from another
  // list reads as -1) moves nothing and leaves no undo step.
  for (const int from : {-1, 5, 7}) {
    // Cleared so that a count of 0 speaks for this run alone.
    stack().clear();
    mMove.mFrom = from;
    mMove.mTo = 0;
    mMove.activate(QAction::Trigger);
    EXPECT_EQ(stack().count(), 0) << from;
    EXPECT_EQ(layers(), (std::vector<QString>{"L0", "L1", "L2", "L3", "L4"})) << from;
  }

  // An empty list: nothing to move, no step.
  auto* empty = add(new kv::client::VisibilityModel());
  mMove.mListId = empty->getContentId();
  for (const int to : {-1, 0, 3}) {
    mMove.mFrom = 0;
    // Row 0 is already out of range in an empty list, so no target, not even the append value -1,
    // may lead to a step.
    mMove.mTo = to;
    mMove.activate(QAction::Trigger);
    EXPECT_EQ(stack().count(), 0) << to;
    EXPECT_TRUE(empty->getContentList().empty()) << to;
  }
  EXPECT_EQ(layers(), (std::vector<QString>{"L0", "L1", "L2", "L3", "L4"}));

  mMove.mListId = mVisibility->getContentId();
  mMove.mFrom = 0;
  mMove.mTo = 2;
  mMove.activate(QAction::Trigger);
  // The recorded move now refers to a list whose container has left the session. Undo, redo and a
  // further activation have no result to compare; each just has to get through without its
  // container.
  ASSERT_TRUE(mSession.removeContainer(mContainer->getContainerId(), nullptr, nullptr));
  // The fixture's own pointer is cleared too, so nothing later in the test can use the removed
  // container through it.
  mContainer = nullptr;
  stack().undo();
  stack().redo();
  mMove.activate(QAction::Trigger);
  EXPECT_EQ(mMove.mContainer, nullptr);
}

} // namespace
