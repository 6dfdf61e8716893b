/*
 * Writes small instance id tables to disk, loads them into a cache and checks what a converter
 * makes of them: geometry ids, weight sums and log lines. A table gives one geometry id for each
 * part instance id, counted from 1. The converter looks up the input ids, tags the geometry ids
 * found in a bit set and reads them back, so the output is ascending and free of duplicates
 * whatever the input order. A cache is loaded before a converter is built on it, and it outlives
 * that converter. Malformed input is refused, while ids the table does not hold are skipped.
 */
#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>

#include <TaskCore/IdVectors.h>

#include "InstanceIdTableFile.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kv::client::InstanceIdToGeomIdCache;
using kv::client::InstanceIdToGeomIdConverter;

// Gives each test its own folder with a loaded three-entry table. Instances 1 and 3 share geometry
// 7, and the smaller id 3 comes second, so the result {3, 7} shows both the sorting and the
// removal of duplicates.
class InstanceIdTable : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/instanceidtableXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    mPath = mFolder + "/InstanceIdTable.bin.compressed";
    // 1 -> 7, 2 -> 3, 3 -> 7: M = 7, N = 3.
    ASSERT_TRUE(adaptertest::WriteInstanceIdTable(mPath, 7, {7, 3, 7}));
    ASSERT_TRUE(mCache.loadCache(mPath, adaptertest::BuildProperties()));
  }
  // The files go first because a folder can be removed only when it is empty. "cut" is written by
  // some tests only; in the others its removal fails without effect.
  void TearDown() override {
    std::remove(mPath.c_str());
    std::remove((mFolder + "/cut").c_str());
    std::remove(mFolder.c_str());
  }

  // Builds a new converter for each call, so no tags can carry over between calls. The list is
  // returned by value because `out` ends with this function.
  std::vector<std::uint32_t> convert(const std::vector<int>& ids, InstanceIdToGeomIdConverter::InputArrayType type,
                                     bool* ok = nullptr) {
    InstanceIdToGeomIdConverter converter(&mCache);
    kv::tGIIDVector out;
    const bool done = converter.getGeomIdFromInstanceIdArray(ids, type, out);
    if (ok) *ok = done;
    return out.getList(kv::BuildSource);
  }

  std::string mFolder;
  std::string mPath;
  InstanceIdToGeomIdCache mCache;
};

