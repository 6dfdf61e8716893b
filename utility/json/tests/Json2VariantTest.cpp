/*
 * Drives Json2Variant in both directions between JSON text and qzVariant maps and lists, comparing
 * exact types, values and output text. Readers are fed through readMap and readList, which pass a
 * pointer and a length. Writers go to a string, to a byte container or to a FailingDevice that
 * runs out of room, while UserData supplies a value the writer refuses. Containers and strings are
 * often filled with an old entry before a call, so that a later emptiness check shows what the
 * call itself did to them.
 */
#include <JsonKit/Json2Variant.h>

#include <qzSystem/qzIoDeviceByteContainer.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

using qz::qzVariant;
using qz::json::Json2Variant;
using Map = qz::qzVariant::qzVariantMapImpl;
using List = qz::qzVariant::qzVariantListImpl;

namespace {

bool readMap(const std::string& text, Map& map) {
  return Json2Variant::Convert(text.data(), text.size(), map);
}
bool readList(const std::string& text, List& list) {
  return Json2Variant::Convert(text.data(), text.size(), list);
}

/// A device that takes a given number of bytes, then fails.
class FailingDevice : public qz::qzIoDevice {
public:
  explicit FailingDevice(std::uint64_t room) : mRoom(room) {}
  std::uint64_t readBytes(char*, std::uint64_t) override { return 0; }
  std::uint64_t writeBytes(const char*, std::uint64_t count) override {
    // A write that does not fit is refused whole and leaves mRoom as it was. A shorter write could
    // therefore still be taken later, but mFailed stays set, so hasError keeps reporting the
    // earlier failure.
    if (count > mRoom) {
      mFailed = true;
      return 0;
    }
    mRoom -= count;
    return count;
  }
  bool hasError() const override { return mFailed; }
  bool atEnd() const override { return true; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }

private:
  std::uint64_t mRoom;
  bool mFailed = false;
};

// A payload with no JSON form, which makes a write fail because of the value and not because of
// the device. It holds no state, so any two compare equal.
struct UserData : qzVariant::UserDataInterface {
  UserDataInterface* createCopy() const override { return new UserData(*this); }
  bool isEqualTo(const UserDataInterface*) const override { return true; }
};

} // namespace

TEST(Json2Variant, ReadsAndWritesBackInKeyOrder) {
  Map map;
  ASSERT_TRUE(readMap(R"({"b":1,"a":[true,null,"x",2.5]})", map));
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["b"].getType(), qzVariant::INTEGER);
  const List& a = map["a"].getList();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].getType(), qzVariant::BOOL);
  // JSON null becomes a variant of type UNKNOWN, which still takes its place in the list.
  EXPECT_EQ(a[1].getType(), qzVariant::UNKNOWN);
  EXPECT_EQ(a[2].getString(), "x");
  EXPECT_EQ(a[3].getType(), qzVariant::REAL);
  std::string text;
  ASSERT_TRUE(Json2Variant::Convert(map, text, false));
  // The input had "b" first: the map orders its members by key, while the list keeps document
  // order.
  EXPECT_EQ(text, R"({"a":[true,null,"x",2.5],"b":1})");
}

