#include "CryptoTestSupport.h"
#include "QzLogCapture.h"

#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>
#include <qzOpenSSL/qzIoDeviceHash.h>

#include <gtest/gtest.h>

namespace {

using qz::qzAesStreamFormat;
using qztest::StringDevice;

const std::vector<std::uint8_t> kKey32 = qztest::Bytes(qztest::RandomBytes(32, 100));
const std::vector<std::uint8_t> kIv = qztest::Bytes(qztest::RandomBytes(16, 101));

std::string Encipher(const std::string& data, bool md5,
                     const std::vector<std::uint8_t>& key = kKey32, std::size_t piece = 1000) {
  qz::qzIoDeviceAesCipherer device(1024);
  EXPECT_TRUE(device.setCredentials(key, kIv));
  EXPECT_TRUE(device.addMd5(md5));
  StringDevice sink;
  EXPECT_TRUE(device.beginDelegation(&sink));
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::size_t size = std::min(piece, data.size() - at);
    EXPECT_EQ(device.writeBytes(data.data() + at, size), size);
  }
  EXPECT_TRUE(device.endDelegation());
  return sink.bytes();
}

// A source that hands out at most `most` bytes a call, so that ciphertext
// arrives in pieces that are not whole blocks. It lends them from its own
// storage or, like a device without such storage, only copies them.
class TrickleDevice : public StringDevice {
public:
  TrickleDevice(std::string bytes, std::uint64_t most, bool lends = true)
      : StringDevice(std::move(bytes)), mMost(most), mLends(lends) {}
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    const std::uint64_t got = StringDevice::readBytes(destination, std::min(count, mMost));
    mCopied += got;
    return got;
  }
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override {
    if (!mLends) return qz::qzIoDevice::lendBytes(data, count);
    const std::uint64_t got = StringDevice::lendBytes(data, std::min(count, mMost));
    mLent += got;
    return got;
  }
  std::uint64_t copied() const { return mCopied; }
  std::uint64_t lent() const { return mLent; }

private:
  std::uint64_t mMost;
  bool mLends;
  std::uint64_t mCopied = 0, mLent = 0;
};

// Deciphers exactly `length` data bytes; true when begin, the reads and end
// all succeeded.
bool Decipher(const std::string& stream, std::size_t length, std::string& data,
              const std::vector<std::uint8_t>& key = kKey32, std::uint64_t buffer = 4096,
              bool lends = true) {
  qz::qzIoDeviceAesDeCipherer device(buffer);
  device.setCredentials(key, kIv);
  TrickleDevice source(stream, std::uint64_t(-1), lends);
  data.assign(length, '\0');
  if (!device.beginDelegation(&source)) return false;
  const std::uint64_t got = device.readBytes(data.data(), length);
  data.resize(got);
  return device.endDelegation() && got == length;
}

TEST(AesDevice, StreamSizesAndHeaderWords) {
  struct Case {
    std::size_t data;
    bool md5;
    std::size_t size;
    std::string header;
  };
  const Case cases[] = {{100, false, 124, std::string("\x01\0\0\0", 4)},
                        {100, true, 140, std::string("\x01\0\0\x80", 4)},
                        {0, false, 28, std::string("\x01\0\0\0", 4)},
                        {0, true, 44, std::string("\x01\0\0\x80", 4)},
                        {8, false, 28 + 16, std::string("\x01\0\0\0", 4)}};
  for (const Case& c : cases) {
    const std::string stream = Encipher(qztest::RandomBytes(c.data, 1), c.md5);
    EXPECT_EQ(stream.size(), c.size) << c.data << " " << c.md5;
    EXPECT_EQ(stream.substr(0, 4), c.header);
    EXPECT_EQ(stream.substr(4, 8), std::string(qzAesStreamFormat::sMagicString, 8));
  }
}

TEST(AesDevice, RoundTripsWithEveryKeySizeAndBufferSize) {
  for (std::size_t keySize : {16, 24, 32})
    for (bool md5 : {false, true})
      for (std::size_t size : {0, 1, 15, 16, 17, 5000, 300000}) {
        const auto key = qztest::Bytes(qztest::RandomBytes(keySize, 7));
        const std::string data = qztest::RandomBytes(size, 3);
        const std::string stream = Encipher(data, md5, key, 777);
        for (std::uint64_t buffer : {std::uint64_t(1), std::uint64_t(1) << 20}) {
          std::string back;
          EXPECT_TRUE(Decipher(stream, size, back, key, buffer)) << keySize << md5 << size;
          EXPECT_TRUE(back == data);
        }
      }
}

