/*
 * Pins down the exact text the streaming JSON writer and the variant converter produce, in compact
 * and pretty layout, and the cases that put the writer into its error state. Most tests go through
 * writeWith, which begins a level, runs a body of writer calls and ends it, then hands back the
 * text with the state read after end. variantText builds on that to get the text of a single
 * value. Tests that need a failing begin or end, a second device or a copied writer drive
 * JsonStreamer directly.
 */
#include <JsonKit/Json2Variant.h>
#include <JsonKit/JsonKitVersion.h>
#include <JsonKit/JsonStreamer.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include "JsonTestWriting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

using qz::qzVariant;
using qz::json::JsonStreamer;
using Map = qz::qzVariant::qzVariantMapImpl;
using List = qz::qzVariant::qzVariantListImpl;

namespace {

// Names the writer type for the shared template, which cannot deduce it from a lambda. With this
// overload the tests can pass lambdas as they are.
jsontest::Written writeWith(qz::json::LevelType level, bool pretty,
                            const std::function<void(JsonStreamer&)>& body) {
  return jsontest::writeWith<JsonStreamer>(level, pretty, body);
}

// One value of each common kind, with an object inside an array inside an object. The keys are set
// in alphabetical order, so the expected text is the same whether the map sorts its keys or keeps
// the order of insertion.
Map workedExample() {
  Map inner;
  inner["ok"] = true;
  List tags;
  tags.push_back(qzVariant(1));
  tags.push_back(qzVariant("a"));
  tags.push_back(qzVariant(inner));
  Map map;
  map["count"] = 3;
  map["name"] = "cube";
  map["size"] = 2.5;
  map["tags"] = tags;
  return map;
}

// Wraps the value in an array because an element needs no name, then cuts the wrapper off: "[2.5]"
// has 5 characters and gives the 3 from index 1, while a failed "[null" gives 4. At least the
// opening bracket must have been written, or substr throws.
std::string variantText(const qzVariant& value, bool* ok = nullptr) {
  jsontest::Written w =
      writeWith(qz::json::LEVEL_ARRAY, false, [&](JsonStreamer& s) { s.arrayVariant(value); });
  if (ok) *ok = w.ok;
  // Without the array around it; a failed writer writes no closing bracket.
  return w.text.substr(1, w.text.size() - (w.ok ? 2 : 1));
}

// A user type for which the writer has no JSON form. It holds no data, so any two count as equal.
struct UserData : qzVariant::UserDataInterface {
  UserDataInterface* createCopy() const override { return new UserData(*this); }
  bool isEqualTo(const UserDataInterface*) const override { return true; }
};

} // namespace

TEST(JsonWriter, WorkedExampleInBothLayouts) {
  const Map map = workedExample();
  std::string small, pretty;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(map, small, false));
  ASSERT_TRUE(qz::json::Json2Variant::Convert(map, pretty, true));
  EXPECT_EQ(small, R"({"count":3,"name":"cube","size":2.5,"tags":[1,"a",{"ok":true}]})");
  // Members go on lines of their own, while array elements stay on one line. Indentation still
  // counts every open level: "ok" has three tabs for the root, the array and its own object, and
  // its closing brace has two.
  EXPECT_EQ(pretty, "{\n"
                    "\t\"count\" : 3,\n"
                    "\t\"name\" : \"cube\",\n"
                    "\t\"size\" : 2.5,\n"
                    "\t\"tags\" : [1, \"a\", {\n"
                    "\t\t\t\"ok\" : true\n"
                    "\t\t}]\n"
                    "}");
}

// The same string is passed to every call without being cleared, so the expectations also show
// that Convert replaces the old text instead of appending to it.
TEST(JsonWriter, EmptyContainers) {
  std::string text;
  ASSERT_TRUE(qz::json::Json2Variant::Convert(Map(), text, false));
  EXPECT_EQ(text, "{}");
  ASSERT_TRUE(qz::json::Json2Variant::Convert(Map(), text, true));
  // The line break and indent after the opening brace do not wait for a first member, hence the
  // line with a lone tab. Arrays break no lines and look alike in both layouts.
  EXPECT_EQ(text, "{\n\t\n}");
  ASSERT_TRUE(qz::json::Json2Variant::Convert(List(), text, false));
  EXPECT_EQ(text, "[]");
  ASSERT_TRUE(qz::json::Json2Variant::Convert(List(), text, true));
  EXPECT_EQ(text, "[]");
}

