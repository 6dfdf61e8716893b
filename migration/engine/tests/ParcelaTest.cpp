// Packed builds written by the test packer and read back: header, entries,
// authentication, and the hostile files the unpacker must refuse without
// leaving anything behind.

#include <MigrationEngine/BuildPacker.h>

#include "ParcelaTestPacker.h"

#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzDirUtils.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bp = kv::migration::buildpacker;

namespace {

// Light derivation for speed; the default is exercised by one test.
constexpr std::uint32_t kTestIterations = 1000;

using parcelatest::ReadFile;
using parcelatest::ListTree;

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ParcelaTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/qzparcelatest.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    mOut = mRoot + "/out";
    ASSERT_TRUE(qz::qzDirUtils::MkpathUtf8(mOut));
    mProperties["buildid"] = std::string("{b1}");
    mProperties["projectid"] = std::string("p1");
    mEntries = {parcelatest::Entry::Bytes("data.pg", std::string(3000, 'p')),
                parcelatest::Entry::Bytes("high_1.bin", std::string("\x03\0\0\0geometry", 12)),
                parcelatest::Entry::Bytes("vis/a.vis", "")};
  }
  void TearDown() override { qz::qzDirUtils::ClearFolderUtf8(mRoot, true); }

public:

  std::string pack(const std::vector<parcelatest::Entry>& entries, const std::string& name = "b.parcela",
                   parcelatest::PackOptions options = {kTestIterations}) {
    const std::string path = mRoot + "/" + name;
    EXPECT_TRUE(parcelatest::WriteParcela(path, "secret", mProperties, entries, options));
    return path;
  }
  bool unpack(const std::string& path, const std::string& passPhrase, std::string& error) {
    bp::ParcelaHeader header;
    return bp::UnpackParcela(path, passPhrase, mOut, header, error, nullptr, kTestIterations);
  }

  std::string mRoot;
  std::string mOut;
  qz::qzVariant::qzVariantMapImpl mProperties;
  std::vector<parcelatest::Entry> mEntries;
};

TEST_F(ParcelaTest, HeaderReadsWithoutThePassPhraseAndEntriesUnpack) {
  const std::string path = pack(mEntries);
  qz::qzVariant::qzVariantMapImpl header;
  unsigned int version = 0;
  std::string error;
  ASSERT_TRUE(bp::ReadHeader(path, header, version, error)) << error;
  EXPECT_EQ(version, 2u);
  EXPECT_EQ(header, mProperties);

  ASSERT_TRUE(unpack(path, "secret", error)) << error;
  EXPECT_EQ(ReadFile(mOut + "/data.pg"), std::string(3000, 'p'));
  EXPECT_EQ(ReadFile(mOut + "/high_1.bin"), std::string("\x03\0\0\0geometry", 12));
  EXPECT_TRUE(qz::qzDirUtils::FileExistsUtf8(mOut + "/vis/a.vis"));
  EXPECT_EQ(ReadFile(mOut + "/vis/a.vis"), "");
}

TEST_F(ParcelaTest, LargePropertiesRoundTrip) {
  // Larger than the unpacker's copy buffer, well under the header's cap.
  mProperties["notes"] = std::string(3u << 20, 'n');
  const std::string path = pack(mEntries);
  bp::ParcelaHeader header;
  std::string error;
  ASSERT_TRUE(bp::UnpackParcela(path, "secret", mOut, header, error, nullptr, kTestIterations))
      << error;
  EXPECT_EQ(header.mProperties, mProperties);
  EXPECT_EQ(ReadFile(mOut + "/data.pg"), std::string(3000, 'p'));
}

