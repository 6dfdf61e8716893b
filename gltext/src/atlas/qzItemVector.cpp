/*
 * Keeps raw items of one byte size in a single block that grows on demand and never shrinks.
 * Appending goes through insert, which grows the block through reserve before it moves anything,
 * so a refused growth leaves the contents as they were. Growth may move the block, so pointers
 * from get and back hold only until the next change.
 */
#include <qzGLText/qzItemVector.h>

#include "AtlasMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qz {

namespace {

using atlas_impl::reportNoMemory;

constexpr int kLineItemArray = 51;

} // namespace

qzItemVector* qzItemVector::create(std::size_t itemSize) {
  auto* vector = new (std::nothrow) qzItemVector;
  if (!vector) {
    reportNoMemory(kLineItemArray);
    return nullptr;
  }
  vector->mItemSize = itemSize;
  if (!vector->reserve(1)) {
    delete vector;
    return nullptr;
  }
  return vector;
}

void qzItemVector::destroy(qzItemVector* vector) {
  if (!vector)
    return;
  std::free(vector->mItems);
  delete vector;
}

bool qzItemVector::reserve(std::size_t capacity) {
  if (capacity <= mCapacity)
    return true;
  if (mItemSize != 0 && capacity > SIZE_MAX / mItemSize) {
    reportNoMemory(kLineItemArray);
    return false;
  }
  // At least one byte is requested, since a zero-sized realloc may return null and look like a
  // failure. When realloc fails the old block stays valid, so mItems is replaced only after the
  // check.
  auto* items = static_cast<unsigned char*>(std::realloc(mItems, std::max<std::size_t>(1, capacity * mItemSize)));
  if (!items) {
    reportNoMemory(kLineItemArray);
    return false;
  }
  mItems = items;
  mCapacity = capacity;
  return true;
}

void* qzItemVector::get(std::size_t index) const { return index < mSize ? mItems + index * mItemSize : nullptr; }

void* qzItemVector::back() const { return mSize ? get(mSize - 1) : nullptr; }

bool qzItemVector::insert(std::size_t index, const void* item) {
  if (index > mSize)
    return false;
  // An item of this array is found again by its offset: growing moves the
  // storage, and the move below shifts the items from index on.
  const auto* bytes = static_cast<const unsigned char*>(item);
  const bool own = mItems && bytes >= mItems && bytes < mItems + mSize * mItemSize;
  std::size_t offset = own ? static_cast<std::size_t>(bytes - mItems) : 0;
  if (mSize == mCapacity && !reserve(mCapacity > SIZE_MAX / 2 ? SIZE_MAX : std::max<std::size_t>(1, mCapacity * 2)))
    return false;
  unsigned char* at = mItems + index * mItemSize;
  std::memmove(at + mItemSize, at, (mSize - index) * mItemSize);
  // The source item was itself shifted by the move. With 4-byte items A B C, insert(1, C) starts
  // with offset 8; as 8 >= 4, it becomes 12, where C now lies.
  if (own && offset >= index * mItemSize)
    offset += mItemSize;
  std::memcpy(at, own ? mItems + offset : bytes, mItemSize);
  ++mSize;
  return true;
}

bool qzItemVector::push_back(const void* item) { return insert(mSize, item); }

void qzItemVector::erase(std::size_t index) {
  if (index >= mSize)
    return;
  unsigned char* at = mItems + index * mItemSize;
  std::memmove(at, at + mItemSize, (mSize - index - 1) * mItemSize);
  --mSize;
}

} // namespace qz
