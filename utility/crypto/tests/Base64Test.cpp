#include "CryptoTestSupport.h"

#include <qzOpenSSL/qzBase64.h>

#include <gtest/gtest.h>

namespace {

using qz::Base64CharSet;

std::string Encode(const std::string& bytes, Base64CharSet set) {
  std::string text;
  EXPECT_TRUE(qz::base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                               text, set));
  return text;
}

TEST(Base64, EncodingInTheFourSets) {
  struct Case {
    std::string bytes;
    std::string texts[4];
  };
  const Case cases[] = {
      {"", {"", "", "", ""}},
      {"\xfb\xff", {"+/8=", "+/8", "-_8=", "-_8"}},
      {"\xfb\xff\xfe", {"+//+", "+//+", "-__-", "-__-"}},
      {"a", {"YQ==", "YQ", "YQ==", "YQ"}},
  };
  for (const Case& c : cases)
    for (int set = 0; set < 4; ++set)
      EXPECT_EQ(Encode(c.bytes, static_cast<Base64CharSet>(set)), c.texts[set]) << set;
  std::string text;
  EXPECT_FALSE(qz::base64Encode(reinterpret_cast<const std::uint8_t*>("ab"), 2, text,
                                static_cast<Base64CharSet>(4)));
  EXPECT_EQ(text, "YWI=");
}

TEST(Base64, DecodingRulesOfTheSets) {
  struct Case {
    std::string text;
    bool ok[4];
    std::string bytes;
  };
  const Case cases[] = {
      {"YWI", {false, true, false, true}, "ab"},
      {"YWI=", {true, true, true, true}, "ab"},
      {"Y", {true, true, true, true}, ""},
      {"", {true, true, true, true}, ""},
      {"==", {false, false, false, false}, ""},
      {"YWJjZA", {false, true, false, true}, "abcd"},
      {"YWJjZA==", {true, true, true, true}, "abcd"},
      {"YW*j", {false, false, false, false}, ""},
      {"YW=j", {false, false, false, false}, ""},
      {"YWJjZ", {false, false, false, false}, ""},
      // More than two padding characters: no byte may be made of them.
      {"YWJj====", {false, false, false, false}, ""},
      {"Y===", {false, false, false, false}, ""},
  };
  for (const Case& c : cases)
    for (int set = 0; set < 4; ++set) {
      std::string bytes = "junk";
      EXPECT_EQ(qz::base64Decode(c.text, bytes, static_cast<Base64CharSet>(set)), c.ok[set])
          << c.text << " set " << set;
      if (c.ok[set]) {
        EXPECT_EQ(bytes, c.bytes) << c.text << " set " << set;
      }
    }
  // The URL-safe letters stand for + and /.
  std::vector<std::uint8_t> standard;
  std::vector<std::uint8_t> url;
  EXPECT_TRUE(qz::base64Decode("+/8=", standard, qz::BASE64_STANDARD));
  EXPECT_TRUE(qz::base64Decode("-_8=", url, qz::BASE64_URL));
  EXPECT_EQ(standard, url);
  EXPECT_FALSE(qz::base64Decode("-_8=", url, qz::BASE64_STANDARD));
}

TEST(Base64, EveryCharacterOutsideTheAlphabetIsRefused) {
  // Anywhere in a text, also where a coder that trims white space at the
  // ends would look past it.
  const std::string standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int set = 0; set < 4; ++set) {
    const bool urlSafe = set >= qz::BASE64_URL;
    for (std::size_t at = 0; at < 8; ++at)
      for (int c = 0; c < 256; ++c) {
        if (c == '=') continue;
        std::string text = "QUJDQUJD";
        text[at] = static_cast<char>(c);
        const bool allowed = standard.find(static_cast<char>(c)) != std::string::npos ||
                             (urlSafe && (c == '-' || c == '_'));
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(qz::base64Decode(text, bytes, static_cast<Base64CharSet>(set)), allowed)
            << "set " << set << " at " << at << " character " << c;
        EXPECT_EQ(bytes.size(), allowed ? 6u : 0u);
      }
  }
}

TEST(Base64, LongTextsInEverySet) {
  // Past the piece in which URL-safe text is turned into standard letters.
  const std::string bytes = qztest::RandomBytes(100000, 7);
  for (int set = 0; set < 4; ++set) {
    const std::string text = Encode(bytes, static_cast<Base64CharSet>(set));
    std::string back;
    EXPECT_TRUE(qz::base64Decode(text, back, static_cast<Base64CharSet>(set))) << set;
    EXPECT_TRUE(back == bytes) << set;
    // A stray character far from either end.
    std::string broken = text;
    broken[70001] = '*';
    EXPECT_FALSE(qz::base64Decode(broken, back, static_cast<Base64CharSet>(set))) << set;
  }
}

TEST(Base64, AgreesWithBasenc) {
  qztest::ScopedTempDir dir;
  for (std::size_t size : {1, 2, 3, 4, 5, 100, 1000, 65537}) {
    const std::string bytes = qztest::RandomBytes(size, static_cast<std::uint32_t>(size));
    qztest::writeFile(dir.file("bytes"), bytes);
    for (const char* option : {"--base64", "--base64url"}) {
      const Base64CharSet set = option[8] == 'u' ? qz::BASE64_URL : qz::BASE64_STANDARD;
      const std::string theirs = qztest::ToolOutput(dir, std::string(QZ_BASENC) + " -w0 " + option +
                                                             " " + dir.file("bytes"));
      EXPECT_EQ(Encode(bytes, set), theirs) << size << option;
      std::string back;
      EXPECT_TRUE(qz::base64Decode(theirs, back, set));
      EXPECT_TRUE(back == bytes) << size << option;
    }
  }
}

TEST(Base64, UuidTexts) {
  const std::string padded = qz::base64CreateUuid(qz::BASE64_STANDARD);
  ASSERT_EQ(padded.size(), 24u);
  EXPECT_EQ(padded.substr(22), "==");
  const std::string url = qz::base64CreateUuid(qz::BASE64_URL_NO_PADDING);
  ASSERT_EQ(url.size(), 22u);
  EXPECT_EQ(
      url.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  EXPECT_NE(url, qz::base64CreateUuid(qz::BASE64_URL_NO_PADDING));
}

} // namespace
