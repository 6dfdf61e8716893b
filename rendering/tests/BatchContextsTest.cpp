// Batches and their builders: the records handed to draw callbacks, the
// distance sort, instanced draws cut into chunks on llvmpipe, and the
// batches the builders and batch-building passes make of a visible set.
#include "RendererTestSupport.h"
#include "TestItem.h"

#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzEarlyZBufferSetBuilder.h>
#include <qzRendering/qzFillLightingGBufferSetBuilder.h>
#include <qzRendering/qzInstanciedBatchData.h>
#include <qzRendering/qzInstanciedBatchRenderContext.h>
#include <qzRendering/qzLightPassBatchData.h>
#include <qzRendering/qzOpenGLPassBuildEarlyZPassBatches.h>
#include <qzRendering/qzOpenGLPassBuildLightingBatches.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzParticlePassBatchData.h>
#include <qzRendering/qzPickingPassBatchData.h>
#include <qzRendering/qzRenderingSetBuilderInterface.h>
#include <qzRendering/qzTransparencyPassBatchData.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using qztest::TestItem;
using Items = std::vector<qz::qzPointer<TestItem>>;

// The returned pointers are borrowed: the items vector holds the references and must outlive the
// set. The order is kept, which matters to the tests that compare batches item by item.
std::vector<qz::qzRenderableSpatial*> setOf(const Items& items) {
  std::vector<qz::qzRenderableSpatial*> set;
  for (const auto& item : items) set.push_back(item.get());
  return set;
}

TEST(BatchRecords, CarryTheirTypeAndValues) {
  qz::qzPickingPassBatchData picking(5, 0.5f, 0.25f, 10.0f, 20.0f);
  // The call returns the value before it counts up, so the start value 5 comes out first and 6
  // second. These two lines depend on their order.
  EXPECT_EQ(picking.incrementGeometryId(), 5);
  EXPECT_EQ(picking.incrementGeometryId(), 6);
  EXPECT_EQ(picking.getInvSize(), Wm4::Vector2<float>(0.5f, 0.25f));
  EXPECT_EQ(picking.getViewportOrigin(), Wm4::Vector2<float>(10.0f, 20.0f));
  qz::qzLightPassBatchData light(true, nullptr);
  qz::qzParticlePassBatchData particles(nullptr);
  qz::qzTransparencyPassBatchData transparency(nullptr);
  // The records are read through base class pointers, so this checks the type number each
  // constructor hands to the base.
  const std::vector<std::pair<const qz::qzBatchData*, std::int32_t>> types = {
      {&light, 0}, {&particles, 2}, {&transparency, 3}, {&picking, 4}};
  for (const auto& [record, type] : types) EXPECT_EQ(record->getBatchType(), type);
  EXPECT_TRUE(light.isFirstGeometryPass());
}

// A batch has one sort direction, taken from the item that stands first before the sort. Item 0
// therefore carries the description under test and the others stay plain.
TEST(BatchSort, OrdersByDistanceInTheDirectionOfTheFirstItem) {
  const Wm4::Vector3<float> eye(0.0f, 0.0f, 0.0f);
  struct Case {
    const char* what;
    std::uint32_t firstDescription;
    std::vector<float> distances;  // of the items in their first order; item 0 is the first
    std::vector<int> expected;     // item numbers after the sort
  };
  // Traced for the first case: items 0 to 3 lie at 5, 1, 9 and 3, so nearest first gives item 1
  // (1), item 3 (3), item 0 (5), item 2 (9). Farthest first is the same list reversed.
  const std::vector<Case> cases = {
      {"opaque: nearest first", 0, {5, 1, 9, 3}, {1, 3, 0, 2}},
      {"material alpha first: farthest first, even with opaque items after it", 0x10000, {5, 1, 9, 3}, {2, 0, 3, 1}},
      {"opacity map first: farthest first", 0x4000, {1, 5}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Items items;
    qz::qzBatchRenderContext batch;
    for (std::size_t i = 0; i < c.distances.size(); ++i) {
      items.emplace_back(new TestItem(0, i == 0 ? c.firstDescription : 0));
      // The items lie along the negative z axis with one small radius of 0.1, so the eye is
      // outside each sphere and taking off the radius cannot change the order.
      items.back()->place({0.0f, 0.0f, -c.distances[i]}, 0.1f);
      batch.mItems.push_back(items.back().get());
    }
    batch.sort(eye);
    // Turns the sorted pointers back into creation numbers, so a failure prints readable indices
    // instead of addresses.
    std::vector<int> order;
    for (qz::qzRenderableSpatial* item : batch.mItems)
      for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item) order.push_back(int(i));
    EXPECT_EQ(order, c.expected);
  }
}

