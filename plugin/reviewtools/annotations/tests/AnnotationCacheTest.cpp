/*
 * Checks which ids the view instance allocator gives after releases, and which entries
 * ElementCache drops when trimmed by keep count and size limit. The Release helper leaves an entry
 * unused with a chosen time and size, and Keys reads back what survived, in list order.
 */
#include <LumerisPlugin/AnnotationCache.h>
#include <LumerisPlugin/ViewInstanceIdAllocator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kv::client::ElementCache;
using kv::client::RasterData;
using kv::client::ViewData;
using kv::client::ViewInstanceIdAllocator;

// Each row: a series of allocations (0) and releases (id), then the id the
// next allocation gives.
struct IdRow {
  const char* name;
  std::vector<std::uint32_t> steps;
  std::uint32_t next;
};

TEST(AnnotationCache, ViewInstanceIdsReuseTheSmallestFreedIdAndShrinkAtTheTop) {
  // For "release 2 then 3" the counter stands at 4: 2 waits in the free set, then 3 joins it, and
  // both are taken off the top, leaving the counter at 2. In the last row 7 is not below the
  // counter of 2, so nothing changes.
  const std::vector<IdRow> rows = {
      {"three allocations", {0, 0, 0}, 4},
      {"release 3", {0, 0, 0, 3}, 3},
      {"release 2 then 3", {0, 0, 0, 2, 3}, 2},
      {"release 1", {0, 0, 0, 1}, 1},
      {"release 1 and 2", {0, 0, 0, 2, 1}, 1},
      {"release of an id never given", {0, 7}, 2},
  };
  for (const IdRow& row : rows) {
    ViewInstanceIdAllocator ids;
    std::vector<std::uint32_t> given;
    for (std::uint32_t step : row.steps)
      if (step == 0)
        given.push_back(ids.allocate());
      else
        ids.release(step);
    EXPECT_EQ(given.front(), 1u) << row.name;
    EXPECT_EQ(ids.allocate(), row.next) << row.name;
  }
  ViewInstanceIdAllocator ids;
  EXPECT_EQ(ids.allocate(), 1u);
  EXPECT_EQ(ids.allocate(), 2u);
  EXPECT_EQ(ids.allocate(), 3u);
  ids.release(2);
  ids.release(3);
  // Shows that the counter itself fell, which the rows above cannot tell from 2 being taken out of
  // the free set.
  EXPECT_EQ(ids.nextId(), 2u);
  EXPECT_TRUE(ids.freeIds().empty());
  ids.release(1);
  EXPECT_EQ(ids.nextId(), 1u);
}

// Acquires before releasing so that the use count ends balanced; the release time decides which
// entries count as the latest.
template <class Entry> void Release(ElementCache<std::uint32_t, Entry>& cache, std::uint32_t key, std::int64_t time,
                                    std::uint32_t size) {
  Entry& entry = cache.findOrInsert(key, 0);
  entry.acquire();
  entry.mSize = size;
  entry.release(time);
}

std::vector<std::uint32_t> Keys(const ElementCache<std::uint32_t, ViewData>& cache) {
  std::vector<std::uint32_t> keys;
  for (const auto& item : cache.list()) keys.push_back(item.key);
  return keys;
}

TEST(AnnotationCache, TrimmingKeepsTheLatestReleasedAndWhatFitsTheSizeLimit) {
  constexpr std::uint32_t kFourMiB = 4u << 20;
  ElementCache<std::uint32_t, ViewData> views;
  Release(views, 1, 10, kFourMiB);
  Release(views, 2, 20, kFourMiB);
  Release(views, 3, 30, kFourMiB);
  // An entry in use is never trimmed, whatever its size.
  views.findOrInsert(4, 5).acquire();
  views.find(4)->mSize = 64u << 20;
  // The limit is 10 MiB: entries 3 and 2 make 8 MiB, entry 1 would make 12 MiB and is also beyond
  // the keep count of 2.
  views.trim(2, 10485760);
  EXPECT_EQ(Keys(views), (std::vector<std::uint32_t>{4, 3, 2}));

  ElementCache<std::uint32_t, ViewData> small;
  Release(small, 1, 10, kFourMiB);
  Release(small, 2, 20, kFourMiB);
  Release(small, 3, 30, kFourMiB);
  small.trim(2, 10485760);
  EXPECT_EQ(Keys(small), (std::vector<std::uint32_t>{3, 2}));
  // Within the size limit more than the keep count stay.
  Release(small, 5, 40, 1);
  // 1 byte and twice 4 MiB stay below 10 MiB, so all three remain despite a keep count of 1.
  small.trim(1, 10485760);
  EXPECT_EQ(Keys(small), (std::vector<std::uint32_t>{5, 3, 2}));
}

TEST(AnnotationCache, TrimmingSumsSizesWithoutWrapping) {
  // Two released entries whose sizes wrap around in 32 bits: the second
  // goes beyond the limit.
  ElementCache<std::uint32_t, RasterData> rasters;
  // In 32 bits the sum 0xFFFFFFF0 + 0x20 would wrap to 0x10 and seem to fit. Entry 1, released
  // later, stays through the keep count although it is beyond the limit by itself.
  Release(rasters, 1, 20, 0xFFFFFFF0u);
  Release(rasters, 2, 10, 0x20u);
  rasters.trim(1, 5242880);
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_EQ(rasters.list().front().key, 1u);
}

TEST(AnnotationCache, WithoutSizeLimitReleasedEntriesBeyondTheKeepCountGo) {
  ElementCache<std::uint32_t, ViewData> entries;
  for (std::uint32_t key = 1; key <= 25; ++key) Release(entries, key, key, 0);
  entries.findOrInsert(100, 0).acquire();
  // Keys 6 to 25 are the 20 latest released; key 100 is in use and does not count among them,
  // which makes 21.
  entries.trim(20, std::nullopt);
  EXPECT_EQ(entries.size(), 21u);
  EXPECT_NE(entries.find(100), nullptr);
  EXPECT_EQ(entries.find(5), nullptr);
  EXPECT_NE(entries.find(6), nullptr);
}

} // namespace
