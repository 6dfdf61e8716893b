/*
 * Checks how filter values given as text or variants become the data of range, value and boolean
 * filters. Interval texts are split into records of two bounds and three flags, and with dates on
 * the bounds go through date parsing to UTC seconds. The expected records are built with the same
 * small helper throughout, and one default record stands for input that holds no readable
 * interval. Two tests change the process locale or time zone and put it back before they compare.
 */
#include <LumerisPlugin/LiteralFilterValues.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <ctime>

namespace {

using kv::client::LiteralFilterValues;

// The order of the elements is part of the contract: low, high, low included, high included, time
// of day.
QVariant Record(const QVariant& low, const QVariant& high, bool lowIncluded, bool highIncluded,
                bool timeOfDay) {
  return QVariantList{low, high, lowIncluded, highIncluded, timeOfDay};
}

// Expected whenever no interval can be read, also for date input, where the time-of-day flag still
// stays false.
const QVariant kDefault = Record(0, 1, true, true, false);

TEST(LiteralFilterValues, IntervalTexts) {
  struct Case {
    const char* text;
    QVariantList records;
  };
  // The outer characters of each interval act as brackets: "[" on the left and "]" on the right
  // include the bound, others exclude it. That is why "a,b" gives two empty, excluded bounds.
  // Bounds stay text with their spaces, as in " 20".
  const Case cases[] = {
      {"[10, 20] , ]30, 40[",
       {Record("10", " 20", true, true, false), Record("30", " 40", false, false, false)}},
      {"[1,2]", {Record("1", "2", true, true, false)}},
      {"]1,2] , [3,4[",
       {Record("1", "2", false, true, false), Record("3", "4", true, false, false)}},
      // The separator needs a white-space character on each side.
      {"[1,2], [3,4]", {kDefault}},
      {"", {kDefault}},
      {" , ", {kDefault}},
      // Intervals without exactly one inner comma or with an empty side are
      // skipped, the others kept.
      {"[1 , [2,3]", {Record("2", "3", true, true, false)}},
      {",] , [, , x , [1,2,3] , [5,6]", {Record("5", "6", true, true, false)}},
      {",", {kDefault}},
      {"a,b", {Record("", "", false, false, false)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LiteralFilterValues::ReadIntervals(QString::fromUtf8(c.text), false, {}), c.records)
        << c.text;
  // Comparing variants does not tell an int from another integer type of the same value, so the
  // type is checked on its own.
  EXPECT_EQ(kDefault.toList()[0].type(), QVariant::Int) << "the default bounds are ints";
}

TEST(LiteralFilterValues, EveryCutOfAnIntervalTextIsReadSafely) {
  // Run under asan: no prefix of the text is read past its end.
  const QString text =
      QStringLiteral("[10, 20] , ]30, 40[ , [2024-01-02T10:00:00Z,2024-01-03T00:00:00+01:00]");
  // Runs from the empty text up to and including the whole one, so cuts fall within brackets,
  // separators and dates.
  for (int length = 0; length <= text.size(); ++length) {
    for (bool dates : {false, true}) {
      // With dates on, bounds such as 10 are no dates, and an unreadable date logs a warning; the
      // capture lasts for this one call.
      qztest::LogCapture quiet;
      const QVariantList records = LiteralFilterValues::ReadIntervals(text.left(length), dates, {});
      // Even a text cut in the middle gives at least one record, the default one if nothing else.
      ASSERT_FALSE(records.isEmpty()) << length;
      for (const QVariant& record : records) ASSERT_EQ(record.toList().size(), 5) << length;
    }
  }
}

TEST(LiteralFilterValues, DateTimes) {
  const qlonglong noon = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
  struct Case {
    const char* text;
    QStringList formats;
    QVariant seconds;
  };
  // An offset is subtracted: 12:00 at +01:00 is 11:00 UTC, so 3600 seconds less. Formats are tried
  // in turn, so the second one may match where the first fails.
  const Case cases[] = {
      {"2024-03-01T12:00:00", {}, noon}, // no offset: taken as UTC
      {"2024-03-01T12:00:00Z", {}, noon},
      {"2024-03-01T12:00:00+01:00", {}, noon - 3600},
      {"01/03/2024 12:00", {"dd/MM/yyyy HH:mm"}, noon},
      {"2024-03-01T12:00:00", {"dd/MM/yyyy HH:mm"}, noon}, // the formats fail, ISO reads it
      {"Fri 1 Mar 2024 12:00", {"dd/MM/yyyy", "ddd d MMM yyyy HH:mm"}, noon},
      {"1969-12-31T23:59:59.500", {}, qlonglong(0)}, // truncated towards zero
  };
  for (const Case& c : cases) {
    const QVariant got = LiteralFilterValues::ParseDateTime(QString::fromUtf8(c.text), c.formats);
    // Checked apart from the value, since an int of the same value would compare equal.
    EXPECT_EQ(got.type(), QVariant::LongLong) << c.text;
    EXPECT_EQ(got, c.seconds) << c.text;
  }

  qztest::LogCapture log;
  // A failure gives a null variant rather than 0, because 0 is a valid time, the start of 1970.
  EXPECT_TRUE(LiteralFilterValues::ParseDateTime(QStringLiteral("not a date"), {"yyyy"}).isNull());
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unable to parse datetime text."));
}

TEST(LiteralFilterValues, DateTimesIgnoreTheProcessLocale) {
  const QLocale before;
  // French names differ from "Fri" and "Mar", so parsing by the default locale would fail here.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  const QVariant got = LiteralFilterValues::ParseDateTime(QStringLiteral("Fri 1 Mar 2024 12:00"),
                                                          {"ddd d MMM yyyy HH:mm"});
  // The default locale is shared by the whole process, so it is restored for the tests that
  // follow.
  QLocale::setDefault(before);
  EXPECT_EQ(got, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
}

TEST(LiteralFilterValues, DateTimesIgnoreTheProcessTimeZone) {
  // 02:30 on 28 March 2021 does not exist on a Paris wall clock; a text
  // without offset is read as UTC, so the process zone must not matter.
  const QByteArray before = qgetenv("TZ");
  qputenv("TZ", "Europe/Paris");
  // Makes the C library read the changed TZ; without it the old zone could stay in use.
  tzset();
  const QVariant gap = LiteralFilterValues::ParseDateTime(QStringLiteral("2021-03-28 02:30:00"),
                                                          {"yyyy-MM-dd HH:mm:ss"});
  // The same wall-clock time without a format list, so that the ISO reading is covered as well as
  // the custom format.
  const QVariant iso = LiteralFilterValues::ParseDateTime(QStringLiteral("2021-03-28T02:30:00"), {});
  // A null array means TZ was not set at all, which differs from set but empty, so it is unset
  // again.
  if (before.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", before);
  tzset();
  const qlonglong expected =
      QDateTime(QDate(2021, 3, 28), QTime(2, 30), Qt::UTC).toSecsSinceEpoch();
  EXPECT_EQ(gap, expected);
  EXPECT_EQ(iso, expected);
}

TEST(LiteralFilterValues, DateIntervalsAreParsedWithTimeOfDay) {
  // Midnight UTC; adding 86400 seconds gives the next day, so the first interval below covers 2
  // January without the midnight that ends it.
  const qlonglong day = QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  EXPECT_EQ(LiteralFilterValues::ReadIntervals(QStringLiteral("[2024-01-02,2024-01-03["), true,
                                               {"yyyy-MM-dd"}),
            (QVariantList{Record(day, day + 86400, true, false, true)}));
  // The space after the inner comma, as the notation writes it.
  EXPECT_EQ(LiteralFilterValues::ReadIntervals(
                QStringLiteral("]2024-01-02T00:00:00, 2024-01-03T00:00:00] , [ 2024-01-02 ,2024-01-02 ]"),
                true, {"yyyy-MM-dd"}),
            (QVariantList{Record(day, day + 86400, false, true, true),
                          Record(day, day, true, true, true)}));
  EXPECT_EQ(LiteralFilterValues::ReadIntervals(QString(), true, {}), (QVariantList{kDefault}));
  // A single date becomes an interval with the same bound twice, both included, as an excluded end
  // would leave it empty.
  EXPECT_EQ(LiteralFilterValues::ValueIntervals(QStringLiteral("2024-01-02"), true, {"yyyy-MM-dd"}),
            (QVariantList{Record(day, day, true, true, true)}));
}

TEST(LiteralFilterValues, MultiValuedElementsSkipAnythingButNonEmptyLists) {
  // Only the first entry of each inner list counts: 7 and 8 are taken, while "x", the bare 5 and
  // the empty list are passed over.
  const QVariant multi = QVariantList{QVariantList{7, "x"}, 5, QVariantList{}, QVariantList{8}};
  EXPECT_EQ(LiteralFilterValues::ValueIntervals(multi, false, {}),
            (QVariantList{Record(7, 7, true, true, false), Record(8, 8, true, true, false)}));
  EXPECT_EQ(LiteralFilterValues::ValueIntervals(3.5, false, {}),
            (QVariantList{Record(3.5, 3.5, true, true, false)}));
  // For multi-valued data the texts come from the data, and "shown" is used only when the value is
  // no such list, as in the two checks below.
  EXPECT_EQ(LiteralFilterValues::Values(QStringLiteral("shown"), multi), (QStringList{"7", "8"}));
  EXPECT_EQ(LiteralFilterValues::Values(QStringLiteral("shown"), QStringLiteral("raw")),
            QStringList{"shown"});
  EXPECT_EQ(LiteralFilterValues::Values(QStringLiteral("shown"), QVariant()), QStringList{"shown"});
}

TEST(LiteralFilterValues, BooleanDataCarriesTheValue) {
  // False is kept as the second element, so a filter for false differs from one for true.
  EXPECT_EQ(LiteralFilterValues::BooleanData(QStringLiteral("flag"), false),
            (QVariantList{"flag", false}));
  EXPECT_EQ(LiteralFilterValues::BooleanData(QStringLiteral("flag"), true),
            (QVariantList{"flag", true}));
  // The text "true" gives the same data as the boolean.
  EXPECT_EQ(LiteralFilterValues::BooleanData(QStringLiteral("flag"), QStringLiteral("true")),
            (QVariantList{"flag", true}));
}

} // namespace
