#include <qzMeshLib/qzVertexSets.h>

#include <algorithm>
#include <bit>
#include <cstring>

qzVertexSets::qzVertexSets(std::uint32_t vertexCount) : mSlots(vertexCount) {}

std::uint32_t qzVertexSets::allocate(std::uint32_t count, std::uint32_t& room) {
  const std::uint32_t sizeClass = std::uint32_t(std::bit_width((count - 1) >> 5));
  room = 32u << sizeClass;
  if (mFree.size() <= sizeClass) mFree.resize(sizeClass + 1);
  std::vector<std::uint32_t>& free = mFree[sizeClass];
  if (!free.empty()) {
    const std::uint32_t at = free.back();
    free.pop_back();
    return at;
  }
  const std::uint32_t at = std::uint32_t(mPool.size());
  mPool.resize(mPool.size() + room);
  return at;
}

void qzVertexSets::release(std::uint32_t at, std::uint32_t room) {
  mFree[std::size_t(std::countr_zero(room >> 5))].push_back(at);
}

void qzVertexSets::reserve(tLine& line, std::uint32_t count) {
  if (count <= kInline) return;
  if (line.count <= kInline) {
    std::uint32_t room;
    const std::uint32_t at = allocate(count, room);
    std::memcpy(mPool.data() + at, line.items, line.count * sizeof(std::uint32_t));
    line.items[0] = at, line.items[1] = room;
  } else if (line.items[1] < count) {
    std::uint32_t room;
    const std::uint32_t at = allocate(count, room);
    std::memcpy(mPool.data() + at, mPool.data() + line.items[0], line.count * sizeof(std::uint32_t));
    release(line.items[0], line.items[1]);
    line.items[0] = at, line.items[1] = room;
  }
}

void qzVertexSets::append(std::uint32_t v, tKind kind, std::uint32_t value) { merge(v, kind, {&value, 1}); }

void qzVertexSets::merge(std::uint32_t v, tKind kind, std::span<const std::uint32_t> extra) {
  if (extra.empty()) return;
  tLine& line = mSlots[v].lines[kind];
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
    const std::uint32_t block = line.items[0], room = line.items[1];
    const std::size_t before = std::size_t(at - set);
    std::memcpy(line.items, set, before * sizeof(std::uint32_t));
    std::memcpy(line.items + before, at + 1, (kInline - before) * sizeof(std::uint32_t));
    release(block, room);
  } else {
    std::copy(at + 1, end, at);
  }
  --line.count;
}

void qzVertexSets::clear(std::uint32_t v, tKind kind) {
  tLine& line = mSlots[v].lines[kind];
  if (line.count > kInline) release(line.items[0], line.items[1]);
  line.count = 0;
}
