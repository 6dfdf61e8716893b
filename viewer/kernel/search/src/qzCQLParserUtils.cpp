/*
 * Tries the term of a clause as a number, pattern, boolean or vector and stores the reading in the
 * clause. The relation is checked first, then the term is read. Number, boolean and vector
 * readings are written only once both have passed, so a refusal leaves the other readings alone
 * and one clause can carry several.
 */
#include <KalKernel/qzCQLParserUtils.h>

#include <KalKernel/CQLQStringSearchClause.h>

#include <QStringList>

#include <array>

namespace qz {

namespace {
// Relies on the symbol codes lying in one run from CQLEqual to CQLStrictEqual, with the code of a
// word relation outside it.
bool anyRelation(const CQLQStringSearchClause& clause) {
  return clause.comparison.symbol >= CQLEqual && clause.comparison.symbol <= CQLStrictEqual;
}

// Equality relations only: a pattern or a boolean has no order.
bool equalityRelation(const CQLQStringSearchClause& clause) {
  const auto symbol = clause.comparison.symbol;
  return symbol == CQLEqual || symbol == CQLNotEqual || symbol == CQLStrictEqual;
}

// The term as exactly N blank-separated numbers.
template <std::size_t N>
bool readVector(const CQLQStringSearchClause& clause, std::array<double, N>& out) {
  if (!anyRelation(clause)) return false;
  // Empty parts are skipped, so two blanks between numbers do no harm. For N = 2 the term "1 2 3"
  // is refused rather than cut to two numbers.
  const QStringList parts = clause.term.term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != static_cast<int>(N)) return false;
  // Filled aside first, so that "1 x" does not leave half a vector in the clause.
  std::array<double, N> read{};
  for (std::size_t i = 0; i < N; ++i) {
    bool ok = false;
    read[i] = parts[static_cast<int>(i)].toDouble(&ok);
    if (!ok) return false;
  }
  out = read;
  return true;
}
} // namespace

qzCQLParserUtils::~qzCQLParserUtils() = default;

bool qzCQLParserUtils::validateInteger(CQLQStringSearchClause& clause) {
  if (!anyRelation(clause)) return false;
  bool ok = false;
  // Fails on a fraction and on a value beyond int: "12.5" is refused here but passes validateReal.
  const int value = clause.term.term.toInt(&ok, 10);
  if (!ok) return false;
  clause.values.integerValue = value;
  clause.values.hasInteger = true;
  return true;
}

bool qzCQLParserUtils::validateReal(CQLQStringSearchClause& clause) {
  if (!anyRelation(clause)) return false;
  bool ok = false;
  // A value beyond float, such as "1e40", is refused too.
  const float value = clause.term.term.toFloat(&ok);
  if (!ok) return false;
  clause.values.realValue = value;
  clause.values.hasReal = true;
  return true;
}

bool qzCQLParserUtils::validateString(CQLQStringSearchClause& clause) {
  // The relation is tested first, so under "<" nothing is compiled and a pattern held before
  // stays.
  return equalityRelation(clause) && clause.compile(clause.term.term);
}

// Readings are stored only when the term is a boolean, so that a field of
// several types does not carry a false boolean beside its real reading.
bool qzCQLParserUtils::validateBool(CQLQStringSearchClause& clause) {
  if (!equalityRelation(clause)) return false;
  bool value = false;
  bool isInteger = false;
  const int integer = clause.term.term.toInt(&isInteger, 10);
  if (isInteger) {
    // Another integer, such as 7, is refused here and not tried as a word.
    if (integer != 0 && integer != 1) return false;
    value = integer == 1;
  } else {
    // Lower-cased, so "TRUE" and "True" count as well.
    const QString word = clause.term.term.toLower();
    if (word == QLatin1String("true"))
      value = true;
    else if (word != QLatin1String("false"))
      return false;
  }
  clause.values.boolValue = value;
  clause.values.hasBool = true;
  return true;
}

bool qzCQLParserUtils::validateVec2d(CQLQStringSearchClause& clause) {
  // N comes from the type of the array, here 2, so the target member decides how many numbers the
  // term must have.
  if (!readVector(clause, clause.values.vec2Value)) return false;
  clause.values.hasVec2 = true;
  return true;
}

bool qzCQLParserUtils::validateVec3d(CQLQStringSearchClause& clause) {
  if (!readVector(clause, clause.values.vec3Value)) return false;
  clause.values.hasVec3 = true;
  return true;
}

bool qzCQLParserUtils::validateVec4d(CQLQStringSearchClause& clause) {
  if (!readVector(clause, clause.values.vec4Value)) return false;
  clause.values.hasVec4 = true;
  return true;
}

} // namespace qz
