#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSystem/qzVariant.h>

#include <QString>

#include <map>
#include <vector>

namespace kal {
struct kalDMTypes;
}

namespace qz {

class CQLClause;
class CQLQStringSearchClause;

/// The clause tree of one parse. It owns every clause in `clauses`;
/// `terminalClauses` (the roots) and the links inside scope clauses do not
/// own. Not thread-safe: one thread uses a result at a time.
class KALKERNEL_EXPORT qzCQLParseResult {
public:
  using tValidator = bool (*)(CQLQStringSearchClause&);

  qzCQLParseResult();
  qzCQLParseResult(const qzCQLParseResult&) = delete;
  qzCQLParseResult& operator=(const qzCQLParseResult&) = delete;
  virtual ~qzCQLParseResult();

  /// Takes ownership of `clause`.
  void addClause(CQLClause* clause);
  void addTerminalScopeClause(CQLClause* clause);
  /// Deletes every clause and empties both lists.
  void clearParseResult();
  const std::vector<CQLClause*>& getTerminalClauses() const { return terminalClauses; }

  /// Prints every root to standard output, nested clauses indented.
  void printContent() const;

  /// A new result in Qt-string form, owned by the caller; null when a clause
  /// cannot be converted.
  qzCQLParseResult* toQString() const;

  /// Validates a result made by toQString against `fields` in place (indexes
  /// rewritten to the fields' keys, typed readings stored, patterns
  /// compiled); false with getLastError at the first clause that fails.
  bool isValid(const std::map<QString, kal::kalDMTypes>& fields);
  const QString& getLastError() const { return lastError; }

  std::vector<CQLClause*> clauses;
  std::vector<CQLClause*> terminalClauses;
  std::map<qz::qzVariant::Type, tValidator> validators;
  QString lastError;

private:
  bool validateParser(CQLClause* clause, const std::map<QString, kal::kalDMTypes>& fields);
  bool validateType(const std::vector<qz::qzVariant::Type>& types, CQLQStringSearchClause& clause);
  bool validateType(qz::qzVariant::Type type, CQLQStringSearchClause& clause);
  void printContent(const CQLClause* clause, int depth) const;
};

} // namespace qz
