/*
 * Remove, batch remove, copy, move and update actions are run on a group holding the literals A,
 * B, C and D, with a second group as the target of moves. Each test configures an action through
 * setData, triggers it, compares the ids in the root sets, and undoes the step to see ids,
 * positions and data return. A move inside one group keeps the filter's id, while a move to
 * another group is a copy plus a removal joined in one undo step. If a container, group, filter or
 * target set can't be found, these actions push no command.
 */
#include <TaskCore/FilterEditActions.h>

#include "ActionTestSupport.h"

#include <QStringList>
#include <QUndoStack>

namespace {

using actiontest::Ids;
using actiontest::Root;
using kv::client::Filter;
using kv::client::FilterSet;
using tIds = std::vector<Filter::FilterId>;

class FilterEditActionsTest : public actiontest::ActionFixture {
protected:
  void SetUp() override {
    ActionFixture::SetUp();
    mOther = contenttest::Add(*mContainer, new kv::client::ObjectGroupModel());
    mOther->initializeWithServices(&mBundle);
    // mAbcd holds the ids in creation order, so index 0 is A and index 3 is D, and the whole
    // vector doubles as the untouched order of the root set.
    for (const char* text : {"A", "B", "C", "D"})
      mAbcd.push_back(add(*mGroup, Filter::LiteralFilter, QString(text)));
  }

  // An unknown id gives an invalid QVariant, so a comparison with the expected text fails without
  // dereferencing null.
  QVariant dataOf(const Filter::FilterId& id) {
    const Filter* filter = Root(*mGroup).getFilter(id);
    return filter ? filter->getFilterDescriptor().getFilterData() : QVariant();
  }

  kv::client::ObjectGroupModel* mOther = nullptr;
  tIds mAbcd;
  kv::client::RemoveFilterAction mRemove{&mServices.mManager};
  kv::client::BatchRemoveFilterAction mBatch{&mServices.mManager};
  kv::client::CopyFilterAction mCopy{&mServices.mManager};
  kv::client::MoveFilterAction mMove{&mServices.mManager};
};

TEST_F(FilterEditActionsTest, MovesAreOneUndoStepEach) {
  // The four names are bound to references into mAbcd, so nothing is copied and mAbcd must not be
  // resized while they are used.
  const auto& [a, b, c, d] = std::tie(mAbcd[0], mAbcd[1], mAbcd[2], mAbcd[3]);
  // Within the group: only the position changes.
  mMove.setData(mContainer.get(), groupId(), groupId(), c, 0, Filter::FilterId::null);
  mMove.trigger();
  // C goes from index 2 to index 0 and the others close up behind it: A B C D becomes C A B D. The
  // id is unchanged.
  EXPECT_EQ(Ids(Root(*mGroup)), (tIds{c, a, b, d}));
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), "Move filter");
  stack().undo();
  EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);

  // To another group: a copy there and the removal here, in one step.
  mMove.setData(mContainer.get(), mOther->getContentId(), groupId(), b, -1, Filter::FilterId::null);
  mMove.trigger();
  EXPECT_EQ(Ids(Root(*mGroup)), (tIds{a, c, d}));
  ASSERT_EQ(Root(*mOther).getFilters().size(), 1u);
  const Filter* copy = Root(*mOther).getFilters().front();
  // The copy gets an id of its own, so code holding the old id won't find the filter in the new
  // group.
  EXPECT_NE(copy->getFilterId(), b);
  EXPECT_EQ(copy->getFilterDescriptor().getFilterData(), QString("B"));
  // The earlier move had been undone, so this push replaced it and the count is 1 again.
  ASSERT_EQ(stack().count(), 1);
  stack().undo();
  EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);
  // The filter comes back under its old id and with its data, not as another copy.
  EXPECT_EQ(dataOf(b), QString("B"));
  EXPECT_TRUE(Root(*mOther).getFilters().empty());

  // A target group the container does not hold: the filter stays where it
  // is and nothing is pushed (the copy would do nothing, the removal lose
  // the filter).
  mMove.setData(mContainer.get(), "no such group", groupId(), b, -1, Filter::FilterId::null);
  mMove.trigger();
  EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);
  // The undone move still counts, because the stack keeps it for redo; a count of 1 therefore
  // means that nothing was pushed.
  EXPECT_EQ(stack().count(), 1);
}

TEST_F(FilterEditActionsTest, CopyIntoItsOwnGroupGetsAFreshId) {
  mCopy.setData(mContainer.get(), groupId(), groupId(), mAbcd[1], -1, Filter::FilterId::null);
  mCopy.trigger();
  const tIds ids = Ids(Root(*mGroup));
  // Four originals and the copy. Position -1 puts it at the end, so it is found at index 4.
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(tIds(ids.begin(), ids.begin() + 4), mAbcd);
  EXPECT_NE(ids[4], mAbcd[1]);
  EXPECT_EQ(dataOf(ids[4]), QString("B"));
  EXPECT_EQ(stack().text(0), "Copy filter");
  stack().undo();
  EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);
}

