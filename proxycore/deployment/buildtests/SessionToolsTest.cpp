// The knife's string tools: random logins and pseudonyms under the key file
// of the user's configuration folder.

#include <DaemonRelayCore/ServersSwissKnife.h>

#include "QzLogCapture.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kv::deployment::ServersSwissKnife;

// Checks random logins and pseudonyms by calling ServersSwissKnife and judging return values, file
// modes and captured log lines. The fixture points XDG_CONFIG_HOME at a fresh folder, so the tool
// makes or reads its key there, and Hmac recomputes the expected pseudonym from that key with
// OpenSSL. The environment variable, the file-size limit and the SIGXFSZ handler belong to the
// whole process, so the tests put them back after use.
const std::string kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(GenerateRandomLogin, FillsUpToThirtyTwoFromSixtyTwoSymbols) {
  const std::string login = ServersSwissKnife::GenerateRandomLogin("abcd");
  ASSERT_EQ(login.size(), 32u);
  EXPECT_EQ(login.substr(0, 4), "abcd");
  EXPECT_EQ(login.find_first_not_of(kSymbols, 4), std::string::npos);
  // The prefix counts towards the 32 characters: 31 leave room for one random symbol, while 32 or
  // more leave none and give an empty string.
  EXPECT_EQ(ServersSwissKnife::GenerateRandomLogin(std::string(32, 'p')), "");
  EXPECT_EQ(ServersSwissKnife::GenerateRandomLogin(std::string(40, 'p')), "");
  EXPECT_EQ(ServersSwissKnife::GenerateRandomLogin(std::string(31, 'p')).size(), 32u);
  std::set<char> seen;
  // 3125 logins of 32 characters make 100,000 symbols. In an even draw the chance that a given
  // symbol never turns up is (61/62)^100000, about e^-1626, so a set short of 62 points to the
  // generator and not to bad luck.
  for (int draw = 0; draw < 100000 / 32; ++draw)
    for (char c : ServersSwissKnife::GenerateRandomLogin("")) seen.insert(c);
  EXPECT_EQ(seen.size(), 62u);
}

// Each test has a configuration folder of its own.
class PseudonymTest : public ::testing::Test {
protected:
  void SetUp() override {
    mRoot = fs::temp_directory_path() /
            ("pseudonym-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mRoot);
    fs::create_directories(mRoot);
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv; the flag tells an
    // unset variable from an empty one.
    if (previous) mPrevious = previous;
    mHadPrevious = previous != nullptr;
    ::setenv("XDG_CONFIG_HOME", mRoot.c_str(), 1);
  }
  void TearDown() override {
    if (mHadPrevious)
      ::setenv("XDG_CONFIG_HOME", mPrevious.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }
  fs::path folder() const { return mRoot / "DaemonRelayCore"; }
  fs::path keyFile() const { return folder() / "pseudonym.key"; }
  static mode_t mode(const fs::path& path) {
    // lstat looks at a link itself and not at its target. A path that does not exist leaves the
    // zeroed status, so the mode comes back as 0.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 0777;
  }

  fs::path mRoot;
  std::string mPrevious;
  bool mHadPrevious = false;
};

std::string Hmac(const std::string& key, const std::string& text) {
  unsigned char digest[32];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
       digest, &length);
  // A 32-byte digest encodes to 44 Base64 characters, the last one '=', and the cut below leaves
  // 43. The buffer also has room for the NUL that EVP_EncodeBlock adds.
  unsigned char encoded[48];
  const int written = EVP_EncodeBlock(encoded, digest, int(length));
  std::string base64(reinterpret_cast<char*>(encoded), std::size_t(written));
  return base64.substr(0, base64.find('='));
}

TEST_F(PseudonymTest, TheKeyIsMadeOnceAndPseudonymsAreItsHmac) {
  const std::string empty = ServersSwissKnife::PseudoAnonymizeString("");
  const std::string x = ServersSwissKnife::PseudoAnonymizeString("x");
  for (const std::string& pseudonym : {empty, x}) {
    ASSERT_EQ(pseudonym.size(), 43u);
    EXPECT_EQ(pseudonym.find_first_not_of(kSymbols + "+/"), std::string::npos);
  }
  EXPECT_NE(empty, x);
  EXPECT_EQ(ServersSwissKnife::PseudoAnonymizeString("x"), x);
  EXPECT_EQ(mode(folder()), 0700u);
  EXPECT_EQ(mode(keyFile()), 0600u);
  std::ifstream in(keyFile());
  std::stringstream key;
  key << in.rdbuf();
  ASSERT_EQ(key.str().size(), 8u);
  EXPECT_EQ(key.str().find_first_not_of(kSymbols), std::string::npos);
  EXPECT_EQ(Hmac(key.str(), ""), empty);
  EXPECT_EQ(Hmac(key.str(), "x"), x);
  // No temporary file is left beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(PseudonymTest, ConcurrentFirstUsersAgreeOnOneKey) {
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  // The vector has its full size before the first thread starts, so the captured references stay
  // valid; each thread writes its own element, and the reads wait for the joins.
  for (std::string& answer : answers)
    threads.emplace_back([&answer] { answer = ServersSwissKnife::PseudoAnonymizeString("same"); });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& answer : answers) EXPECT_EQ(answer, answers.front());
  // Eight empty answers would agree as well, so the length is checked too.
  EXPECT_EQ(answers.front().size(), 43u);
}

