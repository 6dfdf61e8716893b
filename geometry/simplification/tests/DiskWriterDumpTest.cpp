// The cost-log records the disk writer appends to the dump stream: their
// bytes, the dumped cost list that points at them, and failed writes.

#include "DumpBench.h"
#include "PassTestSupport.h"

#include "QzFullDisk.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace MultiPassSimplification;
using namespace passtest;

namespace {

// Drives the disk writer through a DumpBench against streams that take everything, nothing or only
// a few bytes, and compares the file, the dumped cost lists and the reported errors with values
// worked out by hand. The bench keeps the stream's address, so the stream is declared before it
// and outlives it. Buffering decides when a failure shows: an unbuffered stream fails at the write
// itself, a buffered one when its buffer goes out.
std::string bytesOf(float value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

} // namespace

TEST(DiskWriterDump, RecordsAreTheCountThenFiveOrNineBytesAnEntry) {
  qztest::ScopedTempDir folder;
  const std::string path = folder.file("dump.bin");
  std::fstream stream(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  stream.write("abc", 3);  // whatever the stream already held stays in front
  // The counts sit around the one-byte limit: 254 still fits after the four key bytes, 255 is the
  // escape value itself and so needs the long form, and 0x12345678 shows the byte order of the
  // long count.
  const tCostLog first = {{1.5f, 254u}, {-2.0f, 255u}, {0.25f, 0x12345678u}};
  DumpBench bench(stream, {first, {}});
  bench.dump();
  stream.flush();

  // Literals that contain zero bytes are given their length, since a string built from the bare
  // pointer would stop at the first zero. The eight zeros at the end are the count of the empty
  // second log.
  const std::string expected = std::string("abc") + std::string("\x03\0\0\0\0\0\0\0", 8) + bytesOf(1.5f) + "\xFE" +
                               bytesOf(-2.0f) + std::string("\xFF\xFF\0\0\0", 5) + bytesOf(0.25f) +
                               "\xFF\x78\x56\x34\x12" + std::string(8, '\0');
  EXPECT_EQ(qztest::readFile(path), expected);
  EXPECT_EQ(bench.writer->getErrorBits(), 0u);

  struct Case {
    std::streamoff position;
    std::uint64_t bytes;
    std::uint64_t count;
  };
  // The first record starts at 3 and its entries at 11, taking 5 + 9 + 9 = 23 bytes. The second
  // count starts at 34, so the empty list points at 42, the end of the file.
  const Case cases[] = {{3 + 8, 23, 3}, {3 + 8 + 23 + 8, 0, 0}};
  for (std::size_t i = 0; i < 2; ++i) {
    const tDumpedCostList& list = bench.lists[i];
    EXPECT_EQ(std::streamoff(list.mStreamPosition), cases[i].position) << "mesh " << i;
    EXPECT_EQ(list.mStream, &stream);
    EXPECT_EQ(list.mRemainingBytes, cases[i].bytes);
    EXPECT_EQ(list.mReadPosition, 0u);
    EXPECT_EQ(list.mEntryCount, cases[i].count);
    EXPECT_EQ(bench.job.mMeshes[i].mCostLog, nullptr) << "the log is freed once written";
    EXPECT_EQ(bench.job.mMeshes[i].mOwnedCostLog, nullptr);
  }
}

TEST(DiskWriterDump, AStreamThatTakesNoHeaderReportsAndWritesNoEntries) {
  qztest::FullDevice full;
  std::fstream stream;
  // The buffer is switched off before the file is opened, so that the refusal is seen while the
  // count is written and not at a later flush.
  stream.rdbuf()->pubsetbuf(nullptr, 0);
  stream.open(full.path(), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(stream.is_open());
  DumpBench bench(stream, {{{1.0f, 1u}, {2.0f, 2u}}});
  StreamCapture errors(std::cerr);
  bench.dump();
  EXPECT_EQ(errors.text(), "error writing at: 0 (size_t 0)\n");
  EXPECT_EQ(bench.writer->getErrorBits(), unsigned(RESULT_DUMP_FILE_ERROR));
  // The entry count is the size of the log even though nothing reached the stream; the remaining
  // bytes say how much can be read.
  EXPECT_EQ(bench.lists[0].mEntryCount, 2u);
  EXPECT_EQ(bench.lists[0].mRemainingBytes, 0u);
}

TEST(DiskWriterDump, ABufferedStreamThatCannotWriteOutIsReported) {
  // The driver's dump stream is buffered: the device refuses the record
  // only once the buffer goes out.
  qztest::FullDevice full;
  std::fstream stream(full.path(), std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(stream.is_open());
  DumpBench bench(stream, {{{1.0f, 1u}, {2.0f, 2u}}});
  StreamCapture errors(std::cerr);
  bench.dump();
  // Both entries went into the buffer without complaint, so the position reported is 2, the size
  // of the log, and not the index of an entry.
  EXPECT_EQ(errors.text(), "..error writing at: 2 (size_t 2)\n");
  EXPECT_EQ(bench.writer->getErrorBits(), unsigned(RESULT_DUMP_FILE_ERROR));
  EXPECT_EQ(bench.lists[0].mEntryCount, 2u);
}

TEST(DiskWriterDump, AnEntryThatFailsEndsTheRecordWithWhatWasWritten) {
  qztest::ScopedTempDir folder;
  const std::string path = folder.file("dump.bin");
  std::fstream stream;
  stream.rdbuf()->pubsetbuf(nullptr, 0);
  stream.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  DumpBench bench(stream, {{{1.0f, 1u}, {2.0f, 2u}, {3.0f, 3u}}});
  StreamCapture errors(std::cerr);
  {
    // Room for the count, one entry and two bytes of the next.
    qztest::ScopedFileSizeLimit limit(8 + 5 + 2);
    bench.dump();
  }
  EXPECT_EQ(errors.text(), "..error writing at: 1 (size_t 1)\n");
  EXPECT_EQ(bench.writer->getErrorBits(), unsigned(RESULT_DUMP_FILE_ERROR));
  EXPECT_EQ(bench.lists[0].mEntryCount, 3u);
  // Entry 0 is whole and counts its 5 bytes. Entry 1 got only 2 of its 5 and adds nothing, so a
  // reader never meets the partial entry.
  EXPECT_EQ(bench.lists[0].mRemainingBytes, 5u);
  EXPECT_EQ(std::streamoff(bench.lists[0].mStreamPosition), 8);
}

TEST(DiskWriterDump, ACancelledPassLeavesTheListsAsTheyWere) {
  qztest::ScopedTempDir folder;
  const std::string path = folder.file("dump.bin");
  std::fstream stream(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  simplificationtest::CountingNotifier cancelled(0);
  DumpBench bench(stream, {{{1.0f, 1u}}}, &cancelled);
  bench.dump();
  stream.flush();
  EXPECT_EQ(qztest::readFile(path), "");
  const tDumpedCostList& list = bench.lists[0];
  // An untouched list differs from that of an empty log, which has a real position, a stream and
  // read position 0.
  EXPECT_EQ(std::streamoff(list.mStreamPosition), -1);
  EXPECT_EQ(list.mStream, nullptr);
  EXPECT_EQ(list.mReadPosition, ~std::uint64_t(0));
  EXPECT_EQ(bench.job.mMeshes[0].mOwnedCostLog, nullptr) << "the log is freed all the same";
}
