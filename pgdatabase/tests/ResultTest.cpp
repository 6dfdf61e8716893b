// Typed reads of results, the same table through a binary and a generic
// (text) query, and the reads of malformed binary values built on the client.

#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using qz::pg::qzPostgreResult;

// One value and the reads expected of it. The check is told which kind of query produced the
// result because a few reads succeed for the binary form alone.
struct ReadCase {
  const char* sql; // one row, one column
  std::function<void(const qzPostgreResult&, bool binary)> check;
};

std::vector<ReadCase> ReadCases() {
  using V32 = std::vector<std::int32_t>;
  return {
      {"SELECT 7::int4", [](const qzPostgreResult& r, bool) { EXPECT_EQ(r.getValueAsInt32(0, 0), 7); }},
      {"SELECT '12a'::text", [](const qzPostgreResult& r, bool) { EXPECT_EQ(r.getValueAsInt32(0, 0), 0); }},
      {"SELECT NULL::int4", [](const qzPostgreResult& r, bool) {
         EXPECT_EQ(r.getValueAsInt32(0, 0), 0);
         // A NULL reads as 0, just like a real zero, so isValueNull is what tells the two apart.
         EXPECT_TRUE(r.isValueNull(0, 0));
       }},
      {"SELECT 7::int8", [](const qzPostgreResult& r, bool) {
         // The integer reads do not convert between widths: the int8 value 7 gives 0 through the
         // int4 read even though it would fit.
         EXPECT_EQ(r.getValueAsInt32(0, 0), 0) << "another column type";
         EXPECT_EQ(r.getValueAsInt64(0, 0), 7);
         EXPECT_EQ(r.getValueAsText(0, 0), "7");
       }},
      {"SELECT -1.5::float4", [](const qzPostgreResult& r, bool) { EXPECT_EQ(r.getValueAsFloat(0, 0), -1.5f); }},
      {"SELECT 'Infinity'::float8", [](const qzPostgreResult& r, bool) {
         EXPECT_EQ(r.getValueAsDouble(0, 0), HUGE_VAL);
       }},
      {"SELECT true", [](const qzPostgreResult& r, bool) {
         EXPECT_TRUE(r.getValueAsBool(0, 0));
         // In binary form the server sends a single byte for a bool, so the text read has to
         // produce the "t" that the text form carries already.
         EXPECT_EQ(r.getValueAsText(0, 0), "t");
       }},
      {"SELECT '{}'::int4[]", [](const qzPostgreResult& r, bool) {
         // Starts with an element so that the check shows the read replaces the old content rather
         // than adding to it.
         V32 values{9};
         EXPECT_TRUE(r.getValueAsInt32Array(0, 0, values));
         EXPECT_TRUE(values.empty());
       }},
      {"SELECT '{1,-2,3}'::int4[]", [](const qzPostgreResult& r, bool) {
         V32 values;
         EXPECT_TRUE(r.getValueAsInt32Array(0, 0, values));
         EXPECT_EQ(values, (V32{1, -2, 3}));
         std::vector<std::int64_t> wide;
         EXPECT_FALSE(r.getValueAsInt64Array(0, 0, wide)) << "element type int4, not int8";
       }},
      {"SELECT '{1,NULL}'::int4[]", [](const qzPostgreResult& r, bool) {
         V32 values;
         // The vector has no place for a NULL element, so the whole read fails and the vector is
         // left empty instead of holding the 1 before it.
         EXPECT_FALSE(r.getValueAsInt32Array(0, 0, values));
         EXPECT_TRUE(values.empty());
       }},
      {"SELECT '{{1,2},{3,4}}'::int4[]", [](const qzPostgreResult& r, bool) {
         V32 values;
         // Several dimensions are refused rather than flattened into 1, 2, 3, 4.
         EXPECT_FALSE(r.getValueAsInt32Array(0, 0, values));
       }},
      {"SELECT '[0:1]={5,6}'::int4[]", [](const qzPostgreResult& r, bool binary) {
         V32 values;
         // The binary form carries the lower bound apart; the text form's
         // decoration is refused.
         EXPECT_EQ(r.getValueAsInt32Array(0, 0, values), binary);
       }},
      {"SELECT NULL::int4[]", [](const qzPostgreResult& r, bool) {
         V32 values{1};
         // A NULL array counts as a successful read of no elements, which differs from the bytea
         // and bytea[] reads below, where NULL gives false.
         EXPECT_TRUE(r.getValueAsInt32Array(0, 0, values));
         EXPECT_TRUE(values.empty());
       }},
      {"SELECT ARRAY['a b', '', 'x\"y', 'NULL', 'c,d']::text[]", [](const qzPostgreResult& r, bool) {
         std::vector<std::string> values;
         EXPECT_TRUE(r.getValueAsTextArray(0, 0, values));
         // These elements exercise the quoting of the text form: blank, empty string, embedded
         // quote, comma, and the word NULL, which is a string here because it is quoted.
         EXPECT_EQ(values, (std::vector<std::string>{"a b", "", "x\"y", "NULL", "c,d"}));
       }},
      {"SELECT NULL::bytea", [](const qzPostgreResult& r, bool) {
         std::vector<char> bytes{'x'};
         EXPECT_FALSE(r.getValueAsBytea(0, 0, bytes));
         EXPECT_TRUE(bytes.empty());
         int length = 0;
         // For NULL the pointer is still usable as an empty string; the length of -1 marks the
         // NULL, since an empty value would have length 0.
         EXPECT_STREQ(r.getValueAsByteaConstRef(0, 0, length), "");
         EXPECT_EQ(length, -1);
       }},
      {"SELECT '\\x00ff'::bytea", [](const qzPostgreResult& r, bool binary) {
         std::vector<char> bytes;
         EXPECT_EQ(r.getValueAsBytea(0, 0, bytes), binary) << "raw bytes of binary values only";
         if (binary) {
           EXPECT_EQ(bytes, (std::vector<char>{'\0', '\xff'}));
         }
       }},
      {"SELECT NULL::bytea[]", [](const qzPostgreResult& r, bool) {
         std::vector<std::vector<char>> values;
         EXPECT_FALSE(r.getValueAsByteaArray(0, 0, values));
       }},
      {"SELECT ''::text", [](const qzPostgreResult& r, bool) {
         qz::qzVariant::qzVariantMapImpl map;
         // The stale entry must be gone after the read. Empty text counts as a successful read of
         // an empty object.
         map["stale"] = 1;
         EXPECT_TRUE(r.getValueAsJson(0, 0, map));
         EXPECT_TRUE(map.empty());
       }},
      {"SELECT '[1]'::json", [](const qzPostgreResult& r, bool) {
         qz::qzVariant::qzVariantMapImpl map;
         EXPECT_FALSE(r.getValueAsJson(0, 0, map)) << "not an object";
         qz::qzVariant::qzVariantListImpl list;
         // The same value goes through the list overload, so the target type decides which JSON
         // shape is accepted.
         EXPECT_TRUE(r.getValueAsJson(0, 0, list));
         EXPECT_EQ(list.size(), 1u);
       }},
      {"SELECT '{\"a\": [1, 2]}'::jsonb", [](const qzPostgreResult& r, bool) {
         qz::qzVariant::qzVariantMapImpl map;
         EXPECT_TRUE(r.getValueAsJson(0, 0, map));
         EXPECT_EQ(map.getValuePath("a", qz::qzVariant(), '/').toList().size(), 2u);
         // A binary jsonb value starts with a version byte, which must not appear in the returned
         // text.
         EXPECT_EQ(r.getValueAsJson(0, 0), "{\"a\": [1, 2]}");
         // jsonb has no type code of its own here, yet the JSON reads above accept it, so they
         // cannot rest on getColumnType alone.
         EXPECT_EQ(r.getColumnType(0), qz::pg::PG_UNKNOWN);
       }},
      {"SELECT 7::int4", [](const qzPostgreResult& r, bool) {
         qz::qzVariant::qzVariantMapImpl map;
         EXPECT_FALSE(r.getValueAsJson(0, 0, map)) << "not a JSON column";
         EXPECT_EQ(r.getValueAsInt32(1, 0), 0) << "row out of range";
         EXPECT_EQ(r.getValueAsInt32(0, 1), 0) << "column out of range";
         // A column out of range is not reported as NULL, so a false from isValueNull does not
         // mean that there is a value to read.
         EXPECT_FALSE(r.isValueNull(0, 1));
         EXPECT_EQ(r.getColumnType(1), qz::pg::PG_UNKNOWN);
       }},
  };
}

