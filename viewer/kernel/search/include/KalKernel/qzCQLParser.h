#pragma once

#include <KalKernel/CQLClause.h>
#include <KalKernel/CQL_Comparison.h>
#include <KalKernel/KalKernelExport.h>
#include <KalKernel/qzCQLParseResult.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace qz {

/// Parses the search language: clauses "index relation term" and bare
/// terms, joined left to right by "and", "or" and "not" (one precedence) and
/// grouped by parentheses.
///
/// The scanner and parser behind it keep process-wide state, so one parse
/// runs at a time in the whole process: a parseString while another runs
/// (on any thread, any parser) is refused with a line on standard output and
/// false. A parser may be used from any thread, one call at a time.
/// The registration operations are called by the grammar actions during a
/// parse; each returns the id it gave, or -1 after raising the error flag.
class KALKERNEL_EXPORT qzCQLParser {
public:
  qzCQLParser();
  qzCQLParser(const qzCQLParser&) = delete;
  qzCQLParser& operator=(const qzCQLParser&) = delete;
  virtual ~qzCQLParser();

  /// The parser running parseString, or null.
  static qzCQLParser* Get();

  /// Parses the UTF-8 `query`; true when it forms one clause tree, which
  /// getCQLResult then holds until the next parse or clear. A query holding
  /// a zero byte is refused.
  bool parseString(const std::string& query);
  const qzCQLParseResult& getCQLResult() const { return result; }
  void clearCQLResult();

  int registerIndex(const char* text);
  int registerSearchTerm(const char* text);
  int registerComparitor(const char* word);
  int registerComparitorSymbol(int token);
  int registerIndexedSearch(int indexId, int comparatorId, int termId);
  int registerTermedSearch(int termId);
  int registerScope(int clauseId);
  int registerScopeWithBool(int leftId, int booleanToken, int rightId);
  /// A copy of `text` that lives until the end of the current parse.
  char* registerString(const char* text);
  int getKeyword(const char* word) const;
  void addQuotedString(const char* text);
  void clearQuotedString();
  const std::string& getQuotedString() const { return quotedString; }
  void addError(const char* message);

  qzCQLParseResult result;
  std::int32_t nextId = 0;
  std::string quotedString;
  std::map<std::string, int> keywords;
  std::map<int, CQL_Comparison> comparators;
  std::map<int, std::string> indexes;
  std::map<int, std::string> terms;
  std::map<int, CQLClause*> pendingClauses;
  std::list<std::string> strings;
  bool errorFlag = false;

  /// Taken by compare-exchange, so that two threads never both enter the
  /// process-wide scanner.
  static std::atomic<qzCQLParser*> msCurrentContext;

private:
  int fail();
};

} // namespace qz
