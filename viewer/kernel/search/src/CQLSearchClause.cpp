/*
 * Defines the defaulted destructor of the clause for a single search.
 */
#include <KalKernel/CQLSearchClause.h>

namespace qz {

CQLSearchClause::~CQLSearchClause() = default;

} // namespace qz
