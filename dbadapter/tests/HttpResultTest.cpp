// The result table of SQL over HTTP, read through kvGenericResult from
// replies built byte by byte.

#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "kvHttpResultAccess.h"
#include "HttpReply.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kv::kvimpl::kvGenericResult;
using kv::kvimpl::kvHttpResultAccess;
using namespace qz::pg;
using adaptertest::Reply;

// The members are initialised in the order declared, so http exists before result binds to it. The
// result reads through that object: clearing http or parsing it again later changes what result
// answers.
struct Parsed {
  kvHttpResultAccess::Pointer http = kvHttpResultAccess::Make();
  kvGenericResult result{*http};
  bool ok;
  explicit Parsed(const std::vector<char>& body) {
    // The body goes into the reader's own buffer first, and processResult then works on that
    // buffer.
    http->editRawResult() = body;
    ok = http->processResult();
  }
};

// Columns of every value type, in one row and then in a row of NULLs.
const std::vector<PgType> kTypes = {PG_BOOL,         PG_INT2,       PG_INT4,        PG_INT8,
                                    PG_FLOAT4,       PG_FLOAT8,     PG_TEXT,        PG_BYTEA,
                                    PG_INT2_ARRAY,   PG_INT4_ARRAY, PG_INT8_ARRAY,  PG_FLOAT4_ARRAY,
                                    PG_FLOAT8_ARRAY, PG_TEXT_ARRAY, PG_BYTEA_ARRAY, PG_BOOL_ARRAY,
                                    PG_TEXT,         PG_OID,        PG_INT4};

// Row 0 holds a value for each column that carries bytes, in the order of kTypes; row 1 is a
// bitmap and nothing else. Changing kTypes means changing the values and both bitmaps here as
// well.
Reply EveryType() {
  Reply reply;
  reply.header(2, kTypes).i32(0); // 19 columns: one bitmap word
  reply.put(std::uint8_t(2))
      .put(std::int16_t(-2))
      .put(std::int32_t(-70000))
      .put(std::int64_t(1) << 40);
  // The explicit length 2 is needed because the bytes begin with a zero, where a plain C string
  // would end.
  reply.put(1.5f).put(-2.25).text("caf\xc3\xa9").text(std::string("\0\xff", 2));
  reply.array<std::int16_t>({-1, 2}).array<std::int32_t>({3}).array<std::int64_t>(
      {-(std::int64_t(1) << 33)});
  reply.array<float>({0.5f, 4.0f})
      .array<double>({})
      .texts({"a", "", "bc"})
      .texts({std::string("\0", 1)});
  // The text is for column 16 and the -1 for column 18. The PG_OID column between them takes no
  // bytes, so the reader must step over it without moving forward.
  reply.array<std::uint8_t>({1, 0, 1}).text(R"({"k":[1,2]})").i32(-1);
  // 0x7ffff has its 19 low bits set, one for each column.
  reply.i32(0x7ffff); // every column of row 1 NULL
  return reply;
}

// Starts with one element in the vector: an empty result then proves that the getter cleared it,
// and not that it was never touched.
template <class T, class Getter>
std::vector<T> Array(const kvGenericResult& result, int row, int column, Getter getter, bool& ok) {
  std::vector<T> values{T{}};
  ok = (result.*getter)(row, column, values);
  return values;
}

