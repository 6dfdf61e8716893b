#pragma once

#include <KalKernel/CQLClause.h>
#include <KalKernel/CQLIndex.h>
#include <KalKernel/CQL_Comparison.h>
#include <KalKernel/KalKernelExport.h>

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

class CQLCompiledPattern;
class CQLSearchClause;
struct CQLSearchTerm;

/// A search term as a Qt string.
struct KALKERNEL_EXPORT CQLQStringSearchTerm {
  CQLQStringSearchTerm() = default;
  CQLQStringSearchTerm& operator=(const CQLSearchTerm& other);
  QString term;
};

/// An index as a Qt string.
struct KALKERNEL_EXPORT CQLQStringIndex {
  CQLQStringIndex() = default;
  CQLQStringIndex& operator=(const CQLIndex& other);
  QString index;
};

/// The relation of a Qt-string search clause (codes of CQLRelationCode).
struct KALKERNEL_EXPORT CQLQString_Comparison {
  CQLQString_Comparison() = default;
  CQLQString_Comparison& operator=(const CQL_Comparison& other);
  QString getString() const;

  bool isSymbol = true;
  std::int32_t symbol = CQLNoRelation;
  QString name;
};

/// The typed readings of a term that validation found. The compiled pattern
/// is shared by copies (it is never changed once compiled, so sharing is
/// safe); compiling again replaces this object's pattern only.
struct KALKERNEL_EXPORT CQLPossibleValues {
  std::int32_t integerValue = 0;
  float realValue = 0.0f;
  std::shared_ptr<const CQLCompiledPattern> expression;
  std::array<double, 2> vec2Value{};
  std::array<double, 3> vec3Value{};
  std::array<double, 4> vec4Value{};
  bool boolValue = false;
  bool hasInteger = false;
  bool hasReal = false;
  bool hasBool = false;
  bool hasVec2 = false;
  bool hasVec3 = false;
  bool hasVec4 = false;
};

/// A search clause with Qt strings and the typed readings of its term, made
/// by qzCQLParseResult::toQString. Any thread may use distinct clauses; a
/// shared pattern may be matched from several threads at once.
class KALKERNEL_EXPORT CQLQStringSearchClause : public CQLClause {
public:
  CQLQStringSearchClause() : CQLClause(CQLQStringSearchClauseType) {}
  CQLQStringSearchClause(const CQLQStringSearchClause&) = default;
  CQLQStringSearchClause& operator=(const CQLQStringSearchClause&) = default;
  ~CQLQStringSearchClause() override;

  /// Copies the flag, index and relation and converts the texts from UTF-8;
  /// `values` stay as they are.
  CQLQStringSearchClause& operator=(const CQLSearchClause& other);

  /// Compiles `pattern` caselessly (byte-wise, no UTF mode) in place of the
  /// current one; false, and no pattern, when it does not compile.
  bool compile(const QString& pattern);

  /// Whether the compiled pattern matches somewhere in `subject`. False
  /// without a pattern, and when the run gives up at its backtracking limits
  /// (a pattern that would take exponential time counts as no match).
  bool match(const std::string& subject) const;

  CQLQStringSearchTerm term;
  CQLIndex index;
  CQLQString_Comparison comparison;
  CQLPossibleValues values;
  bool termOnly = true;
};

} // namespace qz
