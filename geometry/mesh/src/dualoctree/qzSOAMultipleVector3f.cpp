#include <qzMeshLib/qzDualOctree.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>

using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;

namespace {

constexpr std::align_val_t kAlignment{16};

struct tFreeArray {
  void operator()(float* array) const { ::operator delete(array, kAlignment); }
};
using tArray = std::unique_ptr<float, tFreeArray>;

/// Room for count floats padded to a multiple of four, 16-byte aligned.
tArray allocateArray(std::uint64_t count) {
  const std::size_t bytes = std::size_t((count + 3) & ~std::uint64_t(3)) * sizeof(float);
  return tArray(static_cast<float*>(::operator new(bytes, kAlignment)));
}

} // namespace

tBatch::tSOAMultipleVector3f(std::uint64_t count) : mNoSamples(count) {
  tArray x = allocateArray(count), y = allocateArray(count), z = allocateArray(count);
  mX = x.release();
  mY = y.release();
  mZ = z.release();
}

tBatch::tSOAMultipleVector3f(const tSOAMultipleVector3f& other) : tSOAMultipleVector3f(other.mNoSamples) {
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

tBatch::~tSOAMultipleVector3f() {
  for (float** array : {&mX, &mY, &mZ}) {
    tFreeArray()(*array);
    *array = nullptr;
  }
}
