// The identifiers, the stored time text and the revision records of the
// documents: the part of ContainerInterface that is plain values.

#include <TaskCore/ContainerInterface.h>

#include "AssetLog.h"
#include "AssetText.h"

#include <qzSystem/qzSystemUtils.h>

#include <QUuid>
#include <QVariantList>

#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>

namespace kv::asset {

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (H. Hinnant, "chrono-Compatible Low-Level Date Algorithms", days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The stored calendar reaches from 1970 to the end of the year 3000; a time
// outside it reads as the value of a failed conversion.
constexpr std::int64_t kLastStoredSecond = DaysFromCivil(3001, 1, 1) * 86400 - 1;
constexpr std::uint64_t kFailedConversion = std::numeric_limits<std::uint64_t>::max();

constexpr char kTimePattern[] = "%Y-%m-%dT%H:%M:%SZ";
constexpr char kEpochText[] = "1970-01-01T00:00:00Z";

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

QByteArray Utf8Of(const QVariant& value) { return value.toString().toUtf8(); }

} // namespace

// --- Identifiers, computer name, times -------------------------------------

QByteArray ContainerInterface::CreateId() {
  QByteArray id = QUuid::createUuid().toRfc4122().toBase64();
  id.replace('=', QByteArray());
  id.replace('/', '-');
  return id;
}

QByteArray ContainerInterface::GetCurrentComputerName() {
  // Asked once; a static local is initialised once even when two threads
  // ask at the same time.
  static const QByteArray name =
      QByteArray::fromStdString(qz::qzSystemUtils::GetLocalComputerName());
  return name;
}

void ContainerInterface::GetTimeFromTime_t(std::uint64_t time, QString& text) {
  // A value beyond the signed range wraps to a negative time_t, which the
  // calendar breaks down before 1970 and which reads back as a failed
  // conversion: writing and reading it again is stable.
  const auto seconds = static_cast<std::time_t>(time);
  std::tm parts{};
  char buffer[64];
  std::size_t length = 0;
  // The numeric conversions of strftime do not depend on the locale.
  if (gmtime_r(&seconds, &parts))
    length = std::strftime(buffer, sizeof buffer, kTimePattern, &parts);
  if (length == 0) {
    length = sizeof kEpochText - 1;
    std::memcpy(buffer, kEpochText, length);
  }
  text = QString::fromUtf8(buffer, static_cast<int>(length));
}

bool ContainerInterface::ParseTime(const QString& text, std::uint64_t& time) {
  // The six numbers are read as scanf's "%u-%u-%uT%u:%u:%uZ" reads them
  // (white space skipped before a number, an optional plus sign, the
  // separators matched exactly, nothing checked after the sixth number), but
  // in 64 bits, so that an overlong field is refused instead of wrapping.
  const QByteArray utf8 = text.toUtf8();
  const char* cursor = utf8.constData();
  const char* const end = cursor + utf8.size();
  static constexpr char kSeparators[] = {'-', '-', 'T', ':', ':'};
  std::uint64_t fields[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != kSeparators[i - 1]) return false;
      ++cursor;
    }
    while (cursor != end && IsCSpace(*cursor)) ++cursor;
    if (cursor != end && *cursor == '+') ++cursor;
    const auto [next, error] = std::from_chars(cursor, end, fields[i]);
    if (error != std::errc() || fields[i] > std::numeric_limits<std::uint32_t>::max()) return false;
    cursor = next;
  }
  // The calendar conversion carries fields out of range into the next one,
  // as timegm does; done here in 64 bits because the calendar record's int
  // fields cannot hold every 32-bit value.
  const auto months =
      static_cast<std::int64_t>(fields[0]) * 12 + static_cast<std::int64_t>(fields[1]) - 1;
  const std::int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  const std::int64_t month = months - year * 12 + 1;
  const std::int64_t days =
      DaysFromCivil(year, month, 1) + static_cast<std::int64_t>(fields[2]) - 1;
  const std::int64_t seconds = days * 86400 + static_cast<std::int64_t>(fields[3]) * 3600 +
                               static_cast<std::int64_t>(fields[4]) * 60 +
                               static_cast<std::int64_t>(fields[5]);
  time = seconds < 0 || seconds > kLastStoredSecond ? kFailedConversion
                                                    : static_cast<std::uint64_t>(seconds);
  return true;
}

// --- One save ---------------------------------------------------------------

void ContainerInterface::ContainerRevisionHistoryItem::toVariantMap(QVariantMap& map) const {
  QString date;
  GetTimeFromTime_t(mSaveDate, date);
  map.insert("savedate", date);
  map.insert("computername", Utf8Text(mComputerName));
  map.insert("saveuser", Utf8Text(mSaveUserId));
  map.insert("saveusername", mSaveUserName);
  map.insert("comment", Utf8Text(mComment));
  map.insert("typecommit", static_cast<uint>(mCommitTypeFlags));
  map.insert("buildid", Utf8Text(mBuildId));
  map.insert("builddate", Utf8Text(mBuildDate));
}

