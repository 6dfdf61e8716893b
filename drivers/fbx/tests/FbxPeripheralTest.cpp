// The out-of-core store: blocks, eviction, block files, the folder, writes
// after loads, and failures that must end waits.

#include "QzFullDisk.h"
#include "StoreTestSupport.h"

#include <fbxsdk/fbxsdk.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <future>
#include <system_error>
#include <thread>

using storetest::PatternMesh;
using storetest::PatternScene;
using storetest::TempFolder;

namespace {

constexpr std::size_t kMiB = 1u << 20;

qzFbxPeripheral::Settings smallBlocks(std::uint32_t limit) {
  qzFbxPeripheral::Settings settings;
  settings.blockSize = 4096;
  settings.inMemoryLimit = limit;
  return settings;
}

/// Unloads `count` meshes of one small block each, adding them to `meshes`;
/// false at the first unload that fails.
bool unloadWholeBlocks(qzFbxPeripheral& store, PatternScene& patterns, std::uint32_t count,
                       std::vector<PatternMesh*>& meshes) {
  for (std::uint32_t i = 0; i < count; ++i) {
    meshes.push_back(patterns.mesh(4096, i));
    if (!store.UnloadContentOf(meshes.back())) return false;
  }
  return true;
}

} // namespace

TEST(FbxPeripheral, DefaultFolderIsPrivateAndLivesAsLongAsTheStore) {
  TempFolder temp;
  const char* saved = std::getenv("TMPDIR");
  const std::string restore = saved ? saved : "";
  ::setenv("TMPDIR", temp.path().c_str(), 1);
  std::string folder;
  {
    qzFbxPeripheral store("");
    folder = store.getFolderUtf8();
    const std::string prefix = temp.path() + "/qzFBX" + std::to_string(qz::qzSystemUtils::GetCurrentProcessID());
    EXPECT_EQ(folder.rfind(prefix, 0), 0u) << folder;
    EXPECT_GT(folder.size(), prefix.size()) << "a random tail follows the process id";
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    qzFbxPeripheral second("");
    EXPECT_NE(second.getFolderUtf8(), folder) << "each store has its own folder";
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  if (saved)
    ::setenv("TMPDIR", restore.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

TEST(FbxPeripheral, AFullBlockStaysCurrentUntilTheNextByte) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral store(temp.path() + "/ooc");
  qzFbxPeripheralAccess access(store);
  PatternMesh* exact = patterns.mesh(kMiB, 1);
  ASSERT_TRUE(store.UnloadContentOf(exact));
  EXPECT_EQ(access.blockCount(), 1u);
  EXPECT_EQ(access.writeOffset(), kMiB);
  EXPECT_FALSE(access.queued(0));
  EXPECT_FALSE(access.saved(0));
  PatternMesh* next = patterns.mesh(1, 2);
  ASSERT_TRUE(store.UnloadContentOf(next));
  EXPECT_EQ(access.blockCount(), 2u);
  EXPECT_EQ(access.writePosition(), kMiB + 1);
  EXPECT_TRUE(access.waitUntilSaved(0));
  EXPECT_TRUE(store.LoadContentOf(exact));
  EXPECT_TRUE(store.LoadContentOf(next));
}

TEST(FbxPeripheral, ContentAcrossABoundaryComesBackFromItsFiles) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral::Settings settings;
  settings.inMemoryLimit = 3;
  qzFbxPeripheral store(temp.path() + "/ooc", settings);
  qzFbxPeripheralAccess access(store);
  PatternMesh* head = patterns.mesh(kMiB / 2, 1);
  PatternMesh* across = patterns.mesh(kMiB, 2); // from the middle of block 0 to the middle of block 1
  ASSERT_TRUE(store.UnloadContentOf(head));
  ASSERT_TRUE(store.UnloadContentOf(across));
  // Three more blocks push blocks 0 and 1 out once they are saved.
  for (std::uint32_t seed = 3; seed < 6; ++seed) ASSERT_TRUE(store.UnloadContentOf(patterns.mesh(kMiB, seed)));
  EXPECT_EQ(access.blockCount(), 5u);
  EXPECT_FALSE(access.inMemory(0));
  EXPECT_FALSE(access.inMemory(1));
  EXPECT_LE(access.inMemoryCount(), 3u);
  // Blocks 2 and 3 saved, so that they, not block 0, make room for block 1.
  ASSERT_TRUE(access.waitUntilIdle());
  ASSERT_TRUE(store.LoadContentOf(across));
  EXPECT_TRUE(access.inMemory(0));
  EXPECT_TRUE(access.inMemory(1));
  EXPECT_TRUE(store.LoadContentOf(head));
  EXPECT_EQ(std::filesystem::file_size(temp.path() + "/ooc/file_1.dat"), kMiB);
}

TEST(FbxPeripheral, TheNextBlockPastTheLimitEvictsTheLeastRecentlyUsedSavedOne) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral store(temp.path() + "/ooc", smallBlocks(100));
  qzFbxPeripheralAccess access(store);
  std::vector<PatternMesh*> meshes;
  ASSERT_TRUE(unloadWholeBlocks(store, patterns, 100, meshes));
  EXPECT_EQ(access.inMemoryCount(), 100u);
  // Touch block 0: block 1 is now the least recently used.
  ASSERT_TRUE(store.LoadContentOf(meshes[0]));
  ASSERT_TRUE(access.waitUntilSaved(1));
  ASSERT_TRUE(store.UnloadContentOf(patterns.mesh(1, 100))); // the 101st block
  EXPECT_EQ(access.blockCount(), 101u);
  EXPECT_EQ(access.inMemoryCount(), 100u);
  EXPECT_TRUE(access.inMemory(0));
  EXPECT_FALSE(access.inMemory(1));
  EXPECT_TRUE(store.LoadContentOf(meshes[1]));
}

