/*
 * Tests a folder pool of geometry files, its filling and cleanup against databases of synthetic
 * models, and the background conversion into gzip-compressed web files. A 64-bit key of model id,
 * version and web bit names each file and determines its path. The pool must be opened, which
 * takes a lock, before files can be added; closing it writes a cache of the file list. Bytes come
 * from a build folder's pack or from a retriever, and conversions go to temporary files that are
 * registered later. Forked children stand in for a killed lock holder and for a full disk.
 */
#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/WebFileBuilder.h>
#include <LiveGenCore/ofGeometryPoolManager.h>

#include "BuildDatabase.h"
#include "ofGeometryPoolManagerAccess.h"
#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "SynthBuildFiles.h"
#include "TestRetriever.h"

#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Access = of::impl::ofGeometryPoolManagerAccess;
using of::ofGeometryPoolManager;
using livegentest::BuildDatabase;
using livegentest::SynthModel;
using qztest::LogCapture;
using tDescriptor = ofGeometryPoolManager::tSourceModelFileDescriptor;

constexpr tDescriptor kWeb = ofGeometryPoolManager::kWebBit;

// The id goes into the upper 32 bits and the version into the lower ones. The web bit is the top
// bit of the id half, so ids have to stay below 2^31. key(5000, 3) is 0x1388 shifted left by 32,
// plus 3.
tDescriptor key(std::uint32_t id, std::uint32_t version, bool web = false) {
  return (tDescriptor(id) << 32) | version | (web ? kWeb : 0);
}
tDescriptor key(const SynthModel& model, bool web = false) { return key(model.sourceModelId, model.version, web); }

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Counts in nanoseconds, so two writes within the same second can be told apart. A file that
// cannot be examined gives 0.
std::uint64_t modifiedNs(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return std::uint64_t(info.st_mtim.tv_sec) * 1000000000ull + std::uint64_t(info.st_mtim.tv_nsec);
}

std::string asString(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

/// The meshes of a web file, read back through gzip itself.
qz::qzPointer<qz::qzNode> loadWebFile(const std::string& path, const std::string& scratchFolder) {
  qz::qzPointer<qz::qzNode> root;
  const std::string plain = scratchFolder + "/plain.ofgeom";
  // gzip tests the whole file before unpacking it, so a truncated or damaged web file gives a null
  // root. The paths stand in single quotes because some pool folders have spaces in their names.
  if (std::system(("gzip -t '" + path + "' && gzip -dc '" + path + "' > '" + plain + "'").c_str()) != 0) return root;
  std::ifstream file(plain, std::ios::binary);
  qz::qzIoDeviceStdStreamProxy device(&file, nullptr);
  // The result is not looked at here: after a failed load root is still null, and expectSameMeshes
  // stops on that.
  of::GeometryFormatDriver().load(device, nullptr, root);
  return root;
}

/// The web file holds the meshes of the model's scene, vertex for vertex.
void expectSameMeshes(const qz::qzPointer<qz::qzNode>& root, const SynthModel& model) {
  // A failed ASSERT leaves only this helper, not the test that called it; it is enough to keep the
  // lines below from using a null root.
  ASSERT_TRUE(root.get());
  ASSERT_EQ(root->getNbChildren(), 1);
  auto* group = static_cast<qz::qzNode*>(root->getChild(0));
  EXPECT_EQ(group->GetName(), std::to_string(model.buildId));
  const qz::qzPointer<qz::qzNode> scene = livegentest::synthScene(model);
  ASSERT_EQ(group->getNbChildren(), scene->getNbChildren());
  for (int m = 0; m < scene->getNbChildren(); ++m) {
    const auto* want = static_cast<qz::qzTriMesh*>(scene->getChild(m));
    const auto* got = static_cast<qz::qzTriMesh*>(group->getChild(m));
    // Meshes are numbered from 1 in the order of the scene, and the format keeps only the number
    // and an underscore.
    EXPECT_EQ(got->GetName(), std::to_string(m + 1) + "_");
    // The sizes have to agree before the memcmp, which reads as many bytes from both buffers as
    // the expected one has.
    ASSERT_EQ(got->getVertexBuffer()->GetChannelQuantityByte(), want->getVertexBuffer()->GetChannelQuantityByte());
    EXPECT_EQ(std::memcmp(got->getVertexBuffer()->getDataByte(), want->getVertexBuffer()->getDataByte(),
                          std::size_t(want->getVertexBuffer()->GetChannelQuantityByte())),
              0);
    EXPECT_EQ(got->getIndexBuffer()->GetIndexQuantity(), want->getIndexBuffer()->GetIndexQuantity());
  }
}

/// A pool folder, a build database of synthetic source models and a build
/// folder holding their "high" pack.
struct PoolFixture {
  // The list is moved into the member models, and the database script is then made from that
  // member, not from the emptied parameter. This works only because models is declared before db,
  // since members are initialised in the order of their declaration.
  explicit PoolFixture(std::vector<SynthModel> list, const std::string& name = "livegenpool")
      : models(std::move(list)), db(livegentest::sourceModelsSql(models), name) {
    fs::create_directories(buildFolder());
  }
  // Not created here: openFolder makes the missing folders, parents included.
  std::string poolFolder() const { return root.path() + "/sourcemodels/7-0~abc"; }
  std::string buildFolder() const { return root.path() + "/builds/b1"; }
  const std::string& dbName() const { return db.parameters().mDbName; }

  // Declared first, so it is built before the other members and destroyed after them.
  livegentest::Registry registry;
  std::vector<SynthModel> models;
  qztest::ScopedTempDir root;
  BuildDatabase db;
  qz::pg::qzPostgreConnectionPool connections{"pooltest"};
  // Tests set this before a call; the call then returns false with an empty error text, which
  // tells a cancelled run from a failed one.
  bool cancel = false;
  std::string error;
};

} // namespace