TEST(JsonWriter, NestedPrettyLevelsAndArraysOfArrays) {
  jsontest::Written w = writeWith(qz::json::LEVEL_OBJECT, true, [](JsonStreamer& s) {
    s.fieldObjectBegin("o");
    s.fieldNull("n");
    s.arrayBegin("a");
    // Inside an array the calls without a name apply; the array above is a member and had to be
    // given one.
    s.arrayBegin();
    s.arrayBool(false);
    s.arrayEnd();
    s.arrayNull();
    s.arrayEnd();
    s.fieldObjectEnd();
  });
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.text, "{\n\t\"o\" : {\n\t\t\"n\" : null,\n\t\t\"a\" : [[false], null]\n\t}\n}");
}

// The two-byte cases mark the edges of the C1 range: C2 85 is U+0085 and is escaped, C2 A0 is
// U+00A0, just past the range, and is kept as it is.
TEST(JsonWriter, EscapesControlsQuotesAndC1ButKeepsSlashAndUnicode) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"\x01", "\\u0001"},
      {"\n", "\\n"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"/", "/"},
      {"\x7F", "\\u007F"},
      {"\xC2\x85", "\\u0085"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\b\f\r\t", "\\b\\f\\r\\t"},
      {"\x1B", "\\u001B"},
      {"\xC2\xA0", "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    bool ok = false;
    EXPECT_EQ(variantText(qzVariant(c.input), &ok), std::string("\"") + c.expected + "\"");
    EXPECT_TRUE(ok);
  }
  // A zero byte inside a std::string is written, escaped.
  EXPECT_EQ(variantText(qzVariant(std::string("a\0b", 3))), "\"a\\u0000b\"");
}

// The characters before the bad sequence stay and the string still gets its closing quote. F4 90
// 80 80 decodes to 0x110000, one past the last code point.
TEST(JsonWriter, InvalidUtf8StopsTheStringClosesItAndSetsTheError) {
  struct Case {
    std::string input;
    const char* expected;
  } cases[] = {
      {"ab\xC3", "[\"ab\""},           // cut sequence
      {"a\xED\xA0\x80z", "[\"a\""},    // encoded surrogate U+D800
      {"\xC0\xAF", "[\"\""},           // overlong
      {"x\xF4\x90\x80\x80", "[\"x\""}, // above U+10FFFF
      {"\x80", "[\"\""}, // stray continuation byte; end writes no bracket after an error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    jsontest::Written w = writeWith(qz::json::LEVEL_ARRAY, false, [&](JsonStreamer& s) {
      s.arrayString(c.input);
      s.arrayNull(); // nothing more once the flag is set
    });
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.text, c.expected);
  }
}

