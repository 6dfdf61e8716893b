// The client cache of downloaded source-model data on real files: budgets,
// eviction order, reads in flight, restarts through "cache.dat", and random
// operation sequences checked against the cache's own invariants.

#include <LiveGenCore/GeometricDataCache.h>

#include "GeometricDataCacheClock.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using ofLoader::GeometricDataCache;

// The cache takes its clock as a plain function pointer, which can carry no state, so the time
// lives in a global that the tests move by hand.
std::atomic<std::int64_t> gNow{1000000};
std::int64_t testClock() { return gNow.load(); }

/// Drives the cache's clock for one test.
struct ClockGuard {
  // The time is set back before the clock is installed, so a test sees the same stamps whatever
  // ran before it: the first step is 1000001, a value the index test expects byte for byte.
  // Declare the guard before the cache, so that the cache is destroyed while this clock is still
  // in place.
  ClockGuard() {
    gNow = 1000000;
    ofLoader::impl::setCacheClock(&testClock);
  }
  ~ClockGuard() { ofLoader::impl::setCacheClock(nullptr); }
};

/// Source models 1..n of a build: id 100 + i, version 1.
std::vector<of::SourceModelBuildIdInfo> models(std::uint32_t n, std::uint32_t version = 1) {
  // One entry more than there are models: ids index the list directly and 0 is invalid, so entry 0
  // stays at its default. models(3) fills entries 1 to 3 with source models 101 to 103.
  std::vector<of::SourceModelBuildIdInfo> list(n + 1);
  for (std::uint32_t i = 1; i <= n; ++i) list[i] = {100 + i, version};
  return list;
}

bool writeBytes(const std::string& path, std::size_t size, char fill = 'g') {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::string bytes(size, fill);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file);
}

/// A download of size bytes stored as the prefetch does.
bool store(GeometricDataCache& cache, std::uint32_t id, std::uint32_t size) {
  // The cache chooses the temporary name, the test fills the file, and the cache takes it over.
  // The size passed on must be the number of bytes written, as that is what the cache counts.
  std::string tmp;
  if (!cache.getCacheTmpFileUtf8(id, tmp) || !writeBytes(tmp, size)) return false;
  return cache.addToDiskCacheUtf8(id, true, size, tmp);
}

// Asking for data that lies on disk starts a read, which would hold the file in place, so the
// probe ends it again. Data served from memory starts none, and ending one there would take away a
// reader that somebody else holds.
bool onDisk(GeometricDataCache& cache, std::uint32_t id) {
  std::vector<char> bytes;
  bool inMemory = false, disk = false;
  std::string path;
  std::uint64_t size = 0;
  cache.hasDataUtf8Impl(id, bytes, inMemory, disk, path, size, false);
  if (disk && !inMemory) cache.removeRead(id);
  return disk;
}

// Mirrors the ids of models(): key "12-7" and id 3 give "12-7/103_1.qub" under the folder.
std::string dataFile(const std::string& folder, const std::string& key, std::uint32_t id, std::uint32_t version = 1) {
  return folder + "/" + key + "/" + std::to_string(100 + id) + "_" + std::to_string(version) + ".qub";
}

