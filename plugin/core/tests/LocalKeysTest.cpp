/*
 * Runs LocalKeys::get against real files in temporary folders, where data.bin holds an enciphered
 * record and data.bin.key the wrapping key that opens it. The helpers read and write these files
 * raw, or go through the AES devices to open a record or plant a forged one. The tests check that
 * values persist between calls, that damaged files lead to fresh values, and that a failed store
 * is reported as false. Each test starts from a new folder, so no keys carry over.
 */
#include <LumerisPlugin/LocalKeys.h>

#include <qzOpenSSL/qzIoDeviceAesCipherer.h>
#include <qzOpenSSL/qzIoDeviceAesDeCipherer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using kv::LocalKeys;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next call reads them.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// There is no bounds check: from + count must not exceed text.size().
std::vector<std::uint8_t> bytesOf(const std::string& text, std::size_t from, std::size_t count) {
  return std::vector<std::uint8_t>(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(from + count));
}

/// The record as the wrapping key beside it deciphers it.
std::string decipher(const std::string& folder) {
  // The first 16 bytes and the next 16 are passed as the two credentials, so the file must hold at
  // least 32.
  const std::string wrapping = readAll(folder + "/data.bin.key");
  std::string blob = readAll(folder + "/data.bin");
  qz::qzIoDeviceByteContainer<std::string> source(blob);
  qz::qzIoDeviceAesDeCipherer device(1024);
  EXPECT_TRUE(device.setCredentials(bytesOf(wrapping, 0, 16), bytesOf(wrapping, 16, 16)));
  if (!device.beginDelegation(&source)) return {};
  // Asks for 40 bytes and shrinks to the count really read, so a short record shows in the size.
  std::string plain(40, '\0');
  plain.resize(device.readBytes(plain.data(), plain.size()));
  EXPECT_TRUE(device.endDelegation());
  return plain;
}

/// Enciphers `plain` under the wrapping key beside data.bin, as the keys'
/// writer does, so that only the record itself is foreign.
void plant(const std::string& folder, const std::string& plain) {
  // Returns void because the ASSERT macros need it; decipher returns a string and so uses EXPECT.
  const std::string wrapping = readAll(folder + "/data.bin.key");
  std::string blob;
  qz::qzIoDeviceByteContainer<std::string> target(blob);
  qz::qzIoDeviceAesCipherer device(1024);
  ASSERT_TRUE(device.setCredentials(bytesOf(wrapping, 0, 16), bytesOf(wrapping, 16, 16)));
  ASSERT_TRUE(device.addMd5(true));
  ASSERT_TRUE(device.beginDelegation(&target));
  ASSERT_EQ(device.writeBytes(plain.data(), plain.size()), plain.size());
  ASSERT_TRUE(device.endDelegation());
  writeAll(folder + "/data.bin", blob);
}

// The tag fills the first 8 bytes in the machine's byte order, 0x5A the rest: record(2, 40) is the
// tag 2 and 32 filler bytes.
std::string record(std::uint64_t tag, std::size_t size) {
  std::string bytes(size, '\x5A');
  std::memcpy(bytes.data(), &tag, std::min<std::size_t>(8, size));
  return bytes;
}

unsigned modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  // The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
  return status.st_mode & 0777;
}