TEST(GeometryPool, NewFolderIsLaidOutAndItsCacheKeptWhileValid) {
  qztest::ScopedTempDir folder;
  const std::string pool = folder.path() + "/pool";
  ofGeometryPoolManager manager(pool);
  // There is no folder yet, hence no cache that could be valid.
  EXPECT_FALSE(manager.isCacheValid());
  ASSERT_TRUE(manager.openFolder());
  EXPECT_TRUE(manager.getFileList().empty());
  EXPECT_TRUE(fs::exists(pool + "/data.lock"));
  std::size_t subFolders = 0;
  for (const auto& entry : fs::directory_iterator(pool + "/data")) subFolders += entry.is_directory() ? 1 : 0;
  // The sub folder is the id modulo 2048, so all the folders a file can need exist as soon as the
  // pool is open. Id 5000 goes to 5000 - 2 * 2048 = 904.
  EXPECT_EQ(subFolders, 2048u);
  manager.closeFolder();
  EXPECT_FALSE(fs::exists(pool + "/data.lock"));
  // The cache is a 4-byte version 2 and an 8-byte count, 12 bytes for an empty pool.
  EXPECT_EQ(readFile(pool + "/data.cache"), std::string("\2\0\0\0", 4) + std::string(8, '\0'));
  EXPECT_TRUE(manager.isCacheValid());

  // Unchanged: the cache is loaded and not written again.
  const std::uint64_t written = modifiedNs(pool + "/data.cache");
  ASSERT_TRUE(manager.openFolder());
  manager.closeFolder();
  // An equal time stamp shows that closing an unchanged pool leaves the cache file alone.
  EXPECT_EQ(modifiedNs(pool + "/data.cache"), written);

  // A file added by hand, within the same second, makes the cache outdated.
  writeFile(pool + "/data/17/17_1.qub", "q");
  EXPECT_FALSE(manager.isCacheValid());
  // The outdated cache is dropped and the folders are scanned, which finds the file that was never
  // added through the manager.
  ASSERT_TRUE(manager.openFolder());
  EXPECT_EQ(manager.getFileList(), std::set<tDescriptor>{key(17, 1)});
  EXPECT_EQ(ofGeometryPoolManager::ComputeRelativeFilePath(key(5000, 3)), "/data/904/5000_3.qub");
  // The relative path starts with a slash of its own, which explains the double slash. For a web
  // key, .ofgeom.web takes the place of .qub.
  EXPECT_EQ(manager.ComputeAbsoluteFilePath(key(5000, 3, true)), pool + "//data/904/5000_3.ofgeom.web");
}

TEST(GeometryPool, ScanKeepsWellNamedFilesOfTheirSubFolder) {
  qztest::ScopedTempDir folder;
  const std::string pool = folder.path() + "/pool";
  {
    // Opened and closed once only to lay out the folders. The files written below then make its
    // cache outdated, so the next open has to scan.
    ofGeometryPoolManager manager(pool);
    ASSERT_TRUE(manager.openFolder());
  }
  // Refused are a file in the wrong sub folder, a name without a decimal id, version 0, a third
  // number, an unknown ending and id 0. 2147488648 is 2^31 + 5000: it belongs to folder 904 by the
  // modulo, but does not fit in 31 bits.
  const char* const names[] = {"903/5000_3.qub",    "904/abc_3.qub",     "904/5000_0.qub",  "904/5000_3_1.qub",
                               "904/0x1388_3.qub",  "904/5000_4.ofgeom.web", "904/5000_5.obj", "904/x.tmp",
                               "904/5000_3.qub.tmp", "904/2147488648_3.qub", "904/sub/__5000__6.qub", "0/0_1.qub"};
  for (const char* name : names) {
    // One of the names lies a level deeper, in 904/sub, so its parent folder has to be made first.
    fs::create_directories(fs::path(pool + "/data/" + name).parent_path());
    writeFile(pool + "/data/" + name, "x");
  }
  ofGeometryPoolManager manager(pool);
  LogCapture log;
  ASSERT_TRUE(manager.openFolder());
  // The file in the nested folder counts, and so does its name with repeated underscores, which
  // still reads as id 5000 and version 6.
  EXPECT_EQ(manager.getFileList(), (std::set<tDescriptor>{key(5000, 3), key(5000, 6), key(5000, 4, true)}));
  EXPECT_TRUE(log.has(qz::WARNING, "", "ofGeometryPoolManager remove temporary file x.tmp in folder 904"));
  EXPECT_FALSE(fs::exists(pool + "/data/904/x.tmp"));
  // A temporary file named after a pool file stays on disk, unlike x.tmp, but is not listed.
  EXPECT_TRUE(fs::exists(pool + "/data/904/5000_3.qub.tmp"));
}

