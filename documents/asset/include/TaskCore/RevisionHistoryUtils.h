#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <utility>
#include <vector>

namespace kv::asset {

class Container;

/// The revision history of a container as texts: the names of commit types,
/// rows for exports, the change log sorted newest first, and a short
/// readable history for a tooltip. Stateless; each call copies what it
/// reads. Run on the thread that owns the container.
class TASKCORE_EXPORT RevisionHistoryUtils {
public:
  /// One save: its date and a copy of its record.
  using tChangeLogEntry = std::pair<std::uint64_t, ContainerInterface::ContainerRevisionHistoryItem>;
  using tChangeLog = std::vector<tChangeLogEntry>;

  /// The texts of the set bits ("Creation", "Content change", "Access right
  /// change", "Freeze", "Unfreeze", "Build change") joined by ","; "n/a" for
  /// 0; unknown bits are ignored.
  static QString CommitTypeFlagToString(std::uint32_t flags);
  /// One map per earlier save, oldest first: "date" (local, ISO 8601),
  /// "user", "computer", "type", "comment".
  static QVariantList ConvertHistoryToExportData(const Container& container);
  /// Fills `entries` with the saves of `history`, newest first. With a
  /// count n other than -1 at most the n + 1 oldest saves are taken, and the
  /// answer is true when the history holds at least that many (the caller
  /// then says there are more); false when every save was taken.
  static bool SortChangeLog(const std::vector<ContainerInterface::ContainerRevisionHistoryItem>& history,
                            tChangeLog& entries, int count);
  /// A line for pending changes, then "Changelog:" and one tab-separated
  /// line per save of SortChangeLog(count), newest first, and a last line
  /// with the number shown when there are more.
  static QString ToString(const Container& container, int count);
};

} // namespace kv::asset
