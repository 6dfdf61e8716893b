// The binding of a list tool to an ordered list of TaskCore layers: clicks
// into selections, positions, the context menu, the tool base.

#include <LumerisWidgets/GenericContentContainer.h>
#include <LumerisWidgets/GenericTools.h>

#include <TaskCore/ContentListActions.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/PasteContentTranslatorInterface.h>

#include "WidgetsTestSupport.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

#include <memory>

namespace {

using kv::client::LayerModel;
using Paste = kv::client::PasteContentToContentListAction<LayerModel>;
using Remove = kv::client::RemoveAction<LayerModel>;

/// The list tool's side of the template: records its double clicks and
/// click notifications.
class LayerList : public kv::client::GenericContentContainer<LayerModel> {
public:
  using GenericContentContainer::GenericContentContainer;
  using GenericContentContainer::getClickAnchor;

  // Ids passed to activeContent, in call order. For a double click this is the click anchor, which
  // need not be the entry under the pointer.
  std::vector<QByteArray> mActivated;
  // Grows by one for each click a bound list handles, clicks on the empty area included; a list
  // that cannot be resolved leaves it at zero.
  int mClicks = 0;

protected:
  void onContentClicked() override { ++mClicks; }
  void activeContent(const QByteArray& id) override { mActivated.push_back(id); }
};

/// Answers whether the clipboard could give contents, as the test says;
/// never extracts (the menu only configures the paste action).
class Translator : public kv::client::PasteContentTranslatorInterface {
public:
  // The answer is fixed at construction, so the menu tests keep one translator for each answer and
  // tell them apart by address.
  explicit Translator(bool could) : mCould(could) {}
  bool couldExtractContentFromClipboard() override { return mCould; }
  bool extractContentsFromClipboard(tContents&, tReferencedContents&, tResources&) override {
    return false;
  }

private:
  bool mCould;
};

// A list tool bound to a task of six layers. Tests name layers by index, and id() and selected()
// turn indices into ids and back, so the expectations stay independent of the generated ids.
class ContentContainerFixture : public widgettest::SessionFixture {
protected:
  void SetUp() override {
    makeTask(6);
    mList.setTaskContainer(&mSession, taskId());
    mList.setOrderedListModelId(listId());
  }

  // Sends a click as a row widget would. A negative index becomes an empty id, which the list
  // takes as a click on its empty area.
  void click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    mList.onContentWidgetClicked(index < 0 ? QByteArray() : id(index), modifiers, false);
  }

  LayerList mList{&mServices};
};