// Runs every case once per query kind over one connection, so a difference between binary and text
// decoding shows up under the SQL text in the trace.
TEST(ResultReads, TableThroughBinaryAndGenericQueries) {
  auto connection = qzpgtest::Open();
  for (const bool binary : {true, false}) {
    for (const ReadCase& c : ReadCases()) {
      SCOPED_TRACE(std::string(binary ? "binary: " : "generic: ") + c.sql);
      // Points into one of the two query objects below, which stay alive until the check has run
      // at the end of the loop body.
      const qzPostgreResult* result = nullptr;
      qz::pg::qzPostgreSynchronousBinaryQuery binaryQuery(*connection);
      qz::pg::qzPostgreSynchronousGenericQuery genericQuery(*connection);
      if (binary) {
        ASSERT_TRUE(binaryQuery.execSynchronous(c.sql)) << binaryQuery.getLastErrorMsg();
        result = &binaryQuery.getResult();
      } else {
        ASSERT_TRUE(genericQuery.execSynchronous(c.sql)) << genericQuery.getLastErrorMsg();
        result = &genericQuery.getResult();
      }
      ASSERT_TRUE(result->isValid());
      ASSERT_EQ(result->getRowCount(), 1);
      ASSERT_EQ(result->getColumnCount(), 1);
      c.check(*result, binary);
    }
  }
}

