/*
 * Holds at most one block of private anonymous memory, taken from mmap and returned with munmap.
 * mAllocated tells whether there is a block; destruction, move assignment and a new allocation all
 * release through freeMemory, which relies on that flag.
 */
#include <qzSystem/VirtualMemoryAllocatorDisk.h>

#include <sys/mman.h>

#include <cstdio>
#include <utility>

namespace qz {

VirtualMemoryAllocatorDisk::~VirtualMemoryAllocatorDisk() { freeMemory(); }

// The source is left empty, so its destructor does not unmap the block a second time.
VirtualMemoryAllocatorDisk::VirtualMemoryAllocatorDisk(VirtualMemoryAllocatorDisk&& other) noexcept
    : mAllocated(std::exchange(other.mAllocated, false)),
      mAddress(std::exchange(other.mAddress, nullptr)), mSize(std::exchange(other.mSize, 0)) {}

VirtualMemoryAllocatorDisk&
VirtualMemoryAllocatorDisk::operator=(VirtualMemoryAllocatorDisk&& other) noexcept {
  if (this != &other) {
    freeMemory();
    mAllocated = std::exchange(other.mAllocated, false);
    mAddress = std::exchange(other.mAddress, nullptr);
    mSize = std::exchange(other.mSize, 0);
  }
  return *this;
}

void* VirtualMemoryAllocatorDisk::allocateMemory(std::uint64_t size) {
  // Holding two blocks would leave the first with no owner to give it back.
  freeMemory();
  void* address = MAP_FAILED;
  // mmap rejects a length of zero, and a size above SIZE_MAX would be cut by the cast. Both skip
  // the call and take the failure path, where the object stays empty because the previous block is
  // already gone.
  if (size > 0 && size <= SIZE_MAX)
    address = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) {
    std::fputs("Allocation failed :", stdout);
    return nullptr;
  }
  mAllocated = true;
  mAddress = address;
  mSize = size;
  return address;
}

void VirtualMemoryAllocatorDisk::freeMemory() {
  if (!mAllocated) return;
  mAllocated = false;
  ::munmap(mAddress, static_cast<std::size_t>(mSize));
  mAddress = nullptr;
  mSize = 0;
}

} // namespace qz
