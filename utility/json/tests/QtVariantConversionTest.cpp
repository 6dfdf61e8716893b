// Qt values into the system's variants, by the table of types.

#include <JsonQtKit/QtVariantConversion.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>
#include <QPoint>
#include <QStringList>

#include <limits>

namespace {

using kv::client::qVariantMapToQzVariantMap;
using kv::client::qVariantToQzVariant;
using qz::qzVariant;

TEST(QtVariantConversion, TypeTable) {
  struct Case {
    const char* what;
    QVariant in;
    qzVariant out;
  };
  qzVariant strings(qzVariant::STRINGLIST);
  strings.editStringList() = {"a", "é"};
  // 4000000000 does not fit a signed 32-bit integer and needs the 64-bit form. 2^64-1 has all bits
  // set, which reads as -1 when signed. The bytes 00 FF 10 split into the 6-bit groups 0, 15, 60
  // and 16, which are A, P, 8 and Q in Base64.
  const Case cases[] = {
      {"bool", QVariant(true), qzVariant(true)},
      {"int", QVariant(-7), qzVariant(-7)},
      {"uint", QVariant(4000000000u), qzVariant(std::int64_t(4000000000))},
      {"long long", QVariant(qlonglong(-1) << 40), qzVariant(std::int64_t(-1) << 40)},
      {"unsigned 2^64-1 keeps its bits", QVariant(std::numeric_limits<qulonglong>::max()), qzVariant(-1)},
      {"long", QVariant::fromValue(long(-5)), qzVariant(-5)},
      {"unsigned long", QVariant::fromValue(static_cast<unsigned long>(9)), qzVariant(9)},
      {"double", QVariant(2.5), qzVariant(2.5)},
      {"float", QVariant::fromValue(0.5f), qzVariant(0.5)},
      {"string", QVariant(QStringLiteral("é")), qzVariant("é")},
      {"string list", QVariant(QStringList{"a", "é"}), strings},
      {"bytes as Base64", QVariant(QByteArray("\x00\xff\x10", 3)), qzVariant("AP8Q")},
      {"invalid", QVariant(), qzVariant()},
      {"date as text", QVariant(QDate(2024, 2, 29)), qzVariant("2024-02-29")},
      {"point has no text", QVariant(QPoint(1, 2)), qzVariant()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Starts out as a string, so the cases that expect a null variant fail if the conversion
    // leaves its output untouched.
    qzVariant out("previous");
    qVariantToQzVariant(test.in, out);
    EXPECT_EQ(out.getType(), test.out.getType());
    EXPECT_EQ(out, test.out) << out.toString();
  }
}

TEST(QtVariantConversion, NestedContainersAndMapMerge) {
  const QVariantMap in{{"list", QVariantList{1, QVariantMap{{"x", 1.5}}, QVariantList{}}},
                       {"map", QVariantMap{{"é", QVariant()}}},
                       {"kept", 2}};
  qz::qzVariant::qzVariantMapImpl target;
  // This member changes its type from string to integer in the merge, while "other" is missing
  // from the input and must survive.
  target["kept"] = std::string("old");
  target["other"] = true;
  qVariantMapToQzVariantMap(in, target);

  // Two members were there before and "kept" is in both maps, so "list" and "map" bring the count
  // to 4.
  EXPECT_EQ(target.size(), 4u);
  EXPECT_EQ(target["kept"], qzVariant(2));
  EXPECT_EQ(target["other"], qzVariant(true));
  ASSERT_EQ(target["list"].getType(), qzVariant::LIST);
  const auto& list = target["list"].getList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], qzVariant(1));
  ASSERT_EQ(list[1].getType(), qzVariant::MAP);
  EXPECT_EQ(list[1].getMap().getValue("x", qzVariant()), qzVariant(1.5));
  EXPECT_EQ(list[2].getType(), qzVariant::LIST);
  ASSERT_EQ(target["map"].getType(), qzVariant::MAP);
  EXPECT_TRUE(target["map"].getMap().contains("é"));
  // The default is 1, so a null result can only come from the stored member: an invalid Qt value
  // keeps its key.
  EXPECT_TRUE(target["map"].getMap().getValue("é", qzVariant(1)).isNull());
}

} // namespace
