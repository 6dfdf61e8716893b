#include <LumerisPlugin/LocalBuildsCache.h>

#include "FileEventSpy.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;
// Build ids as the hub writes them: braced UUIDs.
using kv::LocalBuildsCache;

constexpr std::uint64_t kMB = 1 << 20;
const char* const kUuidA = "{0b9e3c5e-7d51-4c1a-9a5f-2f4c8a1e6b01}";
const char* const kUuidB = "{1c0f4d6f-8e62-4d2b-8b60-3a5d9b2f7c02}";
const char* const kUuidC = "{2d105e70-9f73-4e3c-9c71-4b6eac308d03}";

const char* const kFiles[7] = {"lowDef.qub",         "visiblers.vis.compressed", "AABBAndIdsTable.bin",
                               "XFormsTable.bin",    "SourceModelsTable.bin",    "MaterialsTable.bin",
                               "InstanceIdTable.bin.compressed"};

std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

/// The n-th of a series of build ids.
std::string uuid(int series, int n) {
  char id[64];
  std::snprintf(id, sizeof id, "{%08x-0000-4000-8000-%012x}", unsigned(series), unsigned(n));
  return id;
}

/// Runs `body` in a child process, which ends with its answer as exit code
/// (0 for true) without running the test program's exit handlers.
pid_t inChild(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body() ? 0 : 1);
  return child;
}

