#include <LumerisPlugin/ClashInstanceDB.h>
#include <LumerisPlugin/ClashSrcGeometryLoader.h>

#include "GraphicsTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "ScopedSceneGraph.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/// LiveGen's test retriever, recording which threads made slaves of it: the
/// display keeps using it on its own thread, so only that thread may.
struct RecordingRetriever : ofLoader::GeometricDataRetrieverTestImplementation {
  std::mutex mutex;
  std::vector<std::thread::id> slaveMakers;
  GeometricDataRetrieverInterface* instanciateSlave() override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      slaveMakers.push_back(std::this_thread::get_id());
    }
    return GeometricDataRetrieverTestImplementation::instanciateSlave();
  }
};

/// A build of four geometries over two source models, in a real geometric
/// cache; its source models load through LiveGen's test retriever from a
/// synthetic pack.
struct ClashBuild : ::testing::Test {
  // The scene graph's factories, which reading a container stream needs.
  const clashtest::ScopedSceneGraph sceneGraph;
  // First, so that it outlives every fetch: the loader's threads make scene
  // objects at the same time.
  const qztest::ScopedObjectLocking objectLocking;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  RecordingRetriever retriever;

  void SetUp() override {
    ASSERT_TRUE(livegentest::writeHighPack(temp.path(), livegentest::synthModels(2)));
    // Geometry 2 is moved by (10, 20, 30) and scaled by 2 on x.
    graphicstest::writeBuildTables(temp.path(), {1, 2, 0, 1}, 2,
                                   {{1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {10, 20, 30, 2, 0, 0, 0, 1, 0, 0, 0, 1}});
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    retriever.onNewDMU({}, graphicstest::buildAt(temp.path()), {});
  }
};

TEST_F(ClashBuild, InstancesAnswerFromTheCache) {
  kv::ClashInstanceDB db(&cache);
  EXPECT_EQ(db.getNoInstances(), cache.getMaxGeomId() + 1);
  EXPECT_EQ(db.getSourceModelId(2), 2u);
  EXPECT_EQ(db.getSourceModelId(4), 1u);
  EXPECT_EQ(db.getSourceModelId(3), 0u); // a hole
  // The tables give every model 36 indices: 12 triangles.
  EXPECT_EQ(db.getSourceModelTriangleCount(1), 12u);
  // Ids past the counts, which build data may name, have no slot.
  EXPECT_EQ(db.getSourceModelId(1000000), 0u);
  EXPECT_EQ(db.getSourceModelTriangleCount(1000000), 0u);

  const qzBBox box = db.getBBox(2);
  EXPECT_FLOAT_EQ(box.getMinPoint()[0], 2.f);
  EXPECT_FLOAT_EQ(box.getMaxPoint()[0], 3.f);
  const auto moved = db.getTransformation(2);
  EXPECT_FLOAT_EQ(moved.GetTranslate().Z(), 30.f);
  EXPECT_FLOAT_EQ(moved.GetMatrix()[0][0], 2.f);
  // The id 0 has no record: the previous instance's record is not reused.
  EXPECT_TRUE(db.getTransformation(0).IsIdentity());
}

TEST_F(ClashBuild, NoCacheAndAnInvalidCache) {
  kv::ClashInstanceDB none(nullptr);
  EXPECT_EQ(none.getNoInstances(), 0u);
  EXPECT_EQ(none.getSourceModelId(1), 0u);
  EXPECT_TRUE(none.getTransformation(1).IsIdentity());

  of::ofGeometricDbCache invalid;
  kv::ClashInstanceDB one(&invalid);
  EXPECT_EQ(one.getNoInstances(), 1u);
  EXPECT_EQ(one.getSourceModelId(0), 0u);
  EXPECT_TRUE(one.getTransformation(0).IsIdentity());
}

TEST_F(ClashBuild, LookUpsFromManyThreadsAgree) {
  kv::ClashInstanceDB db(&cache);
  std::vector<std::thread> threads;
  std::array<std::uint32_t, 8> seen{};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::uint32_t sum = 0;
      for (int k = 0; k < 2000; ++k) {
        sum += db.getSourceModelId(std::uint32_t(1 + k % 4)) + db.getSourceModelTriangleCount(1 + k % 2);
        sum += std::uint32_t(db.getTransformation(std::uint32_t(k % 5)).GetTranslate().X());
      }
      seen[std::size_t(t)] = sum;
    });
  for (std::thread& t : threads) t.join();
  for (std::uint32_t sum : seen) EXPECT_EQ(sum, seen[0]);
}

