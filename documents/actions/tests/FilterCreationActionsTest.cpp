/*
 * Every filter creation action is configured through setData and triggered, and the tests then
 * look at the undo stack and at the filter set that should have changed. A table runs the plain
 * creations with one shared loop that also undoes and redoes each of them. Two further tests cover
 * the actions that may extend an existing filter instead of adding one: attribute values and
 * dynamic attribute values. The last one covers a missing container or group, and a container
 * destroyed between setData and trigger.
 */
#include <TaskCore/FilterCreationActions.h>

#include "ActionTestSupport.h"

#include <QUndoStack>

#include <functional>
#include <memory>

namespace {

using actiontest::Ids;
using actiontest::Root;
using kv::client::Filter;
using kv::client::FilterSet;

/// Common services that answer a fixed box for the ids they are given.
class BoxServices : public contenttest::BackendServices {
public:
  QVariant getBoundingBoxFilterData(const std::vector<unsigned int>& ids,
                                    const QVariant& data) override {
    // The arguments are kept for the checks after the table loop, because the returned box doesn't
    // depend on them.
    mBoxIds = ids;
    mBoxSecond = data;
    return QVariantList{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, true, 1000.0};
  }
  std::vector<unsigned int> mBoxIds;
  // Starts as a valid value, so finding it invalid later proves that the call was made and passed
  // an invalid QVariant.
  QVariant mBoxSecond = QString("untouched");
};

class FilterCreationActionsTest : public actiontest::ActionFixture {
protected:
  void SetUp() override {
    // The box services are in the bundle before the base set-up runs; the parent set comes last
    // because it is added to the base fixture's group.
    mBundle.mCommonServices = &mBoxServices;
    ActionFixture::SetUp();
    mParent = add(*mGroup, Filter::SetFilter, QVariant(), Filter::FilterId::null);
  }

  /// The filters of the set that the last trigger added.
  const Filter* only(const FilterSet& set, std::size_t before) {
    // New filters are appended, so the last one is the new one. A wrong count is reported but
    // doesn't stop the test; null is returned only for an empty set.
    EXPECT_EQ(set.getFilters().size(), before + 1);
    return set.getFilters().empty() ? nullptr : set.getFilters().back();
  }

