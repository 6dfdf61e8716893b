#include <qzSystem/qzHugePageAllocator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

bool onHugePageBoundary(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % qz::kHugePageBytes == 0; }

// Large blocks start on huge-page boundaries; a table grown past 4 MiB
// keeps what it held; sizes that cannot be had throw instead of wrapping.
TEST(HugePageAllocator, LargeBlocksAlignedGrowthKeptImpossibleSizesThrow) {
  for (std::size_t bytes : {std::size_t(0), std::size_t(1), qz::kHugePageBytes, qz::kHugePageBytes + 1}) {
    SCOPED_TRACE(bytes);
    void* block = qz::allocateOnHugePages(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(onHugePageBoundary(block));
    static_cast<char*>(block)[bytes == 0 ? 0 : bytes - 1] = 1;
    qz::freeOnHugePages(block);
  }
  EXPECT_THROW(qz::allocateOnHugePages(std::size_t(-1) - 1), std::bad_alloc);

  std::vector<std::uint32_t, qz::qzHugePageAllocator<std::uint32_t>> table;
  const std::uint32_t count = 3u << 20; // 12 MiB, past two reallocations onto huge pages
  for (std::uint32_t i = 0; i < count; ++i) table.push_back(i * 2654435761u);
  EXPECT_TRUE(onHugePageBoundary(table.data()));
  std::uint32_t wrong = 0;
  for (std::uint32_t i = 0; i < count; ++i) wrong += table[i] != i * 2654435761u;
  EXPECT_EQ(wrong, 0u);

  qz::qzHugePageAllocator<std::uint64_t> allocator;
  EXPECT_THROW((void)allocator.allocate(std::size_t(-1) / 4), std::bad_array_new_length);
}

} // namespace
