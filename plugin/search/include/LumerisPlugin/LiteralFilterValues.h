#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv::client {

/// The filter data the literal filter menus make from the value the user
/// points at: range records for numbers and dates, the boolean filter's
/// pair, the values of an attribute-values filter. Texts come from the
/// build's database and are read defensively: nothing here reads past a
/// text it is given. Stateless; any thread.
///
/// A range record is the list (lower bound, upper bound, lower included,
/// upper included, entered with time of day).
class LUMERISPLUGIN_EXPORT LiteralFilterValues {
public:
  /// Seconds since 1970-01-01T00:00:00 UTC (a qlonglong variant) of the
  /// date-time text of `value`: the first of `formats` that reads it (with
  /// the C locale, never the process's), else ISO 8601. A time with an
  /// offset is converted to UTC; one without is taken as UTC. A text none
  /// reads gives a null variant and the WARNING line "Unable to parse
  /// datetime text.".
  static QVariant ParseDateTime(const QVariant& value, const QStringList& formats);

  /// The records of an interval text of a range attribute: intervals such
  /// as "[10, 20]" or "]30, 40[" ('[' before the lower bound and ']' after
  /// the upper one mark them included) joined by a comma with one
  /// white-space character on each side. Bounds are the texts between the
  /// brackets and the inner comma, as they stand; for dates (`dates`) they
  /// are read with ParseDateTime, white space around them left out, and
  /// the time-of-day flag is set. An
  /// interval without exactly one inner comma or with an empty side is
  /// skipped; when none is left, the record (0, 1, true, true, false) of
  /// int bounds.
  static QVariantList ReadIntervals(const QString& text, bool dates, const QStringList& formats);

  /// The records of the value itself when the attribute is not a range:
  /// one (v, v, true, true, dates) for a single value, else one per element
  /// of the list, v being its first entry; for dates v is read with
  /// ParseDateTime. An element that is not a non-empty list is skipped.
  static QVariantList ValueIntervals(const QVariant& value, bool dates, const QStringList& formats);

  /// The values an attribute-values filter gets: valueText for a single
  /// value, else the first entry of each element of the list as text
  /// (elements that are not non-empty lists skipped).
  static QStringList Values(const QString& valueText, const QVariant& value);

  /// The boolean filter's data: (attributeName, the value as a boolean).
  static QVariantList BooleanData(const QString& attributeName, const QVariant& value);
};

} // namespace kv::client
