/*
 * Checks how the system's variants turn into Qt values: type by type, nested, and merged into a
 * map that already has members. The single values go through converted, which calls toQVariant on
 * a target that is already filled; the map tests call toQVariantMap. Types without a Qt form are
 * expected to come out as an invalid QVariant, not to be left out or to keep the old value.
 */
#include <qzSystem/qzVariant.h>

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <string>

using qz::qzVariant;
using Map = qz::qzVariant::qzVariantMapImpl;
using List = qz::qzVariant::qzVariantListImpl;

namespace {

// User data with no Qt form. It has no state, so any two count as equal.
struct Opaque : qzVariant::UserDataInterface {
  UserDataInterface* createCopy() const override { return new Opaque(*this); }
  bool isEqualTo(const UserDataInterface*) const override { return true; }
};

QVariant converted(const qzVariant& value) {
  // Something to replace, so that an invalid result is seen to be written.
  QVariant target(QString("before"));
  value.toQVariant(target);
  return target;
}

} // namespace

// Text stops at the first zero byte: the five bytes "ab\0cd" become "ab". Matrices, date-times and
// user data give an invalid value.
TEST(VariantToQt, EachTypeCode) {
  const double vec2[] = {1.5, -2};
  const double vec3[] = {1, 2, 3};
  const double vec4[] = {1, 2, 3, 4};
  // Sets the first element and zeroes the rest. The numbers do not matter, since a matrix has no
  // Qt form.
  const double mat3[9] = {1};
  const double mat4[16] = {1};
  struct Case {
    const char* name;
    qzVariant value;
    QVariant expected;
    int userType;
  } cases[] = {
      {"integer 2^40", qzVariant(std::int64_t(1) << 40), QVariant(qlonglong(1) << 40),
       QMetaType::LongLong},
      {"real", qzVariant(0.25), QVariant(0.25), QMetaType::Double},
      {"string", qzVariant("\xC3\xA9t\xC3\xA9"), QVariant(QString::fromUtf8("\xC3\xA9t\xC3\xA9")),
       QMetaType::QString},
      {"string ends at zero", qzVariant(std::string("ab\0cd", 5)), QVariant(QString("ab")),
       QMetaType::QString},
      {"bool", qzVariant(true), QVariant(true), QMetaType::Bool},
      {"vec2", qzVariant(vec2, 2), QVariant(QVariantList{1.5, -2.0}), QMetaType::QVariantList},
      {"vec3", qzVariant(vec3, 3), QVariant(QVariantList{1.0, 2.0, 3.0}), QMetaType::QVariantList},
      {"vec4", qzVariant(vec4, 4), QVariant(QVariantList{1.0, 2.0, 3.0, 4.0}),
       QMetaType::QVariantList},
      {"string list", qzVariant(qzVariant::STRINGLIST), QVariant(QStringList()),
       QMetaType::QStringList},
      {"unknown", qzVariant(), QVariant(), QMetaType::UnknownType},
      {"mat3", qzVariant(mat3, 9), QVariant(), QMetaType::UnknownType},
      {"mat4", qzVariant(mat4, 16), QVariant(), QMetaType::UnknownType},
      {"date-time", qzVariant(qzVariant::DateTime(1000)), QVariant(), QMetaType::UnknownType},
      {"user data", qzVariant(Opaque()), QVariant(), QMetaType::UnknownType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QVariant result = converted(c.value);
    // Checked beside the value because QVariant's comparison converts between number types: an int
    // 7 equals a long long 7.
    EXPECT_EQ(result.userType(), c.userType);
    EXPECT_EQ(result, c.expected);
  }
  // The table holds only an empty string list; this one has elements, one of them the three-byte
  // character U+20AC.
  qzVariant names(qzVariant::STRINGLIST);
  names.editStringList() = {"x", "\xE2\x82\xAC"};
  EXPECT_EQ(converted(names).toStringList(), (QStringList{"x", QString::fromUtf8("\xE2\x82\xAC")}));
  // The vectors' elements are doubles, not the integers they look like.
  EXPECT_EQ(converted(qzVariant(vec3, 3)).toList()[1].userType(), QMetaType::Double);
}

TEST(VariantToQt, NestedMapsAndListsAtEveryLevel) {
  Map leaf;
  leaf["n"] = 7;
  List items;
  items.push_back(leaf);
  items.push_back(qzVariant("s"));
  Map inner;
  inner["items"] = items;
  Map root;
  root["inner"] = inner;
  root["flag"] = false;

  QVariantMap target;
  root.toQVariantMap(target);
  // QMap keeps its keys sorted, so "flag" comes first although it was set last.
  ASSERT_EQ(target.keys(), (QStringList{"flag", "inner"}));
  const QVariantList list = target["inner"].toMap()["items"].toList();
  ASSERT_EQ(list.size(), 2);
  // Asserted before the element is read as a map, because toMap on another type just gives an
  // empty map.
  ASSERT_EQ(list[0].userType(), QMetaType::QVariantMap);
  EXPECT_EQ(list[0].toMap()["n"].userType(), QMetaType::LongLong);
  EXPECT_EQ(list[0].toMap()["n"].toLongLong(), 7);
  EXPECT_EQ(list[1], QVariant(QString("s")));
}

TEST(VariantToQt, MapKeepsOtherKeysAndOverwritesCommonOnes) {
  const double mat4[16] = {};
  Map source;
  source["common"] = "new";
  source["matrix"] = qzVariant(mat4, 16);
  source[std::string("\xC3\xA9")] = 1;
  QVariantMap target{{"common", QString("old")}, {"kept", 3}};
  source.toQVariantMap(target);
  // "common" is in both maps, "kept" only in the target, and "matrix" and the accented key only in
  // the source, which makes 4.
  EXPECT_EQ(target.size(), 4);
  EXPECT_EQ(target["common"], QVariant(QString("new")));
  EXPECT_EQ(target["kept"], QVariant(3));
  // Must come before the next check: operator[] inserts an invalid value for a missing key, so a
  // dropped member would look the same as a converted matrix.
  ASSERT_TRUE(target.contains("matrix"));
  EXPECT_FALSE(target["matrix"].isValid());
  EXPECT_EQ(target[QString::fromUtf8("\xC3\xA9")].toLongLong(), 1);
}