// The ciphertext after the twelve plain bytes is plain AES-CBC with PKCS#7:
// the check constant, the data and the digest come out of the openssl tool.
TEST(AesDevice, InteroperatesWithOpensslEnc) {
  qztest::ScopedTempDir dir;
  const std::string keyHex = qztest::Hex(kKey32);
  const std::string ivHex = qztest::Hex(kIv);
  const std::string tool =
      std::string(QZ_OPENSSL) + " enc -aes-256-cbc -K " + keyHex + " -iv " + ivHex;
  const std::string magic(qzAesStreamFormat::sMagicString, 8);
  for (bool md5 : {false, true}) {
    const std::string data = qztest::TextBytes(10000);
    const std::string stream = Encipher(data, md5);
    qztest::writeFile(dir.file("cipher"), stream.substr(12));
    ASSERT_TRUE(
        qztest::RunTool(tool + " -d -in " + dir.file("cipher") + " -out " + dir.file("plain")));
    std::string expected = magic + data;
    if (md5) {
      std::vector<std::uint8_t> digest;
      qz::ComputeHash(expected, qz::HASH_MD5, digest);
      expected.append(digest.begin(), digest.end());
    }
    EXPECT_TRUE(qztest::readFile(dir.file("plain")) == expected) << md5;
  }
  // Their ciphertext behind the plain header reads through ours.
  const std::string data = qztest::RandomBytes(4321, 9);
  qztest::writeFile(dir.file("plain"), magic + data);
  ASSERT_TRUE(
      qztest::RunTool(tool + " -e -in " + dir.file("plain") + " -out " + dir.file("cipher")));
  std::string back;
  EXPECT_TRUE(Decipher(std::string("\x01\0\0\0", 4) + magic + qztest::readFile(dir.file("cipher")),
                       data.size(), back));
  EXPECT_TRUE(back == data);
}

TEST(AesDevice, WrongCredentialsAndHeaders) {
  qztest::LogCapture log;
  const std::string stream = Encipher("secret data", false);
  std::string back;
  auto otherKey = kKey32;
  otherKey[0] ^= 1;
  EXPECT_FALSE(Decipher(stream, 11, back, otherKey));
  EXPECT_EQ(log.count("Bad key"), 1);

  qz::qzIoDeviceAesDeCipherer quiet;
  quiet.setCredentials(otherKey, kIv);
  quiet.setOutputErrorWhenBadKey(false);
  StringDevice source(stream);
  log.clear();
  EXPECT_FALSE(quiet.beginDelegation(&source));
  EXPECT_TRUE(log.lines().empty());

  struct Case {
    std::size_t key;
    std::size_t iv;
    const char* message;
  };
  for (const Case& c : {Case{32, 15, "Invalid aes ivec"}, Case{20, 16, "Invalid aes key size"}}) {
    qz::qzIoDeviceAesCipherer device;
    device.setCredentials(std::vector<std::uint8_t>(c.key, 1), std::vector<std::uint8_t>(c.iv, 2));
    StringDevice sink;
    log.clear();
    EXPECT_FALSE(device.beginDelegation(&sink));
    EXPECT_EQ(log.count(c.message), 1);
    qz::qzIoDeviceAesDeCipherer reader;
    reader.setCredentials(std::vector<std::uint8_t>(c.key, 1), std::vector<std::uint8_t>(c.iv, 2));
    StringDevice input(stream);
    EXPECT_FALSE(reader.beginDelegation(&input));
    EXPECT_EQ(log.count(c.message), 2);
  }

  std::string versionTwo = stream;
  versionTwo[0] = 2;
  log.clear();
  EXPECT_FALSE(Decipher(versionTwo, 11, back));
  EXPECT_TRUE(log.lines().empty());
}

TEST(AesDevice, ChangedCiphertext) {
  qztest::LogCapture log;
  const std::string data = qztest::RandomBytes(200, 4);
  std::string back;
  std::string lastBlock = Encipher(data, false);
  lastBlock[lastBlock.size() - 1] ^= 0x55;
  EXPECT_FALSE(Decipher(lastBlock, data.size(), back));
  EXPECT_GE(log.count("Decypher finalize error"), 1);

  log.clear();
  std::string middle = Encipher(data, true);
  middle[12 + 16 + 40] ^= 0x01;
  EXPECT_FALSE(Decipher(middle, data.size(), back));
  EXPECT_EQ(log.count("Md5 missmatch"), 1);
}

TEST(AesDevice, TruncationsFailCleanlyAtEveryLength) {
  const std::string data = qztest::RandomBytes(70, 5);
  for (bool lends : {true, false})
    for (bool md5 : {false, true}) {
      const std::string stream = Encipher(data, md5);
      for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        std::string back;
        EXPECT_FALSE(Decipher(stream.substr(0, cut), data.size(), back, kKey32, 4096, lends))
            << lends << md5 << " " << cut;
      }
    }
}

