/*
 * Drives the loader's scheduling context directly, with no worker threads or proxy, and checks the
 * requests it emits. A test writes a small build to a temporary folder, hands it to the context
 * with a camera, the visible visiblers and a copy of the visual states, then runs one scheduling
 * step and inspects the resulting list. The context keeps its state between steps, so a second
 * step on unchanged input shows what is emitted once and what is repeated. States reach the
 * context only through a copy made after the build is set up, because that copy must match the
 * build's instance count.
 */
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ResourceRequestClient_WorkingThreadContext.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>

#include "QzLogCapture.h"
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

namespace {

using Context = ofLoader::ResourceRequestClient_WorkingThreadContext;
using ofLoader::Request;
using Requests = std::vector<std::unique_ptr<Request>>;

// Runs one scheduling step and takes ownership of the raw requests it put in the list, so they are
// freed even when a caller drops the result. The downcast relies on the context emitting nothing
// but Request objects.
Requests step(Context& context, ofLoader::ResourceRequestClient* client = nullptr) {
  qz::tRequestList list;
  context.buildRequests(client, list);
  Requests out;
  for (qz::qzRequestInterface* r : list) out.emplace_back(static_cast<Request*>(r));
  return out;
}

// Keeps emission order and duplicates, so comparing the result with a literal list checks the
// sequence as well as the set.
std::vector<Request::RequestType> kinds(const Requests& requests) {
  std::vector<Request::RequestType> out;
  for (const auto& r : requests) out.push_back(r->getRequestType());
  return out;
}

// The ids stay in emission order, so an equality check on LOAD ids also checks which model is
// loaded first.
std::vector<std::uint32_t> ids(const Requests& requests, Request::RequestType kind) {
  std::vector<std::uint32_t> out;
  for (const auto& r : requests)
    if (r->getRequestType() == kind) out.push_back(r->getSourceModelId());
  return out;
}

// Gives the first match, or null. The default id 0 finds requests that belong to no single source
// model, such as the matrix batch and the visibility report. The pointer is borrowed: it dies with
// the vector, so look it up again after assigning a new step to the same variable.
const Request* find(const Requests& requests, Request::RequestType kind, std::uint32_t id = 0) {
  for (const auto& r : requests)
    if (r->getRequestType() == kind && r->getSourceModelId() == id) return r.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// The scheduling copy of the visual states.

TEST(PriorityAndStateList, LookupTableGivesTheLoadingClass) {
  using namespace of;
  // The classes show which bit wins. Forced unload gives 2 even with the selected and forced load
  // bits set, and selected gives 64 even when transparent. Transparency adds 1 to a forced load
  // (32 becomes 33). Ignoring the cut plane adds 128 to the class beneath: 16 + 128 = 144, and 2 +
  // 128 = 130.
  struct Case {
    unsigned state;
    unsigned loadingClass;
  } cases[] = {
      {0, 16},
      {ST_TRANSPARENT_STATE_VALUE, 5},
      {ST_FORCE_UNLOAD | ST_SELECTED_STATE_VALUE | ST_FORCE_LOAD, 2},
      {ST_SELECTED_STATE_VALUE | ST_TRANSPARENT_STATE_VALUE, 64},
      {ST_FORCE_LOAD, 32},
      {ST_FORCE_LOAD | ST_TRANSPARENT_STATE_VALUE, 33},
      {ST_IGNORE_CUT_PLANE, 144},
      {ST_FORCE_UNLOAD | ST_IGNORE_CUT_PLANE, 130},
      {ST_HIDE_STATE_VALUE | ST_USE_VERTEX_MATERIAL | ST_HIDELOWDEF, 16},
  };
  // The table is indexed by the whole state value, so a combination of bits is resolved in one
  // read.
  const auto table = ofLoader::PriorityAndStateList::MakeLookupTable();
  for (const Case& c : cases) EXPECT_EQ(table[c.state], c.loadingClass) << c.state;
}

TEST(PriorityAndStateList, MapsCopiesAndReportsChangedBits) {
  ofLoader::PriorityAndStateList list;
  list.resize(10);
  EXPECT_TRUE(list.wantsStateCopy());
  // Reading the changed bits through map() also clears them, which is why the same call gives 255
  // and then 0. The order of these two checks matters.
  EXPECT_EQ(list.map().mChanged, 255) << "everything counts as changed after a resize";
  EXPECT_EQ(list.map().mChanged, 0);

  // A copy is accepted only if its size matches the list. States(100) does not fit ten entries,
  // while States(9) does: its table covers ids 0 to 9, entry 0 included.
  schedtest::States wrongSize(100);
  EXPECT_FALSE(wrongSize.copyTo(list));
  schedtest::States states(9);
  ASSERT_TRUE(states.copyTo(list));
  EXPECT_FALSE(list.wantsStateCopy());
  EXPECT_TRUE(list.hasNewData());
  ofLoader::MappedStateRecord mapped = list.map();
  EXPECT_FALSE(list.hasNewData());
  EXPECT_EQ(mapped.mCount, 10u);
  // Every instance starts with ST_USE_VERTEX_MATERIAL alone, which maps to class 16, so the OR
  // over all ten entries is 16.
  EXPECT_EQ(mapped.mOr, 16);
  EXPECT_EQ(mapped.mChanged, 16);

  // Bits the scheduler does not read change no class.
  states.table.setState({1, 2, 3}, of::ST_HIDE_STATE_VALUE | of::ST_HIDELOWDEF);
  // Clearing the bit that instances start with leaves instance 4 in class 16, so a successful copy
  // can still report no change.
  states.table.resetState({4}, of::ST_USE_VERTEX_MATERIAL);
  ASSERT_TRUE(states.copyTo(list));
  mapped = list.map();
  EXPECT_EQ(mapped.mChanged, 0);
  states.table.setState({3}, of::ST_SELECTED_STATE_VALUE);
  ASSERT_TRUE(states.copyTo(list));
  mapped = list.map();
  // Instance 3 moves from class 16 to 64, and both the class it left and the one it entered are
  // reported: 16 | 64 = 80. The OR is also 80, because the other instances are still in class 16.
  EXPECT_EQ(mapped.mChanged, 16 | 64);
  EXPECT_EQ(mapped.mStates[3], 64);
  EXPECT_EQ(mapped.mOr, 16 | 64);
}

// ---------------------------------------------------------------------------
// Setup.

// Three visiblers along x seen from x = 0: the first holds the camera.
struct ThreeVisiblers {
  // Each of the six instances has its own source model, so an instance id and its source model id
  // are the same number here. Camera and visibility are set before setupBuild and are still in
  // force for the first step.
  ThreeVisiblers()
      : build({1, 2, 3, 4, 5, 6}, 6,
              {{{0.5f, 0.5f, 0.5f}, 1.f, {1, 2}}, {{3.5f, 0.5f, 0.5f}, 1.f, {3, 4}}, {{5.5f, 0.5f, 0.5f}, 1.f, {5, 6}}}),
        context(holder, nullptr), states(6) {
    schedtest::lookAlongX(context.editVisibility().mCamera, 0);
    schedtest::seeAll(context.editVisibility(), {0, 1, 2});
  }
  // The states come last because setupBuild gives the context's list its size, and a copy of any
  // other size is refused. Tests therefore change f.states before calling this, or copy again
  // afterwards.
  bool setup() {
    if (!context.setupBuild(build.dmu, &build.cache, 0)) return false;
    context.updateDistanceThresholds();
    return states.copyTo(context.editPriorityAndStateList());
  }
  // Starts from default LoadingParameters, so a call replaces all the parameters, not just these
  // two.
  void budget(std::uint64_t triangles, std::uint32_t policy = 0) {
    ofLoader::LoadingParameters parameters;
    parameters.mHighDefTriangles = triangles;
    parameters.mPolicy = policy;
    context.setLoadingParameters(parameters);
  }
  // The vector is indexed by instance id and scanned upwards, so the result is in ascending order
  // whatever order the instances were chosen in.
  std::vector<std::uint32_t> selected() const {
    std::vector<std::uint32_t> out;
    const auto& s = context.getInstanceStates();
    for (std::uint32_t g = 0; g < s.size(); ++g)
      if (s[g] == 1) out.push_back(g);
    return out;
  }
  // Declaration order matters. The context takes the holder when constructed and the cache in
  // setup(), so both are declared before it and are destroyed after it.
  schedtest::Build build;
  Context::tTokenHolder holder;
  Context context;
  schedtest::States states;
};

TEST(SchedulingSetup, RefusesWhatItCannotServe) {
  using Dyn = of::DynamicLowDef::ClientConnexityData;
  // Each row breaks one precondition of setupBuild. For example, the models {1, 1} make instances
  // 1 and 2, so a visibler that lists instance 3 points past the largest id, and a dynamic box for
  // source model 2 has no match in a build with one model.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> models;
    std::vector<std::uint32_t> visiblerIds;
    std::vector<Dyn> dynamic;
    bool noCache, noVisiblerFile;
    const char* critical;
  } cases[] = {
      {"no cache", {1}, {1}, {}, true, false, "Fail to load the Geometric Cache, the resource loader will not work "},
      {"no geometry", {}, {}, {}, false, false,
       "Fail to retrive max geom_id/source_model_id, the resource loader will not work"},
      {"visibler beyond the largest id", {1, 1}, {1, 3}, {}, false, false, "Error while loading visibler data"},
      {"no visibler file", {1}, {1}, {}, false, true, "Error while loading visibler data"},
      {"dynamic box of an unknown source model", {1}, {1}, {Dyn(of::DynamicLowDef::Box(), 2, 0, false)}, false,
       false, "Error while loading dynamic lowdef data"},
  };
  for (const Case& c : cases) {
    schedtest::Build build(c.models, 1, {{{0, 0, 0}, 1.f, c.visiblerIds}}, c.dynamic);
    // Building the fixture has already written the visiblers file, so it can only be taken away
    // between that and setupBuild.
    if (c.noVisiblerFile)
      std::filesystem::remove(build.dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed");
    Context::tTokenHolder holder;
    Context context(holder, nullptr);
    // A new capture for each case keeps the count of 1 from including a message logged by the case
    // before.
    qztest::LogCapture log;
    EXPECT_FALSE(context.setupBuild(build.dmu, c.noCache ? nullptr : &build.cache, 0)) << c.name;
    EXPECT_EQ(log.count(c.critical), 1) << c.name;
    EXPECT_FALSE(context.isInitialized()) << c.name;
    EXPECT_EQ(context.getRetriever(), nullptr) << c.name;
    EXPECT_TRUE(step(context).empty()) << c.name << ": an uninitialized context emits nothing";
  }
}

// The refused call also discards the first build: instances are gone and a step emits nothing.
// This is what lets the next setup succeed on the same context and announce LOADER_INITIALIZED
// again.
TEST(SchedulingSetup, ASecondBuildIsRefusedAndTheThirdStartsAfresh) {
  ThreeVisiblers f;
  ASSERT_TRUE(f.setup());
  ofLoader::GeometricDataRetrieverInterface* first = f.context.getRetriever();
  ASSERT_NE(first, nullptr);
  {
    qztest::LogCapture log;
    EXPECT_FALSE(f.context.setupBuild(f.build.dmu, &f.build.cache, 0));
    EXPECT_EQ(log.count("Error for now we can't change the VAZ of the ResourceRequestClient"), 1);
  }
  EXPECT_FALSE(f.context.isInitialized());
  EXPECT_TRUE(f.context.getInstances().empty());
  EXPECT_TRUE(step(f.context).empty());
  ASSERT_TRUE(f.setup());
  EXPECT_NE(f.context.getRetriever(), nullptr);
  EXPECT_EQ(kinds(step(f.context)).front(), Request::LOADER_INITIALIZED);
}

TEST(SchedulingSetup, WithoutTablesTheStepsReportOnly) {
  schedtest::Build build({1, 2}, 2, {{{0, 0, 0}, 1.f, {1, 2}}});
  Context::tTokenHolder holder;
  Context context(holder, nullptr);
  // Set before setupBuild, since that is where the tables would be filled. The retriever is still
  // created, but the instance table stays empty, so no step can emit loads or matrix batches.
  context.setLoadFlag(false);
  {
    qztest::LogCapture log;
    ASSERT_TRUE(context.setupBuild(build.dmu, &build.cache, 0));
    EXPECT_TRUE(log.has(qz::DEBUG, "perf", "Loader read db content in "));
    EXPECT_TRUE(log.has(qz::DEBUG, "memory", "Loader initialized in "));
    EXPECT_TRUE(log.has(qz::DEBUG, "memory", "B of memory"));
  }
  EXPECT_NE(context.getRetriever(), nullptr);
  EXPECT_TRUE(context.getInstances().empty());
  using V = std::vector<Request::RequestType>;
  // The first step carries the one-time notice and the initial dynamic geometry update; later
  // steps carry just the visibility report. Marking the dynamic data dirty brings back one update,
  // and the step that emits it clears the mark.
  EXPECT_EQ(kinds(step(context)),
            (V{Request::LOADER_INITIALIZED, Request::DYNAMIC_GEOMETRY_UPDATING, Request::PROCESSED_VISIBILITY_INFO}));
  EXPECT_EQ(kinds(step(context)), (V{Request::PROCESSED_VISIBILITY_INFO}));
  context.markDynamicLowDefDirty();
  EXPECT_EQ(kinds(step(context)), (V{Request::DYNAMIC_GEOMETRY_UPDATING, Request::PROCESSED_VISIBILITY_INFO}));
  EXPECT_EQ(kinds(step(context)), (V{Request::PROCESSED_VISIBILITY_INFO}));
}

TEST(SchedulingSetup, TablesComeFromTheCache) {
  // Geometry i sits at x = i in a unit box; source model 1 has two.
  schedtest::Build build({1, 2, 1}, 2, {{{0, 0, 0}, 1.f, {1, 2, 3}}});
  Context::tTokenHolder holder;
  Context context(holder, nullptr);
  ASSERT_TRUE(context.setupBuild(build.dmu, &build.cache, 0));
  const auto& models = context.getSourceModels();
  // Ids start at 1 and index the tables directly, so two source models need three entries, and
  // three instances need four.
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[1].mInstances, (std::vector<std::uint32_t>{1, 3}));
  // 24 vertices and 36 indices: 4-byte indices and 28-byte vertices.
  EXPECT_EQ(models[1].mMemoryEstimate, 36u * 4 + 24u * 28);
  EXPECT_EQ(models[1].mTriangles, 12u);
  // The diameter is the diagonal of the unit box, sqrt(1 + 1 + 1).
  EXPECT_FLOAT_EQ(models[1].mDiameter, std::sqrt(3.f));
  const auto& instances = context.getInstances();
  ASSERT_EQ(instances.size(), 4u);
  EXPECT_EQ(instances[3].mSourceModel, 1u);
  // The centre is the translation plus half the unit box: 3 + 0.5.
  EXPECT_FLOAT_EQ(instances[3].mCenter[0], 3.5f);
  EXPECT_FLOAT_EQ(instances[3].mTranslation[0], 3.f);

  Context compact(holder, nullptr);
  ASSERT_TRUE(compact.setupBuild(build.dmu, &build.cache, 2));
  // With 2 instead of 0 as the last setup argument, the same mesh is estimated with 2-byte indices
  // and 20-byte vertices: 72 + 480 = 552 bytes rather than 144 + 672 = 816.
  EXPECT_EQ(compact.getSourceModels()[1].mMemoryEstimate, 36u * 2 + 24u * 20);
}

// ---------------------------------------------------------------------------
// Visibler step and selection.

TEST(SchedulingStep, VisiblersAreOrderedByKeyThenCentreDistanceThenId) {
  // Each sort criterion has a tie to break. Visiblers 0 and 1 both surround the camera and share
  // key 0, so the nearer centre puts 1 (0.5 away) before 0 (1.5 away). Visiblers 2 and 3 are
  // identical and fall back to their ids.
  schedtest::Build build({1}, 1,
                         {{{1.5f, 0.5f, 0.5f}, 1.f, {1}},
                          {{0.5f, 0.5f, 0.5f}, 1.f, {1}},
                          {{10.5f, 0.5f, 0.5f}, 0.5f, {1}},
                          {{10.5f, 0.5f, 0.5f}, 0.5f, {1}},
                          {{5.5f, 0.5f, 0.5f}, 0.5f, {1}},
                          {{2.5f, 0.5f, 0.5f}, 0.5f, {1}}});
  Context::tTokenHolder holder;
  Context context(holder, nullptr);
  ASSERT_TRUE(context.setupBuild(build.dmu, &build.cache, 0));
  schedtest::lookAlongX(context.editVisibility().mCamera, 0);
  // The ids are given out of order, so the expected order can only come from the sort, and 77 must
  // be ignored rather than used as an index.
  schedtest::seeAll(context.editVisibility(), {3, 2, 4, 1, 0, 77});
  context.processVisiblers();
  std::vector<std::uint32_t> order;
  for (const auto* v : context.getVisiblerOrder()) order.push_back(v->mId);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 0, 4, 2, 3, 5})) << "5 is not visible; 77 does not exist";
  const auto& v = context.getVisiblers();
  EXPECT_EQ(v[0].mDistanceKey, 0.f) << "the camera is inside its sphere";
  EXPECT_TRUE(v[0].mCullInstances);
  // The key is the squared distance to the centre minus the squared radius of the bounding sphere:
  // 5.5 * 5.5 = 30.25, less 3 * 0.5 * 0.5 = 0.75. It is clamped to 0 when the camera is inside the
  // sphere.
  EXPECT_FLOAT_EQ(v[4].mDistanceKey, 30.25f - 0.75f);
  EXPECT_FALSE(v[4].mCullInstances) << "wholly inside the frustum";
  // A visibler that is not seen gets the largest key, so it stays in the order but sorts to the
  // end.
  EXPECT_EQ(v[5].mDistanceKey, FLT_MAX);
}