// Reals are written with all the digits of the stored double, so 0.1 shows its binary rounding. A
// whole real has no fraction part: 3.0 becomes 3. Infinities and NaN become null without setting
// the error.
TEST(JsonWriter, NumbersAreExactAndNonFiniteRealsAreNull) {
  struct Case {
    qzVariant value;
    const char* expected;
  } cases[] = {
      {qzVariant(2.5), "2.5"},
      {qzVariant(3.0), "3"},
      {qzVariant(-0.0), "-0"},
      {qzVariant(1e20), "100000000000000000000"},
      {qzVariant(0.1), "0.1000000000000000055511151231257827021181583404541015625"},
      {qzVariant(1e-5), "1.0000000000000000818030539140313095458623138256371021270751953125e-05"},
      {qzVariant(std::nan("")), "null"},
      {qzVariant(std::numeric_limits<double>::infinity()), "null"},
      {qzVariant(-std::numeric_limits<double>::infinity()), "null"},
      {qzVariant(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {qzVariant(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    bool ok = false;
    EXPECT_EQ(variantText(c.value, &ok), c.expected);
    EXPECT_TRUE(ok);
  }
}

TEST(JsonWriter, NumberTextIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the string returned here, so the name is copied before
  // the locale changes.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // Converted while the decimal sign is a comma, but checked only after the old locale is back.
  const std::string text = variantText(qzVariant(2.5));
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "2.5");
}

TEST(JsonWriter, OtherVariantTypesAsTheirStringForm) {
  const double vec[3] = {1, 2.5, -3};
  bool ok = false;
  EXPECT_EQ(variantText(qzVariant(vec, 3), &ok), "\"[1,2.5,-3]\"");
  EXPECT_TRUE(ok);
  EXPECT_EQ(variantText(qzVariant(qzVariant::DateTime(1234)), &ok), "\"1234\"");
  EXPECT_TRUE(ok);
  qzVariant strings(qzVariant::STRINGLIST);
  strings.editStringList() = {"a", "b"};
  EXPECT_EQ(variantText(strings, &ok), "[\"a\",\"b\"]");
  EXPECT_TRUE(ok);
  // Null is written in place of the value, but unlike a non-finite real it also sets the error.
  EXPECT_EQ(variantText(qzVariant(UserData()), &ok), "null");
  EXPECT_FALSE(ok);
}

TEST(JsonWriter, MisuseSetsTheErrorAndWritesNothingMore) {
  jsontest::Written w = writeWith(qz::json::LEVEL_ARRAY, false, [](JsonStreamer& s) {
    s.arrayBool(true);
    s.fieldBool("x", true); // member writer with an array open
    s.arrayBool(false);
  });
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.text, "[true");

  // A closer of the wrong kind, and end with two levels open.
  std::string text;
  qz::qzIoDeviceByteContainer<std::string> device(text);
  JsonStreamer writer(&device, false);
  ASSERT_TRUE(writer.begin(qz::json::LEVEL_OBJECT));
  writer.arrayBegin("a");
  // The array is still open, so end returns false and adds neither closer.
  EXPECT_FALSE(writer.end());
  EXPECT_FALSE(writer.isStreamOk());
  EXPECT_EQ(text, "{\"a\":[");

  // begin with a good device clears the error and starts a new document.
  text.clear();
  qz::qzIoDeviceByteContainer<std::string> second(text);
  writer.setDevice(&second, false);
  ASSERT_TRUE(writer.begin(qz::json::LEVEL_ARRAY));
  EXPECT_TRUE(writer.isStreamOk());
  writer.arrayObjectBegin();
  writer.fieldObjectEnd(); // closes the object, then finds an array below
  EXPECT_FALSE(writer.isStreamOk());
  EXPECT_EQ(text, "[{}");

  // Refused even though the device is good: a document has to be an object or an array.
  EXPECT_FALSE(writer.begin(qz::json::LEVEL_NONE));
  // Without a device the writer is in the error state from the start, and begin cannot clear it.
  JsonStreamer detached;
  EXPECT_FALSE(detached.isStreamOk());
  EXPECT_FALSE(detached.begin(qz::json::LEVEL_OBJECT));
}

TEST(JsonWriter, LengthZeroMeansUpToTheTerminatingZero) {
  jsontest::Written w = writeWith(qz::json::LEVEL_ARRAY, false, [](JsonStreamer& s) {
    s.arrayString("abc", 0);
    s.arrayString("abcdef", 2);
    // Raw data gets no separator from the writer, so the text brings its own comma.
    s.writeRawData(",7", 0);
  });
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.text, "[\"abc\",\"ab\",7]");
}

TEST(JsonWriter, SetDeviceMidDocumentAndCopiesContinueTheLevels) {
  std::string first, second;
  qz::qzIoDeviceByteContainer<std::string> a(first), b(second);
  JsonStreamer writer(&a, false);
  writer.begin(qz::json::LEVEL_OBJECT);
  writer.fieldBool("x", true);
  // Only the target changes. The open object and the pending comma carry over, which is why the
  // second text starts with a comma.
  writer.setDevice(&b, false);
  // The copy takes over the open level and the device, so its end closes the object that the
  // original began.
  JsonStreamer copy(writer);
  copy.fieldNull("y");
  EXPECT_TRUE(copy.end());
  EXPECT_EQ(first, "{\"x\":true");
  EXPECT_EQ(second, ",\"y\":null}");
}

TEST(JsonWriter, RawMemberTextIsWrittenAfterTheComma) {
  jsontest::Written w = writeWith(qz::json::LEVEL_OBJECT, false, [](JsonStreamer& s) {
    s.fieldNull("a");
    // The writer adds only the comma; the name, its quotes and the colon must be in the raw text.
    s.fieldWriteRawJson("\"b\":[1,2]");
  });
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.text, "{\"a\":null,\"b\":[1,2]}");
}

TEST(JsonWriter, EscapingOnItsOwn) {
  EXPECT_EQ(JsonStreamer::ConvertToJsonString("\t\""), "\\t\\\"");
  EXPECT_EQ(JsonStreamer::ConvertToJsonStringSize("\t\""), 4u);
  // Here invalid input gives an empty result, where the streaming calls keep the part before the
  // bad sequence.
  EXPECT_EQ(JsonStreamer::ConvertToJsonString(std::string("a\xC3")), "");
  EXPECT_EQ(JsonStreamer::ConvertToJsonStringSize(std::string("a\xC3")), 0u);
  EXPECT_EQ(JsonStreamer::ConvertToJsonString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(JsonStreamer::ConvertToJsonStringSize(static_cast<const char*>(nullptr)), 0u);
  // Long texts pass the writer's buffers whole.
  const std::string longText(5000, 'x');
  // The escape comes last, so a result cut short at a buffer's end would lose it.
  EXPECT_EQ(JsonStreamer::ConvertToJsonString(longText + "\n"), longText + "\\n");
}

// The revision is also the last part of the version text, so both expectations change together.
TEST(JsonWriter, VersionRecord) {
  EXPECT_EQ(JsonKit::Version::GetRevision(), 30u);
  EXPECT_STREQ(JsonKit::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
}
