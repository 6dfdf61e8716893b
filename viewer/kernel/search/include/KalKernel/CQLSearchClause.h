#pragma once

#include <KalKernel/CQLClause.h>
#include <KalKernel/CQLIndex.h>
#include <KalKernel/CQLSearchTerm.h>
#include <KalKernel/CQL_Comparison.h>
#include <KalKernel/KalKernelExport.h>

namespace qz {

/// A search clause as the parser makes it: a bare term, or index, relation
/// and term.
class KALKERNEL_EXPORT CQLSearchClause : public CQLClause {
public:
  CQLSearchClause() : CQLClause(CQLSearchClauseType) {}
  CQLSearchClause(const CQLSearchClause&) = default;
  CQLSearchClause& operator=(const CQLSearchClause&) = default;
  ~CQLSearchClause() override;

  bool termOnly = true;
  CQLSearchTerm term;
  CQLIndex index;
  CQL_Comparison comparison;
};

} // namespace qz