// Zero has two meanings here. Given to the constructor it is no limit at all; given to the setter
// it becomes a budget of 1 byte, which none of these files fits.
TEST(GeometricDataCache, BudgetZeroNeverEvictsAndSetterZeroEmptiesTheIndexAfterTheLastRead) {
  qztest::ScopedTempDir dir;
  GeometricDataCache cache(dir.path(), 0, 0);
  ASSERT_TRUE(cache.setDMUInfosUtf8("12-7", models(5)));
  for (std::uint32_t id = 1; id <= 5; ++id) ASSERT_TRUE(store(cache, id, 1000 * id));
  EXPECT_EQ(cache.getCurrentDiskSize(), 15000u);
  for (std::uint32_t id = 1; id <= 5; ++id) EXPECT_TRUE(onDisk(cache, id)) << id;

  // A read of 3 is in flight while the budget takes everything out.
  std::vector<char> bytes;
  bool inMemory = false, disk = false;
  std::string path;
  std::uint64_t size = 0;
  // A hit on disk counts as a read in flight until removeRead is called, which happens only near
  // the end of this test.
  ASSERT_TRUE(cache.hasDataUtf8Impl(3, bytes, inMemory, disk, path, size, true));
  ASSERT_TRUE(disk);
  EXPECT_EQ(path, dataFile(dir.path(), "12-7", 3));
  cache.setMaxDiskSize(0);
  EXPECT_EQ(cache.getMaxDiskSize(), 0u) << "a waiting budget is not shown";
  // The setter only leaves the new budget waiting; this call applies it and does the evicting.
  cache.processData();
  EXPECT_EQ(cache.getMaxDiskSize(), 1u);
  // File 3 is still in the folder but no longer counted: an evicted entry leaves the total at
  // once, while the deletion waits for its last reader.
  EXPECT_EQ(cache.getCurrentDiskSize(), 0u);
  EXPECT_TRUE(cache.debugEnsureValidity());
  EXPECT_FALSE(std::filesystem::exists(dataFile(dir.path(), "12-7", 1)));
  EXPECT_TRUE(std::filesystem::exists(path)) << "the file being read stays";
  cache.removeRead(3);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the last reader deletes it";
  EXPECT_FALSE(onDisk(cache, 3));
}

TEST(GeometricDataCache, AnOversizedFileEvictsEverythingElse) {
  qztest::ScopedTempDir dir;
  GeometricDataCache cache(dir.path(), 100, 0);
  ASSERT_TRUE(cache.setDMUInfosUtf8("k", models(4)));
  for (std::uint32_t id = 1; id <= 3; ++id) ASSERT_TRUE(store(cache, id, 30));
  // The three small files take 90 of the 100 bytes. The new file is kept although it exceeds the
  // budget alone, so all the others go and the total stays at 500.
  ASSERT_TRUE(store(cache, 4, 500));
  EXPECT_EQ(cache.getCurrentDiskSize(), 500u);
  EXPECT_GT(cache.getCurrentDiskSize(), cache.getMaxDiskSize());
  for (std::uint32_t id = 1; id <= 3; ++id) EXPECT_FALSE(onDisk(cache, id));
  EXPECT_TRUE(onDisk(cache, 4));
  EXPECT_TRUE(cache.debugEnsureValidity());
}

TEST(GeometricDataCache, AOneEntryMemoryCacheHoldsEachNewCopyWhole) {
  // Each copy takes the memory of the one it evicts when that fits it (the
  // same size, a few bytes more) and a block of its own otherwise (smaller,
  // or far larger); every copy reads back byte for byte. A block handed on
  // to ever smaller copies (4000 for 3600, then 3200) is measured by its own
  // room, not by the copy it held last: the cache never holds more than an
  // eighth over what it counts.
  qztest::ScopedTempDir dir;
  // No limit on disk, 1 byte for memory: a new copy is kept even when it is over the budget, so
  // memory holds just the latest one, while every file stays on disk.
  GeometricDataCache cache(dir.path(), 0, 1);
  const std::uint32_t sizes[] = {1000, 1000, 990, 1001, 500, 4000, 3600, 3200, 2850, 1};
  ASSERT_TRUE(cache.setDMUInfosUtf8("k", models(std::uint32_t(std::size(sizes)))));
  for (std::uint32_t id = 1; id <= std::size(sizes); ++id) {
    SCOPED_TRACE(id);
    std::vector<char> copy(sizes[id - 1]);
    // The pattern depends on both the id and the position, so bytes left over from the copy that
    // held the block before would not match.
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = char(id * 31 + i);
    std::string tmp;
    ASSERT_TRUE(cache.getCacheTmpFileUtf8(id, tmp));
    std::ofstream(tmp, std::ios::binary).write(copy.data(), std::streamsize(copy.size()));
    cache.addToCacheUtf8(id, true, copy, tmp);
    EXPECT_EQ(cache.getCurrentMemorySize(), copy.size());
    std::vector<char> bytes;
    bool inMemory = false, disk = false;
    std::string path;
    std::uint64_t size = 0;
    ASSERT_TRUE(cache.hasDataUtf8Impl(id, bytes, inMemory, disk, path, size, true));
    EXPECT_TRUE(inMemory);
    EXPECT_EQ(bytes, copy);
    if (id > 1) {
      ASSERT_TRUE(cache.hasDataUtf8Impl(id - 1, bytes, inMemory, disk, path, size, false));
      EXPECT_FALSE(inMemory) << "the one before was evicted";
      // The evicted copy is still on disk, so the question above started a read that has to be
      // ended.
      if (disk) cache.removeRead(id - 1);
    }
    EXPECT_TRUE(cache.debugEnsureValidity());
  }
}

