// The calling thread and the saver thread working on one store: 2,000 small
// blocks through an 8-block memory, with loads (and unloads after loads)
// at random. Run under ThreadSanitizer (tsan preset); its run time is
// bounded by a deadline.

#include "StoreTestSupport.h"

#include <filesystem>
#include <random>

using storetest::PatternMesh;
using storetest::PatternScene;
using storetest::TempFolder;

TEST(FbxPeripheralStress, TwoThousandBlocksWithRandomLoads) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral::Settings settings;
  settings.blockSize = 4096;
  settings.inMemoryLimit = 8;
  qzFbxPeripheral store(temp.path() + "/ooc", settings);
  qzFbxPeripheralAccess access(store);
  std::mt19937 random(20260628);
  std::uniform_int_distribution<std::size_t> size(1, 12000);
  std::vector<PatternMesh*> meshes;
  const std::int64_t deadline = qz::qzSystemUtils::GetTimeBaseMs() + 60000;
  int loads = 0;
  while (access.blockCount() < 2000 && qz::qzSystemUtils::GetTimeBaseMs() < deadline) {
    meshes.push_back(patterns.mesh(size(random), static_cast<std::uint32_t>(meshes.size())));
    ASSERT_TRUE(store.UnloadContentOf(meshes.back())) << meshes.size();
    if (random() % 4 == 0) {
      PatternMesh* earlier = meshes[random() % meshes.size()];
      ASSERT_TRUE(store.LoadContentOf(earlier)) << meshes.size();
      ++loads;
    }
  }
  EXPECT_GE(access.blockCount(), 2000u) << "the deadline cut the run short";
  EXPECT_LE(access.inMemoryCount(), 8u);
  EXPECT_GT(loads, 100);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(store.LoadContentOf(meshes[random() % meshes.size()]));
}

TEST(FbxPeripheralStress, ResetAndDestructionWhileTheSaverWrites) {
  TempFolder temp;
  PatternScene patterns;
  const std::string folder = temp.path() + "/ooc";
  {
    qzFbxPeripheral store(folder);
    qzFbxPeripheralAccess access(store);
    for (int round = 0; round < 2; ++round) {
      // 40 blocks of 1 MiB queued at once: the saver is busy when the
      // reset, then the destruction, comes.
      std::vector<PatternMesh*> meshes;
      for (std::uint32_t i = 0; i < 40; ++i) {
        meshes.push_back(patterns.mesh(1u << 20, i));
        ASSERT_TRUE(store.UnloadContentOf(meshes.back()));
      }
      ASSERT_TRUE(store.LoadContentOf(meshes.front()));
      if (round == 0) {
        store.Reset();
        EXPECT_EQ(access.blockCount(), 0u);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}
