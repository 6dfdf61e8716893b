/*
 * Converts a box filter between its flat list of stored values and corner vectors. Make writes the
 * list in double precision, and ReadCorners takes the two corners back in single precision,
 * passing each number through Narrowed.
 */
#include <LumerisPlugin/BoxFilterData.h>

#include <cmath>
#include <limits>

namespace kv::client {

namespace {

/// A stored value as a single-precision number; false when it is none.
bool ReadFloat(const QVariant& value, float& out) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok || std::isnan(number)) return false;
  out = BoxFilterData::Narrowed(number);
  return true;
}

} // namespace

float BoxFilterData::Narrowed(double value) {
  // NaN is tested first because fmin and fmax drop it and would return a limit instead. Values
  // beyond float range are clamped: 1e300 becomes the largest float.
  constexpr double largest = std::numeric_limits<float>::max();
  return std::isnan(value) ? std::numeric_limits<float>::quiet_NaN()
                           : static_cast<float>(std::fmax(-largest, std::fmin(largest, value)));
}

bool BoxFilterData::ReadCorners(const QVariantList& values, Wm4::Vector3<float>& minimum,
                                Wm4::Vector3<float>& maximum) {
  if (values.size() != cSize) return false;
  float read[6];
  // Reads into a local array first, so a bad entry leaves both output corners untouched.
  for (int i = 0; i < 6; ++i)
    if (!ReadFloat(values[i], read[i])) return false;
  minimum = Wm4::Vector3<float>(read[0], read[1], read[2]);
  maximum = Wm4::Vector3<float>(read[3], read[4], read[5]);
  return true;
}

QVariantList BoxFilterData::Make(const Wm4::Vector3<double>& minimum, const Wm4::Vector3<double>& maximum,
                                 bool strict, ofUnit::Unit unit) {
  // Order matters to ReadCorners: minimum at 0 to 2, maximum at 3 to 5, then the strict flag and
  // the millimetre-to-unit factor. The coordinates themselves are stored unscaled.
  return QVariantList{minimum[0], minimum[1], minimum[2], maximum[0], maximum[1], maximum[2], strict,
                      ofUnit::GetMulFactorToConvertUnit(ofUnit::U_Millimeter, unit)};
}

} // namespace kv::client