TEST_F(InstanceIdTable, ConvertsEachInputKind) {
  using C = InstanceIdToGeomIdConverter;
  // In a mixed array the first number is a count that is not used. After it, a number with the top
  // bit set starts a range and the next number ends it: -2147483647 is 0x80000001, so {99,
  // -2147483647, 3} means 1 to 3. Without that bit the number is a single id, so {1, 2} means id
  // 2, which gives geometry 3.
  struct Case {
    const char* what;
    std::vector<int> ids;
    C::InputArrayType type;
    std::vector<std::uint32_t> geometry;
  } cases[] = {
      {"ids", {3, 1, 2, 1}, C::IdArray, {3, 7}},
      {"mixed range, count ignored", {99, -2147483647, 3}, C::MixedArray, {3, 7}},
      {"mixed single", {1, 2}, C::MixedArray, {3}},
      {"ranges", {2, 3, 1, 1}, C::RangeArray, {3, 7}},
      {"reversed range", {3, 2}, C::RangeArray, {}},
      {"ids outside the table", {0, 4, 1000000, -5}, C::IdArray, {}},
      {"range past the table", {2, 2000000000}, C::RangeArray, {3, 7}},
      {"mixed range cut before its end", {1, int(0x80000001u)}, C::MixedArray, {}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(convert(c.ids, c.type, &ok), c.geometry) << c.what;
    // Ids outside the table, reversed ranges and a mixed range without its end add nothing, but
    // the call still succeeds.
    EXPECT_TRUE(ok) << c.what;
  }
}

TEST_F(InstanceIdTable, RefusalsLeaveTheOutputAlone) {
  qztest::LogCapture log;
  bool ok = true;
  InstanceIdToGeomIdConverter converter(&mCache);
  kv::tGIIDVector out;
  // A marker value: a refused call must neither clear the list nor add to it.
  out.editList(kv::BuildSource) = {42};
  // Three numbers cannot form pairs of start and end, so the whole array is refused, including the
  // complete pair 1 to 2.
  EXPECT_FALSE(converter.getGeomIdFromInstanceIdArray({1, 2, 3}, InstanceIdToGeomIdConverter::RangeArray, out));
  EXPECT_EQ(log.count("InstanceIdToGeomIdConverter invalid range array"), 1);
  EXPECT_FALSE(converter.getGeomIdFromInstanceIdArray({1}, InstanceIdToGeomIdConverter::InputArrayType(5), out));
  EXPECT_EQ(out.getList(kv::BuildSource), std::vector<std::uint32_t>{42});

  // Without a cache even an empty input is refused. The same empty input over the loaded cache
  // succeeds below, so the refusal is due to the cache.
  InstanceIdToGeomIdConverter none(nullptr);
  EXPECT_FALSE(none.getGeomIdFromInstanceIdArray({}, InstanceIdToGeomIdConverter::IdArray, out));
  EXPECT_EQ(log.count("InstanceIdToGeomIdConverter is not available"), 1);
  EXPECT_TRUE(convert({}, InstanceIdToGeomIdConverter::IdArray, &ok).empty());
  EXPECT_TRUE(ok);
}

TEST_F(InstanceIdTable, EveryPrefixOfARangeArray) {
  // The pairs are 1-1, 2-3, 3-2 and 1-3. The first gives {7}, the second adds 3, the reversed
  // third adds nothing and the fourth repeats known ids. Odd lengths cut a pair in half and are
  // refused.
  const std::vector<int> ranges{1, 1, 2, 3, 3, 2, 1, 3};
  for (std::size_t length = 0; length <= ranges.size(); ++length) {
    qztest::LogCapture log;
    bool ok = false;
    const auto out = convert(std::vector<int>(ranges.begin(), ranges.begin() + std::ptrdiff_t(length)),
                             InstanceIdToGeomIdConverter::RangeArray, &ok);
    EXPECT_EQ(ok, length % 2 == 0) << length;
    const std::vector<std::uint32_t> expected =
        length < 2 ? std::vector<std::uint32_t>{} : length < 4 ? std::vector<std::uint32_t>{7} : std::vector<std::uint32_t>{3, 7};
    // For odd lengths `expected` has no meaning, so it is compared only after a successful call.
    if (ok) {
      EXPECT_EQ(out, expected) << length;
    }
  }
}

TEST_F(InstanceIdTable, OutsideIdsWarnOncePerCall) {
  qztest::LogCapture log;
  // Four of the five ids are outside the table: 0, which is no instance, and 4 to 6, which lie
  // past the last entry.
  convert({0, 4, 5, 6, 1}, InstanceIdToGeomIdConverter::IdArray);
  int warnings = 0;
  // Counts by level, since the capture also holds other lines, such as the converter's DEBUG
  // message on its memory use.
  for (const auto& line : log.lines())
    if (line.type == qz::WARNING) ++warnings;
  EXPECT_EQ(warnings, 1);
}

// The file's geometry ids are not checked against its M at load: one above
// M, even one sharing the bit set's last word, is skipped, not returned.
TEST_F(InstanceIdTable, GeometryIdsAboveTheHeaderCountAreSkipped) {
  // Geometry id 40 fits into the same 64-bit word as 7, so a check on the word index alone would
  // let it through. 100000 lies far beyond that word.
  ASSERT_TRUE(adaptertest::WriteInstanceIdTable(mPath, 7, {7, 3, 40, 100000}));
  InstanceIdToGeomIdCache cache;
  ASSERT_TRUE(cache.loadCache(mPath, adaptertest::BuildProperties()));
  qztest::LogCapture log;
  InstanceIdToGeomIdConverter converter(&cache);
  kv::tGIIDVector out;
  ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray({1, 2, 3, 4}, InstanceIdToGeomIdConverter::IdArray, out));
  EXPECT_EQ(out.getList(kv::BuildSource), (std::vector<std::uint32_t>{3, 7}));
  // Both skipped ids are reported in one line.
  EXPECT_TRUE(log.has(qz::WARNING, "", "InstanceIdToGeomIdConverter skipped 2 ids"));
}

