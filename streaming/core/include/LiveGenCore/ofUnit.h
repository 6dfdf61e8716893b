#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <string>

/// The five length units of a build, their names and the factors between
/// them. Stateless; any thread.
namespace ofUnit {

enum Unit : int { U_Millimeter = 0, U_Centimeter = 1, U_Decimeter = 2, U_Meter = 3, U_Inch = 4, U_Invalid = 5 };

/// The value expressed in the target unit. A unit outside the five known
/// ones has no factor: the value comes back unchanged (factor 1.0).
LIVEGENCORE_EXPORT double Convert(Unit from, Unit to, double value);
/// What a length in `from` is multiplied by to express it in `to`; 1.0 for
/// equal units and whenever either unit is unknown.
LIVEGENCORE_EXPORT double GetMulFactorToConvertUnit(Unit from, Unit to);
/// Exact, case-sensitive long names only ("meter", never "m"); else U_Invalid.
LIVEGENCORE_EXPORT Unit StringToUnit(const std::string& text);
/// The long or short name; empty for U_Invalid and any other value.
LIVEGENCORE_EXPORT std::string UnitToString(Unit unit);
LIVEGENCORE_EXPORT std::string UnitToStringShort(Unit unit);
/// The five long names in table order joined by the separator.
LIVEGENCORE_EXPORT std::string GetAllUnitAsString(const std::string& separator);

} // namespace ofUnit
