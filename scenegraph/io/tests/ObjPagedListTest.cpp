#include "IoTestSupport.h"

#include "qzObjChunkVector.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObjMeshDriver.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qztest;
using Faces = qz::qzObjChunkVector<qz::qzObjFaceOffset>;
constexpr std::uint64_t kPage = Faces::kPageRecords;
constexpr std::uint64_t kRecord = sizeof(qz::qzObjFaceOffset);

qz::qzObjFaceOffset record(std::uint64_t i) {
  return {std::int64_t(i), std::int64_t(i) + 1, std::int64_t(i) + 2};
}

std::uintmax_t sizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

TEST(ObjPagedList, StorageAndPageFilesGrowWithTheRecords) {
  TempFolder folder;
  qz::qzObjPageFolder pages(folder.path);
  Faces faces;
  faces.pageTo(pages, "faces7_", 2);
  // A list of three records holds a few records of storage and no file,
  // and its page folder is not made yet.
  for (std::uint64_t i = 0; i < 3; ++i) ASSERT_TRUE(faces.push_back(record(i)));
  EXPECT_LE(faces.residentBytes(), 4 * kRecord);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
  // Let go, its page file holds the three records, not a page.
  std::uint64_t before = processIo("wchar:");
  ASSERT_TRUE(faces.releasePages());
  EXPECT_EQ(faces.residentBytes(), 0u);
  ASSERT_FALSE(pages.path().empty());
  const std::string prefix = pages.path() + "/faces7_";
  EXPECT_EQ(sizeOf(prefix + "0.dat"), 3 * kRecord);
  EXPECT_LT(processIo("wchar:") - before, kPage * kRecord / 8);
  // Taken up again, it grows; let go again, only the new record is written.
  ASSERT_TRUE(faces.push_back(record(3)));
  before = processIo("wchar:");
  ASSERT_TRUE(faces.releasePages());
  EXPECT_EQ(processIo("wchar:") - before, kRecord);
  EXPECT_EQ(sizeOf(prefix + "0.dat"), 4 * kRecord);

  // Past the budget of two pages the oldest page goes to its own file.
  for (std::uint64_t i = 4; i < 3 * kPage + 1; ++i) ASSERT_TRUE(faces.push_back(record(i)));
  EXPECT_EQ(sizeOf(prefix + "0.dat"), kPage * kRecord);
  EXPECT_EQ(sizeOf(prefix + "1.dat"), kPage * kRecord);
  EXPECT_FALSE(std::filesystem::exists(prefix + "3.dat"));
  // A record given back before its page went to the file is written anew.
  faces.pop_back();
  ASSERT_TRUE(faces.push_back(record(77)));
  for (std::uint64_t i : {std::uint64_t(0), std::uint64_t(5), kPage, 2 * kPage + 3}) {
    const qz::qzObjFaceOffset r = faces[i];
    EXPECT_EQ(r.position, std::int64_t(i)) << i;
    EXPECT_EQ(r.texCoord, std::int64_t(i) + 2) << i;
  }
  EXPECT_EQ(faces[3 * kPage].position, 77);
  EXPECT_FALSE(faces.failed());
  faces.clear();
  EXPECT_TRUE(std::filesystem::is_empty(pages.path()));
}

// Records appended after the list let its pages go wait in a tail: nothing
// is read back until a record is read, records given back into what the
// file holds are taken again, and the page reads back whole.
TEST(ObjPagedList, AppendsAfterAReleaseReadNothingBack) {
  TempFolder folder;
  qz::qzObjPageFolder pages(folder.path);
  Faces faces;
  faces.pageTo(pages, "faces2_", 1);
  std::vector<std::int64_t> expected;
  const std::uint64_t before = processIo("rchar:");
  std::uint64_t next = 0;
  // Rounds of a few records each, across the first page's end, then two
  // given back: one from the tail, one from what the file holds.
  for (int round = 0; faces.size() < kPage + 50; ++round) {
    for (int k = 0; k < 5 + round % 7; ++k) {
      ASSERT_TRUE(faces.push_back(record(next)));
      expected.push_back(std::int64_t(next++));
    }
    ASSERT_TRUE(faces.releasePages());
    if (round % 5 == 0) {
      ASSERT_TRUE(faces.push_back(record(next)));
      expected.push_back(std::int64_t(next++));
      faces.pop_back();
      faces.pop_back();
      expected.resize(expected.size() - 2);
    }
  }
  ASSERT_TRUE(faces.push_back(record(next)));
  expected.push_back(std::int64_t(next));
  // Only the read of /proc/self/io itself counts.
  EXPECT_LT(processIo("rchar:") - before, 1024u);
  EXPECT_EQ(sizeOf(pages.path() + "/faces2_0.dat"), kPage * kRecord);
  ASSERT_EQ(faces.size(), expected.size());
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < faces.size(); ++i) wrong += faces[i].position != expected[i];
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(faces.failed());
  EXPECT_LT(processIo("rchar:") - before, 3 * kPage * kRecord);
}

