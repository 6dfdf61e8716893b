/*
 * Writes synthetic geometry into temporary folders and reads it back through the pack and pool
 * retrievers. A master is told of a build by onNewDMU, and the slaves it hands out do the reads,
 * so the tests check that a slave follows whatever build its master holds at that moment. Results
 * are judged by the return code and by the number of meshes, which each synthetic model fixes in
 * advance.
 */
#include <LiveGenGraphics/GeometricDataRetrieverPoolImplementation.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include "LiveGenTestSupport.h"
#include "QzTestSupport.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <memory>

namespace {

using R = ofLoader::GeometricDataRetrieverInterface;
constexpr auto kKeep = of::ofBuildProperties::NF_Invalid;

// EXPECT and not ASSERT, because ASSERT needs a void function: a parse failure is recorded and the
// info is still returned.
of::ofDMUInfo buildAt(const std::string& folder) {
  of::ofBuildProperties properties;
  EXPECT_TRUE(properties.initFromJson(R"({"projectid":"p","sourcemodelmirrorversion":"3","normalformat":"xyz32"})"));
  return of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, folder, "", {}, {});
}

std::size_t meshCount(const qz::qzPointer<qz::qzSpatial>& spatial) {
  std::vector<qz::qzTriMesh*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, spatial.get(), true);
  return meshes.size();
}

TEST(TestRetriever, ReadsHighPacksAndSlavesFollowANewBuild) {
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  const std::string first = temp.file("first"), second = temp.file("second");
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  // Build ids 1..3 in the first build (1 + id % 3 meshes), only 1 and 2 with
  // other mesh counts in the second.
  ASSERT_TRUE(livegentest::writeHighPack(first, livegentest::synthModels(3)));
  // The fourth value is the mesh count: id 1 has 3 meshes here against 1 + 1 % 3 = 2 in the first
  // build, so the count tells which build was read.
  ASSERT_TRUE(livegentest::writeHighPack(second, {{1, 7001, 1, 3}, {2, 7002, 1, 1}}));

  ofLoader::GeometricDataRetrieverTestImplementation master;
  // Made before any build and used to the end, so its later reads prove that it sees builds given
  // to the master after its creation.
  std::unique_ptr<R> early(master.instanciateSlave());
  R::tBuffers buffers;
  qz::qzPointer<qz::qzSpatial> spatial;
  EXPECT_EQ(early->getGeometricData(1, buffers, &spatial, kKeep), R::GDR_NoData) << "no packs before a build";

  master.onNewDMU({}, buildAt(first), {});
  ASSERT_EQ(early->getGeometricData(1, buffers, &spatial, kKeep), R::GDR_Success);
  EXPECT_EQ(meshCount(spatial), 2u);
  ASSERT_EQ(early->getGeometricDataNoCache(3, buffers, &spatial, kKeep), R::GDR_Success);
  EXPECT_EQ(meshCount(spatial), 1u);
  // No pack holds id 4; the failed read must also empty the pointer, which still held the model of
  // id 3.
  EXPECT_EQ(early->getGeometricData(4, buffers, &spatial, kKeep), R::GDR_Failed);
  EXPECT_FALSE(spatial);

  master.onNewDMU({}, buildAt(second), {});
  ASSERT_EQ(early->getGeometricData(1, buffers, &spatial, kKeep), R::GDR_Success);
  EXPECT_EQ(meshCount(spatial), 3u) << "the slave made before the second build reads its packs";
  // Id 3 could be read from the first build, so a success here would mean stale data.
  EXPECT_EQ(early->getGeometricData(3, buffers, &spatial, kKeep), R::GDR_Failed);
  bool cancel = false;
  EXPECT_TRUE(master.prefetchData({1}, nullptr, nullptr, cancel));
}

TEST(TestRetriever, ANewBuildWhileSlavesReadKeepsEveryReadWhole) {
  const qztest::ScopedObjectLocking objectLocking;
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  const std::string folders[2] = {temp.file("a"), temp.file("b")};
  for (const auto& folder : folders) {
    std::filesystem::create_directories(folder);
    // Both folders hold ids 1 to 4, so a read has to succeed whichever build is current.
    ASSERT_TRUE(livegentest::writeHighPack(folder, livegentest::synthModels(4)));
  }
  ofLoader::GeometricDataRetrieverTestImplementation master;
  master.onNewDMU({}, buildAt(folders[0]), {});
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    // w is captured by value because the loop changes it. Slave, buffers and result belong to the
    // thread; the master is shared.
    workers.emplace_back([&, w] {
      std::unique_ptr<R> slave(master.instanciateSlave());
      R::tBuffers buffers;
      qz::qzPointer<qz::qzSpatial> spatial;
      // At least 8 reads even if stop is set before the thread gets going: worker 2 asks for 3, 4,
      // 1, 2 and again.
      for (std::uint32_t k = 0; !stop || k < 8; ++k)
        if (slave->getGeometricData(1 + (k + std::uint32_t(w)) % 4, buffers, &spatial, kKeep) != R::GDR_Success)
          ++failures;
    });
  }
  // Round 1 takes folder b since a is loaded, so every round really changes the folder. An ASSERT
  // before the joins could return with joinable threads, which ends the process.
  for (int round = 1; round <= 20; ++round)
    master.onNewDMU({}, buildAt(folders[round % 2]), {});
  stop = true;
  for (auto& worker : workers)
    worker.join();
  EXPECT_EQ(failures, 0);
}

TEST(PoolRetriever, DecodesARealPoolFile) {
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  const std::string buildFolder = temp.file("repo/builds/b12");
  std::filesystem::create_directories(buildFolder);
  const livegentest::SynthModel model{1, 5000, 2, 3};
  const std::vector<char> qub = livegentest::synthQub(model);
  ASSERT_FALSE(qub.empty());
  // The p-3 folder matches the project id and mirror version in buildAt; 5000 and 2 are the
  // model's second and third values.
  const std::string path = ofLoader::GeometricDataRetrieverPoolImplementation::PoolFilePathUtf8(
      temp.file("repo/sourcemodels/p-3/data"), 5000, 2);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // retriever opens it.
  std::ofstream(path, std::ios::binary).write(qub.data(), std::streamsize(qub.size()));

  ofLoader::GeometricDataRetrieverPoolImplementation master;
  // The list is indexed by geometry id: entry 0 is a filler and entry 1 leads to the pool file of
  // 5000 and 2.
  master.onNewDMU({{}, {5000, 2}}, buildAt(buildFolder), {});
  std::unique_ptr<R> slave(master.instanciateSlave());
  R::tBuffers buffers;
  qz::qzPointer<qz::qzSpatial> spatial;
  ASSERT_EQ(slave->getGeometricData(1, buffers, &spatial, of::ofBuildProperties::NF_xyz16), R::GDR_Success);
  EXPECT_EQ(meshCount(spatial), 3u);
}

} // namespace