// Ties are broken by the address of the item's world bound, rising in both sort directions. The
// test compares addresses and not creation numbers, because the heap need not hand out rising
// addresses.
TEST(BatchSort, EqualDistancesKeepTheOrderOfTheirBoundsBothWays) {
  // Description 0 sorts nearest first and 0x10000 farthest first; the tie rule must not flip with
  // the direction.
  for (std::uint32_t description : {0u, 0x10000u}) {
    Items items;
    for (int i = 0; i < 6; ++i) {
      items.emplace_back(new TestItem(0, description));
      // The centres are (-3, 0, 4) and (3, 0, 4), and the root of 9 + 16 is 5 for both, so the
      // distance alone cannot separate any two items.
      items.back()->place({float(i % 2 ? 3 : -3), 0.0f, 4.0f}, 1.0f);  // all at distance 5
    }
    qz::qzBatchRenderContext batch;
    // The items go in out of creation order, so a sort that simply left ties in place would be
    // unlikely to end with rising addresses.
    batch.mItems = {items[4].get(), items[1].get(), items[5].get(), items[0].get(), items[3].get(), items[2].get()};
    batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    for (std::size_t i = 1; i < batch.mItems.size(); ++i)
      EXPECT_LT(&batch.mItems[i - 1]->getWorldBound(), &batch.mItems[i]->getWorldBound()) << description;
  }
}