TEST(GeometricDataCache, ARestartFindsTheFilesInTheirStoredRecency) {
  ClockGuard clock;
  qztest::ScopedTempDir dir;
  {
    // The scope stands for one run of the program: leaving it writes the index that the second
    // cache reads when it is built.
    GeometricDataCache cache(dir.path(), 0, 0);
    ASSERT_TRUE(cache.setDMUInfosUtf8("k", models(3)));
    for (std::uint32_t id = 1; id <= 3; ++id) {
      ++gNow;
      ASSERT_TRUE(store(cache, id, 10));
    }
    // The files were stored at 1000001, 1000002 and 1000003. The use at 1000004 makes model 1, the
    // oldest by storing, the most recent.
    ++gNow;
    bool disk = false, memory = false;
    std::vector<char> bytes;
    std::string path;
    ASSERT_TRUE(cache.isInDiskCacheUtf8(1, disk, memory, bytes, path)); // 1 used last
  }
  gNow += 100;
  GeometricDataCache cache(dir.path(), 0, 0);
  // The total comes from the index as soon as the cache is built, before any build is opened.
  EXPECT_EQ(cache.getCurrentDiskSize(), 30u);
  // Version 2 of model 3 is a miss; its old file is stale and goes first.
  auto list = models(3);
  list[3].mHighDefVersion = 2;
  ASSERT_TRUE(cache.setDMUInfosUtf8("k", list));
  EXPECT_TRUE(onDisk(cache, 1));
  EXPECT_TRUE(onDisk(cache, 2));
  EXPECT_FALSE(onDisk(cache, 3));
  // One of three 10-byte files has to go. By time alone it would be model 2, at 1000002; the file
  // of model 3, at 1000003, goes instead because no model of the open build uses that version.
  cache.setMaxDiskSize(20);
  cache.processData();
  EXPECT_FALSE(std::filesystem::exists(dataFile(dir.path(), "k", 3)));
  EXPECT_TRUE(onDisk(cache, 1) && onDisk(cache, 2));
  // Both remaining files belong to the build, so now the stored times decide: 1000002 goes and
  // 1000004 stays.
  cache.setMaxDiskSize(10);
  cache.processData();
  EXPECT_TRUE(onDisk(cache, 1)) << "the most recent one stays";
  EXPECT_FALSE(onDisk(cache, 2));
  EXPECT_TRUE(cache.debugEnsureValidity());
}

