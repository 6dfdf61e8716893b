#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace kv::client {

/// The data of a range filter: [attribute name, attribute type name, ranges],
/// each range [lower, upper, lower included, upper included, entered with
/// time of day]. Date bounds are whole seconds since 1970-01-01 00:00 UTC,
/// the object diagonal's squared lengths.
///
/// The data comes from stored documents of other users and is read by
/// position: a list shorter than three holds no ranges, a range that is no
/// list is skipped, missing elements of a range read as null (false for the
/// flags), and nothing is read past an end. Written ranges have both
/// "included" flags true. A plain value; any thread.
class LUMERISPLUGIN_EXPORT RangeFilterData {
public:
  /// What the editor shows a range as.
  enum Mode { DateMode = 0, NumberMode = 1, DiagonalMode = 2 };

  /// One readable range and its position in the stored list.
  struct Range {
    int position = 0;
    QVariant lower;
    QVariant upper;
    bool lowerIncluded = false;
    bool upperIncluded = false;
    bool withTime = false;
  };

  static RangeFilterData Read(const QVariant& data);

  /// The stored range record.
  static QVariantList MakeRange(const QVariant& lower, const QVariant& upper, bool withTime);
  /// A date bound as seconds, clamped to the dates the date fields can
  /// hold (so that its milliseconds never overflow); 0 for a bound that is
  /// no number.
  static std::int64_t DateSeconds(const QVariant& bound);
  static std::int64_t FirstDateSecond();
  static std::int64_t LastDateSecond();

  /// Whether the data has its three elements; without them nothing may be
  /// changed.
  bool isValid() const { return mValid; }
  /// The stored attribute name ("obbdiagonalsquared" for the diagonal).
  const QString& getName() const { return mName; }
  const QString& getTypeName() const { return mTypeName; }
  Mode getMode() const { return mMode; }
  const std::vector<Range>& getRanges() const { return mRanges; }
  /// The stored list of ranges, as read (skipped entries included).
  const QVariantList& getStoredRanges() const { return mStoredRanges; }
  /// The stored data with `ranges` in place of its list of ranges; its
  /// other elements as they were.
  QVariant withStoredRanges(const QVariantList& ranges) const;

private:
  bool mValid = false;
  QVariantList mList;
  QString mName;
  QString mTypeName;
  Mode mMode = NumberMode;
  QVariantList mStoredRanges;
  std::vector<Range> mRanges;
};

} // namespace kv::client
