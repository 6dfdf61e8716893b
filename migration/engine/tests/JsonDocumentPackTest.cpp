/*
 * Checks the pack file format from both ends: bytes written by the pack writer are compared with
 * literals, and hand-made or cut files are fed to the pack reader. The fixture gives each test its
 * own temporary folder with a single pack path, which write() fills through the writer and
 * setBytes() fills directly. Reading goes two ways, pulling record by record through PullAll or
 * letting the reader push records into CollectingReader's callbacks, and both gather into
 * mDocuments so that the results can be compared. A reader or writer can be opened again only
 * after its pack has closed.
 */
#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>

#include "QzLogCapture.h"

#include <qzSystem/qzDirUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv {
namespace {

// Keeps every record it is handed, for the callback-driven reading style.
class CollectingReader : public JsonDocumentPackReader {
public:
  std::vector<std::string> mDocuments;
  qz::qzIoDeviceDelegable::DelegableType mBeganWith = 0;
  int mEnds = 0;
  // The default is out of reach, so reading stops early only in a test that lowers it.
  std::size_t mStopAfter = SIZE_MAX;

protected:
  void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType type) override { mBeganWith = type; }
  // The record is stored before the limit is tested, so the one that stops the reading is kept:
  // with mStopAfter 3 the third call stores its record, finds 3 < 3 false and asks to stop.
  bool onDocument(const char* bytes, std::uint64_t count) override {
    mDocuments.emplace_back(bytes, count);
    return mDocuments.size() < mStopAfter;
  }
  // A counter rather than a flag, so that a test can tell one call from two.
  void onEndReadPack() override { ++mEnds; }
};

class JsonDocumentPackTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qzpackXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
    mPath = mFolder + "/data.cdb";
  }
  void TearDown() override { qz::qzDirUtils::ClearFolderUtf8(mFolder, true); }

  // Builds distinct records of uneven length: number 100 gets n 700 and a pad of 100 % 97 = 3
  // characters. The pad cycles from 0 to 96 characters, so record boundaries do not fall at a
  // regular stride.
  static std::vector<std::string> Documents(std::size_t count) {
    std::vector<std::string> documents;
    for (std::size_t i = 0; i < count; ++i)
      documents.push_back("{\"_id\":\"doc" + std::to_string(i) + "\",\"n\":" + std::to_string(i * 7) +
                          ",\"pad\":\"" + std::string(i % 97, 'x') + "\"}");
    return documents;
  }
  // Replaces whatever pack is at mPath, which lets one test write several in turn. A failed ASSERT
  // here leaves only this helper; the calling test goes on.
  void write(const std::vector<std::string>& documents, qz::qzIoDeviceDelegable::DelegableType kind) {
    JsonDocumentPackWriter writer;
    ASSERT_TRUE(writer.initJsonDocumentPack(mPath, kind, 5));
    for (const std::string& document : documents)
      ASSERT_TRUE(writer.addDocument(document.data(), document.size()));
    ASSERT_TRUE(writer.closeJsonDocumentPack());
  }
  std::string bytes() const {
    std::ifstream in(mPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void setBytes(const std::string& content) const {
    std::ofstream(mPath, std::ios::binary | std::ios::trunc) << content;
  }
  // Pulls every record; false at the first failure.
  static bool PullAll(CollectingReader& reader, const std::string& path) {
    // A successful read has two outcomes: a record is in the read buffer, or end is set and there
    // is none. The end must therefore be tested before the buffer is used.
    if (!reader.initJsonDocumentPack(path)) return false;
    for (;;) {
      bool end = false;
      if (!reader.readNextDocument(end)) return false;
      if (end) return true;
      // The record is copied before the next read, so the collected list does not depend on what
      // the reader does with its buffer afterwards.
      reader.mDocuments.emplace_back(reader.getReadBuffer().begin(), reader.getReadBuffer().end());
    }
  }

  std::string mFolder;
  std::string mPath;
};

TEST_F(JsonDocumentPackTest, HeaderBytesAreFixed) {
  write({}, 259);
  const std::string header = bytes().substr(0, 16);
  // The header is four little-endian 32-bit words: pack version 3, kind 259 (0x0103, hence 03 01),
  // then project version 8 and 0. The explicit length is needed because the literal holds zero
  // bytes, at which a plain conversion would stop.
  EXPECT_EQ(header, std::string("\x03\x00\x00\x00\x03\x01\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00", 16));
  // Uncompressed, a record is its little-endian length and its bytes.
  write({"{}", "[1]"}, 257);
  // 13 bytes: a length of 4 and 2 bytes of text, then a length of 4 and 3 bytes of text.
  EXPECT_EQ(bytes().substr(16), std::string("\x02\x00\x00\x00{}\x03\x00\x00\x00[1]", 13));

  // A pack of another project version carries it, and the reader gives it back.
  JsonDocumentPackWriter writer;
  ASSERT_TRUE(writer.initJsonDocumentPack(mPath, 258, 5, 6, 1));
  ASSERT_TRUE(writer.closeJsonDocumentPack());
  EXPECT_EQ(bytes().substr(0, 16),
            std::string("\x03\x00\x00\x00\x02\x01\x00\x00\x06\x00\x00\x00\x01\x00\x00\x00", 16));
  CollectingReader reader;
  ASSERT_TRUE(PullAll(reader, mPath));
  EXPECT_EQ(reader.getProjectDbVersion().toSignedVersionString(), "6.1");
}

TEST_F(JsonDocumentPackTest, TenThousandDocumentsRoundTripInBothStyles) {
  const std::vector<std::string> documents = Documents(10000);
  for (const qz::qzIoDeviceDelegable::DelegableType kind : {257, 258, 259}) {
    SCOPED_TRACE(kind);
    write(documents, kind);
    CollectingReader pulled;
    ASSERT_TRUE(PullAll(pulled, mPath));
    EXPECT_EQ(pulled.getPackVersion(), 3u);
    EXPECT_EQ(pulled.getCompressionType(), kind);
    EXPECT_EQ(pulled.getProjectDbVersion().toSignedVersionString(), "8.0");
    EXPECT_EQ(pulled.getProjectDbVersion().getKey(), "KV_PROJECT_DB");
    EXPECT_EQ(pulled.mDocuments, documents);
    // Nothing called close: reaching the end of the pack closes it.
    EXPECT_FALSE(pulled.isOpen());

    CollectingReader pushed;
    ASSERT_TRUE(pushed.readJsonDocumentPack(mPath));
    EXPECT_EQ(pushed.mBeganWith, kind);
    EXPECT_EQ(pushed.mEnds, 1);
    EXPECT_EQ(pushed.mDocuments, documents);

    // A small decompressor hands out the plain bytes in many pieces, so that
    // records straddle them.
    CollectingReader small;
    // 64 KiB, set before opening.
    small.setDecompressorMemory(64 << 10);
    ASSERT_TRUE(small.readJsonDocumentPack(mPath));
    EXPECT_EQ(small.mDocuments, documents);
  }
}

TEST_F(JsonDocumentPackTest, OnDocumentFalseStopsTheReading) {
  write(Documents(10), 259);
  CollectingReader reader;
  reader.mStopAfter = 3;
  // A stop asked for by the callback is reported as false, like a failure, yet the end callback
  // still runs once and the pack is closed.
  EXPECT_FALSE(reader.readJsonDocumentPack(mPath));
  EXPECT_EQ(reader.mDocuments.size(), 3u);
  EXPECT_EQ(reader.mEnds, 1);
  EXPECT_FALSE(reader.isOpen());
}

TEST_F(JsonDocumentPackTest, VersionTwoHeaderHasNoProjectVersion) {
  // Only the pack version and the kind (0x0101, 257) come before the first record: 8 bytes of
  // header, 4 of length and 2 of text make 14.
  setBytes(std::string("\x02\x00\x00\x00\x01\x01\x00\x00\x02\x00\x00\x00{}", 14));
  CollectingReader reader;
  ASSERT_TRUE(PullAll(reader, mPath));
  EXPECT_EQ(reader.getPackVersion(), 2u);
  EXPECT_FALSE(reader.getProjectDbVersion().isVersionValid());
  EXPECT_EQ(reader.mDocuments, std::vector<std::string>{"{}"});
}

TEST_F(JsonDocumentPackTest, BadHeadersAndRecordsAreRefused) {
  // The field opens separates faults in the header, found by initJsonDocumentPack, from faults in
  // a record, found only by the first read. Kind 0x99 is logged in decimal as 153, and the length
  // above the cap is 0x20000001, one byte over 512 MiB. In the huge length case the literal is
  // split before abc, since those letters would otherwise be taken as more hex digits of the last
  // escape.
  const struct Case {
    const char* name;
    std::string content;
    bool opens;
    const char* line;
  } cases[] = {
      {"version 4", std::string("\x04\x00\x00\x00\x01\x01\x00\x00", 8), false,
       "JsonDocumentPackReader : Invalid dump version"},
      {"version 1", std::string("\x01\x00\x00\x00\x01\x01\x00\x00", 8), false,
       "JsonDocumentPackReader : Invalid dump version"},
      {"unknown kind", std::string("\x03\x00\x00\x00\x99\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00", 16),
       false, "JsonDocumentPackReader : Invalid compression type 153"},
      {"length 0", std::string("\x02\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00", 12), true,
       "JsonDocumentPackReader : Invalid document size"},
      {"length above the cap", std::string("\x02\x00\x00\x00\x01\x01\x00\x00\x01\x00\x00\x20", 12),
       true, "JsonDocumentPackReader : Invalid document size"},
      // 4 GiB announced, three bytes there: refused without a 4 GiB buffer.
      {"huge length", std::string("\x02\x00\x00\x00\x01\x01\x00\x00\xff\xff\xff\xff" "abc", 15), true,
       "JsonDocumentPackReader : Invalid document size"},
      {"short length", std::string("\x02\x00\x00\x00\x01\x01\x00\x00\x05\x00\x00\x00{}", 14), true,
       "JsonDocumentPackReader : Truncated pack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setBytes(c.content);
    // A new capture for each case, so the count of 1 below covers this case alone.
    qztest::LogCapture capture;
    CollectingReader reader;
    EXPECT_EQ(reader.initJsonDocumentPack(mPath), c.opens);
    if (c.opens) {
      bool end = false;
      EXPECT_FALSE(reader.readNextDocument(end));
      // A failure must not look like the end of the pack.
      EXPECT_FALSE(end);
      EXPECT_FALSE(reader.isOpen()) << "a bad record closes the pack";
    }
    EXPECT_EQ(capture.count(c.line), 1);
  }
}

TEST_F(JsonDocumentPackTest, RecordsUpToTheCapAreRead) {
  write({std::string(3000, 'a')}, 259);
  CollectingReader reader;
  // The cap is inclusive: a record of 3000 bytes passes a cap of 3000 and fails one of 2999. The
  // same reader can be opened again because the first pass closed it at the end.
  reader.setMaxDocumentSize(3000);
  ASSERT_TRUE(PullAll(reader, mPath));
  reader.mDocuments.clear();
  reader.setMaxDocumentSize(2999);
  EXPECT_FALSE(PullAll(reader, mPath));
}

TEST_F(JsonDocumentPackTest, EveryTruncationFailsCleanly) {
  for (const qz::qzIoDeviceDelegable::DelegableType kind : {257, 258, 259}) {
    SCOPED_TRACE(kind);
    write(Documents(5), kind);
    const std::string whole = bytes();
    std::size_t cleanEnds = 0;
    // Tries each proper prefix, from the empty file to one byte short of the whole.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      setBytes(whole.substr(0, length));
      CollectingReader reader;
      reader.setDecompressorMemory(64 << 10);
      const bool read = PullAll(reader, mPath);
      // A pass-through pack cut between two records is indistinguishable
      // from a shorter pack; every other cut must fail.
      if (read) {
        ++cleanEnds;
        EXPECT_EQ(kind, 257) << "length " << length;
        EXPECT_LT(reader.mDocuments.size(), 5u);
      }
      EXPECT_FALSE(reader.isOpen());
    }
    if (kind == 257) {
      // The clean cuts are those right after the header and after each of the first four records,
      // leaving 0 to 4 records. The cut after the fifth is the whole file, which the loop leaves
      // out.
      EXPECT_EQ(cleanEnds, 5u);
    }
  }
}

TEST_F(JsonDocumentPackTest, EmptyDocumentIsRefusedSoThePackStaysReadable) {
  // The reader refuses a record of length 0: a writer that took one would
  // make every later record of the pack unreadable.
  JsonDocumentPackWriter writer;
  ASSERT_TRUE(writer.initJsonDocumentPack(mPath, 259, 5));
  ASSERT_TRUE(writer.addDocument("{\"a\":1}", 7));
  // A refused record writes nothing and leaves the writer open: the records before and after it
  // are the two read back.
  EXPECT_FALSE(writer.addDocument("", 0));
  EXPECT_FALSE(writer.addDocument(nullptr, 0));
  ASSERT_TRUE(writer.addDocument("{\"b\":2}", 7));
  ASSERT_TRUE(writer.closeJsonDocumentPack());

  CollectingReader reader;
  ASSERT_TRUE(PullAll(reader, mPath));
  EXPECT_EQ(reader.mDocuments, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
}

TEST_F(JsonDocumentPackTest, WriterAndReaderRefuseWhatTheyCannotDo) {
  qztest::LogCapture capture;
  JsonDocumentPackWriter writer;
  EXPECT_FALSE(writer.initJsonDocumentPack(mFolder + "/missing/data.cdb", 259, 5));
  EXPECT_EQ(capture.count("JsonDocumentPackWriter : Fail to create result file"), 1);
  EXPECT_FALSE(writer.initJsonDocumentPack(mPath, 12345, 5));
  EXPECT_EQ(capture.count("JsonDocumentPackWriter : Fail to create compressor device"), 1);
  // Neither failed opening left the writer open, so adding and closing are refused too, while the
  // same writer can still be opened properly below.
  EXPECT_FALSE(writer.addDocument("{}", 2));
  EXPECT_FALSE(writer.closeJsonDocumentPack());

  ASSERT_TRUE(writer.initJsonDocumentPack(mPath, 259, 5));
  // The refused second opening does not disturb the first, whose close still succeeds.
  EXPECT_FALSE(writer.initJsonDocumentPack(mPath, 259, 5)) << "already open";
  ASSERT_TRUE(writer.closeJsonDocumentPack());

  CollectingReader reader;
  EXPECT_FALSE(reader.initJsonDocumentPack(mFolder + "/none.cdb"));
  ASSERT_TRUE(reader.initJsonDocumentPack(mPath));
  EXPECT_FALSE(reader.initJsonDocumentPack(mPath)) << "already open";
}

// Records of every size around the staging buffer, the output buffer of a
// small decompressor and the 1 MiB read step, larger than the decompressor's
// memory too, come back whole in both reading styles, lent or staged.
TEST_F(JsonDocumentPackTest, RecordsOfEverySizeAroundTheBuffersRoundTrip) {
  std::vector<std::string> documents;
  std::uint32_t seed = 1;
  for (std::size_t size :
       {1, 3, 4, 5, 100, (256 << 10) - 1, 256 << 10, (256 << 10) + 1, 1, (48 << 10) - 1, 48 << 10,
        (48 << 10) + 1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 2, 3 << 20, 7}) {
    std::string document(size, '\0');
    for (char& c : document) {
      // A fixed seed gives the same bytes on each run, and noise leaves a compressor little to
      // shorten. From seed 1 the first step gives 0x41C67EA6, so the first byte is 0xC6. The
      // records are not JSON: the pack carries bytes without parsing them.
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    documents.push_back(std::move(document));
  }
  for (const qz::qzIoDeviceDelegable::DelegableType kind : {257, 258, 259, 260}) {
    write(documents, kind);
    // 64 KiB is less than many of these records, the largest being 48 times that size; 25 MiB is
    // more than any of them.
    for (std::uint64_t memory : {std::uint64_t(64) << 10, std::uint64_t(25) << 20}) {
      SCOPED_TRACE(std::to_string(kind) + " memory " + std::to_string(memory));
      CollectingReader pulled;
      pulled.setDecompressorMemory(memory);
      ASSERT_TRUE(PullAll(pulled, mPath));
      // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of binary data.
      EXPECT_TRUE(pulled.mDocuments == documents);
      CollectingReader pushed;
      pushed.setDecompressorMemory(memory);
      ASSERT_TRUE(pushed.readJsonDocumentPack(mPath));
      EXPECT_TRUE(pushed.mDocuments == documents);
    }
  }
}

} // namespace
} // namespace kv