// Reads large and small, straddling the block kept back until the end is
// known, from sources that deliver whole streams or odd pieces.
TEST(AesDevice, ReadPatternsAndPiecesOfTheSource) {
  const std::string data = qztest::RandomBytes(200005, 11);
  const std::vector<std::vector<std::uint64_t>> patterns = {
      {200005}, {1}, {15, 17}, {70000, 3}, {65536, 16, 1, 65535}, {131072, 68933}, {100, 99999}};
  for (bool md5 : {false, true}) {
    const std::string stream = Encipher(data, md5, kKey32, 65536);
    for (bool lends : {true, false})
    for (std::uint64_t most : {std::uint64_t(13), std::uint64_t(16), std::uint64_t(100003),
                               std::uint64_t(1) << 30})
      for (const auto& pattern : patterns) {
        SCOPED_TRACE(testing::Message() << "md5 " << md5 << ", lends " << lends << ", pieces of " << most
                                        << ", reads of " << pattern[0]);
        qz::qzIoDeviceAesDeCipherer device(4096);
        device.setCredentials(kKey32, kIv);
        TrickleDevice source(stream, most, lends);
        ASSERT_TRUE(device.beginDelegation(&source));
        std::string back(data.size(), '\0');
        std::size_t at = 0;
        for (std::size_t i = 0; at < data.size(); ++i) {
          const std::uint64_t size = std::min<std::uint64_t>(pattern[i % pattern.size()],
                                                              data.size() - at);
          ASSERT_EQ(device.readBytes(back.data() + at, size), size) << md5 << most << " " << at;
          at += size;
        }
        EXPECT_TRUE(back == data) << md5 << " " << most << " " << pattern[0];
        if (!md5) {
          char past[70000];
          EXPECT_EQ(device.readBytes(past, sizeof past), 0u);
          EXPECT_TRUE(device.atEnd());
        }
        EXPECT_TRUE(device.endDelegation()) << md5 << " " << most << " " << pattern[0];
        // The header is always read; the ciphertext behind it is lent when
        // the source can lend it.
        EXPECT_EQ(source.copied() == qzAesStreamFormat::sHeaderSize, lends);
        EXPECT_EQ(source.lent() > 0, lends);
      }
  }
}

// Large reads decipher in the caller's memory: a stream cut inside or at the
// edge of its last blocks still fails, and the data read past a changed last
// block is refused.
TEST(AesDevice, LargeReadsOfCutStreams) {
  const std::string data = qztest::RandomBytes(150000, 12);
  for (bool lends : {true, false})
    for (bool md5 : {false, true}) {
      const std::string stream = Encipher(data, md5);
      std::string back;
      EXPECT_TRUE(Decipher(stream, data.size(), back, kKey32, 4096, lends));
      EXPECT_TRUE(back == data);
      for (std::size_t cut : {1, 7, 15, 16, 17, 32, 33, 1000})
        EXPECT_FALSE(Decipher(stream.substr(0, stream.size() - cut), data.size(), back, kKey32, 4096, lends))
            << lends << md5 << " " << cut;
      std::string changed = stream;
      changed[changed.size() - 1] ^= 0x20;
      EXPECT_FALSE(Decipher(changed, data.size(), back, kKey32, 4096, lends)) << lends << md5;
    }
}

TEST(AesDevice, ReadingPastTheDataAndDelegationRules) {
  const std::string data = "0123456789";
  const std::string stream = Encipher(data, false);
  qz::qzIoDeviceAesDeCipherer device;
  device.setCredentials(kKey32, kIv);
  StringDevice source(stream);
  ASSERT_TRUE(device.beginDelegation(&source));
  EXPECT_FALSE(device.setCredentials(kKey32, kIv));
  EXPECT_FALSE(device.atEnd());
  char buffer[64];
  EXPECT_EQ(device.readBytes(buffer, sizeof buffer), data.size());
  EXPECT_EQ(std::string(buffer, data.size()), data);
  EXPECT_TRUE(device.atEnd());
  EXPECT_TRUE(device.endDelegation());

  // Unread data fails the end.
  StringDevice again(stream);
  ASSERT_TRUE(device.beginDelegation(&again));
  EXPECT_EQ(device.readBytes(buffer, 4), 4u);
  EXPECT_FALSE(device.endDelegation());

  qz::qzIoDeviceAesCipherer writer;
  writer.setCredentials(kKey32, kIv);
  StringDevice sink;
  ASSERT_TRUE(writer.beginDelegation(&sink));
  EXPECT_FALSE(writer.addMd5(true));
  EXPECT_FALSE(writer.setCredentials(kKey32, kIv));
  EXPECT_FALSE(writer.clearCredentials());
  EXPECT_TRUE(writer.endDelegation());
  // Cleared credentials are gone: the next delegation has no key.
  EXPECT_TRUE(writer.clearCredentials());
  StringDevice next;
  EXPECT_FALSE(writer.beginDelegation(&next));
  EXPECT_FALSE(writer.endDelegation());
}

TEST(AesDevice, AFailingDelegateFailsTheCipherer) {
  qz::qzIoDeviceAesCipherer device(1024);
  device.setCredentials(kKey32, kIv);
  qztest::ShortWriteDevice sink(100);
  ASSERT_TRUE(device.beginDelegation(&sink));
  const std::string data = qztest::RandomBytes(5000, 1);
  EXPECT_EQ(device.writeBytes(data.data(), data.size()), 0u);
  EXPECT_TRUE(device.hasError());
  EXPECT_FALSE(device.endDelegation());
}

} // namespace
