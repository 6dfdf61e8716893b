/*
 * Follows loader requests from creation through comparison and scheduling to finalizing. A
 * request's kind fixes its policies and priority; compare decides what happens when a new request
 * meets a queued one; execute does the worker's part and finalizeRequest hands the result to the
 * geometry manager or client. Later tests build low-definition boxes, count requests into a CSV
 * file, and load geometry through a retriever slave kept in the worker's context. Tests that
 * finalize by hand follow the same order as the scheduler: execute first, then finalize.
 */
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>
#include <LiveGenGraphics/ResourceRequestClientStatisticCollector.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofProcessedVisibilityReceiver.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentDynamicGeometryUpdating.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>
#include <LiveGenGraphics/ofRequestThreadData.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "GraphicsTestSupport.h"
#include "LoadingTestSupport.h"
#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzStampGenerator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using ofLoader::Request;
using R = qz::qzRequestInterface;

// Makes a request of the given kind with the smallest content it needs. Unload and
// loader-initialized requests have none. Client, manager and retriever stay null, so these
// requests serve for inspecting, comparing and queueing, not for executing a load.
std::unique_ptr<Request> request(Request::RequestType kind, std::uint32_t id = 0) {
  ofLoader::RequestContent* content = nullptr;
  std::vector<std::uint32_t> materials;
  switch (kind) {
  case Request::LOAD:
    content = new ofLoader::RequestContentGeometryLoading(100, materials,
                                                          of::ofBuildProperties::NF_xyz32, 0);
    break;
  case Request::PROCESSED_VISIBILITY_INFO:
    content = new ofLoader::RequestContentProcessedVisibilityInfo(qz::Stamp::Invalid());
    break;
  case Request::DYNAMIC_GEOMETRY_UPDATING:
    content = new ofLoader::RequestContentDynamicGeometryUpdating();
    break;
  case Request::MATRIX_UPDATING_BATCH:
    content = new ofLoader::RequestContentMatrixUpdatingBatch();
    break;
  default:
    break;
  }
  return std::make_unique<Request>(nullptr, nullptr, id, kind, content, nullptr);
}

// A load reports the 100 given to its content as its memory need, while the other kinds report 0.
// The levels keep kinds apart whatever their values: loader-initialized 1027, unload 1026, batch
// 1025, dynamic geometry 1024, load 0, visibility info -1024.
TEST(Request, KindsSetPoliciesPrioritiesAndMemory) {
  struct Case {
    Request::RequestType kind;
    R::ThreadingPolicy threading;
    R::ExecutionPolicy queue;
    std::int32_t level;
    std::uint64_t memory;
  } cases[] = {
      {Request::LOAD, R::TP_WORKING_THREAD, R::EP_STANDARD, 0, 100},
      {Request::UNLOAD, R::TP_NO_THREAD, R::EP_DEFERRED, 1026, 0},
      {Request::LOADER_INITIALIZED, R::TP_NO_THREAD, R::EP_IMMEDIATE, 1027, 0},
      {Request::PROCESSED_VISIBILITY_INFO, R::TP_NO_THREAD, R::EP_STANDARD, -1024, 0},
      {Request::DYNAMIC_GEOMETRY_UPDATING, R::TP_WORKING_THREAD, R::EP_STANDARD, 1024, 0},
      {Request::MATRIX_UPDATING_BATCH, R::TP_NO_THREAD, R::EP_IMMEDIATE, 1025, 0},
  };
  for (const Case& c : cases) {
    const auto r = request(c.kind, 9);
    EXPECT_EQ(r->getID(), 9u);
    EXPECT_EQ(r->getSchedulingPolicy().getThreadingPolicy(), c.threading) << c.kind;
    EXPECT_EQ(r->getSchedulingPolicy().getExecutionPolicy(), c.queue) << c.kind;
    EXPECT_EQ(r->getRequestPriority().getLevel(), c.level) << c.kind;
    EXPECT_EQ(r->getThreadCPUMemoryAllocation(), c.memory) << c.kind;
  }
  // Older unloads first: their value (minus the time base) is higher.
  const auto older = request(Request::UNLOAD, 1);
  // The value depends on the time of creation, so the pause keeps the two requests from getting
  // the same one.
  qz::qzThread::msleep(3);
  const auto newer = request(Request::UNLOAD, 1);
  EXPECT_GT(older->getRequestPriority().getValue(), newer->getRequestPriority().getValue());
}