// The codes travel on the wire: each must name its own server type.
TEST(ResultReads, ColumnTypeCodesNameTheirServerTypes) {
  // The position in this list is the type code. A code added before PG_UNKNOWN needs its name at
  // the same position, or the loops below would read a wrong name or run past the end.
  const char* const names[] = {"int2",     "int4",     "int8",   "float4", "float8", "text",
                               "bytea",    "int2[]",   "int4[]", "int8[]", "float4[]",
                               "float8[]", "text[]",   "bytea[]", "bool",  "oid",    "oid[]",
                               "name",     "json",     "bool[]"};
  std::string sql = "SELECT ";
  for (int code = 0; code < qz::pg::PG_UNKNOWN; ++code)
    sql += std::string(code ? ", " : "") + "NULL::" + names[code];
  // Two server types without a code of their own follow at columns PG_UNKNOWN and PG_UNKNOWN + 1,
  // and both must be reported as unknown.
  sql += ", NULL::jsonb, NULL::varchar";
  auto connection = qzpgtest::Open();
  qz::pg::qzPostgreSynchronousBinaryQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous(sql)) << query.getLastErrorMsg();
  const qzPostgreResult& result = query.getResult();
  ASSERT_EQ(result.getColumnCount(), qz::pg::PG_UNKNOWN + 2);
  for (int code = 0; code < qz::pg::PG_UNKNOWN; ++code) {
    EXPECT_EQ(result.getColumnType(code), code) << names[code];
    // Checks the opposite direction against the OID the server itself reported for the column.
    EXPECT_EQ(qz::pg::PgTypeToOid(static_cast<qz::pg::PgType>(code)), result.getColumnOid(code));
  }
  EXPECT_EQ(result.getColumnType(qz::pg::PG_UNKNOWN), qz::pg::PG_UNKNOWN) << "jsonb";
  EXPECT_EQ(result.getColumnType(qz::pg::PG_UNKNOWN + 1), qz::pg::PG_UNKNOWN) << "varchar";
  EXPECT_EQ(qz::pg::PgTypeToOid(qz::pg::PG_UNKNOWN), 0u);
}

