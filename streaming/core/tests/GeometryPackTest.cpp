/*
 * Packs blocks of bytes into files in a temporary folder, checks the raw layout and reads the
 * blocks back by id. File 0 starts with a version and an entry count, followed by 12-byte entries
 * of file number, offset and length, one for each id. A test starts the packer, adds blocks and
 * ends the pack; a header then loads the index, and a reader initialised with that header fetches
 * the blocks. Further tests damage the index, provoke read errors, watch the order of deletion and
 * let a forked child run into a file size limit.
 */
#include <LiveGenCore/GeometryPackHeader.h>
#include <LiveGenCore/GeometryPackReader.h>
#include <LiveGenCore/ofGeometryPacker.h>

#include "GeometryPackFileIo.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "SynthBuildFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using of::GeometryPackHeader;
using of::GeometryPackReader;
using qztest::LogCapture;
using Packer = livegentest::SynthPacker;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line can open the complete file.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The caller
// keeps at + 4 within the string.
std::uint32_t wordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::string block(std::size_t size, char fill) { return std::string(size, fill); }

} // namespace

TEST(GeometryPack, EmptyPackIsOneZeroEntry) {
  qztest::ScopedTempDir folder;
  Packer packer;
  ASSERT_TRUE(packer.startPackingUtf8(0, folder.path(), "high", "bin"));
  // Starts at 7, so the 0 checked below must have been stored by endPacking.
  std::uint32_t highest = 7;
  ASSERT_TRUE(packer.endPacking(&highest));
  EXPECT_EQ(highest, 0u);
  const std::string bytes = readFile(folder.file("high_0.bin"));
  // The explicit length 8 is needed because the literal contains NUL bytes. A highest id of 0
  // still means one entry, so the file has 8 + 12 = 20 bytes.
  EXPECT_EQ(bytes, std::string("\3\0\0\0\1\0\0\0", 8) + std::string(12, '\0'));

  GeometryPackHeader header;
  ASSERT_TRUE(header.loadPackHeader(folder.path(), "high"));
  EXPECT_FALSE(header.empty());
  EXPECT_EQ(header.getMaxSourceModelBuildId(), 0u);
  GeometryPackReader reader;
  reader.init(&header);
  // The 'k' is a marker: a failed read has to leave the caller's vector as it was.
  std::vector<char> data = {'k'};
  EXPECT_FALSE(reader.getGeometryData(0, data));
  EXPECT_FALSE(reader.getGeometryData(1, data)); // beyond the index
  EXPECT_EQ(data, std::vector<char>{'k'});
}

