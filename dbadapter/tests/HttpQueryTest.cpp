/*
 * Encodes statements with their parameters and compares the result, byte for byte, with envelopes
 * worked out by hand. An envelope is a run of little-endian words (the magic, a 1, the item count,
 * a type code per item, the NULL bitmap) followed by the values. The statement text is itself item
 * 0, so parameter $1 is item 1 and n parameters make n + 1 items. The tests go from whole
 * envelopes to single value types, then to the bitmap's word boundary, and last to the static size
 * and write functions, which must agree with each other on damaged arrays.
 */
#include <KevraneDBAdapter/HttpQuery.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kv::kvimpl::HttpQuery;
using qz::pg::PgType;

// The vector starts with one byte in it, so a getData that appended instead of replacing would
// fail the size check. That check also ties getPostSize to what is really written.
std::vector<unsigned char> Envelope(const HttpQuery& query) {
  std::vector<char> data{'x'};
  EXPECT_TRUE(query.getData(data));
  EXPECT_EQ(int(data.size()), query.getPostSize());
  return std::vector<unsigned char>(data.begin(), data.end());
}

// Splits each word into bytes, lowest first, whatever the host's byte order: 0xDEADBEEF becomes
// ef, be, ad, de. The tail follows without a length; a caller that needs one passes it as the last
// word.
std::vector<unsigned char> Bytes(std::initializer_list<std::uint32_t> words, const std::string& tail = "") {
  std::vector<unsigned char> out;
  for (std::uint32_t word : words)
    for (int i = 0; i < 4; ++i) out.push_back((word >> (8 * i)) & 0xffu);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(HttpQuery, GoldenEnvelopes) {
  HttpQuery select;
  ASSERT_TRUE(select.setStatement("SELECT 1", {}, false));
  // Five words: the magic, the 1, the item count, one type code and one bitmap word. The text's
  // length, 8, belongs to the values and is not counted.
  EXPECT_EQ(select.getPGHeaderStreamSize(), 20);
  EXPECT_EQ(Envelope(select), Bytes({0xDEADBEEFu, 1, 1, 5, 0, 8}, "SELECT 1"));

  // $1 int8 258, $2 text NULL: bit 2 of the bitmap, no bytes for $2.
  HttpQuery typed;
  // Only $1 is given a value afterwards; a parameter that is never set goes out as NULL.
  ASSERT_TRUE(typed.setStatement("S", {qz::pg::PG_INT8, qz::pg::PG_TEXT}, false));
  ASSERT_TRUE(typed.setParameterValueAsInt64(1, 258));
  auto expected = Bytes({0xDEADBEEFu, 1, 3, 5, 2, 5, 4, 1}, "S");
  expected.insert(expected.end(), {0x02, 0x01, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Envelope(typed), expected);
}

// Each value in its wire form: little-endian scalars, counted texts and
// arrays without PostgreSQL's element lengths; a NULL takes its bit and no
// bytes; the codes 15 to 19 carry none.
TEST(HttpQuery, ValuesByTypeCode) {
  // Lambdas without captures convert to the plain function pointer, so each row can carry its own
  // typed setter.
  struct Case {
    const char* what;
    PgType type;
    bool (*set)(HttpQuery&);
    std::vector<unsigned char> value;
  } cases[] = {
      {"int2", qz::pg::PG_INT2, [](HttpQuery& q) { return q.setParameterValueAsInt16(1, -2); }, {0xfe, 0xff}},
      {"int4", qz::pg::PG_INT4, [](HttpQuery& q) { return q.setParameterValueAsInt32(1, 7); }, {7, 0, 0, 0}},
      {"float4", qz::pg::PG_FLOAT4, [](HttpQuery& q) { return q.setParameterValueAsFloat(1, 1.0f); },
       {0, 0, 0x80, 0x3f}},
      {"float8", qz::pg::PG_FLOAT8, [](HttpQuery& q) { return q.setParameterValueAsDouble(1, 2.0); },
       {0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"bool", qz::pg::PG_BOOL, [](HttpQuery& q) { return q.setParameterValueAsBoolean(1, true); }, {1}},
      {"empty text", qz::pg::PG_TEXT, [](HttpQuery& q) { return q.setParameterValueAsText(1, ""); }, {0, 0, 0, 0}},
      {"bytea", qz::pg::PG_BYTEA, [](HttpQuery& q) { return q.setParameterValueAsBytea(1, std::vector<char>{'a', 0}); },
       {2, 0, 0, 0, 'a', 0}},
      {"empty array", qz::pg::PG_INT4_ARRAY,
       [](HttpQuery& q) { return q.setParameterValueAsInt32Array(1, std::vector<std::int32_t>{}); }, {0, 0, 0, 0}},
      {"int2[]", qz::pg::PG_INT2_ARRAY,
       [](HttpQuery& q) { return q.setParameterValueAsInt16Array(1, std::vector<std::int16_t>{1, -1}); },
       {2, 0, 0, 0, 1, 0, 0xff, 0xff}},
      {"int8[]", qz::pg::PG_INT8_ARRAY,
       [](HttpQuery& q) { return q.setParameterValueAsInt64Array(1, std::vector<std::int64_t>{258}); },
       {1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0}},
      {"text[]", qz::pg::PG_TEXT_ARRAY,
       [](HttpQuery& q) { return q.setParameterValueAsTextArray(1, {"ab", ""}); },
       {2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}},
      {"NULL", qz::pg::PG_INT4, [](HttpQuery&) { return true; }, {}},
      {"oid", qz::pg::PG_OID, [](HttpQuery& q) { return q.setParameterValueAsOid(1, 5); }, {}},
      {"json", qz::pg::PG_JSON, [](HttpQuery& q) { return q.setParameterValueAsText(1, "{}"); }, {}},
  };
  for (const Case& c : cases) {
    HttpQuery query;
    // The statement is empty, so after its zero length the parameter's bytes come next and the
    // expected value can simply be appended.
    ASSERT_TRUE(query.setStatement("", {c.type}, false)) << c.what;
    ASSERT_TRUE(c.set(query)) << c.what;
    const std::vector<unsigned char> envelope = Envelope(query);
    // Bit 0 of the bitmap is the text's, so a NULL in $1 gives bit 1, the value 2. The oid and
    // json rows also have no bytes, but they were set, and their bitmap stays 0.
    const bool null = std::string(c.what) == "NULL";
    auto expected = Bytes({0xDEADBEEFu, 1, 2, 5, std::uint32_t(c.type), null ? 2u : 0u, 0});
    expected.insert(expected.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(envelope, expected) << c.what;
  }
}

// 31 parameters fill one bitmap word with the text's bit, 32 need two;
// NULL bits keep their places across the word boundary.
TEST(HttpQuery, BitmapWords) {
  // With the text counted, these are 32, 33 and 41 items, hence one, two and two bitmap words.
  for (int parameters : {31, 32, 40}) {
    HttpQuery query;
    ASSERT_TRUE(query.setStatement("q", std::vector<PgType>(std::size_t(parameters), qz::pg::PG_INT4), false));
    for (int i = 1; i <= parameters; ++i)
      if (i % 3 != 0) {
        ASSERT_TRUE(query.setParameterValueAsInt32(i, i));
      }
    // Rounds up to whole words: 32 items give 63 / 32 = 1, 33 items give 64 / 32 = 2.
    const int n = parameters + 1;
    const int words = (n + 31) / 32;
    EXPECT_EQ(HttpQuery::GetSizeForNullData(n), 4 * words);
    EXPECT_EQ(query.getPGHeaderStreamSize(), 4 * (3 + n + words));
    const auto envelope = Envelope(query);
    // The bitmap starts after three fixed words and n type codes.
    const std::size_t bitmap = std::size_t(12 + 4 * n);
    for (int i = 0; i < n; ++i) {
      // Little-endian words let the bitmap be read byte by byte: item 33 is bit 1 of byte 4, the
      // first byte of the second word.
      const unsigned char byte = envelope[bitmap + std::size_t(i / 8)];
      EXPECT_EQ((byte >> (i % 8)) & 1, i > 0 && i % 3 == 0 ? 1 : 0) << parameters << " item " << i;
    }
    // The values follow the text in order, NULLs taking no room.
    std::size_t at = std::size_t(query.getPGHeaderStreamSize()) + 4 + 1;
    for (int i = 1; i <= parameters; ++i) {
      if (i % 3 == 0) continue;
      // Comparing the lowest byte is enough, since the values go up to 40.
      EXPECT_EQ(envelope[at], i) << i;
      at += 4;
    }
    // Ending exactly at the envelope's size shows that no NULL left a gap or padding behind.
    EXPECT_EQ(at, envelope.size());
  }
}

// An array value too short for PostgreSQL's header, or whose elements end
// early, is written as what it holds: the size announced is the size
// written.
TEST(HttpQuery, ShortArrayValues) {
  // PostgreSQL's binary array header in big-endian words: one dimension, no NULL flag, the element
  // type, five elements, lower bound 1.
  const char header[20] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 23, 0, 0, 0, 5, 0, 0, 0, 1};
  // The size is that of the output: 4 bytes for the count, plus 4 for each int4 element that is
  // whole. A header cut at 12 or 19 bytes gives a count alone; the last row gives 4 + 4 = 8.
  struct Case {
    std::vector<char> value;
    int size;
  } cases[] = {
      {{}, 4},
      {std::vector<char>(header, header + 12), 4},
      {std::vector<char>(header, header + 19), 4},
      // Five elements announced, one whole and one cut.
      {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 23, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0, 4, 0}, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpQuery::GetPGObjectStreamSize(qz::pg::PG_INT4_ARRAY, int(c.value.size()),
                                               c.value.empty() ? "" : c.value.data()),
              c.size);
    // Four cursors are passed in and moved on by the call. The values start at 8 and the bitmap
    // sits at 60, so the longest output here, ending at 16, cannot run into it.
    std::vector<char> buffer(64, char(0x55));
    int type = 0, bitmap = 60, value = 8, bit = 1;
    HttpQuery::WritePGObjectContentStream(type, bitmap, value, bit, buffer.data(), qz::pg::PG_INT4_ARRAY,
                                          int(c.value.size()), c.value.empty() ? "" : c.value.data());
    EXPECT_EQ(value, 8 + c.size);
    // One object uses up one bitmap bit, however short its value turned out.
    EXPECT_EQ(bit, 2);
  }
  // A null pointer counts as no bytes, even with a length of 3 beside it.
  EXPECT_EQ(HttpQuery::GetPGObjectStreamSize(qz::pg::PG_TEXT, 3, nullptr), 0);
}

} // namespace
