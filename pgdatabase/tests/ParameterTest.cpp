// Binary parameter values: their bytes, the checks of the setters, and what
// the server reads back from them.

#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <functional>
#include <vector>

namespace {

using qz::pg::PgType;
using qz::pg::qzPostgreBinaryQueryInterface;

// Copies by the stored length, since binary values may hold zero bytes. A NULL parameter and an
// empty value both give an empty vector, so tests that must tell them apart look at
// getParameterValue itself.
std::vector<unsigned char> Bytes(const qzPostgreBinaryQueryInterface& query, int index) {
  const char* value = query.getParameterValue(index);
  const int length = query.getParameterLength(index);
  return value ? std::vector<unsigned char>(value, value + length) : std::vector<unsigned char>{};
}

// Big-endian 32-bit words, for expected array bytes.
std::vector<unsigned char> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<unsigned char> bytes;
  // The highest byte goes first whatever the host's byte order: 258 becomes 0, 0, 1, 2.
  for (const std::uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(w >> shift));
  return bytes;
}

// One setter call and the exact bytes it must leave in parameter 1. The type is declared to the
// statement before the setter runs, and has to be the one that setter accepts.
struct BytesCase {
  const char* name;
  PgType type;
  std::function<bool(qzPostgreBinaryQueryInterface&)> set;
  std::vector<unsigned char> expected;
};

TEST(Parameters, SettersWriteNetworkOrderBinaryForms) {
  // The array cases follow PostgreSQL's binary array layout: number of dimensions, null flag,
  // element type OID, then element count and lower bound, then each element as a length and its
  // bytes. So {1,2} is 1, 0, 23, 2, 1 followed by 4, 1 and 4, 2. The empty array keeps its one
  // dimension with a count of 0 and ends after the lower bound.
  const std::vector<BytesCase> cases = {
      {"int4 7", qz::pg::PG_INT4, [](auto& q) { return q.setParameterValueAsInt32(1, 7); },
       {0, 0, 0, 7}},
      {"int2 -2", qz::pg::PG_INT2, [](auto& q) { return q.setParameterValueAsInt16(1, -2); },
       {0xFF, 0xFE}},
      {"int8 258", qz::pg::PG_INT8, [](auto& q) { return q.setParameterValueAsInt64(1, 258); },
       {0, 0, 0, 0, 0, 0, 1, 2}},
      {"bool", qz::pg::PG_BOOL, [](auto& q) { return q.setParameterValueAsBoolean(1, true); }, {1}},
      {"float4 1", qz::pg::PG_FLOAT4, [](auto& q) { return q.setParameterValueAsFloat(1, 1.0f); },
       {0x3F, 0x80, 0, 0}},
      {"text", qz::pg::PG_TEXT, [](auto& q) { return q.setParameterValueAsText(1, "ab"); },
       {'a', 'b'}},
      {"int4[] {1,2}", qz::pg::PG_INT4_ARRAY,
       [](auto& q) { return q.setParameterValueAsInt32Array(1, std::vector<std::int32_t>{1, 2}); },
       Words({1, 0, 23, 2, 1, 4, 1, 4, 2})},
      {"int4[] {}", qz::pg::PG_INT4_ARRAY,
       [](auto& q) { return q.setParameterValueAsInt32Array(1, std::vector<std::int32_t>{}); },
       Words({1, 0, 23, 0, 1})},
      {"text[] {x}", qz::pg::PG_TEXT_ARRAY,
       [](auto& q) { return q.setParameterValueAsTextArray(1, {"x"}); },
       [] {
         // The last word is the element's length, 1. The element itself is a single byte, which
         // Words cannot write because it emits four at a time, so it is appended afterwards.
         auto bytes = Words({1, 0, 25, 1, 1, 1});
         bytes.push_back('x');
         return bytes;
       }()},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No connection is needed: the statement's types and the parameter bytes are handled before
    // anything is sent. A new query for each case keeps values from carrying over.
    qz::pg::qzPostgreSynchronousBinaryQuery query(nullptr);
    ASSERT_TRUE(query.setStatement("SELECT $1", {c.type}, false));
    EXPECT_EQ(query.getParameterValue(1), nullptr) << "a parameter starts NULL";
    ASSERT_TRUE(c.set(query));
    EXPECT_EQ(Bytes(query, 1), c.expected);
  }
}