TEST(GeometricDataCache, AnotherBuildEvictsTheStaleFilesOfTheFirstOldestFirst) {
  ClockGuard clock;
  qztest::ScopedTempDir dir;
  GeometricDataCache cache(dir.path(), 0, 0);
  ASSERT_TRUE(cache.setDMUInfosUtf8("A", models(3)));
  for (std::uint32_t id = 1; id <= 3; ++id) {
    ++gNow;
    ASSERT_TRUE(store(cache, id, 10));
  }
  // Build B lists the same source models and versions, but its files live under its own key, so
  // all three files of A are now stale.
  ASSERT_TRUE(cache.setDMUInfosUtf8("B", models(2)));
  EXPECT_EQ(cache.getCurrentDiskSize(), 30u) << "opening a build evicts nothing";
  // The budget equals what is stored, so nothing goes yet. Each 10-byte store that follows brings
  // the total to 40 and pushes out one file of A, the oldest first.
  cache.setMaxDiskSize(30);
  cache.processData();
  ++gNow;
  ASSERT_TRUE(store(cache, 1, 10));
  EXPECT_FALSE(std::filesystem::exists(dataFile(dir.path(), "A", 1)));
  EXPECT_TRUE(std::filesystem::exists(dataFile(dir.path(), "A", 2)));
  ++gNow;
  ASSERT_TRUE(store(cache, 2, 10));
  EXPECT_FALSE(std::filesystem::exists(dataFile(dir.path(), "A", 2)));
  EXPECT_TRUE(std::filesystem::exists(dataFile(dir.path(), "A", 3)));
  EXPECT_TRUE(onDisk(cache, 1) && onDisk(cache, 2));
  EXPECT_TRUE(cache.debugEnsureValidity());
}

TEST(GeometricDataCache, ReadsInFlightKeepTheirFile) {
  qztest::ScopedTempDir dir;
  GeometricDataCache cache(dir.path(), 0, 0);
  ASSERT_TRUE(cache.setDMUInfosUtf8("k", models(2)));
  ASSERT_TRUE(store(cache, 1, 40));
  std::vector<char> bytes;
  bool inMemory = false, disk = false;
  std::string path;
  std::uint64_t size = 0;
  ASSERT_TRUE(cache.hasDataUtf8Impl(1, bytes, inMemory, disk, path, size, true));
  ASSERT_TRUE(disk);
  EXPECT_EQ(size, 40u);
  // A second download while the first is read is dropped; the file stays.
  std::string tmp;
  ASSERT_TRUE(cache.getCacheTmpFileUtf8(1, tmp));
  ASSERT_TRUE(writeBytes(tmp, 7));
  // True here means that the call was handled, not that these 7 bytes were kept: the temporary is
  // deleted and the 40-byte file stays.
  EXPECT_TRUE(cache.addToDiskCacheUtf8(1, true, 7, tmp));
  EXPECT_FALSE(std::filesystem::exists(tmp));
  EXPECT_EQ(std::filesystem::file_size(path), 40u);
  // The read ends and keeps the bytes in memory.
  EXPECT_TRUE(cache.addMemoryAndDiskData(1, true, std::vector<char>(40, 'g')));
  EXPECT_EQ(cache.getCurrentMemorySize(), 40u);
  ASSERT_TRUE(cache.hasDataUtf8Impl(1, bytes, inMemory, disk, path, size, true));
  EXPECT_TRUE(inMemory);
  EXPECT_EQ(bytes.size(), 40u);
  // After emptying the disk, memory data is still served.
  EXPECT_TRUE(cache.emptyDiskCache());
  EXPECT_EQ(cache.getCurrentDiskSize(), 0u);
  // The file is gone from the count, so only the copy in memory can answer. Memory has no limit in
  // this test, which keeps that copy from being evicted.
  ASSERT_TRUE(cache.hasDataUtf8Impl(1, bytes, inMemory, disk, path, size, true));
  EXPECT_TRUE(inMemory);
  EXPECT_TRUE(cache.debugEnsureValidity());
}

