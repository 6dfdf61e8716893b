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

bool qzObjWeld::holdsHead(const tHeads& heads, std::uint32_t vertex) const {
  const auto p = std::uint64_t(mKeys[vertex].position);
  return p < heads.size() && heads[p] == headValue(vertex);
}

// vertex plus 1 into the first free slot from the hash's.
void qzObjWeld::place(std::uint64_t hash, std::uint32_t vertex) {
  const std::uint64_t mask = (std::uint64_t(1) << mBits) - 1;
  std::uint64_t slot = hash >> (64 - mBits);
  while (mTable[slot] != 0) slot = (slot + 1) & mask;
  mTable[slot] = vertex + 1;
}

std::uint32_t qzObjWeld::add(const qzObjFaceOffset& f, tHeads& heads, std::uint64_t positions) {
  const auto p = std::uint64_t(f.position);
  if (p >= heads.size() && p < positions) heads.resize(std::max<std::uint64_t>(positions, 2 * heads.size()), 0);
  std::uint64_t* const head = p < heads.size() ? &heads[p] : nullptr;
  if (head && *head >> 32 == mGroup && sameCorner(mKeys[std::uint32_t(*head) - 1], f))
    return std::uint32_t(*head) - 1;
  const auto vertex = std::uint32_t(mKeys.size());
  // A position without a head may still have triples in the table: those
  // met before the heads reached it.
  const bool free = head && *head == 0;
  std::uint64_t hash = 0;
  if (!free || mHashed != 0) {
    hash = cornerHash(f, processSeed());
    if (mTable.empty()) {
      mBits = 4;
      mTable.assign(std::size_t(1) << mBits, 0);
    }
    const std::uint64_t mask = (std::uint64_t(1) << mBits) - 1;
    for (std::uint64_t slot = hash >> (64 - mBits); mTable[slot] != 0; slot = (slot + 1) & mask)
      if (sameCorner(mKeys[mTable[slot] - 1], f)) return mTable[slot] - 1;
  }
  mKeys.push_back(f);
  if (free) {
    *head = headValue(vertex);
    return vertex;
  }
  if (2 * (mHashed + 1) > mTable.size()) {
    std::vector<std::uint32_t> larger;
    try {
      larger.assign(mTable.size() * 2, 0);
    } catch (...) {
      mKeys.pop_back();
      throw;
    }
    mTable.swap(larger);
    ++mBits;
    for (std::uint32_t k = 0; k < vertex; ++k)
      if (!holdsHead(heads, k)) place(cornerHash(mKeys[k], processSeed()), k);
  }
  place(hash, vertex);
  ++mHashed;
  return vertex;
}

void qzObjWeld::reset(tHeads& heads, std::uint32_t group) {
  for (std::uint32_t k = 0; k < mKeys.size(); ++k)
    if (holdsHead(heads, k)) heads[std::uint64_t(mKeys[k].position)] = 0;
  mKeys.clear();
  mTable.clear();
  mBits = 0;
  mHashed = 0;
  mGroup = group;
}

} // namespace qz
