#include <qzSystem/qzVariant.h>

#include "LocaleGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using qz::qzVariant;
using Map = qzVariant::qzVariantMapImpl;
using List = qzVariant::qzVariantListImpl;
using Strings = std::vector<std::string>;

const double kNan = std::numeric_limits<double>::quiet_NaN();

qzVariant vec(std::initializer_list<double> values) {
  return qzVariant(std::data(values), values.size());
}

qzVariant stringList(Strings items) {
  qzVariant v(qzVariant::STRINGLIST);
  v.editStringList() = std::move(items);
  return v;
}

// A user payload that counts its live copies.
class Payload : public qzVariant::UserDataInterface {
public:
  explicit Payload(int value) : mValue(value) { ++sLive; }
  Payload(const Payload& other) : UserDataInterface(other), mValue(other.mValue) { ++sLive; }
  ~Payload() override { --sLive; }
  UserDataInterface* createCopy() const override { return new Payload(*this); }
  bool isEqualTo(const UserDataInterface* other) const override {
    const auto* payload = dynamic_cast<const Payload*>(other);
    return payload && payload->mValue == mValue;
  }
  int mValue;
  static inline int sLive = 0;
};

TEST(Variant, FitsInTwoWords) { EXPECT_EQ(sizeof(qzVariant), 16u); }

TEST(Variant, TypeDefaultsAndNames) {
  struct Case {
    qzVariant::Type type;
    qzVariant::Type made;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {qzVariant::UNKNOWN, qzVariant::UNKNOWN, "UNKNOWN", ""},
      {qzVariant::INTEGER, qzVariant::INTEGER, "INTEGER", "0"},
      {qzVariant::REAL, qzVariant::REAL, "REAL", "0"},
      {qzVariant::STRING, qzVariant::STRING, "STRING", ""},
      {qzVariant::BOOL, qzVariant::BOOL, "BOOL", "false"},
      {qzVariant::VEC2D, qzVariant::VEC2D, "VEC2D", "[0,0]"},
      {qzVariant::VEC3D, qzVariant::VEC3D, "VEC3D", "[0,0,0]"},
      {qzVariant::VEC4D, qzVariant::VEC4D, "VEC4D", "[0,0,0,0]"},
      {qzVariant::Type(8), qzVariant::UNKNOWN, "UNKNOWN", ""},
      {qzVariant::STRINGLIST, qzVariant::STRINGLIST, "STRINGLIST", ""},
      {qzVariant::MAP, qzVariant::MAP, "MAP", ""},
      {qzVariant::LIST, qzVariant::LIST, "LIST", ""},
      {qzVariant::MAT3D, qzVariant::MAT3D, "MAT3D", "[0,0,0,0,0,0,0,0,0]"},
      {qzVariant::MAT4D, qzVariant::MAT4D, "MAT4D", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]"},
      {qzVariant::DATETIME, qzVariant::DATETIME, "NOT DEFINED", "0"},
      {qzVariant::USERDATA, qzVariant::USERDATA, "NOT DEFINED", ""},
      {qzVariant::Type(-1), qzVariant::UNKNOWN, "UNKNOWN", ""},
      {qzVariant::Type(16), qzVariant::UNKNOWN, "UNKNOWN", ""},
  };
  for (const Case& c : cases) {
    const qzVariant v(c.type);
    EXPECT_EQ(v.getType(), c.made) << int(c.type);
    EXPECT_EQ(v.getTypeAsString(), c.name) << int(c.type);
    EXPECT_EQ(v.toString(), c.text) << int(c.type);
    qzVariant reset("text");
    reset.setType(c.type);
    EXPECT_EQ(reset.getType(), c.made) << int(c.type);
  }
  EXPECT_EQ(qzVariant(qzVariant::USERDATA).getUserData(), nullptr);
  EXPECT_TRUE(qzVariant().isNull());
  EXPECT_TRUE(qzVariant(1).isNumeric());
  EXPECT_TRUE(qzVariant(1.0).isNumeric());
  EXPECT_FALSE(qzVariant(true).isNumeric());
  EXPECT_FALSE(qzVariant(qzVariant::DateTime(5)).isNumeric());
}