  BoxServices mBoxServices;
  Filter::FilterId mParent;
  // A build id holding a zero: the filter keeps the bytes before it.
  const QByteArray mBuild = QByteArray("b7\0tail", 7);
};

// Each row names an action, its set-up and the filter expected from it. Rows share one group and
// its filters stay in place from row to row, so counts are compared with those taken just before
// each trigger.
TEST_F(FilterCreationActionsTest, EachActionPushesOneCreationAsTheTableSays) {
  using kv::client::Filter;
  kal::kalActionManager* m = &mServices.mManager;
  kv::asset::Container* c = mContainer.get();
  const QByteArray g = groupId();
  // Ids 7 and 3 are inserted out of order under BuildSource, and 9 under another source. The
  // filter data expected below is {3, 7}: the build ids alone, in ascending order.
  kv::tPIIDVector instances;
  instances.insert(kv::BuildSource, 7);
  instances.insert(kv::BuildSource, 3);
  instances.insert(kv::SecondarySource, 9);
  const QVariantMap dynamic = Filter::DynamicAttrFilterHelper::CreateDynamicVariant(
      "mat", {"steel"}, {"steel"}, {});
  const QVariantList values{QString("length"), 1, 5};

  struct Case {
    // The action is made when the loop reaches its row, not when the table is built, so only one
    // action exists at a time.
    std::function<kal::kalAction*()> make;
    QString name;
    QString undoText;
    Filter::FilterType type;
    QVariant data;
    // Tells the loop where to look for the new filter: in the set mParent or in the group's root
    // set.
    bool underParent;
    Filter::FilterOperator op;
    bool inverted;
  };
  const QVariant box = QVariantList{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, true, 1000.0};
  const Case cases[] = {
      {[&] {
         auto* a = new kv::client::CreateLiteralFilterAction(m, "mat");
         a->setData(c, g, Filter::Intersection, QVariant(), mBuild, true);
         return a;
       },
       "CreateLiteralFilterAction", "Create Literal filter", {Filter::LiteralFilter}, QVariant(),
       false, Filter::Intersection, true},
      {[&] {
         // The ids themselves don't become the filter data; they are passed to the box services,
         // whose answer does.
         auto* a = new kv::client::CreateBoxFilterAction(&mBundle, m);
         a->setData(c, g, Filter::Exclusion, {4, 2}, mBuild, true);
         return a;
       },
       "CreateBoxFilterAction", "Create 3D Box filter", {Filter::BoxFilter}, box, false,
       Filter::Exclusion, true},
      {[&] {
         // Without ids the data stays invalid and the services are not asked. This row has to
         // follow the one with {4, 2}: a call from here would overwrite the recorded ids checked
         // after the loop.
         auto* a = new kv::client::CreateBoxFilterAction(&mBundle, m);
         a->setData(c, g, Filter::Union, {}, mBuild, false);
         return a;
       },
       "CreateBoxFilterAction", "Create 3D Box filter", {Filter::BoxFilter}, QVariant(), false,
       Filter::Union, false},
      {[&] {
         // This setData takes no inversion flag, so the row expects a filter that is not inverted.
         auto* a = new kv::client::CreatePartInstancesListFilterAction(m);
         a->setData(c, g, Filter::Union, instances, mBuild);
         return a;
       },
       "CreatePartInstancesListFilterAction", "Create Part Instances List filter",
       {Filter::PartInstancesListFilter}, QVariantList{3u, 7u}, false, Filter::Union, false},
      {[&] {
         // There are ids, but none from BuildSource. The data is then an invalid QVariant, not an
         // empty list.
         kv::tPIIDVector others;
         others.insert(kv::SecondarySource, 1);
         others.insert(kv::TertiarySource, 2);
         auto* a = new kv::client::CreatePartInstancesListFilterAction(m);
         a->setData(c, g, Filter::Intersection, others, mBuild);
         return a;
       },
       "CreatePartInstancesListFilterAction", "Create Part Instances List filter",
       {Filter::PartInstancesListFilter}, QVariant(), false, Filter::Intersection, false},
      {[&] {
         auto* a = new kv::client::CreateRangeFilterAction(m);
         a->setData(c, g, mParent, Filter::Union, values, mBuild, true);
         return a;
       },
       "CreateRangeFilterAction", "Create Range filter", {Filter::RangeFilter}, values, true,
       Filter::Union, true},
      {[&] {
         auto* a = new kv::client::CreateBooleanFilterAction(m);
         a->setData(c, g, mParent, Filter::Exclusion, values, mBuild, false);
         return a;
       },
       "CreateBooleanFilterAction", "Create boolean filter", {Filter::BooleanFilter}, values,
       true, Filter::Exclusion, false},
      {[&] {
         auto* a = new kv::client::CreateHasFieldFilterAction(m);
         a->setData(c, g, mParent, Filter::Intersection, values, mBuild, true);
         return a;
       },
       "CreateHasFieldFilterAction", "Create has field filter", {Filter::HasFieldFilter}, values,
       true, Filter::Intersection, true},
      {[&] {
         // No data is passed in; the action itself supplies true as the filter's data.
         auto* a = new kv::client::CreateAllPartInstancesFilterAction(m);
         a->setData(c, g, Filter::Exclusion, mBuild, true);
         return a;
       },
       "CreateAllPartInstancesFilterAction", "Create All Part Instances filter",
       {Filter::AllPartInstancesFilter}, true, false, Filter::Exclusion, true},
      {[&] {
         // The result is a set of the kind AttributeValuesSet, not a plain filter, and it still
         // reports the list exactly as given.
         auto* a = new kv::client::CreateAttributeValuesFilterAction(m, "mat");
         a->setData(c, g, mParent, Filter::Union, {QString("mat"), false, QString("steel")},
                    mBuild, false);
         return a;
       },
       "CreateAttributeValuesFilterAction", "Create Attribute values filter",
       {Filter::SetFilter, Filter::AttributeValuesSet},
       QVariantList{QString("mat"), false, QString("steel")}, true, Filter::Union, false},
      {[&] {
         // The last two flags are inversion and merge. Merging is on, but no dynamic filter exists
         // yet, so a new one is created.
         auto* a = new kv::client::CreateDynamicAttributeValuesFilterAction(m);
         a->setData(c, g, mParent, Filter::Intersection, dynamic, mBuild, true, true);
         return a;
       },
       "CreateDynamicAttributeValuesFilterAction", "Create Dynamic Attribute values filter",
       {Filter::DynamicAttributeValuesFilter}, dynamic, true, Filter::Intersection, true},
      {[&] {
         auto* a = new kv::client::CreateMetaBlockFilterAction(m);
         a->setData(c, g, Filter::Intersection, mBuild, false);
         return a;
       },
       "CreateMetaBlockFilterAction", "Create Metablock filter",
       {Filter::SetFilter, Filter::MetaBlockSet}, QVariantList(), false, Filter::Intersection,
       false},
  };

  for (const Case& test : cases) {
    SCOPED_TRACE(test.name.toStdString());
    // The action is destroyed at the end of its pass while its command stays on the stack, so the
    // command can't rely on the action.
    std::unique_ptr<kal::kalAction> action(test.make());
    EXPECT_EQ(action->getActionStdName(), test.name);
    // The reference stays usable through the undo and redo below, since these take out and put
    // back only the new filter and not the set holding it.
    FilterSet& set =
        test.underParent ? static_cast<FilterSet&>(*Root(*mGroup).editFilter(mParent)) : Root(*mGroup);
    const std::size_t before = set.getFilters().size();
    const int steps = stack().count();
    action->trigger();
    ASSERT_EQ(stack().count(), steps + 1);
    // Counting starts at zero, so the newest command sits at the old count: with steps 0 the stack
    // grows to 1 and the text is read at 0.
    EXPECT_EQ(stack().text(steps), test.undoText);
    const Filter* created = only(set, before);
    ASSERT_TRUE(created);
    const Filter::FilterDescriptor& made = created->getFilterDescriptor();
    EXPECT_EQ(made.mType, test.type);
    // A meta-block presents its filters' data, not its own.
    if (test.type.mSetType != Filter::MetaBlockSet) {
      EXPECT_EQ(made.getFilterData(), test.data);
      // The build id has seven bytes with a zero as the third, so "b7" is what remains.
      EXPECT_EQ(made.getFilterDataBuild(), "b7");
    }
    EXPECT_EQ(made.mOperator, test.op);
    EXPECT_EQ(made.mInverted, test.inverted);
    EXPECT_TRUE(made.mActive);

    // One undo step takes the filter away again, one redo brings it back
    // under the same id.
    const Filter::FilterId id = created->getFilterId();
    // The id was copied beforehand because undo takes the filter out of the set; created and made
    // must not be used from here on.
    stack().undo();
    EXPECT_EQ(set.getFilters().size(), before);
    stack().redo();
    // The filter returns to the end of the set, where it was first added.
    EXPECT_EQ(Ids(set).back(), id);
  }
  // The box came from the common services, for the given ids and an
  // invalid second argument.
  EXPECT_EQ(mBoxServices.mBoxIds, (std::vector<unsigned int>{4, 2}));
  EXPECT_FALSE(mBoxServices.mBoxSecond.isValid());
}

// With a matching attribute-values filter in the root set, the action updates that filter instead
// of creating a set. A match needs the same attribute name and the same inversion.
TEST_F(FilterCreationActionsTest, AttributeValuesExtendOnlyTheFirstMatchOfTheRootSet) {
  const QVariantList first{QString("mat"), QString("iron")};
  // Two equal filters, both candidates: only the one that comes first may change.
  const Filter::FilterId a = add(*mGroup, Filter::AttributeValuesFilter, first);
  const Filter::FilterId b = add(*mGroup, Filter::AttributeValuesFilter, first);
  // Inside a set: never a candidate.
  const Filter::FilterId inner = add(*mGroup, Filter::AttributeValuesFilter, first, mParent);

  kv::client::CreateAttributeValuesFilterAction action(&mServices.mManager, "mat");
  const QVariantList given{QString("mat"), QString("steel"), QString("iron")};
  action.setData(mContainer.get(), groupId(), Filter::FilterId::null, Filter::Union, given, mBuild,
                 false);
  const std::size_t rootSize = Root(*mGroup).getFilters().size();
  action.trigger();
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), "Update filter");
  EXPECT_EQ(Root(*mGroup).getFilters().size(), rootSize);
  // The first entry is the attribute name and the rest are values. {mat, iron} extended by {mat,
  // steel, iron} drops the second name and appends both values, so "iron" appears twice:
  // duplicates are not removed.
  const QVariantList extended{QString("mat"), QString("iron"), QString("steel"), QString("iron")};
  EXPECT_EQ(Root(*mGroup).getFilter(a)->getFilterDescriptor().getFilterData(), extended);
  EXPECT_EQ(Root(*mGroup).getFilter(a)->getFilterDescriptor().getFilterDataBuild(), "b7");
  EXPECT_EQ(Root(*mGroup).getFilter(b)->getFilterDescriptor().getFilterData(), first);
  EXPECT_EQ(Root(*mGroup).getFilter(inner)->getFilterDescriptor().getFilterData(), first);
  // The action's own list is untouched: a second trigger extends again
  // with the same values instead of comparing "steel" with the names.
  EXPECT_EQ(action.getDefaultValue(), given);
  action.trigger();
  ASSERT_EQ(stack().count(), 2);
  // The name, the original "iron" and two appended values per trigger: 1 + 1 + 2 + 2 = 6.
  EXPECT_EQ(Root(*mGroup).getFilter(a)->getFilterDescriptor().getFilterData().toList().size(), 6);

  // Two triggers made two separate steps; undoing both has to give back the original two entries.
  stack().undo();
  stack().undo();
  EXPECT_EQ(Root(*mGroup).getFilter(a)->getFilterDescriptor().getFilterData(), first);

  // The other inversion matches nothing: a new attribute-values set.
  action.setData(mContainer.get(), groupId(), Filter::FilterId::null, Filter::Union, given, mBuild,
                 true);
  action.trigger();
  // The existing filters are not inverted and the action now asks for an inverted one, so the root
  // set grows by one.
  ASSERT_EQ(Root(*mGroup).getFilters().size(), rootSize + 1);
  const Filter* created = Root(*mGroup).getFilters().back();
  EXPECT_EQ(created->getFilterType(), (Filter::FilterType{Filter::SetFilter, Filter::AttributeValuesSet}));
  EXPECT_EQ(Root(*mGroup).getFilter(a)->getFilterDescriptor().getFilterData(), first);
}