TEST(SchedulingStep, TheOrderFollowsTheCameraFromStepToStep) {
  // Visibler 5 is not visible; 2 and 3 tie but for their ids.
  std::vector<schedtest::VisiblerSpec> visiblers;
  for (const auto& [x, extent] : std::vector<std::pair<float, float>>{
           {3.5f, 0.5f}, {0.5f, 1.f}, {7.5f, 0.5f}, {7.5f, 0.5f}, {12.5f, 0.5f}, {20.5f, 0.5f}})
    visiblers.push_back({{x, 0.5f, 0.5f}, extent, {1}});
  schedtest::Build build({1}, 1, visiblers);
  Context::tTokenHolder holder;
  Context context(holder, nullptr);
  ASSERT_TRUE(context.setupBuild(build.dmu, &build.cache, 0));
  schedtest::seeAll(context.editVisibility(), {3, 2, 4, 1, 0});
  struct Case {
    float x;
    std::vector<std::uint32_t> order;
  };
  // At x = 14 the keys are 1.5 for visibler 4, 41.5 for 2 and 3, 109.5 for 0 and 179.25 for 1.
  // Visibler 5 is as near as 2 and 3 but unseen, so it stays last. Repeating 14 checks that an
  // unmoved camera keeps the order, and returning to 0 that nothing of the previous order lingers,
  // not even between the tied 2 and 3.
  const std::vector<Case> cases = {
      {0.f, {1, 0, 2, 3, 4, 5}}, {14.f, {4, 2, 3, 0, 1, 5}}, {14.f, {4, 2, 3, 0, 1, 5}}, {0.f, {1, 0, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    schedtest::lookAlongX(context.editVisibility().mCamera, c.x);
    context.processVisiblers();
    std::vector<std::uint32_t> order;
    for (const auto* v : context.getVisiblerOrder()) order.push_back(v->mId);
    EXPECT_EQ(order, c.order);
  }
}

TEST(SchedulingStep, ClassesAndVisiblerFlagsDecideTheSelection) {
  using namespace of;
  const auto opaque = ofLoader::VisibilityTestFlags::FromBooleans(true, false);
  const auto transparent = ofLoader::VisibilityTestFlags::FromBooleans(false, false);
  const auto ghost = ofLoader::VisibilityTestFlags::FromBooleans(false, true);
  // Forced unload removes an instance whatever its other bits say. A transparent instance is
  // skipped when its visibler was seen as opaque, and ghost visiblers yield only the instances
  // that ignore the cut plane.
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> states;
    ofLoader::VisibilityTestFlags flags;
    std::vector<std::uint32_t> selected;
  } cases[] = {
      {"all", {}, opaque, {1, 2, 3, 4, 5, 6}},
      {"forced unload", {{2, ST_FORCE_UNLOAD | ST_SELECTED_STATE_VALUE | ST_FORCE_LOAD}}, opaque, {1, 3, 4, 5, 6}},
      {"transparent behind opaque visiblers", {{3, ST_TRANSPARENT_STATE_VALUE}}, opaque, {1, 2, 4, 5, 6}},
      {"transparent through transparent visiblers", {{3, ST_TRANSPARENT_STATE_VALUE}}, transparent, {1, 2, 3, 4, 5, 6}},
      {"ghost visiblers", {{5, ST_IGNORE_CUT_PLANE}, {6, ST_IGNORE_CUT_PLANE | ST_FORCE_LOAD}}, ghost, {5, 6}},
  };
  for (const Case& c : cases) {
    ThreeVisiblers f;
    for (const auto& [id, bits] : c.states) f.states.table.setState({id}, bits);
    // Replaces the visibility set by the fixture's constructor, this time with the flags of the
    // case.
    schedtest::seeAll(f.context.editVisibility(), {0, 1, 2}, c.flags);
    ASSERT_TRUE(f.setup());
    const Requests requests = step(f.context);
    EXPECT_EQ(f.selected(), c.selected) << c.name;
  }
}

TEST(SchedulingStep, BudgetsServeTheSelectedFirstThenTheNearest) {
  // Each instance costs 12 triangles. A budget of 36 takes the three nearest, 12 goes entirely to
  // the selected instance 6 although it is in the farthest visibler, and 11 cannot pay for even
  // one. The expected level equals the loading class: 16 by default, 64 for selected.
  struct Case {
    const char* name;
    std::uint32_t selectedTransparent; // 0 for none
    std::uint64_t triangles;
    std::vector<std::uint32_t> selected;
    std::int32_t level;
  } cases[] = {
      {"nearest first", 0, 36, {1, 2, 3}, 16},
      {"a selected far transparent one first", 6, 12, {6}, 64},
      {"budget for nothing", 0, 11, {}, 0},
  };
  for (const Case& c : cases) {
    ThreeVisiblers f;
    if (c.selectedTransparent)
      f.states.table.setState({c.selectedTransparent},
                              of::ST_SELECTED_STATE_VALUE | of::ST_TRANSPARENT_STATE_VALUE);
    f.budget(c.triangles);
    ASSERT_TRUE(f.setup());
    const Requests requests = step(f.context);
    EXPECT_EQ(f.selected(), c.selected) << c.name;
    EXPECT_EQ(ids(requests, Request::LOAD), c.selected) << c.name;
    EXPECT_EQ(f.context.getLastSelectedTriangles(), 12 * c.selected.size()) << c.name;
    if (!c.selected.empty()) {
      EXPECT_EQ(find(requests, Request::LOAD, c.selected[0])->getRequestPriority().getLevel(), c.level) << c.name;
    }
  }
}

TEST(SchedulingStep, TheVisiblerAroundTheCameraGivesTheExtremePriorities) {
  ThreeVisiblers f;
  ASSERT_TRUE(f.setup());
  Requests requests = step(f.context);
  // Instance 1 is seen through the visibler holding the camera (key 0).
  EXPECT_EQ(find(requests, Request::LOAD, 1)->getRequestPriority().getValue(), FLT_MAX);
  const float nearer = find(requests, Request::LOAD, 3)->getRequestPriority().getValue();
  const float farther = find(requests, Request::LOAD, 5)->getRequestPriority().getValue();
  EXPECT_GE(nearer, farther) << "same sizes: nearer first";
  EXPECT_EQ(f.context.computePriority(3).getValue(), nearer) << "cached until the next step";

  // DistanceOnly serves the selected and the forced loads alone.
  ThreeVisiblers distanceOnly;
  distanceOnly.budget(16000000, ofLoader::ResourceRequestClient::DistanceOnly);
  // Instance 1 is left out on purpose: it is in the visibler around the camera, yet must not load,
  // because under this policy distance alone does not qualify it.
  distanceOnly.states.table.setState({2, 3, 4, 5, 6}, of::ST_FORCE_LOAD);
  ASSERT_TRUE(distanceOnly.setup());
  requests = step(distanceOnly.context);
  const Request* load = nullptr;
  EXPECT_EQ(find(requests, Request::LOAD, 1), nullptr) << "not forced";
  load = find(requests, Request::LOAD, 2);
  // The visibler around the camera gives the opposite extreme here: -FLT_MAX, where the default
  // policy gives FLT_MAX. The level also differs from the loading class, 96 against 32 for a
  // forced load.
  EXPECT_EQ(load->getRequestPriority().getValue(), -FLT_MAX);
  EXPECT_EQ(load->getRequestPriority().getLevel(), 96);
  EXPECT_GT(find(requests, Request::LOAD, 3)->getRequestPriority().getValue(),
            find(requests, Request::LOAD, 5)->getRequestPriority().getValue());
}

TEST(SchedulingStep, StepsEmitInOrderAndALostInstanceUnloadsItsModel) {
  ThreeVisiblers f;
  ASSERT_TRUE(f.setup());
  using V = std::vector<Request::RequestType>;
  Requests requests = step(f.context);
  EXPECT_EQ(kinds(requests), (V{Request::LOADER_INITIALIZED, Request::MATRIX_UPDATING_BATCH, Request::LOAD,
                                Request::LOAD, Request::LOAD, Request::LOAD, Request::LOAD, Request::LOAD,
                                Request::DYNAMIC_GEOMETRY_UPDATING, Request::PROCESSED_VISIBILITY_INFO}));
  EXPECT_EQ(ids(requests, Request::LOAD), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  auto* batch = static_cast<ofLoader::RequestContentMatrixUpdatingBatch*>(
      find(requests, Request::MATRIX_UPDATING_BATCH)->getContent());
  // There is one entry per source model, and each model here owns a single instance.
  ASSERT_EQ(batch->mEntries.size(), 6u);
  const auto& placed = batch->mEntries.front().mInstances;
  EXPECT_EQ(placed.mInstanceIds, (std::vector<std::uint32_t>{1}));
  ASSERT_EQ(placed.mMatrices.size(), 16u);
  // Element 12 is the x translation, which is 1 because geometry 1 sits at x = 1.
  EXPECT_EQ(placed.mMatrices[12], 1.f) << "column-major, translation last";
  // Each sphere ends with its radius, half the diagonal of the unit box.
  EXPECT_FLOAT_EQ(placed.mBoundingSpheres[3], std::sqrt(3.f) * 0.5f);
  auto* info = static_cast<ofLoader::RequestContentProcessedVisibilityInfo*>(
      find(requests, Request::PROCESSED_VISIBILITY_INFO)->getContent());
  // One matrix batch, six loads and one dynamic update make 8. The report does not count itself.
  EXPECT_EQ(info->mRequestCount, 8u) << "everything after the loader notice";

  EXPECT_EQ(kinds(step(f.context)), (V{Request::PROCESSED_VISIBILITY_INFO})) << "nothing changed";

  f.states.table.setState({6}, of::ST_FORCE_UNLOAD);
  // Editing the table alone does not reach the context; the next step sees the change only after
  // this copy.
  ASSERT_TRUE(f.states.copyTo(f.context.editPriorityAndStateList()));
  requests = step(f.context);
  EXPECT_EQ(kinds(requests), (V{Request::UNLOAD, Request::MATRIX_UPDATING_BATCH, Request::DYNAMIC_GEOMETRY_UPDATING,
                                Request::PROCESSED_VISIBILITY_INFO}));
  EXPECT_EQ(ids(requests, Request::UNLOAD), (std::vector<std::uint32_t>{6}));
  batch = static_cast<ofLoader::RequestContentMatrixUpdatingBatch*>(
      find(requests, Request::MATRIX_UPDATING_BATCH)->getContent());
  // The batch holds only the model whose placement changed. Its entry is present with both
  // instance lists empty, which is how the loss of the last instance is passed on.
  ASSERT_EQ(batch->mEntries.size(), 1u);
  EXPECT_EQ(batch->mEntries.front().mSourceModelId, 6u);
  EXPECT_TRUE(batch->mEntries.front().mInstances.empty() && batch->mEntries.front().mMirroredInstances.empty());

  // Bits the scheduler does not read neither copy nor select anew.
  f.states.table.setState({1, 2, 3}, of::ST_HIDE_STATE_VALUE | of::ST_HIDELOWDEF);
  f.states.table.resetState({4}, of::ST_USE_VERTEX_MATERIAL);
  ASSERT_TRUE(f.states.copyTo(f.context.editPriorityAndStateList()));
  EXPECT_EQ(kinds(step(f.context)), (V{Request::PROCESSED_VISIBILITY_INFO}));
}

TEST(SchedulingStep, InstancesOutsideTheFrustumAreCulledOneByOne) {
  // One large visibler straddling the near plane: its instances behind the
  // camera are rejected, and reported under DistanceOnly.
  schedtest::Build build({1, 2, 3, 4, 5, 6}, 6, {{{3.5f, 0.5f, 0.5f}, 2.f, {1, 2, 3, 4, 5, 6}}});
  Context::tTokenHolder holder;
  Context context(holder, nullptr);
  ofLoader::LoadingParameters parameters;
  parameters.mPolicy = ofLoader::ResourceRequestClient::DistanceOnly;
  context.setLoadingParameters(parameters);
  ASSERT_TRUE(context.setupBuild(build.dmu, &build.cache, 0));
  schedtest::States states(6);
  // DistanceOnly loads nothing that is neither selected nor forced, so all instances are forced
  // and only culling can keep one out.
  states.table.setStateForAll(of::ST_FORCE_LOAD);
  ASSERT_TRUE(states.copyTo(context.editPriorityAndStateList()));
  schedtest::lookAlongX(context.editVisibility().mCamera, 3.2f);
  schedtest::seeAll(context.editVisibility(), {0});
  const Requests requests = step(context);
  // Instance i fills x from i to i + 1. With the camera at 3.2 looking towards larger x, instance
  // 2 ends at 3 and is rejected, while instance 3 reaches from 3 to 4 across the camera position
  // and is kept.
  EXPECT_EQ(ids(requests, Request::LOAD), (std::vector<std::uint32_t>{3, 4, 5, 6}));
  auto* info = static_cast<ofLoader::RequestContentProcessedVisibilityInfo*>(
      find(requests, Request::PROCESSED_VISIBILITY_INFO)->getContent());
  EXPECT_EQ(info->mCulledInstances, (std::vector<std::uint32_t>{1, 2}));
}

} // namespace
