// Our streams against the reference command-line codecs of the machine, both
// ways: what we write they read, what they write we read.

#include "CompressTestSupport.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pairs an outside tool with the device type that must read and write the same stream. Both
// commands carry the words IN and OUT, which withFiles swaps for real paths before the shell sees
// them.
struct Codec {
  int type;
  const char* name;
  // Shell commands from file $1 to file $2.
  std::string decompress;
  std::string compress;
};

// The sign and size of wbits choose the framing in zlib: 15 is the zlib header, 31 (15 + 16) is
// gzip and -15 is raw deflate. When decompressing, the assert on o.eof makes Python exit with an
// error if the stream lacks its proper end, even when the data came out whole.
std::string pythonZlib(int wbits, bool compress) {
  const std::string w = std::to_string(wbits);
  const std::string body =
      compress ? "o=zlib.compressobj(6,zlib.DEFLATED," + w + ");d=o.compress(s)+o.flush()"
               : "o=zlib.decompressobj(" + w + ");d=o.decompress(s)+o.flush();assert o.eof";
  // The script sits inside double quotes for the shell, so the Python code may use single quotes
  // only.
  return std::string(QZ_PYTHON3) + " -c \"import sys,zlib;s=open(sys.argv[1],'rb').read();" + body +
         ";open(sys.argv[2],'wb').write(d)\"";
}

// Type 261 appears twice so that gzip framing is checked against two independent tools.
std::vector<Codec> codecs() {
  return {
      {258, "python zlib", pythonZlib(15, false) + " IN OUT", pythonZlib(15, true) + " IN OUT"},
      {261, "python gzip", pythonZlib(31, false) + " IN OUT", pythonZlib(31, true) + " IN OUT"},
      {261, "gzip", std::string(QZ_GZIP) + " -dc < IN > OUT",
       std::string(QZ_GZIP) + " -c < IN > OUT"},
      {262, "python raw", pythonZlib(-15, false) + " IN OUT", pythonZlib(-15, true) + " IN OUT"},
      {260, "brotli", std::string(QZ_BROTLI) + " -dc IN > OUT",
       std::string(QZ_BROTLI) + " -q 5 -c IN > OUT"},
  };
}

// Replaces the first IN, then the first OUT, so "-dc < IN > OUT" becomes "-dc < /t/stream >
// /t/back". Both words must be present, since replace throws when find fails, and nothing before
// them may contain the same capitals.
std::string withFiles(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("IN"), 2, in);
  command.replace(command.find("OUT"), 3, out);
  return command;
}

TEST(CompressInterop, DeflateAndBrotliStreamsGoBothWays) {
  // The sizes cover no write at all, one byte, exactly one 1 MiB write, and ten writes for the
  // 10,000,000 bytes.
  const std::vector<std::string> inputs = {"", "A", qztest::RandomBytes(1 << 20, 21),
                                           qztest::TextBytes(10 * 1000 * 1000)};
  qztest::ScopedTempDir dir;
  const std::string plainFile = dir.file("plain");
  const std::string streamFile = dir.file("stream");
  const std::string backFile = dir.file("back");
  for (const Codec& codec : codecs())
    for (const std::string& plain : inputs) {
      SCOPED_TRACE(std::string(codec.name) + " size " + std::to_string(plain.size()));
      qztest::writeFile(streamFile, qztest::Compress(codec.type, plain));
      // The files are reused in each round, so a failed tool must stop the test before an old
      // result is compared.
      ASSERT_TRUE(qztest::RunTool(withFiles(codec.decompress, streamFile, backFile)));
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
      EXPECT_TRUE(qztest::readFile(backFile) == plain);

      qztest::writeFile(plainFile, plain);
      ASSERT_TRUE(qztest::RunTool(withFiles(codec.compress, plainFile, streamFile)));
      std::string back;
      EXPECT_TRUE(qztest::Decompress(codec.type, qztest::readFile(streamFile), plain.size(), back));
      EXPECT_TRUE(back == plain);
    }
}

// The LZMA stream is the five property bytes and the data with its end
// marker; the ".lzma" format has an eight-byte size field between them,
// all FF when the size is not known.
TEST(CompressInterop, LzmaStreamsMatchTheLzmaFileFormatWithoutItsSizeField) {
  const std::vector<std::string> inputs = {"", "A", qztest::RandomBytes(300000, 4),
                                           qztest::TextBytes(500000)};
  qztest::ScopedTempDir dir;
  for (const std::string& plain : inputs) {
    SCOPED_TRACE(plain.size());
    std::string ours = qztest::Compress(259, plain);
    ASSERT_GE(ours.size(), 5u);
    // The insert needs at least five bytes, which the assertion above ensures. The header becomes
    // 5 + 8 = 13 bytes long.
    ours.insert(5, std::string(8, '\xff'));
    qztest::writeFile(dir.file("ours.lzma"), ours);
    ASSERT_TRUE(qztest::RunTool(std::string(QZ_XZ) + " --format=lzma -dc " + dir.file("ours.lzma") +
                                " > " + dir.file("back")));
    EXPECT_TRUE(qztest::readFile(dir.file("back")) == plain);

    qztest::writeFile(dir.file("plain"), plain);
    ASSERT_TRUE(qztest::RunTool(std::string(QZ_XZ) + " --format=lzma -c " + dir.file("plain") +
                                " > " + dir.file("theirs.lzma")));
    std::string theirs = qztest::readFile(dir.file("theirs.lzma"));
    ASSERT_GE(theirs.size(), 13u);
    // Removes bytes 5 to 12, whatever size they state, so the data follows the properties directly
    // as our device expects.
    theirs.erase(5, 8);
    std::string back;
    EXPECT_TRUE(qztest::Decompress(259, theirs, plain.size(), back));
    EXPECT_TRUE(back == plain);
  }
}

} // namespace