TEST(Request, CompareMatrix) {
  constexpr auto L = Request::LOAD, U = Request::UNLOAD, I = Request::LOADER_INITIALIZED,
                 P = Request::PROCESSED_VISIBILITY_INFO, D = Request::DYNAMIC_GEOMETRY_UPDATING,
                 M = Request::MATRIX_UPDATING_BATCH;
  // All requests in the matrix have id 0, so loads and unloads meet as requests for the same
  // source model.
  const Request::RequestType kinds[] = {L, U, I, P, D, M};
  // Rows: the new request; columns: the queued one.
  const int expected[6][6] = {
      {8, 1, 8, 8, 8, 8}, // LOAD
      {1, 8, 8, 8, 8, 8}, // UNLOAD
      {8, 8, 2, 8, 8, 8}, // LOADER_INITIALIZED
      {8, 8, 8, 2, 8, 8}, // PROCESSED_VISIBILITY_INFO
      {8, 8, 8, 8, 2, 8}, // DYNAMIC_GEOMETRY_UPDATING
      {8, 8, 8, 8, 8, 4}, // MATRIX_UPDATING_BATCH
  };
  // Comparing two loads or two unloads prints a line, so the output is captured around the whole
  // matrix and must hold exactly one line for each of the two.
  testing::internal::CaptureStdout();
  for (int n = 0; n < 6; ++n)
    for (int q = 0; q < 6; ++q)
      EXPECT_EQ(request(kinds[n])->compare(*request(kinds[q])), expected[n][q])
          << "new " << n << " queued " << q;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "can't have same type request LOAD\ncan't have same type request UNLOAD\n");
  qztest::Journal journal;
  qztest::TestRequest foreign(journal, 0);
  EXPECT_EQ(request(L)->compare(foreign), R::RCT_UNRELATED) << "another client's request";
}

// The first pass has to queue the unload before the load is added, because the comparison is made
// between a new request and a queued one. The second pass then removes both.
TEST(Request, QueuedUnloadAndNewLoadCancelEachOtherInTheLoader) {
  qztest::Journal journal;
  qztest::TestClient client;
  qztest::OpenScheduler scheduler(1);
  scheduler.setResourceRequestClients({&client});
  client.add(request(Request::UNLOAD, 4).release());
  scheduler.buildPass();
  client.add(request(Request::LOAD, 4).release());
  scheduler.buildPass();
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_EQ(scheduler.takeNext(), nullptr) << "neither reaches a worker or the manager";
}