TEST_F(ParcelaTest, LayoutIsTheDocumentedOne) {
  const std::string bytes = ReadFile(pack(mEntries));
  std::string json;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(mProperties, json, false));
  // Magic, version 2, derivation 1, 1000 iterations; salt and vector are
  // random; then the properties' length and text.
  const std::string fixed("QzParcel\x02\0\0\0\x01\0\0\0\xe8\x03\0\0", 20);
  EXPECT_EQ(bytes.substr(0, 20), fixed);
  const std::uint32_t length = static_cast<std::uint32_t>(json.size());
  EXPECT_EQ(bytes.substr(52, 4), std::string(reinterpret_cast<const char*>(&length), 4));
  EXPECT_EQ(bytes.substr(56, json.size()), json);
  // The AES stream's plain header word (format 1, no MD5) follows.
  EXPECT_EQ(bytes.substr(56 + json.size(), 4), std::string("\x01\0\0\0", 4));

  // The trailer is the HMAC-SHA-256, by OpenSSL's own call, of all before
  // it under the second half of the derived key.
  std::vector<std::uint8_t> salt(bytes.begin() + 20, bytes.begin() + 36);
  std::vector<std::uint8_t> aesKey;
  std::vector<std::uint8_t> hmacKey;
  ASSERT_TRUE(bp::DeriveParcelaKeys("secret", salt, kTestIterations, aesKey, hmacKey));
  unsigned char mac[32];
  unsigned int macLength = 0;
  HMAC(EVP_sha256(), hmacKey.data(), static_cast<int>(hmacKey.size()),
       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 32, mac, &macLength);
  ASSERT_EQ(macLength, 32u);
  EXPECT_EQ(bytes.substr(bytes.size() - 32), std::string(reinterpret_cast<const char*>(mac), 32));
}

TEST_F(ParcelaTest, DefaultDerivationRoundTripsAndWeakerOnesAreRefused) {
  const std::string strong = pack(mEntries, "strong.parcela", {bp::kDefaultIterations});
  bp::ParcelaHeader header;
  std::string error;
  ASSERT_TRUE(bp::UnpackParcela(strong, "secret", mOut, header, error)) << error;
  EXPECT_EQ(header.mIterations, bp::kDefaultIterations);
  qz::qzDirUtils::ClearFolderUtf8(mOut, false);

  const std::string weak = pack(mEntries);
  EXPECT_FALSE(bp::UnpackParcela(weak, "secret", mOut, header, error));
  EXPECT_NE(error.find("iterations"), std::string::npos);
}