// Each case fixes the anchor with a plain click, sets the selection directly, then makes the click
// under test. For "shift and control keep the rest" the anchor is 4 and the selection {4, 0};
// clicking 2 adds the range 2 to 4 and keeps 0, while shift alone drops 0.
TEST_F(ContentContainerFixture, ClickTable) {
  struct Case {
    const char* what;
    int anchor;  // entry clicked plainly first; -2: an id the list does not hold
    std::vector<int> before;
    int clicked;  // -1: the empty part of the list
    Qt::KeyboardModifiers modifiers;
    std::vector<int> after;
    int anchorAfter;  // -1: none; -2: unchanged unresolved id
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Case cases[] = {
      {"plain on the only selected", 1, {1}, 1, none, {}, 1},
      {"plain on one of several", 1, {1, 4}, 4, none, {4}, 4},
      {"plain on an unselected", 1, {0, 2}, 3, none, {3}, 3},
      {"control on one of several", 1, {1, 2}, 1, Qt::ControlModifier, {1, 2}, 1},
      {"control on the only selected", 1, {1}, 1, Qt::ControlModifier, {}, 1},
      {"control adds", 1, {1}, 3, Qt::ControlModifier, {1, 3}, 3},
      {"shift three after the anchor", 1, {1}, 4, Qt::ShiftModifier, {1, 2, 3, 4}, 1},
      {"shift before the anchor", 4, {4, 0}, 2, Qt::ShiftModifier, {2, 3, 4}, 4},
      {"shift and control keep the rest", 4, {4, 0}, 2, Qt::ShiftModifier | Qt::ControlModifier,
       {0, 2, 3, 4}, 4},
      {"empty area", 1, {1, 2}, -1, none, {}, -1},
      {"empty area with control", 1, {1, 2}, -1, Qt::ControlModifier, {1, 2}, -1},
      {"empty area with shift", 3, {1}, -1, Qt::ShiftModifier, {1, 3}, 3},
      {"shift from an unresolved anchor", -2, {1, 4}, 2, Qt::ShiftModifier, {2}, -2},
      {"shift on the anchor itself", 2, {2, 4}, 2, Qt::ShiftModifier, {2}, 2},
  };
  for (const Case& c : cases) {
    // An id outside the list still becomes the anchor, which gives the shift case an anchor
    // without a position: only the clicked entry 2 ends up selected.
    if (c.anchor == -2)
      mList.onContentWidgetClicked("not-listed", Qt::NoModifier, false);
    else
      click(c.anchor);
    // Has to follow the anchor click, because that click changes the selection itself. Setting the
    // selection here leaves the anchor where it was.
    select(c.before);
    // Taken after the anchor click, which notifies as well, so the difference below belongs to the
    // tested click alone.
    const int clicks = mList.mClicks;
    click(c.clicked, c.modifiers);
    EXPECT_EQ(selected(), c.after) << c.what;
    const QByteArray anchor =
        c.anchorAfter == -2 ? QByteArray("not-listed") : c.anchorAfter < 0 ? QByteArray() : id(c.anchorAfter);
    EXPECT_EQ(mList.getClickAnchor(), anchor) << c.what;
    // One notification is due even where the selection stays the same, as with control on the
    // empty area.
    EXPECT_EQ(mList.mClicks, clicks + 1) << c.what;
  }
}

// A shift click extends from the anchor without moving it: 1 to 4 first, then 1 to 2 and not 4
// back to 2. The double click on entry 2 therefore activates entry 1, the anchor.
TEST_F(ContentContainerFixture, ShiftKeepsTheAnchorForTheNextShiftAndTheDoubleClick) {
  click(1);
  click(4, Qt::ShiftModifier);
  click(2, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
  mList.onContentWidgetDblClicked(id(2));
  EXPECT_EQ(mList.mActivated, std::vector<QByteArray>{id(1)});
}

// Removing a content from the container leaves its id in the ordered list, so the list holds an
// entry without a layer. Selection and ranges have to pass over it, while positions still count
// it.
TEST_F(ContentContainerFixture, EntriesThatNoLongerResolveAreSkipped) {
  select({2, 3});
  const QByteArray gone = id(2);
  ASSERT_TRUE(mContainer->removeContent(gone));
  // Keeps the fixture's indices in step with the living layers: from here on id(2) is the layer
  // that was entry 3, and id(3) the one that was entry 4.
  mLayers.erase(mLayers.begin() + 2);
  EXPECT_EQ(mList.getSelectedIds(), std::vector<QByteArray>{id(2)});
  EXPECT_EQ(mList.getOrder(gone), 2) << "positions are the list's";

  // The range runs over list positions 0 to 4 and crosses the dead entry at 2, which leaves the
  // four living layers selected.
  click(0);
  click(3, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ContentContainerFixture, PositionsAndSelection) {
  select({4, 1});
  // The ids come back in list order, not in the order of selecting: 4 was named first, yet 1
  // leads.
  EXPECT_EQ(mList.getSelectedIds(), (std::vector<QByteArray>{id(1), id(4)}));
  EXPECT_TRUE(mList.isSelected(id(4)));
  EXPECT_FALSE(mList.isSelected(id(0)));
  EXPECT_EQ(mList.getOrder(id(5)), 5);
  EXPECT_EQ(mList.getOrder("unknown"), -1);
}

// Four ways for the binding to fail to reach a layer list. Queries then answer -1 or nothing, and
// a click neither selects nor notifies, though it still records its anchor.
TEST_F(ContentContainerFixture, UnboundOrMissingListChangesNoSelection) {
  struct Case {
    const char* what;
    bool session;
    QByteArray task;
    QByteArray list;
  };
  const Case cases[] = {{"no session", false, taskId(), listId()},
                        {"unknown task", true, "other", listId()},
                        {"unknown list", true, taskId(), "other"},
                        {"a content that is no list", true, taskId(), id(0)}};
  for (const Case& c : cases) {
    select({1});
    // A fresh list for each case, so that neither the anchor nor the click count carries over from
    // the case before.
    LayerList list(&mServices);
    list.setTaskContainer(c.session ? &mSession : nullptr, c.task);
    list.setOrderedListModelId(c.list);
    EXPECT_EQ(list.getOrder(id(1)), -1) << c.what;
    EXPECT_TRUE(list.getSelectedIds().empty()) << c.what;
    list.onContentWidgetClicked(id(3), Qt::NoModifier, false);
    EXPECT_EQ(selected(), std::vector<int>{1}) << c.what;
    EXPECT_EQ(list.getClickAnchor(), id(3)) << c.what;
    EXPECT_EQ(list.mClicks, 0) << c.what;
  }
}

// With true as last argument, unlike in click(), a click on an id other than the active group
// clears that group. The group is first set through the field, so the one counted change is the
// clearing.
TEST_F(ContentContainerFixture, ClickClearsAnotherActiveObjectGroup) {
  mContext.mActiveGroup = id(5);
  mList.onContentWidgetClicked(id(5), Qt::NoModifier, true);
  EXPECT_EQ(mContext.mActiveGroup, id(5)) << "the clicked group stays active";
  mList.onContentWidgetClicked(id(2), Qt::NoModifier, true);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
  EXPECT_EQ(mContext.mActiveGroupChanges, 1);
}

// Adds the action manager's side: the list finds its menu entries among the registered actions and
// configures them before showing them, so the tests read the actions' fields after building a
// menu.
class MenuFixture : public ContentContainerFixture {
protected:
  void SetUp() override {
    ContentContainerFixture::SetUp();
    mPaste.mServices = &mServices;
    for (kal::kalAction* action :
         std::initializer_list<kal::kalAction*>{&mCopy, &mOtherPaste, &mFirstPaste, &mPaste, &mRemove})
      ASSERT_TRUE(mCommon.mManager.addAction(action));
  }

  /// The menu's entries, a separator as null.
  std::vector<QAction*> menu(int index, bool showDisabled, bool insertBefore,
                             kv::client::PasteContentTranslatorInterface* translator) {
    // The menu is a member shared by successive calls in a test; without clearing it, entries of
    // the previous call would be compared too.
    mMenu.clear();
    mList.onContentWidgetShowContextMenu(index < 0 ? QByteArray() : id(index), Qt::NoModifier,
                                         mMenu, translator, showDisabled, insertBefore, nullptr,
                                         nullptr);
    std::vector<QAction*> entries;
    for (QAction* action : mMenu.actions()) entries.push_back(action->isSeparator() ? nullptr : action);
    return entries;
  }

  kv::client::CopyContentAction mCopy{&mServices, &mCommon.mManager};
  // Name order: the colour-bucket paste first, then the first layer paste.
  kv::client::PasteContentToContentListAction<kv::client::ColorBucketModel> mOtherPaste{
      "PasteAColorBucketModelAction", "Paste", &mCommon.mManager};
  Paste mFirstPaste{"PasteBLayerModelAction", "Paste", &mCommon.mManager};
  Paste mPaste{"PasteLayerModelAction", "Paste", &mCommon.mManager};
  Remove mRemove{"RemoveLayerModelAction", "Remove", &mCommon.mManager};
  QMenu mMenu;
  Translator mCanPaste{true};
  Translator mCannotPaste{false};
};

// With six layers, the empty area gives position 0 or 6, the two ends of the list, and row 2 gives
// 2 or 3, before or after the row.
TEST_F(MenuFixture, PastePositions) {
  struct Case {
    int index;
    bool insertBefore;
    int position;
  };
  for (const Case& c : {Case{-1, true, 0}, Case{-1, false, 6}, Case{2, true, 2}, Case{2, false, 3}}) {
    menu(c.index, true, c.insertBefore, &mCanPaste);
    EXPECT_EQ(mFirstPaste.mIndex, c.position) << c.index << " " << c.insertBefore;
    EXPECT_EQ(mFirstPaste.mTranslator, &mCanPaste);
    EXPECT_EQ(mFirstPaste.mContainer, mContainer);
    EXPECT_EQ(mFirstPaste.mListId, listId());
  }
  EXPECT_EQ(mPaste.mTranslator, nullptr) << "only the first paste action in name order";
  EXPECT_EQ(mOtherPaste.mTranslator, nullptr) << "a paste action of another element type";
}

TEST_F(MenuFixture, EntriesOnARowAndOnTheEmptyArea) {
  select({1, 3});
  // Row 3 belongs to the selection, so the selection stays whole and the remove action receives
  // both ids, in list order.
  EXPECT_EQ(menu(3, false, false, &mCanPaste),
            (std::vector<QAction*>{&mCopy, &mFirstPaste, nullptr, &mRemove}));
  EXPECT_EQ(mRemove.mContentIds, (std::vector<QByteArray>{id(1), id(3)}));
  EXPECT_EQ(mRemove.mContainer, mContainer);

  // A row outside the selection becomes the selection first.
  menu(4, false, false, &mCanPaste);
  EXPECT_EQ(selected(), std::vector<int>{4});
  EXPECT_EQ(mRemove.mContentIds, std::vector<QByteArray>{id(4)});

  // The empty area offers neither copy nor remove, and opening its menu leaves the selection on
  // layer 4.
  EXPECT_EQ(menu(-1, false, false, &mCanPaste), std::vector<QAction*>{&mFirstPaste});
  EXPECT_EQ(selected(), std::vector<int>{4});
  EXPECT_EQ(menu(-1, false, false, nullptr), std::vector<QAction*>{}) << "no translator, no paste";
}

// A translator that finds nothing to paste disables the paste action, and the disabled entry is
// left out unless asked for. The separator comes and goes with the remove entry.
TEST_F(MenuFixture, DisabledEntriesOnlyWhenAsked) {
  select({2});
  mRemove.setEnabled(false);
  EXPECT_EQ(menu(2, false, false, &mCannotPaste), std::vector<QAction*>{&mCopy})
      << "no separator without the remove entry";
  EXPECT_FALSE(mFirstPaste.isEnabled());
  EXPECT_EQ(menu(2, true, false, &mCannotPaste),
            (std::vector<QAction*>{&mCopy, &mFirstPaste, nullptr, &mRemove}));
}

// Asks for disabled entries and passes a willing translator, so the missing binding is what keeps
// the menu empty.
TEST_F(MenuFixture, UnboundListLeavesTheMenuEmpty) {
  LayerList unbound(&mServices);
  unbound.onContentWidgetShowContextMenu(id(1), Qt::NoModifier, mMenu, &mCanPaste, true, false,
                                         nullptr, nullptr);
  EXPECT_TRUE(mMenu.actions().isEmpty());
}

class Tool : public kv::client::GenericTools {
public:
  Tool() : GenericTools("tool", "Tool", QIcon()) {}
  QWidget* getHeader() override { return nullptr; }
  QWidget* getContent() override { return nullptr; }
};

// Setting the current value again stays silent. The property goes through the same path as
// setActive, so writing it signals as well.
TEST(GenericTools, ActivationIsSignalledOncePerChange) {
  Tool tool;
  QSignalSpy changed(&tool, &kv::client::GenericTools::activationChanged);
  EXPECT_FALSE(tool.isActive());
  tool.setActive(true);
  tool.setActive(true);
  EXPECT_EQ(changed.size(), 1);
  EXPECT_TRUE(tool.property("isActive").toBool());
  // setProperty returns true only for a declared property that takes the value; a name unknown to
  // the class would become a dynamic property and return false.
  EXPECT_TRUE(tool.setProperty("isActive", false));
  EXPECT_EQ(changed.size(), 2);
  EXPECT_FALSE(tool.isActive());
}

} // namespace
