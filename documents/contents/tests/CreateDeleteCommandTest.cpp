/*
 * Drives the undoable create and delete command against a real container, an ordered list and a
 * QUndoStack. The fixture puts a list with two leaves into a fresh container before each test. A
 * test pushes a command, which the stack executes at once through redo, and then steps undo and
 * redo. After these steps the tests look at which ids and resources the container holds and at the
 * order of the list. Contents are looked up again by id after an undo, because the command brings
 * back new objects and not the old pointers.
 */
#include <TaskCore/Container.h>
#include <TaskCore/CreateDeleteCommand.h>
#include <TaskCore/OrderedListModel.h>
#include <TaskCore/factory.h>

#include "QzLogCapture.h"
#include "TestContents.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <memory>

namespace {

using kv::asset::Content;
using tasktest::LeafContent;
using tasktest::ListContent;
using tCommand = kv::client::CreateDeleteCommand<Content>;

/// An ordered list of any content, the way other libraries list their own
/// element types.
class AnyList : public kv::client::OrderedListModel<Content> {
public:
  AnyList() : OrderedListModel(QByteArrayLiteral("testOrder"), nullptr) {}

protected:
  // The tests read the order of the list directly, so there is nothing to announce.
  void sendSignal(SIGNAL_TYPE, const QByteArray&) override {}
};

// The begin and the end come from two separate calls, so this relies on getContentList() handing
// out a reference to one list; copies would give iterators of two different lists.
std::vector<QByteArray> Order(const AnyList& list) {
  return {list.getContentList().begin(), list.getContentList().end()};
}

class CreateDeleteCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    mContainer = std::make_unique<kv::asset::Container>();
    mList = add(new AnyList());
    mFirst = add(new LeafContent());
    mLast = add(new LeafContent());
    mList->push_back(mFirst->getContentId());
    mList->push_back(mLast->getContentId());
  }

  // The container owns the content afterwards, so the returned pointer is good only while the
  // content stays in there. The check is an EXPECT because a fatal ASSERT cannot be used in a
  // function that returns a value.
  template <class T> T* add(T* content) {
    EXPECT_TRUE(mContainer->addContent(content, nullptr, true));
    return content;
  }

  /// A leaf showing the pictures, in the container.
  LeafContent* leaf(const QString& text, const QStringList& pictures) {
    auto* content = add(new LeafContent());
    content->mText = text;
    content->mPictures = pictures;
    return content;
  }

  bool holds(const QByteArray& id) const { return mContainer->getContent(id) != nullptr; }
  bool hasResource(const char* id) const {
    QByteArray bytes;
    return mContainer->getResource(id, bytes);
  }

  // Declared first, so it is built before the container and the stack and destroyed after both.
  const tasktest::RegisteredTestContents mTypes;
  std::unique_ptr<kv::asset::Container> mContainer;
  AnyList* mList = nullptr;
  LeafContent* mFirst = nullptr;
  LeafContent* mLast = nullptr;
  // Declared last, so the commands still on the stack are destroyed while the container exists.
  QUndoStack mStack;
};

TEST_F(CreateDeleteCommandTest, DeleteIsUndoneWithIdsDataRevisionsIndexAndResources) {
  mContainer->addResource("own", "o");
  mContainer->addResource("shared", "s");
  mContainer->addResource("thumb", "t");
  // "own" is referenced by this leaf alone, while "shared" is also used by the leaf added next.
  // Deleting the group must therefore drop the first resource and keep the second.
  LeafContent* member = leaf("member", {"own", "shared"});
  leaf("elsewhere", {"shared"});
  auto* group = add(new ListContent());
  group->mMembers = {member->getContentId()};
  group->mThumbnail = "thumb";
  // The middle place tells a restored position from a plain append, which would put the group
  // behind mLast.
  mList->insert(1, group->getContentId());
  // Ids and revision are copied now, because the push below takes both contents out of the
  // container and their pointers are not to be used after that.
  const QByteArray groupId = group->getContentId();
  const QByteArray memberId = member->getContentId();
  const auto revision = group->getContentRevisionInformation();

  // Given twice: snapshotted once, so the undo does not meet its own id.
  mStack.push(new tCommand("Remove", false, mContainer.get(), mList->getContentId(), group,
                           {member, member}, nullptr, -1));
  EXPECT_FALSE(holds(groupId));
  EXPECT_FALSE(holds(memberId));
  EXPECT_EQ(Order(*mList), (std::vector<QByteArray>{mFirst->getContentId(), mLast->getContentId()}));
  EXPECT_FALSE(hasResource("own"));
  EXPECT_FALSE(hasResource("thumb"));
  EXPECT_TRUE(hasResource("shared"));

  // Capturing starts after the deletion, so an empty log speaks for the undo alone: adding the
  // member a second time under its own id would leave a warning.
  qztest::LogCapture log;
  mStack.undo();
  EXPECT_TRUE(log.lines().empty());
  auto* back = mContainer->getContent<ListContent>(groupId);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mThumbnail, "thumb");
  EXPECT_EQ(back->mMembers, QList<QByteArray>{memberId});
  EXPECT_EQ(back->getContentRevisionInformation().mRevision, revision.mRevision);
  ASSERT_TRUE(mContainer->getContent<LeafContent>(memberId));
  EXPECT_EQ(mContainer->getContent<LeafContent>(memberId)->mText, "member");
  EXPECT_EQ(Order(*mList),
            (std::vector<QByteArray>{mFirst->getContentId(), groupId, mLast->getContentId()}));
  EXPECT_TRUE(hasResource("own"));
  EXPECT_TRUE(hasResource("thumb"));

  // The data of the moment of deletion, not of construction.
  back->mThumbnail = "shared";
  // The redo deletes the group again and must take a new snapshot, with "shared" as the thumbnail;
  // one kept from construction would bring back "thumb". The pointer in back is stale from here
  // on, hence the new lookup.
  mStack.redo();
  mStack.undo();
  EXPECT_EQ(mContainer->getContent<ListContent>(groupId)->mThumbnail, "shared");
}

