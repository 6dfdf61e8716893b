#include "dualoctree/tSharedSampleLattice.h"

#include <cassert>

tSharedSampleLattice::tSharedSampleLattice(std::uint32_t n)
    : mN(n), mSide(2 * n - 1), mEntries(std::size_t(mSide) * mSide * mSide) {
  assert(n >= 2 && n <= kLargestN);
}

std::uint32_t tSharedSampleLattice::point(const std::uint32_t q[3]) const {
  return (q[2] * mSide + q[1]) * mSide + q[0];
}

std::uint32_t tSharedSampleLattice::childPoint(unsigned child, std::uint32_t i) const {
  // A child's grid spans half the cell: its points are the lattice's, from
  // the lattice's middle on the axes where the child is the upper one.
  const std::uint32_t q[3] = {i % mN + (child & 1u) * (mN - 1),
                              (i / mN) % mN + ((child >> 1) & 1u) * (mN - 1),
                              i / (mN * mN) + ((child >> 2) & 1u) * (mN - 1)};
  return point(q);
}

std::uint32_t tSharedSampleLattice::ownPoint(std::uint32_t i) const {
  const std::uint32_t q[3] = {2 * (i % mN), 2 * ((i / mN) % mN), 2 * (i / (mN * mN))};
  return point(q);
}

bool tSharedSampleLattice::find(std::uint32_t point, const Wm4::Vector3<float>& position,
                                float& potential, Wm4::Vector3<float>& gradient) const {
  const tEntry& entry = mEntries[point];
  // The grids compute their points each from their own box: a point is the
  // same sample only where the floats agree exactly.
  if (entry.epoch != mEpoch || entry.position[0] != position[0] ||
      entry.position[1] != position[1] || entry.position[2] != position[2])
    return false;
  potential = entry.potential;
  gradient = entry.gradient;
  return true;
}

void tSharedSampleLattice::store(std::uint32_t point, const Wm4::Vector3<float>& position,
                                 float potential, const Wm4::Vector3<float>& gradient) {
  tEntry& entry = mEntries[point];
  entry.position = position;
  entry.potential = potential;
  entry.gradient = gradient;
  entry.epoch = mEpoch;
}