TEST_F(FilterEditActionsTest, RemovedFiltersComeBackWhereTheyStood) {
  // A meta-block with two sub-filters, between A and B.
  const Filter::FilterId block = mGroup->createFilter(
      {Filter::SetFilter, Filter::MetaBlockSet}, Filter::FilterId::null, 1,
      Filter::FilterId::null, false);
  const Filter::FilterId first = add(*mGroup, Filter::LiteralFilter, QString("x"), block);
  const Filter::FilterId second = add(*mGroup, Filter::LiteralFilter, QString("y"), block);
  // The block is looked up on each call, since removing it and undoing that may leave an earlier
  // pointer dangling. The result is null while the block is gone.
  auto blockSet = [&] { return dynamic_cast<const FilterSet*>(Root(*mGroup).getFilter(block)); };
  const tIds rootOrder = Ids(Root(*mGroup));

  // The first sub-filter: it returns into the meta-block, at its place.
  mRemove.setData(mContainer.get(), groupId(), first);
  mRemove.trigger();
  ASSERT_EQ(Ids(*blockSet()), tIds{second});
  EXPECT_EQ(stack().text(0), "Remove filter");
  stack().undo();
  ASSERT_TRUE(blockSet());
  // Both the parent set and the position are restored: x returns in front of y and not at the end
  // of the root set.
  EXPECT_EQ(Ids(*blockSet()), (tIds{first, second}));
  EXPECT_EQ(Ids(Root(*mGroup)), rootOrder);

  // The whole meta-block: undo brings it back with its sub-filters.
  mRemove.setData(mContainer.get(), groupId(), block);
  mRemove.trigger();
  EXPECT_FALSE(blockSet());
  stack().undo();
  ASSERT_TRUE(blockSet());
  EXPECT_EQ(Ids(Root(*mGroup)), rootOrder);
  ASSERT_EQ(blockSet()->getFilters().size(), 2u);
  EXPECT_EQ(blockSet()->getFilters().back()->getFilterDescriptor().getFilterData(), QString("y"));
}

// D, A and C leave from indices 3, 0 and 1, and B remains. Put back in reverse, C goes to 1, A to
// 0 and D to 3, which gives A B C D; in forward order D would be due at index 3 of a set that
// holds only B.
TEST_F(FilterEditActionsTest, ABatchIsOneStepRestoredInReverse) {
  const tIds before = Ids(Root(*mGroup));
  mBatch.setData(mContainer.get(), groupId(), {mAbcd[3], mAbcd[0], mAbcd[2]});
  mBatch.trigger();
  EXPECT_EQ(Ids(Root(*mGroup)), tIds{mAbcd[1]});
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), "Remove Filters");
  stack().undo();
  EXPECT_EQ(Ids(Root(*mGroup)), before);
  stack().redo();
  EXPECT_EQ(Ids(Root(*mGroup)), tIds{mAbcd[1]});
}

TEST_F(FilterEditActionsTest, MissingContainerGroupOrFilterPushesNothing) {
  // An id that matches none of the filters in the group.
  const Filter::FilterId unknown(QByteArray(16, 'u'));
  struct Case {
    kv::asset::Container* container;
    QByteArray group;
    Filter::FilterId filter;
  };
  const Case cases[] = {{nullptr, groupId(), mAbcd[0]},
                        {mContainer.get(), "no such group", mAbcd[0]},
                        {mContainer.get(), groupId(), unknown}};
  // Every case goes through a removal, a batch of one, a move within a group and a move between
  // groups, so each path has to notice the missing part by itself.
  for (const Case& test : cases) {
    mRemove.setData(test.container, test.group, test.filter);
    mRemove.trigger();
    mBatch.setData(test.container, test.group, {test.filter});
    mBatch.trigger();
    // Source and target are the same group here, so only the position would change; the next move
    // takes the path of copy and removal.
    mMove.setData(test.container, test.group, test.group, test.filter, 0, Filter::FilterId::null);
    mMove.trigger();
    mMove.setData(test.container, mOther->getContentId(), test.group, test.filter, 0,
                  Filter::FilterId::null);
    mMove.trigger();
  }
  EXPECT_EQ(stack().count(), 0);
  EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);

  // The task closed after setData: the actions hold it guarded.
  mRemove.setData(mContainer.get(), groupId(), mAbcd[0]);
  mMove.setData(mContainer.get(), mOther->getContentId(), groupId(), mAbcd[0], 0,
                Filter::FilterId::null);
  // Destroys both groups as well, so after the triggers only the stack can be checked.
  mContainer.reset();
  mRemove.trigger();
  mMove.trigger();
  EXPECT_EQ(stack().count(), 0);
}