TEST(GeometricDataCache, TemporaryNamesCountUpAndIdZeroIsInvalid) {
  qztest::ScopedTempDir dir;
  GeometricDataCache cache(dir.path(), 0, 0);
  ASSERT_TRUE(cache.setDMUInfosUtf8("12-7", models(2)));
  // The same id is asked for each time and the number still rises, so two downloads of one model
  // never share a temporary.
  for (const char* expected : {"1.tmp", "2.tmp", "3.tmp"}) {
    std::string path;
    ASSERT_TRUE(cache.getCacheTmpFileUtf8(1, path));
    EXPECT_EQ(path, dir.path() + "/12-7/" + expected);
  }
  // The variables start with other values, so the checks below show that a refused call resets its
  // outputs and does not just leave them alone.
  std::string path = "x";
  std::uint32_t model = 9, version = 9;
  EXPECT_FALSE(cache.getCacheTmpFileUtf8(0, path));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(cache.getSourceModelInfo(0, model, version));
  EXPECT_EQ(model, 0u);
  EXPECT_EQ(version, 0u);
  // models(2) makes a list of three entries, so 3 is the first id beyond it.
  EXPECT_FALSE(cache.getSourceModelInfo(3, model, version));
  EXPECT_TRUE(cache.getSourceModelInfo(2, model, version));
  EXPECT_EQ(model, 102u);
}

TEST(GeometricDataCache, BuildKeysThatCannotNameAFolderAreRefused) {
  qztest::ScopedTempDir dir;
  GeometricDataCache cache(dir.path(), 0, 0);
  // The length given for the last key keeps its embedded zero byte; without it the string would
  // end there and become "a", an ordinary name.
  const std::string refused[] = {"", ".", "..", "a/b", "../x", "a\\b", std::string("a\0b", 3)};
  for (const std::string& key : refused) {
    EXPECT_FALSE(cache.setDMUInfosUtf8(key, models(2))) << key;
    std::string path;
    EXPECT_FALSE(cache.getCacheTmpFileUtf8(1, path)) << "no build is open";
  }
  EXPECT_TRUE(cache.setDMUInfosUtf8("12-7", models(2)));
  EXPECT_TRUE(cache.setDMUInfosUtf8("...", models(2)));
}

// ---------------------------------------------------------------------------
// "cache.dat".

std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
}

// Appends the value's bytes as they lie in memory. The type sets the width in the file, which is
// why indexHeader names it in each call.
template <typename T> void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Builds the part of the index before the records. Keys carry a length and no terminator, so the
// key "12-7" alone gives 4 + 2 + 2 + 4 + (4 + 4) + 4 = 24 bytes. The record count is written as
// given and need not match what follows, which the tests with damaged files make use of.
std::string indexHeader(const std::vector<std::string>& keys, std::uint32_t records) {
  std::string bytes = "OTFL";
  put<std::uint16_t>(bytes, 1);
  put<std::uint16_t>(bytes, 0);
  put<std::uint32_t>(bytes, std::uint32_t(keys.size()));
  for (const std::string& key : keys) {
    put<std::uint32_t>(bytes, std::uint32_t(key.size()));
    bytes += key;
  }
  put<std::uint32_t>(bytes, records);
  return bytes;
}

// A record takes 4 + 8 + 4 + 4 + 4 = 24 bytes with no padding. Its last field is a position in the
// key list, not a key, and the parameter types set the widths.
void putRecord(std::string& bytes, std::uint32_t size, std::int64_t time, std::uint32_t model, std::uint32_t version,
               std::uint32_t key) {
  put(bytes, size);
  put(bytes, time);
  put(bytes, model);
  put(bytes, version);
  put(bytes, key);
}

TEST(GeometricDataCacheIndex, IsWrittenByteForByteWithOnlyTheKeysInUse) {
  ClockGuard clock;
  qztest::ScopedTempDir dir;
  {
    GeometricDataCache cache(dir.path(), 0, 0);
    ASSERT_TRUE(cache.setDMUInfosUtf8("empty", models(1)));
    ASSERT_TRUE(cache.setDMUInfosUtf8("12-7", models(2)));
    ++gNow;
    ASSERT_TRUE(store(cache, 2, 77));
  }
  // Build "empty" was opened but stored nothing, so its key is left out and "12-7" takes position
  // 0. The time is the guard's 1000000 plus the one step before the store.
  std::string expected = indexHeader({"12-7"}, 1);
  putRecord(expected, 77, 1000001, 102, 1, 0);
  EXPECT_EQ(readAll(dir.file("cache.dat")), expected);
}