TEST(HttpResult, ReadsEveryTypeAndNullThroughTheGenericResult) {
  Parsed parsed(EveryType().bytes);
  // Stops here on a refused body, as the checks after it would only repeat the failure.
  ASSERT_TRUE(parsed.ok);
  const kvGenericResult& r = parsed.result;
  EXPECT_TRUE(r.isValid());
  EXPECT_EQ(r.getRowCount(), 2);
  EXPECT_EQ(r.getColumnCount(), int(kTypes.size()));
  for (int j = 0; j < int(kTypes.size()); ++j) EXPECT_EQ(r.getColumnType(j), kTypes[j]);
  EXPECT_EQ(r.getColumnType(int(kTypes.size())), PG_UNKNOWN);
  EXPECT_EQ(r.getColumnType(-1), PG_UNKNOWN);

  EXPECT_TRUE(r.getValueAsBool(0, 0));
  EXPECT_EQ(r.getValueAsInt16(0, 1), -2);
  EXPECT_EQ(r.getValueAsInt32(0, 2), -70000);
  EXPECT_EQ(r.getValueAsInt64(0, 3), std::int64_t(1) << 40);
  EXPECT_EQ(r.getValueAsFloat(0, 4), 1.5f);
  EXPECT_EQ(r.getValueAsDouble(0, 5), -2.25);
  EXPECT_EQ(r.getValueAsText(0, 6), "caf\xc3\xa9");
  // An int4 of -1 read as an unsigned oid: the same 32 bits, 0xffffffff.
  EXPECT_EQ(r.getValueAsOid(0, 18), 0xffffffffu);
  // The form that returns a string gives nothing for this text column, while the form that fills a
  // map, further down, parses the same cell.
  EXPECT_EQ(r.getValueAsJson(0, 16), "");
  std::vector<char> bytes;
  ASSERT_TRUE(r.getValueAsBytea(0, 7, bytes));
  EXPECT_EQ(bytes, std::vector<char>({'\0', '\xff'}));
  int length = 0;
  // Returns a pointer and sets the length separately. The content begins with a zero byte, so it
  // has to be compared by length and not as a C string.
  const char* inside = r.getValueAsByteaConstRef(0, 7, length);
  ASSERT_EQ(length, 2);
  EXPECT_EQ(std::memcmp(inside, "\0\xff", 2), 0);
  qz::qzVariant::qzVariantMapImpl map;
  EXPECT_TRUE(r.getValueAsJson(0, 16, map));
  EXPECT_EQ(map.size(), 1u);
  qz::qzVariant::qzVariantListImpl list;
  EXPECT_FALSE(r.getValueAsJson(0, 16, list)) << "an object is no list";

  bool ok = false;
  EXPECT_EQ(Array<std::int16_t>(r, 0, 8, &kvGenericResult::getValueAsInt16Array, ok),
            std::vector<std::int16_t>({-1, 2}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Array<std::int32_t>(r, 0, 9, &kvGenericResult::getValueAsInt32Array, ok),
            std::vector<std::int32_t>{3});
  EXPECT_EQ(Array<std::int64_t>(r, 0, 10, &kvGenericResult::getValueAsInt64Array, ok),
            std::vector<std::int64_t>{-(std::int64_t(1) << 33)});
  EXPECT_EQ(Array<float>(r, 0, 11, &kvGenericResult::getValueAsFloatArray, ok),
            std::vector<float>({0.5f, 4.0f}));
  // An empty array is a value: the vector is emptied and the getter still reports success.
  EXPECT_TRUE(Array<double>(r, 0, 12, &kvGenericResult::getValueAsDoubleArray, ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_EQ(Array<std::string>(r, 0, 13, &kvGenericResult::getValueAsTextArray, ok),
            std::vector<std::string>({"a", "", "bc"}));
  EXPECT_EQ(Array<std::vector<char>>(r, 0, 14, &kvGenericResult::getValueAsByteaArray, ok),
            std::vector<std::vector<char>>{{'\0'}});
  EXPECT_EQ(Array<std::uint8_t>(r, 0, 15, &kvGenericResult::getValueAsBoolArray, ok),
            std::vector<std::uint8_t>({1, 0, 1}));
  EXPECT_TRUE(ok);

  // Row 1: all NULL. Scalars answer their zero, arrays true and empty,
  // bytea and JSON false with the target untouched.
  for (int j = 0; j < int(kTypes.size()); ++j) EXPECT_TRUE(r.isValueNull(1, j)) << j;
  EXPECT_FALSE(r.isValueNull(0, 0));
  EXPECT_FALSE(r.getValueAsBool(1, 0));
  EXPECT_EQ(r.getValueAsInt64(1, 3), 0);
  EXPECT_EQ(r.getValueAsText(1, 6), "");
  std::vector<char> untouched{'x'};
  EXPECT_FALSE(r.getValueAsBytea(1, 7, untouched));
  EXPECT_EQ(untouched, std::vector<char>{'x'});
  EXPECT_FALSE(r.getValueAsJson(1, 16, map));
  // Still the one entry read from row 0, which shows that a NULL leaves the map alone.
  EXPECT_EQ(map.size(), 1u);
  // The pointer for a NULL is an empty string and not null, or building the std::string would be
  // undefined. The length of -1 sets it apart from an empty value.
  EXPECT_EQ(std::string(r.getValueAsByteaConstRef(1, 7, length)), "");
  EXPECT_EQ(length, -1);
  EXPECT_TRUE(Array<std::int32_t>(r, 1, 9, &kvGenericResult::getValueAsInt32Array, ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Array<std::string>(r, 1, 13, &kvGenericResult::getValueAsTextArray, ok).empty());
  EXPECT_TRUE(ok);
}

TEST(HttpResult, CellsOutOfRangeAnswerNoValue) {
  Parsed parsed(EveryType().bytes);
  const kvGenericResult& r = parsed.result;
  struct Cell {
    int row, column;
  };
  // Covers one step past each edge. In the last cell, row times column is 2^60, which would
  // overflow an int if a cell index were computed that way.
  for (Cell c : {Cell{-1, 2}, Cell{2, 2}, Cell{0, -1}, Cell{0, 19}, Cell{1 << 30, 1 << 30}}) {
    // A cell outside the table is not NULL. The array getters make the difference visible: they
    // return false here and true for a NULL, with an empty vector both times.
    EXPECT_FALSE(r.isValueNull(c.row, c.column));
    EXPECT_EQ(r.getValueAsInt32(c.row, c.column), 0);
    EXPECT_EQ(r.getValueAsText(c.row, c.column), "");
    int length = 0;
    r.getValueAsByteaConstRef(c.row, c.column, length);
    EXPECT_EQ(length, -1);
    bool ok = true;
    EXPECT_TRUE(Array<std::int32_t>(r, c.row, c.column, &kvGenericResult::getValueAsInt32Array, ok)
                    .empty());
    EXPECT_FALSE(ok);
  }
}

// The bitmap has floor(c / 32) + 1 words: one for 31 columns, two for 32.
TEST(HttpResult, NullBitmapsAcrossWordBoundaries) {
  for (int columns : {31, 32, 33}) {
    SCOPED_TRACE(columns);
    const std::vector<PgType> types(std::size_t(columns), PG_INT4);
    Reply reply;
    reply.header(2, types);
    // With 32 columns there is a second word although the first could hold all bits. This differs
    // from the rounding that HttpQuery uses for its own bitmap.
    const int words = columns / 32 + 1;
    // The pattern shifts by one column per row, so mixing up the rows shows. Column 31, the
    // highest bit of the first word, is NULL in both rows.
    auto isNull = [](int row, int j) { return (j + row) % 3 == 0 || j == 31; };
    for (int row = 0; row < 2; ++row) {
      std::vector<std::uint32_t> bitmap(std::size_t(words), 0);
      for (int j = 0; j < columns; ++j)
        if (isNull(row, j)) bitmap[std::size_t(j / 32)] |= 1u << (j % 32);
      for (std::uint32_t word : bitmap) reply.put(word);
      // The value names its cell: row 1, column 4 holds 104. A reader that miscounts the NULLs
      // before it gets a neighbour's number.
      for (int j = 0; j < columns; ++j)
        if (!isNull(row, j)) reply.i32(100 * row + j);
    }
    Parsed parsed(reply.bytes);
    ASSERT_TRUE(parsed.ok);
    for (int row = 0; row < 2; ++row)
      for (int j = 0; j < columns; ++j) {
        EXPECT_EQ(parsed.result.isValueNull(row, j), isNull(row, j)) << row << ' ' << j;
        EXPECT_EQ(parsed.result.getValueAsInt32(row, j), isNull(row, j) ? 0 : 100 * row + j)
            << row << ' ' << j;
      }
  }
}

TEST(HttpResult, RefusesBodiesWithoutAHeader) {
  // Each body breaks one condition: enough bytes for the header, the right magic, counts that are
  // not negative, and a type code for each announced column. The huge count has one code behind
  // it, and four times that count no longer fits in 32 bits.
  const struct Case {
    const char* name;
    std::vector<char> body;
  } cases[] = {
      {"empty", {}},
      {"abc", {'a', 'b', 'c'}},
      {"magic only", Reply().put(0xDEADBEEFu).bytes},
      {"wrong magic", Reply().put(0xDEADBEEEu).i32(0).i32(0).bytes},
      {"negative rows", Reply().put(0xDEADBEEFu).i32(-1).i32(0).bytes},
      {"negative columns", Reply().put(0xDEADBEEFu).i32(0).i32(-1).bytes},
      {"types cut", Reply().put(0xDEADBEEFu).i32(0).i32(2).i32(PG_INT4).bytes},
      {"huge column count", Reply().put(0xDEADBEEFu).i32(1).i32(0x7fffffff).i32(PG_INT4).bytes},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.body);
    EXPECT_FALSE(parsed.ok) << c.name;
    EXPECT_FALSE(parsed.result.isValid()) << c.name;
    // A refused body shows no counts at all, not even those that could be read from it.
    EXPECT_EQ(parsed.result.getRowCount(), 0) << c.name;
    EXPECT_EQ(parsed.result.getColumnCount(), 0) << c.name;
  }
}

TEST(HttpResult, ZeroRowsAndRowCountsThatDisagreeWithTheBody) {
  Parsed empty(Reply().header(0, {PG_INT4, PG_TEXT}).bytes);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.result.isValid());
  EXPECT_EQ(empty.result.getRowCount(), 0);
  // The column types are known even though there is no row to read.
  EXPECT_EQ(empty.result.getColumnType(1), PG_TEXT);

  // Declares three rows, holds one: the missing cells are neither NULL nor
  // values. A row count of 2^31 - 1 allocates nothing the body lacks.
  for (std::int32_t declared : {3, 0x7fffffff}) {
    Parsed more(Reply().header(declared, {PG_INT4}).i32(0).i32(7).bytes);
    ASSERT_TRUE(more.ok);
    // getRowCount repeats what the server announced. A loop that should stop at the rows really
    // present has to use getHeldRowCount.
    EXPECT_EQ(more.result.getRowCount(), declared);
    EXPECT_EQ(more.result.getValueAsInt32(0, 0), 7);
    EXPECT_FALSE(more.result.isValueNull(1, 0));
    EXPECT_EQ(more.result.getValueAsInt32(declared - 1, 0), 0);
  }

  // Holds more rows than it declares: the extra ones are not read.
  Parsed fewer(Reply().header(1, {PG_INT4}).i32(0).i32(7).i32(0).i32(8).bytes);
  EXPECT_EQ(fewer.result.getRowCount(), 1);
  // The 8 is in the body, but it lies behind the announced count and so counts as out of range.
  EXPECT_EQ(fewer.result.getValueAsInt32(1, 0), 0);

  // Many columns, no rows there.
  Parsed wide(Reply().header(0x7fffffff, std::vector<PgType>(100000, PG_TEXT)).bytes);
  // No bitmap follows the 100,000 type codes, so the last column of any row must be answered
  // without a position in the body.
  EXPECT_TRUE(wide.ok);
  EXPECT_EQ(wide.result.getValueAsText(5, 99999), "");
}

// The rows there are to read: those whose null bitmap the body reaches,
// never more than announced, also without columns (each row still carries
// its bitmap word).
TEST(HttpResult, HeldRowsAreTheRowsTheBodyReaches) {
  // A row counts as soon as its bitmap is there, even if its values are cut: the third case holds
  // two rows although the second lacks its text.
  const struct Case {
    const char* name;
    Reply body;
    int held;
  } cases[] = {
      {"announces three, holds one", Reply().header(3, {PG_INT4}).i32(0).i32(7), 1},
      {"holds two, announces one", Reply().header(1, {PG_INT4}).i32(0).i32(7).i32(0).i32(8), 1},
      {"second row cut after its bitmap", Reply().header(2, {PG_INT4, PG_TEXT}).i32(0).i32(7).text("a").i32(0).i32(8),
       2},
      {"no columns, no row there", Reply().header(0x7fffffff, {}), 0},
      {"no columns, two bitmaps", Reply().header(0x7fffffff, {}).i32(0).i32(0), 2},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.body.bytes);
    ASSERT_TRUE(parsed.ok) << c.name;
    EXPECT_EQ(parsed.result.getHeldRowCount(), c.held) << c.name;
  }
  Parsed cleared(Reply().header(1, {PG_INT4}).i32(0).i32(7).bytes);
  // Cleared through http, then read through result, which sees the change because it refers to the
  // same object.
  cleared.http->clearResult();
  EXPECT_EQ(cleared.result.getHeldRowCount(), 0);
}

// Counts and lengths from the server that the body does not back.
TEST(HttpResult, ForgedLengthsAndCountsGiveNoValue) {
  // Each value puts a false count or length in front of a few real bytes. A count of 0x7fffffff
  // times 8 bytes for int8 overflows 32 bits, so a bounds check done in int would pass it.
  const struct Case {
    const char* name;
    PgType type;
    Reply value;
  } cases[] = {
      {"text longer than the body", PG_TEXT, Reply().i32(1000).i32(0)},
      {"negative text length", PG_TEXT, Reply().i32(-5).i32(0)},
      {"huge int8 array", PG_INT8_ARRAY, Reply().i32(0x7fffffff).put(std::int64_t(1))},
      {"negative array count", PG_INT4_ARRAY, Reply().i32(-1).i32(0)},
      {"huge text array", PG_TEXT_ARRAY, Reply().i32(0x7fffffff).text("a")},
      {"text array element past the end", PG_TEXT_ARRAY, Reply().i32(2).text("a").i32(100)},
      {"text array negative element", PG_BYTEA_ARRAY, Reply().i32(1).i32(-2)},
  };
  for (const Case& c : cases) {
    Reply reply;
    // The bitmap says that the cell is present, so the refusal must come from the value's length
    // and not from a NULL.
    reply.header(1, {c.type}).i32(0);
    reply.bytes.insert(reply.bytes.end(), c.value.bytes.begin(), c.value.bytes.end());
    Parsed parsed(reply.bytes);
    ASSERT_TRUE(parsed.ok) << c.name;
    const kvGenericResult& r = parsed.result;
    // Unreadable is not the same as NULL: the bitmap still decides this answer.
    EXPECT_FALSE(r.isValueNull(0, 0)) << c.name;
    // The getter that matches the column's type.
    bool ok = true;
    if (c.type == PG_TEXT) {
      EXPECT_EQ(r.getValueAsText(0, 0), "") << c.name;
      std::vector<char> bytes{'x'};
      EXPECT_FALSE(r.getValueAsBytea(0, 0, bytes)) << c.name;
      EXPECT_EQ(bytes, std::vector<char>{'x'}) << c.name;
      // The text branch has no array getter to report failure, so the flag is set by hand for the
      // shared check below.
      ok = false;
    } else if (c.type == PG_INT8_ARRAY) {
      EXPECT_TRUE(Array<std::int64_t>(r, 0, 0, &kvGenericResult::getValueAsInt64Array, ok).empty());
    } else if (c.type == PG_INT4_ARRAY) {
      EXPECT_TRUE(Array<std::int32_t>(r, 0, 0, &kvGenericResult::getValueAsInt32Array, ok).empty());
    } else if (c.type == PG_TEXT_ARRAY) {
      EXPECT_TRUE(Array<std::string>(r, 0, 0, &kvGenericResult::getValueAsTextArray, ok).empty());
    } else {
      EXPECT_TRUE(
          Array<std::vector<char>>(r, 0, 0, &kvGenericResult::getValueAsByteaArray, ok).empty());
    }
    EXPECT_FALSE(ok) << c.name;
  }
}

// Every prefix of a valid reply parses without reading past its end (the
// sanitizer presets check that), and each cell gives either its full value
// or no value at all.
TEST(HttpResult, ReplyCutAtEveryByte) {
  const std::vector<char> full = EveryType().bytes;
  Parsed whole(full);
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(size);
    Parsed cut(std::vector<char>(full.begin(), full.begin() + std::ptrdiff_t(size)));
    // Twelve bytes for magic and counts and 4 for each of the 19 types: 88. From that size on the
    // body is accepted, however little of the rows is left.
    const std::size_t header = 12 + 4 * kTypes.size();
    ASSERT_EQ(cut.ok, size >= header);
    if (!cut.ok) continue;
    for (int row = 0; row < 2; ++row)
      for (int j = 0; j < int(kTypes.size()); ++j) {
        const kvGenericResult& a = cut.result;
        const kvGenericResult& b = whole.result;
        // Holds in one direction only. A cut may lose a NULL, because the row's bitmap is gone,
        // but it must not make one out of a value.
        if (a.isValueNull(row, j)) {
          EXPECT_TRUE(b.isValueNull(row, j));
        }
        // The getters are called on all columns, including those of another type, so each reading
        // path meets each cut. What a mismatch returns is not fixed here, only that the cut reply
        // does not differ from the whole one.
        const std::string text = a.getValueAsText(row, j);
        EXPECT_TRUE(text.empty() || text == b.getValueAsText(row, j));
        const std::int64_t value = a.getValueAsInt64(row, j);
        EXPECT_TRUE(value == 0 || value == b.getValueAsInt64(row, j));
        bool okCut = false, okWhole = false;
        const auto texts =
            Array<std::string>(a, row, j, &kvGenericResult::getValueAsTextArray, okCut);
        // A failed read needs no comparison; a successful one has to give the complete array, not
        // the elements in front of the cut.
        if (okCut) {
          EXPECT_EQ(texts,
                    Array<std::string>(b, row, j, &kvGenericResult::getValueAsTextArray, okWhole));
        }
        const auto numbers =
            Array<std::int16_t>(a, row, j, &kvGenericResult::getValueAsInt16Array, okCut);
        if (okCut) {
          EXPECT_EQ(numbers, Array<std::int16_t>(b, row, j, &kvGenericResult::getValueAsInt16Array,
                                                 okWhole));
        }
      }
  }
}

