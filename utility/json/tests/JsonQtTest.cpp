/*
 * Checks the Qt side of the JSON code: JsonQtStreamer writing single values, and Json2Qt
 * converting whole maps and lists both ways. Streamer tests hand a lambda to writeWith, which runs
 * it inside an open level and returns the text with a success flag. The conversions are not
 * symmetric, and the tests pin this down: byte arrays are written as Base64 and return as strings,
 * and integral reals return as integers.
 */
#include <JsonQtKit/Json2Qt.h>
#include <JsonQtKit/JsonQtKitVersion.h>
#include <JsonQtKit/JsonQtStreamer.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <QStringList>

#include "JsonTestWriting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using qz::json::Json2Qt;
using qz::json::JsonQtStreamer;

namespace {

jsontest::Written writeWith(qz::json::LevelType level,
                            const std::function<void(JsonQtStreamer&)>& body) {
  return jsontest::writeWith<JsonQtStreamer>(level, false, body);
}

/// A type Qt knows but cannot turn into a string.
struct Opaque {
  int value = 0;
};

} // namespace

// Makes the type usable in QVariant::fromValue. The macro specialises a Qt template, so it must
// stand at global scope, after the complete type.
Q_DECLARE_METATYPE(Opaque)

TEST(JsonQtStreamer, MapMembersInKeyOrder) {
  QVariantMap map;
  map.insert("b", 1);
  map.insert("a", QString("x"));
  map.insert("c", 0.5f);
  std::string text;
  ASSERT_TRUE(Json2Qt::Convert(map, text, false));
  // QVariantMap sorts by key, so insertion order is lost. 0.5 is exact in a float and needs no
  // further digits.
  EXPECT_EQ(text, R"({"a":"x","b":1,"c":0.5})");
}

TEST(JsonQtStreamer, ValuesOfEveryType) {
  // Reals are written with their exact binary value, not the shortest text that reads back, so 0.1
  // as a float and as a double differ. NaN and the infinities become null and still count as
  // success. The bytes 00 FF 10 are Base64 "AP8Q".
  struct Case {
    QVariant value;
    const char* expected;
  } cases[] = {
      {QVariant(), "null"},
      {QVariant(true), "true"},
      {QVariant(-7), "-7"},
      {QVariant(4294967295u), "4294967295"},
      {QVariant(qlonglong(-9223372036854775807LL - 1)), "-9223372036854775808"},
      {QVariant(qulonglong(18446744073709551615ULL)), "18446744073709551615"},
      {QVariant::fromValue(long(-5)), "-5"},
      {QVariant::fromValue(static_cast<unsigned long>(5)), "5"},
      {QVariant(0.1), "0.1000000000000000055511151231257827021181583404541015625"},
      {QVariant(0.1f), "0.100000001490116119384765625"},
      {QVariant(std::numeric_limits<double>::infinity()), "null"},
      {QVariant(-std::numeric_limits<float>::infinity()), "null"},
      {QVariant(std::nan("")), "null"},
      {QVariant(QByteArray("\x00\xFF\x10", 3)), "\"AP8Q\""},
      {QVariant(QByteArray()), "\"\""},
      {QVariant(QStringList{"a", "b"}), "[\"a\",\"b\"]"},
      {QVariant(QVariantList{1, QString("s"), QVariantMap{{"k", false}}}),
       "[1,\"s\",{\"k\":false}]"},
      {QVariant(QString::fromUtf8("ab\0c", 4)), "\"ab\""}, // a String variant ends at its zero
      {QVariant(QString::fromUtf8("\xC3\xA9\n")), "\"\xC3\xA9\\n\""},
      {QVariant(QChar('z')), "\"z\""}, // converted to a string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each value is written into an array of its own, so the expected text only needs brackets
    // around it.
    jsontest::Written w =
        writeWith(qz::json::LEVEL_ARRAY, [&](JsonQtStreamer& s) { s.arrayVariant(c.value); });
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.text, std::string("[") + c.expected + "]");
  }
}

