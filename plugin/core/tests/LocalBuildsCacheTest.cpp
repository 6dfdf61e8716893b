#include <LumerisPlugin/LocalBuildsCache.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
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
    EXPECT_TRUE(hasFolder(kUuidA)); // left to the next size enforcement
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
  LocalBuildsCache cache(root(), 10 * kMB, 0);
  fs::remove(file());
  cache.setMaxSize(10 * kMB);
  EXPECT_FALSE(fs::exists(file()));
  cache.setMaxSize(3 * kMB);
  EXPECT_EQ(ids(cache), (std::vector<std::string>{kUuidA}));
  EXPECT_FALSE(hasFolder(kUuidB));
  EXPECT_TRUE(fs::exists(file()));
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

// A description file that cannot be written whole is not left behind: it is
// deleted with every build folder it would have described.
TEST_F(BuildsCacheFolder, ASaveCutShortDeletesTheFileAndWipes) {
  install({build(kUuidA, 300, 1000), build(kUuidB, 200, 1000)});
  LocalBuildsCache cache(root(), 100 * kMB, 0);
  ASSERT_EQ(cache.getEntries().size(), 2u);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 100; // the header and part of the first entry
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = cache.save();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(cache.getEntries().empty());
  EXPECT_FALSE(hasFolder(kUuidA));
  EXPECT_FALSE(hasFolder(kUuidB));

  // A root that takes no file: the same.
  install({build(kUuidA, 300, 1000)});
  LocalBuildsCache again(root(), 100 * kMB, 0);
  fs::remove(file());
  fs::create_directory(file()); // a folder where the file should go
  EXPECT_FALSE(again.save());
  EXPECT_FALSE(hasFolder(kUuidA));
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