TEST(FbxPeripheral, TheFirstLoadSendsThePartlyFilledBlockToItsFile) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral store(temp.path() + "/ooc");
  qzFbxPeripheralAccess access(store);
  PatternMesh* small = patterns.mesh(10, 7);
  ASSERT_TRUE(store.UnloadContentOf(small));
  EXPECT_FALSE(std::filesystem::exists(temp.path() + "/ooc/file_0.dat"));
  ASSERT_TRUE(store.LoadContentOf(small));
  ASSERT_TRUE(access.waitUntilSaved(0));
  EXPECT_EQ(std::filesystem::file_size(temp.path() + "/ooc/file_0.dat"), kMiB);
}

TEST(FbxPeripheral, OnlyMeshesGoOutAndEachOnlyOnce) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral store(temp.path() + "/ooc");
  qzFbxPeripheralAccess access(store);
  FbxNode* node = FbxNode::Create(patterns.scene(), "node");
  EXPECT_FALSE(store.CanUnloadContentOf(node));
  EXPECT_FALSE(store.UnloadContentOf(node));
  EXPECT_FALSE(store.CanLoadContentOf(node));
  EXPECT_FALSE(store.LoadContentOf(node));
  EXPECT_EQ(access.writePosition(), 0u);
  PatternMesh* mesh = patterns.mesh(100, 3);
  ASSERT_TRUE(store.UnloadContentOf(mesh));
  EXPECT_TRUE(store.CanLoadContentOf(mesh));
  EXPECT_TRUE(store.UnloadContentOf(mesh));
  EXPECT_EQ(access.writePosition(), 100u) << "the second unload writes nothing";
}

