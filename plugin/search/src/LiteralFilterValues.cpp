#include <LumerisPlugin/LiteralFilterValues.h>

#include "PluginLog.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace kv::client {

namespace {

QVariantList Record(const QVariant& low, const QVariant& high, bool lowIncluded, bool highIncluded,
                    bool timeOfDay) {
  return {low, high, lowIncluded, highIncluded, timeOfDay};
}

// The first entry of a multi-valued element; invalid for an element that
// is not a non-empty list.
QVariant FirstEntry(const QVariant& element) {
  if (element.type() != QVariant::List) return {};
  const QVariantList entries = element.toList();
  return entries.isEmpty() ? QVariant() : entries.front();
}

// Texts without an offset are UTC. Qt reads them as wall-clock times of
// the process zone, which do not exist in its daylight-saving gaps; so the
// UTC offset is supplied whenever the format reads none.
QDateTime ReadAsUtc(const QLocale& c, const QString& text, const QString& format) {
  if (!format.contains(QLatin1Char('t'))) {
    const QDateTime utc = c.toDateTime(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
    if (utc.isValid()) return utc;
  }
  return c.toDateTime(text, format);
}

QDateTime ReadIsoAsUtc(const QString& text) {
  const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
  if (time.isValid() && time.timeSpec() != Qt::LocalTime) return time;
  const QDateTime utc = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
  return utc.isValid() ? utc : time;
}

} // namespace

QVariant LiteralFilterValues::ParseDateTime(const QVariant& value, const QStringList& formats) {
  const QString text = value.toString();
  QDateTime time;
  const QLocale c = QLocale::c();
  for (const QString& format : formats) {
    time = ReadAsUtc(c, text, format);
    if (time.isValid()) break;
  }
  if (!time.isValid()) time = ReadIsoAsUtc(text);
  if (!time.isValid()) {
    pluginlog::Line(qz::WARNING) << "Unable to parse datetime text.";
    return {};
  }
  // A text with an offset or a zone names its own instant.
  if (time.timeSpec() == Qt::LocalTime)
    time.setTimeSpec(Qt::UTC);
  else
    time = time.toUTC();
  return QVariant(qlonglong(time.toMSecsSinceEpoch() / 1000));
}

QVariantList LiteralFilterValues::ReadIntervals(const QString& text, bool dates,
                                                const QStringList& formats) {
  static const QRegularExpression separator(QStringLiteral("\\s,\\s"));
  QVariantList records;
  for (const QString& interval : text.split(separator, Qt::SkipEmptyParts)) {
    const QStringList sides = interval.split(QLatin1Char(','));
    if (sides.size() != 2 || sides[0].isEmpty() || sides[1].isEmpty()) continue;
    const QString& low = sides[0];
    const QString& high = sides[1];
    const QString lowText = low.mid(1);
    const QString highText = high.left(high.size() - 1);
    const bool lowIncluded = low.front() == QLatin1Char('[');
    const bool highIncluded = high.back() == QLatin1Char(']');
    // The notation writes a space after the inner comma; a date reader
    // would refuse the bound for it, where a number's reader skips it.
    if (dates)
      records.append(QVariant(Record(ParseDateTime(lowText.trimmed(), formats),
                                     ParseDateTime(highText.trimmed(), formats), lowIncluded,
                                     highIncluded, true)));
    else
      records.append(QVariant(Record(lowText, highText, lowIncluded, highIncluded, false)));
  }
  if (records.isEmpty()) records.append(QVariant(Record(0, 1, true, true, false)));
  return records;
}

QVariantList LiteralFilterValues::ValueIntervals(const QVariant& value, bool dates,
                                                 const QStringList& formats) {
  const auto single = [&](const QVariant& v) {
    const QVariant bound = dates ? ParseDateTime(v, formats) : v;
    return QVariant(Record(bound, bound, true, true, dates));
  };
  if (value.type() != QVariant::List) return {single(value)};
  QVariantList records;
  for (const QVariant& element : value.toList()) {
    const QVariant first = FirstEntry(element);
    if (first.isValid()) records.append(single(first));
  }
  return records;
}

QStringList LiteralFilterValues::Values(const QString& valueText, const QVariant& value) {
  if (value.type() != QVariant::List) return {valueText};
  QStringList values;
  for (const QVariant& element : value.toList()) {
    const QVariant first = FirstEntry(element);
    if (first.isValid()) values.append(first.toString());
  }
  return values;
}

QVariantList LiteralFilterValues::BooleanData(const QString& attributeName, const QVariant& value) {
  return {attributeName, value.toBool()};
}

} // namespace kv::client
