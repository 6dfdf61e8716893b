/*
 * Runs the generated scanner and parser over a query and collects the clause tree that their calls
 * build. parseString claims msCurrentContext, the bridge functions forward to the parser held
 * there, and the claim is dropped at the end. Indexes, relations, terms and clauses are filed
 * under ids that go back to the grammar, and a later call takes the pieces out again to build a
 * larger one. What remains in pendingClauses becomes the roots. A refused registration sets
 * errorFlag, and that fails the whole parse.
 */
#include <KalKernel/qzCQLParser.h>
#include <KalKernel/CQLScopeClause.h>
#include <KalKernel/CQLSearchClause.h>

#include "cqlBridge.h"

#include <climits>
#include <iostream>

namespace qz {

namespace {
// Token values of the grammar; the keyword table and the registration calls
// use them, so they are fixed.
constexpr int kTokenAnd = 260;
constexpr int kTokenOr = 261;
constexpr int kTokenNot = 262;
constexpr int kTokenGE = 263;
constexpr int kTokenGT = 264;
constexpr int kTokenLE = 265;
constexpr int kTokenNE = 266;
constexpr int kTokenLT = 267;
constexpr int kTokenEQEQ = 268;
constexpr int kTokenEQ = 269;

void printLine(const char* text) { std::cout << text << std::endl; }

// Moves the entry `id` out of `table`; false when it is not there.
template <class Table, class Value>
bool take(Table& table, int id, Value& out) {
  // An unknown id leaves out as it was.
  auto it = table.find(id);
  if (it == table.end()) return false;
  out = std::move(it->second);
  table.erase(it);
  return true;
}
} // namespace

// Serves as both the lock on the scanner and the target of the bridge calls; null means that no
// parse is running.
std::atomic<qzCQLParser*> qzCQLParser::msCurrentContext{nullptr};

qzCQLParser::qzCQLParser() {
  // Lower case only, and getKeyword compares exactly, so "AND" is an ordinary word.
  keywords["and"] = kTokenAnd;
  keywords["or"] = kTokenOr;
  keywords["not"] = kTokenNot;
}

qzCQLParser::~qzCQLParser() { clearCQLResult(); }

qzCQLParser* qzCQLParser::Get() { return msCurrentContext.load(); }

// Deletes the tree of the last parse, so clause pointers taken from the result do not outlive the
// next parseString.
void qzCQLParser::clearCQLResult() {
  nextId = 0;
  quotedString.clear();
  errorFlag = false;
  comparators.clear();
  indexes.clear();
  terms.clear();
  pendingClauses.clear();
  strings.clear();
  result.clearParseResult();
}

bool qzCQLParser::parseString(const std::string& query) {
  qzCQLParser* expected = nullptr;
  // The scanner's state is shared by the process, so a second parse is refused at once instead of
  // waiting. It returns before clearCQLResult and so keeps this parser's earlier result.
  if (!msCurrentContext.compare_exchange_strong(expected, this)) {
    printLine("Error parsing, not multithreaded");
    return false;
  }
  clearCQLResult();
  // The scanner counts its input in int. The texts it hands on end at a
  // zero byte, which would silently cut a word or quoted string short, so
  // a query holding one is refused rather than searched for something else.
  if (query.size() > static_cast<std::size_t>(INT_MAX - 2) || query.find('\0') != std::string::npos) {
    errorFlag = true;
  } else {
    cqlScanBegin(query.data(), query.size());
    // The outcome rests on errorFlag and not on the last return value: a refused registration
    // fails the query even if cqlparse then returns 0.
    while (cqlparse() != 0 && !errorFlag) {
    }
    cqlScanEnd();
  }
  if (!errorFlag) {
    // Pieces that no clause took are reported and dropped, but do not fail the parse.
    if (!comparators.empty()) printLine("Weird, one comparator has been forgotten");
    if (!indexes.empty()) printLine("Weird, one index has been forgotten");
    if (!terms.empty()) printLine("Weird, one search term has been forgotten");
    comparators.clear();
    indexes.clear();
    terms.clear();
    // Clauses that became operands have been taken out, so only roots are left: for "a and b" both
    // leaves are gone and the AND clause remains.
    for (const auto& [id, clause] : pendingClauses) result.addTerminalScopeClause(clause);
  }
  // Drops borrowed pointers only. The clauses, also those of a failed parse, stay with result
  // until it is cleared.
  pendingClauses.clear();
  strings.clear();
  const bool ok = !errorFlag;
  // Comes after the last use of the scanner, because another thread may start a parse as soon as
  // this is null.
  msCurrentContext.store(nullptr);
  return ok;
}

// Ids count up from 0, so -1 is not one of them, and a later call that is handed it fails as well.
int qzCQLParser::fail() {
  errorFlag = true;
  return -1;
}

int qzCQLParser::registerIndex(const char* text) {
  // All tables draw their ids from the one counter, so an index id passed as a term id is not
  // found rather than mistaken for a term.
  indexes[nextId] = text;
  return nextId++;
}

int qzCQLParser::registerSearchTerm(const char* text) {
  terms[nextId] = text;
  return nextId++;
}

int qzCQLParser::registerComparitor(const char* word) {
  CQL_Comparison comparison;
  comparison.isSymbol = false;
  // Lies outside the symbol codes, so the relation checks of the validators do not take a word for
  // a symbol.
  comparison.symbol = CQLNoRelation;
  comparison.name = word;
  comparators[nextId] = std::move(comparison);
  return nextId++;
}

int qzCQLParser::registerComparitorSymbol(int token) {
  std::int32_t code = 0;
  switch (token) {
  case kTokenGE: code = CQLGreaterOrEqual; break;
  case kTokenGT: code = CQLGreater; break;
  case kTokenLE: code = CQLLessOrEqual; break;
  case kTokenNE: code = CQLNotEqual; break;
  case kTokenLT: code = CQLLess; break;
  case kTokenEQEQ: code = CQLStrictEqual; break;
  case kTokenEQ: code = CQLEqual; break;
  default: return fail();
  }
  CQL_Comparison comparison;
  comparison.isSymbol = true;
  comparison.symbol = code;
  comparators[nextId] = std::move(comparison);
  return nextId++;
}

int qzCQLParser::registerIndexedSearch(int indexId, int comparatorId, int termId) {
  // All three ids are checked before the first piece is taken, so a refusal leaves the tables
  // unchanged.
  if (!indexes.count(indexId) || !comparators.count(comparatorId) || !terms.count(termId))
    return fail();
  auto* clause = new CQLSearchClause;
  clause->termOnly = false;
  take(indexes, indexId, clause->index.index);
  take(comparators, comparatorId, clause->comparison);
  take(terms, termId, clause->term.term);
  // result becomes the owner, and pendingClauses merely borrows the pointer.
  result.addClause(clause);
  pendingClauses[nextId] = clause;
  return nextId++;
}

int qzCQLParser::registerTermedSearch(int termId) {
  auto* clause = new CQLSearchClause;
  if (!take(terms, termId, clause->term.term)) {
    // Nothing owns the clause yet, so it has to be freed here.
    delete clause;
    return fail();
  }
  clause->termOnly = true;
  result.addClause(clause);
  pendingClauses[nextId] = clause;
  return nextId++;
}

int qzCQLParser::registerScope(int clauseId) {
  // Hands the same id back without making a clause, so this step adds no level to the tree.
  return pendingClauses.count(clauseId) ? clauseId : fail();
}

int qzCQLParser::registerScopeWithBool(int leftId, int booleanToken, int rightId) {
  std::int32_t op = CQLScopeClause::Invalid;
  switch (booleanToken) {
  case kTokenAnd: op = CQLScopeClause::And; break;
  case kTokenOr: op = CQLScopeClause::Or; break;
  case kTokenNot: op = CQLScopeClause::Not; break;
  default: return fail();
  }
  // The same id on both sides would make one clause both operands.
  if (leftId == rightId || !pendingClauses.count(leftId) || !pendingClauses.count(rightId))
    return fail();
  auto* clause = new CQLScopeClause;
  clause->op = op;
  // Taking the operands out of pendingClauses keeps a clause from getting a second parent and from
  // being counted as a root.
  take(pendingClauses, leftId, clause->left);
  take(pendingClauses, rightId, clause->right);
  result.addClause(clause);
  pendingClauses[nextId] = clause;
  return nextId++;
}

char* qzCQLParser::registerString(const char* text) {
  strings.emplace_back(text);
  // Points into the stored string, so it is good at most until strings is cleared at the end of
  // the parse.
  return strings.back().data();
}

int qzCQLParser::getKeyword(const char* word) const {
  auto it = keywords.find(word);
  // 0 stands for an ordinary word, as no keyword has that value.
  return it == keywords.end() ? 0 : it->second;
}

// Appends, so a quoted string may arrive in pieces; clearQuotedString has to run before the next
// one starts.
void qzCQLParser::addQuotedString(const char* text) { quotedString += text; }

void qzCQLParser::clearQuotedString() { quotedString.clear(); }

// The message is dropped; the caller of parseString learns only that the query failed.
void qzCQLParser::addError(const char*) { errorFlag = true; }

} // namespace qz