TEST(FbxPeripheral, TheFolderIsMadeAndRemovedWithItsFiles) {
  TempFolder temp;
  PatternScene patterns;
  const std::string folder = temp.path() + "/a/b/ooc";
  {
    qzFbxPeripheral store(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    PatternMesh* mesh = patterns.mesh(5000, 1);
    ASSERT_TRUE(store.UnloadContentOf(mesh));
    ASSERT_TRUE(store.LoadContentOf(mesh));
    qzFbxPeripheralAccess(store).waitUntilSaved(0);
    store.Reset();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a reset empties the folder";
    EXPECT_FALSE(store.CanLoadContentOf(mesh));
    ASSERT_TRUE(store.UnloadContentOf(mesh)) << "and the store works on";
    ASSERT_TRUE(store.LoadContentOf(mesh));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(temp.path() + "/a/b"));
}

TEST(FbxPeripheral, AnUnwritableFolderFailsTheUnloadThatNeedsRoom) {
  TempFolder temp;
  PatternScene patterns;
  // Below a regular file no folder can be made, even by root.
  std::ofstream(temp.path() + "/file") << "x";
  qzFbxPeripheral store(temp.path() + "/file/ooc", smallBlocks(4));
  qzFbxPeripheralAccess access(store);
  const std::int64_t start = qz::qzSystemUtils::GetTimeBaseMs();
  int unloaded = 0;
  bool failed = false;
  for (std::uint32_t i = 0; i < 10 && !failed; ++i) {
    if (store.UnloadContentOf(patterns.mesh(4096, i))) {
      ++unloaded;
    } else {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(unloaded, 4) << "four blocks fit; the fifth needs one saved";
  EXPECT_LT(qz::qzSystemUtils::GetTimeBaseMs() - start, 10000);
  EXPECT_GE(access.writeFailures(), 3u);
}

TEST(FbxPeripheral, WritesAfterLoadsKeepEveryByte) {
  TempFolder temp;
  PatternScene patterns;
  qzFbxPeripheral store(temp.path() + "/ooc", smallBlocks(3));
  qzFbxPeripheralAccess access(store);
  PatternMesh* a = patterns.mesh(6000, 1);
  ASSERT_TRUE(store.UnloadContentOf(a));
  ASSERT_TRUE(store.LoadContentOf(a)); // queues block 1, partly filled
  ASSERT_TRUE(access.waitUntilSaved(1));
  PatternMesh* b = patterns.mesh(3000, 2); // lands in block 1, after A's end
  ASSERT_TRUE(store.UnloadContentOf(b));
  // Push everything out of memory.
  for (std::uint32_t seed = 3; seed < 9; ++seed) ASSERT_TRUE(store.UnloadContentOf(patterns.mesh(4096, seed)));
  ASSERT_TRUE(access.waitUntilIdle());
  EXPECT_FALSE(access.inMemory(0));
  EXPECT_FALSE(access.inMemory(1));
  EXPECT_TRUE(store.LoadContentOf(a));
  EXPECT_TRUE(store.LoadContentOf(b));
}

TEST(FbxPeripheral, MeshContentTravelsThroughTheSceneUnchanged) {
  TempFolder temp;
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "scene");
  {
    qzFbxPeripheral store(temp.path() + "/ooc", smallBlocks(2));
    scene->SetPeripheral(&store);
    std::vector<FbxMesh*> meshes;
    std::vector<int> counts;
    for (int m = 0; m < 20; ++m) {
      FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
      mesh->InitControlPoints(100 + m * 37);
      for (int i = 0; i < mesh->GetControlPointsCount(); ++i) mesh->GetControlPoints()[i] = FbxVector4(i, m, -i);
      for (int p = 0; p + 2 < mesh->GetControlPointsCount(); p += 3) {
        mesh->BeginPolygon();
        for (int k = 0; k < 3; ++k) mesh->AddPolygon(p + k);
        mesh->EndPolygon();
      }
      counts.push_back(mesh->GetPolygonCount());
      ASSERT_TRUE(mesh->ContentUnload());
      meshes.push_back(mesh);
      // The import unloads its last mesh after loads began.
      if (m == 10) {
        ASSERT_TRUE(meshes[3]->ContentLoad() && meshes[3]->ContentUnload());
      }
    }
    for (int m = 19; m >= 0; --m) {
      ASSERT_TRUE(meshes[m]->ContentLoad()) << m;
      EXPECT_EQ(meshes[m]->GetPolygonCount(), counts[m]);
      EXPECT_EQ(meshes[m]->GetControlPointAt(7)[1], m);
      ASSERT_TRUE(meshes[m]->ContentUnload());
    }
    scene->SetPeripheral(nullptr);
  }
  manager->Destroy();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

/// Makes a store in this process with too little address space left for a
/// thread's stack, fills it past its memory and destroys it, then ends the
/// process: 0 when the unload that needed room failed and the store went
/// away, 1 when that unload succeeded, 2 when no limit could be set. A wait
/// that never ends is ended by the alarm.
[[noreturn]] void StoreWithoutSaverAndExit(const std::string& folder) {
  ::alarm(20);
  PatternScene patterns;
  std::vector<PatternMesh*> meshes;
  for (std::uint32_t i = 0; i < 3; ++i) meshes.push_back(patterns.mesh(4096, i));
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // Room for the store's blocks, not for a thread's 8 MB stack.
  const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(2) << 20);
  const rlimit addressSpace{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0) std::_Exit(2);
  // The C library keeps the stacks of threads that ended (and, after a
  // fork, those of the parent's other threads) for new threads: threads
  // that wait until the end take them all, so the saver finds none.
  std::promise<void> never;
  const std::shared_future<void> end = never.get_future().share();
  try {
    for (int i = 0; i < 10000; ++i) std::thread([end] { end.wait(); }).detach();
  } catch (const std::system_error&) {
  }
  bool unloaded = true;
  {
    qzFbxPeripheral store(folder, smallBlocks(2));
    for (PatternMesh* mesh : meshes) unloaded = store.UnloadContentOf(mesh);
  }
  std::_Exit(unloaded ? 1 : 0);
}

} // namespace
#endif

TEST(FbxPeripheral, ASaverThreadThatCannotStartFailsTheUnloadThatNeedsRoom) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep address space of their own";
#else
  TempFolder temp;
  EXPECT_EXIT(StoreWithoutSaverAndExit(temp.path() + "/ooc"), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(FbxPeripheral, BlockFilesCutShortByAFullDiskAreNotCountedSaved) {
  TempFolder temp;
  PatternScene patterns;
  // Each block file stops growing after 1,000 of its 4,096 bytes.
  qztest::ScopedFileSizeLimit disk(1000);
  qzFbxPeripheral store(temp.path() + "/ooc", smallBlocks(3));
  qzFbxPeripheralAccess access(store);
  std::vector<PatternMesh*> meshes;
  ASSERT_TRUE(unloadWholeBlocks(store, patterns, 3, meshes));
  ASSERT_TRUE(store.LoadContentOf(meshes[0]));
  ASSERT_TRUE(access.waitUntilIdle());
  for (std::size_t block = 0; block < 3; ++block) EXPECT_FALSE(access.saved(block)) << block;
  EXPECT_EQ(access.writeFailures(), 3u);
  EXPECT_FALSE(store.UnloadContentOf(patterns.mesh(4096, 9))) << "no block may leave memory";
  for (PatternMesh* mesh : meshes) EXPECT_TRUE(store.LoadContentOf(mesh)) << "the blocks kept in memory are whole";
}