TEST(BatchSort, AnEyeInsideSomeSpheresStillSortsInsideTheBatch) {
  // Inside a sphere the centre distance counts, outside the distance to the
  // sphere: the comparison is no strict weak order, which must not make the
  // sort leave the item list (the address sanitiser watches).
  Items items;
  qz::qzBatchRenderContext batch;
  for (int i = 0; i < 200; ++i) {
    items.emplace_back(new TestItem(0, 0));
    // The radii run through 0, 2, 4 and 6 while the centres stay within a few units of the origin,
    // so the eye is inside some spheres and outside others. That mix is what makes the comparison
    // inconsistent.
    items.back()->place({float(i % 7) - 3.0f, float(i % 5) - 2.0f, float(i % 11) - 5.0f}, float(i % 4) * 2.0f);
    batch.mItems.push_back(items.back().get());
  }
  // The null goes into the middle, after the 200 items are in, so the sort has to move it to reach
  // the end.
  batch.mItems.insert(batch.mItems.begin() + 50, nullptr);
  batch.sort(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  // The order of the real items is deliberately not checked, since an inconsistent comparison
  // defines none. What must hold is that no entry is lost, 200 items plus one null, and that the
  // null is last.
  ASSERT_EQ(batch.mItems.size(), 201u);
  EXPECT_EQ(batch.mItems.back(), nullptr) << "null items go last";
}

TEST(BatchDebugFind, AnnouncesTheFirstItemWhoseNameHoldsTheText) {
  qz::qzPointer<TestItem> a(new TestItem()), b(new TestItem());
  a->SetName("Bracket-12");
  b->SetName("Pump housing");
  qz::qzBatchRenderContext batch;
  // An empty batch finds nothing. This call comes before the capture starts, so its output is not
  // part of the check below.
  EXPECT_FALSE(batch.debugFind("pump"));
  batch.mItems = {a.get(), b.get()};
  testing::internal::CaptureStdout();
  // The search ignores case and matches part of a name: "PUMP" is found in "Pump housing", the
  // second item.
  EXPECT_TRUE(batch.debugFind("PUMP"));
  EXPECT_FALSE(batch.debugFind("valve"));
  // The whole captured text is compared, so the message must appear exactly once: the hit prints
  // it and the search for "valve" prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Found object in batch\n");
}

/// The instance range of every chunk the renderer was given.
std::vector<std::pair<std::uint32_t, std::uint32_t>> gChunks;

// Gives the test a concrete instance record. It adds no members, and the callback reads it through
// its base class.
class RangeRecord : public qz::qzInstanciedBatchData {
public:
  RangeRecord() : qz::qzInstanciedBatchData(100) {}
};

// Stands in for the renderer's draw callback. It draws nothing and notes the range the batch wrote
// into the record before this call. The results go to a global because a plain function can
// capture nothing.
void recordChunk(qz::qzOpenGLPassRenderingContext*, qz::qzRenderableSpatial*, std::uint32_t& counter,
                 qz::qzBatchData* batch) {
  // The counter must arrive as 0 for every chunk, not just for the first one.
  EXPECT_EQ(counter, 0u);
  // The cast is unchecked, so whoever passes this callback to draw must also pass a record derived
  // from the instance record class.
  const auto* range = static_cast<const qz::qzInstanciedBatchData*>(batch);
  gChunks.emplace_back(range->getInstanceBatchIndex(), range->getInstanceNumber());
}

class InstancedBatch : public qztest::RendererTest {};

TEST_F(InstancedBatch, DrawsItsInstancesInChunksOfTheMaximum) {
  qz::qzInstanciedBatchRenderContext batch;
  EXPECT_EQ(batch.getMaxInstancesPerBatch(), 512u) << "16384 vertex uniform components on llvmpipe";
  EXPECT_EQ(batch.getInstanceNumber(), 1u);
  qz::qzPointer<TestItem> item(new TestItem());
  upload(*item);
  batch.mItems = {item.get()};
  // The batch gets a real shader so that the check for a released shader after the draw has
  // something to release.
  batch.mShader = sourceShader("instances", "#version 330 compatibility\nin vec3 vertexPosition;\n"
                                            "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
                               "#version 330 compatibility\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  qz::qzOpenGLPassRenderingContext context;
  context.mShaderMgr = &shaders();
  using Chunks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    std::uint32_t instances, maximum;
    Chunks expected;
  };
  // Each pair is first instance and count. For 300 instances and a maximum of 128, two full chunks
  // cover 0 to 255 and the third starts at 256 with the remaining 44. Zero instances still give
  // one callback, with an empty range.
  const std::vector<Case> cases = {
      {300, 128, {{0, 128}, {128, 128}, {256, 44}}},
      {128, 128, {{0, 128}}},
      {0, 128, {{0, 0}}},
      {3, 0, {{0, 1}, {1, 1}, {2, 1}}},  // a zero maximum is taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instances);
    batch.setInstanceNumber(c.instances);
    batch.setMaxInstancesPerBatch(c.maximum);
    RangeRecord range;
    // The list is global and would otherwise still hold the chunks of the case before.
    gChunks.clear();
    batch.draw(&context, recordChunk, nullptr, &range);
    EXPECT_EQ(gChunks, c.expected);
    EXPECT_EQ(shaders().getCurrent(), nullptr) << "the shader is released after the draw";
  }
  // Asked once after the loop, so an error raised by any of the cases shows up here.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class Builders : public qztest::RendererTest {
protected:
  // Walks up to mCount and not to the size of mContexts, because the pool may keep batch objects
  // from earlier builds beyond the count. Each counted batch must hold an item, as front() on an
  // empty list is undefined.
  std::vector<std::uint32_t> firstIds(const qz::qzBatchContexts& batches) const {
    std::vector<std::uint32_t> ids;
    for (std::uint64_t i = 0; i < batches.mCount; ++i) ids.push_back(batches.mContexts[i]->mItems.front()->getHashId());
    return ids;
  }
  std::vector<std::size_t> sizes(const qz::qzBatchContexts& batches) const {
    std::vector<std::size_t> out;
    for (std::uint64_t i = 0; i < batches.mCount; ++i) out.push_back(batches.mContexts[i]->mItems.size());
    return out;
  }
};

TEST_F(Builders, FillLightingMakesOneBatchPerShaderIdInIncreasingOrder) {
  Items items;
  // Identifiers 7, 3, 7, 3, 9 arrive mixed, so the builder has to group them: 3 twice, 7 twice and
  // 9 once, which gives the sizes 2, 2, 1 below.
  for (std::uint32_t id : {7u, 3u, 7u, 3u, 9u}) items.emplace_back(new TestItem(id));
  // Identifier 1 is lower than the others, so if this item were let in it would show up as the
  // first batch.
  qz::qzPointer<TestItem> offCard(new TestItem(1));
  offCard->setResident(false);
  items.push_back(offCard);
  std::vector<qz::qzRenderableSpatial*> set = setOf(items);
  // A null entry in the visible set must be skipped without a batch of its own.
  set.push_back(nullptr);
  qz::qzFillLightingGBufferSetBuilder builder;
  builder.setPassShaderName("Default");
  EXPECT_TRUE(builder.buildCustomRenderingSet(set, nullptr, &shaders(), 0));
  EXPECT_EQ(firstIds(builder.getBatches()), (std::vector<std::uint32_t>{3, 7, 9})) << "the item off the card is left out";
  EXPECT_EQ(sizes(builder.getBatches()), (std::vector<std::size_t>{2, 2, 1}));
  EXPECT_EQ(builder.getTransparentBatches().mCount, 0u);
  EXPECT_NE(builder.getBatches().mContexts[0]->mShader, nullptr) << "the item variant of the pass shader";
  const std::uint32_t registered = builder.getPassShaderId();
  EXPECT_NE(registered, qz::qzShaderMgr::sUninitializedShaderID);
  // The new name has no effect here, because the first build already registered a shader and the
  // identifier is kept. A retry happens only while the identifier is still the uninitialised one.
  builder.setPassShaderName("FinalPass");
  builder.setByPassRenderableState(true);
  EXPECT_TRUE(builder.buildCustomRenderingSet(set, nullptr, &shaders(), 0));
  EXPECT_EQ(builder.getPassShaderId(), registered) << "a registered pass shader stays";
  EXPECT_EQ(firstIds(builder.getBatches()), (std::vector<std::uint32_t>{1, 3, 7, 9})) << "bypass takes it too";
  // The first build left three batch objects and this one needs four, so one is added. Four new
  // ones on top would have made seven.
  EXPECT_EQ(builder.getBatches().mContexts.size(), 4u) << "batch objects are reused";
}

TEST_F(Builders, TransparencyTypesChooseTheLists) {
  struct Case {
    const char* what;
    std::uint32_t description;
    float alpha;  // of a material state; negative: none
    std::size_t opaque, transparent;
  };
  // The flag 0x10000 alone means the material's alpha decides: 0.5 is drawn as transparent, while
  // 0 or a missing material drops the item. Together with 0x4000 the item goes into both lists.
  const std::vector<Case> cases = {
      {"opaque", 0, -1.0f, 1, 0},
      {"opacity map, blended (type 2): both", 0x4000 | 0x10000, 0.5f, 1, 1},
      {"material alpha 0.5 (type 3): transparent", 0x10000, 0.5f, 0, 1},
      {"material alpha 0 (type 3): none", 0x10000, 0.0f, 0, 0},
      {"material alpha without a material: none", 0x10000, -1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qz::qzPointer<TestItem> item(new TestItem(4, c.description));
    // A negative alpha marks the cases that get no material state at all, which is different from
    // a material with alpha 0.
    if (c.alpha >= 0.0f) {
      auto* material = new qz::qzMaterialState();
      material->setAlpha(c.alpha);
      item->setMaterialState(material, false);
    }
    qz::qzFillLightingGBufferSetBuilder builder;
    builder.setPassShaderName("Default");
    // The build reports true when at least one of the two lists received something. The two cases
    // with 0 and 0 must return false.
    EXPECT_EQ(builder.buildCustomRenderingSet({item.get()}, nullptr, &shaders(), 0), c.opaque + c.transparent > 0);
    EXPECT_EQ(builder.getBatches().mCount, c.opaque);
    EXPECT_EQ(builder.getTransparentBatches().mCount, c.transparent);
    // The first transparent batch may be read only when the count says there is one.
    if (c.transparent) {
      EXPECT_NE(builder.getTransparentBatches().mContexts[0]->mShader, nullptr);
    }
  }
}

TEST_F(Builders, WithoutPassShaderOpaqueBatchesHaveNoneAndNothingIsRegistered) {
  // Both items share identifier 2. The second is a blended opacity map and goes into both lists,
  // so there is one opaque batch holding both and one transparent batch.
  Items items = {qz::qzPointer<TestItem>(new TestItem(2)), qz::qzPointer<TestItem>(new TestItem(2, 0x4000 | 0x10000))};
  qz::qzFillLightingGBufferSetBuilder builder;
  builder.setPassShaderName("Default");
  // This setting wins over the name set just above: the shader is not registered even though the
  // name is a valid one.
  builder.setNoPassShader(true);
  EXPECT_TRUE(builder.buildCustomRenderingSet(setOf(items), nullptr, &shaders(), 0));
  ASSERT_EQ(builder.getBatches().mCount, 1u);
  EXPECT_EQ(builder.getBatches().mContexts[0]->mShader, nullptr);
  EXPECT_EQ(builder.getTransparentBatches().mContexts[0]->mShader, nullptr) << "no registered id: null";
  EXPECT_EQ(builder.getPassShaderId(), qz::qzShaderMgr::sUninitializedShaderID);
  EXPECT_EQ(shaders().getPassShaderCount(), 0u);
}

// A failed registration leaves the identifier uninitialised, and that is what makes the next build
// try again. The items are still batched meanwhile, with a null shader.
TEST_F(Builders, AFailedRegistrationIsTriedAgainWithTheNewName) {
  qz::qzPointer<TestItem> item(new TestItem(2));
  qz::qzFillLightingGBufferSetBuilder builder;
  builder.setPassShaderName("NoSuchShader");
  builder.buildCustomRenderingSet({item.get()}, nullptr, &shaders(), 0);
  EXPECT_EQ(builder.getPassShaderId(), qz::qzShaderMgr::sUninitializedShaderID);
  EXPECT_EQ(builder.getBatches().mContexts[0]->mShader, nullptr);
  builder.setPassShaderName("Default");
  builder.buildCustomRenderingSet({item.get()}, nullptr, &shaders(), 0);
  EXPECT_NE(builder.getBatches().mContexts[0]->mShader, nullptr);
}

// Batch 0 takes the plain geometries and batch 1 the skinned ones, marked 0x20000. Items with an
// opacity map (0x4000) go into neither.
TEST_F(Builders, EarlyZSplitsPlainAndSkinnedGeometries) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> descriptions;
    bool result;
    std::uint64_t count;
    std::vector<std::size_t> sizes;  // of batches 0 and 1
  };
  // With skinned items only, the count is 2 although batch 0 is empty, because the skinned batch
  // keeps its slot. Code that walks these batches must therefore cope with an empty one. In the
  // second case the opacity map is dropped, so three items give a size of 2.
  const std::vector<Case> cases = {
      {"empty", {}, false, 0, {0, 0}},
      {"plain and an opacity map", {0, 0x4000, 0}, true, 1, {2, 0}},
      {"skinned only", {0x20000}, true, 2, {0, 1}},
      {"both", {0x20000, 0, 0}, true, 2, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Items items;
    for (std::uint32_t description : c.descriptions) items.emplace_back(new TestItem(0, description));
    // A fresh builder for each case shows that both batch objects exist after a single build, even
    // for an empty set.
    qz::qzEarlyZBufferSetBuilder builder;
    EXPECT_EQ(builder.buildCustomRenderingSet(setOf(items), nullptr, &shaders(), 0), c.result);
    const qz::qzBatchContexts& batches = builder.getBatches();
    EXPECT_EQ(batches.mCount, c.count);
    ASSERT_EQ(batches.mContexts.size(), 2u) << "both batch objects stay in the pool";
    EXPECT_EQ((std::vector<std::size_t>{batches.mContexts[0]->mItems.size(), batches.mContexts[1]->mItems.size()}),
              c.sizes);
    EXPECT_EQ(batches.mContexts[0]->mShader, shaders().get("EarlyZPass"));
    EXPECT_EQ(batches.mContexts[1]->mShader, shaders().get("EarlyZPassSkinning"));
  }
  // Without these two checks the shader comparisons in the loop would also pass if both sides were
  // null.
  EXPECT_NE(shaders().get("EarlyZPass"), nullptr);
  EXPECT_NE(shaders().get("EarlyZPassSkinning"), nullptr);
}

/// Publishes "VisibleSet" and "enableEarlyZCulling", then reads back the
/// batch lists the passes publish.
class SetSource : public qz::qzOpenGLPass {
public:
  SetSource() : qz::qzOpenGLPass("set source") {}
  void run() override {}
  // Publishes the addresses of the members, not their values. The test can therefore change the
  // set or the flag between two draws without building the pipeline again.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    qz::qzGenericPassPipeline::DeclareOutputVariable("VisibleSet", "qzVisibleSet*", &mSet, context);
    qz::qzGenericPassPipeline::DeclareOutputVariable("enableEarlyZCulling", "bool", &mEarlyZ, context);
  }
  std::vector<qz::qzRenderableSpatial*> mSet;
  bool mEarlyZ = true;
};