// The bit set is sized by the ids the table holds, not by the M a file
// declares: a 12-byte file with M = 2^32 - 1 took 512 MiB per converter.
TEST_F(InstanceIdTable, TheBitSetCostsWhatTheTableHolds) {
  // The buffer is made of 8-byte words. A highest id of 9 needs 10 bits, hence one word. A highest
  // id of 1000 needs 1001 bits, hence 16 words or 128 bytes. The empty table still takes one word.
  // In the fourth case M = 1000 would ask for 128 bytes, but the ids held need only 8.
  struct Case {
    std::uint32_t m;
    std::vector<std::uint32_t> geometry;
    std::vector<std::uint32_t> converted;
    const char* bytes;
  } cases[] = {
      {0xffffffffu, {}, {}, "8"},
      {0xffffffffu, {5, 9}, {5, 9}, "8"},
      {0xffffffffu, {5, 1000}, {5, 1000}, "128"},
      {1000, {5, 9}, {5, 9}, "8"},
      {7, {5, 9}, {5}, "8"}, // an id above M is still skipped
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(adaptertest::WriteInstanceIdTable(mPath, c.m, c.geometry));
    InstanceIdToGeomIdCache cache;
    ASSERT_TRUE(cache.loadCache(mPath, adaptertest::BuildProperties()));
    // The cache still reports M as the file declares it; only the size of the bit set does not
    // follow it.
    EXPECT_EQ(cache.getMaxGeometryInstanceId(), c.m);
    // Has to be in place before the converter is built, so that the memory message is caught
    // whenever it is written.
    qztest::LogCapture log;
    InstanceIdToGeomIdConverter converter(&cache);
    kv::tGIIDVector out;
    ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray({1, 2}, InstanceIdToGeomIdConverter::IdArray, out));
    EXPECT_EQ(out.getList(kv::BuildSource), c.converted) << c.m;
    EXPECT_TRUE(log.has(qz::DEBUG, "memory", std::string("InstanceIdToGeomIdConverter tag buffer use ") + c.bytes +
                                                 "B of memory"))
        << c.m << " " << c.geometry.size();
  }
}

// Wide: ranges from the server that cover the same ids again and again
// cost the ids they cover once, not once per range (20,000 copies of a
// 100,000-id range took 2 billion steps, 6 s).
TEST_F(InstanceIdTable, OverlappingRangesAreWalkedOnce) {
  std::vector<std::uint32_t> geometry(100000);
  // Spreads the instances evenly over geometry ids 1 to 1000, so each of them has 100 instances.
  for (std::size_t i = 0; i < geometry.size(); ++i) geometry[i] = std::uint32_t(i % 1000) + 1;
  ASSERT_TRUE(adaptertest::WriteInstanceIdTable(mPath, 1000, geometry));
  InstanceIdToGeomIdCache cache;
  ASSERT_TRUE(cache.loadCache(mPath, adaptertest::BuildProperties()));
  InstanceIdToGeomIdConverter converter(&cache);
  std::vector<int> ranges;
  // The leading 0 stands in the place of the count, which the converter does not use.
  std::vector<int> mixed{0};
  for (int i = 0; i < 20000; ++i) {
    // Starts vary from 1 to 7 and ends from 99996 to 100000, so the ranges overlap heavily without
    // all being equal.
    ranges.insert(ranges.end(), {1 + i % 7, 100000 - i % 5});
    mixed.insert(mixed.end(), {int(0x80000001u), 100000});
  }
  ranges.insert(ranges.end(), {50, 40}); // reversed: nothing
  std::vector<std::uint32_t> all(1000);
  for (std::uint32_t i = 0; i < 1000; ++i) all[i] = i + 1;
  // Weights are indexed by geometry id, so id 1000 needs 1001 entries.
  const std::vector<unsigned int> weights(1001, 2);
  // Every id of every range still counts in the weights.
  std::uint64_t rangeIds = 0;
  // Adds end - start + 1 for each range. For i = 6 that is 99999 - 7 + 1 = 99993. The reversed
  // range adds nothing and is left out.
  for (int i = 0; i < 20000; ++i) rangeIds += std::uint64_t(100000 - i % 5 - (1 + i % 7) + 1);
  for (const auto& [ids, type, count] :
       {std::tuple{ranges, InstanceIdToGeomIdConverter::RangeArray, rangeIds},
        std::tuple{mixed, InstanceIdToGeomIdConverter::MixedArray, std::uint64_t(20000) * 100000}}) {
    kv::tGIIDVector out;
    std::uint64_t sum = 0;
    ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray(ids, type, out, &sum, &weights));
    EXPECT_EQ(out.getList(kv::BuildSource), all);
    // Each weight is 2, so the sum is twice the number of input ids, repeats included, although
    // the output lists each geometry id once.
    EXPECT_EQ(sum, 2 * count);
  }
}