TEST_F(PseudonymTest, AKeyFileThatIsNotPlainlyOursIsRefused) {
  fs::create_directories(folder());
  // The target holds eight valid symbols, so the link itself is the ground for refusal. The file
  // with mode 0644 likewise holds a well-formed key.
  const fs::path target = mRoot / "elsewhere";
  std::ofstream(target) << "ABCDefgh";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"link", [&] { fs::create_symlink(target, keyFile()); }},
      {"fifo", [&] { ::mkfifo(keyFile().c_str(), 0600); }},
      {"open to others", [&] {
         std::ofstream(keyFile()) << "ABCDefgh";
         ::chmod(keyFile().c_str(), 0644);
       }},
      {"not a key", [&] {
         std::ofstream(keyFile()) << "short";
         ::chmod(keyFile().c_str(), 0600);
       }},
      {"directory", [&] { fs::create_directory(keyFile()); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(keyFile());
    c.make();
    qztest::LogCapture log;
    EXPECT_EQ(ServersSwissKnife::PseudoAnonymizeString("x"), "") << c.name;
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Pseudonym key " + keyFile().string() + " refused: ")) << c.name;
  }
  // A folder open to others is closed again; a file that is not a folder is refused.
  fs::remove_all(keyFile());
  ::chmod(folder().c_str(), 0755);
  EXPECT_EQ(ServersSwissKnife::PseudoAnonymizeString("x").size(), 43u);
  EXPECT_EQ(mode(folder()), 0700u);
  fs::remove_all(folder());
  std::ofstream(folder()) << "";
  EXPECT_EQ(ServersSwissKnife::PseudoAnonymizeString("x"), "");
}

TEST_F(PseudonymTest, AKeyCutByAFullDiskIsNeverPlacedNorUsed) {
  // Files may not grow past 4 bytes: the key's write stops half way, as on
  // a full disk.
  rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
  // write fails with EFBIG instead, after the first 4 of the key's 8 bytes.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit cut = previous;
  // Only the soft limit drops; the hard one stays, so an unprivileged process may raise the soft
  // limit again.
  cut.rlim_cur = 4;
  std::string pseudonym;
  qztest::LogCapture log;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
  pseudonym = ServersSwissKnife::PseudoAnonymizeString("x");
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(pseudonym, "");
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Pseudonym key " + keyFile().string() + " refused: cannot write a new key"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 0);
  // With room again the key is made whole.
  EXPECT_EQ(ServersSwissKnife::PseudoAnonymizeString("x").size(), 43u);
  EXPECT_EQ(fs::file_size(keyFile()), 8u);
}

} // namespace
