// The parser and the block allocator are private to the two libraries; the
// tests reach them through the core they are built from.
#include "JsonParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace qz::json;

namespace {

// Keeps everything a parsed tree depends on together: strings are decoded inside buffer and nodes
// come from allocator, so root is usable only while this object lives. An end of -1 means the
// parser reported no position.
struct Parsed {
  std::string buffer; // the text, decoded in place
  JsonBlockAllocator allocator;
  JsonValue root;
  JsonParseError error = PARSE_OK;
  std::ptrdiff_t end = -1;

  explicit Parsed(const std::string& text) : buffer(text) {
    char* endPosition = nullptr;
    error = ParseJsonText(buffer.data(), &endPosition, root, allocator);
    if (endPosition) end = endPosition - buffer.data();
  }
};

// Follows the next links from the first node. An empty array or object has a null payload and
// gives an empty vector. The tag is not checked, so pass only arrays and objects.
std::vector<const JsonNode*> nodesOf(const JsonValue& value) {
  std::vector<const JsonNode*> nodes;
  for (const JsonNode* n = value.getPointer<const JsonNode>(); n; n = n->next) nodes.push_back(n);
  return nodes;
}

// Calls the number reader directly, which accepts forms that a whole document may not start with,
// such as ".5". The stop position is dropped; only the value counts.
double numberOf(const char* text) {
  std::string buffer = text;
  const char* end;
  return ParseJsonNumber(buffer.c_str(), &end);
}

} // namespace

TEST(JsonParser, CodesAndEndPositions) {
  // Separators are lenient: a missing or trailing comma, a missing colon and a key without a value
  // all parse. A doubled comma, a leading one or a colon in an array do not. A bad character is
  // reported at its own offset, as in "[1.2.3]", where 4 is the second dot, but a bad literal is
  // reported at its start. In "{[]}" the inner array is completed before it proves to be no key,
  // hence 2 and not 1. A text cut inside a container reports the start of its last token.
  struct Case {
    std::string text;
    JsonParseError error;
    std::ptrdiff_t end;
  } cases[] = {
      {"", PARSE_UNEXPECTED_END, -1},
      {"  \t\n ", PARSE_UNEXPECTED_END, -1},
      {"[1 2]", PARSE_OK, 5},
      {"[1,]", PARSE_OK, 4},
      {"{\"a\" 1}", PARSE_OK, 7},
      {"{\"a\"}", PARSE_OK, 5},
      {"[,1]", PARSE_UNEXPECTED_CHARACTER, 1},
      {"{\"a\":1:2}", PARSE_UNEXPECTED_CHARACTER, 6},
      {"{\"a\",1}", PARSE_UNEXPECTED_CHARACTER, 4},
      {"[1,,2]", PARSE_UNEXPECTED_CHARACTER, 3},
      {"[1:2]", PARSE_UNEXPECTED_CHARACTER, 2},
      {"{1:2}", PARSE_KEY_NOT_STRING, 1},
      {"{[]}", PARSE_KEY_NOT_STRING, 2},
      {"]", PARSE_UNBALANCED_CLOSE, 0},
      {"[}", PARSE_MISMATCHED_CLOSE, 1},
      {"{]", PARSE_MISMATCHED_CLOSE, 1},
      {"{} trailing text", PARSE_OK, 2},
      {"-x", PARSE_BAD_NUMBER, 1},
      {"12a", PARSE_BAD_NUMBER, 2},
      {"[1.2.3]", PARSE_BAD_NUMBER, 4},
      {"\"\\q\"", PARSE_BAD_STRING, 2},
      {"\"\\u12G4\"", PARSE_BAD_STRING, 5},
      {"\"ab\"x", PARSE_BAD_STRING, 4},
      {"\"ab\\", PARSE_BAD_STRING, 4},
      {"tru", PARSE_BAD_LITERAL, 0},
      {"nul", PARSE_BAD_LITERAL, 0},
      {"nullx", PARSE_BAD_LITERAL, 0},
      {"[true,falsey]", PARSE_BAD_LITERAL, 6},
      {"\xEF\xBB\xBF{}", PARSE_UNEXPECTED_CHARACTER, 0},
      {"+1", PARSE_UNEXPECTED_CHARACTER, 0},
      {".5", PARSE_UNEXPECTED_CHARACTER, 0},
      {"[1", PARSE_UNEXPECTED_END, 1},
      {"{\"a\":", PARSE_UNEXPECTED_END, 4},
      {"[\"open", PARSE_UNEXPECTED_END, 1},
      {"\"open", PARSE_OK, 5}, // a cut string is a whole document
      {"3 4", PARSE_OK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p(c.text);
    EXPECT_EQ(p.error, c.error);
    // A negative end in the table means that the position is not checked.
    if (c.end >= 0) {
      EXPECT_EQ(p.end, c.end);
    }
  }
}

TEST(JsonParser, FailureLeavesTheRootAsTheCallerSetIt) {
  std::string text = "[1,2";
  JsonBlockAllocator allocator;
  JsonValue root(42.0);
  // Two elements had been read before the text ran out, yet root keeps its value. The end pointer
  // is optional and may be null.
  EXPECT_EQ(ParseJsonText(text.data(), nullptr, root, allocator), PARSE_UNEXPECTED_END);
  EXPECT_EQ(root.getNumber(), 42.0);
}

TEST(JsonParser, NestingStopsAt32Levels) {
  // The limit is inclusive: 32 open brackets pass, and the 33rd, at offset 32, is refused.
  Parsed ok(std::string(32, '[') + std::string(32, ']'));
  EXPECT_EQ(ok.error, PARSE_OK);
  Parsed deep(std::string(33, '[') + std::string(33, ']'));
  EXPECT_EQ(deep.error, PARSE_TOO_DEEP);
  EXPECT_EQ(deep.end, 32);
  // Deep input of any length costs no stack: it fails at level 33.
  Parsed huge(std::string(1 << 20, '['));
  EXPECT_EQ(huge.error, PARSE_TOO_DEEP);
}

TEST(JsonParser, TreeKeepsDocumentOrderAndRepeatedKeys) {
  Parsed p(R"({"b":1,"a":[true,false,null,"x",{}],"b":2.5,"k"})");
  ASSERT_EQ(p.error, PARSE_OK);
  ASSERT_EQ(p.root.getTag(), VALUE_OBJECT);
  const auto members = nodesOf(p.root);
  // Both "b" members survive: the parser does not look for repeated keys, and it is the converters
  // that reject them.
  ASSERT_EQ(members.size(), 3u); // the key without a value is dropped
  EXPECT_STREQ(members[0]->key, "b");
  EXPECT_EQ(members[0]->value.getNumber(), 1.0);
  EXPECT_STREQ(members[1]->key, "a");
  EXPECT_STREQ(members[2]->key, "b");
  EXPECT_EQ(members[2]->value.getNumber(), 2.5);
  const auto elements = nodesOf(members[1]->value);
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements[0]->value.getTag(), VALUE_BOOL);
  EXPECT_TRUE(elements[0]->value.getBool());
  EXPECT_FALSE(elements[1]->value.getBool());
  EXPECT_EQ(elements[2]->value.getTag(), VALUE_NULL);
  EXPECT_STREQ(elements[3]->value.getString(), "x");
  EXPECT_EQ(elements[4]->value.getTag(), VALUE_OBJECT);
  EXPECT_EQ(elements[4]->value.getPayload(), 0u);
  // The boxed words the tree is made of.
  EXPECT_EQ(elements[0]->value.word, 0x7FF9000000000001ull);
  // Each of these words has all exponent bits set and a nonzero mantissa, the pattern of a NaN, so
  // it cannot be taken for a finite number. The low bits carry the payload: 1 for true, 0 for null
  // and for an empty object.
  EXPECT_EQ(elements[2]->value.word, 0x7FFF800000000000ull);
  EXPECT_EQ(elements[4]->value.word, 0x7FFA000000000000ull);
}