TEST(GeometryPool, OneHolderAtATimeAndAnEndedHolderIsTakenOver) {
  qztest::ScopedTempDir folder;
  const std::string pool = folder.path() + "/pool";
  // The pipe tells the parent when the child holds the pool. Without it the parent could try first
  // and win the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ofGeometryPoolManager holder(pool);
    const char opened = holder.openFolder() ? 'y' : 'n';
    (void)!::write(ready[1], &opened, 1);
    ::pause();
    ::_exit(0);
  }
  char opened = 0;
  // Blocks until the child has reported, so the lock is settled before the second manager tries.
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ASSERT_EQ(opened, 'y');
  ofGeometryPoolManager second(pool);
  {
    LogCapture log;
    EXPECT_FALSE(second.openFolder());
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to take ofGeometryPoolManager lock " + pool));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // SIGKILL runs no destructor, so the lock file is left behind. That the pool opens all the same
  // shows that the file's mere presence does not lock it.
  EXPECT_TRUE(fs::exists(pool + "/data.lock"));
  ASSERT_TRUE(second.openFolder());
  // In one process too, a second manager is a second holder.
  ofGeometryPoolManager third(pool);
  LogCapture quiet;
  // The lock therefore cannot belong to the process alone: a second manager is turned away while
  // the other one is open.
  EXPECT_FALSE(third.openFolder());
}

TEST(GeometryPool, AddingBytesFailsCleanly) {
  qztest::ScopedTempDir folder;
  const std::string pool = folder.path() + "/pool";
  ofGeometryPoolManager manager(pool);
  std::string error;
  EXPECT_FALSE(Access::addBytes(manager, key(5000, 3), "q", error));
  EXPECT_EQ(error, "Pool is not open");
  ASSERT_TRUE(manager.openFolder());
  EXPECT_FALSE(Access::addBytes(manager, key(0, 3), "q", error));
  EXPECT_EQ(error, "invalid persistent id");

  // A folder where the file should go: the rename fails, the temporary file goes.
  fs::create_directory(pool + "/data/904/5000_3.qub");
  // With something inside, the folder cannot be mistaken for an empty one and replaced by the
  // renamed file.
  fs::create_directory(pool + "/data/904/5000_3.qub/keep");
  error.clear();
  EXPECT_FALSE(Access::addBytes(manager, key(5000, 3), "q", error));
  EXPECT_NE(error.find("MoveFileExW error "), std::string::npos) << error;
  EXPECT_NE(error.find(" fail to rename file " + pool + "//data/904/5000_3.qub.tmp to "), std::string::npos);
  EXPECT_FALSE(fs::exists(pool + "/data/904/5000_3.qub.tmp"));
  // Neither the refused keys nor the failed rename may leave an entry in the list.
  EXPECT_TRUE(manager.getFileList().empty());

  // 5001 modulo 2048 is 905, so without this folder the temporary file cannot even be opened.
  fs::remove_all(pool + "/data/905");
  EXPECT_FALSE(Access::addBytes(manager, key(5001, 1), "q", error));
  EXPECT_EQ(error, "Fail to open file " + pool + "//data/905/5001_1.qub.tmp");

  // The failures above have not spoiled the manager: the next valid file is written and listed.
  ASSERT_TRUE(Access::addBytes(manager, key(5002, 1), "qub bytes", error));
  EXPECT_EQ(readFile(pool + "/data/906/5002_1.qub"), "qub bytes");
  EXPECT_EQ(manager.getFileList(), std::set<tDescriptor>{key(5002, 1)});
}

TEST(GeometryPool, AMissingDataFolderLeavesThePoolClosed) {
  qztest::ScopedTempDir folder;
  const std::string pool = folder.path() + "/pool";
  fs::create_directories(pool);
  // A plain file takes the name of the data folder, so the sub folders cannot be made.
  writeFile(pool + "/data", "not a folder");
  ofGeometryPoolManager manager(pool);
  LogCapture log;
  EXPECT_FALSE(manager.openFolder());
  EXPECT_FALSE(manager.isOpen());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to create ofGeometryPoolManager sub data folder " + pool));
  // A failed open has to give its lock file back, or the pool would look as if it were in use.
  EXPECT_FALSE(fs::exists(pool + "/data.lock"));
  // Closing a pool that never opened writes no cache; an empty list stored here could pass for the
  // real content later.
  manager.closeFolder();
  EXPECT_FALSE(fs::exists(pool + "/data.cache"));
}

