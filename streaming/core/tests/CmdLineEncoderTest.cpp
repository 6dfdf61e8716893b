/*
 * Checks the packing of an argument list into a marker plus one base64 text, its unpacking, and
 * the quoting of a list as a Windows command line. Short lists travel plain and repetitive ones
 * compressed, each under its own marker. Decoding reports no error: on damaged input it returns
 * the arguments it was given, so the failure tests compare the output with the input. Quoting is
 * checked against a separate splitter written in this file.
 */
#include <LiveGenCore/ofCmdLineEncoder.h>

#include <qzOpenSSL/qzBase64.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Args = std::vector<std::string>;
using namespace ofCmdLineEncoder;

namespace {

// Uses the URL alphabet, as the decoder expects, so that handmade payloads fail for their content
// and not for their spelling.
std::string b64(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  qz::base64Encode(bytes.data(), bytes.size(), text, qz::BASE64_URL);
  return text;
}

// Splits a command line by the Windows rules (2n backslashes before a quote
// give n and toggle quoting, 2n+1 give n and a literal quote, other
// backslashes are literal), independent of the quoting code under test.
Args splitWindows(const std::string& line) {
  Args out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    // Quotes toggle this flag and add nothing to the argument, so a quoted empty argument is still
    // pushed as an empty string.
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Three backslashes before a quote give one backslash and a literal quote; four give two
        // backslashes and toggle quoting.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        // An unquoted blank after backslashes is left in place, so that the loop condition sees it
        // and ends the argument.
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

} // namespace

TEST(CmdLineEncoder, EmptyListIsTheUncompressedFormOfFourZeroBytes) {
  const Args pair = EncodeCmdLineUtf8({});
  // The four bytes are a 32-bit argument count of zero.
  EXPECT_EQ(pair, (Args{"-argenc", "AAAAAA=="}));
  EXPECT_EQ(DecodeCmdLineUtf8(pair), Args{});
}

TEST(CmdLineEncoder, RepetitiveNonAsciiListIsCompressedAndComesBackByteForByte) {
  Args args;
  // The literal is split before the "e" because that letter is a hex digit and would otherwise
  // become part of the escape \x9f.
  for (int i = 0; i < 200; ++i) args.push_back(i % 2 ? "Gr\xc3\xb6\xc3\x9f" "e \"x\" \\" : "\xe6\x97\xa5\xe6\x9c\xac");
  args.push_back("");
  const Args pair = EncodeCmdLineUtf8(args);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0], "-argencz");
  EXPECT_EQ(pair[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
            std::string::npos);
  EXPECT_EQ(DecodeCmdLineUtf8(pair), args);
}

TEST(CmdLineEncoder, DecodedArgumentsReplaceThePairInPlace) {
  const Args inner{"one", "t w o"};
  const Args plain = EncodeCmdLineUtf8(inner);
  // Makes sure the plain form is tested here; the compressed one follows below.
  ASSERT_EQ(plain[0], "-argenc");
  EXPECT_EQ(DecodeCmdLineUtf8({"prog", plain[0], plain[1], "x"}), (Args{"prog", "one", "t w o", "x"}));
  EXPECT_EQ(DecodeCmdLineUtf8({"prog", "x"}), (Args{"prog", "x"}));

  // With both markers only the compressed pair is decoded; the other stays
  // as two ordinary arguments.
  Args many(100, "same");
  const Args packed = EncodeCmdLineUtf8(many);
  ASSERT_EQ(packed[0], "-argencz");
  Args expected{"prog", plain[0], plain[1]};
  expected.insert(expected.end(), many.begin(), many.end());
  EXPECT_EQ(DecodeCmdLineUtf8({"prog", plain[0], plain[1], packed[0], packed[1]}), expected);
}

