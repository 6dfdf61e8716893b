/*
 * Converts lengths between units and translates units to and from their names, with one table
 * behind every function.
 */
#include <LiveGenCore/ofUnit.h>

namespace ofUnit {

namespace {

struct UnitInfo {
  const char* name;
  const char* shortName;
  double millimeters;
};

// Indexed by the Unit value, so the rows must keep the order of the enumeration.
constexpr UnitInfo kUnits[] = {
    {"millimeter", "mm", 1.0}, {"centimeter", "cm", 10.0}, {"decimeter", "dm", 100.0},
    {"meter", "m", 1000.0},    {"inch", "in", 25.4},
};
constexpr int kUnitCount = int(sizeof(kUnits) / sizeof(kUnits[0]));

bool known(Unit unit) { return int(unit) >= 0 && int(unit) < kUnitCount; }

} // namespace

// Goes through millimetres: inch to centimetre is 25.4 / 10 = 2.54. An unknown unit gives 1.0, so
// Convert then returns its value unchanged.
double GetMulFactorToConvertUnit(Unit from, Unit to) {
  if (from == to || !known(from) || !known(to)) return 1.0;
  return kUnits[from].millimeters / kUnits[to].millimeters;
}

double Convert(Unit from, Unit to, double value) { return GetMulFactorToConvertUnit(from, to) * value; }

// Matches full names exactly, case included; "mm" gives U_Invalid.
Unit StringToUnit(const std::string& text) {
  for (int i = 0; i < kUnitCount; ++i)
    if (text == kUnits[i].name) return Unit(i);
  return U_Invalid;
}

std::string UnitToString(Unit unit) { return known(unit) ? kUnits[unit].name : ""; }

std::string UnitToStringShort(Unit unit) { return known(unit) ? kUnits[unit].shortName : ""; }

std::string GetAllUnitAsString(const std::string& separator) {
  std::string all;
  for (int i = 0; i < kUnitCount; ++i) {
    // Puts the separator between names, with none before the first.
    if (i) all += separator;
    all += kUnits[i].name;
  }
  return all;
}

} // namespace ofUnit