TEST(GeometryPool, FileListCacheOfEveryLengthIsRefusedUnlessWhole) {
  qztest::ScopedTempDir folder;
  const std::string pool = folder.path() + "/pool";
  {
    ofGeometryPoolManager manager(pool);
    ASSERT_TRUE(manager.openFolder());
    std::string error;
    ASSERT_TRUE(Access::addBytes(manager, key(5002, 1), "a", error));
    ASSERT_TRUE(Access::addBytes(manager, key(6000, 2), "b", error));
  }
  const std::string good = readFile(pool + "/data.cache");
  // 4 bytes of version, 8 of count and two 8-byte keys.
  ASSERT_EQ(good.size(), 12u + 16);
  // Runs up to and including the full length of 28, so the last round loads the intact cache and
  // the others have to fall back to a scan.
  for (std::size_t length = 0; length <= good.size(); ++length) {
    writeFile(pool + "/data.cache", good.substr(0, length));
    ofGeometryPoolManager manager(pool);
    ASSERT_TRUE(manager.openFolder()) << length;
    // Whole or not, the list is right: a refused cache means a rescan.
    EXPECT_EQ(manager.getFileList(), (std::set<tDescriptor>{key(5002, 1), key(6000, 2)})) << length;
  }
  std::string huge = good;
  // Byte 11 is the top byte of the little-endian count. At 8 bytes a key, the list would need more
  // than 2^63 bytes, which no check that multiplies in signed 64 bits could hold.
  huge[11] = 0x10; // a count of 2^60
  writeFile(pool + "/data.cache", huge);
  ofGeometryPoolManager manager(pool);
  ASSERT_TRUE(manager.openFolder());
  EXPECT_EQ(manager.getFileList().size(), 2u);
}

TEST(GeometryPool, BuildFolderFillsThePoolWithWebFiles) {
  PoolFixture f(livegentest::synthModels(6));
  // A small file limit spreads the blocks over several pack files.
  std::map<std::uint32_t, std::vector<char>> packed;
  ASSERT_TRUE(livegentest::writeHighPack(f.buildFolder(), f.models, 20000, &packed));
  ASSERT_TRUE(fs::exists(f.buildFolder() + "/high_1.bin"));
  ofGeometryPoolManager manager(f.poolFolder());
  // The pool is not open yet, so the call has to fail before it touches the pack.
  EXPECT_FALSE(manager.retrieveBuildFilesFromBuildFolder(f.connections, f.db.parameters(), f.dbName(), false,
                                                         f.buildFolder(), false, f.error, f.cancel));
  ASSERT_TRUE(manager.openFolder());
  // The first true asks for web files, the second lets the pack be erased once its blocks are in
  // the pool.
  ASSERT_TRUE(manager.retrieveBuildFilesFromBuildFolder(f.connections, f.db.parameters(), f.dbName(), true,
                                                        f.buildFolder(), true, f.error, f.cancel))
      << f.error;
  EXPECT_FALSE(fs::exists(f.buildFolder() + "/high_0.bin"));
  EXPECT_FALSE(fs::exists(f.buildFolder() + "/high_1.bin"));
  // Six models give six .qub files and six web files.
  EXPECT_EQ(manager.getFileList().size(), 12u);
  for (const SynthModel& model : f.models) {
    SCOPED_TRACE(model.buildId);
    EXPECT_TRUE(readFile(manager.ComputeAbsoluteFilePath(key(model))) == asString(packed[model.buildId]));
    const std::string web = manager.ComputeAbsoluteFilePath(key(model, true));
    // A finished conversion is renamed to its final name, so no temporary file may remain.
    EXPECT_FALSE(fs::exists(web + ".tmp"));
    expectSameMeshes(loadWebFile(web, f.root.path()), model);
  }
  // Complete already, yet a build folder without its pack is refused.
  f.error.clear();
  EXPECT_FALSE(manager.retrieveBuildFilesFromBuildFolder(f.connections, f.db.parameters(), f.dbName(), false,
                                                         f.buildFolder(), false, f.error, f.cancel));
  EXPECT_EQ(f.error, "Fail to open build pack " + f.buildFolder());
  // Closing and opening again shows that the list survives on disk, web files included.
  manager.closeFolder();
  ASSERT_TRUE(manager.openFolder());
  EXPECT_EQ(manager.getFileList().size(), 12u);
}

