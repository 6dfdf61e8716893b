/*
 * Holds a batch of points as three separate float arrays, one per coordinate, each owned by its
 * batch and copied in full.
 */
#include <qzMeshLib/qzDualOctree.h>

#include "dualoctree/qzAlignedFloats.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;
using qz::meshlib::allocateAlignedFloats;
using qz::meshlib::tFreeAlignedFloats;

tBatch::tSOAMultipleVector3f(std::uint64_t count) : mNoSamples(count) {
  // Owning locals hold the arrays until all three allocations have succeeded, so a throw midway
  // leaks nothing.
  auto x = allocateAlignedFloats(count), y = allocateAlignedFloats(count),
       z = allocateAlignedFloats(count);
  mX = x.release();
  mY = y.release();
  mZ = z.release();
}

tBatch::tSOAMultipleVector3f(const tSOAMultipleVector3f& other)
    : tSOAMultipleVector3f(other.mNoSamples) {
  const std::size_t n = std::size_t(mNoSamples);
  std::copy_n(other.mX, n, mX);
  std::copy_n(other.mY, n, mY);
  std::copy_n(other.mZ, n, mZ);
}

tBatch& tBatch::operator=(const tSOAMultipleVector3f& other) {
  if (this != &other) {
    // Copying before swapping leaves this batch unchanged if an allocation throws; the old arrays
    // go with the destructor of copy.
    tSOAMultipleVector3f copy(other);
    std::swap(mX, copy.mX);
    std::swap(mY, copy.mY);
    std::swap(mZ, copy.mZ);
    std::swap(mNoSamples, copy.mNoSamples);
  }
  return *this;
}

tBatch::~tSOAMultipleVector3f() {
  for (float** array : {&mX, &mY, &mZ}) {
    tFreeAlignedFloats()(*array);
    *array = nullptr;
  }
}
