#include <KalKernel/CQLClause.h>

namespace qz {

CQLClause::~CQLClause() = default;

} // namespace qz