TEST(JsonParser, StringsDecodeInPlace) {
  struct Case {
    const char* text;
    std::string decoded;
  } cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u20AC")", "\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"}, // a pair is one code point
      {R"("\uD83D")", "\xEF\xBF\xBD"},           // lone high surrogate
      {R"("\uDE00x")", "\xEF\xBF\xBDx"},         // lone low surrogate
      {R"("\uD83D\u0041")", "\xEF\xBF\xBD"
                            "A"}, // high followed by no low
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"\"raw \x01\xFF bytes\"", "raw \x01\xFF bytes"}, // copied unchecked
      {R"("a\u0000b")", "a"},                           // the zero ends the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p(c.text);
    ASSERT_EQ(p.error, PARSE_OK);
    ASSERT_EQ(p.root.getTag(), VALUE_STRING);
    EXPECT_EQ(std::string(p.root.getString()), c.decoded);
  }
}

TEST(JsonParser, NumbersReadToTheCorrectlyRoundedDouble) {
  // An exponent without digits is ignored, so "1e" and "1e+" are 1, and a bare "-" is negative
  // zero. 9007199254740993 lies halfway between two doubles and rounds to the even one, ending in
  // 992. An exponent of twenty nines exceeds 64 bits; it must saturate, since wrapping round could
  // turn a zero into infinity or the reverse.
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"-.5", -0.5},
      {"007", 7},
      {"1e", 1},
      {"1.", 1},
      {"1e+", 1},
      {"1.5E+2", 150},
      {"-", -0.0},
      {"-.", -0.0},
      {"0.1", 0.1},
      {"1e-5", 1e-5},
      {"1.0000000000000000818030539140313095458623138256371021270751953125e-05", 1e-5},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"0.000001e-400", 0.0},
      {"123456789e99999999999999999999", std::numeric_limits<double>::infinity()},
      {"1e-99999999999999999999", 0.0},
      {"0e99999999999", 0.0},
      {"9007199254740993", 9007199254740992.0},
      {"12345678901234567890", 12345678901234567890.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double read = numberOf(c.text);
    EXPECT_EQ(read, c.value);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(read), std::signbit(c.value));
  }
}