// Records taken back past a page's start leave that page empty but kept:
// when it leaves memory then, it has nothing to write, and the records that
// come after are kept, whether the pages stay in memory or go to files.
TEST(ObjPagedList, RecordsTakenBackAcrossAPageStartAreKept) {
  for (const bool paged : {false, true}) {
    SCOPED_TRACE(paged ? "out of core" : "in memory");
    TempFolder folder;
    qz::qzObjPageFolder pages(folder.path);
    Faces faces;
    if (paged) faces.pageTo(pages, "faces3_", 1);
    std::vector<std::int64_t> expected;
    for (std::uint64_t i = 0; i < kPage + 2; ++i) {
      ASSERT_TRUE(faces.push_back(record(i)));
      expected.push_back(std::int64_t(i));
    }
    for (int k = 0; k < 4; ++k) faces.pop_back();
    expected.resize(expected.size() - 4);
    // The first page comes back while the second, empty now, is what is
    // held in memory; then both fill again.
    for (std::uint64_t i = 0; i < kPage / 2; ++i) {
      ASSERT_TRUE(faces.push_back(record(1000000 + i)));
      expected.push_back(std::int64_t(1000000 + i));
    }
    ASSERT_EQ(faces.size(), expected.size());
    std::uint64_t wrong = 0;
    for (std::uint64_t i = 0; i < faces.size(); ++i) wrong += faces[i].position != expected[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(faces.failed());
    faces.clear();
    if (paged) EXPECT_TRUE(std::filesystem::is_empty(pages.path()));
  }
}

// In memory a long list takes its pages from slabs past its first slab's
// worth (4 MiB of records): every record reads back across the slabs'
// edges, a moved list keeps them, and a record given back at a slab's edge
// is taken again in place.
TEST(ObjPagedList, ALongListInMemoryReadsBackAcrossItsSlabs) {
  const std::uint64_t slab = (std::uint64_t(4) << 20) / (kPage * kRecord) * kPage;
  const std::uint64_t count = 3 * slab + kPage / 2;
  Faces faces;
  for (std::uint64_t i = 0; i < count; ++i) ASSERT_TRUE(faces.push_back(record(i)));
  faces.pop_back();
  faces.pop_back();
  ASSERT_TRUE(faces.push_back(record(count - 2)));
  ASSERT_TRUE(faces.push_back(record(count - 1)));
  for (std::uint64_t edge : {slab, 2 * slab}) {
    while (faces.size() > edge) faces.pop_back();
    for (std::uint64_t i = edge; i < count; ++i) ASSERT_TRUE(faces.push_back(record(i)));
  }
  const Faces moved(std::move(faces));
  ASSERT_EQ(moved.size(), count);
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const qz::qzObjFaceOffset r = moved[i];
    wrong += r.position != std::int64_t(i) || r.normal != std::int64_t(i) + 1 || r.texCoord != std::int64_t(i) + 2;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(faces.size(), 0u);
}

// A list in memory that cannot have its next slab (the address space is
// used up) answers false, keeps what it holds and takes no more; it does
// not throw out of push_back. In a child of its own, whose address space is
// capped a little above what it uses.
TEST(ObjPagedList, ALongListThatCannotHaveASlabFails) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators need the address space the cap takes away";
#else
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit cap{pages * std::uint64_t(::sysconf(_SC_PAGESIZE)) + (std::uint64_t(48) << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(2);
    Faces faces;
    std::uint64_t i = 0;
    try {
      while (i < (std::uint64_t(1) << 30) / kRecord && faces.push_back(record(i))) ++i;
    } catch (...) {
      ::_exit(3);
    }
    bool kept = faces.size() == i && i > 0 && !faces.push_back(record(i));
    for (std::uint64_t k = 0; kept && k < i; k += 997) kept = faces[k].position == std::int64_t(k);
    ::_exit(kept && i < (std::uint64_t(1) << 30) / kRecord ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(ObjPagedList, AListThatCannotWriteItsPageFails) {
  TempFolder folder;
  qz::qzObjPageFolder pages(folder.path);
  ASSERT_TRUE(pages.ensure());
  Faces faces;
  // A planted link where the page file would go is never followed.
  std::filesystem::create_symlink(folder.file("target"), pages.path() + "/faces1_0.dat");
  faces.pageTo(pages, "faces1_", 1);
  for (std::uint64_t i = 0; i < kPage; ++i) ASSERT_TRUE(faces.push_back(record(i)));
  EXPECT_FALSE(faces.push_back(record(kPage)));
  EXPECT_TRUE(faces.failed());
  EXPECT_FALSE(std::filesystem::exists(folder.file("target")));
  EXPECT_EQ(faces[0].position, 0); // still in memory
}

TEST(ObjPagedList, ManyOneFaceGroupsWriteNoPageFiles) {
  // 20,000 one-face groups (a 330 KB file) wrote 1.87 GB of page files.
  ScopedIo io;
  TempFolder folder, temp;
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int g = 0; g < 20000; ++g) text += "g part" + std::to_string(g) + "\nf 1 2 3\n";
  writeFile(folder.file("groups.obj"), text);
  qz::qzObjMeshDriver driver;
  driver.setUtf8TempFolder(temp.path);
  tObjects out;
  qz::qzCatalog<qz::qzImage> images("images");
  const std::uint64_t before = processIo("wchar:");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(driver.loadMeshes(out, folder.file("groups.obj"), nullptr, {}, images));
  testing::internal::GetCapturedStdout();
  EXPECT_LT(processIo("wchar:") - before, 100000u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(static_cast<qz::qzNode*>(out[0].get())->getNbChildren(), 20000);
  EXPECT_TRUE(std::filesystem::is_empty(temp.path));
}

} // namespace