TEST(GeometricDataCacheIndex, BadMagicAndHostileRecordsLoadNothingUnsafe) {
  qztest::ScopedTempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t diskSize;
  };
  std::string good = indexHeader({"k"}, 1);
  putRecord(good, 5, 1, 101, 1, 0);
  std::string badMagic = good;
  badMagic[0] = 'X';
  // The first 8 bytes end just before the key count. The count put there announces over four
  // billion keys with no byte behind it, so it must not be used to reserve memory.
  std::string hugeKeys = indexHeader({}, 0).substr(0, 8);
  put<std::uint32_t>(hugeKeys, 0xFFFFFFFF);
  // Announces 2147483647 records and holds one. That one is still taken, hence the 5 bytes
  // expected.
  std::string hugeRecords = indexHeader({"k"}, 0x7FFFFFFF);
  putRecord(hugeRecords, 5, 1, 101, 1, 0);
  // Only the first and the last of the six records count, 5 + 6 = 11 bytes. Positions 0 and 2 both
  // name "k", so the two end up in the same build.
  std::string hostile = indexHeader({"k", "..", "k"}, 6);
  putRecord(hostile, 5, 1, 101, 1, 0);   // kept
  putRecord(hostile, 9, 1, 101, 1, 0);   // duplicate: dropped, size not counted
  putRecord(hostile, 9, 1, 102, 1, 3);   // key index beyond the keys
  putRecord(hostile, 9, 1, 103, 1, 1);   // a key that leaves the folder
  putRecord(hostile, 0, 1, 104, 1, 0);   // nothing to keep
  putRecord(hostile, 6, 1, 105, 1, 2);   // the same key twice: one folder
  const Case cases[] = {{"bad magic", badMagic, 0},
                        {"huge key count", hugeKeys, 0},
                        {"huge record count", hugeRecords, 5},
                        {"hostile records", hostile, 11}};
  for (const Case& c : cases) {
    writeAll(dir.file("cache.dat"), c.bytes);
    GeometricDataCache cache(dir.path(), 0, 0);
    // No data file exists in this folder: the size is what the index claims, read when the cache
    // was built.
    EXPECT_EQ(cache.getCurrentDiskSize(), c.diskSize) << c.what;
    ASSERT_TRUE(cache.setDMUInfosUtf8("k", models(5))) << c.what;
    EXPECT_TRUE(cache.debugEnsureValidity()) << c.what;
  }
}

TEST(GeometricDataCacheIndex, ManyBuildKeysLoadEachToItsOwnFolder) {
  qztest::ScopedTempDir dir;
  constexpr std::uint32_t kKeys = 40000;
  std::vector<std::string> keys;
  for (std::uint32_t k = 0; k < kKeys; ++k) keys.push_back("b" + std::to_string(k) + "-1");
  keys.push_back("b123-1"); // listed again: its records belong to the first
  std::string bytes = indexHeader(keys, kKeys + 1);
  // Each record is 1 byte in size, so the total on disk equals the number of records: 40000 here
  // and one more for the repeated key.
  for (std::uint32_t k = 0; k < kKeys; ++k) putRecord(bytes, 1, 1, 101, 1, k);
  putRecord(bytes, 1, 1, 102, 1, kKeys);
  writeAll(dir.file("cache.dat"), bytes);
  for (const char* key : {"b123-1", "b39999-1"}) {
    // Only the two builds opened below need real files. Both get files for ids 1 and 2, although
    // the index does not list both for each of them.
    std::filesystem::create_directories(dir.file(key));
    for (std::uint32_t id = 1; id <= 2; ++id) ASSERT_TRUE(writeBytes(dataFile(dir.path(), key, id), 1));
  }
  GeometricDataCache cache(dir.path(), 0, 0);
  EXPECT_EQ(cache.getCurrentDiskSize(), kKeys + 1u);
  ASSERT_TRUE(cache.setDMUInfosUtf8("b39999-1", models(2)));
  EXPECT_TRUE(onDisk(cache, 1));
  // The file is there but no record names it: the index decides, not the contents of the folder.
  EXPECT_FALSE(onDisk(cache, 2));
  ASSERT_TRUE(cache.setDMUInfosUtf8("b123-1", models(2)));
  EXPECT_TRUE(onDisk(cache, 1));
  EXPECT_TRUE(onDisk(cache, 2)) << "the record of the repeated key";
  EXPECT_TRUE(cache.debugEnsureValidity());
  // The index written back names every key once.
  cache.saveCache();
  GeometricDataCache reloaded(dir.path(), 0, 0);
  EXPECT_EQ(reloaded.getCurrentDiskSize(), kKeys + 1u);
  // The repeated key is gone, with its 4-byte length and its 6 characters, while all the records
  // stay.
  EXPECT_EQ(readAll(dir.file("cache.dat")).size(), bytes.size() - (4 + 6)) << "one key fewer";
}

