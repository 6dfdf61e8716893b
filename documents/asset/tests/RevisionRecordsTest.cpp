/*
 * Checks the ids and time texts that ContainerInterface makes and reads, and the records of a
 * save, a container revision and a content revision with their map forms. Times are tested in both
 * directions against a fixed table and then against the C library on random dates. The two kinds
 * of failed reading behave differently: a time that does not parse leaves its output alone, while
 * a record that cannot be read is reset and gets a new id. LogCapture shows which of the failures
 * also write a log line.
 */
#include <TaskCore/ContainerInterface.h>

#include <qzSystem/qzSystemUtils.h>

#include "DocumentTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <ctime>
#include <limits>
#include <random>

using kv::asset::ContainerInterface;
using Item = ContainerInterface::ContainerRevisionHistoryItem;
using Revision = ContainerInterface::ContainerRevisionInformation;
using ContentRevision = ContainerInterface::ContentRevisionInformation;

namespace {

// What a time of -1 becomes as an unsigned 64-bit number.
constexpr std::uint64_t kAllBits = std::numeric_limits<std::uint64_t>::max();
// No row of the time table gives this value as a parsed time, so finding it afterwards means that
// the output was not written.
constexpr std::uint64_t kUntouched = 12345;

// Returns the text that the tested call hands back through its second argument.
QString TextOf(std::uint64_t time) {
  QString text;
  ContainerInterface::GetTimeFromTime_t(time, text);
  return text;
}

} // namespace

TEST(ContainerIds, TwentyTwoCharactersOfTheIdAlphabetAndNeverTwice) {
  // Base64's letters and digits with "+" kept, "-" in place of "/" and no "=" at the end.
  const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9+-]{22}$"));
  QSet<QByteArray> seen;
  // Enough ids that Base64's "/" certainly came up and was replaced.
  for (int i = 0; i < 500; ++i) {
    const QByteArray id = ContainerInterface::CreateId();
    EXPECT_TRUE(alphabet.match(QString::fromLatin1(id)).hasMatch()) << id.constData();
    EXPECT_FALSE(seen.contains(id));
    seen.insert(id);
  }
}

