/*
 * A byte buffer whose capacity is set at construction and whose storage is allocated only when
 * editData first needs it.
 */
#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <cassert>
#include <new>

namespace qz {

qzFixedCapacityMemoryBuffer::qzFixedCapacityMemoryBuffer(std::uint64_t capacity)
    : mCapacity(capacity) {}

qzFixedCapacityMemoryBuffer::~qzFixedCapacityMemoryBuffer() {
  mData.reset();
  mCapacity = 0;
  mSize = 0;
}

void qzFixedCapacityMemoryBuffer::setSize(std::uint64_t size) {
  assert(size <= mCapacity);
  mSize = size <= mCapacity ? size : mCapacity;
}

char* qzFixedCapacityMemoryBuffer::editData() {
  // A failed allocation returns null instead of throwing, and the next call tries again.
  if (!mData && mCapacity > 0) mData.reset(new (std::nothrow) char[mCapacity]);
  return mData.get();
}

} // namespace qz
