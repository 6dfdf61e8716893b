/*
 * Composes the display state of twenty instances from configuration, layers, selection, search and
 * the Tab key, and compares state bytes and material indices. Each test sets up a review session,
 * changes its sources and then calls applyVisible for the visible list or compose for the whole
 * result. In the expected bytes 0x20 goes with the default material, 0x02 with selection, 0x04
 * with ghost, 0x80 with ignored cut planes, and 0x29 is a hidden instance. Sources must be changed
 * before compose, since the tests read the tables it leaves behind.
 */
#include "ReviewSession.h"

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ExportsModel.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kv::client::VisualStateComposer;

kv::tGIIDVector ids(std::initializer_list<std::uint32_t> values) { return displaytest::Ids(values); }

// Twenty instances, eight of them in the configuration unless said.
struct ReviewFixture : displaytest::ReviewSession {
  // The table holds instances 0 to 19, so by default 0 and 9 to 19 lie outside the configuration.
  explicit ReviewFixture(const kv::tGIIDVector& configured = ids({1, 2, 3, 4, 5, 6, 7, 8}))
      : ReviewSession(configured, 20) {
    EXPECT_TRUE(ok);
  }
  // Checked again at the end because openTask, group and visibility can clear ok after the
  // constructor has run.
  ~ReviewFixture() { EXPECT_TRUE(ok) << "a content or solver of the fixture did not set up"; }
  // Narrowed to the 16 bits in which materialOf reports an index.
  std::uint16_t pick() const { return std::uint16_t(materials.getPickMaterialId().mId); }
};

TEST(LumerisDisplayVisualStateComposer, WithoutATaskEverythingIsVisibleWithItsDefaultMaterial) {
  ReviewFixture review(ids({1, 2}));
  // Starts from hidden and selected states, and below from a wrong visible list, so that any
  // leftover would show.
  review.updater.hideAll();
  review.updater.setSelectedState(ids({1, 5}), 2);
  kv::tGIIDVector visible = ids({9});
  // Returns false without an open task, but still replaces the list by the configuration and
  // resets the states of all twenty instances, configured or not.
  EXPECT_FALSE(review.composer.applyVisible(visible, review.display));
  EXPECT_EQ(visible, ids({1, 2}));
  for (std::uint32_t id = 0; id < 20; ++id) EXPECT_EQ(review.state(id), 0x20) << id;
}

TEST(LumerisDisplayVisualStateComposer, ALayerShownAloneSkipsTheBuckets) {
  for (const bool ignoreCut : {false, true}) {
    SCOPED_TRACE(ignoreCut ? "ignores cut planes" : "cut");
    ReviewFixture review;
    kv::asset::Container* task = review.openTask();
    auto* alone = review.group<kv::client::LayerModel>(*task, ids({3, 4}));
    alone->setIgnoreCutplane(ignoreCut);
    auto* other = review.group<kv::client::LayerModel>(*task, ids({5}));
    review.visibility(*task, {alone, other});
    // Making one layer the active object group shows it alone, so instance 5 of the other layer is
    // hidden although its layer belongs to the active visibility.
    review.context.setActiveObjectGroup(alone->getContentId());
    // A ghost colour bucket over instance 3 would apply without the rule.
    auto* bucket = review.group<kv::client::ColorBucketModel>(*task, ids({3}));
    // Visual state 2 is ghost; if the bucket applied, instance 3 would carry bit 0x04.
    bucket->setVisualState(2);
    auto* colours = new kv::client::ColorsModel();
    ASSERT_TRUE(task->addContent(colours, nullptr, true));
    colours->push_back(bucket->getContentId());
    review.context.setActiveColorsModel(colours->getContentId(), false);

    kv::tGIIDVector visible;
    EXPECT_TRUE(review.composer.applyVisible(visible, review.display));
    EXPECT_EQ(visible, ids({3, 4}));
    review.composer.compose(review.display);
    // Ignoring cut planes adds 0x80 to the default 0x20, which gives 0xA0.
    const std::uint8_t shown = ignoreCut ? 0xA0 : 0x20;
    EXPECT_EQ(review.state(3), shown);
    EXPECT_EQ(review.state(4), shown);
    EXPECT_EQ(review.state(5), 0x29) << "hidden: the base state is not ghost";
    EXPECT_EQ(review.state(0), 0x29);
  }
}