TEST_F(CreateDeleteCommandTest, CreatePositionsAndIdsAbsentFromTheList) {
  struct Case {
    const char* name;
    int position;
    std::size_t expectedIndex;
  };
  // With two entries already listed, -1 appends and so lands at index 2, the same place as an
  // explicit 2, while 0 pushes both entries back.
  const Case cases[] = {{"append", -1, 2}, {"third entry", 2, 2}, {"first", 0, 0}};
  for (const Case& test : cases) {
    // Lives on the stack and ends with each iteration, so the command has to build the container's
    // content from its data and may not hand over this object.
    LeafContent loose;
    loose.mText = test.name;
    const QByteArray id = loose.getContentId();
    mStack.push(new tCommand("Add", true, mContainer.get(), mList->getContentId(), &loose, {},
                             nullptr, test.position));
    std::vector<QByteArray> order = Order(*mList);
    ASSERT_EQ(order.size(), 3u) << test.name;
    EXPECT_EQ(order[test.expectedIndex], id) << test.name;
    mStack.undo();
    EXPECT_FALSE(holds(id)) << test.name;
    EXPECT_EQ(Order(*mList).size(), 2u) << test.name;
    mStack.redo();
    EXPECT_TRUE(holds(id)) << test.name;
    // Leaves the list at two entries for the next case, whose push then discards this undone
    // command from the stack.
    mStack.undo();
  }

  // A content that is not in the list: nothing removed, -1 recorded, the
  // undo appends it.
  LeafContent* outside = leaf("outside", {});
  const QByteArray id = outside->getContentId();
  // Position 0 is passed although the undo appends: a deletion goes by the index it found in the
  // list, not by the one it was given.
  mStack.push(new tCommand("Remove", false, mContainer.get(), mList->getContentId(), outside, {},
                           nullptr, 0));
  EXPECT_EQ(Order(*mList).size(), 2u);
  mStack.undo();
  EXPECT_EQ(Order(*mList).back(), id);
}

TEST_F(CreateDeleteCommandTest, CreateWithoutListKeepsResourcesOnUndo) {
  mContainer->addResource("pic", "p");
  LeafContent loose;
  loose.mPictures = QStringList{"pic"};
  const QByteArray id = loose.getContentId();
  // No list is named here, so the content goes into the container alone and mList keeps its two
  // entries.
  mStack.push(new tCommand("Add", true, mContainer.get(), QByteArray(), &loose, {}, nullptr, -1));
  EXPECT_TRUE(holds(id));
  mStack.undo();
  EXPECT_FALSE(holds(id));
  // Undoing a creation leaves the resources in place, unlike a deletion, which removes those that
  // no other content uses.
  EXPECT_TRUE(hasResource("pic"));
  EXPECT_EQ(Order(*mList).size(), 2u);
}

TEST_F(CreateDeleteCommandTest, ADestroyedContainerMakesBothHalvesDoNothing) {
  mStack.push(new tCommand("Remove", false, mContainer.get(), mList->getContentId(), mFirst, {},
                           nullptr, -1));
  // The command was given a raw container pointer and has to notice that its target is gone. mList
  // dangles from here on, so nothing can be read back and the test passes by reaching its end.
  mContainer.reset();
  mStack.undo();
  mStack.redo();
  SUCCEED();
}

TEST_F(CreateDeleteCommandTest, ContentsThatCannotComeBackAreSkipped) {
  // The container deletes a content whose id it already holds, and a type
  // that is no longer registered does not build: either way the command's
  // own content is skipped with a WARNING line and gets no list entry,
  // while its aggregated content comes back.
  struct Case {
    const char* name;
    bool takeIdFirst;
  };
  const Case cases[] = {{"id already held", true}, {"type not registered", false}};
  for (const Case& test : cases) {
    std::unique_ptr<Content> loose;
    if (test.takeIdFirst)
      loose = std::make_unique<LeafContent>();
    else
      loose = std::make_unique<AnyList>();
    LeafContent member;
    member.mText = "member";
    const QByteArray id = loose->getContentId();
    // Construction only takes the data; the creation runs in the push further down. That leaves
    // room to let another content occupy the id in between.
    tCommand* command = new tCommand("Add", true, mContainer.get(), mList->getContentId(),
                                     loose.get(), {&member}, nullptr, -1);
    // Stays null for the unregistered type, so the same comparison below expects the holder in one
    // case and no content at all in the other.
    Content* holder = nullptr;
    if (test.takeIdFirst) {
      holder = kv::asset::factory::BuildContent(LeafContent::cType, {{"text", "holder"}}, id);
      ASSERT_TRUE(mContainer->addContent(holder, nullptr, true));
    }
    qztest::LogCapture log;
    mStack.push(command);
    EXPECT_TRUE(log.has(qz::WARNING, "", id.toStdString())) << test.name;
    EXPECT_EQ(mContainer->getContent(id), holder) << test.name;
    EXPECT_TRUE(holds(member.getContentId())) << test.name;
    EXPECT_EQ(Order(*mList).size(), 2u) << test.name;
    // The undo leaves the content that held the id first.
    mStack.undo();
    EXPECT_FALSE(holds(member.getContentId())) << test.name;
    EXPECT_EQ(mContainer->getContent(id), holder) << test.name;
    // Destroys the command before the holder is removed, so the next case starts with an empty
    // stack and the id is free again.
    mStack.clear();
    if (holder) mContainer->removeContent(id);
  }
}

} // namespace