// The value decides the type, not the spelling: 3, 3.0 and 3e0 are all expected as integer 3, and
// -0.0 loses its sign as integer 0. 9007199254740993 is 2^53 + 1, which no double holds, so it
// must not pass through one. 12345678901234567890 is above the int64 maximum of
// 9223372036854775807 and falls back to a real, and 1e400 overflows to infinity.
TEST(Json2Variant, NumberTypes) {
  struct Case {
    const char* text;
    qzVariant expected;
  } cases[] = {
      {R"({"n":3})", qzVariant(3)},
      {R"({"n":3.0})", qzVariant(3)},
      {R"({"n":3e0})", qzVariant(3)},
      {R"({"n":-0.0})", qzVariant(0)},
      {R"({"n":1.5})", qzVariant(1.5)},
      {R"({"n":9007199254740993})", qzVariant(std::int64_t{9007199254740993})},
      {R"({"n":-9223372036854775808})", qzVariant(std::numeric_limits<std::int64_t>::min())},
      {R"({"n":12345678901234567890})", qzVariant(12345678901234567890.0)},
      {R"({"n":1e400})", qzVariant(std::numeric_limits<double>::infinity())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Map map;
    ASSERT_TRUE(readMap(c.text, map));
    EXPECT_EQ(map["n"], c.expected);
  }
}

// The rows cover a repeated key at the top and one level down, a top-level value of the wrong kind
// for the container, a cut document and a leading byte order mark.
TEST(Json2Variant, ReadFailuresLeaveTheContainerEmpty) {
  struct Case {
    const char* text;
    bool asMap;
  } cases[] = {
      {R"({"a":1,"a":2})", true}, {R"({"x":{"a":1,"a":2}})", true},
      {R"([1,2])", true},         {R"({})", false},
      {R"("text")", true},        {R"({"a":[1,)", true},
      {"\xEF\xBB\xBF{}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Map map;
    map["old"] = 1;
    List list;
    list.push_back(qzVariant(1));
    EXPECT_FALSE(c.asMap ? readMap(c.text, map) : readList(c.text, list));
    // Only the container handed to the reader is judged; the other one still holds its old entry.
    EXPECT_TRUE(map.empty() || !c.asMap);
    EXPECT_TRUE(list.empty() || c.asMap);
  }
  Map map;
  map["old"] = 1;
  // Text of length zero counts as success with an empty result, although ParseJsonText itself
  // reports PARSE_UNEXPECTED_END for an empty text.
  EXPECT_TRUE(Json2Variant::Convert("", 0, map));
  EXPECT_TRUE(map.empty());
  List list;
  EXPECT_TRUE(readList("[]", list));
  EXPECT_TRUE(readList("[[],{}]", list));
  EXPECT_EQ(list.size(), 2u);
}

TEST(Json2Variant, StringsEndAtAnEscapedZero) {
  Map map;
  ASSERT_TRUE(readMap(R"({"s":"a\u0000b"})", map));
  // The parser hands strings on as zero-terminated text, so the decoded zero cuts off the "b".
  EXPECT_EQ(map["s"].getString(), "a");
}

TEST(Json2Variant, SurrogatePairReadsAsOneCodePointAndWritesBack) {
  Map map;
  ASSERT_TRUE(readMap(R"({"e":"\uD83D\uDE00"})", map));
  // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8. The writer
  // copies those bytes raw, because only code points up to U+009F are escaped.
  EXPECT_EQ(map["e"].getString(), "\xF0\x9F\x98\x80");
  std::string text;
  ASSERT_TRUE(Json2Variant::Convert(map, text, false));
  EXPECT_EQ(text, "{\"e\":\"\xF0\x9F\x98\x80\"}");
}

TEST(Json2Variant, WriteFailures) {
  Map map;
  map["u"] = qzVariant(UserData());
  std::string text = "old";
  EXPECT_FALSE(Json2Variant::Convert(map, text, false));
  // A failed write to a string empties it, so neither the old content nor half a document is left.
  EXPECT_TRUE(text.empty());

  // A device that fails after begin makes the device form fail too.
  Map big;
  // Each value alone is 100 characters, so 64 bytes of room hold the opening brace but never the
  // first member.
  for (int i = 0; i < 100; ++i) big[std::to_string(i)] = std::string(100, 'x');
  FailingDevice device(64);
  EXPECT_FALSE(Json2Variant::Convert(big, &device, false));
  FailingDevice listDevice(64);
  List list;
  list.resize(100, qzVariant(std::string(100, 'y')));
  EXPECT_FALSE(Json2Variant::Convert(list, &listDevice, false));
  EXPECT_FALSE(Json2Variant::Convert(big, static_cast<qz::qzIoDevice*>(nullptr), false));
  FailingDevice full(0); // fails on the opening brace: begin reports it
  qz::json::JsonStreamer writer(&full, false);
  EXPECT_FALSE(writer.begin(qz::json::LEVEL_OBJECT));
  EXPECT_FALSE(writer.isStreamOk());

  std::string out;
  qz::qzIoDeviceByteContainer<std::string> good(out);
  // The same list failed on listDevice, so success here shows that the device caused that failure,
  // not the data.
  EXPECT_TRUE(Json2Variant::Convert(list, &good, false));
  // Each element takes 100 characters, two quotes and a comma, 103 in all. The last one has no
  // comma but there are two brackets, hence one more: 10301.
  EXPECT_EQ(out.size(), 1 + 100 * 103u);
}

TEST(Json2Variant, RandomDoublesAndIntegersRoundTripBitForBit) {
  // The fixed seed gives the same values on each run, so a failing index can be reproduced.
  std::mt19937_64 random(20261219);
  List list;
  list.push_back(qzVariant(std::int64_t{9007199254740993}));
  list.push_back(qzVariant(std::numeric_limits<std::int64_t>::min()));
  list.push_back(qzVariant(std::numeric_limits<std::int64_t>::max()));
  list.push_back(qzVariant(std::numeric_limits<double>::denorm_min()));
  list.push_back(qzVariant(std::numeric_limits<double>::max()));
  while (list.size() < 100000) {
    const std::uint64_t bits = random();
    // Even positions get integers and odd ones reals. A rejected real leaves the size unchanged,
    // so the next draw tries for a real again.
    if (list.size() % 2 == 0) {
      list.push_back(qzVariant(static_cast<std::int64_t>(bits)));
      continue;
    }
    // Reinterpreting random bits spreads the reals over all exponents, subnormals included; NaN
    // and infinity turn up too and are filtered out, as JSON has no number for them.
    const double real = std::bit_cast<double>(bits);
    // -0 reads back as INTEGER 0, as every integral number does.
    if (std::isfinite(real) && real != 0.0) list.push_back(qzVariant(real));
  }
  std::string text;
  ASSERT_TRUE(Json2Variant::Convert(list, text, false));
  List back;
  ASSERT_TRUE(readList(text, back));
  ASSERT_EQ(back.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const qzVariant& sent = list[i];
    const qzVariant& got = back[i];
    // The branch follows the type that was sent. A real such as 2^60 returns as INTEGER, so reals
    // are compared through toReal, whose bits must still match.
    if (sent.getType() == qzVariant::INTEGER) {
      ASSERT_EQ(got.getType(), qzVariant::INTEGER) << i;
      ASSERT_EQ(got.toInteger(), sent.toInteger()) << i;
    } else {
      // Integral reals come back as INTEGER of the same value.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got.toReal()),
                std::bit_cast<std::uint64_t>(sent.toReal()))
          << i << " " << sent.toReal();
    }
  }
}

TEST(Json2Variant, LoadFromFile) {
  qztest::ScopedTempDir dir;
  Map map;
  map["old"] = 1;
  // A path that cannot be read, missing or a directory, leaves the map untouched. Once a file has
  // been read, the map is cleared even when parsing fails, as the byte order mark case below
  // shows.
  EXPECT_FALSE(Json2Variant::LoadFromFile(dir.file("missing.json"), map));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_FALSE(Json2Variant::LoadFromFile(dir.path(), map));
  EXPECT_EQ(map.size(), 1u);

  qztest::writeFile(dir.file("empty.json"), "");
  EXPECT_TRUE(Json2Variant::LoadFromFile(dir.file("empty.json"), map));
  EXPECT_TRUE(map.empty());

  qztest::writeFile(dir.file("bom.json"), "\xEF\xBB\xBF{\"a\":1}");
  // The load of the empty file cleared the map, so it needs an old entry again for the next check
  // to mean anything.
  map["old"] = 1;
  EXPECT_FALSE(Json2Variant::LoadFromFile(dir.file("bom.json"), map));
  EXPECT_TRUE(map.empty());

  // The path holds a non-ASCII character, and the padding takes the file past 65536 bytes;
  // trailing blanks must not disturb the result.
  qztest::writeFile(dir.file("doc é.json"),
                    std::string(R"({"a":[1,2],"z":"\u00e9"})") + std::string(70000, ' '));
  ASSERT_TRUE(Json2Variant::LoadFromFile(dir.file("doc é.json"), map));
  EXPECT_EQ(map["a"].getList().size(), 2u);
  EXPECT_EQ(map["z"].getString(), "\xC3\xA9");
}

TEST(Json2Variant, StreamOperatorsWriteTheSmallLayout) {
  List list;
  list.push_back(qzVariant(1));
  list.push_back(qzVariant("a"));
  Map map;
  map["k"] = list;
  std::ostringstream stream;
  stream << list << ' ' << map;
  EXPECT_EQ(stream.str(), R"([1,"a"] {"k":[1,"a"]})");
}
