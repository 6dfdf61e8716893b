#pragma once

#include <KalKernel/KalKernelExport.h>

#include <cstdint>

namespace qz {

/// The kind of a node of a parsed search: the parser makes kinds 0 and 1,
/// the Qt-string conversion of a result makes kinds 2 and 1.
enum CQLClauseType : std::int32_t {
  CQLSearchClauseType = 0,
  CQLScopeClauseType = 1,
  CQLQStringSearchClauseType = 2
};

/// A node of the clause tree. The tree's nodes are owned by the parse result
/// that holds them; links between nodes never own.
class KALKERNEL_EXPORT CQLClause {
public:
  virtual ~CQLClause();
  CQLClauseType getType() const { return type; }

  CQLClauseType type;

protected:
  explicit CQLClause(CQLClauseType clauseType) : type(clauseType) {}
  CQLClause(const CQLClause&) = default;
  CQLClause& operator=(const CQLClause&) = default;
};

} // namespace qz