TEST(GeometryPool, BuildFolderErrorsNameWhatFailed) {
  std::vector<SynthModel> models = livegentest::synthModels(3);
  {
    PoolFixture f(models);
    // Block 2 is missing from the pack.
    ASSERT_TRUE(livegentest::writeHighPack(f.buildFolder(), {models[0], models[2]}));
    ofGeometryPoolManager manager(f.poolFolder());
    ASSERT_TRUE(manager.openFolder());
    LogCapture quiet;
    EXPECT_FALSE(manager.retrieveBuildFilesFromBuildFolder(f.connections, f.db.parameters(), f.dbName(), false,
                                                           f.buildFolder(), false, f.error, f.cancel));
    EXPECT_EQ(f.error, "Fail to get geometry data of source_model_build_id 2");
    // The same pack is still incomplete, so the empty error text below shows that cancelling comes
    // before the missing block is reported.
    f.cancel = true;
    f.error.clear();
    EXPECT_FALSE(manager.retrieveBuildFilesFromBuildFolder(f.connections, f.db.parameters(), f.dbName(), false,
                                                           f.buildFolder(), false, f.error, f.cancel));
    EXPECT_EQ(f.error, "");
  }
  // A negative int4 id would name a web file; 0 names no model.
  for (std::uint32_t bad : {0u, 0x80000000u + 5000}) {
    // 0x80000000 + 5000 is a negative number in a 4-byte database column. Shifted into the key,
    // its top bit would land on the web bit.
    models[1].sourceModelId = bad;
    PoolFixture f(models);
    ASSERT_TRUE(livegentest::writeHighPack(f.buildFolder(), models));
    ofGeometryPoolManager manager(f.poolFolder());
    ASSERT_TRUE(manager.openFolder());
    LogCapture log;
    EXPECT_FALSE(manager.retrieveBuildFilesFromBuildFolder(f.connections, f.db.parameters(), f.dbName(), false,
                                                           f.buildFolder(), false, f.error, f.cancel));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Invalid source_model_id "));
    // One bad id stops the run before files of the two valid models enter the pool.
    EXPECT_TRUE(manager.getFileList().empty());
  }
}

TEST(GeometryPool, RetrieverPrefetchAndItsFallback) {
  struct Case {
    const char* name;
    livegentest::TestRetriever::Prefetch prefetch;
    int failuresOfLast; // single fetches of the last model that fail before one works
    const char* error;  // empty: success
    std::size_t singleFetches;
  };
  using P = livegentest::TestRetriever::Prefetch;
  // The last column follows from four models. A dropped file costs one single fetch, stopping
  // after one leaves three, and one failure before a success makes two. Two failures also make two
  // fetches, but then the run gives up.
  const Case cases[] = {
      {"whole", P::Whole, 0, "", 0},
      {"reversed", P::Reverse, 0, "", 0},
      {"one dropped", P::DropLast, 0, "", 1},
      {"one added", P::AddUnrequested, 0, "", 0},
      // As many deliveries as requests, yet one file never came.
      {"one twice, one dropped", P::RepeatFirstDropLast, 0, "", 1},
      {"stopped after one", P::FailAfterFirst, 0, "", 3},
      {"one retry", P::DropLast, 1, "", 2},
      {"two attempts failed", P::DropLast, 2, "Fail to retrieve file one by one (two attempts failed)", 2},
  };
  PoolFixture f(livegentest::synthModels(4));
  livegentest::TestRetriever files;
  for (const SynthModel& model : f.models) files.files[model.buildId] = livegentest::synthQub(model);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so the call counts and the list of single fetches start from
    // zero.
    livegentest::TestRetriever retriever = files;
    retriever.prefetch = c.prefetch;
    // Build id 4 belongs to the last model, the one that the DropLast cases leave out.
    retriever.failures[4] = c.failuresOfLast;
    f.error.clear();
    // Each case gets a pool folder of its own; files left by an earlier case would count as
    // present and not be fetched.
    ofGeometryPoolManager manager(f.poolFolder() + "/" + c.name);
    ASSERT_TRUE(manager.openFolder());
    LogCapture log;
    const bool ok = manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), false,
                                                                retriever, f.error, f.cancel);
    EXPECT_EQ(ok, *c.error == 0);
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(retriever.prefetchCalls, 1);
    // Only what is missing is fetched again, not the whole list.
    EXPECT_EQ(retriever.singleFetches.size(), c.singleFetches);
    if (c.singleFetches > 0) {
      EXPECT_TRUE(log.has(qz::WARNING, "", "Got prefetch error, try to retrieve files one by one"));
    }
    if (c.singleFetches > 0 && ok) {
      EXPECT_TRUE(log.has(qz::DEBUG, "geom", "retrieve geometry of " + f.dbName() + " one by one in "));
    }
    if (!ok) continue;
    // The file that was delivered without being requested does not reach the pool.
    ASSERT_EQ(manager.getFileList().size(), 4u);
    for (const SynthModel& model : f.models)
      EXPECT_TRUE(readFile(manager.ComputeAbsoluteFilePath(key(model))) == asString(retriever.files[model.buildId]));
  }
  // A file delivered twice is converted once: a second job would write the
  // same temporary file and find it gone when registered.
  livegentest::TestRetriever retriever = files;
  retriever.prefetch = P::RepeatFirstDropLast;
  ofGeometryPoolManager manager(f.poolFolder() + "/web");
  ASSERT_TRUE(manager.openFolder());
  LogCapture quiet;
  f.error.clear();
  ASSERT_TRUE(manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), true,
                                                          retriever, f.error, f.cancel))
      << f.error;
  // Four .qub files and four web files: the repeated delivery added nothing, and the dropped file
  // was fetched singly and converted too.
  ASSERT_EQ(manager.getFileList().size(), 8u);
  for (const SynthModel& model : f.models)
    expectSameMeshes(loadWebFile(manager.ComputeAbsoluteFilePath(key(model, true)), f.root.path()), model);
}

