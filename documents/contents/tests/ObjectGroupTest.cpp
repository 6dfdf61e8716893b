/*
 * Tests filter groups, and the layers built on them, from creation to storage. Groups get their
 * services through initializeWithServices, and these record each request for a filter or solver
 * implementation. Tests clear or replace those records just before the step they measure. Stored
 * forms are variant maps, sent through JSON in most round trips and altered key by key to provoke
 * failed reads. Modification counters and signal logs show which steps mark a group as changed and
 * which leave it alone.
 */
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>

#include "ContentModelsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::ColorBucketModel;
using kv::client::ExportBucketModel;
using kv::client::Filter;
using kv::client::FilterSet;
using kv::client::LayerModel;
using kv::client::ObjectGroupModel;

// The first part decides whether a filter can hold others. cLiteral carries GenericSet as its
// second part and is still no set, so it is refused as a parent below.
const Filter::FilterType cGeneric{Filter::SetFilter, Filter::GenericSet};
const Filter::FilterType cMetaBlock{Filter::SetFilter, Filter::MetaBlockSet};
const Filter::FilterType cLiteral{Filter::LiteralFilter, Filter::GenericSet};

// Dereferences without a check, which relies on a group having its solver and root set from
// construction on.
FilterSet& Root(ObjectGroupModel& group) { return *group.editFilterSolver()->getRootFilter(); }

class ObjectGroupTest : public ::testing::Test {
protected:
  void SetUp() override { querytest::EnsureApplication(); }
  // Built anew for each test, so the recorded requests start empty.
  contenttest::Services mServices;
};

TEST_F(ObjectGroupTest, NewGroupHoldsOneEmptyRootSet) {
  ObjectGroupModel group;
  ASSERT_TRUE(group.getFilterSolver());
  const FilterSet* root = group.getFilterSolver()->getRootFilter();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getFilterType(), (Filter::FilterType{Filter::SetFilter, Filter::RootSet}));
  EXPECT_TRUE(root->getFilters().empty());
  EXPECT_FALSE(group.isLayer());
  EXPECT_EQ(group.getTypeName(), "objectGroup");
}

TEST_F(ObjectGroupTest, CreateFilterNeedsServices) {
  ObjectGroupModel group;
  const contenttest::ModifiedCounter modified(&group);
  qztest::LogCapture capture;
  // After the type come the parent, the position and the wanted id: a null parent means the root
  // set, -1 appends and a null id asks for a fresh one.
  EXPECT_TRUE(
      group.createFilter(cLiteral, Filter::FilterId::null, -1, Filter::FilterId::null, false)
          .isNull());
  // The count checks the full text and that it is logged once; the next line checks that it is a
  // warning.
  EXPECT_EQ(capture.count("Unable to create new filter, missing common services object."), 1);
  EXPECT_TRUE(capture.has(qz::WARNING, "", "missing common services"));
  EXPECT_TRUE(Root(group).getFilters().empty());
  EXPECT_EQ(modified.count(), 0);
}