/// The child's exit code, or 128 + its signal.
int waitFor(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// A build as the description file lists it and its folder holds it.
struct Build {
  std::string id;
  std::int64_t lastUse;
  std::uint64_t sizes[7];
  std::uint32_t format = 0;
};

Build build(const std::string& id, std::int64_t lastUse, std::uint64_t total) {
  // The low-definition model carries the bulk; the others a few bytes each.
  return {id, lastUse, {total - 60, 10, 10, 10, 10, 10, 10}};
}

class BuildsCacheFolder : public ::testing::Test {
protected:
  std::string root() const { return mDir.path().toStdString() + "/netdata"; }
  std::string file() const { return root() + "/zeriraroLocalCache.dat"; }
  void SetUp() override { fs::create_directories(root()); }

  /// The build's folder with its seven files at their sizes (sparse); a
  /// size of 0 leaves the file out.
  void makeFolder(const Build& b) const {
    const std::string folder = root() + "/" + b.id;
    fs::create_directories(folder);
    for (int i = 0; i < 7; ++i) {
      if (b.sizes[i] == 0) continue;
      writeAll(folder + "/" + kFiles[i], "");
      fs::resize_file(folder + "/" + kFiles[i], b.sizes[i]);
    }
  }
  bool hasFolder(const std::string& id) const { return fs::exists(root() + "/" + id); }

  static std::string description(const std::vector<Build>& builds, std::uint32_t cacheVersion = 5) {
    std::string bytes;
    for (std::uint32_t word : {6u, 3u, cacheVersion, 1u, std::uint32_t(builds.size())}) le(bytes, word, 4);
    for (const Build& b : builds) {
      le(bytes, b.id.size(), 4);
      bytes += b.id;
      for (std::uint64_t size : b.sizes) le(bytes, size, 8);
      le(bytes, std::uint64_t(b.lastUse), 8);
      le(bytes, b.format, 4);
    }
    return bytes;
  }
  void install(const std::vector<Build>& builds) const {
    for (const Build& b : builds) makeFolder(b);
    writeAll(file(), description(builds));
  }
  static std::vector<std::string> ids(const LocalBuildsCache& cache) {
    std::vector<std::string> out;
    for (const auto& entry : cache.getEntries()) out.push_back(entry.mBuildId);
    return out;
  }

  QTemporaryDir mDir;
};

TEST_F(BuildsCacheFolder, NoOrOutdatedDescriptionWipesBuildFoldersOnly) {
  for (std::uint32_t cacheVersion : {0u, 4u}) {
    SCOPED_TRACE(cacheVersion);
    makeFolder(build(kUuidA, 10, 100));
    makeFolder(build(kUuidB, 10, 100));
    fs::create_directories(root() + "/tmp");
    writeAll(root() + "/notes.txt", "kept");
    if (cacheVersion) writeAll(file(), description({build(kUuidA, 10, 100)}, cacheVersion));
    else fs::remove(file());
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    EXPECT_TRUE(cache.getEntries().empty());
    EXPECT_FALSE(hasFolder(kUuidA));
    EXPECT_FALSE(hasFolder(kUuidB));
    EXPECT_TRUE(hasFolder("tmp"));
    EXPECT_EQ(readAll(root() + "/notes.txt"), "kept");
  }
}

TEST_F(BuildsCacheFolder, SaveWritesTheDocumentedBytesWithEqualUsesOrderedById) {
  // Listed b before a with the same last use: a comes first once saved.
  const Build b{"b", 1700000000, {1, 2, 3, 4, 5, 6, 0}, 0};
  const Build a{"a", 1700000000, {7, 8, 9, 10, 11, 12, 13}, 0};
  install({b, a});
  LocalBuildsCache cache(root(), 100 * kMB, 0);
  EXPECT_EQ(ids(cache), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cache.getTotalSize(), 91u);
  ASSERT_TRUE(cache.save());
  const std::string expected = std::string("\x06\0\0\0\x03\0\0\0\x05\0\0\0\x01\0\0\0\x02\0\0\0", 20) +
                               std::string("\x01\0\0\0" "a", 5) +
                               std::string("\x07\0\0\0\0\0\0\0\x08\0\0\0\0\0\0\0\x09\0\0\0\0\0\0\0", 24) +
                               std::string("\x0a\0\0\0\0\0\0\0\x0b\0\0\0\0\0\0\0\x0c\0\0\0\0\0\0\0", 24) +
                               std::string("\x0d\0\0\0\0\0\0\0", 8) +
                               std::string("\x00\xf1\x53\x65\0\0\0\0" "\0\0\0\0", 12) +
                               std::string("\x01\0\0\0" "b", 5) +
                               std::string("\x01\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0", 24) +
                               std::string("\x04\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0\x06\0\0\0\0\0\0\0", 24) +
                               std::string("\0\0\0\0\0\0\0\0", 8) +
                               std::string("\x00\xf1\x53\x65\0\0\0\0" "\0\0\0\0", 12);
  EXPECT_EQ(readAll(file()), expected);
  LocalBuildsCache again(root(), 100 * kMB, 0);
  EXPECT_EQ(ids(again), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BuildsCacheFolder, TheLimitKeepsTheMostRecentlyUsedBuilds) {
  struct Case {
    std::uint64_t limit;
    std::vector<Build> builds; // newest first
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {10 * kMB,
       {build(kUuidA, 300, 6 * kMB), build(kUuidB, 200, 3 * kMB), build(kUuidC, 100, 2 * kMB)},
       {kUuidA, kUuidB}},
      {1 * kMB, {build(kUuidA, 300, 5 * kMB), build(kUuidB, 200, 1000), build(kUuidC, 100, 1000)}, {kUuidA}},
      {0, {build(kUuidB, 300, 1000), build(kUuidA, 200, 1000)}, {kUuidB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    install(c.builds);
    LocalBuildsCache cache(root(), c.limit, 0);
    EXPECT_EQ(ids(cache), c.kept);
    for (const Build& b : c.builds)
      EXPECT_EQ(hasFolder(b.id), std::find(c.kept.begin(), c.kept.end(), b.id) != c.kept.end()) << b.id;
    fs::remove_all(root());
    fs::create_directories(root());
  }
}

TEST_F(BuildsCacheFolder, AddRegistersCompleteFoldersOnly) {
  LocalBuildsCache cache(root(), 100 * kMB, 7);
  Build withoutTable = build(kUuidA, 0, 1000);
  withoutTable.sizes[6] = 0;
  // Held while it is made, as the builder does: an unheld and unregistered
  // folder is any clean-up's.
  ASSERT_TRUE(cache.hold(kUuidA));
  makeFolder(withoutTable);
  ASSERT_TRUE(cache.add(kUuidA));
  ASSERT_EQ(cache.getEntries().size(), 1u);
  const auto& entry = *cache.getEntries().begin();
  EXPECT_EQ(entry.mInstanceIdTableSize, 0u);
  EXPECT_EQ(entry.mLowDefSize, 940u);
  EXPECT_EQ(entry.mGeometryFormat, 7u);
  EXPECT_GT(entry.mLastUse, 1700000000);

  Build withoutModel = build(kUuidB, 0, 1000);
  withoutModel.sizes[0] = 0;
  makeFolder(withoutModel);
  EXPECT_FALSE(cache.add(kUuidB));
  EXPECT_FALSE(hasFolder(kUuidB)); // an unknown build folder to the size limit
  LocalBuildsCache reread(root(), 100 * kMB, 7);
  EXPECT_EQ(ids(reread), (std::vector<std::string>{kUuidA}));
}

TEST_F(BuildsCacheFolder, TouchChecksTheFilesAndTheGeometryFormat) {
  install({build(kUuidA, 300, 1000), build(kUuidB, 200, 1000)});
  {
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    EXPECT_TRUE(cache.touch(kUuidB));
    EXPECT_EQ(ids(cache).front(), kUuidB);
    fs::remove(root() + "/" + kUuidA + "/XFormsTable.bin");
    EXPECT_FALSE(cache.touch(kUuidA));
    EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidB}));
    EXPECT_FALSE(hasFolder(kUuidA)); // a stale entry of the file read again
    EXPECT_FALSE(cache.touch("unknown"));
  }
  LocalBuildsCache reread(root(), 100 * kMB, 0);
  EXPECT_EQ(ids(reread), (std::vector<std::string>{kUuidB}));
  EXPECT_FALSE(hasFolder(kUuidA));

  LocalBuildsCache otherFormat(root(), 100 * kMB, 1);
  EXPECT_TRUE(otherFormat.getEntries().empty());
  EXPECT_FALSE(otherFormat.touch(kUuidB));
}

TEST_F(BuildsCacheFolder, SetMaxSizeActsOnlyOnAChange) {
  install({build(kUuidA, 300, 2 * kMB), build(kUuidB, 200, 2 * kMB)});
  const auto inode = [&] {
    struct stat status {};
    return ::stat(file().c_str(), &status) == 0 ? status.st_ino : ino_t(0);
  };
  LocalBuildsCache cache(root(), 10 * kMB, 0);
  const ino_t before = inode();
  cache.setMaxSize(10 * kMB);
  EXPECT_EQ(inode(), before) << "not written again";
  cache.setMaxSize(3 * kMB);
  EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidA}));
  EXPECT_FALSE(hasFolder(kUuidB));
  EXPECT_NE(inode(), before) << "replaced";
  EXPECT_EQ(ids(LocalBuildsCache(root(), 10 * kMB, 0)), (std::vector<std::string>{kUuidA}));
}