TEST(GeometryPool, RetrieverFailuresAndCancellation) {
  PoolFixture f(livegentest::synthModels(3));
  livegentest::TestRetriever retriever;
  for (const SynthModel& model : f.models) retriever.files[model.buildId] = livegentest::synthQub(model);
  ofGeometryPoolManager manager(f.poolFolder());
  EXPECT_FALSE(manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), false,
                                                           retriever, f.error, f.cancel));
  EXPECT_EQ(f.error, "Geometry pool is not initialized");
  ASSERT_TRUE(manager.openFolder());
  LogCapture quiet;
  retriever.prefetch = livegentest::TestRetriever::Prefetch::Unsupported;
  retriever.failure = ofLoader::GeometricDataRetrieverInterface::GDR_NoData;
  // One failure is enough here. The earlier test got past a single failure by trying again, but
  // GDR_NoData ends the run without a second attempt, so the text does not mention two.
  retriever.failures[1] = 1;
  EXPECT_FALSE(manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), false,
                                                           retriever, f.error, f.cancel));
  EXPECT_EQ(f.error, "Fail to retrieve file one by one");
  EXPECT_TRUE(quiet.has(qz::WARNING, "", "Error during geometric data prefetch"));
  EXPECT_TRUE(quiet.has(qz::DEBUG, "ofgeom", "Fail to retrieve source model id 5001 version 2 no data"));
  f.cancel = true;
  EXPECT_FALSE(manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), false,
                                                           retriever, f.error, f.cancel));
  // The error text was not cleared before this call, so the call itself must have emptied the
  // previous message.
  EXPECT_EQ(f.error, "");
  // Once everything is in the pool nothing is fetched.
  f.cancel = false;
  retriever.prefetch = livegentest::TestRetriever::Prefetch::Whole;
  ASSERT_TRUE(manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), true,
                                                          retriever, f.error, f.cancel));
  // Remembered so that the second run can be compared with it: with all six files present it must
  // not ask the retriever.
  const int calls = retriever.prefetchCalls;
  ASSERT_TRUE(manager.retrieveBuildFilesFromDataRetriever(f.connections, f.db.parameters(), f.dbName(), true,
                                                          retriever, f.error, f.cancel));
  EXPECT_EQ(retriever.prefetchCalls, calls);
  EXPECT_EQ(manager.getFileList().size(), 6u);
}