TEST_F(FilterCreationActionsTest, DynamicMergeKeepsTheOrderAndFeedsTheExactValues) {
  using Helper = Filter::DynamicAttrFilterHelper;
  // The arguments are the attribute name, the ordered values, the exact values and the full-text
  // patterns. Here "b" is listed in the order without being an exact value.
  const Filter::FilterId existing = add(
      *mGroup, Filter::DynamicAttributeValuesFilter,
      Helper::CreateDynamicVariant("mat", {"b", "a"}, {"a"}, {"st*"}));
  kv::client::CreateDynamicAttributeValuesFilterAction action(&mServices.mManager);
  // Offers c, a, d with no exact values, so any exact value the merge adds has to come from the
  // ordered list.
  const QVariantMap given = Helper::CreateDynamicVariant("mat", {"c", "a", "d"}, {}, {});

  struct Case {
    bool merge;
    bool inverted;
    bool merged;
  };
  // The first pass has merging off; the second has it on, but the inversion differs from the
  // existing filter. Both add a filter. The third merges, and the existing filter is still the one
  // extended although the first pass left another with the same inversion behind it.
  for (const Case& test : {Case{false, false, false}, Case{true, true, false},
                           Case{true, false, true}}) {
    SCOPED_TRACE(testing::Message() << test.merge << test.inverted);
    const std::size_t before = Root(*mGroup).getFilters().size();
    action.setData(mContainer.get(), groupId(), Filter::FilterId::null, Filter::Union, given,
                   mBuild, test.inverted, test.merge);
    const int steps = stack().count();
    action.trigger();
    // Merged or not, a trigger is one undo step.
    EXPECT_EQ(stack().count(), steps + 1);
    EXPECT_EQ(Root(*mGroup).getFilters().size(), before + (test.merged ? 0 : 1));
  }
  const QVariant& data = Root(*mGroup).getFilter(existing)->getFilterDescriptor().getFilterData();
  // The existing order b, a is kept; of c, a, d only the values not yet there are appended, giving
  // b, a, c, d.
  EXPECT_EQ(Helper::GetOrderedValues(data), (QStringList{"b", "a", "c", "d"}));
  // "a" was exact already and c and d join it as new values. "b" stays out, and the pattern "st*"
  // is left alone.
  EXPECT_EQ(Helper::GetExactTextValues(data), (QStringList{"a", "c", "d"}));
  EXPECT_EQ(Helper::GetFullTextSeachValues(data), QStringList{"st*"});
}