TEST_F(ObjectGroupTest, CreateFilterPlacesAndImplements) {
  ObjectGroupModel group;
  group.initializeWithServices(&mServices.mBundle);
  EXPECT_EQ(mServices.mCommon.mSolverRequests, 1);
  // The root has its implementation now; the walk asked once for it.
  ASSERT_EQ(mServices.mCommon.mFilterRequests.size(), 1u);
  // Drops the request made for the root, so that the comparison below sees the ids of the three
  // new filters alone.
  mServices.mCommon.mFilterRequests.clear();

  const contenttest::ModifiedCounter modified(&group);
  const Filter::FilterId first =
      group.createFilter(cLiteral, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  const Filter::FilterId second =
      group.createFilter(cLiteral, Root(group).getFilterId(), -1, Filter::FilterId::null, false);
  // Position 0 moves the two appended filters back, giving front, first, second. The requests keep
  // the order of creation instead, first, second, front.
  const Filter::FilterId front =
      group.createFilter(cLiteral, Filter::FilterId::null, 0, Filter::FilterId::null, false);
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(Root(group).getFilterOrder(front), 0);
  EXPECT_EQ(Root(group).getFilterOrder(first), 1);
  EXPECT_EQ(Root(group).getFilterOrder(second), 2);
  EXPECT_EQ(mServices.mCommon.mFilterRequests,
            (std::vector<Filter::FilterId>{first, second, front}));
  // A lower bound, since a creation may mark the group more than once.
  EXPECT_GE(modified.count(), 3);

  // A given id is kept; a meta-block's filters ask no backend of their own.
  const Filter::FilterId block =
      group.createFilter(cMetaBlock, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  Filter::FilterId chosen;
  chosen.createNewId();
  mServices.mCommon.mFilterRequests.clear();
  EXPECT_EQ(group.createFilter(cLiteral, block, -1, chosen, false), chosen);
  // The cast is valid because the block was created with a set type; getFilter itself returns the
  // base class.
  EXPECT_EQ(static_cast<const FilterSet*>(Root(group).getFilter(block))->getFilterOrder(chosen), 0);
  EXPECT_TRUE(mServices.mCommon.mFilterRequests.empty());

  // The filter lies inside the block and not directly under the root, so the removal has to search
  // nested sets. The second call finds nothing and returns false.
  EXPECT_TRUE(group.removeFilter(chosen));
  EXPECT_FALSE(group.removeFilter(chosen));
}

TEST_F(ObjectGroupTest, CreateFilterUnderNoSetLeavesNothing) {
  ObjectGroupModel group;
  group.initializeWithServices(&mServices.mBundle);
  const Filter::FilterId plain =
      group.createFilter(cLiteral, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  Filter::FilterId unknown;
  unknown.createNewId();
  // Initializing and creating the plain filter have already made requests, which would hide
  // whether the refused calls make one.
  mServices.mCommon.mFilterRequests.clear();
  const contenttest::ModifiedCounter modified(&group);

  // Two ways to name no set: an id that no filter has, and the id of a filter that cannot hold
  // others.
  for (const Filter::FilterId& parent : {unknown, plain}) {
    qztest::LogCapture capture;
    EXPECT_TRUE(group.createFilter(cLiteral, parent, -1, Filter::FilterId::null, false).isNull());
    EXPECT_TRUE(capture.has(qz::WARNING, "", "Unable to create new filter"));
  }
  // Nothing was asked of the backend, marked or added (and, under the
  // address sanitizer, nothing leaked).
  EXPECT_TRUE(mServices.mCommon.mFilterRequests.empty());
  EXPECT_EQ(modified.count(), 0);
  EXPECT_EQ(Root(group).getFilters().size(), 1u);
}

TEST_F(ObjectGroupTest, ReadTreeGetsImplementationsOutsideMetaBlocks) {
  ObjectGroupModel source;
  source.initializeWithServices(&mServices.mBundle);
  // Builds the root with one set in it, which holds a literal and a meta-block with two more
  // literals: six filters in all, counting the root.
  const Filter::FilterId set =
      source.createFilter(cGeneric, Filter::FilterId::null, -1, Filter::FilterId::null, false);
  source.createFilter(cLiteral, set, -1, Filter::FilterId::null, false);
  const Filter::FilterId block =
      source.createFilter(cMetaBlock, set, -1, Filter::FilterId::null, false);
  source.createFilter(cLiteral, block, -1, Filter::FilterId::null, false);
  source.createFilter(cLiteral, block, -1, Filter::FilterId::null, false);

  ObjectGroupModel read;
  const contenttest::ModifiedCounter modified(&read);
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(contenttest::Written(source))));
  // Reading fills the group without marking it as modified.
  EXPECT_EQ(modified.count(), 0);
  // A separate bundle, because the one of the fixture already counts the requests of the source
  // group.
  contenttest::Services services;
  read.initializeWithServices(&services.mBundle);
  // Root, set, literal and meta-block; not the meta-block's two filters.
  EXPECT_EQ(services.mCommon.mFilterRequests.size(), 4u);
  EXPECT_EQ(services.mCommon.mSolverRequests, 1);
  // Ids are fresh on every reading.
  EXPECT_FALSE(Root(read).getFilter(set));
}

TEST_F(ObjectGroupTest, UserInterfaceStateIsNotStored) {
  ObjectGroupModel group;
  // The baseline: selecting the group and choosing an active filter must leave the written form
  // equal to this one.
  const QVariantMap before = contenttest::Written(group);
  querytest::SignalLog log;
  log.listen(&group, &ObjectGroupModel::selectedChanged, "selected");
  log.listen(&group, &ObjectGroupModel::ignoreCutplaneChanged, "ignore");
  log.listen(&group, &ObjectGroupModel::contentModified, "modified");
  group.setSelected(true);
  group.setSelected(true);
  Filter::FilterId active;
  active.createNewId();
  group.setActiveFilterId(active);
  EXPECT_EQ(group.getActiveFilterId(), active);
  EXPECT_EQ(contenttest::Written(group), before);

  // This flag is stored, unlike the selection, yet setting it does not mark the group as modified.
  // The log proves it: each pair of equal calls gives one signal, and "modified" never appears.
  group.setIgnoreCutplane(true);
  group.setIgnoreCutplane(true);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"selected", "ignore"}));
  ObjectGroupModel read;
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(contenttest::Written(group))));
  EXPECT_TRUE(read.isIgnoreCutplane());
}

