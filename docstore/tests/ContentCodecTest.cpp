// The stored form of document contents: our encoder against zlib itself and
// Python's zlib, the decoder against hand-made and cut inputs.

#include "DocStoreContentCodec.h"
#include "DocStoreContentEncoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kv::proxy::impl::DecodeDocStoreContent;
using kv::proxy::impl::EncodeDocStoreContent;

std::vector<char> ZlibOf(const std::string& text) {
  // compressBound gives the worst-case size; compress2 then overwrites it with the real one, to
  // which the vector is cut below.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<char> out(size);
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 6),
            Z_OK);
  out.resize(size);
  return out;
}

// Builds a stored content by hand, so that a test can announce a length that does not match its
// stream. The length comes first, lowest byte first: 258 gives the bytes 2, 1, 0, 0.
std::vector<char> WithLength(std::uint32_t length, const std::vector<char>& stream) {
  std::vector<char> content;
  for (int i = 0; i < 4; ++i) content.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  for (const char c : stream) content.push_back(c);
  return content;
}

TEST(DocStoreContent, EncodesTheLengthThenOneZlibStreamAtLevelSix) {
  const std::string json = R"({"id":"a","ts":1,"type":"conf","v":")" + std::string(3000, 'x') + "\"}";
  std::vector<char> content;
  ASSERT_TRUE(EncodeDocStoreContent(json.data(), json.size(), content));
  // Compared byte for byte, so the encoder has to make the same matches and blocks as zlib at
  // level 6, not just a stream that decodes to the same text.
  EXPECT_EQ(content, WithLength(static_cast<std::uint32_t>(json.size()), ZlibOf(json)));
  std::string back;
  ASSERT_TRUE(DecodeDocStoreContent(content.data(), content.size(), back));
  EXPECT_EQ(back, json);
}

// One kept deflater for many documents, as the uploader uses it: each output
// is zlib's own for that text alone, whatever came before it.
TEST(DocStoreContent, KeptEncoderGivesEachTextItsOwnStream) {
  std::string noise;
  // The letters repeat every 61 characters, beginning a, y, n. The largest product, 199999 * 7919,
  // is about 1.58e9 and fits a 32-bit int; a much longer text would overflow it.
  for (int i = 0; i < 200000; ++i) noise += static_cast<char>('a' + (i * 7919 % 61) % 26);
  // The first text returns after the long ones, and an empty one sits between, so any state kept
  // from an earlier text would show as a different stream.
  const std::vector<std::string> texts = {R"({"id":"p:1","ts":5,"type":"part"})",
                                          "",
                                          std::string(100000, 'x'),
                                          noise,
                                          R"({"id":"p:1","ts":5,"type":"part"})",
                                          "x"};
  kv::proxy::impl::DocStoreContentEncoder encoder;
  std::vector<char> content;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    ASSERT_TRUE(encoder.encode(text.data(), text.size(), content)) << i;
    EXPECT_EQ(content, WithLength(static_cast<std::uint32_t>(text.size()), ZlibOf(text))) << i;
  }
}

TEST(DocStoreContent, DecoderCases) {
  const std::vector<char> abc = ZlibOf("abc");
  struct Case {
    const char* what;
    std::vector<char> content;
    bool accepted;
    std::string text;
  };
  // The announced length acts as an upper limit: for the three bytes of "abc", 2 is refused while
  // 5 is accepted and still gives "abc".
  const std::vector<Case> cases = {
      {"empty content", {}, true, ""},
      {"one byte", {'\x01'}, false, ""},
      {"three bytes", {'\x00', '\x00', '\x00'}, false, ""},
      {"four zero bytes and zlib of nothing", WithLength(0, ZlibOf("")), true, ""},
      {"exact length", WithLength(3, abc), true, "abc"},
      {"length too small for the stream", WithLength(2, abc), false, ""},
      {"stream shorter than announced", WithLength(5, abc), true, "abc"},
      {"length beyond any deflate ratio", WithLength(0xFFFFFFFFu, abc), false, ""},
      {"four bytes without a stream", WithLength(3, {}), false, ""},
      {"not zlib", WithLength(3, {'a', 'b', 'c', 'd'}), false, ""},
  };
  for (const Case& c : cases) {
    // Starts filled to prove that the decoder replaces the text, and leaves it empty when it
    // refuses the content.
    std::string text = "left over";
    EXPECT_EQ(DecodeDocStoreContent(c.content.data(), c.content.size(), text), c.accepted) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(DocStoreContent, EveryCutOfAValidContentFailsCleanly) {
  const std::string json = R"({"id":"doc","ts":12,"type":"partmetadata","values":[1,2,3,4,5,6]})";
  std::vector<char> content;
  ASSERT_TRUE(EncodeDocStoreContent(json.data(), json.size(), content));
  // Starts at 1 because a content of zero bytes is accepted as an empty text. The last cuts remove
  // only part of the checksum that ends a zlib stream, so even complete text data must be refused
  // without it.
  for (std::size_t cut = 1; cut < content.size(); ++cut) {
    std::string text;
    EXPECT_FALSE(DecodeDocStoreContent(content.data(), cut, text)) << cut;
    EXPECT_TRUE(text.empty());
  }
}

TEST(DocStoreContent, PythonZlibReadsOurContent) {
  // In UTF-8 the é takes two bytes, so the check below holds only if the stored length counts
  // bytes rather than characters.
  const std::string json = R"({"id":"é","ts":1,"type":"conf","list":[)" + std::string(500, '7') + "]}";
  std::vector<char> content;
  ASSERT_TRUE(EncodeDocStoreContent(json.data(), json.size(), content));
  char path[] = "/tmp/docstorecodecXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  // The script reads the length as a little-endian 32-bit number and prints LENGTH instead of the
  // text when it differs, which fails the final comparison.
  const std::string command =
      std::string("python3 -c \"import sys,zlib,struct;d=open(sys.argv[1],'rb').read();"
                  "n=struct.unpack('<I',d[:4])[0];t=zlib.decompress(d[4:]);"
                  "sys.stdout.buffer.write(t if len(t)==n else b'LENGTH')\" ") +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // A Python exception, such as a zlib error, gives a nonzero exit status and is caught here.
  EXPECT_EQ(pclose(pipe), 0);
  unlink(path);
  EXPECT_EQ(out, json);
}

} // namespace
