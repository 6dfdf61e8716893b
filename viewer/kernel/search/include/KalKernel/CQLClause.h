#pragma once

#include <KalKernel/KalKernelExport.h>

#include <cstdint>
#include <string>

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

/// The UTF-8 text of a search term.
struct KALKERNEL_EXPORT CQLSearchTerm {
  CQLSearchTerm() = default;
  explicit CQLSearchTerm(std::string text) : term(std::move(text)) {}
  std::string term;
};

/// The UTF-8 text of an index (a field name, with the colon the user typed).
struct KALKERNEL_EXPORT CQLIndex {
  CQLIndex() = default;
  explicit CQLIndex(std::string text) : index(std::move(text)) {}
  std::string index;
};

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