// Both entry lists are in ascending id order, which the splice needs in order to walk them side by
// side. For id 3, present in both, the new instance 31 replaces the queued 30; ids found in just
// one list are kept.
TEST(Request, BatchMergeSplicesInIdOrderAndKeepsTheNewerSets) {
  auto entry = [](std::uint32_t id, std::uint32_t instance) {
    ofLoader::RequestContentMatrixUpdatingBatch::Entry e;
    e.mSourceModelId = id;
    e.mInstances = graphicstest::instances({instance});
    return e;
  };
  auto queued = request(Request::MATRIX_UPDATING_BATCH);
  auto fresh = request(Request::MATRIX_UPDATING_BATCH);
  auto& into = static_cast<ofLoader::RequestContentMatrixUpdatingBatch&>(*queued->getContent());
  auto& from = static_cast<ofLoader::RequestContentMatrixUpdatingBatch&>(*fresh->getContent());
  for (auto [id, instance] : {std::pair{1u, 10u}, {3u, 30u}, {6u, 60u}})
    into.mEntries.push_back(entry(id, instance));
  for (auto [id, instance] : {std::pair{0u, 1u}, {3u, 31u}, {4u, 41u}, {9u, 91u}})
    from.mEntries.push_back(entry(id, instance));
  // This comparison has a side effect: it moves the new request's entries into the queued one,
  // which is why the new request can then be dropped as a duplicate. The order matters, as the
  // caller is the new request and the argument the queued one.
  EXPECT_EQ(fresh->compare(*queued), R::RCT_DUPLICATE);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (const auto& e : into.mEntries)
    merged.emplace_back(e.mSourceModelId, e.mInstances.mInstanceIds.at(0));
  EXPECT_EQ(merged, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                        {0, 1}, {1, 10}, {3, 31}, {4, 41}, {6, 60}, {9, 91}}));
  // The entries were moved, not copied, so the new batch is left empty.
  EXPECT_TRUE(from.mEntries.empty());
}

// ---------------------------------------------------------------------------
// Dynamic low-definition boxes.

struct DynamicBoxes {
  // Fills the content with one occluder box and one other box, so that each test only has to set a
  // budget or a format. Slot 0 of both tables is unused, since source model and instance ids start
  // at 1.
  DynamicBoxes() {
    // Source model 1: instances 1 and 2 (2 is excluded); source model 2:
    // instance 3, placed at x = 10 and scaled by 2.
    auto models = std::make_shared<std::vector<ofLoader::SourceModelRecord>>(3);
    (*models)[1].mInstances = {1, 2};
    (*models)[2].mInstances = {3};
    auto instances = std::make_shared<std::vector<ofLoader::InstanceRecord>>(4);
    (*instances)[3].mTranslation[0] = 10;
    (*instances)[3].mMatrix[0] = (*instances)[3].mMatrix[4] = (*instances)[3].mMatrix[8] = 2;
    // Extents are half lengths, so the box reaches from -1 to 1 on each axis.
    Wm4::Box3<float> unit;
    unit.Center = {0, 0, 0};
    unit.Axis[0] = {1, 0, 0};
    unit.Axis[1] = {0, 1, 0};
    unit.Axis[2] = {0, 0, 1};
    unit.Extent[0] = unit.Extent[1] = unit.Extent[2] = 1;
    auto groups = std::make_shared<std::vector<of::DynamicLowDef::ClientConnexityData>>();
    // The first group puts source model 1 with material 7 among the occluders; the second puts
    // source model 2 with material 9 among the others.
    groups->emplace_back(of::DynamicLowDef::Box(unit), 1, 7, true);
    groups->emplace_back(of::DynamicLowDef::Box(unit), 2, 9, false);
    content.mSourceModels = models;
    content.mInstances = instances;
    content.mDynamicLowDef = groups;
    // One state byte for each instance id, with slot 0 unused; the third byte excludes instance 2.
    content.mMappedStates.mBytes = {0, 0, ofLoader::MappedStates::kExcluded, 0};
  }
  ofLoader::RequestContentDynamicGeometryUpdating content;
};

// A request of another loader client, which the collector must skip.
class ForeignRequest : public qz::qzRequestInterface {
public:
  // Belongs to no client. Its id is set to 9 in the test, above every counted id, so counting it
  // by mistake would add rows to the file.
  ForeignRequest() : qz::qzRequestInterface(nullptr, SchedulingPolicy()) {}
  void execute(qz::qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qz::qzRequestInterface&) const override { return RCT_DUPLICATE; }
  void cancelRequest() override {}
  bool finalizeRequest(qz::qzEngineInterface*) override { return true; }
};

