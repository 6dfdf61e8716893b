/*
 * Checks the hash functions and the hashing device against outside references: the openssl
 * command-line tool for the MD5 and SHA digests and the HMACs, and fixed values for the small
 * checksums. The device sits between a caller and an optional delegate: beginDelegation attaches
 * the delegate, the bytes written or read are hashed, and getHash gives the digest only after
 * endDelegation. The device tests take their expected digests from ComputeHash, so they rest on
 * those reference comparisons. Numeric HashType values serve as array indices and appear in log
 * texts, so renumbering the enumeration breaks the tests.
 */
#include "CryptoTestSupport.h"
#include "QzLogCapture.h"
#include "qzChecksums.h"

#include <qzOpenSSL/qzHashHelper.h>
#include <qzOpenSSL/qzIoDeviceHash.h>

#include <gtest/gtest.h>

namespace {

using qz::HashType;
using qztest::Hex;

TEST(HashDevice, DigestLengths) {
  // Indexed by the numeric HashType, in bytes: index 3 is SHA-256 with 256 / 8 = 32. The two ends,
  // 0 and 9, must give length 0.
  const std::uint64_t expected[] = {0, 16, 20, 32, 48, 64, 4, 4, 1, 0};
  for (int type = 0; type <= 9; ++type)
    EXPECT_EQ(qz::GetDigestLength(static_cast<HashType>(type)), expected[type]) << type;
}

TEST(HashDevice, DigestsAndHmacsEqualTheOpensslTool) {
  qztest::ScopedTempDir dir;
  // Indexed by the hash type and passed to the tool as its option, so the order must follow the
  // enumeration. The loop starts at 1 and never reads slot 0.
  const char* const names[] = {"", "md5", "sha1", "sha256", "sha384", "sha512"};
  const std::string inputs[] = {"", "abc", qztest::RandomBytes(100000, 8)};
  // The escape ends at the w, which is no hexadecimal digit, so the key has a byte 01 in its
  // middle. That byte and the space are why the tool gets the key as hexkey, which needs no shell
  // quoting.
  const std::string key = "k3y\x01with bytes";
  for (const std::string& input : inputs) {
    // The same path is rewritten for each input. ToolOutput writes tool.out in the same directory,
    // so the input must keep another name.
    const std::string file = dir.file("input");
    qztest::writeFile(file, input);
    for (int type = 1; type <= 5; ++type) {
      std::vector<std::uint8_t> digest;
      ASSERT_TRUE(qz::ComputeHash(input, static_cast<HashType>(type), digest));
      // The -r form puts the digest before the file name, and cut keeps that first field.
      EXPECT_EQ(Hex(digest),
                qztest::ToolOutput(dir, std::string(QZ_OPENSSL) + " dgst -" + names[type] + " -r " +
                                            file + " | cut -d' ' -f1"))
          << type;
      // ComputeHmac refuses MD5, as RefusalsAndTheirMessages checks, so type 1 has only its digest
      // compared.
      if (type == 1) continue;
      std::vector<std::uint8_t> mac;
      ASSERT_TRUE(qz::ComputeHmac(static_cast<HashType>(type), key.data(), key.size(), input.data(),
                                  input.size(), mac));
      EXPECT_EQ(Hex(mac), qztest::ToolOutput(
                              dir, std::string(QZ_OPENSSL) + " dgst -" + names[type] +
                                       " -r -mac HMAC -macopt hexkey:" + Hex(qztest::Bytes(key)) +
                                       " " + file + " | cut -d' ' -f1"))
          << type;
    }
  }
}

TEST(HashDevice, SmallChecksums) {
  struct Case {
    HashType type;
    std::string input;
    std::string hex;
  };
  // CRC digests are expected low byte first: the CRC-32 of abc is the number 352441c2, which reads
  // c2 41 24 35 as bytes.
  const Case cases[] = {{qz::HASH_CRC32, "abc", "c2412435"},
                        {qz::HASH_CRC32, "", "00000000"},
                        {qz::HASH_CRC32C_REGISTER, "abc", "cd9c2f56"},
                        {qz::HASH_CRC32C_REGISTER, "", "00000000"},
                        {qz::HASH_PEARSON8, "abc", "05"},
                        {qz::HASH_PEARSON8, "", "00"}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> digest;
    EXPECT_TRUE(qz::ComputeHash(c.input, c.type, digest));
    EXPECT_EQ(Hex(digest), c.hex) << c.type << " " << c.input;
  }
}

// The processor's CRC32 instruction and the table give the same register on
// every length and alignment, so type-7 values agree between machines.
TEST(HashDevice, Crc32cRegisterIsTheSameWithAndWithoutTheInstruction) {
  // Long enough for the furthest read below, offset 7 plus size 4000 = 4007 bytes.
  const std::string data = qztest::RandomBytes(4099, 17);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // Has to come before the loop, because the hardware version would execute an instruction that a
  // processor without SSE4.2 does not know.
  if (!__builtin_cpu_supports("sse4.2")) GTEST_SKIP() << "no SSE4.2 on this processor";
  // The offsets 1, 3 and 7 move the start off word alignment, and the sizes 7, 8 and 9 lie around
  // one eight-byte word. Size 0 checks that both versions treat the start value alike when there
  // is nothing to read.
  for (std::size_t offset : {0, 1, 3, 7})
    for (std::size_t size : {0, 1, 7, 8, 9, 63, 4000})
      EXPECT_EQ(qz::crypto::UpdateCrc32cRegisterHardware(0x1234u, bytes + offset, size),
                qz::crypto::UpdateCrc32cRegisterSoftware(0x1234u, bytes + offset, size))
          << offset << " " << size;
}

TEST(HashDevice, PiecesGiveTheDigestOfTheWhole) {
  for (HashType type :
       {qz::HASH_CRC32, qz::HASH_CRC32C_REGISTER, qz::HASH_PEARSON8, qz::HASH_SHA256}) {
    qz::qzIoDeviceHash device(type, nullptr, 0);
    // A null delegate is allowed: the device then only hashes, and each write still reports its
    // byte as accepted.
    ASSERT_TRUE(device.beginDelegation(nullptr));
    EXPECT_EQ(device.writeBytes("a", 1), 1u);
    EXPECT_EQ(device.writeBytes("b", 1), 1u);
    EXPECT_EQ(device.writeBytes("c", 1), 1u);
    std::vector<std::uint8_t> pieces;
    EXPECT_FALSE(device.getHash(pieces)); // not while active
    ASSERT_TRUE(device.endDelegation());
    ASSERT_TRUE(device.getHash(pieces));
    std::vector<std::uint8_t> whole;
    qz::ComputeHash("abc", type, whole);
    EXPECT_EQ(pieces, whole) << type;
    // The raw form of getHash wants the exact digest size, not merely enough room: for SHA-256 a
    // size of 33 is refused and 32 is accepted.
    std::vector<std::uint8_t> buffer(whole.size() + 1);
    EXPECT_FALSE(device.getHash(buffer.data(), buffer.size()));
    EXPECT_TRUE(device.getHash(buffer.data(), whole.size()));
  }
}

TEST(HashDevice, PassesBytesThroughBothWays) {
  const std::string data = qztest::RandomBytes(10000, 1);
  std::vector<std::uint8_t> expected;
  qz::ComputeHash(data, qz::HASH_SHA1, expected);

  qztest::StringDevice sink;
  qz::qzIoDeviceHash writer(qz::HASH_SHA1, nullptr, 0);
  ASSERT_TRUE(writer.beginDelegation(&sink));
  EXPECT_EQ(writer.writeBytes(data.data(), data.size()), data.size());
  ASSERT_TRUE(writer.endDelegation());
  EXPECT_EQ(sink.bytes(), data);
  std::vector<std::uint8_t> digest;
  writer.getHash(digest);
  EXPECT_EQ(digest, expected);

  qztest::StringDevice source(data);
  qz::qzIoDeviceHash reader(qz::HASH_SHA1, nullptr, 0);
  ASSERT_TRUE(reader.beginDelegation(&source));
  // Twice the size of the source, so the read comes back short with 10000. The digest must cover
  // only the bytes that arrived, not the zeros left in the buffer.
  std::string back(20000, '\0');
  EXPECT_EQ(reader.readBytes(back.data(), back.size()), data.size());
  ASSERT_TRUE(reader.endDelegation());
  reader.getHash(digest);
  EXPECT_EQ(digest, expected);

  // The one-call way to the same digest, into a caller's array that has the SHA-1 length of 20
  // bytes.
  qz::HashHelper helper(qz::HASH_SHA1);
  std::uint8_t raw[20] = {};
  helper.hash(data.data(), data.size(), raw, sizeof raw);
  EXPECT_EQ(std::vector<std::uint8_t>(raw, raw + 20), expected);
}

TEST(HashDevice, RefusalsAndTheirMessages) {
  qztest::LogCapture log;
  // Filled beforehand, so that a refusal which cleared or resized it would show.
  std::vector<std::uint8_t> digest{1, 2};
  EXPECT_FALSE(qz::ComputeHmac(qz::HASH_SHA256, "", 0, "abc", 3, digest));
  EXPECT_EQ(digest.size(), 2u); // untouched
  EXPECT_FALSE(qz::ComputeHmac(qz::HASH_MD5, "k", 1, "abc", 3, digest));
  EXPECT_EQ(log.count("Unsupported hash type 1 for HMAC"), 1);
  EXPECT_FALSE(qz::ComputeHash("abc", static_cast<HashType>(9), digest));

  qz::qzIoDeviceHash device(qz::HASH_MD5, nullptr, 0);
  char byte;
  EXPECT_EQ(device.readBytes(&byte, 1), 0u); // no delegation
  EXPECT_TRUE(device.hasError());
  EXPECT_FALSE(device.endDelegation());
  // Succeeds although the early read has set the error flag. The hasError check further down shows
  // that the flag is gone by then and that the unsupported calls do not set it.
  ASSERT_TRUE(device.beginDelegation(nullptr));
  // A second begin is refused without ending the first delegation, which endDelegation still
  // closes at the end.
  EXPECT_FALSE(device.beginDelegation(nullptr));
  log.clear();
  EXPECT_FALSE(device.atEnd());
  EXPECT_FALSE(device.seekg(0, qz::qzIoDevice::FROM_CURRENT));
  EXPECT_EQ(device.tellp(), 0u);
  EXPECT_EQ(log.count("qzIoDeviceHash atEnd is not supported"), 1);
  EXPECT_EQ(log.count("qzIoDeviceHash seekg is not supported"), 1);
  EXPECT_EQ(log.count("qzIoDeviceHash tellp is not supported"), 1);
  EXPECT_FALSE(device.hasError());
  EXPECT_TRUE(device.endDelegation());
}

TEST(HashDevice, DigestEqualsComparesWholeValues) {
  const std::vector<std::uint8_t> a{1, 2, 3};
  EXPECT_TRUE(qz::DigestEquals(a, {1, 2, 3}));
  EXPECT_FALSE(qz::DigestEquals(a, {1, 2, 4}));
  // A matching prefix is not enough; the lengths must agree too.
  EXPECT_FALSE(qz::DigestEquals(a, {1, 2}));
}

} // namespace
