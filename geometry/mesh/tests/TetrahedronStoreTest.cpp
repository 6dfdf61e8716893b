/*
 * Checks a store of tetrahedron records that grows in pages and stays dense when records are
 * released. The first test packs and unpacks the bit fields of one record and of a link, the
 * second follows record numbers and addresses across a page boundary. The third links live records
 * into a ring, releases some, and checks that records moved into freed slots kept their data and
 * that links on both sides follow them.
 */
#include "processing/qzTetrahedronStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <vector>

namespace {

using qz::meshlib::qzTetrahedronStore;
using qz::meshlib::tTetrahedron;

TEST(TetrahedronStoreTest, RecordWordsAndMarks) {
  tTetrahedron record{};
  record.mVertex[0] = 0x0ABCDEF1u;
  // The mask shares word 0 with the vertex number: mask in the top 4 bits, number in the low 28.
  // The number used here fills the low 28 bits, so any overlap would show.
  record.setBoundaryMask(0b1010u);
  EXPECT_EQ(record.vertex(0), 0x0ABCDEF1u);
  EXPECT_EQ(record.boundaryMask(), 0b1010u);
  EXPECT_EQ(record.mVertex[0] >> 28, 0b1010u);

  // The mark is bit 0 of word 14, q's lowest mantissa bit.
  record.mSphere[3] = -0.75;
  record.setMark();
  std::uint32_t words[16];
  std::memcpy(words, &record, sizeof(words));
  EXPECT_TRUE(record.isMarked());
  EXPECT_EQ(words[14] & 1u, 1u);
  EXPECT_EQ(words[15], std::bit_cast<std::uint64_t>(-0.75) >> 32);
  record.clearMark();
  EXPECT_FALSE(record.isMarked());
  // The lowest mantissa bit of -0.75 is 0, so clearing the mark restores the value exactly.
  EXPECT_EQ(record.mSphere[3], -0.75);

  // Record number and face together use all 32 bits: 30 for the record, 2 for the face.
  const std::uint32_t link = tTetrahedron::MakeLink(0x3FFFFFFEu, 3);
  EXPECT_EQ(tTetrahedron::LinkRecord(link), 0x3FFFFFFEu);
  EXPECT_EQ(tTetrahedron::LinkFace(link), 3u);
}

TEST(TetrahedronStoreTest, GrowsByPagesWithoutMovingRecords) {
  EXPECT_EQ(qzTetrahedronStore(0).getPageCount(), 1u);
  EXPECT_EQ(qzTetrahedronStore(65537).getPageCount(), 2u);

  qzTetrahedronStore store(1);
  // The constructor's count only sets up pages; the store still holds no records, and the last
  // index is then -1, hence signed.
  EXPECT_EQ(store.getLast(), -1);
  const tTetrahedron* first = &store.at(store.append());
  // Record 0 is already appended, so starting at 1 fills the first page exactly, up to 65535.
  for (std::uint32_t i = 1; i < qzTetrahedronStore::kPageSize; ++i)
    store.at(store.append()).mVertex[0] = i;
  EXPECT_EQ(store.getPageCount(), 1u);
  const std::uint32_t next = store.append();
  EXPECT_EQ(next, 65536u);
  EXPECT_EQ(store.getPageCount(), 2u);
  store.at(next).mVertex[0] = next;
  EXPECT_EQ(&store.at(0), first);
  EXPECT_EQ(store.at(65535).mVertex[0], 65535u);
  EXPECT_EQ(store.at(65536).mVertex[0], 65536u);
  EXPECT_NE(&store.at(65536), &store.at(65535) + 1) << "the second page is a block of its own";

  // Dropping back onto the first page and growing again reuses the page.
  std::vector<std::uint32_t> released;
  for (std::uint32_t i = 65530; i <= 65536; ++i) released.push_back(i);
  store.releaseRecords(released);
  EXPECT_EQ(store.getLast(), 65529);
  // Eight appends after 65529 end at 65537. Slot 65536 held its own number before, so the zero
  // below shows that a reused slot is cleared.
  for (int i = 0; i < 8; ++i) store.append();
  EXPECT_EQ(store.getLast(), 65537);
  EXPECT_EQ(store.getPageCount(), 2u);
  EXPECT_EQ(store.at(65536).mVertex[0], 0u) << "appended records start zeroed";
}

// Records 0 .. count - 1 carry their number in vertex 0; the live ones form
// a ring in index order (face 0 to the next, face 1 to the previous), the
// released ones have no links.
TEST(TetrahedronStoreTest, ReleaseFillsSlotsFromLiveRecordsOnly) {
  // Example: releasing 1 and 3 of 8 leaves 6 slots, so live records 6 and 7 move into slots 1 and
  // 3. Released records in the tail are skipped as sources.
  struct Case {
    const char* name;
    std::uint32_t count;
    std::vector<std::uint32_t> released;
    std::vector<std::uint32_t> expected; // the numbers left, slot by slot
  } cases[] = {
      {"none in the tail", 8, {1, 3}, {0, 6, 2, 7, 4, 5}},
      {"in the order given", 8, {3, 1}, {0, 7, 2, 6, 4, 5}},
      {"all in the tail", 8, {6, 7}, {0, 1, 2, 3, 4, 5}},
      {"some in the tail", 8, {7, 2, 5}, {0, 1, 6, 3, 4}},
      {"tail released first", 9, {8, 0, 6, 1}, {5, 7, 2, 3, 4}},
      {"everything but one", 4, {0, 1, 3}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzTetrahedronStore store(c.count);
    for (std::uint32_t i = 0; i < c.count; ++i) store.at(store.append()).mVertex[0] = i;
    std::vector<std::uint32_t> live;
    for (std::uint32_t i = 0; i < c.count; ++i)
      if (std::find(c.released.begin(), c.released.end(), i) == c.released.end()) live.push_back(i);
    for (std::size_t i = 0; i < live.size(); ++i) {
      tTetrahedron& record = store.at(live[i]);
      std::fill(std::begin(record.mLink), std::end(record.mLink), tTetrahedron::kNoLink);
      if (live.size() < 2) continue;
      record.mLink[0] = tTetrahedron::MakeLink(live[(i + 1) % live.size()], 1);
      // Adding the size before subtracting 1 keeps the unsigned index from wrapping at i = 0.
      record.mLink[1] = tTetrahedron::MakeLink(live[(i + live.size() - 1) % live.size()], 0);
    }
    store.releaseRecords(c.released);
    ASSERT_EQ(store.getLast() + 1, std::int32_t(c.expected.size()));
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t slot = 0; slot < c.expected.size(); ++slot)
      numbers.push_back(store.at(slot).mVertex[0]);
    EXPECT_EQ(numbers, c.expected);
    // The ring survives: every link names a slot in use whose link back
    // names this slot, and the next number in the ring.
    for (std::uint32_t slot = 0; slot < c.expected.size() && live.size() > 1; ++slot) {
      const tTetrahedron& record = store.at(slot);
      for (unsigned k = 0; k < 2; ++k) {
        const std::uint32_t neighbour = tTetrahedron::LinkRecord(record.mLink[k]);
        // Stops before a stale link is followed past the last record.
        ASSERT_LE(std::int32_t(neighbour), store.getLast());
        EXPECT_EQ(store.at(neighbour).mLink[tTetrahedron::LinkFace(record.mLink[k])],
                  tTetrahedron::MakeLink(slot, k));
      }
      // In the first case slot 1 holds number 6, at position 4 of the live list, so face 0 must
      // lead to number 7, now in slot 3.
      const std::size_t at =
          std::size_t(std::find(live.begin(), live.end(), record.mVertex[0]) - live.begin());
      EXPECT_EQ(store.at(tTetrahedron::LinkRecord(record.mLink[0])).mVertex[0],
                live[(at + 1) % live.size()]);
    }
  }
}

} // namespace
