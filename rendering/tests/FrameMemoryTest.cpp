// The heap setting for the GL driver's per-frame memory.

#include <qzRendering/qzFrameMemory.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

// Blocks the size a GL driver bins a batch of triangles into come from the
// heap, and stay in it once freed: the next frame finds them instead of
// faulting fresh pages in. With the library's defaults the 512 KB blocks
// would each be mapped on their own and the freed top given back. (The
// sanitizers' allocators keep their own policy.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(FrameMemory, FreedFrameMemoryStaysInTheHeap) {
  ASSERT_TRUE(qz::keepFrameMemoryInHeap());
  constexpr std::size_t kBlock = 512 << 10, kBlocks = 96; // 48 MB
  // Counted by what is mapped apart from the heap rather than by the heap's
  // growth: blocks freed by earlier work in this process may serve these.
  const std::size_t mappedBefore = mallinfo2().hblkhd;
  std::vector<void*> blocks;
  for (std::size_t k = 0; k < kBlocks; ++k) {
    blocks.push_back(std::malloc(kBlock));
    ASSERT_NE(blocks.back(), nullptr);
    static_cast<volatile char*>(blocks.back())[kBlock - 1] = 1;
  }
  const struct mallinfo2 grown = mallinfo2();
  EXPECT_LT(grown.hblkhd, mappedBefore + kBlock); // from the heap, not mapped one by one
  for (void* block : blocks) std::free(block);
  EXPECT_EQ(mallinfo2().arena, grown.arena); // not given back
}
#endif