// A held folder is the open build's: the clean-ups drop its entry, not its
// files; the builder's own remove deletes it; the end of the hold deletes it
// unless it is registered, and the destructor ends every hold left.
TEST_F(BuildsCacheFolder, AHeldFolderIsLeftToTheOpenBuild) {
  install({build(kUuidA, 300, 2 * kMB), build(kUuidB, 200, 2 * kMB)});
  {
    LocalBuildsCache cache(root(), 10 * kMB, 0);
    makeFolder(build(kUuidC, 0, 1000)); // being made: unregistered
    cache.hold(kUuidB);
    cache.hold(kUuidC);
    cache.setMaxSize(3 * kMB);
    EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidA}));
    cache.wipe();
    EXPECT_FALSE(hasFolder(kUuidA));
    EXPECT_TRUE(hasFolder(kUuidB));
    EXPECT_TRUE(hasFolder(kUuidC));
    cache.release(kUuidB);
    EXPECT_FALSE(hasFolder(kUuidB));
    cache.remove(kUuidC);
    EXPECT_FALSE(hasFolder(kUuidC));

    makeFolder(build(kUuidA, 0, 1000));
    cache.hold(kUuidA);
    ASSERT_TRUE(cache.add(kUuidA));
    makeFolder(build(kUuidC, 0, 1000));
    cache.hold(kUuidC);
  }
  EXPECT_TRUE(hasFolder(kUuidA));
  EXPECT_FALSE(hasFolder(kUuidC));
  LocalBuildsCache reread(root(), 10 * kMB, 0);
  EXPECT_EQ(ids(reread), (std::vector<std::string>{kUuidA}));
}