class BatchReader : public qz::qzOpenGLPass {
public:
  BatchReader() : qz::qzOpenGLPass("batch reader") {}
  void run() override {}
  // Keeps the address of each published list, so after every later draw the test sees the current
  // contents through the same pointers.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    for (auto& [name, target] : {std::pair{"GBufferEarlyZBatches", &mEarlyZ}, std::pair{"GBufferBatches", &mOpaque},
                                 std::pair{"TransparentBufferBatches", &mTransparent}}) {
      // Starts at null for each name, so a name that cannot be resolved leaves null in its member
      // and not the address of the one before.
      void* address = nullptr;
      EXPECT_TRUE(qz::qzGenericPassPipeline::ResolveInputVariable(name, "qzBatchContexts", &address, context, false));
      *target = static_cast<qz::qzBatchContexts*>(address);
    }
  }
  qz::qzBatchContexts* mEarlyZ = nullptr;
  qz::qzBatchContexts* mOpaque = nullptr;
  qz::qzBatchContexts* mTransparent = nullptr;
};

TEST_F(Builders, BatchPassesPublishTheirListsAndEarlyZOffDeletesItsBatches) {
  auto* source = new SetSource();
  auto* earlyZ = new qz::qzOpenGLPassBuildEarlyZPassBatches("early z");
  auto* lighting = new qz::qzOpenGLPassBuildLightingBatches("lighting");
  auto* reader = new BatchReader();
  lighting->setPassShaderName("Default");
  qz::qzGenericPassPipeline pipeline;
  qz::qzGenericPassPipeline::Configuration configuration("test", "");
  // The source comes first, then the two builders that use its variables, and last the reader that
  // takes the lists the builders publish.
  for (qz::qzGenericPass* pass : std::vector<qz::qzGenericPass*>{source, earlyZ, lighting, reader})
    configuration.pushPass(pass);
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  ASSERT_TRUE(pipeline.activateConfiguration("test", true));
  // One plain and one skinned item with different identifiers: early Z makes one batch of each
  // kind, and lighting makes one for each identifier, so both counts are 2.
  Items items = {qz::qzPointer<TestItem>(new TestItem(5)), qz::qzPointer<TestItem>(new TestItem(6, 0x20000))};
  source->mSet = setOf(items);
  qz::qzOpenGLPassRenderingContext context;
  context.mShaderMgr = &shaders();
  pipeline.draw(&context, true);
  ASSERT_NE(reader->mEarlyZ, nullptr);
  // The published address is that of the builder's own list, so no copy lies between the builder
  // and the passes that read it.
  EXPECT_EQ(reader->mEarlyZ, &earlyZ->getBuilder().getBatches());
  EXPECT_EQ(reader->mEarlyZ->mCount, 2u);
  EXPECT_EQ(reader->mOpaque->mCount, 2u);
  EXPECT_EQ(reader->mTransparent, &lighting->getBuilder().getTransparentBatches());
  source->mEarlyZ = false;
  pipeline.draw(&context, true);
  // Switching early Z off empties the pool as well as the count. An empty set given to the builder
  // would have kept both objects.
  EXPECT_EQ(reader->mEarlyZ->mCount, 0u);
  EXPECT_TRUE(reader->mEarlyZ->mContexts.empty()) << "the batch objects are deleted";
  source->mEarlyZ = true;
  pipeline.draw(&context, true);
  EXPECT_EQ(reader->mEarlyZ->mContexts.size(), 2u) << "two fresh ones";
  // Empties the vector in place, so the published address stays valid. Both lighting counts must
  // fall to 0 and not keep the batches of the frame before.
  source->mSet.clear();
  pipeline.draw(&context, true);
  EXPECT_EQ(reader->mOpaque->mCount, 0u);
  EXPECT_EQ(reader->mTransparent->mCount, 0u);
}

