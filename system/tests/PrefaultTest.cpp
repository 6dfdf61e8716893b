#include <qzSystem/qzPrefault.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::size_t kPage = std::size_t(::sysconf(_SC_PAGESIZE));

// Only pages wholly inside the block count: a block that starts or ends
// inside a page leaves that page out, one inside a single page has none.
TEST(Prefault, WholePagesAreThoseInsideTheBlock) {
  // Addresses only: nothing there is touched.
  char* const base = reinterpret_cast<char*>(std::uintptr_t(64) * kPage);
  const struct {
    std::size_t offset, bytes, firstPage, pages;
  } cases[] = {
      {0, 0, 0, 0},         {0, kPage - 1, 0, 0}, {0, kPage, 0, 1},         {1, kPage, 1, 0},
      {1, 2 * kPage, 1, 1}, {kPage - 1, 2, 1, 0}, {kPage - 1, 3 * kPage + 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " + " << c.bytes);
    const qz::qzPageRun run = qz::wholePagesIn(base + c.offset, c.bytes);
    EXPECT_EQ(run.bytes, c.pages * kPage);
    if (c.pages > 0) EXPECT_EQ(run.begin, base + c.firstPage * kPage);
  }
}

// Pages around the block stay absent and everything keeps its bytes; a
// page the process may not write makes the request fail quietly.
TEST(Prefault, MakesInnerPagesPresentAndLeavesTheRestAlone) {
  constexpr std::size_t kPages = 8;
  void* mapped = ::mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* const pages = static_cast<char*>(mapped);
  qz::prefaultForWriting(pages + 100, 4 * kPage);
  unsigned char present[kPages] = {};
  ASSERT_EQ(::mincore(pages, kPages * kPage, present), 0);
  EXPECT_FALSE(present[0] & 1);
  for (std::size_t p = 4; p < kPages; ++p) EXPECT_FALSE(present[p] & 1) << p;
  // Kernels before the request leave the inner pages to fault in as written.
  if (::madvise(pages + 7 * kPage, kPage, MADV_POPULATE_WRITE) == 0)
    for (std::size_t p = 1; p < 4; ++p) EXPECT_TRUE(present[p] & 1) << p;

  std::memset(pages, 0x5A, kPages * kPage);
  ASSERT_EQ(::mprotect(pages + 2 * kPage, kPage, PROT_READ), 0);
  qz::prefaultForWriting(pages, kPages * kPage);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < kPages * kPage; ++i) changed += pages[i] != 0x5A;
  EXPECT_EQ(changed, 0u);
  ::munmap(mapped, kPages * kPage);
}

} // namespace