TEST(ResultReads, CountsAndCommandTags) {
  // A result that was never filled answers -1 for both counts, which keeps it apart from a query
  // that returned 0 rows.
  qzPostgreResult none;
  EXPECT_EQ(none.getRowCount(), -1);
  EXPECT_EQ(none.getColumnCount(), -1);
  EXPECT_FALSE(none.isValid());
  std::uint64_t count = 99;
  EXPECT_FALSE(none.getInsertedRowCount(count));

  auto connection = qzpgtest::Open();
  qz::pg::qzPostgreSynchronousGenericQuery query(*connection);
  ASSERT_TRUE(query.execSynchronous("CREATE TEMP TABLE tags (v int)")) << query.getLastErrorMsg();
  struct Case {
    const char* sql;
    std::uint64_t inserted, updated, deleted; // ~0: no such tag
  } cases[] = {{"INSERT INTO tags SELECT generate_series(1, 3)", 3, ~0ull, ~0ull},
               {"UPDATE tags SET v = v + 1 WHERE v > 1", ~0ull, 2, ~0ull},
               {"DELETE FROM tags", ~0ull, ~0ull, 3},
               {"SELECT 1", ~0ull, ~0ull, ~0ull}};
  // The order matters because the cases share the table: the insert makes 1, 2, 3, the update
  // touches the two rows above 1, and the delete removes all three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_TRUE(query.execSynchronous(c.sql)) << query.getLastErrorMsg();
    const qzPostgreResult& r = query.getResult();
    // Every statement goes through all three readers, so an UPDATE must also be refused by the
    // insert and delete counts.
    const std::pair<bool (qzPostgreResult::*)(std::uint64_t&) const, std::uint64_t> reads[] = {
        {&qzPostgreResult::getInsertedRowCount, c.inserted},
        {&qzPostgreResult::getUpdatedRowCount, c.updated},
        {&qzPostgreResult::getDeletedRowCount, c.deleted}};
    for (const auto& [read, expected] : reads) {
      // An arbitrary start value: when the command tag does not fit, the reader must return false
      // and leave the caller's variable untouched.
      std::uint64_t value = 12345;
      EXPECT_EQ((r.*read)(value), expected != ~0ull);
      EXPECT_EQ(value, expected != ~0ull ? expected : 12345u);
    }
  }
}

// Binary values as a server would send them, built on the client: every
// length is the reader's to check.
std::vector<char> Int4Array(std::initializer_list<std::int32_t> values) {
  std::vector<char> bytes;
  const auto word = [&](std::uint32_t w) {
    // Network byte order, highest byte first: 23 becomes 0, 0, 0, 23. This is why patching the
    // last byte of a word changes its small values.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(w >> shift));
  };
  word(1), word(0), word(23), word(static_cast<std::uint32_t>(values.size())), word(1);
  for (const std::int32_t v : values) word(4), word(static_cast<std::uint32_t>(v));
  return bytes;
}

