/*
 * The defaulted destructor leaves both operands alone, since they are raw pointers.
 */
#include <KalKernel/CQLScopeClause.h>

namespace qz {

CQLScopeClause::~CQLScopeClause() = default;

} // namespace qz