TEST_F(ParcelaTest, RefusedFilesLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<std::string(ParcelaTest&)> make;
    const char* passPhrase;
  };
  const auto entry = [](const std::string& name) {
    return std::vector<parcelatest::Entry>{parcelatest::Entry::Bytes("ok.bin", "fine"),
                                           parcelatest::Entry::Bytes(name, "x")};
  };
  const auto flipped = [](ParcelaTest& test, std::int64_t from) {
    const std::string path = test.pack(test.mEntries);
    std::string bytes = ReadFile(path);
    const std::size_t at = from >= 0 ? static_cast<std::size_t>(from) : bytes.size() + from;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    WriteAll(path, bytes);
    return path;
  };
  const Case cases[] = {
      {"wrong pass phrase", [](ParcelaTest& t) { return t.pack(t.mEntries); }, "Secret"},
      {"empty pass phrase", [](ParcelaTest& t) { return t.pack(t.mEntries); }, ""},
      {"parent escape", [&](ParcelaTest& t) { return t.pack(entry("../x")); }, "secret"},
      {"nested escape", [&](ParcelaTest& t) { return t.pack(entry("a/../../x")); }, "secret"},
      {"absolute name", [&](ParcelaTest& t) { return t.pack(entry("/tmp/x")); }, "secret"},
      {"empty component", [&](ParcelaTest& t) { return t.pack(entry("a//x")); }, "secret"},
      {"dot component", [&](ParcelaTest& t) { return t.pack(entry("./x")); }, "secret"},
      {"NUL in name", [&](ParcelaTest& t) { return t.pack(entry(std::string("a\0b", 3))); }, "secret"},
      {"not UTF-8", [&](ParcelaTest& t) { return t.pack(entry("\xff.bin")); }, "secret"},
      {"repeated name", [&](ParcelaTest& t) { return t.pack(entry("ok.bin")); }, "secret"},
      {"entry under a file", [&](ParcelaTest& t) { return t.pack(entry("ok.bin/x")); }, "secret"},
      {"version 3", [](ParcelaTest& t) { return t.pack(t.mEntries, "v3", {kTestIterations, 3}); }, "secret"},
      {"flipped ciphertext byte", [&](ParcelaTest& t) { return flipped(t, -100); }, "secret"},
      {"flipped last cipher block", [&](ParcelaTest& t) { return flipped(t, -40); }, "secret"},
      {"flipped HMAC byte", [&](ParcelaTest& t) { return flipped(t, -1); }, "secret"},
      {"flipped salt byte", [&](ParcelaTest& t) { return flipped(t, 20); }, "secret"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = test.make(*this);
    std::string error;
    EXPECT_FALSE(unpack(path, test.passPhrase, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret"), std::string::npos);
    EXPECT_EQ(ListTree(mOut), std::vector<std::string>{});
    EXPECT_FALSE(qz::qzDirUtils::FileExistsUtf8(mRoot + "/x"));
    qz::qzDirUtils::RemoveFileUtf8(path);
  }
}

TEST_F(ParcelaTest, EveryTruncationIsRefused) {
  const std::string path = pack(mEntries);
  const std::string bytes = ReadFile(path);
  const std::string cut = mRoot + "/cut.parcela";
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    WriteAll(cut, bytes.substr(0, length));
    std::string error;
    ASSERT_FALSE(unpack(cut, "secret", error)) << length;
    ASSERT_TRUE(ListTree(mOut).empty()) << length;
  }
}

TEST_F(ParcelaTest, HeaderReaderRefusesBadHeaders) {
  const std::string good = ReadFile(pack(mEntries));
  const auto patched = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"empty file", "", "truncated"},
      {"bad magic", "XzParcel" + good.substr(8), "magic"},
      {"version 1", patched(8, 1), "version 1"},
      {"unknown derivation", patched(12, 7), "derivation 7"},
      {"no iterations", patched(16, 0), "iterations"},
      {"endless iterations", patched(16, 0xFFFFFFFFu), "iterations"},
      {"properties past the end", patched(52, 0x7FFFFFFFu), "passes"},
      {"properties not JSON", patched(52, 2), "JSON"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = mRoot + "/h.parcela";
    WriteAll(path, test.bytes);
    qz::qzVariant::qzVariantMapImpl header;
    unsigned int version = 0;
    std::string error;
    EXPECT_FALSE(bp::ReadHeader(path, header, version, error));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
    EXPECT_TRUE(header.empty());
  }
  qz::qzVariant::qzVariantMapImpl header;
  unsigned int version = 0;
  std::string error;
  EXPECT_FALSE(bp::ReadHeader(mRoot + "/missing.parcela", header, version, error));
}

} // namespace

