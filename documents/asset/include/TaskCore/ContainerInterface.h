#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <vector>

namespace kv::asset {

/// Identifiers of containers and contents: 22 characters made by
/// ContainerInterface::CreateId, ordered byte by byte wherever they are keys.
using tContainerId = QByteArray;
using tContentId = QByteArray;

/// Base of the review documents kept in memory (task containers and
/// sessions), with the identifier recipe, the stored form of times and the
/// revision records that every stored document carries.
///
/// The records are plain values: copy them freely, use each copy from one
/// thread at a time. The static operations may be called from any thread.
class TASKCORE_EXPORT ContainerInterface : public QObject {
  Q_OBJECT

public:
  /// One save of a container. A default item has 0 and empty values.
  struct TASKCORE_EXPORT ContainerRevisionHistoryItem {
    std::uint64_t mSaveDate = 0;
    QByteArray mSaveUserId;
    QString mSaveUserName;
    QByteArray mComputerName;
    QByteArray mComment;
    QByteArray mBuildId;
    /// The build's date, kept as the text it came as.
    QByteArray mBuildDate;
    /// Bit set of what the save changed.
    std::uint32_t mCommitTypeFlags = 0;

    bool operator==(const ContainerRevisionHistoryItem& other) const = default;

    /// Sets the eight keys of a save ("savedate", "computername", "saveuser",
    /// "saveusername", "comment", "typecommit", "buildid", "builddate");
    /// other keys of the map stay.
    void toVariantMap(QVariantMap& map) const;
    /// Reads the keys toVariantMap writes. "saveuser", "computername" and a
    /// "savedate" that ParseTime reads are required: without them the item
    /// becomes a default item and the answer is false (a missing key logs
    /// "GET_VAR_MAP_VALUE missing key " and the key at DEBUG level).
    bool fromVariantMap(const QVariantMap& map);
  };

  /// The revision state of a container or session document.
  struct TASKCORE_EXPORT ContainerRevisionInformation {
    /// The document store's revision; empty while never stored.
    QByteArray mRevision;
    tContainerId mContainerId;
    ContainerRevisionHistoryItem mLastSave;
    /// The earlier saves.
    std::vector<ContainerRevisionHistoryItem> mHistory;
    bool mUncommitedModifications = false;

    /// A record as clearRevisionInformations(false) leaves it.
    ContainerRevisionInformation();

    /// Empties the revision, takes a new container id, clears the flag and
    /// makes the last save a default item naming this machine; the history is
    /// emptied unless keepHistory is true.
    void clearRevisionInformations(bool keepHistory);

    /// Empties the map, then writes "rev", "id", "uncommitedmod", the last
    /// save's keys and "revisionhistory".
    void toVariantMap(QVariantMap& map) const;
    /// Reads what toVariantMap writes. "id", "rev", "uncommitedmod", the last
    /// save and every history entry are required, and the id must not be
    /// empty; on failure the record is cleared (new id, no history) and the
    /// answer is false.
    bool fromVariantMap(const QVariantMap& map);
  };

  /// The revision state of one content.
  struct TASKCORE_EXPORT ContentRevisionInformation {
    tContentId mContentId;
    QByteArray mRevision;
    bool mUncommitedModifications = false;

    /// New content id and revision, flag false.
    ContentRevisionInformation();
    void clear();

    /// Empties the map, then writes "id", "rev" and "uncommitedmod".
    void toVariantMap(QVariantMap& map) const;
    /// All three keys are required; without one the record is cleared (two
    /// new ids) and the answer is false, without a log line.
    bool fromVariantMap(const QVariantMap& map);
  };

  ~ContainerInterface() override;

  /// A new identifier: the standard Base64 of a random UUID's 16 bytes
  /// without its "=" padding, "/" replaced by "-" (22 characters).
  static QByteArray CreateId();
  /// This machine's name in UTF-8, asked once per process; empty when the
  /// system does not give one.
  static QByteArray GetCurrentComputerName();
  /// Writes a time (seconds since 1970-01-01 UTC) in the stored form
  /// "%Y-%m-%dT%H:%M:%SZ". Never fails: a time the calendar cannot break down
  /// is written 1970-01-01T00:00:00Z.
  static void GetTimeFromTime_t(std::uint64_t time, QString& text);
  /// Reads six numbers in the stored form; fields out of range carry into
  /// the next one (month 13 is January of the next year). False, with `time`
  /// unchanged, when fewer than six numbers read or one needs more than 32
  /// bits. A moment before 1970 or after the year 3000 gives all bits set.
  static bool ParseTime(const QString& text, std::uint64_t& time);

protected:
  ContainerInterface();
};

} // namespace kv::asset
