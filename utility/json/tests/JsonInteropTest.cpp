// JSON written by the system, read by other parsers (Python's json module,
// nlohmann), and what they write read by the system: values must survive
// exactly both ways.
#include <JsonKit/Json2Variant.h>

#include "QzTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

using qz::qzVariant;
using qz::json::Json2Variant;
using Map = qz::qzVariant::qzVariantMapImpl;
using List = qz::qzVariant::qzVariantListImpl;

namespace {

// Expects a valid code point: surrogates and values above U+10FFFF are not rejected. For U+00E9
// the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/// Reals of every magnitude, 64-bit integers with the edge values, and texts
/// mixing controls, escapes, C1 controls and characters of every UTF-8 length
/// (no U+0000, which ends a text for the system's reader).
struct Sample {
  List reals, integers, strings;

  Sample() {
    // All three lists draw from this one generator in turn, so changing how many values one takes
    // changes the ones after it. With the seed fixed, both tests see the same sample.
    std::mt19937_64 random(42);
    while (reals.size() < 2000) {
      const double real = std::bit_cast<double>(random());
      // Zero is left out because -0 reads back as integer 0 and its sign bit would be lost; NaN
      // and infinity have no JSON number.
      if (std::isfinite(real) && real != 0.0) reals.push_back(qzVariant(real));
    }
    for (double r : {0.1, 1e-5, 2.5, 1e300, 5e-324, std::numeric_limits<double>::max()})
      reals.push_back(qzVariant(r));
    // 2^53 + 1 and the int64 limits would be altered by a reader that takes every number through a
    // double.
    for (std::int64_t i :
         {std::int64_t{9007199254740993}, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max(), std::int64_t{0}, std::int64_t{-1}})
      integers.push_back(qzVariant(i));
    while (integers.size() < 2000)
      integers.push_back(qzVariant(static_cast<std::int64_t>(random())));
    // The first two ranges and the last match UTF-8 lengths of one, two and four bytes. The
    // three-byte span is split in two to leave out the surrogates U+D800 to U+DFFF, which are not
    // characters.
    const std::uint32_t ranges[][2] = {
        {1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
    for (int s = 0; s < 500; ++s) {
      std::string text;
      for (int n = 0; n < 12; ++n) {
        // Picking the range first gives short sequences a fair share; a uniform pick over all code
        // points would yield four-byte ones almost every time.
        const auto& range = ranges[random() % 5];
        appendUtf8(text,
                   range[0] + static_cast<std::uint32_t>(random() % (range[1] - range[0] + 1)));
      }
      strings.push_back(qzVariant(text));
    }
    for (const char* text : {"\"\\/\b\f\n\r\t", "\xC2\x85\x7F", "\xF0\x9F\x98\x80"})
      strings.push_back(qzVariant(text));
  }

  Map document() const {
    Map map;
    map["reals"] = reals;
    map["integers"] = integers;
    map["strings"] = strings;
    return map;
  }
};

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: with a signed char, a byte such as 0xC3 would be negative and index
  // before the digits.
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Comparing bit patterns catches a difference in the last place or in the sign of zero. For
// example, 1.0 gives "000000000000f03f".
std::string bitsOf(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8); // little-endian, as struct.pack("<d")
  return hexOf(bytes);
}

/// Whether the system's reading of text gives the sample's values exactly.
void expectSameValues(const Sample& sample, const std::string& text) {
  // The sizes are asserted before the loops, which index both sides together. Reals go through
  // toReal because integral ones come back as INTEGER. A failing ASSERT leaves only this function;
  // the calling test carries on.
  Map back;
  ASSERT_TRUE(Json2Variant::Convert(text.data(), text.size(), back));
  const List& reals = back["reals"].getList();
  const List& integers = back["integers"].getList();
  const List& strings = back["strings"].getList();
  ASSERT_EQ(reals.size(), sample.reals.size());
  ASSERT_EQ(integers.size(), sample.integers.size());
  ASSERT_EQ(strings.size(), sample.strings.size());
  for (std::size_t i = 0; i < reals.size(); ++i)
    ASSERT_EQ(bitsOf(reals[i].toReal()), bitsOf(sample.reals[i].toReal())) << i;
  for (std::size_t i = 0; i < integers.size(); ++i) ASSERT_EQ(integers[i], sample.integers[i]) << i;
  for (std::size_t i = 0; i < strings.size(); ++i) ASSERT_EQ(strings[i], sample.strings[i]) << i;
}

} // namespace

TEST(JsonInterop, PythonReadsOurValuesAndWeReadPythons) {
  if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const Sample sample;
  qztest::ScopedTempDir dir;
  std::string text;
  ASSERT_TRUE(Json2Variant::Convert(sample.document(), text, true));
  qztest::writeFile(dir.file("doc.json"), text);
  std::string expected;
  // One line per value, a kind letter and then the payload. Reals and strings are in hex, so
  // number formatting cannot blur a comparison and a newline inside a string cannot break the line
  // structure.
  for (const qzVariant& r : sample.reals) expected += "r " + bitsOf(r.toReal()) + "\n";
  for (const qzVariant& i : sample.integers)
    expected += "i " + std::to_string(i.toInteger()) + "\n";
  for (const qzVariant& s : sample.strings) expected += "s " + hexOf(s.getString()) + "\n";
  qztest::writeFile(dir.file("expected.txt"), expected);

  // The single quotes let the shell take paths with spaces, provided no path contains a single
  // quote. Standard error is merged into the pipe, so the script's messages end up in output.
  const std::string command = std::string("python3 '") + QZ_JSON_INTEROP_SCRIPT + "' '" +
                              dir.file("doc.json") + "' '" + dir.file("expected.txt") + "' '" +
                              dir.file("echo.json") + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  // pclose waits for the script and returns its status, so it comes after the pipe has been read
  // to its end; a nonzero status fails the test and prints what the script said.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  expectSameValues(sample, qztest::readFile(dir.file("echo.json")));
}

TEST(JsonInterop, NlohmannReadsOurValuesAndWeReadItsOwn) {
  const Sample sample;
  std::string text;
  ASSERT_TRUE(Json2Variant::Convert(sample.document(), text, false));
  // parse throws on malformed text, so a syntax error in the system's output fails the test right
  // here.
  const nlohmann::json parsed = nlohmann::json::parse(text);
  const auto& reals = parsed.at("reals");
  ASSERT_EQ(reals.size(), sample.reals.size());
  for (std::size_t i = 0; i < reals.size(); ++i)
    ASSERT_EQ(bitsOf(reals[i].get<double>()), bitsOf(sample.reals[i].toReal())) << reals[i].dump();
  const auto& integers = parsed.at("integers");
  for (std::size_t i = 0; i < integers.size(); ++i)
    ASSERT_EQ(integers[i].get<std::int64_t>(), sample.integers[i].toInteger()) << i;
  const auto& strings = parsed.at("strings");
  for (std::size_t i = 0; i < strings.size(); ++i)
    ASSERT_EQ(strings[i].get<std::string>(), sample.strings[i].getString()) << i;

  // nlohmann's shortest round-trip reals and its escapes, both ASCII-only
  // and raw UTF-8.
  expectSameValues(sample, parsed.dump());
  expectSameValues(sample, parsed.dump(2, ' ', true));
}