// Frames one after the other on one builder: the identifiers move, leave
// the span of the frame before, straddle it, use all four bytes and wrap
// past the top within that span; each frame's batches must be those of a
// stable sort on the identifier.
TEST(BatchSortById, FillLightingBatchesMatchAStableSortInEveryFrame) {
  using tBatches = std::vector<std::vector<qz::qzRenderableSpatial*>>;
  // The reference result. The work list is taken by value because it is sorted here. A new batch
  // starts wherever the identifier differs from its neighbour: 7, 3, 7 sorts to 3, 7, 7 and gives
  // one batch of one and one batch of two.
  const auto expectedOf = [](std::vector<qz::qzFillLightingGBufferSetBuilder::tWorkItem> work) {
    std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    tBatches batches;
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (i == 0 || work[i].first != work[i - 1].first) batches.emplace_back();
      batches.back().push_back(work[i].second);
    }
    return batches;
  };
  // Copies just the counted batches, since the pool may hold more objects from a frame that needed
  // more.
  const auto batchesOf = [](const qz::qzBatchContexts& contexts) {
    tBatches batches;
    for (std::uint64_t i = 0; i < contexts.mCount; ++i) batches.push_back(contexts.mContexts[i]->mItems);
    return batches;
  };
  struct Frame {
    const char* what;
    std::uint32_t lowest, range;
    bool wide;  // every third key anywhere in 32 bits
  };
  // The order of the rows is part of the test, as each is described relative to the span of the
  // one before. In the wrapping row, offsets 0 to 63 reach the top of the 32 bits and offsets 64
  // to 199 come out as 0 to 135.
  const std::vector<Frame> frames = {
      {"small identifiers", 0, 40, false},         {"the same again", 0, 40, false},
      {"far above the span", 5000, 40, false},     {"within the new span", 5000, 40, false},
      {"below and above the span", 4000, 6000, false}, {"all four bytes", 0, 1000, true},
      {"at the top of the range", 0xFFFFFF00u, 100, false},
      {"wrapping past the top, within the span of the frame before", 0xFFFFFFC0u, 200, false},
      {"small identifiers after all", 0, 40, false},
  };
  // One builder serves all frames on purpose: whatever it remembers from one frame must not spoil
  // the next.
  qz::qzFillLightingGBufferSetBuilder builder;
  builder.setByPassRenderableState(false);
  // A fixed start value makes every run use the same keys. The state runs on through all frames,
  // so repeated rows still get different keys.
  std::uint32_t state = 777;
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.what);
    Items items;
    std::vector<qz::qzRenderableSpatial*> set;
    std::vector<qz::qzFillLightingGBufferSetBuilder::tWorkItem> opaque, transparent;
    for (std::size_t i = 0; i < 600; ++i) {
      // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on.
      state = state * 1664525u + 1013904223u;
      // The shift drops the lowest bits, which repeat after short periods in a generator of this
      // kind. The sum may wrap past the top, as the wrapping row intends.
      const std::uint32_t key = frame.wide && i % 3 == 0 ? state : frame.lowest + (state >> 8) % frame.range;
      const bool both = i % 5 == 0;  // a blended opacity map: both lists
      items.emplace_back(new TestItem(key, both ? 0x4000u | 0x10000u : 0u));
      if (i % 17 == 0) items.back()->setResident(false);
      set.push_back(items.back().get());
      // This has to stand before the continue below: item 0 is both off the card and followed by a
      // null.
      if (i % 23 == 0) set.push_back(nullptr);
      // Items off the card stay in the set but not in the expected lists, because the bypass is
      // turned off for this builder.
      if (i % 17 == 0) continue;
      // The expected work is noted in set order, so items with equal keys must appear in their
      // batch in the order they had in the set.
      opaque.emplace_back(key, items.back().get());
      if (both) transparent.emplace_back(key, items.back().get());
    }
    // No shader manager is passed; the test compares which items are in which batch and does not
    // look at shaders.
    builder.buildCustomRenderingSet(set, nullptr, nullptr, 0);
    EXPECT_EQ(batchesOf(builder.getBatches()), expectedOf(opaque));
    EXPECT_EQ(batchesOf(builder.getTransparentBatches()), expectedOf(transparent));
  }
}

TEST(BatchSortById, RadixSortMatchesAStableSortOnTheKey) {
  std::vector<qz::qzFillLightingGBufferSetBuilder::tWorkItem> items, scratch;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < 5000; ++i) {
    state = state * 1664525u + 1013904223u;
    // Two thirds of the items, 3333 of them, share at most 1000 keys, so equal keys are certain
    // and stability is really tested.
    const std::uint32_t key = i % 3 == 0 ? state : state % 1000u;  // some keys use all four bytes
    // The pointer is just a tag holding the item's original position and must never be
    // dereferenced. Starting at 1 keeps it from being null.
    items.emplace_back(key, reinterpret_cast<qz::qzRenderableSpatial*>(i + 1));
  }
  // The copy must be made before the radix sort, which works on items in place.
  auto expected = items;
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The scratch buffer starts empty, so the sort has to size it itself, and the result must end up
  // in items whichever buffer the last pass wrote to.
  qz::qzFillLightingGBufferSetBuilder::SortByShaderId(items, scratch);
  // Compares key and tag together, so two items with equal keys that changed places would fail the
  // test.
  EXPECT_EQ(items, expected);
}

} // namespace
