/*
 * Checks how SoftEngineLoadSelector picks the instances whose source models get loaded, and how
 * InstancesBVH supplies the candidates. The selector samples the ids of the last image and spends
 * half of the instance budget on the best ratios of pixels to triangles; the rest goes to the
 * nearest instances in view, found through the hierarchy. That hierarchy is built from a geometric
 * cache, directly or by a Builder on its own thread, and filtered by visual states before the
 * selector gets it.
 */
#include "GraphicsTestSupport.h"
#include "QzTestSupport.h"
#include "SoftFeedTestMeshes.h"

#include <LumerisPlugin/InstancesBVH.h>
#include <LumerisPlugin/SoftEngineLoadSelector.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzSceneGraph/qzCamera.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <thread>

using kv::client::InstancesBVH;
using kv::client::SoftEngineLoadSelector;

namespace {

/// A camera at (-10, 0.5, 0.5) looking down +x.
qz::qzCamera cameraAlongX() {
  qz::qzCamera camera;
  camera.SetFrame({-10, 0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  camera.SetFrustum(60.f, 1.f, 0.1f, 1000.f);
  camera.updateMatrices();
  return camera;
}

/// A build of `models.size()` instances in a real geometric cache: instance
/// i sits in the box (i, 0, 0)-(i + 1, 1, 1) and shows source model
/// models[i - 1] (0: a hole).
struct CachedBuild : ::testing::Test {
  // Declared before the cache, so the directory is removed after the cache that was loaded from it
  // is gone.
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  std::vector<std::uint32_t> sourceModels; // per instance slot
  std::vector<std::int32_t> triangleCounts;

  void load(const std::vector<std::uint32_t>& models, std::uint32_t modelCount) {
    graphicstest::writeBuildTables(temp.path(), models, modelCount);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    // Instance ids start at 1, so slot 0 gets a filler: models {1, 0, 2} become {0, 1, 0, 2}.
    sourceModels.assign(1, 0);
    sourceModels.insert(sourceModels.end(), models.begin(), models.end());
    triangleCounts.assign(modelCount + 1, 10);
    // Source model 0 stands for no model, and a count of -1 marks a model with nothing to load.
    triangleCounts[0] = -1;
  }
  std::unique_ptr<InstancesBVH> built(const qz2SATState* covered = nullptr) {
    auto bvh = std::make_unique<InstancesBVH>();
    bvh->build(&cache, covered);
    return bvh;
  }
};

} // namespace

TEST(SoftEngineLoadSelector, TheIdPlaneIsSampledWithAtMostTenThousandSamples) {
  struct Case {
    std::uint32_t width, height;
    std::size_t light, heavy; // samples of weight 1 and of weight 4
  };
  // The 10,000 pixels of the first image fit as heavy samples. For 10,240 pixels the limit is met
  // exactly: 9,920 light samples and 80 heavy ones make 10,000, and by weight 9,920 + 4 x 80 =
  // 10,240, one for each pixel.
  const Case cases[] = {{100, 100, 0, 10000}, {10240, 1, 2480 * 4, 80}, {1920, 1088, 9900, 25}, {1, 1, 0, 1}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> ids(std::size_t(c.width) * c.height, 7);
    SoftEngineLoadSelector selector;
    selector.setIdBuffer(ids.data(), c.width, c.height);
    // Without a hierarchy, and with source model 0 in all eight slots, nothing can be chosen; the
    // call is made for its sampling.
    selector.selectForLoading(nullptr, {0, 0, 0, 0, 0, 0, 0, 0}, {-1}, cameraAlongX());
    std::size_t light = 0, heavy = 0;
    for (std::uint32_t s : selector.getIdSamples()) {
      // The light flag is the top bit, so the id has to be read from the lower 31.
      EXPECT_EQ(s & 0x7FFFFFFFu, 7u);
      ++((s & SoftEngineLoadSelector::kLightSample) != 0 ? light : heavy);
    }
    EXPECT_LE(light + heavy, 10000u) << c.width;
    if (c.height != 1088) {
      EXPECT_EQ(light, c.light) << c.width;
      EXPECT_EQ(heavy, c.heavy) << c.width;
    }
  }
}

TEST(SoftEngineLoadSelector, FrustumTestAndDistanceKey) {
  float planes[5][4];
  SoftEngineLoadSelector::computeFrustumPlanes(cameraAlongX(), planes);
  struct Case {
    const char* what;
    qzBBox box;
    bool accepted;
    float key;
  };
  // The key is the distance from the camera to the nearest point of the box: 15 from x = -10 to x
  // = 5, and 0 for the box around the camera.
  const Case cases[] = {
      {"behind the camera", qzBBox::Make(-20, 0, 0, -11, 1, 1), false, 0},
      {"holding the camera", qzBBox::Make(-11, 0, 0, -9, 1, 1), true, 0},
      {"in front", qzBBox::Make(5, 0, 0, 6, 1, 1), true, 15},
      {"beside the view", qzBBox::Make(5, 100, 0, 6, 101, 1), false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that is no distance, so an accepted box whose key was not written fails.
    float key = -1;
    EXPECT_EQ(SoftEngineLoadSelector::boxInFrustum(planes, c.box, key), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_FLOAT_EQ(key, c.key) << c.what;
    }
  }
}

TEST(SoftEngineLoadSelector, PixelsPerTriangleRankTheVisibleInstances) {
  // Instance 1 covers 60 pixels of a 1,000-triangle model, instance 2 ten
  // pixels of a 10-triangle one; the budget's half holds one instance.
  std::vector<std::uint32_t> ids(100, 0);
  std::fill(ids.begin(), ids.begin() + 60, 1u);
  std::fill(ids.begin() + 60, ids.begin() + 70, 2u);
  ids[70] = 3; // an instance of source model 0 (none)
  ids[71] = 4; // one whose source model no instance uses (-1)
  ids[72] = 99; // past the slots (an image of another build)
  SoftEngineLoadSelector selector;
  // Half of two instances is one. Instance 1 has 60 / 1,000 = 0.06 pixels per triangle and
  // instance 2 has 10 / 10 = 1, so 2 wins though it covers less. The other half goes unused, as no
  // hierarchy is passed.
  selector.setLoadingBudgets(1000000, 2);
  selector.setIdBuffer(ids.data(), 10, 10);
  selector.selectForLoading(nullptr, {0, 1, 2, 0, 3}, {-1, 1000, 10, -1}, cameraAlongX());
  EXPECT_EQ(selector.getSelectedInstances(), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(selector.getSelectedSourceModels(), (std::vector<std::uint32_t>{2}));
}

TEST_F(CachedBuild, HalfTheBudgetByPixelsThenTheRestByDistance) {
  load(std::vector<std::uint32_t>(20, 1), 1);
  triangleCounts[1] = 10;
  of::ofVisualStateTable states(nullptr);
  states.initializeVisualStateTable(20);
  states.resetStateForAll(0xFF);
  InstancesBVH filtered;
  // The full hierarchy is a temporary that ends with this statement, so filtered has to hold up
  // without it.
  built()->filterByVisualStates(filtered, &states);
  // Instances 11 to 18 fill the last image.
  std::vector<std::uint32_t> ids(64, 0);
  for (std::uint32_t i = 0; i < 8; ++i) ids[i] = 11 + i;
  SoftEngineLoadSelector selector;
  selector.setLoadingBudgets(1000000, 10);
  selector.setIdBuffer(ids.data(), 8, 8);
  selector.selectForLoading(&filtered, sourceModels, triangleCounts, cameraAlongX());
  const std::vector<std::uint32_t>& chosen = selector.getSelectedInstances();
  ASSERT_EQ(chosen.size(), 10u);
  // Instances 11 to 18 cover one pixel each and tie, so the test accepts whichever five of them
  // are taken.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_GE(chosen[i], 11u) << i;
  // Nearest first: the camera looks from x = -10.
  EXPECT_EQ(std::vector<std::uint32_t>(chosen.begin() + 5, chosen.end()), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(selector.getSelectedSourceModels(), (std::vector<std::uint32_t>{1}));
}

TEST_F(CachedBuild, InstancesWithoutASourceModelToLoadAreNeverChosen) {
  // Instance 2 is a hole (source model 0); source model 2 has count -1.
  load({1, 0, 2, 1}, 2);
  triangleCounts[2] = -1;
  of::ofVisualStateTable states(nullptr);
  states.initializeVisualStateTable(4);
  states.resetStateForAll(0xFF);
  InstancesBVH filtered;
  built()->filterByVisualStates(filtered, &states);
  // The image shows just the two instances that cannot be loaded, so both the choice by pixels and
  // the one by distance have to turn them down.
  std::vector<std::uint32_t> ids{2, 3, 2, 3};
  SoftEngineLoadSelector selector;
  selector.setIdBuffer(ids.data(), 2, 2);
  selector.selectForLoading(&filtered, sourceModels, triangleCounts, cameraAlongX());
  EXPECT_EQ(selector.getSelectedInstances(), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(selector.getSelectedSourceModels(), (std::vector<std::uint32_t>{1}));
}

TEST_F(CachedBuild, TheFilteredHierarchyKeepsDrawableInstances) {
  load({1, 1, 1, 1, 1}, 1);
  qz2SATState covered(6);
  covered.setTrue(5);
  const std::unique_ptr<InstancesBVH> full = built(&covered);
  EXPECT_EQ(full->getInstanceIds(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  of::ofVisualStateTable states(nullptr);
  states.initializeVisualStateTable(5);
  states.resetStateForAll(0xFF);
  // Bit 0x01 hides, 0x02 selects and 0x04 ghosts: instances 1 and 2 are hidden and go, 3 stays
  // because it is selected, and 4 has no bit set and stays.
  states.setState({1}, 0x01);
  states.setState({2}, 0x05);
  states.setState({3}, 0x03); // selected wins over hidden
  InstancesBVH filtered;
  full->filterByVisualStates(filtered, &states);
  std::vector<std::uint32_t> kept;
  // The reference is read again after the second filter, which therefore has to rewrite this
  // hierarchy rather than replace it.
  const qzGenericBVH& bvh = *filtered.getBVH();
  // A primitive is an index into getInstanceIds, not an instance id itself.
  for (unsigned p : softfeedtest::leafPositions(bvh)) kept.push_back(filtered.getInstanceIds()[bvh.getPrimitive(p)]);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::uint32_t>{3, 4}));
  // Everything hidden: a root leaf of no instance.
  states.setStateForAll(0x01);
  // Instance 3 is still selected from above, which would win over hidden and keep it.
  states.resetState({3}, 0x02);
  full->filterByVisualStates(filtered, &states);
  EXPECT_TRUE(bvh.getNode(0).isLeaf());
  EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 0u);
}

TEST_F(CachedBuild, TheBuilderHandsItsHierarchyOverOnce) {
  load({1, 1, 1}, 1);
  InstancesBVH::Builder builder(&cache, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The wait is bounded, so that a build that does not finish leads on to the checks instead of
  // looping forever.
  while (!builder.isDone() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::unique_ptr<InstancesBVH> result(builder.takeResult());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->getInstanceIds(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_NE(result->getBVH(), nullptr);
  EXPECT_EQ(builder.takeResult(), nullptr);
  // Without a cache: done, and an empty hierarchy.
  InstancesBVH::Builder none(nullptr, nullptr);
  while (!none.isDone() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::unique_ptr<InstancesBVH> empty(none.takeResult());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getBVH(), nullptr);
}

TEST_F(CachedBuild, EmptyBudgetsAndDegenerateViewsSelectNothing) {
  load(std::vector<std::uint32_t>(20, 1), 1);
  of::ofVisualStateTable states(nullptr);
  states.initializeVisualStateTable(20);
  states.resetStateForAll(0xFF);
  InstancesBVH filtered;
  built()->filterByVisualStates(filtered, &states);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  qz::qzCamera lost;
  lost.SetFrame({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  lost.SetFrustum(60.f, 1.f, 0.1f, 1000.f);
  lost.updateMatrices();
  std::vector<std::uint32_t> ids(64, 3);
  struct Case {
    const char* what;
    std::uint32_t maxTriangles, maxInstances;
    const qz::qzCamera& camera;
    std::uint32_t width, height;
    std::vector<std::uint32_t> chosen;
  };
  const qz::qzCamera along = cameraAlongX();
  // At a NaN camera no box is accepted, so instance 3 comes from the image alone. The last case
  // shows where unused budget goes: with no image the choice by pixels takes nothing, and both
  // places, not just one, go to the nearest instances.
  const Case cases[] = {
      {"no instance budget", 1000000, 0, along, 8, 8, {}},
      {"no triangle budget", 0, 10, along, 8, 8, {}},
      {"a camera at NaN: only what the image shows", 1000000, 10, lost, 8, 8, {3}},
      {"no image and a camera at NaN", 1000000, 10, lost, 0, 8, {}},
      {"an image of no width", 1000000, 2, along, 0, 8, {1, 2}},
  };
  for (const Case& c : cases) {
    SoftEngineLoadSelector selector;
    selector.setLoadingBudgets(c.maxTriangles, c.maxInstances);
    selector.setIdBuffer(ids.data(), c.width, c.height);
    selector.selectForLoading(&filtered, sourceModels, triangleCounts, c.camera);
    EXPECT_EQ(selector.getSelectedInstances(), c.chosen) << c.what;
  }
}

TEST_F(CachedBuild, BuildersDestroyedOrReplacedMidBuildJoinTheirThreads) {
  load(std::vector<std::uint32_t>(5000, 1), 1);
  qz2SATState covered(5001);
  covered.setTrue(7);
  // Declared after covered, so it is destroyed before the set its thread was given, even when an
  // assertion returns early.
  std::unique_ptr<InstancesBVH::Builder> builder;
  for (int round = 0; round < 20; ++round) {
    // A new build replaces the running one at once, as a quick build change does.
    builder = std::make_unique<InstancesBVH::Builder>(&cache, &covered);
    // The assignment destroys the old builder after the new one has been made, so two builds can
    // read the same cache for a moment. Each fourth round also drops its builder with no successor
    // yet, the last round included.
    if (round % 4 == 3) builder.reset();
  }
  builder = std::make_unique<InstancesBVH::Builder>(&cache, &covered);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!builder->isDone() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::unique_ptr<InstancesBVH> result(builder->takeResult());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->getInstanceIds().size(), 4999u);
}