TEST_F(FilterEditActionsTest, UpdateReplacesTheSettingsAsOneStep) {
  // The descriptor is a copy, so these edits don't reach the filter until the action runs. It also
  // tells the action which filter to update, as setData gets no separate id.
  Filter::FilterDescriptor changed = Root(*mGroup).getFilter(mAbcd[2])->getFilterDescriptor();
  changed.setFilterData(QString("changed"), "other build");
  changed.mOperator = Filter::Exclusion;
  mUpdateFilter.setData(mContainer.get(), groupId(), changed);
  mUpdateFilter.trigger();
  EXPECT_EQ(dataOf(mAbcd[2]), QString("changed"));
  EXPECT_EQ(Root(*mGroup).getFilter(mAbcd[2])->getFilterOperator(), Filter::Exclusion);
  ASSERT_EQ(stack().count(), 1);
  // Data and operator were changed together and have to return together in one undo.
  stack().undo();
  EXPECT_EQ(dataOf(mAbcd[2]), QString("C"));
  EXPECT_EQ(Root(*mGroup).getFilter(mAbcd[2])->getFilterOperator(), Filter::Union);
}

TEST_F(FilterEditActionsTest, AMoveKeepsTheFilterWhenTheTargetSetIsMissing) {
  const Filter::FilterId plain = add(*mOther, Filter::LiteralFilter, QString("z"));
  const Filter::FilterId block = mOther->createFilter({Filter::SetFilter, Filter::MetaBlockSet},
                                                      Filter::FilterId::null, -1,
                                                      Filter::FilterId::null, false);
  // No such filter in the target group, and one that is no set: the copy
  // would find no place there, so the removal is not made either.
  for (const Filter::FilterId& parent : {Filter::FilterId(QByteArray(16, 'u')), plain}) {
    mMove.setData(mContainer.get(), mOther->getContentId(), groupId(), mAbcd[1], -1, parent);
    mMove.trigger();
    EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);
    EXPECT_EQ(stack().count(), 0);
  }

  // A set of the target group takes it.
  mMove.setData(mContainer.get(), mOther->getContentId(), groupId(), mAbcd[1], -1, block);
  // With a real set as parent, the copy lands inside the block and B leaves the first group, as
  // one step.
  mMove.trigger();
  EXPECT_EQ(Ids(Root(*mGroup)), (tIds{mAbcd[0], mAbcd[2], mAbcd[3]}));
  const auto* set = dynamic_cast<const FilterSet*>(Root(*mOther).getFilter(block));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->getFilters().size(), 1u);
  EXPECT_EQ(set->getFilters().front()->getFilterDescriptor().getFilterData(), QString("B"));
  EXPECT_EQ(stack().count(), 1);
}

TEST_F(FilterEditActionsTest, AMoveToAnotherGroupTakesAMetaBlockWithAllItHolds) {
  // A block of two literals and a nested block holding one more.
  const Filter::FilterId block =
      add(*mGroup, Filter::SetFilter, QVariant(), Filter::FilterId::null, Filter::MetaBlockSet);
  add(*mGroup, Filter::LiteralFilter, QString("x"), block);
  add(*mGroup, Filter::LiteralFilter, QString("y"), block);
  const Filter::FilterId nested =
      add(*mGroup, Filter::SetFilter, QVariant(), block, Filter::MetaBlockSet);
  add(*mGroup, Filter::LiteralFilter, QString("z"), nested);
  // The root order has five ids: the four literals and the block. Nested filters are not part of
  // it.
  const tIds before = Ids(Root(*mGroup));

  // Data of the literals, depth first, "[" and "]" around each set's filters.
  const auto shape = [](const Filter& top) {
    QStringList out;
    // A lambda can't name itself, so it receives itself as the argument self in order to recurse
    // into nested sets.
    const auto walk = [&out](const auto& self, const Filter& filter) -> void {
      // The cast gives null for a filter that is not a set, which ends the recursion with that
      // filter's own data.
      const auto* set = qobject_cast<const FilterSet*>(&filter);
      if (!set) {
        out << filter.getFilterDescriptor().getFilterData().toString();
        return;
      }
      out << "[";
      for (const Filter* member : set->getFilters()) self(self, *member);
      out << "]";
    };
    walk(walk, top);
    return out;
  };
  // The outer block prints x and y, then the nested block as "[", "z", "]". The brackets make a
  // flattened copy differ from a nested one.
  const QStringList expected{"[", "x", "y", "[", "z", "]", "]"};
  ASSERT_EQ(shape(*Root(*mGroup).getFilter(block)), expected);

  mMove.setData(mContainer.get(), mOther->getContentId(), groupId(), block, -1,
                Filter::FilterId::null);
  mMove.trigger();
  // The first pass checks the state after the trigger and the second the state after redo, so a
  // redo has to rebuild the whole nested block too. The copy is compared by shape and not by ids.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Ids(Root(*mGroup)), mAbcd);
    ASSERT_EQ(Root(*mOther).getFilters().size(), 1u);
    EXPECT_EQ(shape(*Root(*mOther).getFilters().front()), expected);
    stack().undo();
    EXPECT_EQ(Ids(Root(*mGroup)), before);
    EXPECT_EQ(shape(*Root(*mGroup).getFilter(block)), expected);
    EXPECT_TRUE(Root(*mOther).getFilters().empty());
    stack().redo();
  }
}

} // namespace