TEST(ContainerTimes, ParseAndWriteTable) {
  // Each text is parsed, then the resulting time is written again. The second text differs from
  // the first where a field carried: 2024 has 29 days in February, so the 30th becomes 1 March,
  // and month 0 with day 0 goes back to 30 November 2023. A number may be as large as 32 bits
  // hold: 4294967295 still parses and fails only as a date, while 4294967296 is refused.
  struct Case {
    const char* text;
    bool parses;
    std::uint64_t time; // kUntouched: the output stays as it was
    const char* written;
  } cases[] = {
      {"2024-03-05T07:08:09Z", true, 1709622489, "2024-03-05T07:08:09Z"},
      {"1970-01-01T00:00:00Z", true, 0, "1970-01-01T00:00:00Z"},
      {"3000-12-31T23:59:59Z", true, 32535215999, "3000-12-31T23:59:59Z"},
      // Fields out of range carry into the next one.
      {"2024-13-01T00:00:00Z", true, 1735689600, "2025-01-01T00:00:00Z"},
      {"2024-02-30T00:00:00Z", true, 1709251200, "2024-03-01T00:00:00Z"},
      {"2024-00-00T00:00:00Z", true, 1701302400, "2023-11-30T00:00:00Z"},
      {"2024-03-05T23:59:60Z", true, 1709683200, "2024-03-06T00:00:00Z"},
      // Read as scanf reads "%u": blanks and a plus sign before a number,
      // nothing checked after the sixth.
      {" 2024-03-05T07:08:+9", true, 1709622489, "2024-03-05T07:08:09Z"},
      {"2024-03-05T07:08:09Z trailing", true, 1709622489, "2024-03-05T07:08:09Z"},
      // Outside 1970 to 3000: the value of a failed conversion.
      {"1969-12-31T23:59:59Z", true, kAllBits, "1969-12-31T23:59:59Z"},
      {"3001-01-01T00:00:00Z", true, kAllBits, "1969-12-31T23:59:59Z"},
      {"4294967295-4294967295-4294967295T4294967295:4294967295:4294967295Z", true, kAllBits,
       "1969-12-31T23:59:59Z"},
      // Refused, output untouched.
      {"2024-03-05", false, kUntouched, nullptr},
      {"", false, kUntouched, nullptr},
      {"2024/03/05T07:08:09Z", false, kUntouched, nullptr},
      {"-2024-03-05T07:08:09Z", false, kUntouched, nullptr},
      {"4294967296-01-01T00:00:00Z", false, kUntouched, nullptr},
      {"2024-03-05T07:08:99999999999999999999999Z", false, kUntouched, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set again for every row, as the refused texts are recognised by this value still being
    // there.
    std::uint64_t time = kUntouched;
    EXPECT_EQ(ContainerInterface::ParseTime(QString::fromUtf8(c.text), time), c.parses);
    EXPECT_EQ(time, c.time);
    // Refused texts have no time to write back, so their written text is null.
    if (c.written) {
      EXPECT_EQ(TextOf(time), QString::fromLatin1(c.written));
    }
  }
}

TEST(ContainerTimes, WritingNeverFails) {
  EXPECT_EQ(TextOf(0), "1970-01-01T00:00:00Z");
  // A time past the calendar's years is written as the epoch.
  EXPECT_EQ(TextOf(std::uint64_t(1) << 62), "1970-01-01T00:00:00Z");
  // All bits set is written as the second before the epoch, which reads
  // back as all bits set: writing and reading again is stable.
  const QString allBits = TextOf(kAllBits);
  // Starts at 0, so that all bits set can only come from the parsing.
  std::uint64_t time = 0;
  ASSERT_TRUE(ContainerInterface::ParseTime(allBits, time));
  EXPECT_EQ(time, kAllBits);
}

TEST(ContainerTimes, CarryingAgreesWithTheCLibrary) {
  // The generator gives the same numbers everywhere, but the distributions may differ between
  // standard libraries. The failure messages therefore print the text that was tried.
  std::mt19937 random(82);
  for (int i = 0; i < 2000; ++i) {
    std::tm parts{};
    // The years keep away from 1970 and 3000, so that no carry can leave the range in which times
    // convert. tm_year counts from 1900.
    parts.tm_year = std::uniform_int_distribution<int>(1971, 2990)(random) - 1900;
    // Months count from 0 here, so 14 is March of the next year; the text gets one more, up to 15.
    parts.tm_mon = std::uniform_int_distribution<int>(0, 14)(random);
    // Includes day 0, the last day of the month before, and days past the end of any month.
    parts.tm_mday = std::uniform_int_distribution<int>(0, 40)(random);
    parts.tm_hour = std::uniform_int_distribution<int>(0, 30)(random);
    parts.tm_min = std::uniform_int_distribution<int>(0, 70)(random);
    parts.tm_sec = std::uniform_int_distribution<int>(0, 70)(random);
    // Written without leading zeros, as in 2024-3-5T7:8:9Z, so the parser also has to accept
    // numbers of any width.
    const QString text =
        QString::asprintf("%d-%d-%dT%d:%d:%dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                          parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::uint64_t time = 0;
    ASSERT_TRUE(ContainerInterface::ParseTime(text, time)) << text.toStdString();
    // timegm reads the fields as UTC, where mktime would use the local zone. It also normalises
    // them in place, so the text has to be made from them beforehand.
    EXPECT_EQ(time, static_cast<std::uint64_t>(timegm(&parts))) << text.toStdString();
  }
}

TEST(ContainerRecords, ComputerNameIsTheMachinesName) {
  EXPECT_EQ(ContainerInterface::GetCurrentComputerName().toStdString(),
            qz::qzSystemUtils::GetLocalComputerName());
  // Without this, two empty names would pass as equal.
  EXPECT_FALSE(ContainerInterface::GetCurrentComputerName().isEmpty());
}

TEST(ContainerRecords, ClearingKeepsHistoryOnlyWhenAsked) {
  Revision record;
  const QByteArray firstId = record.mContainerId;
  // A new record already has an id and this computer's name, but no revision yet.
  EXPECT_EQ(firstId.size(), 22);
  EXPECT_TRUE(record.mRevision.isEmpty());
  EXPECT_EQ(record.mLastSave.mComputerName, ContainerInterface::GetCurrentComputerName());

  Item save;
  save.mSaveUserId = "u";
  save.mSaveDate = 7;
  record.mHistory = {save, save};
  record.mRevision = "3-abc";
  record.mUncommitedModifications = true;
  record.mLastSave = save;

  // The argument decides about the history alone. The id, revision, flag and last save are reset
  // either way.
  record.clearRevisionInformations(true);
  EXPECT_EQ(record.mHistory.size(), 2u);
  EXPECT_TRUE(record.mRevision.isEmpty());
  EXPECT_NE(record.mContainerId, firstId);
  EXPECT_FALSE(record.mUncommitedModifications);
  // The last save goes back to a new item that carries nothing but the name of this computer.
  Item expectedLastSave;
  expectedLastSave.mComputerName = ContainerInterface::GetCurrentComputerName();
  EXPECT_EQ(record.mLastSave, expectedLastSave);

  record.clearRevisionInformations(false);
  EXPECT_TRUE(record.mHistory.empty());

  // Unlike a container, whose revision starts empty, a new content gets two ids of its own, one of
  // them as its revision.
  const ContentRevision a, b;
  EXPECT_NE(a.mContentId, b.mContentId);
  EXPECT_NE(a.mRevision, b.mRevision);
  EXPECT_NE(a.mContentId, a.mRevision);
  EXPECT_FALSE(a.mUncommitedModifications);
}

TEST(ContainerRecords, MapFormsRoundTripThroughJson) {
  Revision record;
  record.mRevision = "2-f00";
  record.mUncommitedModifications = true;
  record.mLastSave.mSaveDate = 1709622489;
  record.mLastSave.mSaveUserId = "u\xC3\xA9";
  record.mLastSave.mSaveUserName = QString::fromUtf8("Ren\xC3\xA9");
  record.mLastSave.mComment = "fix";
  record.mLastSave.mBuildId = "B";
  record.mLastSave.mBuildDate = "2024-01-01";
  // The highest bit is set, so the number does not fit a signed 32-bit integer and would be
  // damaged by a reading that went through one.
  record.mLastSave.mCommitTypeFlags = 0x80000021u;
  Item older = record.mLastSave;
  older.mSaveDate = 1;
  older.mCommitTypeFlags = 4;
  record.mHistory = {older};

  QVariantMap map;
  record.toVariantMap(map);
  // The fields of the last save stand directly beside the revision's own id, rev, flag and
  // history; only the older saves are nested, as a list.
  EXPECT_EQ(map.keys(), (QStringList{"builddate", "buildid", "comment", "computername", "id", "rev",
                                     "revisionhistory", "savedate", "saveuser", "saveusername",
                                     "typecommit", "uncommitedmod"}));
  EXPECT_EQ(map["savedate"].toString(), "2024-03-05T07:08:09Z");
  EXPECT_EQ(map["typecommit"].userType(), QMetaType::UInt);

  // Through JSON the numbers come back as other types; the reading does not mind.
  QVariantMap stored = tasktest::FromJson(tasktest::ToJson(map));
  Revision read;
  ASSERT_TRUE(read.fromVariantMap(stored));
  EXPECT_EQ(read.mContainerId, record.mContainerId);
  EXPECT_EQ(read.mRevision, record.mRevision);
  EXPECT_TRUE(read.mUncommitedModifications);
  EXPECT_EQ(read.mLastSave, record.mLastSave);
  EXPECT_EQ(read.mHistory, record.mHistory);

  ContentRevision content;
  content.mUncommitedModifications = true;
  // The old key must be gone afterwards, so this form empties the map too.
  QVariantMap contentMap{{"stale", 1}};
  content.toVariantMap(contentMap);
  EXPECT_EQ(contentMap.keys(), (QStringList{"id", "rev", "uncommitedmod"}));
  // Starts with random ids of its own, so equal ids below can only have come from the map.
  ContentRevision contentRead;
  ASSERT_TRUE(contentRead.fromVariantMap(contentMap));
  EXPECT_EQ(contentRead.mContentId, content.mContentId);
  EXPECT_EQ(contentRead.mRevision, content.mRevision);
  EXPECT_TRUE(contentRead.mUncommitedModifications);
}

TEST(ContainerRecords, ReadingFailuresResetTheRecord) {
  // Holds no user name, comment, build or commit type. The same text is read successfully further
  // down, so none of these is required.
  const std::string valid =
      R"({"id":"C","rev":"","uncommitedmod":false,"saveuser":"u","computername":"h",)"
      R"("savedate":"2024-03-05T07:08:09Z","revisionhistory":[)"
      R"({"saveuser":"v","computername":"h","savedate":"2020-01-01T00:00:00Z"}]})";
  struct Case {
    const char* name;
    const char* removedKey; // from the record's own map
    const char* line;       // the DEBUG line, or null for none
  } cases[] = {
      {"no id", "id", "GET_VAR_MAP_VALUE missing key id"},
      {"no rev", "rev", "GET_VAR_MAP_VALUE missing key rev"},
      {"no flag", "uncommitedmod", "GET_VAR_MAP_VALUE missing key uncommitedmod"},
      {"no save user", "saveuser", "GET_VAR_MAP_VALUE missing key saveuser"},
      {"no computer", "computername", "GET_VAR_MAP_VALUE missing key computername"},
      {"no save date", "savedate", "GET_VAR_MAP_VALUE missing key savedate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVariantMap map = tasktest::FromJson(valid);
    map.remove(c.removedKey);
    qztest::LogCapture log;
    Revision record;
    // The record gets a new id when reading fails. It is neither this one nor the "C" of the map,
    // which the length of 22 rules out.
    const QByteArray idBefore = record.mContainerId;
    EXPECT_FALSE(record.fromVariantMap(map));
    EXPECT_EQ(log.count(c.line), 1);
    EXPECT_TRUE(record.mHistory.empty());
    EXPECT_EQ(record.mContainerId.size(), 22);
    EXPECT_NE(record.mContainerId, idBefore);
  }

  // A history entry without its computer fails the whole record.
  QVariantMap map = tasktest::FromJson(valid);
  // The first entry is good and the second is broken, so the list would hold one save if entries
  // read before the failure were kept.
  QVariantList history = map["revisionhistory"].toList();
  QVariantMap entry = history[0].toMap();
  entry.remove("computername");
  map["revisionhistory"] = QVariantList{history[0], entry};
  Revision record;
  {
    // The block ends this capture before the loop below starts its own.
    qztest::LogCapture log;
    EXPECT_FALSE(record.fromVariantMap(map));
    EXPECT_EQ(log.count("GET_VAR_MAP_VALUE missing key computername"), 1);
  }
  EXPECT_TRUE(record.mHistory.empty());
  EXPECT_NE(record.mContainerId, "C");

  // Failures without a line: a date that does not read, an empty id.
  for (const char* change : {"savedate", "id"}) {
    SCOPED_TRACE(change);
    QVariantMap broken = tasktest::FromJson(valid);
    // Compared as std::string, because == on two character pointers would compare addresses. The
    // empty id is present in the map, so it fails for its value and not as a missing key.
    broken[change] = change == std::string("id") ? QString() : QStringLiteral("yesterday");
    qztest::LogCapture log;
    EXPECT_FALSE(record.fromVariantMap(broken));
    EXPECT_TRUE(log.lines().empty());
  }

  // A history entry without its user name takes the user id.
  QVariantMap withoutName = tasktest::FromJson(valid);
  // Reads into the record that has just failed several times, which shows that a failed reading
  // leaves it usable.
  ASSERT_TRUE(record.fromVariantMap(withoutName));
  ASSERT_EQ(record.mHistory.size(), 1u);
  EXPECT_EQ(record.mHistory[0].mSaveUserName, "v");
  EXPECT_EQ(record.mHistory[0].mSaveUserId, "v");

  // A content record without one of its keys: two new ids, no line.
  for (const char* key : {"id", "rev", "uncommitedmod"}) {
    SCOPED_TRACE(key);
    QVariantMap content{{"id", "I"}, {"rev", "R"}, {"uncommitedmod", true}};
    content.remove(key);
    ContentRevision read;
    // Set to the very id in the map, so the length of 22 below shows that it was replaced, whether
    // or not the map's id had been read.
    read.mContentId = "I";
    qztest::LogCapture log;
    EXPECT_FALSE(read.fromVariantMap(content));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(read.mContentId.size(), 22);
    EXPECT_EQ(read.mRevision.size(), 22);
    // The flag is false again even where the map still held true.
    EXPECT_FALSE(read.mUncommitedModifications);
  }
}