TEST(GeometryPack, BlocksLieOnPageBoundariesAndReadBack) {
  qztest::ScopedTempDir folder;
  Packer packer;
  // A highest id of 3 gives four entries, 0 to 3. The index takes 8 + 4 * 12 = 56 bytes, and the
  // first block starts at the next page boundary, 4096.
  ASSERT_TRUE(packer.startPackingUtf8(3, folder.path(), "high", "bin"));
  EXPECT_FALSE(packer.addGeometryFile("x", 1, 4)); // one past the last id
  EXPECT_FALSE(packer.addGeometryFile("x", 0, 1)); // empty
  const std::string ten = block(10, 'a');
  ASSERT_TRUE(packer.addGeometryFile(ten.data(), 10, 1));
  ASSERT_TRUE(packer.addGeometryFile("0123456789", 10, 3));
  ASSERT_TRUE(packer.endPacking());
  const std::string bytes = readFile(folder.file("high_0.bin"));
  // The last block is not padded, so the file ends right after its 10 bytes.
  ASSERT_EQ(bytes.size(), 8192u + 10);
  // Entries: id 0 and 2 empty, id 1 at 4096, id 3 at 8192.
  EXPECT_EQ(wordAt(bytes, 4), 4u);
  EXPECT_EQ(bytes.substr(8, 12), std::string(12, '\0'));
  // The entry of id n starts at 8 + 12 * n, which is 20 for id 1 and 44 for id 3. The file number
  // comes first, the offset 4 bytes later and the length 8 bytes later.
  EXPECT_EQ(wordAt(bytes, 20), 0u);
  EXPECT_EQ(wordAt(bytes, 24), 4096u);
  EXPECT_EQ(wordAt(bytes, 28), 10u);
  EXPECT_EQ(wordAt(bytes, 44), 0u);
  EXPECT_EQ(wordAt(bytes, 48), 8192u);
  EXPECT_EQ(bytes.substr(8192), "0123456789");

  GeometryPackHeader header;
  ASSERT_TRUE(header.loadPackHeader(folder.path(), "high"));
  const GeometryPackHeader copy = header;
  GeometryPackReader reader;
  reader.init(&copy);
  std::vector<char> data;
  // Ids can be read in any order; the result replaces what the vector held.
  ASSERT_TRUE(reader.getGeometryData(3, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "0123456789");
  ASSERT_TRUE(reader.getGeometryData(1, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), ten);
  EXPECT_FALSE(reader.getGeometryData(2, data));
}

TEST(GeometryPack, TheFileLimitStartsTheNextFile) {
  qztest::ScopedTempDir folder;
  // A limit of 10000 bytes stands for the 2^31 - 1 mark.
  Packer packer(10000);
  ASSERT_TRUE(packer.startPackingUtf8(3, folder.path(), "high", "bin"));
  const std::string big = block(5000, 'b');
  ASSERT_TRUE(packer.addGeometryFile(big.data(), 5000, 1)); // 4096 .. 9096
  ASSERT_TRUE(packer.addGeometryFile(big.data(), 5000, 2)); // 8192 + 5000 reaches it: file 1
  const std::string huge = block(7000, 'h');
  ASSERT_TRUE(packer.addGeometryFile(huge.data(), 7000, 3)); // too long for any file: alone in file 2
  std::uint32_t highest = 0;
  ASSERT_TRUE(packer.endPacking(&highest));
  EXPECT_EQ(highest, 2u);
  const std::string one = readFile(folder.file("high_1.bin"));
  EXPECT_EQ(wordAt(one, 0), 3u);
  // File 1 carries no entries, yet it also starts with the version word and keeps its first block
  // at 4096.
  EXPECT_EQ(one.size(), 4096u + 5000);
  const std::string zero = readFile(folder.file("high_0.bin"));
  // The entries of ids 2 and 3 start at 8 + 24 = 32 and 8 + 36 = 44. They say that id 2 lies in
  // file 1 at offset 4096 and id 3 in file 2.
  EXPECT_EQ(wordAt(zero, 8 + 24), 1u);
  EXPECT_EQ(wordAt(zero, 8 + 28), 4096u);
  EXPECT_EQ(wordAt(zero, 8 + 36), 2u);

  GeometryPackHeader header;
  ASSERT_TRUE(header.loadPackHeader(folder.path(), "high"));
  EXPECT_EQ(header.getMaxPackFileId(), 2u);
  EXPECT_EQ(header.getPackFilePathUtf8(1), folder.path() + "/high_1.bin");
  GeometryPackReader reader;
  reader.init(&header);
  std::vector<char> data;
  ASSERT_TRUE(reader.getGeometryData(2, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), big);
  ASSERT_TRUE(reader.getGeometryData(3, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), huge);

  // One deletion fails (a folder stands where file 1 was); the others go on.
  std::filesystem::remove(folder.file("high_1.bin"));
  // The folder cannot be deleted as a file, so the erase has to return false. That files 2 and 0
  // are gone afterwards shows that it does not stop at the failure.
  std::filesystem::create_directory(folder.file("high_1.bin"));
  EXPECT_FALSE(header.erasePackFromHdd());
  EXPECT_FALSE(std::filesystem::exists(folder.file("high_2.bin")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("high_0.bin")));
}

// The pack goes from its highest file down, so that a pack cut short by a
// failed erase still starts with its header file.
TEST(GeometryPack, EraseGoesFromTheHighestFileDown) {
  qztest::ScopedTempDir folder;
  Packer packer(10000);
  ASSERT_TRUE(packer.startPackingUtf8(3, folder.path(), "high", "bin"));
  // The same spread as above: files 0, 1 and 2.
  const std::string big = block(5000, 'e');
  ASSERT_TRUE(packer.addGeometryFile(big.data(), 5000, 1));
  ASSERT_TRUE(packer.addGeometryFile(big.data(), 5000, 2));
  const std::string huge = block(7000, 'f');
  ASSERT_TRUE(packer.addGeometryFile(huge.data(), 7000, 3));
  std::uint32_t highest = 0;
  ASSERT_TRUE(packer.endPacking(&highest));
  ASSERT_EQ(highest, 2u);
  GeometryPackHeader header;
  ASSERT_TRUE(header.loadPackHeader(folder.path(), "high"));

  // The kernel reports each deletion, in order, whatever the folder's listing order.
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  // The watch must stand before the erase, since inotify reports only what happens after it was
  // added.
  ASSERT_GE(inotify_add_watch(watcher, folder.path().c_str(), IN_DELETE), 0);
  EXPECT_TRUE(header.erasePackFromHdd());
  std::vector<std::string> deleted;
  alignas(inotify_event) char events[4096];
  // The descriptor does not block: once the queue is drained, read returns -1 and the loop ends.
  for (ssize_t got; (got = ::read(watcher, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      // The length counts the NUL padding after the name; building the string from a C string
      // leaves the padding out.
      if (event->len > 0) deleted.emplace_back(event->name);
      // Events vary in size, so the step is the fixed part plus the name length that this event
      // states.
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  ::close(watcher);
  EXPECT_EQ(deleted, (std::vector<std::string>{"high_2.bin", "high_1.bin", "high_0.bin"}));
}

TEST(GeometryPack, DamagedIndicesAreRefusedWithTheirFile) {
  qztest::ScopedTempDir folder;
  // Id 1 takes 4096 to 10096, below the limit. The next page boundary is 12288, already past
  // 11000, so id 2 goes to file 1.
  Packer packer(11000); // id 1 in file 0, id 2 in file 1
  ASSERT_TRUE(packer.startPackingUtf8(2, folder.path(), "high", "bin"));
  const std::string big = block(6000, 'c');
  ASSERT_TRUE(packer.addGeometryFile(big.data(), 6000, 1));
  ASSERT_TRUE(packer.addGeometryFile(big.data(), 6000, 2));
  ASSERT_TRUE(packer.endPacking());
  const std::string zero = folder.file("high_0.bin");
  const std::string good = readFile(zero);

  struct Case {
    std::string bytes;
    qz::qzLogType level;
    std::string line;
  };
  std::string wrongVersion = good;
  wrongVersion[0] = 2;
  // The count becomes 0x0FFFFFFF. That many 12-byte entries would need almost 3 GiB, far more than
  // the file holds.
  std::string hugeCount = good.substr(0, 4) + std::string("\xff\xff\xff\x0f", 4) + good.substr(8);
  std::string secondFile = good;
  secondFile[8 + 24] = 2; // id 2 in file 2, which does not exist
  // A cut at 6 ends inside the entry count, which takes bytes 4 to 7. A cut at 30 ends inside the
  // entry of id 1, which takes bytes 20 to 31.
  const Case cases[] = {
      {wrongVersion, qz::WARNING, "Invalid pack file version " + zero},
      {good.substr(0, 6), qz::WARNING, "Fail to read entry count " + zero},
      {hugeCount, qz::WARNING, "Fail to read header entries " + zero},
      {good.substr(0, 30), qz::WARNING, "Fail to read header entries " + zero},
      {secondFile, qz::WARNING, "Pack file is missing " + folder.file("high_2.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    writeFile(zero, c.bytes);
    GeometryPackHeader header;
    LogCapture log;
    EXPECT_FALSE(header.loadPackHeader(folder.path(), "high"));
    // A failed load leaves the header empty, with no entries half read.
    EXPECT_TRUE(header.empty());
    EXPECT_EQ(header.getMaxPackFileId(), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, c.level);
    EXPECT_EQ(log.lines()[0].message, c.line);
  }
  // Every cut of the index area fails cleanly.
  for (std::size_t length = 0; length < 8 + 36; ++length) {
    writeFile(zero, good.substr(0, length));
    GeometryPackHeader header;
    LogCapture quiet;
    EXPECT_FALSE(header.loadPackHeader(folder.path(), "high")) << length;
  }
  LogCapture log;
  GeometryPackHeader header;
  EXPECT_FALSE(header.loadPackHeader(folder.path() + "/none", "high"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open " + folder.path() + "/none/high_0.bin"));

  // An entry that reaches past the end of its file is not read.
  std::string pastEnd = good;
  const std::uint32_t length = 0x7FFFFFF0;
  // Offset 8 + 12 + 8 = 28 is the length word of id 1. The value is still positive as a signed
  // 32-bit number, but far beyond a file of 10096 bytes.
  std::memcpy(&pastEnd[8 + 12 + 8], &length, 4);
  writeFile(zero, pastEnd);
  // The index loads although one entry is out of range; that shows only when the block is read.
  // The same header object failed to load above and is used again here.
  ASSERT_TRUE(header.loadPackHeader(folder.path(), "high"));
  GeometryPackReader reader;
  reader.init(&header);
  std::vector<char> data;
  EXPECT_FALSE(reader.getGeometryData(1, data));
  EXPECT_TRUE(data.empty());
  // Id 2 lies in the other file, so the bad entry of id 1 does not affect it.
  EXPECT_TRUE(reader.getGeometryData(2, data));
}

TEST(GeometryPack, FileReadsTellAFailedStatAShortReadAndAnErrorApart) {
  qztest::ScopedTempDir folder;
  writeFile(folder.file("ten"), "0123456789");
  writeFile(folder.file("empty"), "");
  struct Case {
    const char* what;
    std::string path; // opened read-only; empty for no handle at all
    bool sized;       // whether the size is known
    int sizeErrno;
    std::uint64_t at, bytes;
    bool read;
    int readErrno; // 0: the file ended first
  };
  // The read error comes from a folder: it can be opened read-only and has a size, but reading it
  // gives EISDIR. The short read asks for 4 bytes at offset 8 of 10 and gets 2, and errno has to
  // stay 0 to tell the end of the file from an error.
  const Case cases[] = {
      {"whole file", folder.file("ten"), true, 0, 0, 10, true, 0},
      {"empty file: a size, not a failure", folder.file("empty"), true, 0, 0, 1, false, 0},
      {"short read", folder.file("ten"), true, 0, 8, 4, false, 0},
      {"read error", folder.path(), true, 0, 0, 4, false, EISDIR},
      {"no handle", "", false, EBADF, 0, 4, false, EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int handle = c.path.empty() ? -1 : ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(handle < 0, c.path.empty());
    // The 77 is a marker that shows whether a failed call wrote to the size.
    std::uint64_t size = 77;
    errno = 0;
    const bool sized = of::impl::fileSize(handle, size);
    // Copied at once, because the checks that follow may make calls that change errno.
    const int sizeErrno = errno;
    EXPECT_EQ(sized, c.sized);
    EXPECT_EQ(sizeErrno, c.sizeErrno);
    if (!c.sized) {
      EXPECT_EQ(size, 77u) << "left alone";
    } else if (!std::filesystem::is_directory(c.path)) {
      EXPECT_EQ(size, std::filesystem::file_size(c.path));
    }
    std::string data(c.bytes, '\0');
    errno = 0;
    const bool read = of::impl::preadAll(handle, data.data(), c.bytes, c.at);
    const int readErrno = errno;
    EXPECT_EQ(read, c.read);
    if (c.read) {
      EXPECT_EQ(data, readFile(c.path).substr(c.at, c.bytes));
    } else {
      EXPECT_EQ(readErrno, c.readErrno);
    }
    if (handle >= 0) ::close(handle);
  }
}

TEST(GeometryPack, AFileSizeLimitFailsThePackInsteadOfLosingBlocks) {
  qztest::ScopedTempDir folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit applies to a whole process, and an ordinary process cannot raise a lowered hard
  // limit again, so only a child takes it on. The child leaves through _exit, which skips
  // destructors, so its copy of the folder object never cleans up.
  if (child == 0) {
    // The size limit stands for a full disk: writes past it fail with EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{12000, 12000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Packer packer;
    if (!packer.startPackingUtf8(3, folder.path(), "high", "bin")) ::_exit(10);
    const std::string data = block(5000, 'd');
    const bool first = packer.addGeometryFile(data.data(), 5000, 1);  // ends at 9096
    const bool second = packer.addGeometryFile(data.data(), 5000, 2); // would end at 13192
    // After one block was refused, ending the pack has to fail as well, or the caller would take
    // an incomplete pack for a whole one.
    const bool ended = packer.endPacking();
    ::_exit(first && !second && !ended ? 0 : 20 + (first ? 1 : 0) + (second ? 2 : 0) + (ended ? 4 : 0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 10 means that packing did not start. From 20 on, the added bits tell which steps
  // succeeded: 27 would mean both blocks and the end.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