TEST(CmdLineEncoder, MismatchesReturnTheInputUnchanged) {
  // 3 arguments declared, 2 present.
  const std::vector<std::uint8_t> short3{3, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b'};
  // 4 GiB - 1 declared behind the compressed marker, and a count of 2^32-1
  // in eight bytes: neither may be allocated for.
  const std::vector<std::uint8_t> huge{0xff, 0xff, 0xff, 0xff, 0x78, 0xda, 0x03, 0x00};
  const std::vector<std::uint8_t> hugeCount{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
  // The first two cases have a marker with no text behind it. "AAA=" decodes to two bytes, too few
  // for the four-byte length, and the last case declares 4 bytes ahead of data that is no valid
  // stream.
  const std::vector<Args> cases{
      {"prog", "-argenc"},
      {"prog", "-argencz"},
      {"prog", "-argenc", b64(short3)},
      {"-argencz", b64(huge)},
      {"-argenc", b64(hugeCount)},
      {"-argenc", "not base64!"},
      {"-argencz", "AAA="},
      {"-argencz", b64({4, 0, 0, 0, 1, 2, 3, 4, 5})},
  };
  for (const Args& args : cases) EXPECT_EQ(DecodeCmdLineUtf8(args), args) << args.back();
}

TEST(CmdLineEncoder, DeclaredLengthIsBoundedByWhatTheStreamCanHold) {
  const Args inner(100, "same");
  const Args pair = EncodeCmdLineUtf8(inner);
  ASSERT_EQ(pair[0], "-argencz");
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(qz::base64Decode(pair[1], bytes, qz::BASE64_URL));
  // The first four bytes hold the uncompressed length, lowest byte first. The top byte is widened
  // before its shift to keep it unsigned.
  const std::uint32_t actual = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
  auto declaring = [&](std::uint32_t length) {
    std::vector<std::uint8_t> forged = bytes;
    for (int i = 0; i < 4; ++i) forged[std::size_t(i)] = std::uint8_t(length >> (8 * i));
    return Args{"-argencz", b64(forged)};
  };
  // A longer output than the stream fills keeps its zero tail, which the
  // payload reader ignores.
  EXPECT_EQ(DecodeCmdLineUtf8(declaring(actual + 100)), inner);
  // One byte less than the stream produces has to be refused, not cut off.
  EXPECT_EQ(DecodeCmdLineUtf8(declaring(actual - 1)), declaring(actual - 1));
  // Within the 64 MiB limit, but more than deflate can pack into these bytes.
  EXPECT_EQ(DecodeCmdLineUtf8(declaring(64u << 20)), declaring(64u << 20));
}

TEST(CmdLineEncoder, EveryTruncatedPayloadComesBackUnchanged) {
  for (const Args& inner : {Args{"alpha", "b\xc3\xa9ta", ""}, Args(50, "repeat me")}) {
    const Args pair = EncodeCmdLineUtf8(inner);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(qz::base64Decode(pair[1], bytes, qz::BASE64_URL));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      // The cut is made in the bytes and encoded again, so the base64 stays valid and the payload
      // checks have to notice the loss. The full length is left out, since it would decode.
      const Args cut{pair[0], b64({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)})};
      EXPECT_EQ(DecodeCmdLineUtf8(cut), cut) << pair[0] << " cut at " << length;
    }
  }
}

TEST(CmdLineEncoder, ToUtf8StringQuotesByTheWindowsRules) {
  EXPECT_EQ(ToUtf8String({}), "");
  // A space follows each argument, the last one included.
  EXPECT_EQ(ToUtf8String({"a", "b c"}), "\"a\" \"b c\" ");
  EXPECT_EQ(ToUtf8String({"say \"hi\""}), "\"say \\\"hi\\\"\" ");
  // The trailing backslash is doubled; a single one would turn the closing quote into a literal.
  EXPECT_EQ(ToUtf8String({"C:\\dir\\"}), "\"C:\\dir\\\\\" ");
  const Args tricky{"", "a\\b", "end\\\\", "q\\\"", "\"", "\\\\\"x", "tab\there", "\xc3\xa9t\xc3\xa9"};
  // Covers the empty argument, backslashes before and away from quotes, a tab and non-ASCII text
  // in one round trip.
  EXPECT_EQ(splitWindows(ToUtf8String(tricky)), tricky);
}
