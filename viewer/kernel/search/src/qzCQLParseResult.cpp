/*
 * Owns the clauses of one parsed query and prints, converts and validates the tree they form.
 * clauses is the owning list, while terminalClauses only points at the roots. toQString copies the
 * tree into the kind of leaves that isValid accepts, so the conversion has to come first. isValid
 * then stores typed readings or a compiled pattern in the leaves and rewrites their index, so it
 * changes the tree it checks.
 */
#include <KalKernel/qzCQLParseResult.h>

#include <KalKernel/CQLClause.h>
#include <KalKernel/CQLScopeClause.h>
#include <KalKernel/CQLSearchClause.h>
#include <KalKernel/CQLQStringSearchClause.h>
#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzCQLParserUtils.h>

#include <QCoreApplication>

#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace qz {

namespace {
const char* operatorText(std::int32_t op) {
  switch (op) {
  case CQLScopeClause::And: return "AND";
  case CQLScopeClause::Or: return "OR";
  case CQLScopeClause::Not: return "NOT";
  default: return "Invalid";
  }
}

QString translate(const char* text) {
  return QCoreApplication::translate("kalDMSearchEngine", text);
}
} // namespace

qzCQLParseResult::qzCQLParseResult() {
  validators[qzVariant::INTEGER] = &qzCQLParserUtils::validateInteger;
  validators[qzVariant::REAL] = &qzCQLParserUtils::validateReal;
  validators[qzVariant::STRING] = &qzCQLParserUtils::validateString;
  validators[qzVariant::BOOL] = &qzCQLParserUtils::validateBool;
  validators[qzVariant::VEC2D] = &qzCQLParserUtils::validateVec2d;
  validators[qzVariant::VEC3D] = &qzCQLParserUtils::validateVec3d;
  validators[qzVariant::VEC4D] = &qzCQLParserUtils::validateVec4d;
}

qzCQLParseResult::~qzCQLParseResult() { clearParseResult(); }

// Takes ownership: clearParseResult deletes what is added here, so a pointer must be added once
// only.
void qzCQLParseResult::addClause(CQLClause* clause) { clauses.push_back(clause); }

// Takes no ownership. The clause has to be in clauses as well, or nothing here deletes it.
void qzCQLParseResult::addTerminalScopeClause(CQLClause* clause) { terminalClauses.push_back(clause); }

void qzCQLParseResult::clearParseResult() {
  // Deleting from the flat list instead of walking the tree frees each added clause once, however
  // deep the tree is. The roots point into the same clauses, so both lists are emptied together.
  for (CQLClause* clause : clauses) delete clause;
  clauses.clear();
  terminalClauses.clear();
}

void qzCQLParseResult::printContent() const {
  for (const CQLClause* clause : terminalClauses) printContent(clause, 0);
}

// A long chain of operators nests as deep as it is long, so the tree is
// walked with a stack of our own rather than by recursion.
void qzCQLParseResult::printContent(const CQLClause* root, int rootDepth) const {
  struct Step {
    const CQLClause* clause;
    int depth;
    bool operatorLine; // the scope's operator, between its two sides
  };
  std::vector<Step> steps{{root, rootDepth, false}};
  std::string out;
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    if (step.clause == nullptr) continue;
    const std::string indent(static_cast<std::size_t>(step.depth), ' ');
    if (step.operatorLine) {
      const auto* scope = static_cast<const CQLScopeClause*>(step.clause);
      out += indent + operatorText(scope->op) + "\n";
      continue;
    }
    switch (step.clause->getType()) {
    case CQLSearchClauseType: {
      const auto* search = static_cast<const CQLSearchClause*>(step.clause);
      if (search->termOnly)
        out += indent + "Search term :" + search->term.term + "\n";
      else
        out += indent + "Index search:" + search->index.index + " " + search->comparison.getString() +
               " " + search->term.term + "\n";
      break;
    }
    case CQLScopeClauseType: {
      const auto* scope = static_cast<const CQLScopeClause*>(step.clause);
      // Pushed in reverse, because the last step pushed is the first one popped. For "a and b" at
      // depth 0 this prints a with one blank, AND with none, then b with one blank.
      steps.push_back({scope->right, step.depth + 1, false});
      steps.push_back({scope, step.depth, true});
      steps.push_back({scope->left, step.depth + 1, false});
      break;
    }
    // A clause of another type prints nothing and does not stop the walk.
    default: break;
    }
  }
  std::cout << out << std::flush;
}

