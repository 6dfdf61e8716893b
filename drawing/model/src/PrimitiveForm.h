#pragma once

// What the primitives share in their setters and stored forms: the
// store-and-signal rule, the number lists that carry points and
// rectangles, and the colour texts.

#include <qzGlView/qzQtUtils.h>

#include <QColor>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <optional>

namespace kv::drawing::model::form {

/// Stores a changed value, then emits the property's signal and the
/// primitive's `modified()`. Qt's equality of each type is the rule: fuzzy
/// for points, lines and rectangles, exact otherwise, and a NaN never
/// equals anything, so it always counts as a change.
template <class Owner, class T>
void store(Owner* owner, T& stored, const T& value, void (Owner::*notify)()) {
  if (stored == value) return;
  stored = value;
  (owner->*notify)();
  emit owner->modified();
}

/// The N numbers of a stored point or rectangle, or nothing when the value
/// is not a list of exactly N elements.
template <int N> std::optional<std::array<double, N>> numbers(const QVariant& value) {
  const QVariantList list = value.toList();
  if (list.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (int i = 0; i < N; ++i) out[i] = list[i].toDouble();
  return out;
}

inline QVariantList list(std::initializer_list<double> values) {
  QVariantList out;
  for (double value : values) out.append(value);
  return out;
}

inline QString colorText(const QColor& color) { return qz::qzQtUtils::GetHexColorName(color); }

/// The colour under `key`, or `absent` when the map has none.
inline QColor color(const QVariantMap& map, const QString& key, const QColor& absent = QColor()) {
  const auto found = map.constFind(key);
  return found == map.constEnd() ? absent : qz::qzQtUtils::GetColorFromHex(found->toString());
}

inline int integer(const QVariantMap& map, const QString& key, int absent) {
  const auto found = map.constFind(key);
  return found == map.constEnd() ? absent : found->toInt();
}

inline QVariantMap parameters(const QVariantMap& map) { return map.value(QStringLiteral("parameters")).toMap(); }

/// "parameters" as the primitive's getParameters writes them.
template <class Primitive> void writeParameters(const Primitive& primitive, QVariantMap& map) {
  QVariantMap parameters;
  primitive.getParameters(parameters);
  map[QStringLiteral("parameters")] = parameters;
}

/// The outline and fill keys that shapes and free forms share.
inline void writeOutline(QVariantMap& parameters, const QColor& border, int borderSize, const QColor& fill) {
  parameters[QStringLiteral("borderColor")] = colorText(border);
  parameters[QStringLiteral("borderSize")] = borderSize;
  parameters[QStringLiteral("fillColor")] = colorText(fill);
}

} // namespace kv::drawing::model::form
