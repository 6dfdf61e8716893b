/*
 * Exercises an allocator that holds at most one block of pages from the system. Each test asks for
 * a block, then frees, replaces, moves or destroys its holder, and asks the kernel whether the old
 * address range is still mapped. Freed addresses serve as plain numbers for that question and are
 * not read through. Refused requests are recognised by a null result and a text on standard
 * output.
 */
#include <qzSystem/VirtualMemoryAllocatorDisk.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// mincore fails with ENOMEM on a range that is not mapped any more, which
// tells whether a block really went back to the system.
bool isMapped(void* address, std::size_t size) {
  // mincore writes one byte for each page of the range, so this array limits how many pages can be
  // asked about.
  unsigned char pages[64];
  const long page = ::sysconf(_SC_PAGESIZE);
  // A longer range is cut to end one byte before 64 full pages, which mincore rounds up to exactly
  // 64. With 4096-byte pages, 12388 bytes count as 12388 / 4096 + 1 = 4 pages and are not cut.
  if (size / page + 1 > sizeof pages) size = sizeof pages * page - 1;
  return ::mincore(address, size, pages) == 0;
}

// 12388 bytes, no multiple of the page size, so that the last byte lies in a page that is only
// partly used.
constexpr std::uint64_t kSize = 3 * 4096 + 100;

TEST(VirtualMemoryAllocatorDisk, BlockIsZeroedWritableAndGivenBack) {
  qz::VirtualMemoryAllocatorDisk block;
  auto* bytes = static_cast<unsigned char*>(block.allocateMemory(kSize));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % ::sysconf(_SC_PAGESIZE), 0u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[kSize - 1], 0);
  std::memset(bytes, 0xA5, kSize);
  EXPECT_EQ(bytes[kSize - 1], 0xA5);

  block.freeMemory();
  EXPECT_FALSE(isMapped(bytes, kSize));
  block.freeMemory(); // a second release does nothing
}

TEST(VirtualMemoryAllocatorDisk, FreeWithoutBlockDoesNothing) {
  qz::VirtualMemoryAllocatorDisk block;
  block.freeMemory();
  block.freeMemory();
  // The capture has to start before the call, since the refusal is reported on standard output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(block.allocateMemory(0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Allocation failed :");
  block.freeMemory();
}

TEST(VirtualMemoryAllocatorDisk, SecondAllocationGivesBackTheFirst) {
  qz::VirtualMemoryAllocatorDisk block;
  void* first = block.allocateMemory(kSize);
  ASSERT_NE(first, nullptr);
  void* second = block.allocateMemory(kSize);
  ASSERT_NE(second, nullptr);
  // The system may hand out the same address again once the first block is gone; the range is then
  // mapped for a good reason.
  if (second != first) {
    EXPECT_FALSE(isMapped(first, kSize));
  }
  EXPECT_TRUE(isMapped(second, kSize));
}

TEST(VirtualMemoryAllocatorDisk, DestructionAndMovesGiveBackExactlyOnce) {
  void* address = nullptr;
  {
    qz::VirtualMemoryAllocatorDisk block;
    address = block.allocateMemory(kSize);
    ASSERT_NE(address, nullptr);
    qz::VirtualMemoryAllocatorDisk moved(std::move(block));
    block.freeMemory(); // the source holds nothing any more
    EXPECT_TRUE(isMapped(address, kSize));

    qz::VirtualMemoryAllocatorDisk other;
    void* otherAddress = other.allocateMemory(kSize);
    ASSERT_NE(otherAddress, nullptr);
    // The target has to release its own block before it takes over the other one.
    other = std::move(moved);
    EXPECT_FALSE(isMapped(otherAddress, kSize));
    EXPECT_TRUE(isMapped(address, kSize));
  }
  // Three holders were destroyed at the end of the scope, and just one of them still had this
  // block.
  EXPECT_FALSE(isMapped(address, kSize));
}

TEST(VirtualMemoryAllocatorDisk, RefusedAllocationLeavesNothingHeld) {
  qz::VirtualMemoryAllocatorDisk block;
  void* first = block.allocateMemory(kSize);
  ASSERT_NE(first, nullptr);
  testing::internal::CaptureStdout();
  // Far beyond any address space the system grants.
  EXPECT_EQ(block.allocateMemory(std::uint64_t(1) << 62), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Allocation failed :");
  // The earlier block is given up even though the new request failed.
  EXPECT_FALSE(isMapped(first, kSize));
}

} // namespace
