/*
 * Checks the translation between enumeration values and their names, driven by the text of an enum
 * declaration. The parser turns that text into a map from value to names, and a helper built on
 * such a map converts a number to text or text to a number. Input that does not resolve gives an
 * invalid helper whose string is an error message.
 */
#include <qzSystem/qzEnumHelperInterface.h>

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

using qz::EnumHelperInterface;
using Map = EnumHelperInterface::tEnumToStringMap;
using Names = std::list<std::string>;

// What a class of the system derives for its own enumeration.
class SampleHelper : public EnumHelperInterface {
public:
  SampleHelper(const std::string& text, const Map& map)
      : EnumHelperInterface(text, map, "Sample") {}
  SampleHelper(int value, const Map& map) : EnumHelperInterface(value, map, "Sample") {}
};

Map parse(const std::string& text) {
  Map map;
  EnumHelperInterface::__GetEnumToStringMap(map, text);
  return map;
}

// A is 0, B is 4, C counts on to 5, and D is 0 | 4 = 4, so the value 4 carries two names.
const Map kSample = parse("A, B = 4, C, D = A | B");

TEST(EnumHelper, ParsesDeclarationText) {
  EXPECT_EQ(kSample, (Map{{0, {"A"}}, {4, {"B", "D"}}, {5, {"C"}}}));
  EXPECT_EQ(parse("HNRP_Default = 0, HNRP_Whatever, HNRP_PreferIpv6, HNRP_PreferIpv4"),
            (Map{{0, {"HNRP_Default"}},
                 {1, {"HNRP_Whatever"}},
                 {2, {"HNRP_PreferIpv6"}},
                 {3, {"HNRP_PreferIpv4"}}}));
  // Octal 010 | 1 is 8 | 1 = 9, the empty piece between the commas is skipped, and V follows -2 as
  // -1.
  EXPECT_EQ(parse(" X = 0x10 , Y , Z = 010|1 ,, W = -2, V"),
            (Map{{-2, {"W"}}, {-1, {"V"}}, {9, {"Z"}}, {16, {"X"}}, {17, {"Y"}}}));

  // The valid A in front must vanish too: one bad piece empties the whole result.
  for (const char* broken : {"A, B = X", "A, =", "A = 1 = 2", "A, B = A | Q | 1"})
    EXPECT_TRUE(parse(broken).empty()) << broken;

  Map kept{{7, {"Old"}}};
  EnumHelperInterface::__GetEnumToStringMap(kept, "New = 8");
  EXPECT_EQ(kept, (Map{{7, {"Old"}}, {8, {"New"}}}));
  EnumHelperInterface::__GetEnumToStringMap(kept, "Bad = Nope");
  EXPECT_TRUE(kept.empty()); // a failed parse clears what was there too
}

TEST(EnumHelper, ValueToText) {
  const Map bits{{1, {"X"}}, {2, {"Y"}}};
  struct Case {
    const Map* map;
    int value;
    bool valid;
    std::string text;
  };
  // A value in the map gives its own names, so 5 is "C"; otherwise it is put together from bits, 3
  // = 1 | 2.
  const Case cases[] = {
      {&kSample, 5, true, "C"},
      {&kSample, 4, true, "B | D"},
      {&kSample, 0, true, "A"},
      {&bits, 3, true, "X | Y"},
      {&bits, 4, false, "Unknown enum value (4) of Sample"},
      {&bits, 0, true, ""},
  };
  for (const Case& c : cases) {
    const SampleHelper helper(c.value, *c.map);
    EXPECT_EQ(helper.isValid(), c.valid) << c.value;
    EXPECT_EQ(helper.getStringVal(), c.text) << c.value;
  }
  EXPECT_EQ(std::string(SampleHelper(4, kSample)), "B | D (4)");
}

TEST(EnumHelper, TextToValue) {
  struct Case {
    std::string text;
    bool valid;
    int value;
  };
  // Pieces are combined with OR: "B|C" is 4 | 5 = 5.
  const Case cases[] = {
      {"C", true, 5},   {"", true, 0},     {"D", true, 4},      {"A|B", true, 4},
      {"B|C", true, 5}, {"Z", false, 0},   {"B | D", false, 0}, // pieces are not trimmed
      {"c", false, 0},  {"B|Z", false, 0},
  };
  for (const Case& c : cases) {
    const SampleHelper helper(c.text, kSample);
    EXPECT_EQ(helper.isValid(), c.valid) << c.text;
    EXPECT_EQ(helper.getValue(), c.value) << c.text;
    // Valid text comes back as given: "D" stays "D", not "B | D".
    EXPECT_EQ(helper.getStringVal(),
              c.valid ? c.text : "Unknown enum value (" + c.text + ") of Sample");
  }
}

} // namespace