TEST(ResultReads, CutArraysFailAtEveryLength) {
  struct Kind {
    const char* name;
    std::uint32_t oid;
    std::vector<char> bytes;
    std::function<bool(const qzPostgreResult&)> read;
  };
  // Starts from the bare 20-byte header and patches it, since the layout is the same for other
  // element types.
  std::vector<char> textArray = Int4Array({});
  textArray[11] = 25; // element oid text
  textArray[15] = 2;  // two elements
  // The empty element comes last on purpose: 20 bytes of header and 6 for "ab" make 26, so a cut
  // at 26 falls exactly between two elements and can be noticed only through the announced count
  // of two.
  for (const char* element : {"ab", ""}) {
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(element));
    for (int shift = 24; shift >= 0; shift -= 8) textArray.push_back(static_cast<char>(length >> shift));
    textArray.insert(textArray.end(), element, element + length);
  }
  std::vector<char> byteaArray = textArray;
  // A bytea[] differs from a text[] with the same bytes only in the element OID.
  byteaArray[11] = 17;
  const std::vector<Kind> kinds = {
      {"int4[]", 1007, Int4Array({1, 2, 3}),
       [](const qzPostgreResult& r) { std::vector<std::int32_t> v; return r.getValueAsInt32Array(0, 0, v); }},
      {"text[]", 1009, textArray,
       [](const qzPostgreResult& r) { std::vector<std::string> v; return r.getValueAsTextArray(0, 0, v); }},
      {"bytea[]", 1001, byteaArray,
       [](const qzPostgreResult& r) { std::vector<std::vector<char>> v; return r.getValueAsByteaArray(0, 0, v); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    qzPostgreResult result;
    qzpgtest::MakeResult(result, kind.oid, true, kind.bytes.data(), static_cast<int>(kind.bytes.size()));
    EXPECT_TRUE(kind.read(result)) << "the whole value";
    // Tries every length short of the whole. At 0 the data pointer is still set, so the cell is an
    // empty value and not NULL; a NULL int4[] would read successfully.
    for (std::size_t cut = 0; cut < kind.bytes.size(); ++cut) {
      qzpgtest::MakeResult(result, kind.oid, true, kind.bytes.data(), static_cast<int>(cut));
      // 12 bytes are a valid empty array only when the dimension count says 0.
      EXPECT_FALSE(kind.read(result)) << "cut at " << cut;
    }
  }
}

// Each case takes a well-formed array and breaks one property, so a failing case points to the one
// check that is missing.
TEST(ResultReads, MalformedBinaryValuesFail) {
  struct Case {
    const char* name;
    std::vector<char> bytes;
  };
  std::vector<Case> cases;
  auto bigCount = Int4Array({1});
  bigCount[15] = 0x7f; // 127 elements announced, one present
  cases.push_back({"count beyond the bytes", bigCount});
  auto negativeCount = Int4Array({1});
  // Byte 12 is the highest of the count, so this sets its sign bit. A reader that compared only
  // against an upper limit would let it through.
  negativeCount[12] = '\x80';
  cases.push_back({"negative count", negativeCount});
  auto longElement = Int4Array({1});
  longElement[23] = 8; // element length 8 in an int4 array
  cases.push_back({"element length of another type", longElement});
  auto hugeElement = Int4Array({1});
  // The highest byte of the element length makes it 0x7f000004, while 4 bytes are left.
  hugeElement[20] = 0x7f;
  cases.push_back({"element length beyond the bytes", hugeElement});
  auto trailing = Int4Array({1});
  trailing.push_back(0);
  cases.push_back({"bytes after the last element", trailing});
  auto otherOid = Int4Array({1});
  // The column type still says int4[] while the array's own header says int8, so the reader has to
  // check the header as well.
  otherOid[11] = 20;
  cases.push_back({"element oid int8", otherOid});
  auto emptyWithTail = Int4Array({});
  emptyWithTail[3] = 0; // zero dimensions, but 20 bytes
  cases.push_back({"empty array with a tail", emptyWithTail});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzPostgreResult result;
    qzpgtest::MakeResult(result, 1007, true, c.bytes.data(), static_cast<int>(c.bytes.size()));
    // The old element must be gone even though the read fails, so a caller that ignores the result
    // does not work on stale values.
    std::vector<std::int32_t> values{5};
    EXPECT_FALSE(result.getValueAsInt32Array(0, 0, values));
    EXPECT_TRUE(values.empty());
  }

  std::vector<char> emptyArray = Int4Array({});
  // Dimension count, flag and element OID remain. With zero dimensions the count and lower bound
  // words are absent, so these 12 bytes are a complete value.
  emptyArray.resize(12);
  emptyArray[3] = 0;
  qzPostgreResult result;
  qzpgtest::MakeResult(result, 1007, true, emptyArray.data(), 12);
  std::vector<std::int32_t> values{5};
  EXPECT_TRUE(result.getValueAsInt32Array(0, 0, values)) << "the 12-byte empty array";
  EXPECT_TRUE(values.empty());

  // jsonb: the version byte must be 1.
  const char jsonb[] = "\x02{}";
  // Three bytes: a version of 2 and then valid JSON, so the version alone is the reason to fail.
  qzpgtest::MakeResult(result, 3802, true, jsonb, 3);
  qz::qzVariant::qzVariantMapImpl map;
  EXPECT_FALSE(result.getValueAsJson(0, 0, map));
  // Length 0 with a set pointer is a value that is present but lacks even the version byte.
  qzpgtest::MakeResult(result, 3802, true, jsonb, 0);
  EXPECT_FALSE(result.getValueAsJson(0, 0, map));
  // A scalar of the wrong length.
  qzpgtest::MakeResult(result, 23, true, "\0\0\7", 3);
  EXPECT_EQ(result.getValueAsInt32(0, 0), 0);
}

} // namespace