// The bridges run only inside parseString, which holds msCurrentContext.
using qz::qzCQLParser;

extern "C" {
int cqlBridgeRegisterIndex(const char* text) { return qzCQLParser::Get()->registerIndex(text); }
int cqlBridgeRegisterSearchTerm(const char* text) {
  return qzCQLParser::Get()->registerSearchTerm(text);
}
int cqlBridgeRegisterComparitor(const char* word) {
  return qzCQLParser::Get()->registerComparitor(word);
}
int cqlBridgeRegisterComparitorSymbol(int token) {
  return qzCQLParser::Get()->registerComparitorSymbol(token);
}
int cqlBridgeRegisterIndexedSearch(int indexId, int comparatorId, int termId) {
  return qzCQLParser::Get()->registerIndexedSearch(indexId, comparatorId, termId);
}
int cqlBridgeRegisterTermedSearch(int termId) {
  return qzCQLParser::Get()->registerTermedSearch(termId);
}
int cqlBridgeRegisterScope(int clauseId) { return qzCQLParser::Get()->registerScope(clauseId); }
int cqlBridgeRegisterScopeWithBool(int leftId, int booleanToken, int rightId) {
  return qzCQLParser::Get()->registerScopeWithBool(leftId, booleanToken, rightId);
}
char* cqlBridgeRegisterString(const char* text) {
  return qzCQLParser::Get()->registerString(text);
}
int cqlBridgeGetKeyword(const char* word) { return qzCQLParser::Get()->getKeyword(word); }
void cqlBridgeAddQuotedString(const char* text) { qzCQLParser::Get()->addQuotedString(text); }
void cqlBridgeClearQuotedString(void) { qzCQLParser::Get()->clearQuotedString(); }
const char* cqlBridgeGetQuotedString(void) {
  // Points into quotedString, so the next add or clear can make it stale.
  return qzCQLParser::Get()->getQuotedString().c_str();
}
void cqlBridgeAddError(const char* message) { qzCQLParser::Get()->addError(message); }
}