bool ContainerInterface::ContainerRevisionHistoryItem::fromVariantMap(const QVariantMap& map) {
  *this = ContainerRevisionHistoryItem();
  const auto fail = [this](const char* missingKey) {
    if (missingKey) LogMissingKey(missingKey);
    *this = ContainerRevisionHistoryItem();
    return false;
  };
  const auto saveUser = map.constFind("saveuser");
  if (saveUser == map.constEnd()) return fail("saveuser");
  mSaveUserId = Utf8Of(*saveUser);
  const auto saveUserName = map.constFind("saveusername");
  mSaveUserName =
      saveUserName != map.constEnd() ? saveUserName->toString() : Utf8Text(mSaveUserId);
  const auto computerName = map.constFind("computername");
  if (computerName == map.constEnd()) return fail("computername");
  mComputerName = Utf8Of(*computerName);
  const auto saveDate = map.constFind("savedate");
  if (saveDate == map.constEnd()) return fail("savedate");
  if (!ParseTime(saveDate->toString(), mSaveDate)) return fail(nullptr);
  mComment = Utf8Of(map.value("comment"));
  mCommitTypeFlags = map.value("typecommit").toUInt();
  mBuildId = Utf8Of(map.value("buildid"));
  mBuildDate = Utf8Of(map.value("builddate"));
  return true;
}

// --- Container revision record ----------------------------------------------

ContainerInterface::ContainerRevisionInformation::ContainerRevisionInformation() {
  clearRevisionInformations(false);
}

void ContainerInterface::ContainerRevisionInformation::clearRevisionInformations(bool keepHistory) {
  mRevision.clear();
  mContainerId = CreateId();
  mUncommitedModifications = false;
  if (!keepHistory) mHistory.clear();
  mLastSave = ContainerRevisionHistoryItem();
  mLastSave.mComputerName = GetCurrentComputerName();
}

void ContainerInterface::ContainerRevisionInformation::toVariantMap(QVariantMap& map) const {
  map.clear();
  map.insert("rev", Utf8Text(mRevision));
  map.insert("id", Utf8Text(mContainerId));
  map.insert("uncommitedmod", mUncommitedModifications);
  mLastSave.toVariantMap(map);
  QVariantList history;
  history.reserve(static_cast<int>(mHistory.size()));
  for (const ContainerRevisionHistoryItem& item : mHistory) {
    QVariantMap entry;
    item.toVariantMap(entry);
    history.append(entry);
  }
  map.insert("revisionhistory", history);
}

bool ContainerInterface::ContainerRevisionInformation::fromVariantMap(const QVariantMap& map) {
  const auto fail = [this](const char* missingKey) {
    if (missingKey) LogMissingKey(missingKey);
    clearRevisionInformations(false);
    return false;
  };
  mHistory.clear();
  const auto id = map.constFind("id");
  if (id == map.constEnd()) return fail("id");
  const auto revision = map.constFind("rev");
  if (revision == map.constEnd()) return fail("rev");
  const auto uncommited = map.constFind("uncommitedmod");
  if (uncommited == map.constEnd()) return fail("uncommitedmod");
  mContainerId = Utf8Of(*id);
  mRevision = Utf8Of(*revision);
  mUncommitedModifications = uncommited->toBool();
  if (!mLastSave.fromVariantMap(map)) return fail(nullptr);
  const auto history = map.constFind("revisionhistory");
  if (history != map.constEnd()) {
    const QVariantList entries = history->toList();
    mHistory.reserve(static_cast<std::size_t>(entries.size()));
    for (const QVariant& entry : entries) {
      ContainerRevisionHistoryItem item;
      if (!item.fromVariantMap(entry.toMap())) return fail(nullptr);
      mHistory.push_back(std::move(item));
    }
  }
  if (mContainerId.isEmpty()) return fail(nullptr);
  return true;
}

// --- Content revision record ------------------------------------------------

ContainerInterface::ContentRevisionInformation::ContentRevisionInformation() { clear(); }

void ContainerInterface::ContentRevisionInformation::clear() {
  mContentId = CreateId();
  mRevision = CreateId();
  mUncommitedModifications = false;
}

void ContainerInterface::ContentRevisionInformation::toVariantMap(QVariantMap& map) const {
  map.clear();
  map.insert("id", Utf8Text(mContentId));
  map.insert("rev", Utf8Text(mRevision));
  map.insert("uncommitedmod", mUncommitedModifications);
}

bool ContainerInterface::ContentRevisionInformation::fromVariantMap(const QVariantMap& map) {
  const auto id = map.constFind("id");
  const auto revision = map.constFind("rev");
  const auto uncommited = map.constFind("uncommitedmod");
  if (id == map.constEnd() || revision == map.constEnd() || uncommited == map.constEnd()) {
    clear();
    return false;
  }
  mContentId = Utf8Of(*id);
  mRevision = Utf8Of(*revision);
  mUncommitedModifications = uncommited->toBool();
  return true;
}

} // namespace kv::asset