/// Two meshes of 3 and 4 vertices (the synthetic fan of seed 0 and 1).
std::vector<qz::qzPointer<qz::qzTriMesh>> twoMeshes() {
  return {livegentest::synthMesh(0, 1), livegentest::synthMesh(1, 1)};
}

TEST(ClashSrcGeometryLoader, MeshesJoinWithShiftedIndices) {
  const auto held = twoMeshes();
  clash::SrcGeometryLoaderInterface::tGeometry out;
  ASSERT_TRUE(kv::ClashSrcGeometryLoader::mergeMeshesIntoBuffers({held[0].get(), held[1].get()}, out));
  ASSERT_NE(out.mVertexBuffer, nullptr);
  EXPECT_EQ(out.mVertexBuffer->GetVertexQuantity(), 7);
  ASSERT_EQ(out.mIndexBuffer->GetIndexQuantity(), 9);
  EXPECT_EQ((*out.mIndexBuffer)[3], 3);
  EXPECT_EQ((*out.mIndexBuffer)[4], 4);
  EXPECT_EQ((*out.mIndexBuffer)[5], 5);
  // In the mesh's own coordinates: the second mesh's first vertex.
  EXPECT_FLOAT_EQ(out.mVertexBuffer->Position3(3).X(), held[1]->getVertexBuffer()->Position3(0).X());
  out.mVertexBuffer->DecrementReferences();
  out.mIndexBuffer->DecrementReferences();
}

TEST(ClashSrcGeometryLoader, NothingToJoinOrACornerPastItsMesh) {
  qz::qzAttributes positions;
  positions.SetPositionChannels(3);
  qz::qzPointer<qz::qzTriMesh> flat =
      new qz::qzTriMesh(new qz::qzVertexBuffer(positions, 3), new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32));
  clash::SrcGeometryLoaderInterface::tGeometry out;
  EXPECT_TRUE(kv::ClashSrcGeometryLoader::mergeMeshesIntoBuffers({flat.get()}, out));
  EXPECT_EQ(out.mVertexBuffer, nullptr);
  EXPECT_EQ(out.mIndexBuffer, nullptr);

  // The first mesh's last corner names vertex 3: the second mesh's first.
  const auto held = twoMeshes();
  held[0]->getIndexBuffer()->getData()[2] = 3;
  EXPECT_FALSE(kv::ClashSrcGeometryLoader::mergeMeshesIntoBuffers({held[0].get(), held[1].get()}, out));
  EXPECT_EQ(out.mVertexBuffer, nullptr);
}

TEST_F(ClashBuild, LoadsThroughTheRetrieverFromManyThreads) {
  kv::ClashInstanceDB db(&cache);
  kv::ClashSrcGeometryLoader loader(&retriever, &db);
  EXPECT_EQ(loader.getNoTriangles(2), 12u);
  std::vector<std::thread> threads;
  std::array<int, 4> vertices{};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      clash::SrcGeometryLoaderInterface::tGeometry out;
      if (loader.loadGeometry(1, out) != clash::SrcGeometryLoaderInterface::ST_Ok || !out.mVertexBuffer) return;
      vertices[std::size_t(t)] = out.mVertexBuffer->GetVertexQuantity();
      out.mVertexBuffer->DecrementReferences();
      out.mIndexBuffer->DecrementReferences();
    });
  for (std::thread& t : threads) t.join();
  // Model 1: two synthetic fans of 5 and 6 vertices.
  for (int v : vertices) EXPECT_EQ(v, 11);
  // The fetching threads never touched the display's retriever: its one
  // slave was made here, with the loader.
  EXPECT_EQ(retriever.slaveMakers, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(ClashBuild, AFailedFetchIsLogged) {
  kv::ClashInstanceDB db(&cache);
  kv::ClashSrcGeometryLoader loader(&retriever, &db);
  qztest::LogCapture log;
  clash::SrcGeometryLoaderInterface::tGeometry out;
  EXPECT_EQ(loader.loadGeometry(99, out), clash::SrcGeometryLoaderInterface::ST_Error);
  EXPECT_EQ(out.mVertexBuffer, nullptr);
  EXPECT_TRUE(log.has(qz::WARNING, "clash", "Network error: cannot retrieve geometry from proxy"));
}

} // namespace