TEST(JsonQtStreamer, StringsBinaryDataAndUnconvertibleTypes) {
  jsontest::Written w = writeWith(qz::json::LEVEL_OBJECT, [](JsonQtStreamer& s) {
    s.fieldString("s", QString::fromUtf8("ab\0c", 4)); // a QString writer keeps the zero
    s.fieldBinaryData("b", QByteArray("\x00\xFF\x10", 3));
    s.fieldVariant("m", QVariantMap{{"x", 1}});
  });
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.text, R"({"s":"ab\u0000c","b":"AP8Q","m":{"x":1}})");

  jsontest::Written bad = writeWith(qz::json::LEVEL_ARRAY, [](JsonQtStreamer& s) {
    s.arrayVariant(QVariant::fromValue(Opaque{}));
    s.arrayVariant(QVariant(1));
  });
  EXPECT_FALSE(bad.ok);
  // The unconvertible value leaves a null, and the failure then stops the output: neither the 1
  // nor the closing bracket follows.
  EXPECT_EQ(bad.text, "[null");

  // The result is the escaped text alone, without surrounding quotes.
  EXPECT_EQ(JsonQtStreamer::ConvertToJsonString(QString("\n")), QString("\\n"));
  EXPECT_EQ(JsonQtKit::Version::GetDescStringMajorMinorReleaseRevision(), std::string("3.0.0.30"));
}

TEST(Json2Qt, ReadsTypesAndRejectsDuplicates) {
  const std::string text =
      R"({"k":[1,2.5,"s",false,null],"big":9007199254740993,"e":"\uD83D\uDE00"})";
  QVariantMap map;
  ASSERT_TRUE(Json2Qt::Convert(text.data(), text.size(), map));
  const QVariantList k = map.value("k").toList();
  ASSERT_EQ(k.size(), 5);
  // Integral numbers arrive as LongLong, even one as small as 1, so code that tests for Int would
  // miss them.
  EXPECT_EQ(k[0].userType(), QMetaType::LongLong);
  EXPECT_EQ(k[1].userType(), QMetaType::Double);
  EXPECT_EQ(k[2].userType(), QMetaType::QString);
  EXPECT_EQ(k[3].userType(), QMetaType::Bool);
  // JSON null becomes an invalid QVariant that still occupies its list position.
  EXPECT_FALSE(k[4].isValid());
  EXPECT_EQ(map.value("big").toLongLong(), 9007199254740993LL);
  EXPECT_EQ(map.value("e").toString(), QString::fromUtf8("\xF0\x9F\x98\x80"));

  struct Case {
    const char* text;
    bool asMap;
    bool ok;
  } cases[] = {
      {R"({"a":1,"a":1})", true, false}, {R"([{}])", true, false},
      {R"({})", false, false},           {R"([])", false, true},
      {R"({"a":[1,)", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QVariantMap m{{"old", 1}};
    QVariantList l{1};
    const bool ok = c.asMap ? Json2Qt::Convert(c.text, std::strlen(c.text), m)
                            : Json2Qt::Convert(c.text, std::strlen(c.text), l);
    EXPECT_EQ(ok, c.ok);
    // This holds for every row: the failing ones must drop the old entry, and the one that
    // succeeds reads an empty list.
    EXPECT_TRUE(c.asMap ? m.isEmpty() : l.isEmpty());
  }
}

TEST(Json2Qt, WritesAndReadsBack) {
  QVariantMap map{{"bin", QByteArray("\x00\xFF\x10", 3)}, {"one", 1.0}};
  QByteArray bytes;
  ASSERT_TRUE(Json2Qt::Convert(map, bytes, false));
  // 1.0 is written without a fraction, so the text no longer shows that it was a real, and it
  // reads back as LongLong below.
  EXPECT_EQ(bytes, QByteArray(R"({"bin":"AP8Q","one":1})"));
  QVariantMap back;
  ASSERT_TRUE(Json2Qt::Convert(bytes.constData(), static_cast<std::uint64_t>(bytes.size()), back));
  // Nothing in the text marks Base64, so the reader returns a plain string and decoding is left to
  // the caller.
  EXPECT_EQ(back.value("bin").userType(), QMetaType::QString);
  EXPECT_EQ(back.value("bin").toString(), QString("AP8Q"));
  EXPECT_EQ(back.value("one").userType(), QMetaType::LongLong);

  // bytes still holds the previous document; the new text replaces it instead of being appended.
  ASSERT_TRUE(Json2Qt::Convert(QVariantMap(), bytes, false));
  EXPECT_EQ(bytes, QByteArray("{}"));
  std::string text = "old";
  ASSERT_TRUE(Json2Qt::Convert(QVariantList{QVariant()}, text, true));
  EXPECT_EQ(text, "[null]");
  EXPECT_FALSE(Json2Qt::Convert(QVariantList{QVariant::fromValue(Opaque{})}, text, false));
  // Unlike the streamer, which keeps its partial "[null", the conversion to a string clears the
  // output on failure.
  EXPECT_TRUE(text.empty());
}