TEST(LumerisDisplayVisualStateComposer, VisibleLayersTakeTheBaseColourOnlyWhenItIsOpaque) {
  struct Case {
    int alpha;
    std::uint8_t state;
    bool baseMaterial;
  };
  // At alpha 255 the base material replaces the default one, so 0x20 is absent. At 128 the layer
  // keeps material 1 and with it the 0x20.
  for (const Case c : {Case{255, 0x00, true}, Case{128, 0x20, false}}) {
    SCOPED_TRACE(c.alpha);
    ReviewFixture review;
    kv::asset::Container* task = review.openTask();
    auto* shown = review.group<kv::client::LayerModel>(*task, ids({6, 7}));
    shown->setVisualState(1);
    auto* ghost = review.group<kv::client::LayerModel>(*task, ids({8}));
    ghost->setVisualState(2);
    // Instance 9 is outside the configuration, but a layer lists it and so it is shown, while 12,
    // in no layer, stays hidden.
    auto* coloured = review.group<kv::client::LayerModel>(*task, ids({9}));
    coloured->setVisualState(3);
    coloured->setColor(QColor(200, 0, 0));
    auto* model = review.visibility(*task, {shown, ghost, coloured}, QColor(10, 20, 30, c.alpha));
    // With a ghost base, configured instances that no layer claims become ghost instead of hidden.
    model->setBaseVisualState(2);

    review.composer.compose(review.display);
    EXPECT_EQ(review.state(6), c.state);
    EXPECT_EQ(review.state(7), c.state);
    EXPECT_EQ(review.state(8), 0x24) << "ghost layer";
    EXPECT_EQ(review.state(9), 0x00) << "coloured layer";
    EXPECT_EQ(review.state(1), 0x24) << "configured instances become ghost under a ghost base";
    EXPECT_EQ(review.state(12), 0x29) << "not configured";
    const kal::MaterialId base = review.composer.getBaseColorMaterial();
    ASSERT_NE(base, kal::MaterialId::null);
    EXPECT_EQ(review.materials.getMaterialName(base), "MaterialBaseColor");
    // The base material exists for both alphas; what differs is whether the layer uses it.
    EXPECT_EQ(review.materialOf(6), c.baseMaterial ? base.mId : 1u);
    const kal::MaterialId layer = review.composer.getLayerMaterial(coloured->getContentId());
    EXPECT_EQ(review.materialOf(9), layer.mId);
    const qz::qzMaterialState* red = review.materials.findMaterialState(layer);
    ASSERT_NE(red, nullptr);
    EXPECT_FLOAT_EQ(red->getDiffuse()[0], 200.0f / 255.0f);
  }
}

TEST(LumerisDisplayVisualStateComposer, DisplayMaterialsFollowTheirColoursAndTheManager) {
  ReviewFixture review;
  kv::asset::Container* task = review.openTask();
  auto* bucket = review.group<kv::client::ColorBucketModel>(*task, ids({2}));
  bucket->setColor(QColor(0, 255, 0));
  // The first call creates the material; later ones find it again by the content id of the bucket.
  review.composer.updateLayerMaterial(*bucket);
  const kal::MaterialId green = review.composer.getLayerMaterial(bucket->getContentId());
  EXPECT_EQ(review.materials.getMaterialName(green), QStringLiteral("MaterialLayer") + bucket->getContentId());
  // The same colour keeps the state; another one replaces it under the id.
  const qz::qzMaterialState* before = review.materials.findMaterialState(green);
  review.composer.updateLayerMaterial(*bucket);
  EXPECT_EQ(review.materials.findMaterialState(green), before);
  bucket->setColor(QColor(0, 0, 255));
  review.composer.updateLayerMaterial(*bucket);
  // The id survives a colour change, so instances that already refer to it need no new index.
  EXPECT_EQ(review.composer.getLayerMaterial(bucket->getContentId()), green);
  EXPECT_FLOAT_EQ(review.materials.findMaterialState(green)->getDiffuse()[2], 1.0f);
  // Removes both the material state and the composer's entry for the bucket, so a lookup yields
  // null and not a stale id.
  review.composer.clearLayerMaterial(bucket->getContentId());
  EXPECT_EQ(review.materials.findMaterialState(green), nullptr);
  EXPECT_EQ(review.composer.getLayerMaterial(bucket->getContentId()), kal::MaterialId::null);

  // A cleared manager (the next build) restarts its ids: the base colour
  // gets a new material instead of recolouring whatever now has the old id.
  review.composer.updateBaseColorMaterial(QColor(1, 2, 3));
  ASSERT_NE(review.composer.getBaseColorMaterial(), kal::MaterialId::null);
  review.materials.clearMaterialManager();
  review.materials.createNamedMaterials();
  // The composer must notice that its remembered id belongs to the cleared manager, and reports
  // null until the colour is set again.
  EXPECT_EQ(review.composer.getBaseColorMaterial(), kal::MaterialId::null);
  testing::internal::CaptureStdout();
  review.composer.updateBaseColorMaterial(QColor(1, 2, 3));
  // The new material must be made without anything being printed to standard output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(review.materials.getMaterialName(review.composer.getBaseColorMaterial()), "MaterialBaseColor");
  // The pick material still has its name, so the base colour did not take over its id.
  EXPECT_EQ(review.materials.getMaterialName(review.materials.getPickMaterialId()), "PickMaterial");
}

