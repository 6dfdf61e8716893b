/*
 * Carries a parsed search clause over to the form that validation works on, whose term is a
 * QString, and matches text against a pattern compiled for it. The assignment copies the parsed
 * parts only. The pattern comes later from compile, and until that has succeeded match answers
 * false.
 */
#include <KalKernel/CQLQStringSearchClause.h>
#include <KalKernel/CQLIndex.h>
#include <KalKernel/CQLSearchClause.h>
#include <KalKernel/CQLSearchTerm.h>
#include <KalKernel/CQL_Comparison.h>

#include <KalKernel/CQLCompiledPattern.h>

namespace qz {

CQLQStringSearchClause::~CQLQStringSearchClause() = default;

CQLQStringSearchTerm& CQLQStringSearchTerm::operator=(const CQLSearchTerm& other) {
  term = QString::fromStdString(other.term);
  return *this;
}

CQLQStringIndex& CQLQStringIndex::operator=(const CQLIndex& other) {
  index = QString::fromStdString(other.index);
  return *this;
}

CQLQString_Comparison& CQLQString_Comparison::operator=(const CQL_Comparison& other) {
  isSymbol = other.isSymbol;
  symbol = other.symbol;
  name = QString::fromStdString(other.name);
  return *this;
}

QString CQLQString_Comparison::getString() const {
  return isSymbol ? QString::fromLatin1(CQLRelationText(symbol)) : name;
}

// values is not touched, so readings or a pattern already stored here outlive the assignment.
CQLQStringSearchClause& CQLQStringSearchClause::operator=(const CQLSearchClause& other) {
  termOnly = other.termOnly;
  index = other.index;
  comparison = other.comparison;
  term = other.term;
  return *this;
}

bool CQLQStringSearchClause::compile(const QString& pattern) {
  // A pattern that fails to compile also drops the one held before, so match does not go on with
  // the old one.
  values.expression.reset(CQLCompiledPattern::Compile(pattern));
  return values.expression != nullptr;
}

bool CQLQStringSearchClause::match(const std::string& subject) const {
  return values.expression != nullptr && values.expression->matches(subject);
}

} // namespace qz