TEST(GeometricDataCacheIndex, EveryTruncationLoadsCleanly) {
  qztest::ScopedTempDir dir;
  std::string full = indexHeader({"a-1", "b-2"}, 3);
  putRecord(full, 5, 1, 101, 1, 0);
  putRecord(full, 6, 2, 102, 1, 1);
  putRecord(full, 7, 3, 103, 1, 1);
  for (std::size_t length = 0; length <= full.size(); ++length) {
    writeAll(dir.file("cache.dat"), full.substr(0, length));
    GeometricDataCache cache(dir.path(), 0, 0);
    // The constructor has already read the file once, so this is a second load. It answers true
    // only for the full length; for the shorter ones the cache must still work.
    EXPECT_EQ(cache.loadCache(), length == full.size()) << length;
    // The three records add up to 5 + 6 + 7 = 18. A second load that added to the first instead of
    // replacing it would reach 36.
    EXPECT_LE(cache.getCurrentDiskSize(), 18u) << length;
    ASSERT_TRUE(cache.setDMUInfosUtf8("b-2", models(3))) << length;
    EXPECT_TRUE(cache.debugEnsureValidity()) << length;
  }
}

// ---------------------------------------------------------------------------
// Random operation sequences.

/// Reads started and not yet ended, as the retriever holds them.
struct Read {
  // The size is kept with the id because a read may end by handing the cache that many bytes.
  std::uint32_t id;
  std::uint64_t size;
};

/// The first id whose data the cache places on disk without its file; 0 for none.
std::uint32_t missingFile(GeometricDataCache& cache, std::uint32_t ids) {
  for (std::uint32_t id = 1; id < ids; ++id) {
    std::vector<char> bytes;
    bool inMemory = false, disk = false;
    std::string path;
    std::uint64_t size = 0;
    cache.hasDataUtf8Impl(id, bytes, inMemory, disk, path, size, false);
    if (!disk || inMemory) continue;
    // Ended before the file is checked, so that neither way out leaves a read behind; one left
    // open would hold the file and change what later operations do.
    cache.removeRead(id);
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != size) return id;
  }
  return 0;
}