// A description file that cannot be written whole leaves the previous one
// as it was, with the folders it lists: a save replaces it only once whole.
TEST_F(BuildsCacheFolder, ASaveCutShortLeavesThePreviousFileWhole) {
  install({build(kUuidA, 300, 1000), build(kUuidB, 200, 1000)});
  const std::string previous = readAll(file());
  LocalBuildsCache cache(root(), 100 * kMB, 0);
  ASSERT_EQ(cache.getEntries().size(), 2u);
  makeFolder(build(kUuidC, 0, 1000));
  ASSERT_TRUE(cache.hold(kUuidC));
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 100; // the header and part of the first entry
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool added = cache.add(kUuidC, &error);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(added);
  EXPECT_EQ(error, "cannot replace " + file() + ": File too large");
  EXPECT_EQ(readAll(file()), previous);
  EXPECT_TRUE(hasFolder(kUuidA));
  EXPECT_TRUE(hasFolder(kUuidB));
  cache.release(kUuidC);
  EXPECT_FALSE(hasFolder(kUuidC)) << "unregistered";
  EXPECT_EQ(ids(LocalBuildsCache(root(), 100 * kMB, 0)), (std::vector<std::string>{kUuidA, kUuidB}));
  for (const auto& entry : fs::directory_iterator(root()))
    EXPECT_TRUE(entry.is_directory() || entry.path().filename().string().rfind("zeriraroLocalCache.dat", 0) == 0)
        << "left behind: " << entry.path();

  // A root that takes no file there: the same.
  fs::remove(file());
  fs::create_directory(file()); // a folder where the file should go
  LocalBuildsCache again(root(), 100 * kMB, 0);
  makeFolder(build(kUuidC, 0, 1000));
  ASSERT_TRUE(again.hold(kUuidC));
  EXPECT_FALSE(again.add(kUuidC));
  EXPECT_TRUE(fs::is_directory(file()));
}

