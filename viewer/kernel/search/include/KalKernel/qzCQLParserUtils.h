#pragma once

#include <KalKernel/KalKernelExport.h>

namespace qz {

class CQLQStringSearchClause;

/// The validators of the typed readings of a search term. Each reads the
/// clause's term and relation and, when the term reads as its type under an
/// allowed relation, stores the reading and answers true.
class KALKERNEL_EXPORT qzCQLParserUtils {
public:
  virtual ~qzCQLParserUtils();

  static bool validateInteger(CQLQStringSearchClause& clause);
  static bool validateReal(CQLQStringSearchClause& clause);
  static bool validateString(CQLQStringSearchClause& clause);
  static bool validateBool(CQLQStringSearchClause& clause);
  static bool validateVec2d(CQLQStringSearchClause& clause);
  static bool validateVec3d(CQLQStringSearchClause& clause);
  static bool validateVec4d(CQLQStringSearchClause& clause);
};

} // namespace qz
