/*
 * Checks kv::IpHasher from outside: the salt file it creates and the tokens it derives from that
 * salt. A token is 43 Base64 characters of an HMAC-SHA-256 over the text as given, followed by one
 * character for the address family. One test compares with the openssl tool run on the spot,
 * another with fixed tokens; the rest cover copies and salt files that must give no token. Tests
 * that supply a salt write it and set its mode before they build the hasher.
 */
#include "ServiceTestSupport.h"

#include <DaemonRelayCore/IpHasher.h>

#include "QzLogCapture.h"

#include <qzSystem/qzStringUtils.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The token as the openssl command line computes it: HMAC-SHA-256 keyed by
// the salt's bytes, Base64 with the "=" removed.
std::string OpensslToken(const std::string& salt, const std::string& text, const fs::path& scratch) {
  std::string hexKey;
  qz::qzStringUtils::ToHex(salt.data(), salt.size(), hexKey);
  const fs::path input = scratch / "hmac-input";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the command reads it. Going through a file also spares quoting the text for the shell.
  std::ofstream(input, std::ios::binary | std::ios::trunc) << text;
  const std::string command = "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + hexKey + " -binary < '" +
                              input.string() + "' | base64 -w0 | tr -d '='";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof(buffer), pipe.get())) out += buffer;
  // If the pipe could not be opened, the result is empty and the comparison in the test fails.
  return out;
}

class IpHasherTest : public servicetest::ScratchTest {
protected:
  fs::path saltFile() const { return kv::IpHasher::SaltFilePath(); }
};

TEST_F(IpHasherTest, TokensAreTheKeyedDigestOfTheTextAndItsFamily) {
  kv::IpHasher hasher;
  ASSERT_TRUE(fs::exists(saltFile()));
  EXPECT_EQ(fs::file_size(saltFile()), 32u);
  EXPECT_EQ(Mode(saltFile()), 0600u);
  EXPECT_EQ(Mode(saltFile().parent_path()), 0700u);
  const std::string salt = ReadFile(saltFile());

  struct Case {
    const char* text;
    char family;
  };
  // The text decides the last character: the valid dotted address gives 4, both IPv6 spellings
  // give 6, and the host name, the empty string and the address with an octet of 300 give 0.
  const Case cases[] = {{"192.168.1.10", '4'}, {"::1", '6'}, {"0:0:0:0:0:0:0:1", '6'},
                        {"proxy.example.org", '0'}, {"", '0'},
                        {"192.168.1.300", '0'}};
  kv::IpHasher copy(hasher);
  kv::IpHasher other; // reads the same salt file, as another process would
  for (const Case& c : cases) {
    std::string token;
    ASSERT_TRUE(hasher.hashIp(c.text, token)) << c.text;
    // The 32 digest bytes make 44 Base64 characters, one of them "="; without it 43 remain, and
    // the family character brings the token back to 44.
    ASSERT_EQ(token.size(), 44u) << c.text;
    EXPECT_EQ(token.back(), c.family) << c.text;
    EXPECT_EQ(token.substr(0, 43), OpensslToken(salt, c.text, mFolder)) << c.text;
    std::string again, copied, elsewhere;
    ASSERT_TRUE(hasher.hashIp(c.text, again));
    ASSERT_TRUE(copy.hashIp(c.text, copied));
    ASSERT_TRUE(other.hashIp(c.text, elsewhere));
    EXPECT_EQ(again, token) << c.text;
    EXPECT_EQ(copied, token) << c.text;
    EXPECT_EQ(elsewhere, token) << c.text;
  }
  // Two spellings of one address are not normalised into one token.
  std::string compressed, full;
  ASSERT_TRUE(hasher.hashIp("::1", compressed));
  ASSERT_TRUE(hasher.hashIp("0:0:0:0:0:0:0:1", full));
  EXPECT_NE(compressed, full);
}

// Tokens under the salt 00 01 ... 1f, computed apart with
// `openssl dgst -sha256 -mac HMAC -macopt hexkey:000102...1f`.
TEST_F(IpHasherTest, AKnownSaltGivesTheKnownTokens) {
  std::string salt;
  // Appends the bytes one by one because the first is zero, at which a C string would end.
  for (char c = 0; c < 32; ++c) salt += c;
  fs::create_directories(saltFile().parent_path());
  fs::permissions(saltFile().parent_path(), fs::perms::owner_all);
  WriteFile(saltFile(), salt);
  fs::permissions(saltFile(), fs::perms::owner_read | fs::perms::owner_write);
  kv::IpHasher hasher;
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.1.10", "cGL48pfz4K4vi+Zklk3abW7E63aFc0ELmwsTGtMmurI4"},
      {"::1", "SHEmweH/BCIl1u416wvQtf838LEkmRliOaE5ZcYiYfk6"},
      {"0:0:0:0:0:0:0:1", "pNy5lU4+39JAywOxLoxK5QFcMkfYN64SHMrqDlLgJYM6"},
      {"", "04tCCW2A9F+Ca0Sp1WB95ySWpBXT9KGoyI47udqNwcs0"}};
  for (const auto& [text, expected] : cases) {
    std::string token;
    ASSERT_TRUE(hasher.hashIp(text, token)) << text;
    EXPECT_EQ(token, expected) << text;
  }
}

TEST_F(IpHasherTest, CopiesKeepTheirOwnKeyWhenTheSourceIsGone) {
  std::string expected;
  auto source = std::make_unique<kv::IpHasher>();
  ASSERT_TRUE(source->hashIp("10.0.0.1", expected));
  kv::IpHasher assigned;
  kv::IpHasher copied(*source);
  assigned = *source;
  assigned = assigned;
  // The tokens are asked for only after the source is destroyed, so the copies may not lean on
  // anything it owned.
  source.reset();
  for (kv::IpHasher* hasher : {&assigned, &copied}) {
    std::string token;
    ASSERT_TRUE(hasher->hashIp("10.0.0.1", token));
    EXPECT_EQ(token, expected);
  }
}

TEST_F(IpHasherTest, ASaltThatIsEmptyOrNotPlainlyOursHashesNothing) {
  struct Case {
    const char* name;
    std::string content;
    unsigned mode;
    bool refusedLine;
  };
  const Case cases[] = {{"empty", "", 0600, false},
                        {"open to others", std::string(32, 'k'), 0644, true},
                        {"too long", std::string(5000, 'k'), 0600, true}};
  for (const Case& c : cases) {
    fs::create_directories(saltFile().parent_path());
    WriteFile(saltFile(), c.content);
    fs::permissions(saltFile(), static_cast<fs::perms>(c.mode));
    qztest::LogCapture log;
    kv::IpHasher hasher;
    // A failed hash must leave the caller's string alone.
    std::string token = "untouched";
    EXPECT_FALSE(hasher.hashIp("192.168.1.10", token)) << c.name;
    EXPECT_EQ(token, "untouched") << c.name;
    // Compares presence with expectation: the empty file must fail without this line, the other
    // two with it.
    EXPECT_EQ(log.has(qz::CRITICAL, "", "IP hash salt " + saltFile().string() + " refused: "), c.refusedLine)
        << c.name;
    // The file is left as it was: a salt is never replaced behind the deployment.
    EXPECT_EQ(ReadFile(saltFile()), c.content) << c.name;
  }
}

} // namespace