TEST(Variant, ArrayConstructorsTakeOnlyKnownCounts) {
  const float floats[16] = {1.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const double doubles[16] = {0.1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const qzVariant::Type byCount[17] = {qzVariant::UNKNOWN, qzVariant::UNKNOWN, qzVariant::VEC2D,
                                       qzVariant::VEC3D,   qzVariant::VEC4D,   qzVariant::UNKNOWN,
                                       qzVariant::UNKNOWN, qzVariant::UNKNOWN, qzVariant::UNKNOWN,
                                       qzVariant::MAT3D,   qzVariant::UNKNOWN, qzVariant::UNKNOWN,
                                       qzVariant::UNKNOWN, qzVariant::UNKNOWN, qzVariant::UNKNOWN,
                                       qzVariant::UNKNOWN, qzVariant::MAT4D};
  for (std::size_t count = 0; count <= 16; ++count) {
    EXPECT_EQ(qzVariant(floats, count).getType(), byCount[count]) << count;
    EXPECT_EQ(qzVariant(doubles, count).getType(), byCount[count]) << count;
  }
  const qzVariant m(floats, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.getMat4d()[i], floats[i]);
  EXPECT_EQ(qzVariant(doubles, 2).getVec2d()[0], 0.1);
  qzVariant mat3(qzVariant::VEC3D);
  mat3.setType(qzVariant::MAT3D);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(mat3.getMat3d()[i], 0.0); // zeros, not the identity
}

TEST(Variant, CopiesAreDeepAndMovesTakeThePayload) {
  Map inner;
  inner["k"] = "v";
  qzVariant original(inner);
  qzVariant copy(original);
  copy.editMap()["k"] = 2;
  EXPECT_EQ(original.getMap().getValue("k", qzVariant()), qzVariant("v"));

  const Map* held = &original.getMap();
  qzVariant moved(std::move(original));
  EXPECT_TRUE(original.isNull());
  EXPECT_EQ(&moved.getMap(), held);

  qzVariant a("a"), b(3);
  a.swap(b);
  EXPECT_EQ(a, qzVariant(3));
  EXPECT_EQ(b, qzVariant("a"));

  qzVariant text("x");
  text.setType(qzVariant::UNKNOWN);
  EXPECT_TRUE(text.isNull());
}

TEST(Variant, AssignmentCopiesASourceHeldInsideItself) {
  qzVariant tree(qzVariant::MAP);
  tree.editMap()["child"] = "survivor";
  tree = tree.getMap().getValue("child", qzVariant()); // by value: fine anyway
  EXPECT_EQ(tree, qzVariant("survivor"));

  qzVariant nested(qzVariant::MAP);
  nested.editMap()["child"] = vec({1, 2, 3});
  const qzVariant& inside = *nested.getMap().findPath("child", '/');
  nested = inside; // a reference into the payload being replaced
  EXPECT_EQ(nested, vec({1, 2, 3}));

  qzVariant list(qzVariant::LIST);
  list.editList().push_back(stringList({"a", "b"}));
  list = std::move(list.editList()[0]);
  EXPECT_EQ(list, stringList({"a", "b"}));

  qzVariant text("abc");
  text = text.getString();
  EXPECT_EQ(text, qzVariant("abc"));

  qzVariant self(vec({1, 2}));
  self = self;
  EXPECT_EQ(self, vec({1, 2}));
}

TEST(Variant, UserDataIsOwnedCopiedAndCompared) {
  {
    qzVariant a{Payload(7)};
    EXPECT_EQ(Payload::sLive, 1);
    qzVariant b(a);
    EXPECT_EQ(Payload::sLive, 2);
    EXPECT_NE(a.getUserData(), b.getUserData());
    EXPECT_EQ(a, b);
    static_cast<Payload*>(b.editUserData())->mValue = 8;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(), "");
    EXPECT_EQ(a.getTypeAsString(), "NOT DEFINED");
    EXPECT_EQ(a < b, a.getUserData() < b.getUserData());

    const qzVariant none(qzVariant::USERDATA);
    EXPECT_EQ(none, qzVariant(qzVariant::USERDATA));
    EXPECT_NE(none, a);
    EXPECT_TRUE(none < a); // no object sorts first
    b.clear();
    EXPECT_EQ(Payload::sLive, 1);
  }
  EXPECT_EQ(Payload::sLive, 0);
}

TEST(Variant, ToBool) {
  struct Case {
    qzVariant value;
    bool expected;
  };
  const Case cases[] = {
      {qzVariant("true"), true},   {qzVariant("True"), true},
      {qzVariant("TRUE"), true},   {qzVariant("t"), true},
      {qzVariant("1"), true},      {qzVariant("T"), false},
      {qzVariant("yes"), false},   {qzVariant(" 1"), false},
      {qzVariant("false"), false}, {qzVariant(""), false},
      {qzVariant(kNan), true},     {qzVariant(-0.0), false},
      {qzVariant(0.5), true},      {qzVariant(-3), true},
      {qzVariant(0), false},       {qzVariant(true), true},
      {qzVariant(false), false},   {qzVariant(qzVariant::DateTime(5)), false},
      {vec({1, 1}), false},        {qzVariant(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.toBool(), c.expected) << c.value.toString();
}

TEST(Variant, ToIntegerAndToReal) {
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    qzVariant value;
    std::int64_t integer;
    double real; // NaN means NaN
  };
  const Case cases[] = {
      {qzVariant("1.5"), 0, 1.5},
      {qzVariant("12abc"), 0, 0.0},
      {qzVariant("7 "), 0, 0.0},
      {qzVariant(" 42"), 42, 42.0},
      {qzVariant("0x10"), 16, 16.0},
      {qzVariant("010"), 8, 10.0},
      {qzVariant(""), 0, 0.0},
      {qzVariant("-9223372036854775809"), kMin, -9223372036854775808.0},
      {qzVariant("99999999999999999999"), kMax, 1e20},
      {qzVariant("abc"), 0, 0.0},
      {qzVariant("2.5e3"), 0, 2500.0},
      {qzVariant("1,5"), 0, 0.0},
      {qzVariant(-2.7), -2, -2.7},
      {qzVariant(kNan), kMin, kNan},
      {qzVariant(1e300), kMin, 1e300},
      {qzVariant(-9223372036854775808.0), kMin, -9223372036854775808.0},
      {qzVariant(true), 1, 1.0},
      {qzVariant(7), 7, 7.0},
      {qzVariant(qzVariant::DateTime(1234)), 1234, kNan},
      {qzVariant(qzVariant::MAP), 0, kNan},
      {qzVariant(), 0, kNan},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.toInteger(), c.integer) << c.value.toString();
    if (std::isnan(c.real)) {
      EXPECT_TRUE(std::isnan(c.value.toReal())) << c.value.toString();
    } else {
      EXPECT_EQ(c.value.toReal(), c.real) << c.value.toString();
    }
  }
}

TEST(Variant, ToDateTimeStringListListAndMap) {
  EXPECT_EQ(qzVariant(5).toDateTime().mMsecsSinceEpoch, 5);
  EXPECT_EQ(qzVariant(qzVariant::DateTime(-9)).toDateTime().mMsecsSinceEpoch, -9);
  EXPECT_EQ(qzVariant(5.0).toDateTime().mMsecsSinceEpoch, 0);

  EXPECT_EQ(qzVariant("a").toStringList(), Strings{"a"});
  EXPECT_EQ(stringList({"a", "b"}).toStringList(), (Strings{"a", "b"}));
  List list;
  list << qzVariant(1) << qzVariant("x") << qzVariant(true);
  EXPECT_EQ(qzVariant(list).toStringList(), (Strings{"1", "x", "true"}));
  EXPECT_TRUE(qzVariant(3).toStringList().empty());

  const List fromStrings = stringList({"a", "b"}).toList();
  ASSERT_EQ(fromStrings.size(), 2u);
  EXPECT_EQ(fromStrings[1], qzVariant("b"));
  EXPECT_EQ(qzVariant(list).toList(), list);
  EXPECT_TRUE(qzVariant("a").toList().empty());

  Map map;
  map["k"] = 1;
  EXPECT_EQ(qzVariant(map).toMap(), map);
  EXPECT_TRUE(qzVariant(list).toMap().empty());
}

TEST(Variant, TextForm) {
  Map map;
  map["b"] = 2;
  map["a"] = Map();
  map["a"].editMap()["c"] = "x";
  List list;
  list << qzVariant(1) << qzVariant("x") << qzVariant(true);
  struct Case {
    qzVariant value;
    std::string text;
  };
  const Case cases[] = {
      {qzVariant(0.1), "0.1"},
      {qzVariant(2.0), "2"},
      {qzVariant(1234567.0), "1.23457e+06"},
      {qzVariant(1e20), "1e+20"},
      {qzVariant(-42), "-42"},
      {qzVariant(qzVariant::DateTime(-7)), "-7"},
      {vec({1, 2.5, -3}), "[1,2.5,-3]"},
      {stringList({"a", "b"}), "a b"},
      {qzVariant(map), "(a=(c=x)),(b=2)"},
      {qzVariant(list), "1 x true"},
      {qzVariant(false), "false"},
      {qzVariant(std::string("a\0b", 3)), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.toString(), c.text);
}

TEST(Variant, BuildFromString) {
  struct Case {
    std::string text;
    qzVariant expected;
  };
  const Case cases[] = {
      {"42", qzVariant(42)},
      {"", qzVariant(0)},
      {"-17", qzVariant(-17)},
      {"0x1F", qzVariant(31)},
      {"3,25", qzVariant(3.25)},
      {"1,000", qzVariant(1.0)},
      {"1e3", qzVariant(1000.0)},
      {"1.5", qzVariant(1.5)},
      {"1,2,3", qzVariant("1,2,3")},
      {"-", qzVariant("-")},
      {"abc", qzVariant("abc")},
      {"7 ", qzVariant("7 ")},
      {"inf", qzVariant(std::numeric_limits<double>::infinity())},
  };
  for (const Case& c : cases) EXPECT_EQ(qzVariant::BuildFromString(c.text), c.expected) << c.text;
  const qzVariant nan = qzVariant::BuildFromString("nan");
  EXPECT_EQ(nan.getType(), qzVariant::REAL);
  EXPECT_TRUE(std::isnan(nan.toReal()));
}

TEST(Variant, ConvertLosslessTo) {
  const std::int64_t kTwo53 = std::int64_t(1) << 53;
  const qzVariant kUntouched("untouched");
  struct Case {
    qzVariant source;
    qzVariant::Type target;
    bool converted;
    qzVariant expected; // out afterwards
  };
  const Case cases[] = {
      {qzVariant(3), qzVariant::REAL, true, qzVariant(3.0)},
      {qzVariant(kTwo53), qzVariant::REAL, true, qzVariant(double(kTwo53))},
      {qzVariant(kTwo53 + 1), qzVariant::REAL, false, kUntouched},
      {qzVariant(std::numeric_limits<std::int64_t>::max()), qzVariant::REAL, false, kUntouched},
      {qzVariant(-5), qzVariant::INTEGER, true, qzVariant(-5)},
      {qzVariant(-5), qzVariant::STRING, true, qzVariant("-5")},
      {qzVariant(1), qzVariant::BOOL, true, qzVariant(true)},
      {qzVariant(0), qzVariant::BOOL, true, qzVariant(false)},
      {qzVariant(2), qzVariant::BOOL, false, kUntouched},
      {qzVariant(2.5), qzVariant::INTEGER, false, kUntouched},
      {qzVariant(3.0), qzVariant::INTEGER, true, qzVariant(3)},
      {qzVariant(kNan), qzVariant::INTEGER, false, kUntouched},
      {qzVariant(1e19), qzVariant::INTEGER, false, kUntouched},
      {qzVariant(3.14159), qzVariant::STRING, true, qzVariant("3.14")},
      {qzVariant(1234.5), qzVariant::STRING, true, qzVariant("1.23e+03")},
      {qzVariant(1.0), qzVariant::BOOL, true, qzVariant(true)},
      {qzVariant(-0.0), qzVariant::BOOL, true, qzVariant(false)},
      {qzVariant(0.5), qzVariant::BOOL, false, kUntouched},
      {qzVariant(0.5), qzVariant::REAL, true, qzVariant(0.5)},
      {qzVariant("12"), qzVariant::INTEGER, true, qzVariant(12)},
      {qzVariant("12.5"), qzVariant::INTEGER, false, kUntouched},
      {qzVariant("12.5"), qzVariant::REAL, true, qzVariant(12.5)},
      {qzVariant("12,5"), qzVariant::REAL, false, kUntouched},
      {qzVariant("False"), qzVariant::BOOL, true, qzVariant(false)},
      {qzVariant("t"), qzVariant::BOOL, true, qzVariant(true)},
      {qzVariant("no"), qzVariant::BOOL, false, kUntouched},
      {qzVariant("s"), qzVariant::STRING, true, qzVariant("s")},
      {qzVariant(true), qzVariant::INTEGER, true, qzVariant(1)},
      {qzVariant(true), qzVariant::REAL, true, qzVariant(1.0)},
      {qzVariant(false), qzVariant::STRING, true, qzVariant("false")},
      {qzVariant(qzVariant::MAP), qzVariant::STRING, false, kUntouched},
      {vec({1, 2}), qzVariant::VEC2D, false, kUntouched},
      {qzVariant(1), qzVariant::VEC2D, false, kUntouched},
  };
  for (const Case& c : cases) {
    qzVariant out = kUntouched;
    EXPECT_EQ(c.source.convertLosslessTo(c.target, out), c.converted)
        << c.source.toString() << " to " << int(c.target);
    EXPECT_EQ(out, c.expected) << c.source.toString() << " to " << int(c.target);
  }
  // A target outside the four: true only when out already has that type.
  qzVariant vector2 = vec({7, 8});
  EXPECT_TRUE(qzVariant(1).convertLosslessTo(qzVariant::VEC2D, vector2));
  EXPECT_EQ(vector2, vec({7, 8}));
  // Converting into itself.
  qzVariant self("41");
  EXPECT_TRUE(self.convertLosslessTo(qzVariant::INTEGER, self));
  EXPECT_EQ(self, qzVariant(41));
}

TEST(Variant, Equality) {
  struct Case {
    qzVariant a, b;
    bool equal;
  };
  const Case cases[] = {
      {qzVariant(1), qzVariant(1.0), false},
      {qzVariant(1), qzVariant(true), false},
      {qzVariant(kNan), qzVariant(kNan), false},
      {qzVariant(0.0), qzVariant(-0.0), true},
      {vec({kNan, 0}), vec({kNan, 0}), true},
      {vec({0, 0}), vec({-0.0, 0}), false},
      {qzVariant(), qzVariant(), true},
      {qzVariant("ab"), qzVariant("ab"), true},
      {qzVariant("ab"), qzVariant(std::string("ab\0", 3)), false},
      {stringList({"a"}), stringList({"a", "b"}), false},
      {qzVariant(qzVariant::DateTime(3)), qzVariant(3), false},
      {qzVariant(qzVariant::DateTime(3)), qzVariant(qzVariant::DateTime(3)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.toString() << " == " << c.b.toString();
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(Variant, OrderingByTypeThenValue) {
  // Each value is strictly less than the next one.
  Map small, large;
  small["a"] = 1;
  large["a"] = 2;
  List shortList, longList;
  shortList << qzVariant(1);
  longList << qzVariant(1) << qzVariant(0);
  const std::vector<qzVariant> ascending = {
      qzVariant(),
      qzVariant(-5),
      qzVariant(5),
      qzVariant(-1.0),
      qzVariant(1.0),
      qzVariant("B"),
      qzVariant("a"),
      qzVariant("ab"),
      qzVariant("\xC3\xA9"), // bytes compare unsigned
      qzVariant(false),
      qzVariant(true),
      vec({0, 0}),
      vec({-0.0, 0}), // bit patterns, not numbers: -0.0 has the sign byte set
      vec({0, 0, 0}),
      stringList({"a"}),
      stringList({"a", "b"}),
      stringList({"b"}),
      qzVariant(small),
      qzVariant(large),
      qzVariant(shortList),
      qzVariant(longList),
      qzVariant(qzVariant::MAT3D),
      qzVariant(qzVariant::MAT4D),
      qzVariant(qzVariant::DateTime(-1)),
      qzVariant(qzVariant::DateTime(1)),
      qzVariant(qzVariant::USERDATA),
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    EXPECT_FALSE(ascending[i] < ascending[i]) << i;
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      EXPECT_TRUE(ascending[i] < ascending[j]) << i << " < " << j;
      EXPECT_FALSE(ascending[j] < ascending[i]) << j << " < " << i;
    }
  }
  EXPECT_FALSE(qzVariant(kNan) < qzVariant(1.0));
  EXPECT_FALSE(qzVariant(1.0) < qzVariant(kNan));
}

// The user's locale (comma decimal) must not change how numbers are read or
// written.
TEST(Variant, NumbersIgnoreACommaDecimalProcessLocale) {
  qztest::ScopedProcessLocale german("de_DE.UTF-8");
  ASSERT_EQ(qztest::ScopedProcessLocale::decimalPoint(), ",");
  EXPECT_EQ(qzVariant("2.5").toReal(), 2.5);
  EXPECT_EQ(qzVariant("2,5").toReal(), 0.0);
  EXPECT_EQ(qzVariant::BuildFromString("3.25"), qzVariant(3.25));
  EXPECT_EQ(qzVariant::BuildFromString("3,25"), qzVariant(3.25));
  EXPECT_EQ(qzVariant(0.1).toString(), "0.1");
  EXPECT_EQ(vec({1, 2.5}).toString(), "[1,2.5]");
  qzVariant out;
  EXPECT_TRUE(qzVariant(3.14159).convertLosslessTo(qzVariant::STRING, out));
  EXPECT_EQ(out, qzVariant("3.14"));
}

} // namespace
