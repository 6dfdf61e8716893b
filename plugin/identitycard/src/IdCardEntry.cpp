/*
 * Writes a metadata entry as JSON, recursing through its children, and compares names through the
 * natural sort of qzStringUtils.
 */
#include <LumerisPlugin/IdCardEntry.h>

#include "IdCardJson.h"

#include <qzSystem/qzStringUtils.h>

#include <QSet>

namespace kv::client {

QString tIdCardEntry::toJson(bool withKey) const {
  QString text;
  if (withKey) text = idcardjson::quoted(mName) + QLatin1Char(':');
  if (mChildren.empty()) return text + idcardjson::quoted(mValue.toString());
  QSet<QString> names;
  for (const tIdCardEntry& child : mChildren) names.insert(child.mName);
  // A repeated name would clash as an object key, so such children become an array without keys: a
  // and b give {"a":"1","b":"2"}, a and a give ["1","2"].
  const bool asObject = names.size() == static_cast<int>(mChildren.size());
  text += asObject ? QLatin1Char('{') : QLatin1Char('[');
  for (std::size_t i = 0; i < mChildren.size(); ++i) {
    if (i) text += QLatin1Char(',');
    text += mChildren[i].toJson(asObject);
  }
  text += asObject ? QLatin1Char('}') : QLatin1Char(']');
  return text;
}

bool naturalLessThan(const QString& a, const QString& b) {
  return qz::qzStringUtils::UTF8NaturalSortFunction(a.toUtf8().toStdString(), b.toUtf8().toStdString());
}

} // namespace kv::client
