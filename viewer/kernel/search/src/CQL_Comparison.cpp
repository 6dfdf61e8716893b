/*
 * Gives a relation its printed text, from a table for symbols and from the stored word otherwise.
 */
#include <KalKernel/CQL_Comparison.h>

#include <iterator>

namespace qz {

const char* CQLRelationText(std::int32_t symbol) {
  // Indexed by relation code, so the order must follow the codes: 5 gives "!=", and 7 is already
  // outside.
  static const char* const kTexts[] = {"=", ">", "<", ">=", "<=", "!=", "=="};
  if (symbol < 0 || symbol >= static_cast<std::int32_t>(std::size(kTexts))) return "";
  return kTexts[symbol];
}

std::string CQL_Comparison::getString() const { return isSymbol ? CQLRelationText(symbol) : name; }

} // namespace qz