TEST(GeometryPool, CleanupKeepsSharedFilesAndReportsIncompleteBuilds) {
  const std::vector<SynthModel> all = livegentest::synthModels(7);
  // The builds overlap in models 3 and 4, so a cleanup may delete those only when neither build
  // lists them. Model 7 belongs to build c alone and never gets a file.
  const std::vector<SynthModel> first(all.begin(), all.begin() + 4);  // models 1-4
  const std::vector<SynthModel> second(all.begin() + 2, all.begin() + 6); // models 3-6, 3 and 4 shared
  PoolFixture a(first, "livegenclean_a");
  BuildDatabase b(livegentest::sourceModelsSql(second), "livegenclean_b");
  BuildDatabase c(livegentest::sourceModelsSql({all[6]}), "livegenclean_c");
  ofGeometryPoolManager manager(a.poolFolder());
  ASSERT_TRUE(manager.openFolder());
  std::string error;
  for (const SynthModel& model : std::vector<SynthModel>(all.begin(), all.begin() + 6))
    ASSERT_TRUE(Access::addBytes(manager, key(model), "q", error));
  // No build lists this id, so the first cleanup has to remove its file.
  ASSERT_TRUE(Access::addBytes(manager, key(9999, 1), "q", error));
  ASSERT_TRUE(Access::addBytes(manager, key(all[0], true), "w", error));

  // Starts with an entry that must be gone afterwards: the cleanup replaces the list instead of
  // adding to it.
  ofGeometryPoolManager::tBuildList incomplete = {{"stale", false}};
  // The flag beside each name says whether the build uses web files. Build a has one for model 1
  // but none for models 2 to 4, so it is reported, while build b needs only .qub files and is
  // complete.
  ASSERT_TRUE(manager.runPoolCleanup(a.connections, a.db.parameters(),
                                     {{a.dbName(), true}, {b.parameters().mDbName, false}}, incomplete, a.cancel));
  // Build a has web files, of which only model 1's exists.
  ASSERT_EQ(incomplete.size(), 1u);
  EXPECT_EQ(incomplete[0].first, a.dbName());
  std::set<tDescriptor> kept;
  for (const SynthModel& model : std::vector<SynthModel>(all.begin(), all.begin() + 6)) kept.insert(key(model));
  kept.insert(key(all[0], true));
  EXPECT_EQ(manager.getFileList(), kept);
  EXPECT_FALSE(fs::exists(manager.ComputeAbsoluteFilePath(key(9999, 1))));

  // Build b is no longer listed and build a no longer uses web files, so models 5 and 6 and the
  // web file of model 1 go. The four .qub files of build a stay. Build c is reported because model
  // 7 has no file.
  ASSERT_TRUE(manager.runPoolCleanup(a.connections, a.db.parameters(),
                                     {{a.dbName(), false}, {c.parameters().mDbName, false}}, incomplete, a.cancel));
  ASSERT_EQ(incomplete.size(), 1u);
  EXPECT_EQ(incomplete[0].first, c.parameters().mDbName);
  EXPECT_EQ(manager.getFileList().size(), 4u);
  EXPECT_FALSE(fs::exists(manager.ComputeAbsoluteFilePath(key(all[5]))));
  // Model 3 was shared with build b and stays because build a still lists it.
  EXPECT_TRUE(fs::exists(manager.ComputeAbsoluteFilePath(key(all[2]))));
  // A list that cannot be read fails the cleanup and deletes nothing.
  EXPECT_FALSE(manager.runPoolCleanup(a.connections, a.db.parameters(), {{"nosuchbuild", false}}, incomplete,
                                      a.cancel));
  // The list of models to keep has to be complete before anything is deleted; treating an
  // unreadable build as empty would clear the pool.
  EXPECT_EQ(manager.getFileList().size(), 4u);
}

TEST(WebFileBuilder, WorkerCountLeavesAProcessor) {
  struct Case {
    int ideal, requested, workers;
  };
  // The result is the smaller of requested and ideal - 1, but at least 1. With 8 processors, 12
  // requested gives 7 and 6 stays 6. One processor or a request of 0 still gives one worker.
  for (const Case& c : {Case{2, 6, 1}, Case{8, 6, 6}, Case{8, 12, 7}, Case{1, 4, 1}, Case{16, 0, 1}})
    EXPECT_EQ(of::WebFileBuilder::WorkerCount(c.ideal, c.requested), c.workers) << c.ideal << " " << c.requested;
}

