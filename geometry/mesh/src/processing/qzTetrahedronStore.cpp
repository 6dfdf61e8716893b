/*
 * Hands out tetrahedron records from fixed-size pages and keeps the used ones dense from 0 to
 * mLast. append works through a cached pointer to the page of the last record; releaseRecords
 * shrinks the range by moving tail records into released slots and then resets that cache. Pages
 * stay allocated when the range shrinks, and append takes them up again.
 */
#include "processing/qzTetrahedronStore.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace qz::meshlib {

qzTetrahedronStore::qzTetrahedronStore(std::size_t records) {
  const std::size_t pages = std::max<std::size_t>(1, (records + kPageSize - 1) / kPageSize);
  mPages.reserve(pages);
  for (std::size_t p = 0; p < pages; ++p)
    mPages.push_back(std::make_unique<tTetrahedron[]>(kPageSize));
  mCurrentPage = mPages.front().get();
}

std::uint32_t qzTetrahedronStore::append() {
  const std::uint32_t index = std::uint32_t(mLast + 1);
  const std::uint32_t page = index >> kPageShift;
  if (page != mCurrentPageNumber) {
    if (page == mPages.size()) mPages.push_back(std::make_unique<tTetrahedron[]>(kPageSize));
    mCurrentPageNumber = page;
    mCurrentPage = mPages[page].get();
  }
  mLast = std::int32_t(index);
  tTetrahedron& record = mCurrentPage[index & kPageMask];
  // A slot taken up again still holds an earlier record's data.
  std::memset(&record, 0, sizeof(record));
  return index;
}

void qzTetrahedronStore::releaseRecords(const std::vector<std::uint32_t>& released) {
  const std::uint32_t count = std::uint32_t(released.size());
  if (count == 0) return;
  assert(std::int64_t(count) <= std::int64_t(mLast) + 1);
  // With records 0 to 9 and released {2, 8, 5} the tail is 7 to 9: record 7 moves to 2, 8 is
  // skipped, 9 moves to 5, and mLast becomes 6.
  const std::uint32_t firstTail = std::uint32_t(mLast + 1) - count;
  std::vector<std::uint32_t> releasedTail;
  for (std::uint32_t index : released)
    if (index >= firstTail) releasedTail.push_back(index);
  std::sort(releasedTail.begin(), releasedTail.end());
  // Released records of the tail go with it; the live ones of the tail
  // fill the slots of the released records below it, one for one.
  std::uint32_t from = firstTail;
  for (std::uint32_t to : released) {
    if (to >= firstTail) continue;
    while (std::binary_search(releasedTail.begin(), releasedTail.end(), from)) ++from;
    assert(from <= std::uint32_t(mLast));
    tTetrahedron& moved = at(to);
    moved = at(from);
    for (unsigned k = 0; k < 4; ++k) {
      const std::uint32_t link = moved.mLink[k];
      if (link == tTetrahedron::kNoLink) continue;
      // The neighbour is redirected at once, so if it is a tail record too, its own later move
      // carries the new link along.
      at(tTetrahedron::LinkRecord(link)).mLink[tTetrahedron::LinkFace(link)] =
          tTetrahedron::MakeLink(to, k);
    }
    ++from;
  }
  mLast -= std::int32_t(count);
  // mLast is -1 once everything is released; shifted as an unsigned number it would name a page
  // far out of range.
  mCurrentPageNumber = mLast < 0 ? 0 : std::uint32_t(mLast) >> kPageShift;
  mCurrentPage = mPages[mCurrentPageNumber].get();
}

} // namespace qz::meshlib