// A process that dies while it writes the description file (here killed by
// the file size limit in the middle of it) leaves every registration.
TEST_F(BuildsCacheFolder, ACrashWhileTheFileIsWrittenLosesNoRegistration) {
  install({build(kUuidA, 300, 1000), build(kUuidB, 200, 1000)});
  const std::string previous = readAll(file());
  const pid_t child = inChild([&] {
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    if (!cache.hold(kUuidC)) return false;
    makeFolder(build(kUuidC, 0, 1000));
    const rlimit noCore{0, 0};
    rlimit small{100, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    cache.add(kUuidC);
    return false; // not reached: the write past the limit ends the process
  });
  EXPECT_EQ(waitFor(child), 128 + SIGXFSZ);
  EXPECT_EQ(readAll(file()), previous);
  EXPECT_EQ(ids(LocalBuildsCache(root(), 100 * kMB, 0)), (std::vector<std::string>{kUuidA, kUuidB}));
}

// Written beside the old file, synced, renamed over it, and the rename
// synced through the root, all before the registration returns.
TEST_F(BuildsCacheFolder, TheFileIsSyncedThenRenamedOverTheOldOneThenTheRootSynced) {
  install({build(kUuidA, 300, 1000)});
  LocalBuildsCache cache(root(), 100 * kMB, 0);
  makeFolder(build(kUuidB, 0, 1000));
  ASSERT_TRUE(cache.hold(kUuidB));
  lumerisplugintest::FileEventSpy spy;
  ASSERT_TRUE(cache.add(kUuidB));
  const auto events = spy.events();
  const int renamed = spy.indexOf("rename", file());
  ASSERT_GE(renamed, 0);
  const std::string fresh = events[std::size_t(renamed)].path;
  EXPECT_EQ(fs::path(fresh).parent_path(), fs::path(root()));
  const int freshSynced = spy.indexOf("fsync", fresh);
  EXPECT_GE(freshSynced, 0);
  EXPECT_LT(freshSynced, renamed);
  bool rootSynced = false;
  for (std::size_t i = std::size_t(renamed) + 1; i < events.size(); ++i)
    rootSynced = rootSynced || (events[i].call == "fsync" && fs::path(events[i].path) == fs::path(root()));
  EXPECT_TRUE(rootSynced);
  EXPECT_EQ(ids(LocalBuildsCache(root(), 100 * kMB, 0)).size(), 2u);
}

// Two registries on one root (another settings folder on one cache folder,
// or the next opening's registry loaded while the last one still holds):
// neither loses the other's registrations, and no clean-up of one deletes
// a folder the other holds, registered or not, until that hold ends.
TEST_F(BuildsCacheFolder, TwoRegistriesOnOneRootKeepEachOthersFoldersAndEntries) {
  install({build(kUuidA, 300, 2 * kMB), build(kUuidB, 200, 2 * kMB)});
  auto open = std::make_unique<LocalBuildsCache>(root(), 10 * kMB, 0);
  ASSERT_TRUE(open->hold(kUuidB)); // open, registered
  ASSERT_TRUE(open->hold(kUuidC)); // being made: unregistered
  makeFolder(build(kUuidC, 0, 1000));
  {
    LocalBuildsCache next(root(), 10 * kMB, 0);
    EXPECT_TRUE(hasFolder(kUuidC)) << "an unknown folder to this registry, held by the other";
    EXPECT_FALSE(next.remove(kUuidC));
    EXPECT_TRUE(hasFolder(kUuidC));
    next.setMaxSize(3 * kMB);
    EXPECT_EQ(ids(next), (std::vector<std::string>{kUuidA}));
    EXPECT_TRUE(hasFolder(kUuidB)) << "dropped from the file, held by the other";
    // A registration of each: both stay.
    ASSERT_TRUE(open->add(kUuidC));
    const std::string other = uuid(7, 1);
    ASSERT_TRUE(next.hold(other));
    makeFolder(build(other, 0, 1000));
    ASSERT_TRUE(next.add(other));
    EXPECT_EQ(ids(LocalBuildsCache(root(), 10 * kMB, 0)).size(), 3u);
    next.wipe();
    EXPECT_FALSE(hasFolder(kUuidA));
    EXPECT_TRUE(hasFolder(kUuidB));
    EXPECT_TRUE(hasFolder(kUuidC));
    EXPECT_TRUE(hasFolder(other));
  }
  EXPECT_TRUE(hasFolder(uuid(7, 1))) << "registered: the end of its hold leaves it";
  open.reset();
  EXPECT_FALSE(hasFolder(kUuidB)) << "no longer registered once its hold ended";
  EXPECT_TRUE(hasFolder(kUuidC)) << "registered";
}

// The same across processes: a child holds a folder it is making while the
// parent's registries clean up, then both register builds at the same time.
TEST_F(BuildsCacheFolder, AnotherProcessesHoldsAndRegistrationsAreKept) {
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t holder = inChild([&] {
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    const bool held = cache.hold(kUuidA);
    makeFolder(build(kUuidA, 0, 1000));
    char byte = held ? 'h' : 'x';
    if (::write(toParent[1], &byte, 1) != 1 || ::read(toChild[0], &byte, 1) != 1) return false;
    return held;
  });
  char byte = 0;
  ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  {
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    cache.wipe();
    EXPECT_FALSE(cache.remove(kUuidA));
    EXPECT_TRUE(fs::exists(root() + "/" + kUuidA + "/lowDef.qub"));
  }
  ASSERT_EQ(::write(toChild[1], "e", 1), 1);
  EXPECT_EQ(waitFor(holder), 0);
  LocalBuildsCache(root(), 100 * kMB, 0).wipe();
  EXPECT_FALSE(hasFolder(kUuidA)) << "the hold ended with its process";
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);

  // Registrations made at once by two processes, each holding its folders
  // from before it fills them, as the builder does.
  constexpr int kEach = 12;
  const auto registerSeries = [&](int series) {
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    bool all = true;
    for (int i = 0; i < kEach; ++i) {
      const std::string id = uuid(series, i);
      all = cache.hold(id) && all;
      makeFolder(build(id, 0, 1000));
      all = cache.add(id) && all;
    }
    return all;
  };
  const pid_t other = inChild([&] { return registerSeries(2); });
  EXPECT_TRUE(registerSeries(1));
  EXPECT_EQ(waitFor(other), 0);
  LocalBuildsCache reread(root(), 100 * kMB, 0);
  EXPECT_EQ(reread.getEntries().size(), std::size_t(2 * kEach));
  for (int series : {1, 2})
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(hasFolder(uuid(series, i))) << series << " " << i;
}

// The lock file is never opened through a link: one in its place is replaced
// by a plain file, and what it named is neither made nor touched.
TEST_F(BuildsCacheFolder, ALinkInTheLockFilesPlaceIsNotFollowed) {
  const std::string outside = mDir.path().toStdString() + "/outside";
  for (bool targetExists : {false, true}) {
    SCOPED_TRACE(targetExists);
    fs::remove(outside);
    if (targetExists) writeAll(outside, "kept");
    const std::string lock = root() + "/" + kUuidA + "/BuildFolder.lock";
    {
      LocalBuildsCache cache(root(), 100 * kMB, 0);
      makeFolder(build(kUuidA, 0, 1000));
      fs::create_symlink(outside, lock);
      ASSERT_TRUE(cache.hold(kUuidA));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
      EXPECT_EQ(fs::exists(outside), targetExists);
    }
    EXPECT_FALSE(hasFolder(kUuidA)) << "unregistered, its hold ended";
    if (targetExists) EXPECT_EQ(readAll(outside), "kept");
    // A clean-up meeting such a link deletes the folder all the same.
    makeFolder(build(kUuidA, 0, 1000));
    fs::create_symlink(outside, lock);
    LocalBuildsCache(root(), 100 * kMB, 0);
    EXPECT_FALSE(hasFolder(kUuidA));
    EXPECT_EQ(fs::exists(outside), targetExists);
  }
}