TEST(Parameters, SettersRefuseWrongNumbersAndTypes) {
  qz::pg::qzPostgreSynchronousBinaryQuery query(nullptr);
  ASSERT_TRUE(query.setStatement("SELECT $1, $2", {qz::pg::PG_INT4, qz::pg::PG_TEXT}, false));
  // Parameters are numbered from 1, so with two of them both 0 and 3 are out of range.
  EXPECT_FALSE(query.setParameterValueAsInt32(0, 1));
  EXPECT_FALSE(query.setParameterValueAsInt32(3, 1));
  EXPECT_FALSE(query.setParameterValueAsText(1, "7")) << "a text setter on an int4 parameter";
  // Even 7, which would fit an int4, is refused: the setter must match the declared type and
  // nothing is narrowed.
  EXPECT_FALSE(query.setParameterValueAsInt64(1, 7));
  // The cast picks the overload that takes a pointer; a null vector is refused rather than taken
  // as an empty array.
  EXPECT_FALSE(query.setParameterValueAsInt32Array(1, static_cast<const std::vector<int>*>(nullptr)));
  EXPECT_EQ(query.getParameterValue(1), nullptr) << "a refused value leaves the parameter NULL";
  EXPECT_TRUE(query.setParameterValueAsText(2, ""));
  EXPECT_NE(query.getParameterValue(2), nullptr) << "an empty text is not NULL";
  EXPECT_FALSE(query.setStatement("SELECT $1", {static_cast<PgType>(20)}, false));
}