TEST(HttpResult, ClearedResultIsReusedForTheNextReply) {
  auto http = kvHttpResultAccess::Make();
  http->editRawResult() = EveryType().bytes;
  ASSERT_TRUE(http->processResult());
  http->clearResult();
  EXPECT_FALSE(http->isValid());
  // Clearing empties the raw buffer too, so the next body starts from nothing.
  EXPECT_TRUE(http->editRawResult().empty());
  EXPECT_EQ(http->getRowCount(), 0);
  EXPECT_EQ(http->getColumnType(0), PG_UNKNOWN);
  EXPECT_EQ(http->getValueAsInt32(0, 2), 0);
  // One column instead of 19: had the old types or offsets survived, this value would be looked
  // for in the wrong place.
  http->editRawResult() = Reply().header(1, {PG_INT4}).i32(0).i32(7).bytes;
  ASSERT_TRUE(http->processResult());
  kvGenericResult r(*http);
  EXPECT_EQ(r.getValueAsInt32(0, 0), 7);
  EXPECT_EQ(r.getColumnCount(), 1);
  // A second parse of a refused body leaves no table of the first behind.
  http->editRawResult() = {'a', 'b', 'c'};
  EXPECT_FALSE(http->processResult());
  // r was made before this parse and is bound to the same object, so it now answers as an empty,
  // invalid result and no longer gives the 7.
  EXPECT_EQ(r.getValueAsInt32(0, 0), 0);
  EXPECT_FALSE(r.isValid());
}