TEST(GeometricDataCache, RandomOperationSequencesKeepEveryInvariant) {
  ClockGuard clock;
  qztest::ScopedTempDir dir;
  // The fixed seed repeats the same operations on each run, so the sequence and step in a failure
  // message are enough to find the place again.
  std::mt19937 random(67);
  const auto pick = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
  const std::vector<std::string> keys = {"A-1", "B-2"};
  // The builds differ in length, so ids 10 to 12 are valid in the first and out of range in the
  // second.
  std::vector<std::vector<of::SourceModelBuildIdInfo>> lists = {models(12), models(9)};
  lists[1][4].mHighDefVersion = 3; // one model of B in another version
  // The random files hold at most 150 bytes, so a handful of them exceeds these budgets and
  // evictions keep happening.
  auto cache = std::make_unique<GeometricDataCache>(dir.path(), 400, 200);
  std::size_t build = 0;
  ASSERT_TRUE(cache->setDMUInfosUtf8(keys[build], lists[build]));
  std::vector<Read> reads;
  for (int sequence = 0; sequence < 10000; ++sequence) {
    if (sequence % 500 == 499) {
      // A restart: the index is written and read back.
      reads.clear();
      cache.reset(); // one cache object per folder at a time, as the lock file keeps it
      // The budgets are not read from the index: a restart goes back to 400 and 200, whatever the
      // setters left.
      cache = std::make_unique<GeometricDataCache>(dir.path(), 400, 200);
      ASSERT_TRUE(cache->setDMUInfosUtf8(keys[build], lists[build]));
    }
    for (int step = 0; step < 6; ++step) {
      const std::uint32_t ids = std::uint32_t(lists[build].size());
      const std::uint32_t id = pick(ids + 1); // 0 and one beyond are invalid
      const std::uint32_t operation = pick(100);
      // A step of 0 is possible, so several entries can carry the same time and the eviction order
      // has to cope with ties.
      gNow += pick(3);
      std::vector<char> bytes;
      bool inMemory = false, disk = false;
      std::string path;
      std::uint64_t size = 0;
      if (operation < 30) { // a fetch
        const bool use = pick(4) != 0;
        if (cache->hasDataUtf8Impl(id, bytes, inMemory, disk, path, size, use) && !inMemory) {
          // The read stays open over later steps, so evictions, removals and budget changes meet
          // files that are still being read. A miss gives a temporary path instead, which is
          // filled and handed to the cache.
          if (disk) reads.push_back({id, size});
          else if (use && writeBytes(path, 1 + pick(150)))
            cache->addToCacheUtf8(id, pick(5) != 0, std::vector<char>(std::filesystem::file_size(path), 'g'), path);
        }
      } else if (operation < 50 && !reads.empty()) { // a read ends
        const std::size_t which = pick(std::uint32_t(reads.size()));
        const Read read = reads[which];
        reads.erase(reads.begin() + std::ptrdiff_t(which));
        // A read can end in two ways: with nothing to keep, or by giving the cache the bytes that
        // were read.
        if (pick(3) == 0) cache->removeRead(read.id);
        else cache->addMemoryAndDiskData(read.id, pick(4) != 0, std::vector<char>(read.size, 'g'));
      } else if (operation < 65) { // a prefetch
        if (cache->isInDiskCacheUtf8(id, disk, inMemory, bytes, path) && !disk) {
          // The length can be 0, so an empty download is tried as well.
          const std::uint32_t length = inMemory ? std::uint32_t(bytes.size()) : pick(120);
          writeBytes(path, length);
          cache->addToDiskCacheUtf8(id, pick(6) != 0, length, path);
        }
      } else if (operation < 75) {
        cache->removeFromCache(id);
      } else if (operation < 85) {
        if (pick(2)) cache->setMaxDiskSize(pick(3) == 0 ? 0 : 50 + pick(600));
        else cache->setMaxMemorySize(pick(3) == 0 ? 0 : 50 + pick(300));
        // Applied only half of the time, so that a waiting budget also meets the operations that
        // follow.
        if (pick(2)) cache->processData();
      } else if (operation < 88) {
        cache->emptyDiskCache();
      } else if (operation < 91) {
        reads.clear(); // a build change ends the reads of the old one
        build = 1 - build;
        ASSERT_TRUE(cache->setDMUInfosUtf8(keys[build], lists[build]));
      } else {
        // The name is never used, which leaves a gap in the numbering; invalid ids are asked for
        // too.
        cache->getCacheTmpFileUtf8(id, path);
      }
      // Both checks follow every single step, so a failure points at the operation that caused it
      // and not at a later one.
      ASSERT_EQ(missingFile(*cache, ids), 0u) << "sequence " << sequence << " step " << step;
      ASSERT_TRUE(cache->debugEnsureValidity()) << "sequence " << sequence << " step " << step << " operation "
                                                << operation << " id " << id;
    }
  }
}

} // namespace