// Each value goes to the server as a bound parameter and comes back as the
// same value, read by the getter of its type.
TEST(Parameters, ValuesRoundTripThroughTheServer) {
  auto connection = qzpgtest::Open();
  qz::pg::qzPostgreSynchronousBinaryQuery query(*connection);
  // Declares the type, sets the value and executes, in that order, because setStatement starts the
  // parameters afresh. The result is handed back through std::cref, as a plain auto return would
  // copy it. It refers to the query's own result, so each caller reads it before the next run. The
  // checks are EXPECT ones because ASSERT cannot be used in a function that returns a value.
  const auto run = [&](PgType type, const std::function<bool()>& set) {
    EXPECT_TRUE(query.setStatement("SELECT $1", {type}, false));
    EXPECT_TRUE(set()) << "type " << type << ": " << query.getLastErrorMsg();
    EXPECT_TRUE(query.exec()) << query.getLastErrorMsg();
    EXPECT_EQ(query.getResult().getColumnType(0), type);
    return std::cref(query.getResult());
  };
  EXPECT_EQ(run(qz::pg::PG_INT2, [&] { return query.setParameterValueAsInt16(1, -300); })
                .get().getValueAsInt16(0, 0), -300);
  EXPECT_EQ(run(qz::pg::PG_INT4, [&] { return query.setParameterValueAsInt32(1, 7); })
                .get().getValueAsInt32(0, 0), 7);
  // A magnitude of 2^40 does not fit 32 bits, so a value cut to an int4 on either way would show.
  EXPECT_EQ(run(qz::pg::PG_INT8, [&] { return query.setParameterValueAsInt64(1, -(1LL << 40)); })
                .get().getValueAsInt64(0, 0), -(1LL << 40));
  // Exact comparison is right although 0.1 has no exact binary form: the same four bytes travel
  // both ways, with no decimal text between.
  EXPECT_EQ(run(qz::pg::PG_FLOAT4, [&] { return query.setParameterValueAsFloat(1, 0.1f); })
                .get().getValueAsFloat(0, 0), 0.1f);
  // Far below the range of a float, so a detour through single precision would turn it into 0.
  EXPECT_EQ(run(qz::pg::PG_FLOAT8, [&] { return query.setParameterValueAsDouble(1, 1e-300); })
                .get().getValueAsDouble(0, 0), 1e-300);
  // Above 2147483647, so treating the OID as a signed 32-bit number would show.
  EXPECT_EQ(run(qz::pg::PG_OID, [&] { return query.setParameterValueAsOid(1, 4000000000u); })
                .get().getValueAsOid(0, 0), 4000000000u);
  EXPECT_TRUE(run(qz::pg::PG_BOOL, [&] { return query.setParameterValueAsBoolean(1, true); })
                  .get().getValueAsBool(0, 0));
  // The quote, the backslash and the non-ASCII letter need no escaping, since the value is bound
  // and never becomes part of the SQL text.
  EXPECT_EQ(run(qz::pg::PG_TEXT, [&] { return query.setParameterValueAsText(1, "O'Brien \\ é"); })
                .get().getValueAsText(0, 0), "O'Brien \\ é");

  // The leading zero byte would end a C string at once, so this only survives if lengths are used
  // throughout.
  const std::vector<char> blob = {'\0', '\xff', 'x'};
  std::vector<char> bytes;
  EXPECT_TRUE(run(qz::pg::PG_BYTEA, [&] { return query.setParameterValueAsBytea(1, blob); })
                  .get().getValueAsBytea(0, 0, bytes));
  EXPECT_EQ(bytes, blob);

  qz::qzVariant::qzVariantMapImpl map, back;
  map["a"] = std::int64_t{1};
  map["b"] = "x";
  EXPECT_TRUE(run(qz::pg::PG_JSON, [&] { return query.setParameterValueAsJson(1, map); })
                  .get().getValueAsJson(0, 0, back));
  // The parsed maps are compared, not the JSON text, so its spacing does not matter.
  EXPECT_EQ(back, map);

  std::vector<std::int16_t> i16;
  EXPECT_TRUE(run(qz::pg::PG_INT2_ARRAY, [&] { return query.setParameterValueAsInt16Array(1, {1, -2}); })
                  .get().getValueAsInt16Array(0, 0, i16));
  EXPECT_EQ(i16, (std::vector<std::int16_t>{1, -2}));
  std::vector<std::int32_t> i32;
  // The vector type is spelled out because a bare {} could also initialise the pointer overload,
  // as a null pointer.
  EXPECT_TRUE(run(qz::pg::PG_INT4_ARRAY, [&] { return query.setParameterValueAsInt32Array(1, std::vector<std::int32_t>{}); })
                  .get().getValueAsInt32Array(0, 0, i32));
  EXPECT_TRUE(i32.empty());
  std::vector<std::int64_t> i64;
  EXPECT_TRUE(run(qz::pg::PG_INT8_ARRAY, [&] { return query.setParameterValueAsInt64Array(1, {1LL << 50}); })
                  .get().getValueAsInt64Array(0, 0, i64));
  EXPECT_EQ(i64, (std::vector<std::int64_t>{1LL << 50}));
  std::vector<float> f32;
  EXPECT_TRUE(run(qz::pg::PG_FLOAT4_ARRAY, [&] { return query.setParameterValueAsFloatArray(1, {0.5f}); })
                  .get().getValueAsFloatArray(0, 0, f32));
  EXPECT_EQ(f32, (std::vector<float>{0.5f}));
  std::vector<double> f64;
  EXPECT_TRUE(run(qz::pg::PG_FLOAT8_ARRAY, [&] { return query.setParameterValueAsDoubleArray(1, {2.25, -1}); })
                  .get().getValueAsDoubleArray(0, 0, f64));
  EXPECT_EQ(f64, (std::vector<double>{2.25, -1}));
  // Booleans come back as bytes of 1 or 0, not as a std::vector<bool>.
  std::vector<std::uint8_t> flags;
  EXPECT_TRUE(run(qz::pg::PG_BOOL_ARRAY, [&] { return query.setParameterValueAsBoolArray(1, {true, false}); })
                  .get().getValueAsBoolArray(0, 0, flags));
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 0}));
  std::vector<std::string> texts;
  // A comma, an empty string and quotes would all need quoting in an array's text form; in the
  // binary form each element's length marks its end.
  EXPECT_TRUE(run(qz::pg::PG_TEXT_ARRAY, [&] { return query.setParameterValueAsTextArray(1, {"a,b", "", "\"q\""}); })
                  .get().getValueAsTextArray(0, 0, texts));
  EXPECT_EQ(texts, (std::vector<std::string>{"a,b", "", "\"q\""}));
  std::vector<std::vector<char>> blobs;
  // The second element is an empty byte string and must come back as an element, not vanish from
  // the array.
  EXPECT_TRUE(run(qz::pg::PG_BYTEA_ARRAY, [&] { return query.setParameterValueAsByteaArray(1, {blob, {}}); })
                  .get().getValueAsByteaArray(0, 0, blobs));
  EXPECT_EQ(blobs, (std::vector<std::vector<char>>{blob, {}}));

  // A parameter left without value is NULL.
  EXPECT_TRUE(query.setStatement("SELECT $1::int4 IS NULL", {qz::pg::PG_INT4}, false));
  // No setter is called between setStatement and exec. The run helper does not fit here: it wants
  // a setter, and expects the column to have the parameter's type, while this int4 parameter
  // yields a boolean.
  EXPECT_TRUE(query.exec()) << query.getLastErrorMsg();
  EXPECT_TRUE(query.getResult().getValueAsBool(0, 0));
}

} // namespace