// Ids that would name the root itself, its parent or a path below another
// folder never reach the file system.
TEST_F(BuildsCacheFolder, IdsThatAreNoFolderNameAreRefused) {
  const std::string outside = mDir.path().toStdString() + "/outside";
  writeAll(outside, "kept");
  fs::create_directories(root() + "/a");
  writeAll(root() + "/a/b", "kept");
  makeFolder(build(kUuidA, 0, 1000));
  std::vector<Build> listed;
  for (const char* id : {"..", ".", "a/b", "a\\b", "..\\.."}) listed.push_back(build(id, 300, 1000));
  listed.push_back(build(std::string("x\0y", 3), 300, 1000));
  listed.push_back(build(kUuidA, 100, 1000));
  writeAll(file(), description(listed));
  LocalBuildsCache cache(root(), 100 * kMB, 0);
  EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidA}));
  for (const char* id : {"", ".", "..", "a/b", "a\\b"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(LocalBuildsCache::IsFolderName(id));
    cache.remove(id);
    EXPECT_FALSE(cache.add(id));
    EXPECT_FALSE(cache.touch(id));
  }
  EXPECT_EQ(readAll(outside), "kept");
  EXPECT_EQ(readAll(root() + "/a/b"), "kept");
  EXPECT_TRUE(hasFolder(kUuidA));
  EXPECT_TRUE(LocalBuildsCache::IsFolderName("..."));
}

// A stale entry (its files no longer match) loses its own folder only: the
// builds listed behind it keep theirs and their entries.
TEST_F(BuildsCacheFolder, AStaleEntryDeletesOnlyItsOwnFolder) {
  for (std::size_t stale = 0; stale < 3; ++stale) {
    SCOPED_TRACE(stale);
    std::vector<Build> builds{build(kUuidA, 300, 1000), build(kUuidB, 200, 1000), build(kUuidC, 100, 1000)};
    for (const Build& b : builds) makeFolder(b);
    builds[stale].sizes[0] += 1;
    writeAll(file(), description(builds));
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < builds.size(); ++i) {
      EXPECT_EQ(hasFolder(builds[i].id), i != stale) << builds[i].id;
      if (i != stale) kept.push_back(builds[i].id);
    }
    EXPECT_EQ(ids(cache), kept);
    fs::remove_all(root());
    fs::create_directories(root());
  }
}

TEST_F(BuildsCacheFolder, LengthsOutsideOneTo1023StopTheLoadWithoutDeleting) {
  const Build first = build(kUuidA, 300, 1000);
  const Build tooLong = build(std::string(1024, 'x'), 200, 1000);
  const Build behind = build(kUuidB, 100, 1000);
  makeFolder(first);
  makeFolder(behind);
  std::string bytes = description({first, tooLong, behind});
  writeAll(file(), bytes);
  {
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidA}));
    EXPECT_TRUE(hasFolder(kUuidB)); // no size enforcement after the stop
  }
  Build empty = build("", 200, 1000);
  writeAll(file(), description({first, empty, behind}));
  LocalBuildsCache cache(root(), 100 * kMB, 0);
  EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidA}));
}

// Every cut of a valid file loads cleanly: the header cut wipes, an entry
// cut keeps the entries before it.
TEST_F(BuildsCacheFolder, EveryTruncationLoadsTheEntriesBeforeTheCut) {
  const Build a = build("a", 300, 1000);
  const Build b = build("b", 200, 1000);
  const std::string whole = description({a, b});
  const std::size_t firstEnd = 20 + 72 + 1;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    makeFolder(a);
    makeFolder(b);
    writeAll(file(), whole.substr(0, cut));
    LocalBuildsCache cache(root(), 100 * kMB, 0);
    EXPECT_EQ(cache.getEntries().size(), cut >= firstEnd ? 1u : 0u);
  }
}

} // namespace