// Rows run from 0 to the highest counted id, here 7, with zeros for the ids in between. The batch
// is counted under its request id 0, and the loader-initialized request appears in no column.
TEST(StatisticCollector, CountsLoadsUnloadsAndBatchesPerSourceModel) {
  qztest::ScopedTempDir dir;
  ofLoader::ResourceRequestClientStatisticCollector collector(dir.path());
  const auto load7 = request(Request::LOAD, 7);
  const auto batch = request(Request::MATRIX_UPDATING_BATCH);
  const auto unload2 = request(Request::UNLOAD, 2);
  const auto initialized = request(Request::LOADER_INITIALIZED);
  ForeignRequest foreign;
  foreign.setID(9);

  collector.addRequests({load7.get(), batch.get()});  // not monitoring yet
  collector.beginMonitoring("run");
  collector.addRequests({load7.get(), &foreign, batch.get(), initialized.get()});
  collector.beginMonitoring("other");  // keeps the name and the counts
  collector.addRequests({unload2.get()});
  collector.endMonitoring();
  collector.addRequests({load7.get()});  // idle again
  collector.endMonitoring();             // writes nothing more
  EXPECT_FALSE(std::filesystem::exists(dir.file("other.csv")));
  EXPECT_EQ(qztest::readFile(dir.file("run.csv")),
            "id;load;unload;matrix update\n"
            "0;0;0;1\n1;0;0;0\n2;0;1;0\n3;0;0;0\n4;0;0;0\n5;0;0;0\n6;0;0;0\n7;1;0;0\n");

  // A new run starts from empty counters and replaces an existing file.
  collector.beginMonitoring("run");
  collector.endMonitoring();
  // With no requests added there is no highest id, so only the heading is written.
  EXPECT_EQ(qztest::readFile(dir.file("run.csv")), "id;load;unload;matrix update\n");
}

TEST(StatisticCollector, AFileThatCannotBeWrittenWholeAnswersFalseAndEndsMonitoring) {
  qztest::ScopedTempDir dir;
  // A link to /dev/full opens, and its writes fail as on a full disk.
  ASSERT_EQ(::symlink("/dev/full", dir.file("full.csv").c_str()), 0);
  struct Case {
    std::string folder, name;
  };
  // A folder that is missing inside the test's own folder, whatever the
  // machine's root holds.
  const std::string missing = dir.file("missing-folder");
  // The first case cannot open its file because the folder is missing; the second opens it and
  // fails while writing. Both must answer false and log the full path.
  for (const Case& c : {Case{missing + "/for-stats", "run"}, Case{dir.path(), "full"}}) {
    SCOPED_TRACE(c.folder + "/" + c.name);
    ofLoader::ResourceRequestClientStatisticCollector collector(c.folder);
    collector.beginMonitoring(c.name);
    // The request is destroyed at the end of this statement, so the collector has to take what it
    // counts before addRequests returns.
    collector.addRequests({request(Request::UNLOAD, 1).get()});
    qztest::LogCapture log;
    EXPECT_FALSE(collector.endMonitoring());
    EXPECT_TRUE(log.has(qz::WARNING, "", c.folder + "/" + c.name + ".csv"));
    collector.beginMonitoring("again"); // monitoring did end
    // The second run uses another name. It succeeds in the existing folder, but still fails where
    // the folder is missing.
    EXPECT_EQ(collector.endMonitoring(), c.folder == dir.path());
  }
  // The failed runs must not have created the folder.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(qztest::readFile(dir.file("again.csv")).size() > 0);
}