TEST(LocalKeys, FirstCallWritesPrivateFilesAndTheNextReadsTheSameValues) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::vector<char> key, iv;
  ASSERT_TRUE(LocalKeys::get(folder, key, iv));
  ASSERT_EQ(key.size(), 16u);
  ASSERT_EQ(iv.size(), 16u);
  EXPECT_NE(key, iv);
  EXPECT_EQ(modeOf(folder + "/data.bin"), 0600u);
  EXPECT_EQ(modeOf(folder + "/data.bin.key"), 0600u);
  // Nothing readable is stored in the clear.
  const std::string blob = readAll(folder + "/data.bin");
  EXPECT_EQ(blob.find(std::string(key.begin(), key.end())), std::string::npos);

  // The record is 8 bytes of tag, 16 of key and 16 of iv, 40 in all.
  const std::string plain = decipher(folder);
  ASSERT_EQ(plain.size(), 40u);
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  EXPECT_EQ(plain.substr(0, 8), std::string("\x02\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(plain.substr(8, 16), std::string(key.begin(), key.end()));
  EXPECT_EQ(plain.substr(24, 16), std::string(iv.begin(), iv.end()));

  std::vector<char> key2, iv2;
  ASSERT_TRUE(LocalKeys::get(folder, key2, iv2));
  EXPECT_EQ(key2, key);
  EXPECT_EQ(iv2, iv);
}

TEST(LocalKeys, RecordsThatDoNotReadBackAreReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
  };
  // 39 and 41 miss the right size by one on either side; tag 1 has the right size, so only the tag
  // can reject it.
  const Case cases[] = {
      {"39 bytes", [](const std::string& f) { plant(f, record(2, 39)); }},
      {"41 bytes", [](const std::string& f) { plant(f, record(2, 41)); }},
      {"tag 1", [](const std::string& f) { plant(f, record(1, 40)); }},
      {"flipped byte",
       [](const std::string& f) {
         std::string blob = readAll(f + "/data.bin");
         // Flips a single bit and keeps the file's length.
         blob[blob.size() / 2] ^= 0x40;
         writeAll(f + "/data.bin", blob);
       }},
      {"cut file",
       [](const std::string& f) { writeAll(f + "/data.bin", readAll(f + "/data.bin").substr(0, 20)); }},
      {"empty file", [](const std::string& f) { writeAll(f + "/data.bin", ""); }},
      {"other wrapping key", [](const std::string& f) { writeAll(f + "/data.bin.key", std::string(32, '\x11')); }},
      {"short wrapping key", [](const std::string& f) { writeAll(f + "/data.bin.key", std::string(31, '\x11')); }},
      {"no wrapping key", [](const std::string& f) { std::filesystem::remove(f + "/data.bin.key"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::vector<char> key, iv;
    ASSERT_TRUE(LocalKeys::get(folder, key, iv));
    c.damage(folder);
    std::vector<char> key2, iv2;
    ASSERT_TRUE(LocalKeys::get(folder, key2, iv2));
    EXPECT_NE(key2, key);
    // Confirms that the new key is what was stored, under a wrapping key that opens it.
    EXPECT_EQ(decipher(folder).substr(8, 16), std::string(key2.begin(), key2.end()));
    std::vector<char> key3, iv3;
    // A third call must repeat the second's values, which shows that the replacement lasts.
    ASSERT_TRUE(LocalKeys::get(folder, key3, iv3));
    EXPECT_EQ(key3, key2);
    EXPECT_EQ(iv3, iv2);
  }
}

TEST(LocalKeys, AFolderThatTakesNoFileOrAFullDiskGivesFalse) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  std::vector<char> key, iv;
  // A path whose folder is a file takes no file, for root too.
  writeAll(root + "/plain", "x");
  EXPECT_FALSE(LocalKeys::get(root + "/plain", key, iv));
  // Even when nothing could be stored, the caller still receives a 16-byte key.
  EXPECT_EQ(key.size(), 16u);
  // No folder is not the file system's root.
  EXPECT_FALSE(LocalKeys::get("", key, iv));
  // Root ignores permission bits, so a locked folder would still take files.
  if (::geteuid() != 0) {
    const std::string locked = root + "/locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(LocalKeys::get(locked, key, iv));
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  }
  // Room for the wrapping key only: the record is written short.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // The limit applies to each file, not their sum: the 32-byte wrapping key fits. Only the soft
  // limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool stored = LocalKeys::get(root, key, iv);
  // Limit and signal are restored before the result is checked, so the test's own output is not
  // cut short.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(stored);
}

} // namespace
