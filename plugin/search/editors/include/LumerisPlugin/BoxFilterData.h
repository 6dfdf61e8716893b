#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LiveGenCore/ofUnit.h>
#include <Wm4/Vector3.h>

#include <QVariant>
#include <QVariantList>

namespace kv::client {

/// The stored form of a box filter's data, a list of eight values: the
/// minimum corner (x, y, z), the maximum corner, the strictly-included flag
/// (only parts wholly inside) and the factor from millimetres to the
/// build's unit. Stored data comes from other users' documents, so reading
/// trusts neither the count, the kinds nor the range of the values.
/// Stateless; any thread.
class LUMERISPLUGIN_EXPORT BoxFilterData {
public:
  static constexpr int cSize = 8;
  static constexpr int cStrictIndex = 6;

  /// The corners of an eight-value list, as single-precision numbers. A
  /// number beyond the single-precision range (an infinity too) is taken
  /// as the largest finite value of its sign. False, the corners left as
  /// they are, for a list of another length or when one of the first six
  /// values is no number (a NaN, a text, a list...).
  static bool ReadCorners(const QVariantList& values, Wm4::Vector3<float>& minimum, Wm4::Vector3<float>& maximum);

  /// `value` as a single-precision number; beyond that range the largest
  /// finite value of its sign (a plain conversion would be undefined).
  static float Narrowed(double value);

  /// The eight-value list of a box in a build of that unit.
  static QVariantList Make(const Wm4::Vector3<double>& minimum, const Wm4::Vector3<double>& maximum, bool strict,
                           ofUnit::Unit unit);
};

} // namespace kv::client