namespace {

// The writer as the system uses it (names checked): what it refuses or
// fails on leaves neither the package nor its temporary file, and a
// folder's files go in whole and come out the same.
TEST_F(ParcelaTest, TheWriterRefusesAndFailsWithoutLeavingAFile) {
  bp::ParcelaWriteOptions options;
  options.mIterations = kTestIterations;
  bp::ParcelaEntry unreadable;
  unreadable.mName = "data.pg";
  unreadable.mSize = 10;
  unreadable.mFill = [](std::uint64_t, char*, std::size_t) { return false; };
  const struct {
    const char* what;
    std::vector<bp::ParcelaEntry> entries;
    const char* error;
  } cases[] = {
      {"unsafe name", {bp::ParcelaEntry::Bytes("../x", "x")}, "refused entry name \"../x\""},
      {"repeated name", {bp::ParcelaEntry::Bytes("a", "1"), bp::ParcelaEntry::Bytes("a", "2")}, "refused entry name"},
      {"unreadable entry", {bp::ParcelaEntry::Bytes("a", "1"), unreadable}, "could not read the bytes of entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(bp::WriteParcela(mRoot + "/w.parcela", "secret", mProperties, c.entries, error, options));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& file : std::filesystem::directory_iterator(mRoot))
      if (file.path() != mOut) left.push_back(file.path().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "nothing beside the out folder";
  }

  // The last step fails: a folder holds the name. It stays as it was and
  // the temporary goes.
  const std::string taken = mRoot + "/taken.parcela";
  ASSERT_TRUE(qz::qzDirUtils::MkpathUtf8(taken + "/inside"));
  std::string renameError;
  EXPECT_FALSE(bp::WriteParcela(taken, "secret", mProperties, {bp::ParcelaEntry::Bytes("a", "1")}, renameError,
                                options));
  EXPECT_NE(renameError.find("could not rename the package to " + taken), std::string::npos) << renameError;
  EXPECT_TRUE(std::filesystem::is_directory(taken + "/inside"));
  std::vector<std::string> left;
  for (const auto& file : std::filesystem::directory_iterator(mRoot))
    if (file.path() != mOut && file.path() != taken) left.push_back(file.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
  std::filesystem::remove_all(taken);

  // A name of the longest length: the temporary beside it still fits.
  const std::string longest = mRoot + "/" + std::string(NAME_MAX - 8, 'n') + ".parcela";
  std::string longError;
  ASSERT_TRUE(bp::WriteParcela(longest, "secret", mProperties, {bp::ParcelaEntry::Bytes("a", "1")}, longError,
                               options))
      << longError;
  ASSERT_TRUE(unpack(longest, "secret", longError)) << longError;
  EXPECT_EQ(ReadFile(mOut + "/a"), "1");
  std::filesystem::remove(longest);
  std::filesystem::remove(mOut + "/a");

  const std::string folder = mRoot + "/folder";
  ASSERT_TRUE(qz::qzDirUtils::MkpathUtf8(folder));
  WriteAll(folder + "/data.pg", std::string(5u << 20, 'd')); // more than one piece
  WriteAll(folder + "/ld.ofgeom", "low");
  std::vector<bp::ParcelaEntry> entries;
  std::string error;
  ASSERT_TRUE(bp::FolderEntries(folder, entries, error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_TRUE(bp::WriteParcela(mRoot + "/f.parcela", "secret", mProperties, entries, error, options)) << error;
  ASSERT_TRUE(unpack(mRoot + "/f.parcela", "secret", error)) << error;
  EXPECT_EQ(ReadFile(mOut + "/data.pg"), std::string(5u << 20, 'd'));
  EXPECT_EQ(ReadFile(mOut + "/ld.ofgeom"), "low");
  EXPECT_FALSE(bp::FolderEntries(mRoot + "/missing", entries, error));
  EXPECT_NE(error.find("could not list"), std::string::npos) << error;
}

// What stands at the name: a pipe (as a device would, which the test does
// not risk) or a link to one is refused and stays; a link to a file is
// replaced by the package and the file keeps its bytes.
TEST_F(ParcelaTest, TheWriterReplacesNoPipeAndWritesThroughNoLink) {
  namespace fs = std::filesystem;
  bp::ParcelaWriteOptions options;
  options.mIterations = kTestIterations;
  const std::string pipe = mRoot + "/pipe";
  const std::string file = mRoot + "/file";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  WriteAll(file, "old");
  fs::create_symlink(pipe, mRoot + "/to-pipe");
  fs::create_symlink(file, mRoot + "/to-file");
  const struct {
    const char* name;
    bool written;
    fs::file_type after; // of the name itself
  } cases[] = {
      {"pipe", false, fs::file_type::fifo},
      {"to-pipe", false, fs::file_type::symlink},
      {"to-file", true, fs::file_type::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mRoot + "/" + c.name;
    std::string error;
    EXPECT_EQ(bp::WriteParcela(path, "secret", mProperties, {bp::ParcelaEntry::Bytes("a", "1")}, error, options),
              c.written)
        << error;
    if (!c.written) {
      EXPECT_EQ(error, "refused to write the package over " + path + ": not a regular file");
    }
    EXPECT_EQ(fs::symlink_status(path).type(), c.after);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(mRoot)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"file", "out", "pipe", "to-file", "to-pipe"}));
  }
  EXPECT_EQ(ReadFile(file), "old");
  std::string error;
  EXPECT_TRUE(unpack(mRoot + "/to-file", "secret", error)) << error;
}

// The package is an ordinary file: it gets the mode any new file of the
// user gets, not the private one of its temporary file.
TEST_F(ParcelaTest, ThePackageHasTheModeOfANewFile) {
  bp::ParcelaWriteOptions options;
  options.mIterations = kTestIterations;
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    const std::string path = mRoot + "/m.parcela";
    ::unlink(path.c_str());
    std::string error;
    const bool written = bp::WriteParcela(path, "secret", mProperties, {bp::ParcelaEntry::Bytes("a", "1")}, error,
                                          options);
    ::umask(old);
    ASSERT_TRUE(written) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
  }
  // A package written again keeps its permissions: a private one stays so.
  const std::string path = mRoot + "/m.parcela";
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(bp::WriteParcela(path, "secret", mProperties, {bp::ParcelaEntry::Bytes("a", "2")}, error, options))
      << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Only the regular files that lie in the folder itself become entries:
// links (to a file inside or outside, to a folder or to nothing) and
// folders do not.
TEST_F(ParcelaTest, FolderEntriesFollowNoLink) {
  const std::string folder = mRoot + "/folder";
  ASSERT_TRUE(qz::qzDirUtils::MkpathUtf8(folder + "/sub"));
  WriteAll(folder + "/data.pg", "d");
  WriteAll(mRoot + "/outside", "secret of another folder");
  namespace fs = std::filesystem;
  fs::create_symlink(mRoot + "/outside", folder + "/to-outside");
  fs::create_symlink("data.pg", folder + "/to-inside");
  fs::create_symlink(mRoot + "/none", folder + "/dangling");
  fs::create_directory_symlink(folder + "/sub", folder + "/to-sub");
  std::vector<bp::ParcelaEntry> entries;
  std::string error;
  ASSERT_TRUE(bp::FolderEntries(folder, entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mName, "data.pg");
}

// A write the file system refuses (here a file size limit, as a full disk
// or a quota would), part way or only at the last bytes, which the streams
// hold back until the end: the writer answers false and leaves nothing. In
// a child process, so that the limit holds for it alone.
TEST_F(ParcelaTest, TheWriterFailsCleanlyWhenTheDiskRefusesBytes) {
#if defined(__SANITIZE_THREAD__)
  // The child is forked from a process that runs the system's worker pools,
  // and the writer starts its compressor's thread in it: ThreadSanitizer
  // ends such a child, and with die_after_fork=0 its runtime takes the new
  // thread for one of the parent's ("dup thread with used id").
  GTEST_SKIP() << "a child that starts threads after the fork of a threaded process cannot run under "
                  "ThreadSanitizer";
#endif
  std::string noise(2u << 20, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull; // incompressible, so that the limit is reached
  for (char& c : noise) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    c = static_cast<char>(state);
  }
  const std::vector<bp::ParcelaEntry> entries{bp::ParcelaEntry::Bytes("data.pg", noise)};
  bp::ParcelaWriteOptions options;
  options.mIterations = kTestIterations;
  const std::string path = mRoot + "/full.parcela";
  // The package's size, which a fresh salt and vector do not change: one
  // byte less lets every write through but the last, the final flush.
  std::string error;
  ASSERT_TRUE(bp::WriteParcela(path, "secret", mProperties, entries, error, options)) << error;
  const rlim_t whole = std::filesystem::file_size(path);
  std::filesystem::remove(path);
  const struct {
    const char* what;
    rlim_t limit;
    const char* error; // null: written
  } cases[] = {
      {"part way", 256u << 10, "disk full"},
      {"only the last byte", whole - 1, "could not write the end of the package (disk full?)"},
      {"the whole package", whole, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      std::string childError;
      const bool written = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                           bp::WriteParcela(path, "secret", mProperties, entries, childError, options);
      if (!written && (!c.error || childError.find(c.error) == std::string::npos))
        std::fprintf(stderr, "%s\n", childError.c_str());
      ::_exit(written ? 1 : c.error && childError.find(c.error) != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.error ? 0 : 1) << "1: reported as written, 2: another error";
    std::vector<std::string> left;
    for (const auto& file : std::filesystem::directory_iterator(mRoot))
      if (file.path() != mOut) left.push_back(file.path().string());
    EXPECT_EQ(left, c.error ? std::vector<std::string>{} : std::vector<std::string>{path});
    std::filesystem::remove(path);
  }
}

} // namespace
