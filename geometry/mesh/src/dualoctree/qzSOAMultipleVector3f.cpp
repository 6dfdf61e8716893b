#include <qzMeshLib/qzDualOctree.h>

#include <algorithm>
#include <new>

using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;

namespace {

constexpr std::align_val_t kAlignment{16};

} // namespace

tBatch::tSOAMultipleVector3f(std::uint64_t count) : mNoSamples(count) { allocate(); }

tBatch::tSOAMultipleVector3f(const tSOAMultipleVector3f& other) : mNoSamples(other.mNoSamples) {
  allocate();
  const std::size_t n = std::size_t(mNoSamples);
  std::copy_n(other.mX, n, mX);
  std::copy_n(other.mY, n, mY);
  std::copy_n(other.mZ, n, mZ);
}

tBatch& tBatch::operator=(const tSOAMultipleVector3f& other) {
  if (this != &other) {
    tSOAMultipleVector3f copy(other);
    std::swap(mX, copy.mX);
    std::swap(mY, copy.mY);
    std::swap(mZ, copy.mZ);
    std::swap(mNoSamples, copy.mNoSamples);
  }
  return *this;
}

tBatch::~tSOAMultipleVector3f() { release(); }

void tBatch::allocate() {
  const std::size_t bytes = std::size_t((mNoSamples + 3) & ~std::uint64_t(3)) * sizeof(float);
  try {
    mX = static_cast<float*>(::operator new(bytes, kAlignment));
    mY = static_cast<float*>(::operator new(bytes, kAlignment));
    mZ = static_cast<float*>(::operator new(bytes, kAlignment));
  } catch (...) {
    release();
    throw;
  }
}

void tBatch::release() {
  ::operator delete(mX, kAlignment);
  ::operator delete(mY, kAlignment);
  ::operator delete(mZ, kAlignment);
  mX = mY = mZ = nullptr;
}
