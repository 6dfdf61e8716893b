#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>

namespace qz {

/// One block of read-write memory taken straight from the operating
/// system's virtual memory, outside the heap, and given back as a whole. The
/// pages are ordinary anonymous memory that the system may page out; no file
/// of its own backs them.
///
/// The object owns its block: a new allocation gives the previous block back
/// first, and destruction gives back what is still held. It moves but does
/// not copy, so that one block never has two owners. One object is used by
/// one thread at a time.
class QZSYSTEM_EXPORT VirtualMemoryAllocatorDisk {
public:
  VirtualMemoryAllocatorDisk() = default;
  ~VirtualMemoryAllocatorDisk();

  VirtualMemoryAllocatorDisk(const VirtualMemoryAllocatorDisk&) = delete;
  VirtualMemoryAllocatorDisk& operator=(const VirtualMemoryAllocatorDisk&) = delete;
  /// The new object takes the block; the source is left empty.
  VirtualMemoryAllocatorDisk(VirtualMemoryAllocatorDisk&& other) noexcept;
  /// Gives back this object's block, then takes the source's.
  VirtualMemoryAllocatorDisk& operator=(VirtualMemoryAllocatorDisk&& other) noexcept;

  /// Reserves and commits size bytes of zero-filled read-write memory in one
  /// step and returns their address, page-aligned. On failure (size 0, or no
  /// memory) it writes "Allocation failed :" to standard output without a
  /// line end and returns null; the object then holds nothing.
  void* allocateMemory(std::uint64_t size);

  /// Gives the whole block back; nothing happens when none is held.
  void freeMemory();

private:
  bool mAllocated = false;
  void* mAddress = nullptr;
  /// Linux releases a mapping by its length, so the length is kept too.
  std::uint64_t mSize = 0;
};

} // namespace qz