TEST_F(FilterCreationActionsTest, MissingTargetsStillPushOneHarmlessCommand) {
  kv::client::CreateLiteralFilterAction action(&mServices.mManager, "mat");
  const std::size_t before = Root(*mGroup).getFilters().size();
  struct Case {
    kv::asset::Container* container;
    QByteArray group;
  };
  // First no container at all, then a container without the named group.
  for (const Case& test : {Case{nullptr, groupId()}, Case{mContainer.get(), "no such group"}}) {
    action.setData(test.container, test.group, Filter::Union, QString(":mat=steel"), mBuild, false);
    action.trigger();
  }
  // A command is pushed even though it finds nothing to work on, so two triggers give two steps;
  // undoing them must not touch the group either.
  EXPECT_EQ(stack().count(), 2);
  EXPECT_EQ(Root(*mGroup).getFilters().size(), before);
  stack().undo();
  stack().undo();
  EXPECT_EQ(Root(*mGroup).getFilters().size(), before);

  // The task closed after setData, and after a creation: the commands find
  // no container and do nothing either way.
  action.setData(mContainer.get(), groupId(), Filter::Union, QString(":mat=iron"), mBuild, false);
  action.trigger();
  // The group goes away with its container, so from here on only the stack is examined.
  mContainer.reset();
  action.trigger();
  stack().undo();
  stack().undo();
  stack().redo();
  // The two undone steps above were dropped by the first new push.
  EXPECT_EQ(stack().count(), 2);
}

} // namespace
