#pragma once

// The suffix the plug-in shows after a length in the build's unit, in its
// source form: each panel translates it in its own context.

#include <LiveGenCore/ofUnit.h>

namespace kv::client {

/// "mm", "cm", "dm", "m" or "inch"; empty for a unit outside the five.
inline const char* UnitSuffix(ofUnit::Unit unit) {
  switch (unit) {
  case ofUnit::U_Millimeter: return "mm";
  case ofUnit::U_Centimeter: return "cm";
  case ofUnit::U_Decimeter: return "dm";
  case ofUnit::U_Meter: return "m";
  case ofUnit::U_Inch: return "inch";
  default: return "";
  }
}

} // namespace kv::client