// A box is 12 triangles and is emitted whole as long as any budget is left, so the total can pass
// the budget: 5 still gives 12. With 12 the first box uses everything up and the second is
// dropped; with 24 both fit. Occluders are served first, and a group without triangles has no
// geometry.
TEST(DynamicLowDef, BudgetDecidesHowManyBoxes) {
  struct Case {
    std::uint64_t budget;
    std::uint64_t occluder, other;
  } cases[] = {{0, 0, 0}, {5, 12, 0}, {12, 12, 0}, {24, 12, 12}, {1000, 12, 12}};
  for (const Case& c : cases) {
    DynamicBoxes boxes;
    boxes.content.mTriangleBudget = c.budget;
    ofLoader::BuildDynamicLowDefGeometries(boxes.content);
    EXPECT_EQ(boxes.content.mOccluderTriangles, c.occluder) << c.budget;
    EXPECT_EQ(boxes.content.mOtherTriangles, c.other) << c.budget;
    EXPECT_EQ(boxes.content.mEmittedTriangles, c.occluder + c.other) << c.budget;
    EXPECT_EQ(bool(boxes.content.mOccluderGeometry), c.occluder > 0) << c.budget;
    EXPECT_EQ(bool(boxes.content.mOtherGeometry), c.other > 0) << c.budget;
  }
}