TEST(WebFileBuilder, JobsRunNewestFirstAndBeyondTheBudgetFromThePoolFile) {
  livegentest::Registry registry;
  qztest::ScopedTempDir folder;
  ofGeometryPoolManager manager(folder.path() + "/pool");
  ASSERT_TRUE(manager.openFolder());
  const std::vector<SynthModel> models = livegentest::synthModels(4);
  std::string error;
  // The .qub files must be in the pool first, because with the tiny budget below the worker reads
  // them from there.
  for (const SynthModel& model : models)
    ASSERT_TRUE(Access::addBytes(manager, key(model), asString(livegentest::synthQub(model)), error));
  {
    of::WebFileBuilder idle(1 << 20, 1, manager);
    // The preset entry shows that taking results replaces the list, even when no job was ever
    // added.
    of::WebFileBuilder::tResults results = {{1, "x"}};
    EXPECT_TRUE(idle.waitForIdleAndTakeResults(results));
    EXPECT_TRUE(results.empty());
  }
  // A budget of one byte holds no job's bytes: every job reads the pool file.
  // The first model's file is a named pipe: the worker takes that job alone
  // and waits at the pipe while the other three are queued, so it must take
  // them newest first.
  const std::string firstFile = manager.ComputeAbsoluteFilePath(key(models[0]));
  // mkfifo fails on an existing path, so the regular file has to go first.
  ASSERT_TRUE(fs::remove(firstFile));
  ASSERT_EQ(::mkfifo(firstFile.c_str(), 0600), 0) << std::strerror(errno);
  // With a single worker the order of the results is the order in which the jobs were taken.
  of::WebFileBuilder builder(1, 1, manager);
  ASSERT_EQ(builder.getWorkerCount(), 1);
  std::vector<std::vector<char>> qubs;
  for (const SynthModel& model : models) qubs.push_back(livegentest::synthQub(model));
  ASSERT_TRUE(builder.addJob(key(models[0]), qubs[0].data(), qubs[0].size()));
  // A writer may open without waiting only once the worker has opened the
  // reading end.
  int pipe = -1;
  // Opening the writing end without blocking fails until a reader is there. At a millisecond a
  // try, the loop gives the worker about half a minute before the test fails.
  for (int tries = 0; pipe < 0 && tries < 30000; ++tries) {
    pipe = ::open(firstFile.c_str(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(pipe, 0) << "the worker never opened " << firstFile;
  ::fcntl(pipe, F_SETFL, 0);
  for (std::size_t m = 1; m < models.size(); ++m)
    ASSERT_TRUE(builder.addJob(key(models[m]), qubs[m].data(), qubs[m].size()));
  // Lets the worker go on: it gets its bytes through the pipe, and the close that follows marks
  // their end. Doing this before the other jobs are queued would make the order depend on timing.
  EXPECT_EQ(::write(pipe, qubs[0].data(), qubs[0].size()), ssize_t(qubs[0].size()));
  ::close(pipe);
  of::WebFileBuilder::tResults results;
  ASSERT_TRUE(builder.waitForIdleAndTakeResults(results));
  std::vector<std::uint32_t> order;
  for (const auto& result : results) {
    // Drops the web bit from the upper half of the key and takes off 5000, which leaves the model
    // number, counted from 1.
    order.push_back((std::uint32_t(result.first >> 32) & 0x7FFFFFFF) - 5000);
    // A result names the temporary file; the final name is not used before the result is
    // registered.
    EXPECT_EQ(result.second, manager.ComputeAbsoluteFilePath(result.first) + ".tmp");
    expectSameMeshes(loadWebFile(result.second, folder.path()), models[order.back() - 1]);
  }
  // Job 1 was already running when the others came, and of those the newest is taken first.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 4, 3, 2}));
  ASSERT_TRUE(Access::registerResults(manager, builder));
}

TEST(WebFileBuilder, AFailedJobStopsTheBuilderAndLeavesNoFile) {
  livegentest::Registry registry;
  qztest::ScopedTempDir folder;
  ofGeometryPoolManager manager(folder.path() + "/pool");
  ASSERT_TRUE(manager.openFolder());
  of::WebFileBuilder builder(1 << 20, 1, manager);
  LogCapture log;
  // No bytes come with the job and no such file is in the pool, so the worker fails when it opens
  // the path.
  ASSERT_TRUE(builder.addJob(key(5000, 3), nullptr, 0));
  of::WebFileBuilder::tResults results;
  // Waiting first matters: only after this is the failure certain to have happened, so the
  // refusals below do not depend on timing.
  EXPECT_FALSE(builder.waitForIdleAndTakeResults(results));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open " + folder.path() + "/pool//data/904/5000_3.qub"));
  // One failed job closes the builder to new ones, and registering its results fails as well.
  EXPECT_FALSE(builder.addJob(key(5001, 3), nullptr, 0));
  EXPECT_FALSE(Access::registerResults(manager, builder));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "web data conversion error"));

  // Bytes that are no container: the temporary file goes with the job.
  of::WebFileBuilder second(1 << 20, 1, manager);
  // These 15 bytes fit the budget and are used from memory. The pool has no file for this key, yet
  // the log shows a parse error and not a failed open.
  ASSERT_TRUE(second.addJob(key(5002, 3), "not a container", 15));
  EXPECT_FALSE(second.waitForIdleAndTakeResults(results));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "ConverQubToOfGeom fail to parse input stream"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to convert qub to ofgeom.web /data/906/5002_3.ofgeom.web"));
  EXPECT_FALSE(fs::exists(folder.path() + "/pool/data/906/5002_3.ofgeom.web.tmp"));
}

TEST(WebFileBuilder, AWebFileThatCannotBeWrittenWholeIsNoResult) {
  livegentest::Registry registry;
  qztest::ScopedTempDir folder;
  ofGeometryPoolManager manager(folder.path() + "/pool");
  ASSERT_TRUE(manager.openFolder());
  const SynthModel model{3, 5003, 1, 2};
  const std::vector<char> qub = livegentest::synthQub(model);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The builder is made in the child because fork copies only the calling thread: a worker started
  // in the parent would not exist here.
  if (child == 0) {
    // A size limit far below the web file stands for a full disk; the
    // stream buffers the bytes, so only its closing can tell.
    ::signal(SIGXFSZ, SIG_IGN);
    // The pool is already open, so the 64 bytes hold back only what the child writes from here on.
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    of::WebFileBuilder builder(1 << 20, 1, manager);
    of::WebFileBuilder::tResults results;
    const bool added = builder.addJob(key(model), qub.data(), qub.size());
    const bool taken = builder.waitForIdleAndTakeResults(results);
    // Looks for the temporary file, which has to go when the job fails, or a truncated web file
    // would stay in the pool folder.
    const bool left = fs::exists(manager.ComputeAbsoluteFilePath(key(model, true)) + ".tmp");
    ::_exit(added && !taken && results.empty() && !left ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 0 needs all of it: the job accepted, the wait reporting failure, no results and no
  // temporary file.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