TEST(JsonParser, IntegersBeyondDoublePrecisionAreBoxedExactly) {
  struct Case {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {"9007199254740993", 9007199254740993},
      {"-9007199254740993", -9007199254740993},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The number is wrapped in an array so that nodesOf can reach it; v refers to a node owned by
    // p.
    Parsed p(std::string("[") + c.text + "]");
    ASSERT_EQ(p.error, PARSE_OK);
    const JsonValue& v = nodesOf(p.root).at(0)->value;
    ASSERT_EQ(v.getTag(), VALUE_INTEGER);
    // A full 64-bit integer does not fit beside a tag in one word, so the payload is a pointer to
    // it.
    EXPECT_EQ(*v.getPointer<const std::int64_t>(), c.value);
  }
  // Within 2^53, or beyond 64 bits, the number is a plain double.
  for (const char* text : {"[9007199254740992]", "[9223372036854775808]", "[1.0e3]"}) {
    // 9007199254740992 is 2^53, which a double holds exactly, and 9223372036854775808 is 2^63, one
    // past the int64 maximum.
    Parsed p(text);
    EXPECT_EQ(nodesOf(p.root).at(0)->value.getTag(), VALUE_NUMBER) << text;
  }
}

TEST(JsonParser, HugeExponentsAndMantissasEndInBoundedTime) {
  // Each text has about a million digits, in the exponent, after the point or in the mantissa.
  // Work that grew with the square of the length would overrun the limit below.
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& text :
       {"1e" + std::string(1 << 20, '9'), "0." + std::string(1 << 20, '0') + "1e400",
        std::string(1 << 20, '7'), "1e-" + std::string(1 << 20, '9')}) {
    Parsed p(text);
    EXPECT_EQ(p.error, PARSE_OK);
    EXPECT_EQ(p.root.getTag(), VALUE_NUMBER);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(JsonParser, TruncatedDocumentsFailCleanly) {
  const std::string document =
      R"({"name":"cube \u00e9\uD83D\uDE00","n":[1,-2.5e3,9007199254740993,true,false,null],)"
      R"("o":{"k":[{},[]],"s":"a\"b"}})";
  // The whole document must parse first, or the failures below would prove nothing about cutting.
  // Being an object, it lacks its closing brace in every shorter prefix; a top-level string would
  // not do, as a cut one still parses.
  ASSERT_EQ(Parsed(document).error, PARSE_OK);
  for (std::size_t length = 0; length < document.size(); ++length) {
    Parsed p(document.substr(0, length));
    EXPECT_NE(p.error, PARSE_OK) << length;
  }
}

TEST(JsonBlockAllocator, BlocksOf4096BytesAndLargeRequestsSecond) {
  JsonBlockAllocator allocator;
  char* a = static_cast<char*>(allocator.allocate(3)); // rounded to 8
  char* b = static_cast<char*>(allocator.allocate(8));
  EXPECT_EQ(b - a, 8);
  const JsonBlockAllocator::Block* current = allocator.getCurrentBlock();
  ASSERT_NE(current, nullptr);
  // The count includes the block's own 16-byte header, followed by two requests of 8 bytes each.
  EXPECT_EQ(current->used, 16u + 16u);

  void* large = allocator.allocate(5000);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(allocator.getCurrentBlock(), current); // the current block stays
  ASSERT_NE(current->next, nullptr);
  // A request too big for a block gets one of its own, 5000 + 16 bytes, linked behind the current
  // block so that the space left there stays in use.
  EXPECT_EQ(current->next->used, 5016u);
  char* c = static_cast<char*>(allocator.allocate(8));
  EXPECT_EQ(c - b, 8); // small requests still come from the current block

  // A block full to the byte makes the next request open a new block.
  allocator.allocate(4096 - current->used);
  // Three small requests had brought used to 16 + 24 = 40, so the last one took 4056 bytes and
  // filled the block exactly.
  EXPECT_EQ(current->used, 4096u);
  allocator.allocate(1);
  EXPECT_NE(allocator.getCurrentBlock(), current);
  // A new ordinary block goes to the front of the chain, unlike a large one, which goes second.
  EXPECT_EQ(allocator.getCurrentBlock()->next, current);
  allocator.releaseAll();
  EXPECT_EQ(allocator.getCurrentBlock(), nullptr);
}