TEST(DynamicLowDef, BoxesArePlacedWithTheirFaceNormalsMaterialAndId) {
  for (std::uint32_t format : {0u, 2u}) {
    DynamicBoxes boxes;
    boxes.content.mTriangleBudget = 1000;
    boxes.content.mGeometryFormat = format;
    ofLoader::BuildDynamicLowDefGeometries(boxes.content);
    ASSERT_TRUE(boxes.content.mOtherGeometry);
    const qz::qzVertexBuffer& v = *boxes.content.mOtherGeometry->getVertexBuffer();
    const qz::qzIndexBuffer& i = *boxes.content.mOtherGeometry->getIndexBuffer();
    // Six faces with four corners of their own make 24 vertices, so each face can have its own
    // normal. Two triangles per face give 36 indices.
    ASSERT_EQ(v.GetVertexQuantity(), 24);
    ASSERT_EQ(i.GetIndexQuantity(), 36);
    // Boxes keep 32-bit indices in format 2 as well, unlike merged meshes, which become 16-bit
    // there when they are small enough.
    EXPECT_EQ(i.GetIndexType(), qz::qzIndexBuffer::IBT_32);
    // The second face repeats the pattern of the first with 4 added, the number of vertices per
    // face.
    EXPECT_EQ(std::vector<std::int32_t>(i.getData(), i.getData() + 12),
              (std::vector<std::int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    const auto& layout = v.GetAttributes();
    float minX = 1e9f, maxX = -1e9f;
    for (int k = 0; k < 24; ++k) {
      minX = std::min(minX, v.Position3(k).X());
      maxX = std::max(maxX, v.Position3(k).X());
      // The instance id travels in the fog channel as a float; this group has just instance 3.
      float fog = 0;
      std::memcpy(
          &fog,
          v.getDataByte() + std::size_t(k * v.GetVertexSizeByte() + layout.GetFogOffsetByte()), 4);
      EXPECT_EQ(fog, 3.f) << "the instance id";
    }
    // The corners at -1 and 1 are scaled to -2 and 2 and then moved by 10, giving 8 and 12. Moving
    // before scaling would give 18 and 22.
    EXPECT_FLOAT_EQ(minX, 8.f) << "scaled by 2 around x = 10";
    EXPECT_FLOAT_EQ(maxX, 12.f);
    if (format == 0) {
      float material = 0;
      std::memcpy(&material, v.getDataByte() + layout.GetTCoordOffsetByte(0), 4);
      EXPECT_EQ(material, 9.f);
    } else {
      std::uint16_t material = 0;
      std::memcpy(&material, v.getDataByte() + layout.GetUserUShortOffsetByte(1), 2);
      EXPECT_EQ(material, 9);
      EXPECT_TRUE(layout.HasUserShort(0)) << "xyz16 normals";
    }
    // The occluder group holds instance 1 only: 2 is excluded.
    EXPECT_EQ(boxes.content.mOccluderGeometry->getVertexBuffer()->GetVertexQuantity(), 24);
  }
}

// The content shares the tables through shared pointers, which is what lets it outlive the owner
// that drops them before execute. This kind of request needs no worker context, so null is passed.
TEST(DynamicLowDef, TheRequestBuildsOnAWorkerAndHandsBothGeometriesToTheManager) {
  of::ofVisualStateTable table(nullptr);
  of::ofGeometryManager manager(table, 0);
  for (std::uint64_t budget : {0u, 100u}) {
    auto* content = new ofLoader::RequestContentDynamicGeometryUpdating();
    DynamicBoxes boxes;
    content->mSourceModels = boxes.content.mSourceModels;
    content->mInstances = boxes.content.mInstances;
    content->mDynamicLowDef = boxes.content.mDynamicLowDef;
    content->mMappedStates = boxes.content.mMappedStates;
    content->mTriangleBudget = budget;
    Request r(nullptr, &manager, 0, Request::DYNAMIC_GEOMETRY_UPDATING, content, nullptr);
    // A later setup drops the scheduler's tables: the request keeps them.
    boxes.content.mSourceModels.reset();
    r.execute(nullptr);
    EXPECT_TRUE(r.finalizeRequest(nullptr));
    const auto statistics = manager.getStatistics();
    // A budget of 100 covers both boxes, 12 triangles each and 24 together. The fourth counter
    // stays 2 even with no budget, so it does not count emitted boxes.
    const std::uint64_t triangles = budget ? 12 : 0;
    EXPECT_EQ(statistics.mDynamicLowDefCounters,
              (std::array<std::uint64_t, 4>{triangles, triangles, 2 * triangles, 2}));
  }
}

// ---------------------------------------------------------------------------
// Loading through a worker's retriever into the manager.

struct LoadingFixture : graphicstest::LoadingFixtureBase {
  // Geometries 1..4 of source models 1, 1, 2, 3.
  void SetUp() override { setUpBuild({1, 1, 2, 3}, 3); }
};

TEST_F(LoadingFixture, AWorkerKeepsOneSlaveAndTheLoadReachesTheManager) {
  qz::qzRC_WorkingThreadContext context;
  std::unique_ptr<Request> first(load(1)), second(load(2));
  // The first load finds no thread data in the context and stores its own under the key; the
  // second must find and reuse that object.
  first->execute(&context);
  auto* data =
      dynamic_cast<ofLoader::ofRequestThreadData*>(context.getThreadData(Request::kThreadDataKey));
  ASSERT_NE(data, nullptr);
  second->execute(&context);
  EXPECT_EQ(context.getThreadData(Request::kThreadDataKey), data) << "made once per worker";

  const auto& content = static_cast<ofLoader::RequestContentGeometryLoading&>(*first->getContent());
  ASSERT_TRUE(content.mVertices && content.mIndices);
  // The size is worked out before finalizing, because the content gives up its buffers there.
  // Indices count 4 bytes each, as this load uses 32-bit ones.
  const std::uint64_t bytes = std::uint64_t(content.mVertices->GetVertexSizeByte()) *
                                  std::uint64_t(content.mVertices->GetVertexQuantity()) +
                              4 * std::uint64_t(content.mIndices->GetIndexQuantity());
  // Build id 1 has two synthetic meshes (materials 1 and 2 of the list).
  EXPECT_EQ(content.mVertices->GetVertexQuantity(), int(3 + 7 % 5) + int(3 + 8 % 5));

  auto direct = graphicstest::instances({1, 2}), mirrored = graphicstest::instances({});
  {
    // Gives source model 1 its instances before the load is finalized. A batch has nothing to do
    // on a worker, so finalizing it directly is enough.
    auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
    batch->mEntries.push_back({1, direct, mirrored});
    Request(nullptr, &manager, 0, Request::MATRIX_UPDATING_BATCH, batch, nullptr)
        .finalizeRequest(nullptr);
  }
  EXPECT_TRUE(first->finalizeRequest(nullptr));
  EXPECT_FALSE(content.mVertices) << "the content lets go of the buffers";
  EXPECT_EQ(manager.getSourceModelMemoryConsumption(), bytes);
  EXPECT_EQ(manager.getSourceModelMemoryConsumption(1), bytes);
  ASSERT_EQ(manager.getDrawableSourceModelGeometries().size(), 1u);
  EXPECT_EQ(table.getState(1) & of::ST_HIDELOWDEF, of::ST_HIDELOWDEF);
  EXPECT_EQ(table.getState(3) & of::ST_HIDELOWDEF, 0);

  // The unload must undo both effects: the memory count returns to 0, and the low-definition
  // geometry shows again.
  Request(nullptr, &manager, 1, Request::UNLOAD, nullptr, nullptr).finalizeRequest(nullptr);
  EXPECT_EQ(manager.getSourceModelMemoryConsumption(), 0u);
  EXPECT_TRUE(manager.getDrawableSourceModelGeometries().empty());
  EXPECT_EQ(table.getState(1) & of::ST_HIDELOWDEF, 0);
}

TEST_F(LoadingFixture, AWorkerTakesANewSlaveWhenTheRequestsComeFromAnotherRetriever) {
  // A build opened after another brings a new master; the worker's slave
  // of the former one must not serve it (the pool's slaves would then read
  // the state their master freed).
  ofLoader::GeometricDataRetrieverTestImplementation former;
  // This build folder does not exist, so the load through this retriever fails, but it still
  // leaves its slave in the worker's context.
  former.onNewDMU({}, graphicstest::buildAt(temp.path() + "/none"), {});
  qz::qzRC_WorkingThreadContext context;
  std::vector<std::uint32_t> materials = {11, 12, 13, 14};
  Request earlier(nullptr, &manager, 1, Request::LOAD,
                  new ofLoader::RequestContentGeometryLoading(
                      1000, materials, of::ofBuildProperties::NF_xyz32, 0),
                  &former);
  earlier.execute(&context);
  EXPECT_FALSE(
      static_cast<ofLoader::RequestContentGeometryLoading&>(*earlier.getContent()).mVertices);

  // The same context is used with another master, so the stored slave has to be recognised as
  // belonging to the former one and be replaced.
  std::unique_ptr<Request> later(load(1));
  later->execute(&context);
  const auto& content = static_cast<ofLoader::RequestContentGeometryLoading&>(*later->getContent());
  EXPECT_TRUE(content.mVertices && content.mIndices) << "read through the new build's slave";
  // The second run checks that the replacement is stored in the context and still works for a
  // later load.
  later->execute(&context);
  EXPECT_TRUE(content.mVertices && content.mIndices) << "and kept for its next loads";
}

TEST_F(LoadingFixture, AFailedRetrievalIsFinalisedAsAFailedLoad) {
  // Pointing the fixture's master at a missing folder makes the retrieval fail while the request
  // itself stays valid.
  master.onNewDMU({}, graphicstest::buildAt(temp.path() + "/none"), {});
  auto direct = graphicstest::instances({4}), mirrored = graphicstest::instances({});
  {
    auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
    // Source model 3 gets instance 4 first, so it is in use by the time its load fails.
    batch->mEntries.push_back({3, direct, mirrored});
    Request(nullptr, &manager, 0, Request::MATRIX_UPDATING_BATCH, batch, nullptr)
        .finalizeRequest(nullptr);
  }
  std::unique_ptr<Request> r(load(3));
  // A load also runs without a worker context. The failure is not reported here; it only shows
  // once finalizing passes the missing buffers to the manager.
  r->execute(nullptr);
  r->finalizeRequest(nullptr);
  // A failed source model goes into the error list under its own id and must not appear among the
  // drawable ones.
  ASSERT_EQ(manager.getLoadingErrorSourceModelGeometries().size(), 1u);
  EXPECT_EQ(manager.getLoadingErrorSourceModelGeometries().front()->mId, 3u);
  EXPECT_TRUE(manager.getDrawableSourceModelGeometries().empty());
}

TEST_F(LoadingFixture, EightWorkersLoadEverySourceModelThroughTheLoader) {
  qztest::TestClient client;
  // The outer limit of 20 seconds is longer than the 15 seconds of the wait inside, so a slow load
  // fails the inner check before the outer limit is reached.
  qztest::runWithin(
      20000,
      [&] {
        // The scheduler lives inside the timed function, so shutting it down counts towards the
        // limit as well. The client is declared outside and outlives it.
        qz::qzRC_SchedulerThread scheduler(8);
        scheduler.setResourceRequestClients({&client});
        scheduler.startThread("graphics loader");
        const std::uint32_t rounds = 40;
        for (std::uint32_t k = 0; k < rounds; ++k) {
          // Forty loads share three source models, 14 for the first and 13 for each of the others,
          // so the same model is often loaded on several workers at once.
          client.add(load(1 + k % 3, k % 2 ? 2 : 0));
          scheduler.notifyScheduler();
        }
        int finalized = 0;
        ASSERT_TRUE(qztest::waitUntil(
            [&] {
              // Workers only execute; their results reach the manager through this call on the
              // waiting thread. Without it the requests would stay unfinalized and the wait would
              // time out.
              scheduler.finalizeRequests(nullptr, 50);
              std::uint64_t p, w, f, d, e;
              bool building;
              scheduler.getRequestCount(p, w, f, d, e, building);
              // Both conditions are needed: three models can already be loaded while later loads
              // of the same models are still queued or running, and the sums below would then be
              // read too early.
              finalized =
                  manager.getStatistics().mLoadedSourceModelCount == 3 && p + w + f + d + e == 0
                      ? 1
                      : 0;
              return finalized == 1;
            },
            15000));
        scheduler.stop();
      },
      "eight workers");
  const auto statistics = manager.getStatistics();
  EXPECT_EQ(statistics.mLoadedSourceModelCount, 3u);
  std::uint64_t expected = 0;
  // Adds up the models one by one. A reload that failed to subtract the replaced buffers would
  // push the total above this sum.
  for (std::uint32_t id = 1; id <= 3; ++id) expected += manager.getSourceModelMemoryConsumption(id);
  EXPECT_EQ(manager.getSourceModelMemoryConsumption(), expected) << "reloads replace, never add up";
  EXPECT_EQ(statistics.mLoadedVertexBytes + statistics.mLoadedIndexBytes, expected);
}

TEST(Request, LoaderInitialisedRefreshesTheWholeStateTable) {
  of::ofVisualStateTable table(nullptr);
  of::ofGeometryManager manager(table, 0);
  table.initializeVisualStateTable(4);
  // Clears the change left by the initialization. Otherwise the last check would be true even if
  // the request did nothing.
  table.visibilityStateChanged();
  Request(nullptr, &manager, 0, Request::LOADER_INITIALIZED, nullptr, nullptr).finalizeRequest(nullptr);
  EXPECT_TRUE(table.visibilityStateChanged());
}

// One object is both the client that the request is made for and the receiver of the result, so
// finalizing has to get from the first interface to the second.
struct Receiver : qztest::TestClient, ofLoader::ProcessedVisibilityReceiver {
  void setLastProcessedInfo(const ofLoader::RequestContentProcessedVisibilityInfo& info) override {
    stamp = info.mStamp;
  }
  qz::Stamp stamp = qz::Stamp::Invalid();
};

TEST(Request, ProcessedVisibilityReachesItsClient) {
  Receiver client;
  qz::StampGenerator stamps;
  // A generated stamp differs from the receiver's initial invalid one, so equality at the end
  // proves that the content was delivered.
  const qz::Stamp stamp = stamps.generateStamp();
  Request r(&client, nullptr, 0, Request::PROCESSED_VISIBILITY_INFO,
            new ofLoader::RequestContentProcessedVisibilityInfo(stamp), nullptr);
  EXPECT_TRUE(r.finalizeRequest(nullptr));
  EXPECT_TRUE(client.stamp == stamp);
}

} // namespace
