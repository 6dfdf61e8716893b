#pragma once

// The keys of a filter's stored form and the reading of its numbers, shared
// by filters and filter sets.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

namespace kv::client::form {

inline const QString kVersion = QStringLiteral("filterVersion");
inline const QString kType = QStringLiteral("type");
inline const QString kSetType = QStringLiteral("settype");
inline const QString kBuildId = QStringLiteral("buildid");
inline const QString kData = QStringLiteral("data");
inline const QString kOperator = QStringLiteral("operator");
inline const QString kInverted = QStringLiteral("inverted");
inline const QString kActive = QStringLiteral("active");
inline const QString kFilters = QStringLiteral("filters");

/// The number under the key when there is one that Qt reads as an integer.
inline bool ReadInteger(const QVariantMap& map, const QString& key, std::int64_t& out) {
  const auto at = map.constFind(key);
  if (at == map.constEnd()) return false;
  if (at->userType() == QMetaType::Double || at->userType() == QMetaType::Float) {
    // Qt converts any double, rounding NaN and the values past the 64-bit
    // range into whatever the cast gives: those are no integer.
    const double number = at->toDouble();
    if (!(number > -9.2e18 && number < 9.2e18)) return false;
  }
  bool ok = false;
  const qlonglong value = at->toLongLong(&ok);
  if (ok) out = value;
  return ok;
}

/// The same, for the 32-bit unsigned fields: other numbers are unreadable,
/// so that a stored value never wraps into another meaning.
inline bool ReadUnsigned(const QVariantMap& map, const QString& key, std::uint32_t& out) {
  std::int64_t value = 0;
  if (!ReadInteger(map, key, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

} // namespace kv::client::form
