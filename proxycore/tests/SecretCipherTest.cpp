// The stored form of connection secrets: AES with the digest of the clear
// data inside the ciphertext, checked against `openssl enc`, and the
// cipherer made from the installation's cipher phrase file.

#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/AesBlobKey.h>

#include "CipherPhrase.h"

#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzStringUtils.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using kv::proxy::AesBlobCipherer;
using kv::proxy::AesBlobKey;

constexpr const char* kPhrase = "00112233445566778899aabbccddeeff";

std::vector<char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<char> FromHex(const std::string& hex) {
  std::vector<char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Hex(const std::vector<char>& bytes) {
  std::string hex;
  qz::qzStringUtils::ToHex(bytes.data(), bytes.size(), hex);
  return hex;
}

std::vector<char> Md5(const std::vector<char>& data) {
  std::vector<std::uint8_t> digest;
  EXPECT_TRUE(qz::ComputeHash(data.data(), data.size(), qz::HASH_MD5, digest));
  return {digest.begin(), digest.end()};
}

std::vector<char> Iv(const std::string& seed) {
  std::vector<char> iv;
  kv::proxy::ComputeIvFromText(seed, iv);
  return iv;
}

std::unique_ptr<AesBlobCipherer> Cipherer(const std::vector<char>& key, std::int32_t mode,
                                          const std::vector<char>& iv) {
  AesBlobKey blobKey;
  blobKey.set(key, mode);
  auto cipherer = std::make_unique<AesBlobCipherer>();
  EXPECT_TRUE(cipherer->init(blobKey, iv));
  return cipherer;
}

// What `openssl enc` makes of `data` with this cipher, key and vector.
std::vector<char> OpensslEnc(const std::string& cipher, const std::vector<char>& key,
                             const std::vector<char>& iv, const std::vector<char>& data,
                             const std::filesystem::path& folder) {
  const std::filesystem::path input = folder / "clear.bin";
  std::ofstream(input, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  const std::string command = "openssl enc -" + cipher + " -K " + Hex(key) + " -iv " + Hex(iv) +
                              " -in '" + input.string() + "'";
  std::vector<char> output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.insert(output.end(), buffer, buffer + got);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return output;
}

class SecretCipherTest : public ::testing::Test {
protected:
  proxytest::ScopedConfigHome mHome;
};

TEST_F(SecretCipherTest, StoredFormsMatchOpensslAndComeBack) {
  struct Case {
    const char* opensslName;
    std::size_t keyBytes;
    std::int32_t mode;
    std::size_t secretBytes;
    bool checksum;
    std::size_t storedBytes;
    unsigned char header;
  };
  const Case cases[] = {
      {"aes-128-cbc", 16, AesBlobKey::AM_Cbc, 16, true, 49, 0x90},
      {"aes-128-cbc", 16, AesBlobKey::AM_Cbc, 5, true, 33, 0x8b},
      {"aes-192-cbc", 24, AesBlobKey::AM_Cbc, 31, false, 33, 0x01},
      {"aes-256-cbc", 32, AesBlobKey::AM_Cbc, 1, true, 33, 0x8f},
      {"aes-128-cfb", 16, AesBlobKey::AM_Cfb128, 7, true, 24, 0x80},
      {"aes-256-cfb", 32, AesBlobKey::AM_Cfb128, 40, false, 41, 0x00},
      {"aes-192-ofb", 24, AesBlobKey::AM_Ofb, 3, true, 20, 0x80},
      {"aes-256-ofb", 32, AesBlobKey::AM_Ofb, 17, false, 18, 0x00},
  };
  const std::vector<char> iv = Iv("seed-1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opensslName) + " " + std::to_string(c.secretBytes));
    std::vector<char> key;
    for (std::size_t i = 0; i < c.keyBytes; ++i) key.push_back(static_cast<char>(17 * i + 3));
    std::vector<char> secret;
    for (std::size_t i = 0; i < c.secretBytes; ++i) secret.push_back(static_cast<char>('a' + i % 26));
    const auto cipherer = Cipherer(key, c.mode, iv);
    std::vector<char> stored;
    ASSERT_TRUE(cipherer->cipher(secret.data(), static_cast<std::uint32_t>(secret.size()), c.checksum,
                                 stored));
    ASSERT_EQ(stored.size(), c.storedBytes);
    EXPECT_EQ(static_cast<unsigned char>(stored[0]), c.header);
    std::vector<char> clear = secret;
    if (c.checksum) {
      const std::vector<char> digest = Md5(secret);
      clear.insert(clear.end(), digest.begin(), digest.end());
    }
    EXPECT_EQ(std::vector<char>(stored.begin() + 1, stored.end()),
              OpensslEnc(c.opensslName, key, iv, clear, mHome.folder().parent_path()));
    std::vector<char> back;
    ASSERT_TRUE(cipherer->decipher(stored.data(), static_cast<std::int32_t>(stored.size()), back, true));
    EXPECT_EQ(back, secret);
  }
}

TEST_F(SecretCipherTest, EmptyDataAndPassThrough) {
  const auto cipherer = Cipherer(FromHex(kPhrase), AesBlobKey::AM_Cbc, Iv("s"));
  std::vector<char> output = Bytes("kept");
  EXPECT_TRUE(cipherer->cipher("", 0, true, output));
  EXPECT_TRUE(cipherer->decipher("", 0, output, true));
  EXPECT_EQ(output, Bytes("kept"));

  // An empty key passes data through: header, digest, data in clear.
  const auto passThrough = Cipherer({}, AesBlobKey::AM_None, {});
  const std::vector<char> data = Bytes("secret");
  std::vector<char> stored;
  ASSERT_TRUE(passThrough->cipher(data.data(), 6, true, stored));
  std::vector<char> expected{static_cast<char>(0x80)};
  const std::vector<char> digest = Md5(data);
  expected.insert(expected.end(), digest.begin(), digest.end());
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(stored, expected);
  std::vector<char> back;
  ASSERT_TRUE(passThrough->decipher(stored.data(), static_cast<std::int32_t>(stored.size()), back, false));
  EXPECT_EQ(back, data);
  ASSERT_TRUE(passThrough->cipher(data.data(), 6, false, stored));
  EXPECT_EQ(stored, Bytes(std::string(1, '\0') + "secret"));

  struct Case {
    std::vector<char> stored;
    bool deciphered;
    const char* line; // null: none
  };
  std::vector<char> damaged = expected;
  damaged.back() ^= 1;
  const Case cases[] = {
      {std::vector<char>(expected.begin(), expected.begin() + 16), false, nullptr},
      {{static_cast<char>(0x80)}, false, nullptr},
      {{static_cast<char>(0x01), 'a'}, false, nullptr},
      {damaged, false, "decipher data : checksum error"},
      {{static_cast<char>(0x00)}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.stored));
    qztest::LogCapture log;
    std::vector<char> out;
    EXPECT_EQ(passThrough->decipher(c.stored.data(), static_cast<std::int32_t>(c.stored.size()), out,
                                    false),
              c.deciphered);
    EXPECT_EQ(log.has(qz::CRITICAL, "", "checksum error"), c.line != nullptr);
  }
}

TEST_F(SecretCipherTest, KeysAndVectorsThatCannotServeAreRefused) {
  struct Case {
    std::vector<char> key;
    std::int32_t mode;
    std::size_t ivBytes;
    const char* line;
  };
  const Case cases[] = {
      {std::vector<char>(40, 'k'), AesBlobKey::AM_Cbc, 16, "Invalid AES key"},
      {std::vector<char>(16, 'k'), AesBlobKey::AM_None, 16, "Invalid AES key"},
      {std::vector<char>(16, 'k'), 4, 16, "Invalid AES key"},
      {AesBlobKey().getBytes(), AesBlobKey::AM_Cbc, 16, "Invalid AES key"},
      {std::vector<char>(16, 'k'), AesBlobKey::AM_Cbc, 8, "Wrong AES IVec size : 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    AesBlobKey key;
    key.set(c.key, c.mode);
    AesBlobCipherer cipherer;
    qztest::LogCapture log;
    EXPECT_FALSE(cipherer.init(key, std::vector<char>(c.ivBytes, 'v')));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", c.line));
    std::vector<char> out;
    EXPECT_FALSE(cipherer.cipher("x", 1, true, out));
    EXPECT_FALSE(cipherer.decipher("x", 1, out, true));
  }
  AesBlobKey key;
  EXPECT_EQ(key.getStrength(), AesBlobKey::AS_Invalid);
  key.set({}, AesBlobKey::AM_Cbc);
  EXPECT_EQ(key.getStrength(), AesBlobKey::AS_NoKey);
}

TEST_F(SecretCipherTest, TheCiphererComesFromThePhraseFileAndTheSeed) {
  mHome.setPhrase(kPhrase);
  std::unique_ptr<AesBlobCipherer> slot;
  ASSERT_TRUE(kv::proxy::CreateSecretCipherer(slot, "seed-1"));
  const std::vector<char> secret = Bytes("0123456789abcdef");
  std::vector<char> stored;
  ASSERT_TRUE(slot->cipher(secret.data(), 16, true, stored));
  ASSERT_EQ(stored.size(), 49u);
  EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x90);
  std::vector<char> clear = secret;
  const std::vector<char> digest = Md5(secret);
  clear.insert(clear.end(), digest.begin(), digest.end());
  EXPECT_EQ(std::vector<char>(stored.begin() + 1, stored.end()),
            OpensslEnc("aes-128-cbc", FromHex(kPhrase), Iv("seed-1"), clear,
                       mHome.folder().parent_path()));
  // The same form worked out apart from our code: the IV is the MD5 of the
  // seed (`openssl md5`), the key the phrase's bytes.
  EXPECT_EQ(Hex(stored), "90f79de8741c4f5f7efe2d505aa924c4435cea1d47019eeb92ebf503140f15f842f1c5"
                         "5a7583d6f8c12a8df74e72456c48");
  EXPECT_EQ(Hex(Iv("seed-1")), "c1c9c4879269c992b865107d5157cfda");
  EXPECT_EQ(Hex(Iv("")), std::string(32, '0'));
  std::string text;
  EXPECT_TRUE(kv::proxy::DecipherToString(slot, stored, text, true));
  EXPECT_EQ(text, "0123456789abcdef");

  // A full slot is kept.
  AesBlobCipherer* const held = slot.get();
  EXPECT_FALSE(kv::proxy::CreateSecretCipherer(slot, "other"));
  EXPECT_EQ(slot.get(), held);

  // Another seed or another phrase: the checksum or the padding fails; the
  // checksum line only when asked for.
  struct Case {
    const char* phrase;
    const char* seed;
  };
  const Case others[] = {{kPhrase, "seed-2"}, {"ffeeddccbbaa99887766554433221100", "seed-1"}};
  for (const Case& c : others) {
    SCOPED_TRACE(std::string(c.phrase) + " " + c.seed);
    mHome.setPhrase(c.phrase);
    for (const bool logChecksum : {false, true}) {
      std::unique_ptr<AesBlobCipherer> other;
      ASSERT_TRUE(kv::proxy::CreateSecretCipherer(other, c.seed));
      qztest::LogCapture log;
      EXPECT_FALSE(kv::proxy::DecipherToString(other, stored, text, logChecksum));
      if (!logChecksum) {
        EXPECT_FALSE(log.has(qz::CRITICAL, "", "checksum error"));
      }
    }
  }
  std::unique_ptr<AesBlobCipherer> empty;
  text = "kept";
  EXPECT_FALSE(kv::proxy::DecipherToString(empty, stored, text, true));
  EXPECT_EQ(text, "kept");
}

TEST_F(SecretCipherTest, PhrasesThatAreNoKeyLeaveTheSlotEmpty) {
  const std::string valid = std::string(kPhrase) + "0123456789ABCDEF";
  struct Case {
    std::string phrase;
    bool usable;
  };
  const Case cases[] = {{valid, true},
                        {valid + "0123456789abcdef", true},
                        {std::string(kPhrase) + "0", false},
                        {std::string(80, 'a'), false},
                        {std::string(kPhrase).replace(5, 1, "g"), false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    mHome.setPhrase(c.phrase);
    qztest::LogCapture log;
    std::unique_ptr<AesBlobCipherer> slot;
    EXPECT_EQ(kv::proxy::CreateSecretCipherer(slot, "seed"), c.usable);
    EXPECT_EQ(slot != nullptr, c.usable);
    EXPECT_EQ(log.count("Invalid cipher phrase"), c.usable ? 0 : 1);
  }
}

TEST_F(SecretCipherTest, AMissingPhraseIsMadeOnceInAPrivateFile) {
  std::string first;
  ASSERT_TRUE(kv::proxy::impl::CipherPhrase::Get(first));
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(kv::proxy::impl::CipherPhrase::Path(), mHome.phraseFile().string());
  EXPECT_EQ(std::filesystem::status(mHome.folder()).permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(mHome.phraseFile()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::string second;
  ASSERT_TRUE(kv::proxy::impl::CipherPhrase::Get(second));
  EXPECT_EQ(second, first);
  std::unique_ptr<AesBlobCipherer> slot;
  EXPECT_TRUE(kv::proxy::CreateSecretCipherer(slot, ""));

  // A phrase file open to others is not used.
  ::chmod(mHome.phraseFile().c_str(), 0644);
  qztest::LogCapture log;
  EXPECT_FALSE(kv::proxy::impl::CipherPhrase::Get(second));
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Cipher phrase " + mHome.phraseFile().string() + " refused: "));
}

// A header byte comes back from storage: whatever it says, deciphering a
// stored form answers false or exactly the bytes the cipher wrote, and a
// truncated form fails cleanly.
TEST_F(SecretCipherTest, ForgedHeadersAndTruncatedFormsFailCleanly) {
  const auto cipherer = Cipherer(FromHex(kPhrase), AesBlobKey::AM_Cbc, Iv("seed"));
  const std::vector<char> secret = Bytes("0123456789abcdef");
  std::vector<char> stored;
  ASSERT_TRUE(cipherer->cipher(secret.data(), 16, true, stored));
  for (int header = 0; header < 256; ++header) {
    SCOPED_TRACE(header);
    std::vector<char> forged = stored;
    forged[0] = static_cast<char>(header);
    std::vector<char> out;
    const bool deciphered =
        cipherer->decipher(forged.data(), static_cast<std::int32_t>(forged.size()), out, false);
    // 0x10 is the same padding without the checksum: the data and its digest.
    EXPECT_EQ(deciphered, header == 0x90 || header == 0x10);
    if (header == 0x90) {
      EXPECT_EQ(out, secret);
    } else if (header == 0x10) {
      EXPECT_EQ(out.size(), 32u);
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  for (std::size_t length = 1; length < stored.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<char> out;
    EXPECT_FALSE(cipherer->decipher(stored.data(), static_cast<std::int32_t>(length), out, false));
    EXPECT_TRUE(out.empty());
  }
  std::vector<char> out;
  EXPECT_FALSE(cipherer->decipher(stored.data(), -1, out, false));
}

} // namespace
