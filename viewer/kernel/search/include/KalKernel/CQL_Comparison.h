#pragma once

#include <KalKernel/KalKernelExport.h>

#include <cstdint>
#include <string>

namespace qz {

/// Relation codes: 0 "=", 1 ">", 2 "<", 3 ">=", 4 "<=", 5 "!=" (typed "<>"),
/// 6 "==", 7 no relation.
enum CQLRelationCode : std::int32_t {
  CQLEqual = 0,
  CQLGreater = 1,
  CQLLess = 2,
  CQLGreaterOrEqual = 3,
  CQLLessOrEqual = 4,
  CQLNotEqual = 5,
  CQLStrictEqual = 6,
  CQLNoRelation = 7
};

/// The text of relation code `symbol` ("" for any code without one).
KALKERNEL_EXPORT const char* CQLRelationText(std::int32_t symbol);

/// The relation of a search clause: a symbol, or a word such as "any".
struct KALKERNEL_EXPORT CQL_Comparison {
  bool isSymbol = true;
  std::int32_t symbol = CQLNoRelation;
  std::string name;

  /// The symbol's text, or the word of a word relation.
  std::string getString() const;
};

} // namespace qz
