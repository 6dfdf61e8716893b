/*
 * Keeps a sorted list of numbers per vertex and kind: up to kInline numbers sit in the line
 * itself, longer lists in a block of the shared mPool. reserve moves a list to a larger block when
 * merge needs room, erase brings it back into the line, and freed blocks wait in mFree, by size
 * class, for allocate. Growing the pool can move its storage, so blocks are kept as offsets and
 * merge fetches its pointer only after reserve.
 */
#include <qzMeshLib/qzVertexSets.h>

#include <algorithm>
#include <bit>
#include <cstring>

qzVertexSets::qzVertexSets(std::uint32_t vertexCount) : mSlots(vertexCount) {}

std::size_t qzVertexSets::allocate(std::uint32_t count, std::uint32_t& sizeClass) {
  // Counts 1 to 32 give class 0, 33 to 64 class 1, 65 to 128 class 2. A count of 0 would wrap
  // around.
  sizeClass = std::uint32_t(std::bit_width((count - 1) >> 5));
  if (mFree.size() <= sizeClass) mFree.resize(sizeClass + 1);
  std::vector<std::size_t>& free = mFree[sizeClass];
  if (!free.empty()) {
    const std::size_t at = free.back();
    free.pop_back();
    return at;
  }
  const std::size_t at = mPool.size();
  mPool.resize(at + roomOf(sizeClass));
  return at;
}

void qzVertexSets::release(std::size_t at, std::uint32_t sizeClass) { mFree[sizeClass].push_back(at); }

void qzVertexSets::reserve(tLine& line, std::uint32_t count) {
  if (count <= kInline) return;
  std::uint32_t sizeClass;
  if (line.count <= kInline) {
    const std::size_t at = allocate(count, sizeClass);
    // Copied before setBlock, because the items of a line with a block hold the block's size class
    // in place of a number.
    std::memcpy(mPool.data() + at, line.items, line.count * sizeof(std::uint32_t));
    setBlock(line, at, sizeClass);
  } else if (roomOf(line.items[2]) < count) {
    const std::size_t old = poolAt(line);
    const std::uint32_t oldClass = line.items[2];
    const std::size_t at = allocate(count, sizeClass);
    std::memcpy(mPool.data() + at, mPool.data() + old, line.count * sizeof(std::uint32_t));
    release(old, oldClass);
    setBlock(line, at, sizeClass);
  }
}

void qzVertexSets::append(std::uint32_t v, tKind kind, std::uint32_t value) { merge(v, kind, {&value, 1}); }

void qzVertexSets::merge(std::uint32_t v, tKind kind, std::span<const std::uint32_t> extra) {
  if (extra.empty()) return;
  tLine& line = mSlots[v].lines[kind];
  // extra must be sorted in ascending order. Merging {5} into {2, 7} writes 7 to place 2 and 5 to
  // place 1, and 2 stays put; equal numbers are all kept.
  std::size_t i = line.count, j = extra.size(), out = i + j;
  reserve(line, std::uint32_t(out));
  line.count = std::uint32_t(out);
  // From the back, in place.
  std::uint32_t* const set = data(line);
  while (j > 0) set[--out] = i > 0 && set[i - 1] > extra[j - 1] ? set[--i] : extra[--j];
}

void qzVertexSets::erase(std::uint32_t v, tKind kind, std::uint32_t value) {
  tLine& line = mSlots[v].lines[kind];
  std::uint32_t* const set = data(line);
  std::uint32_t* const end = set + line.count;
  std::uint32_t* const at = std::lower_bound(set, end, value);
  if (at == end || *at != value) return;
  if (line.count == kInline + 1) {
    // Back into the line: the numbers before and after the erased one.
    const std::size_t block = poolAt(line);
    // Read before the copies below overwrite items.
    const std::uint32_t sizeClass = line.items[2];
    const std::size_t before = std::size_t(at - set);
    std::memcpy(line.items, set, before * sizeof(std::uint32_t));
    std::memcpy(line.items + before, at + 1, (kInline - before) * sizeof(std::uint32_t));
    release(block, sizeClass);
  } else {
    std::copy(at + 1, end, at);
  }
  --line.count;
}

void qzVertexSets::clear(std::uint32_t v, tKind kind) {
  tLine& line = mSlots[v].lines[kind];
  if (line.count > kInline) release(poolAt(line), line.items[2]);
  line.count = 0;
}