// Returns a new result that the caller owns, or null when a clause has an unexpected type or a
// link leads outside clauses. It works in two passes: first each clause is copied and noted in
// counterparts, then operands and roots are redirected to the copies. That way an operator may
// stand before its operands in clauses.
qzCQLParseResult* qzCQLParseResult::toQString() const {
  auto converted = std::make_unique<qzCQLParseResult>();
  std::map<const CQLClause*, CQLClause*> counterparts;
  std::vector<CQLScopeClause*> scopes;
  for (const CQLClause* clause : clauses) {
    CQLClause* copy = nullptr;
    if (clause == nullptr) return nullptr;
    if (clause->getType() == CQLSearchClauseType) {
      auto* search = new CQLQStringSearchClause;
      *search = *static_cast<const CQLSearchClause*>(clause);
      copy = search;
    } else if (clause->getType() == CQLScopeClauseType) {
      // Until the second pass this copy still points at the operands of the source tree. An early
      // return is harmless to them, as a scope clause does not delete its operands.
      auto* scope = new CQLScopeClause(*static_cast<const CQLScopeClause*>(clause));
      scopes.push_back(scope);
      copy = scope;
    } else {
      return nullptr;
    }
    // From here on converted owns the copy, so each later return of null frees it.
    converted->addClause(copy);
    counterparts[clause] = copy;
  }
  for (CQLScopeClause* scope : scopes) {
    for (CQLClause** side : {&scope->left, &scope->right}) {
      auto it = counterparts.find(*side);
      // A null operand ends here too, since null is not put into counterparts.
      if (it == counterparts.end()) return nullptr;
      *side = it->second;
    }
  }
  for (const CQLClause* root : terminalClauses) {
    auto it = counterparts.find(root);
    if (it == counterparts.end()) return nullptr;
    converted->addTerminalScopeClause(it->second);
  }
  return converted.release();
}

// Stops at the first root that fails; leaves handled before it keep their changes. lastError stays
// empty when the failure is a null clause or one of an unexpected type, so an empty text does not
// mean success.
bool qzCQLParseResult::isValid(const std::map<QString, kal::kalDMTypes>& fields) {
  lastError.clear();
  for (CQLClause* root : terminalClauses)
    if (!validateParser(root, fields)) return false;
  return true;
}

// Left before right, stopping at the first failure; walked with a stack of
// our own for the same reason as printing.
bool qzCQLParseResult::validateParser(CQLClause* root,
                                      const std::map<QString, kal::kalDMTypes>& fields) {
  std::vector<CQLClause*> pending{root};
  while (!pending.empty()) {
    CQLClause* clause = pending.back();
    pending.pop_back();
    if (clause == nullptr) return false;
    if (clause->getType() == CQLScopeClauseType) {
      auto* scope = static_cast<CQLScopeClause*>(clause);
      // Right goes in first so that left comes out first.
      pending.push_back(scope->right);
      pending.push_back(scope->left);
      continue;
    }
    // Refuses a leaf that has not been through toQString.
    if (clause->getType() != CQLQStringSearchClauseType) return false;
    auto& search = *static_cast<CQLQStringSearchClause*>(clause);
    const QString patternError =
        translate("Error parsing search request, request must be a valid regular expression");
    if (search.termOnly) {
      if (!search.compile(search.term.term)) {
        lastError = patternError;
        return false;
      }
      continue;
    }
    // A word relation such as any in "title any bolt" parses, but ends here.
    if (!search.comparison.isSymbol) {
      lastError = translate("Error parsing search request, comparator must be symbols");
      return false;
    }
    if (search.index.index.empty() || search.index.index.front() != ':') {
      lastError = translate("Error parsing search request, fields must begin by \":\"");
      return false;
    }
    // The colon marks a field and is not part of its name: ":mass" is looked up as "mass".
    const std::string name = search.index.index.substr(1);
    const QString fieldName = QString::fromStdString(name);
    auto field = fields.find(fieldName);
    if (field == fields.end()) {
      // An unknown field is no error: the index loses its colon and the term becomes a pattern,
      // whatever the relation is. Because the index is rewritten here and below, the colon check
      // above expects a leaf that has not been validated yet.
      search.index.index = name;
      if (!search.compile(search.term.term)) {
        lastError = patternError;
        return false;
      }
      continue;
    }
    if (!validateType(field->second.types, search)) {
      lastError = translate("Error parsing search request, type of field %1 is incorrect (%2)")
                      .arg(fieldName, search.term.term);
      return false;
    }
    // From here on the index is the key of the field and no longer the name that was typed.
    search.index.index = field->second.key.toStdString();
  }
  return true;
}

bool qzCQLParseResult::validateType(const std::vector<qzVariant::Type>& types,
                                    CQLQStringSearchClause& clause) {
  // Every validator runs, so that all the readings that fit are stored.
  bool any = false;
  // The call stands left of ||, because the other order would skip it once any is true. With
  // INTEGER and REAL the term "12" stores both readings, while "1.5" stores the real one and still
  // passes. An empty list of types gives false.
  for (qzVariant::Type type : types) any = validateType(type, clause) || any;
  return any;
}

bool qzCQLParseResult::validateType(qzVariant::Type type, CQLQStringSearchClause& clause) {
  // A type without a validator counts as a reading that does not fit.
  auto it = validators.find(type);
  return it != validators.end() && it->second != nullptr && it->second(clause);
}

} // namespace qz
