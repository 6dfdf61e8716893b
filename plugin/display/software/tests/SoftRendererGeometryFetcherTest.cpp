#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/SoftRendererGeometryFetcher.h>

#include "SoftFeedTestBuild.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <set>

namespace {

using kv::GeometryBVHWrapper;
using kv::SoftRendererGeometryFetcher;

struct Fetcher : softfeedtest::Build {
  std::unique_ptr<SoftRendererGeometryFetcher> make(ofLoader::GeometricDataRetrieverInterface* from) {
    SoftRendererGeometryFetcher::Builder builder(from, data.get());
    std::unique_ptr<SoftRendererGeometryFetcher> fetcher;
    EXPECT_TRUE(qztest::waitUntil([&] { return bool(fetcher = builder.takeResult()); }));
    EXPECT_EQ(builder.takeResult(), nullptr) << "the fetcher is handed over once";
    return fetcher;
  }
  /// Hands the request over and waits until the loader is idle.
  bool load(SoftRendererGeometryFetcher& fetcher, const std::vector<std::uint32_t>& request) {
    fetcher.requestSourceModels(request);
    return qztest::waitUntil([&] { return !fetcher.isLoading(); });
  }
  /// The source models cached, read under the map lock.
  std::set<std::uint32_t> cached(SoftRendererGeometryFetcher& fetcher) {
    std::set<std::uint32_t> ids;
    fetcher.lockMap();
    for (std::uint32_t id = 0; id <= 4; ++id)
      if (fetcher.findGeometry(id)) ids.insert(id);
    fetcher.unlockMap();
    return ids;
  }
};

// The merged geometry of source model 2 (three meshes of 7, 3, 4 fanned
// vertices, mesh k naming material index k of a three-entry list): its
// triangles, a hierarchy over them, and per-triangle materials from u.
TEST_F(Fetcher, MergesTheMeshesOfASourceModel) {
  auto fetcher = make(&retriever);
  ASSERT_TRUE(load(*fetcher, {2}));
  fetcher->lockMap();
  const GeometryBVHWrapper* geometry = fetcher->findGeometry(2);
  ASSERT_NE(geometry, nullptr);
  const qz::qzVertexBuffer& vertices = *geometry->getVertexBuffer();
  EXPECT_EQ(vertices.GetVertexQuantity(), 7 + 3 + 4);
  EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 3 * (5 + 1 + 2));
  EXPECT_EQ(geometry->getBVH().getNoPrimitives(), 8);
  EXPECT_TRUE(vertices.GetAttributes().HasNormal());
  // Meshes 1 and 2 take entries 1 and 2 of the list (20); mesh 3 names an
  // index past it and takes material 0.
  EXPECT_EQ(vertices.TCoord1(0, 0), 20.f);
  EXPECT_EQ(vertices.TCoord1(0, 7), 20.f);
  EXPECT_EQ(vertices.TCoord1(0, 10), 0.f);
  // The second mesh's first triangle points past the first mesh's vertices.
  EXPECT_EQ((*geometry->getIndexBuffer())[15], 7);
  std::multiset<std::uint32_t> materials;
  const std::uint32_t* table = GeometryBVHWrapper::dataOf(geometry->getMaterialTable());
  ASSERT_NE(table, nullptr);
  for (int t = 0; t < 8; ++t) materials.insert(table[t]);
  EXPECT_EQ(materials.count(21), 6u);
  EXPECT_EQ(materials.count(1), 2u);
  EXPECT_EQ(GeometryBVHWrapper::dataOf(geometry->getObjectIdTable()), nullptr);
  fetcher->unlockMap();
}

// The cache holds what the last request asked for: an identical request
// fetches nothing and keeps the same geometry, a new one evicts the rest,
// an empty one clears it; a source model the pack lacks is not cached.
TEST_F(Fetcher, CacheFollowsTheLastRequest) {
  auto fetcher = make(&retriever);
  ASSERT_TRUE(load(*fetcher, {2, 1, 99}));
  EXPECT_EQ(cached(*fetcher), (std::set<std::uint32_t>{1, 2}));
  const int fetches = retriever.fetches.load();
  EXPECT_EQ(fetches, 3);
  fetcher->lockMap();
  const GeometryBVHWrapper* first = fetcher->findGeometry(1);
  fetcher->unlockMap();

  ASSERT_TRUE(load(*fetcher, {2, 1}));
  EXPECT_EQ(retriever.fetches.load(), fetches) << "nothing loaded again";
  fetcher->lockMap();
  EXPECT_EQ(fetcher->findGeometry(1), first) << "nothing evicted";
  fetcher->unlockMap();

  ASSERT_TRUE(load(*fetcher, {3, 1}));
  EXPECT_EQ(cached(*fetcher), (std::set<std::uint32_t>{1, 3}));
  EXPECT_EQ(retriever.fetches.load(), fetches + 1);

  ASSERT_TRUE(load(*fetcher, {}));
  EXPECT_TRUE(cached(*fetcher).empty());
}

// While the updater holds the eviction lock the loader stops inside its
// eviction step and the cached geometry stays; released, the pass goes on.
TEST_F(Fetcher, EvictionWaitsForTheUpdater) {
  auto fetcher = make(&retriever);
  ASSERT_TRUE(load(*fetcher, {1}));
  fetcher->lockEviction();
  EXPECT_TRUE(fetcher->holdsEvictionLock());
  fetcher->requestSourceModels({3});
  ASSERT_TRUE(qztest::waitUntil([&] { return fetcher->isEvicting(); }));
  EXPECT_TRUE(fetcher->isLoading());
  EXPECT_EQ(cached(*fetcher), (std::set<std::uint32_t>{1}));
  fetcher->unlockEviction();
  fetcher->waitEvictionEnd();
  fetcher->lockEviction();
  ASSERT_TRUE(qztest::waitUntil([&] { return !fetcher->isLoading(); }));
  EXPECT_EQ(cached(*fetcher), (std::set<std::uint32_t>{3}));
  // Destroyed while the updater holds the eviction lock.
}

// While the updater holds the map lock (camera motion) nothing loaded
// enters the cache; the loader counts as loading from the request until
// the lock is released and its results are in.
TEST_F(Fetcher, MapLockHoldsBackInsertion) {
  auto fetcher = make(&retriever);
  fetcher->lockMap();
  fetcher->requestSourceModels({1, 2});
  EXPECT_TRUE(fetcher->isLoading()) << "from the moment the request is handed over";
  ASSERT_TRUE(qztest::waitUntil([&] { return retriever.fetches.load() == 2; }));
  EXPECT_TRUE(fetcher->isLoading());
  EXPECT_EQ(fetcher->findGeometry(1), nullptr);
  fetcher->unlockMap();
  ASSERT_TRUE(qztest::waitUntil([&] { return !fetcher->isLoading(); }));
  EXPECT_EQ(cached(*fetcher), (std::set<std::uint32_t>{1, 2}));
}

// Without a retriever requests load nothing and the loader goes idle; a
// fetcher destroyed with its map lock held stops cleanly.
TEST_F(Fetcher, WithoutRetrieverAndStoppedWithLocksHeld) {
  auto none = make(nullptr);
  ASSERT_TRUE(load(*none, {1, 2}));
  EXPECT_TRUE(cached(*none).empty());

  auto fetcher = make(&retriever);
  fetcher->lockMap();
  fetcher->lockEviction();
  fetcher->requestSourceModels({1, 2, 3});
  fetcher.reset();
}

} // namespace
