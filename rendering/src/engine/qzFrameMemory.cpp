#include <qzRendering/qzFrameMemory.h>

#include <malloc.h>

namespace qz {

namespace {

// Room for several of a large frame's freed batches (about 31 MB each for
// 5M triangles) at the top of the heap.
constexpr int kKeptFreeHeapBytes = 256 << 20;
constexpr int kOwnMappingBytes = 32 << 20;

} // namespace

bool keepFrameMemoryInHeap() {
  static const bool kept = mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes) == 1 &&
                           mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes) == 1;
  return kept;
}

} // namespace qz
