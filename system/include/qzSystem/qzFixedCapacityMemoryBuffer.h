#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <memory>

namespace qz {

/// A byte buffer whose capacity is fixed at construction, with a size from 0
/// to that capacity. The storage (capacity bytes) is only allocated when it
/// is first edited, so a filter that never runs costs nothing; it is kept
/// until the buffer goes.
///
/// Owns its storage; one thread at a time.
class QZSYSTEM_EXPORT qzFixedCapacityMemoryBuffer {
public:
  explicit qzFixedCapacityMemoryBuffer(std::uint64_t capacity);
  ~qzFixedCapacityMemoryBuffer();
  qzFixedCapacityMemoryBuffer(const qzFixedCapacityMemoryBuffer&) = delete;
  qzFixedCapacityMemoryBuffer& operator=(const qzFixedCapacityMemoryBuffer&) = delete;

  std::uint64_t getCapacity() const { return mCapacity; }
  std::uint64_t getSize() const { return mSize; }
  /// Sizes above the capacity are a programming error; they are cut to it.
  void setSize(std::uint64_t size);

  /// The storage, allocated at the first call; null when it cannot be had.
  char* editData();
  /// The storage, or null while it has never been edited.
  const char* getData() const { return mData.get(); }

private:
  std::unique_ptr<char[]> mData;
  std::uint64_t mCapacity;
  std::uint64_t mSize = 0;
};

} // namespace qz