// Weights count once per input id: a part instance listed twice, or two
// part instances of one geometry instance, add twice; a geometry id beyond
// the weights adds nothing.
TEST_F(InstanceIdTable, WeightsAddOncePerInputId) {
  using C = InstanceIdToGeomIdConverter;
  // The full weights give geometry 3 the weight 10 and geometry 7 the weight 5. Ids {3, 1, 2, 1}
  // add 5 + 5 + 10 + 5 = 25. Ranges 1-3 and 2-3 add 20 + 15 = 35. In the mixed case id 1 adds 5
  // and the range 1-3 adds 20. With only four weights, geometry 7 adds nothing and the sum is 10.
  struct Case {
    const char* what;
    std::vector<int> ids;
    C::InputArrayType type;
    std::vector<unsigned int> weights;
    std::uint64_t sum;
  } cases[] = {
      {"ids", {3, 1, 2, 1}, C::IdArray, {0, 0, 0, 10, 0, 0, 0, 5}, 25},
      {"overlapping ranges", {1, 3, 2, 3}, C::RangeArray, {0, 0, 0, 10, 0, 0, 0, 5}, 35},
      {"mixed", {4, 1, int(0x80000001u), 3}, C::MixedArray, {0, 0, 0, 10, 0, 0, 0, 5}, 25},
      {"weights too short for 7", {1, 2, 3}, C::IdArray, {0, 0, 0, 10}, 10},
  };
  for (const Case& c : cases) {
    InstanceIdToGeomIdConverter converter(&mCache);
    kv::tGIIDVector out;
    // Starts at a value no case expects, which shows that the call sets the sum and does not add
    // to it.
    std::uint64_t sum = 99;
    ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray(c.ids, c.type, out, &sum, &c.weights)) << c.what;
    EXPECT_EQ(sum, c.sum) << c.what;
    // Holds for the short weights as well: geometry 7 has no weight there but is still returned.
    EXPECT_EQ(out.getList(kv::BuildSource), (std::vector<std::uint32_t>{3, 7})) << c.what;
  }
}

// The bit set is cleared word by word as it is read: a second call on the
// same converter sees nothing of the first.
TEST_F(InstanceIdTable, ConsecutiveCallsShareNoTags) {
  InstanceIdToGeomIdConverter converter(&mCache);
  // Reused for all three calls, so the checks also show that a successful call replaces the list.
  // The last one finds nothing and leaves it empty, unlike a refused call.
  kv::tGIIDVector out;
  ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray({1, 2}, InstanceIdToGeomIdConverter::IdArray, out));
  EXPECT_EQ(out.getList(kv::BuildSource), (std::vector<std::uint32_t>{3, 7}));
  ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray({2}, InstanceIdToGeomIdConverter::IdArray, out));
  EXPECT_EQ(out.getList(kv::BuildSource), (std::vector<std::uint32_t>{3}));
  ASSERT_TRUE(converter.getGeomIdFromInstanceIdArray({5}, InstanceIdToGeomIdConverter::IdArray, out));
  EXPECT_TRUE(out.getList(kv::BuildSource).empty());
}

TEST_F(InstanceIdTable, FileFailures) {
  qztest::LogCapture log;
  InstanceIdToGeomIdCache cache;
  EXPECT_FALSE(cache.loadCache(mFolder + "/missing", adaptertest::BuildProperties()));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open "));

  const std::string other = mFolder + "/cut";
  // The words of a table are a version, M, N and then the geometry ids. Here the version is 2, and
  // the load is refused for that.
  ASSERT_TRUE(adaptertest::WriteCompressedWords(other, {2, 7, 0}));
  EXPECT_FALSE(cache.loadCache(other, adaptertest::BuildProperties()));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Invalid InstanceIdToGeomIdConverter version "));

  // N = 0: only entry 0.
  ASSERT_TRUE(adaptertest::WriteInstanceIdTable(other, 0, {}));
  ASSERT_TRUE(cache.loadCache(other, adaptertest::BuildProperties()));
  EXPECT_TRUE(cache.isCacheAvailable());
  // The list has one entry more than N. Entry 0 belongs to no instance and lets an instance id
  // serve directly as the index.
  EXPECT_EQ(cache.getGeometryIdByInstanceId().size(), 1u);

  // A huge declared count over a short stream fails without taking the
  // memory the count asks for.
  ASSERT_TRUE(adaptertest::WriteCompressedWords(other, {1, 7, 0xfffffff0u, 1, 2}));
  // Uses the cache that has just loaded a table, so the next check also shows that a failed load
  // does not leave the earlier table available.
  EXPECT_FALSE(cache.loadCache(other, adaptertest::BuildProperties()));
  EXPECT_FALSE(cache.isCacheAvailable());
}

TEST_F(InstanceIdTable, EveryTruncationFailsCleanly) {
  std::ifstream in(mPath, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u);
  qztest::LogCapture log;
  const std::string cut = mFolder + "/cut";
  // Stops one short of the full length, since the whole file is the table that SetUp loaded
  // successfully.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    {
      // The inner block closes the stream, which writes the bytes out before the cache opens the
      // same file.
      std::ofstream out(cut, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(length));
    }
    // A new cache for each length, so no result can depend on an earlier load.
    InstanceIdToGeomIdCache cache;
    EXPECT_FALSE(cache.loadCache(cut, adaptertest::BuildProperties())) << length;
    EXPECT_FALSE(cache.isCacheAvailable());
  }
}

} // namespace
