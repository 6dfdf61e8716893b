#include "qzObjWeld.h"

#include <random>

namespace qz {

namespace {

// A seed of the process's own keeps a file from choosing its collisions;
// the numbering does not depend on it.
std::uint64_t processSeed() {
  static const std::uint64_t seed = (std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
  return seed;
}

std::uint64_t cornerHash(const qzObjFaceOffset& f, std::uint64_t seed) {
  std::uint64_t h = seed ^ std::uint64_t(f.position);
  h = h * 0x9E3779B97F4A7C15ull + std::uint64_t(f.normal);
  h = h * 0xC2B2AE3D27D4EB4Full + std::uint64_t(f.texCoord);
  h ^= h >> 31;
  return h * 0x165667B19E3779F9ull;
}

bool sameCorner(const qzObjFaceOffset& a, const qzObjFaceOffset& b) {
  return a.position == b.position && a.normal == b.normal && a.texCoord == b.texCoord;
}

} // namespace

// Windows of heads past a few thousand span at most four positions a vertex.
constexpr std::uint64_t kFreeHeads = 4096;

std::uint32_t* qzObjWeld::headOf(std::uint64_t p) {
  const std::uint64_t size = mHeads.size();
  if (p - mHeadBase < size) return &mHeads[p - mHeadBase];
  const std::uint64_t limit = 4 * (mKeys.size() + 1) + kFreeHeads;
  const std::uint64_t low = size == 0 ? p : std::min(p, mHeadBase);
  const std::uint64_t high = size == 0 ? p + 1 : std::max(p + 1, mHeadBase + size);
  if (high - low > limit) return nullptr;
  // Room to grow the way the window grew, and by a quarter at least, so
  // that a run of positions moves it a few times only: positions that go on
  // at about four a vertex would otherwise move it, all of it copied, every
  // thousand vertices. Since the window grows only to a position within the
  // bound, it holds at most a quarter more heads than the bound.
  const std::uint64_t grown = std::max({high - low, std::min(2 * size, limit), size + size / 4});
  const std::uint64_t base = p < mHeadBase ? high - std::min(grown, high) : low;
  tLargeTable<std::uint32_t> heads(grown, 0);
  if (size != 0) std::copy(mHeads.begin(), mHeads.end(), heads.begin() + std::ptrdiff_t(mHeadBase - base));
  mHeads.swap(heads);
  mHeadBase = base;
  return &mHeads[p - base];
}

bool qzObjWeld::holdsHead(std::uint32_t vertex) const {
  const std::uint64_t offset = std::uint64_t(mKeys[vertex].position) - mHeadBase;
  return offset < mHeads.size() && mHeads[offset] == vertex + 1;
}

// vertex plus 1 into the first free slot from the hash's.
void qzObjWeld::place(std::uint64_t hash, std::uint32_t vertex) {
  const std::uint64_t mask = (std::uint64_t(1) << mBits) - 1;
  std::uint64_t slot = hash >> (64 - mBits);
  while (mTable[slot] != 0) slot = (slot + 1) & mask;
  mTable[slot] = vertex + 1;
}

std::uint32_t qzObjWeld::add(const qzObjFaceOffset& f) {
  std::uint32_t* const head = headOf(std::uint64_t(f.position));
  if (head && *head != 0 && sameCorner(mKeys[*head - 1], f)) return *head - 1;
  const auto vertex = std::uint32_t(mKeys.size());
  // A position without a head may still have triples in the table: those
  // met before the window reached it.
  const bool free = head && *head == 0;
  std::uint64_t hash = 0;
  if (!free || mHashed != 0) {
    hash = cornerHash(f, processSeed());
    if (mTable.empty()) {
      mTable.assign(std::size_t(16), 0);
      mBits = 4;
    }
    const std::uint64_t mask = (std::uint64_t(1) << mBits) - 1;
    for (std::uint64_t slot = hash >> (64 - mBits); mTable[slot] != 0; slot = (slot + 1) & mask)
      if (sameCorner(mKeys[mTable[slot] - 1], f)) return mTable[slot] - 1;
  }
  if (2 * (mHashed + 1) > mTable.size() && !free) {
    std::vector<std::uint32_t> larger(mTable.size() * 2, 0);
    mKeys.push_back(f);
    mTable.swap(larger);
    ++mBits;
    for (std::uint32_t k = 0; k < vertex; ++k)
      if (!holdsHead(k)) place(cornerHash(mKeys[k], processSeed()), k);
  } else {
    mKeys.push_back(f);
  }
  if (free) {
    *head = vertex + 1;
    return vertex;
  }
  place(hash, vertex);
  ++mHashed;
  return vertex;
}

// Slots are filled in first-use order, so the last triple placed has no
// other in its probe run after it: emptying its slot leaves every other
// findable.
void qzObjWeld::truncate(std::uint64_t count) {
  while (mKeys.size() > count) {
    const auto vertex = std::uint32_t(mKeys.size() - 1);
    if (holdsHead(vertex)) {
      mHeads[std::uint64_t(mKeys.back().position) - mHeadBase] = 0;
    } else {
      const std::uint64_t mask = (std::uint64_t(1) << mBits) - 1;
      std::uint64_t slot = cornerHash(mKeys.back(), processSeed()) >> (64 - mBits);
      while (mTable[slot] != vertex + 1) slot = (slot + 1) & mask;
      mTable[slot] = 0;
      --mHashed;
    }
    mKeys.pop_back();
  }
}

void qzObjWeld::clear() {
  mKeys.clear();
  mHeads.clear();
  mHeadBase = 0;
  mTable.clear();
  mBits = 0;
  mHashed = 0;
}

} // namespace qz
