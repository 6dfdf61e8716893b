#pragma once

#include <KalKernel/CQLClause.h>
#include <KalKernel/KalKernelExport.h>

#include <cstdint>

namespace qz {

/// Two clauses joined by a boolean operator; "a not b" means a and not b.
class KALKERNEL_EXPORT CQLScopeClause : public CQLClause {
public:
  enum Operator : std::int32_t { And = 0, Or = 1, Not = 2, Invalid = 3 };

  CQLScopeClause() : CQLClause(CQLScopeClauseType) {}
  CQLScopeClause(const CQLScopeClause&) = default;
  CQLScopeClause& operator=(const CQLScopeClause&) = default;
  ~CQLScopeClause() override;

  CQLClause* right = nullptr;
  std::int32_t op = Invalid;
  CQLClause* left = nullptr;
};

} // namespace qz