TEST_F(ObjectGroupTest, ReadingFailures) {
  // The keys of the layer, the group and the bucket lie side by side in one map, so each case can
  // break one level by touching a single key.
  QVariantMap valid = contenttest::Written(LayerModel());
  // A null removed or a null key in changed leaves the map as it is on that side. A null warning
  // means that the read must fail without a log line, as it does for a missing version.
  struct Case {
    const char* name;
    const char* removed;
    std::pair<const char*, QVariant> changed;
    const char* warning;
  };
  const Case cases[] = {
      {"no layer version", "LayerModelVersion", {}, nullptr},
      {"newer layer",
       nullptr,
       {"LayerModelVersion", 2},
       "Fail to load Layer Model, incompatible version"},
      {"no filter set",
       "filterset",
       {},
       "Fail to load Object Group Model, missing filter set content"},
      {"no group version", "objectGroupVersion", {}, nullptr},
      {"newer group",
       nullptr,
       {"objectGroupVersion", 2},
       "Fail to load Object Group Model, incompatible version"},
      {"no bucket version", "ColorBucketModelVersion", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap map = valid;
    if (c.removed) map.remove(c.removed);
    if (c.changed.first) map.insert(c.changed.first, c.changed.second);
    LayerModel layer;
    qztest::LogCapture capture;
    EXPECT_FALSE(layer.fromVariantMap(map));
    EXPECT_EQ(capture.lines().size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(capture.count(c.warning), 1);
    }
  }
  // The untouched map loads, which shows that the failures above come from the changed keys.
  LayerModel layer;
  EXPECT_TRUE(layer.fromVariantMap(valid));
}

TEST_F(ObjectGroupTest, LayerGetsOneAllInstancesFilterWhenEmpty) {
  LayerModel stored;
  LayerModel empty;
  // The stored layer never gets services, so its root set is written empty and is still empty
  // after reading; the filter appears only with the initialization.
  ASSERT_TRUE(empty.fromVariantMap(contenttest::ThroughJson(contenttest::Written(stored))));
  empty.initializeWithServices(&mServices.mBundle);
  ASSERT_EQ(Root(empty).getFilters().size(), 1u);
  const Filter* all = Root(empty).getFilters().front();
  EXPECT_EQ(all->getFilterType().mType, Filter::AllPartInstancesFilter);
  EXPECT_EQ(all->getFilterOperator(), Filter::Union);
  EXPECT_FALSE(all->isInverted());
  // The added filter must also have got its implementation, as one made through createFilter does.
  EXPECT_FALSE(all->getImplementations().empty());

  // A layer that holds filters (read from the first) gets none more.
  LayerModel filled;
  // Written after the initialization, so this form already holds the filter. Adding without
  // looking at the root first would give one more filter with each store and load.
  ASSERT_TRUE(filled.fromVariantMap(contenttest::ThroughJson(contenttest::Written(empty))));
  contenttest::Services services;
  filled.initializeWithServices(&services.mBundle);
  EXPECT_EQ(Root(filled).getFilters().size(), 1u);

  // Without common services there is nothing to make it with.
  LayerModel alone;
  const kv::client::ServicesInterface noCommon;
  qztest::LogCapture capture;
  // The cast only fits the parameter type. The object is itself const, so the call may read it but
  // must not write to it.
  alone.initializeWithServices(const_cast<kv::client::ServicesInterface*>(&noCommon));
  EXPECT_TRUE(Root(alone).getFilters().empty());
}

TEST_F(ObjectGroupTest, IsLayerByClass) {
  EXPECT_FALSE(ObjectGroupModel().isLayer());
  // The stored form of a layer carries the version of a colour bucket as well, but being a bucket
  // does not make a content a layer.
  EXPECT_FALSE(ColorBucketModel().isLayer());
  EXPECT_FALSE(ExportBucketModel().isLayer());
  EXPECT_TRUE(LayerModel().isLayer());
}

} // namespace