// The offset table is never larger than the body: a row takes at least its
// bitmap word, and cells are found from their row (one offset per cell made
// a reply of NULL rows 31 times its size). Rows read in any order answer
// alike.
TEST(HttpResult, TheOffsetTableStaysWithinTheBody) {
  // With 31 columns the bitmap is a single word, which makes a NULL row 4 bytes long, the shortest
  // that a row can be.
  const std::vector<PgType> types(31, PG_INT4);
  struct Case {
    const char* name;
    Reply body;
  };
  Case cases[] = {{"NULL rows", Reply().header(20000, types)},
                  {"NULL rows, a forged count", Reply().header(0x7fffffff, types)},
                  {"NULL rows and one of values", Reply().header(20001, types)}};
  // 0x7fffffff marks all 31 columns NULL. The three bodies get the same 20000 rows and differ in
  // the announced count and in the row added below.
  for (int row = 0; row < 20000; ++row)
    for (Case& c : cases) c.body.i32(0x7fffffff);
  // Row 20000 has an empty bitmap and the values 0 to 30, each equal to its column.
  cases[2].body.i32(0);
  for (int j = 0; j < 31; ++j) cases[2].body.i32(j);
  for (const Case& c : cases) {
    Parsed parsed(c.body.bytes);
    ASSERT_TRUE(parsed.ok) << c.name;
    // One offset per cell would mean 620,000 entries for a body of about 80,000 bytes.
    EXPECT_LE(kvHttpResultAccess::OffsetTableBytes(*parsed.http), c.body.bytes.size()) << c.name;
    const kvGenericResult& r = parsed.result;
    ASSERT_GE(r.getHeldRowCount(), 20000) << c.name;
    // Goes from the last row back to the first and ends on the last again, so an answer cannot
    // depend on the rows before it having been read.
    for (int row : {19999, 0, 7, 19999})
      for (int j : {30, 0, 15}) EXPECT_TRUE(r.isValueNull(row, j)) << c.name;
  }
  Parsed mixed(cases[2].body.bytes);
  // Alternates between the row of values and a NULL row, with the columns running backwards, so a
  // position remembered from the previous cell would give a wrong number.
  for (int row : {20000, 3, 20000}) {
    for (int j = 30; j >= 0; --j) {
      EXPECT_EQ(mixed.result.isValueNull(row, j), row != 20000);
      EXPECT_EQ(mixed.result.getValueAsInt32(row, j), row == 20000 ? j : 0);
    }
  }
  // This row is one past the end, so it is out of range and not NULL.
  EXPECT_FALSE(mixed.result.isValueNull(20001, 0));
}

} // namespace