// Instance 1 is selected and visible, 2 is visible only, and 15 is selected but outside the
// configuration. The selected one gets the pick material and so loses 0x20; leaving it uncut turns
// 0x02 into 0x82.
TEST(LumerisDisplayVisualStateComposer, SelectionFlagsDecideGhostOthersAndTheSelectedBit) {
  struct Case {
    int mode;
    bool doNotCut;
    std::uint8_t selectedState, otherState;
  };
  const Case cases[] = {
      {0, false, 0x02, 0x20},
      {0, true, 0x82, 0x20},
      {kv::client::Selection::NoSelectedBit, false, 0x00, 0x20},
      {kv::client::Selection::GhostOthers, false, 0x02, 0x24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.doNotCut ? " not cut" : ""));
    ReviewFixture review(ids({1, 2}));
    review.selection.setSelection(ids({1, 15}), c.mode, nullptr);
    review.display.doNotCutSelection = c.doNotCut;
    review.composer.compose(review.display);
    EXPECT_EQ(review.state(1), c.selectedState);
    // The pick material is applied in each mode, even where NoSelectedBit leaves the state at
    // 0x00.
    EXPECT_EQ(review.materialOf(1), review.pick());
    EXPECT_EQ(review.state(2), c.otherState);
    // Selection and ghosting act on visible instances, so 15 keeps its default state even when the
    // others turn ghost.
    EXPECT_EQ(review.state(15), 0x20) << "selected but not visible";
    EXPECT_EQ(review.materialOf(15), 1);
  }
}

// Mode 0 leaves the results without effect, mode 1 ghosts whatever is not a result, and mode 2
// ghosts whatever is not located. Result 1 is therefore ghost in mode 2 while 2, the located one,
// stays solid.
TEST(LumerisDisplayVisualStateComposer, SearchModesAndHiddenIds) {
  struct Case {
    int mode;
    std::uint8_t result, located, other;
  };
  const Case cases[] = {{0, 0x20, 0x20, 0x20}, {1, 0x20, 0x20, 0x24}, {2, 0x24, 0x20, 0x24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ReviewFixture review(ids({1, 2, 3, 4}));
    review.search.setResults(ids({1, 2}), ids({2}));
    review.search.setDisplayState(c.mode);
    // display points at this list, so assigning it is enough for compose to see the new ids.
    review.hidden = ids({4});
    review.composer.compose(review.display);
    EXPECT_EQ(review.state(1), c.result);
    EXPECT_EQ(review.state(2), c.located);
    EXPECT_EQ(review.state(3), c.other);
    // Shown results ghost everything else that is visible, hidden ids too.
    EXPECT_EQ(review.state(4), c.mode == 0 ? 0x29 : 0x24);
  }
  // Shown alone, the hidden ids are the visible ones (with a task open).
  ReviewFixture review(ids({1, 2, 3}));
  review.openTask();
  review.hidden = ids({2, 9});
  // Swaps the roles: the hidden ids that are also configured become the visible list. Of {2, 9}
  // with {1, 2, 3} configured, 2 remains and 9 stays hidden.
  review.display.hiddenVisibleSpace = true;
  kv::tGIIDVector visible;
  EXPECT_TRUE(review.composer.applyVisible(visible, review.display));
  EXPECT_EQ(visible, ids({2}));
  review.composer.compose(review.display);
  EXPECT_EQ(review.state(2), 0x20);
  EXPECT_EQ(review.state(1), 0x29);
  EXPECT_EQ(review.state(9), 0x29);
}

// While Tab is down, the scene turns ghost in the background material and the export buckets stand
// out in the foreground one. If a bucket is selected, it alone stands out and the others join the
// background; with none selected, all of them stand out.
TEST(LumerisDisplayVisualStateComposer, TabGhostsTheSceneAndShowsTheExportBuckets) {
  for (const bool anySelected : {false, true}) {
    SCOPED_TRACE(anySelected ? "a selected bucket" : "none selected");
    ReviewFixture review;
    kv::asset::Container* task = review.openTask();
    auto* exports = new kv::client::ExportsModel();
    ASSERT_TRUE(task->addContent(exports, nullptr, true));
    auto* first = review.group<kv::client::ExportBucketModel>(*task, ids({3}));
    auto* second = review.group<kv::client::ExportBucketModel>(*task, ids({4}));
    exports->push_back(first->getContentId());
    exports->push_back(second->getContentId());
    second->setSelected(anySelected);
    // The key watcher keeps the pressed state, and it takes a new compose to bring it into the
    // tables.
    review.pressTab(true);
    review.composer.compose(review.display);
    const std::uint16_t background = std::uint16_t(review.materials.getBackgroundExportMaterialId().mId);
    const std::uint16_t foreground = std::uint16_t(review.materials.getForegroundExportMaterialId().mId);
    EXPECT_EQ(review.state(1), 0x04);
    EXPECT_EQ(review.materialOf(1), background);
    EXPECT_EQ(review.state(4), 0x00);
    EXPECT_EQ(review.materialOf(4), foreground);
    EXPECT_EQ(review.state(3), anySelected ? 0x04 : 0x00);
    EXPECT_EQ(review.materialOf(3), anySelected ? background : foreground);

    // Releasing the key must bring back the default state, with no ghost bit or export material
    // left over.
    review.pressTab(false);
    review.composer.compose(review.display);
    EXPECT_EQ(review.state(1), 0x20);
    EXPECT_EQ(review.state(3), 0x20);
  }
}

} // namespace

namespace {

// Each source is united on its own, and an id found in several lists appears once: build id 5
// comes from a and b, 9 from a and c, secondary id 7 from a and c.
TEST(LumerisDisplayVisualStateComposer, UnionOfDenseAndSparseListsPerSource) {
  kv::tGIIDVector a = ids({1, 5, 9});
  a.editList(kv::SecondarySource) = {0x3FFFFFF0u, 7};
  // 63 and 64 lie on either side of a 64-bit word boundary, where a bitmap is easily off by one.
  kv::tGIIDVector b = ids({0, 5, 63, 64, 10});
  b.editList(kv::TertiarySource) = {2};
  kv::tGIIDVector c = ids({9, 11});
  c.editList(kv::SecondarySource) = {7, 12, 0x3FFFFFFFu};
  // The secondary ids of a were written out of order, and so were the build ids of b. Both are put
  // in ascending order before the union.
  std::sort(a.editList(kv::SecondarySource).begin(), a.editList(kv::SecondarySource).end());
  b.allSortAndRemoveDuplicated();
  const kv::tGIIDVector empty;
  const kv::tGIIDVector result = VisualStateComposer::unionOf({&a, &empty, &b, &c});
  // Build ids are dense here (a bitmap), the secondary ones sparse (merged).
  EXPECT_EQ(result.getList(kv::BuildSource), (kv::client::IdList::tValues{0, 1, 5, 9, 10, 11, 63, 64}));
  EXPECT_EQ(result.getList(kv::SecondarySource), (kv::client::IdList::tValues{7, 12, 0x3FFFFFF0u, 0x3FFFFFFFu}));
  EXPECT_EQ(result.getList(kv::TertiarySource), (kv::client::IdList::tValues{2}));
  EXPECT_TRUE(VisualStateComposer::unionOf({}).isAllEmpty());
  // The union of a single list must equal that list, in all of its sources.
  EXPECT_EQ(VisualStateComposer::unionOf({&c}), c);
}

} // namespace
