/*
 * Translates CQL text into Elasticsearch query maps, rewrites its attribute keys between labels
 * and database names, and marks matched text in values. `fromCQLQuery` parses the text, recurses
 * over the clauses and wraps the result once if its attributes lie under a nested path. That path,
 * the mode, the last error and the recorded patterns are members reset at its start, so an object
 * handles one query at a time. `BuildTextQuery` writes text conditions and records patterns in the
 * form `HighlightValues` reads. `translateCqlKeys` shares the parser but turns the clauses back
 * into text.
 */
#include <TaskCore/CqlToElastic.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/ConfQueries.h>
#include <TaskCore/QueryMapPath.h>

#include "QueryLog.h"

#include <JsonKit/Json2Variant.h>
#include <KalKernel/CQLCompiledPattern.h>
#include <KalKernel/CQLScopeClause.h>
#include <KalKernel/CQLSearchClause.h>
#include <KalKernel/qzCQLParser.h>

#include <QCoreApplication>
#include <QVector>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

namespace kv::client {

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using tList = qz::qzVariant::qzVariantListImpl;

QString tr(const char* text) { return QCoreApplication::translate("CqlToElastic", text); }

std::string utf8(const QString& text) { return text.toStdString(); }

// The names of the relations in messages, by relation code.
QString relationName(const qz::CQL_Comparison& comparison) {
  // Indexed by relation code, so the order must follow the parser's enumeration, as in
  // `relationSymbol` below.
  static const char* const kNames[] = {"Equal", "Greater", "Lower", "GEqual", "LEqual", "NEqual", "EqualEqual"};
  if (!comparison.isSymbol || comparison.symbol < 0 || comparison.symbol >= qz::CQLNoRelation)
    return QStringLiteral("Unknown");
  return QString::fromLatin1(kNames[comparison.symbol]);
}

// True for a relation that has no place in the tables indexed by code: a word, or a code out of
// range. Callers test this before they use the symbol as an index.
bool isNamedRelation(const qz::CQL_Comparison& comparison) {
  return !comparison.isSymbol || comparison.symbol < 0 || comparison.symbol >= qz::CQLNoRelation;
}

// The whole term as a number in the C locale; false for anything else
// (trailing text, overflow, infinities).
bool readNumber(const std::string& term, bool real, qz::qzVariant& value) {
  // As an integer "12" reads whole, while "1.5" stops at the point and fails. `std::from_chars`
  // skips no blanks and takes no plus sign, so " 12" and "+12" fail too.
  const char* first = term.data();
  const char* last = first + term.size();
  if (real) {
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || term.empty() || !std::isfinite(number)) return false;
    value = number;
  } else {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || term.empty()) return false;
    value = number;
  }
  return true;
}

tMap single(const std::string& key, qz::qzVariant value) {
  tMap map;
  map[key] = std::move(value);
  return map;
}

// {"bool": {"must_not": {"term": {F: v}}, "must": {"exists": {"field": F}}}}
void writeNotEqual(const std::string& field, const qz::qzVariant& value, tMap& out) {
  EditMapAtPath(out, "bool/must_not/term")[field] = value;
  // A document without the field would pass the must_not alone; demanding existence keeps it out
  // of a "not equal" result.
  EditMapAtPath(out, "bool/must/exists")["field"] = field;
}

bool isPatternBreak(QChar c) { return c.isSpace() || c == QLatin1Char('*') || c == QLatin1Char('?'); }

// The pieces of `text` between blanks, '*' and '?', without empty ones.
QStringList splitWords(const QString& text) {
  QStringList words;
  QString word;
  for (const QChar c : text) {
    if (isPatternBreak(c)) {
      if (!word.isEmpty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no break after it to push it.
  if (!word.isEmpty()) words.push_back(word);
  return words;
}

// A literal character of a pattern: ASCII punctuation is escaped, the rest
// (letters, digits, bytes of other characters) stands for itself.
void appendEscaped(std::string& pattern, char32_t c) {
  if (c < 0x80) {
    const char byte = static_cast<char>(c);
    const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    if (c == 0) {
      pattern += "\\x{0}";
      return;
    }
    // Letters and digits must stay bare, since a backslash gives many of them a special meaning;
    // before other ASCII characters it makes them literal, so "a.b" becomes "a\.b".
    if (!alnum) pattern += '\\';
    pattern += byte;
    return;
  }
  pattern += QString::fromUcs4(&c, 1).toStdString();
}

// One character of the UTF-8 subject but a line break: the matcher works on
// bytes, where '.' would take one byte of a longer character.
const char* const kOneCharacter =
    "(?:[\\x00-\\x09\\x0b-\\x7f]|[\\xc0-\\xdf][\\x80-\\xbf]|[\\xe0-\\xef][\\x80-\\xbf]{2}|"
    "[\\xf0-\\xf7][\\x80-\\xbf]{3})";

std::string escapedPattern(const QString& text) {
  std::string pattern;
  for (const char32_t c : text.toUcs4()) appendEscaped(pattern, c);
  return pattern;
}

// UTF-8 of one code point (a lone surrogate becomes U+FFFD, as Qt writes it).
void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past the Unicode range have no valid UTF-8 form.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC takes this branch: its parts 0x2, 0x02 and 0x2C become the bytes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A text of the query as the scanner reads it back: quoted, with '"' as
// '\"', when it is empty, is a keyword, or holds a blank (space or tab, the
// scanner's only ones), a quote or a separator. Inside quotes the scanner takes a backslash and the character
// after it as a pair, so a run of backslashes before a quote or the closing
// quote reads back only when its length is even; false for a text that
// holds an odd one (only a dictionary's label or name can: what the scanner
// reads never does).
bool writeQuotedIfNeeded(const QString& text, QString& written) {
  bool needsQuotes = text.isEmpty() || text == QLatin1String("and") || text == QLatin1String("or") ||
                     text == QLatin1String("not");
  for (const QChar c : text)
    if (QStringLiteral(" \t\"()/<=>").contains(c)) needsQuotes = true;
  if (!needsQuotes) {
    written = text;
    return true;
  }
  written = QStringLiteral("\"");
  int backslashes = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char('"')) {
      // A text a\"b has one backslash before its quote and fails; with two they form a pair, and
      // the quote gets an escape of its own.
      if (backslashes % 2 != 0) return false;
      written += QLatin1Char('\\');
    }
    backslashes = c == QLatin1Char('\\') ? backslashes + 1 : 0;
    written += c;
  }
  written += QLatin1Char('"');
  // The same rule for the closing quote: a text that needs quotes and ends in a single backslash
  // fails.
  return backslashes % 2 == 0;
}

// `symbol` must lie within the table; `writeClauseText` turns away other relations before it calls
// this.
const char* relationSymbol(std::int32_t symbol) {
  static const char* const kSymbols[] = {"=", ">", "<", ">=", "<=", "<>", "=="};
  return kSymbols[symbol];
}

} // namespace

// The dictionary may be null: bare terms then search the top level only, and a clause that names
// an attribute fails. A null or empty effectivity list sets no restriction.
CqlToElastic::CqlToElastic(const AttributesDictionnaryInterface* dictionary, const QString& fieldPrefix,
                           const kv::conf::tConfEffectivityList* confEffectivities)
    : mParser(std::make_unique<qz::qzCQLParser>()), mAttributeDict(dictionary),
      mConfEffectivities(confEffectivities), mFieldPrefix(fieldPrefix) {}

CqlToElastic::~CqlToElastic() = default;

// `query` is filled only after every clause is translated, so a failure leaves it empty. An empty
// `cql` also returns false, but without an error text.
bool CqlToElastic::fromCQLQuery(const QString& cql, Mode mode, tMap& query) {
  mTextValidationQueries.clear();
  mLastError.clear();
  query.clear();
  mSensitiveToConfiguration = false;
  // Null means that no clause has tied the query to a path yet, an empty string that it is tied to
  // the top level; the two must stay distinct.
  mNestedPath.reset();
  mMode = mode;
  if (cql.isEmpty()) return false;
  mParser->clearCQLResult();
  if (!mParser->parseString(utf8(cql))) {
    mParser->clearCQLResult();
    mLastError = tr("Syntax error, please refer to the documentation");
    return false;
  }
  tMap root;
  EditMapAtPath(root, "bool")["minimum_should_match"] = 1;
  tList& should = EditListAtPath(root, "bool/should");
  const std::vector<qz::CQLClause*>& clauses = mParser->getCQLResult().getTerminalClauses();
  should.reserve(clauses.size());
  for (const qz::CQLClause* clause : clauses) {
    tMap translated;
    if (!translateClause(clause, translated, 0)) {
      mParser->clearCQLResult();
      return false;
    }
    should.push_back(std::move(translated));
  }
  // The clauses belong to the parser's result, so only the translated maps may be used from here
  // on.
  mParser->clearCQLResult();
  // Top-level attributes, or no clause that chose a path: the bool is the whole query.
  if (!mNestedPath || mNestedPath->empty()) {
    query = std::move(root);
    return true;
  }
  tMap& nested = EditMapAtPath(query, "nested");
  nested["path"] = *mNestedPath;
  tMap& nestedQuery = EditMapAtPath(nested, "query");
  // Where the translated query goes: directly under the nested query, unless
  // `ComputeConfMatchQuery` moves the pointer beside its effectivity conditions.
  tMap* insertion = &nestedQuery;
  if (mAttributeDict != nullptr) {
    const auto& configured = mAttributeDict->getConfiguredNestedPathWithApplicableEffectivities();
    const auto found = configured.find(*mNestedPath);
    if (found != configured.end()) {
      // Set even when no configuration list was given: it tells that the path is subject to
      // configurations, not that a restriction was written.
      mSensitiveToConfiguration = true;
      kv::conf::ComputeConfMatchQuery(mConfEffectivities, *mNestedPath, nestedQuery, insertion, &found->second);
    }
  }
  *insertion = std::move(root);
  return true;
}

// Writes one clause into `out`, which must come in empty. A null clause or one of an unknown type
// succeeds and leaves it empty.
bool CqlToElastic::translateClause(const qz::CQLClause* clause, tMap& out, int depth) {
  if (clause == nullptr) return true;
  if (clause->getType() == qz::CQLSearchClauseType) return translateSearchClause(clause, out);
  if (clause->getType() != qz::CQLScopeClauseType) return true;
  // Only scope clauses recurse, so checking here bounds the stack that a long chain of nested
  // operators can use.
  if (depth >= kMaxDepth) {
    mLastError = tr("Query too deeply nested");
    return false;
  }
  const auto* scope = static_cast<const qz::CQLScopeClause*>(clause);
  tMap left;
  tMap right;
  // Left goes before right, and the order counts: the first clause that chooses a nested path
  // fixes it for the rest, so the error of a mixed query comes from the later one.
  if (!translateClause(scope->left, left, depth + 1) || !translateClause(scope->right, right, depth + 1))
    return false;
  switch (scope->op) {
  case qz::CQLScopeClause::And: {
    tList& must = EditListAtPath(out, "bool/must");
    must.push_back(std::move(left));
    must.push_back(std::move(right));
    return true;
  }
  case qz::CQLScopeClause::Or: {
    tList& should = EditListAtPath(out, "bool/should");
    should.push_back(std::move(left));
    should.push_back(std::move(right));
    EditMapAtPath(out, "bool")["minimum_should_match"] = 1;
    return true;
  }
  // The operator has two sides: "a not b" finds what matches a and does not match b.
  case qz::CQLScopeClause::Not:
    EditListAtPath(out, "bool/must").push_back(std::move(left));
    EditListAtPath(out, "bool/must_not").push_back(std::move(right));
    return true;
  default:
    LogQueryCritical("Logical CQL operator not implemented");
    return false;
  }
}

bool CqlToElastic::translateBareTerm(const QString& term, tMap& out) {
  // Both null and empty pass: a query without a path so far, or one already tied to the top level.
  if (mNestedPath && !mNestedPath->empty()) {
    mLastError = tr("Unable to parse query with different nested path");
    return false;
  }
  // A bare term searches the top level (and nests its own queries), so it
  // ties the query to the top level: an attribute of a nested path after it
  // is refused as one before it is, instead of wrapping the whole query,
  // top-level clauses included, into a nested query where they match nothing.
  if (!mNestedPath) mNestedPath = std::make_unique<std::string>();
  static const std::map<std::string, std::set<std::string>> kNoPaths;
  const auto& paths =
      mAttributeDict != nullptr ? mAttributeDict->getConfiguredNestedPathWithApplicableEffectivities() : kNoPaths;
  EditMapAtPath(out, "bool")["minimum_should_match"] = 1;
  tList& should = EditListAtPath(out, "bool/should");
  should.reserve(paths.size() + 1);
  BuildTextQuery("_all_strings", term, mMode, should.push_back(tMap()).editMap(), &mTextValidationQueries,
                 false);
  // One alternative per configured path, each in its own nested query with its own effectivity
  // condition, limited to the keys that apply to that path.
  for (const auto& [path, keys] : paths) {
    mSensitiveToConfiguration = true;
    tMap& nested = EditMapAtPath(should.push_back(tMap()).editMap(), "nested");
    nested["path"] = path;
    tMap& nestedQuery = EditMapAtPath(nested, "query");
    tMap* insertion = &nestedQuery;
    // Must run before the text is written, because it decides where `insertion` points.
    kv::conf::ComputeConfMatchQuery(mConfEffectivities, path, nestedQuery, insertion, &keys);
    BuildTextQuery(path + "._all_strings", term, mMode, *insertion, &mTextValidationQueries, false);
  }
  return true;
}

// Handles a bare term or one comparison of an attribute with a value. The dictionary's type for
// the attribute selects which operators are allowed and how the value is read.
bool CqlToElastic::translateSearchClause(const qz::CQLClause* clause, tMap& out) {
  const auto* search = static_cast<const qz::CQLSearchClause*>(clause);
  const QString term = QString::fromStdString(search->term.term);
  if (search->termOnly) return translateBareTerm(term, out);

  QString index = QString::fromStdString(search->index.index);
  // Quotes are removed before the colon because the colon sits inside them: ":my name" in quotes
  // becomes my name.
  if (index.size() >= 2 && index.startsWith(QLatin1Char('"')) && index.endsWith(QLatin1Char('"')))
    index = index.mid(1, index.size() - 2);
  if (index.startsWith(QLatin1Char(':'))) index.remove(0, 1);
  if (mAttributeDict == nullptr) {
    mLastError = tr("Missing attribute dictionnnary");
    return false;
  }
  const AttributesDictionnaryInterface::AttributeInfo& info = mAttributeDict->getAttributeInfo(index);
  // An empty name stands for an attribute the dictionary does not know.
  if (info.mName.isEmpty()) {
    mLastError = tr("This attribute is not available ") + QLatin1Char('\'') + index + QLatin1Char('\'');
    return false;
  }
  // Messages show 'name' when label and name agree, otherwise 'label' ('name').
  const QString designation = info.mLabel == info.mName
                                  ? QLatin1Char('\'') + info.mName + QLatin1Char('\'')
                                  : QLatin1Char('\'') + info.mLabel + QStringLiteral("' ('") + info.mName +
                                        QStringLiteral("')");
  // The whole query is wrapped into a nested query at most once, so all its attributes must share
  // one path. The first attribute fixes it, also when its path is empty.
  if (mNestedPath && *mNestedPath != info.mNestedPath) {
    mLastError = tr("Unable to parse query with different nested path");
    return false;
  }
  if (!mNestedPath) mNestedPath = std::make_unique<std::string>(info.mNestedPath);
  const std::string field = utf8(mFieldPrefix + info.mName);
  const qz::CQL_Comparison& relation = search->comparison;
  const auto unsupported = [&] {
    mLastError = tr("Operator ") + relationName(relation) + tr(" is not supported for attribute ") + designation;
    return false;
  };

  switch (info.mType) {
  case qz::qzVariant::INTEGER:
  case qz::qzVariant::REAL:
  case qz::qzVariant::DATETIME: {
    qz::qzVariant value;
    // Only REAL takes a fraction; a date is read as a whole number like an integer. The value is
    // checked before the operator, so a bad number is reported first.
    if (!readNumber(search->term.term, info.mType == qz::qzVariant::REAL, value)) {
      mLastError = tr("Invalid numeric value ") + term + tr(" for attribute ") + designation;
      return false;
    }
    if (isNamedRelation(relation)) return unsupported();
    // Indexed by relation code. The null fills the slot of equality, which the cases below never
    // look up.
    static const char* const kRangeKeys[] = {nullptr, "gt", "lt", "gte", "lte"};
    switch (relation.symbol) {
    case qz::CQLGreater:
    case qz::CQLLess:
    case qz::CQLGreaterOrEqual:
    case qz::CQLLessOrEqual:
      EditMapAtPath(out, "range")[field] = single(kRangeKeys[relation.symbol], value);
      return true;
    case qz::CQLNotEqual:
      writeNotEqual(field, value, out);
      return true;
    // Reached by = and == alike: for these types both compare the exact value.
    default:
      EditMapAtPath(out, "term")[field] = value;
      return true;
    }
  }
  case qz::qzVariant::BOOL: {
    const qz::qzVariant value(qz::qzVariant(search->term.term).toBool());
    if (!isNamedRelation(relation)) {
      if (relation.symbol == qz::CQLEqual || relation.symbol == qz::CQLStrictEqual) {
        EditMapAtPath(out, "term")[field] = value;
        return true;
      }
      if (relation.symbol == qz::CQLNotEqual) {
        writeNotEqual(field, value, out);
        return true;
      }
    }
    // Word relations and ordering symbols both end up here.
    mLastError = tr("Only = operator is allowed for boolean attribute ") + designation;
    return false;
  }
  default:
    if (isNamedRelation(relation)) return unsupported();
    if (relation.symbol == qz::CQLEqual) {
      if (term.isEmpty())
        LogQueryWarning("Execution of query equal to empty means nothing. For compatibility reason the result "
                        "will set to all instances.");
      // An empty term yields the pattern **, which contains no word, so the filter becomes
      // match_all.
      BuildTextQuery(field, term, mMode, out, &mTextValidationQueries, false);
      return true;
    }
    if (relation.symbol == qz::CQLStrictEqual) {
      // Compares the exact text, without the patterns and partial matches that = allows.
      EditMapAtPath(out, "term")[field + "._raw"] = search->term.term;
      return true;
    }
    return unsupported();
  }
}

// `json` is written only on success.
bool CqlToElastic::fromCQLQueryToEsPgFdwQuery(const QString& cql, Mode mode, QString& json) {
  tMap query;
  if (!fromCQLQuery(cql, mode, query)) return false;
  std::string text;
  if (!qz::json::Json2Variant::Convert(query, text, false)) {
    mLastError = tr("Fail to create json");
    return false;
  }
  json = QString::fromStdString(text);
  return true;
}

// Writes a filter of word phrases into `out` and, when the text needs it, a wildcard condition
// that checks order and anchors. A $ at either end anchors the text there; an end without one gets
// a *. The text $ab*c becomes the pattern ab*c*, with ab and c as filter words and the whole
// pattern as wildcard.
void CqlToElastic::BuildTextQuery(const std::string& field, const QString& text, Mode mode, tMap& out,
                                  tTextValidationQueries* validation, bool forceWildcard) {
  bool anchoredStart = false;
  bool anchoredEnd = false;
  bool wildcard = forceWildcard;
  QString core;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A $ in the middle stays in the text as a literal character but still asks for the wildcard
    // condition.
    if (c == QLatin1Char('$') || c == QLatin1Char('*') || c == QLatin1Char('?')) wildcard = true;
    // The start is tested first, so a text that is just $ counts as a start anchor and yields the
    // pattern *.
    if (c == QLatin1Char('$') && i == 0) {
      anchoredStart = true;
      continue;
    }
    if (c == QLatin1Char('$') && i == text.size() - 1) {
      anchoredEnd = true;
      continue;
    }
    core += c;
  }
  const QString pattern = (anchoredStart ? QString() : QStringLiteral("*")) + core +
                          (anchoredEnd ? QString() : QStringLiteral("*"));
  // Recorded in its original case and before it is cut into words.
  if (validation != nullptr) (*validation)[field].push_back(pattern);

  QStringList words;
  for (const QString& word : splitWords(pattern))
    if (!words.contains(word)) words.push_back(word);
  tList& phrases = EditListAtPath(out, "bool/filter/bool/must");
  phrases.reserve(std::max<int>(1, words.size()));
  for (const QString& word : words) {
    // A trigram needs three characters, so a word like ab goes to the unigram field. Highlighting
    // uses that field for words of any length.
    const char* suffix = word.size() < 3 || mode == HighlightQuery ? "._lc_unigram" : "._lc_trigram";
    tMap phrase;
    tMap query;
    query["query"] = utf8(word);
    // With no slop the pieces of the word must stand next to each other and in order.
    query["slop"] = 0;
    // The field name holds dots and maybe slashes: one key, never a path.
    EditMapAtPath(phrase, "match_phrase")[field + suffix] = std::move(query);
    phrases.push_back(std::move(phrase));
  }
  if (words.isEmpty()) phrases.push_back(single("match_all", tMap()));

  // The filter alone decides here; match_all adds the same score for every hit.
  if (!wildcard && mode != SearchQuery) {
    EditMapAtPath(out, "bool/must/match_all");
    return;
  }
  tMap& scored = EditMapAtPath(out, "bool/must/bool");
  // The phrases find the words anywhere and in any order; this condition enforces their sequence,
  // the gaps and the anchors. Elasticsearch does not analyse a wildcard text the way it does a
  // phrase, so the case is lowered here.
  if (wildcard) EditMapAtPath(scored, "must/wildcard")[field + "._lc"] = utf8(pattern.toLower());
  if (mode == SearchQuery) {
    // This part only ranks: match_all beside the phrase always satisfies the minimum of one, so
    // words found close together raise the score, and hits without them are kept.
    tList& should = EditListAtPath(scored, "should");
    tMap query;
    query["query"] = utf8(core);
    query["slop"] = 50;
    tMap phrase;
    EditMapAtPath(phrase, "match_phrase")[field + "._lc_unigram"] = std::move(query);
    should.push_back(std::move(phrase));
    should.push_back(single("match_all", tMap()));
    scored["minimum_should_match"] = 1;
  }
}

// Puts into `out` the fragments that match, HTML-escaped and with the matched characters tagged.
// Fragments without a match are left out, so positions in `out` do not correspond to those in
// `fragments`.
void CqlToElastic::HighlightValues(const QStringList& fragments, const QStringList& patterns, QStringList& out) {
  out.clear();
  std::vector<std::unique_ptr<const qz::CQLCompiledPattern>> expressions;
  const auto add = [&expressions](const std::string& expression) {
    // Takes ownership of the compiled expression; one that does not compile is skipped and the
    // others still apply.
    if (const qz::CQLCompiledPattern* compiled = qz::CQLCompiledPattern::Compile(QString::fromStdString(expression)))
      expressions.emplace_back(compiled);
  };
  for (const QString& pattern : patterns) {
    const bool leading = pattern.startsWith(QLatin1Char('*'));
    const bool trailing = pattern.endsWith(QLatin1Char('*'));
    QString core = pattern;
    if (leading) core.remove(0, 1);
    // A pattern of a single * is leading and trailing at once and is empty after the first
    // removal, so the end is tested again.
    if (trailing && core.endsWith(QLatin1Char('*'))) core.chop(1);
    // An anchor or an inner wildcard ties the pieces together, so *r?d* becomes one expression. A
    // plain *red car* is marked word by word, wherever red or car occurs.
    if (core.contains(QLatin1Char('*')) || core.contains(QLatin1Char('?')) || !leading || !trailing) {
      std::string expression = leading ? "" : "^";
      for (const char32_t c : core.toUcs4()) {
        if (c == U'*') expression += ".*";
        else if (c == U'?') expression += kOneCharacter;
        else appendEscaped(expression, c);
      }
      if (!trailing) expression += '$';
      add(expression);
    } else {
      for (const QString& word : splitWords(pattern)) add(escapedPattern(word));
    }
  }

  for (const QString& fragment : fragments) {
    const QVector<uint> points = fragment.toUcs4();
    // The byte where each code point starts, and one past the last.
    std::string subject;
    // Matches are found in bytes but marked per character, and this table links the two: for "aé€"
    // it holds 0, 1, 3, 6. The extra last entry also stops the walk to a match that begins at the
    // very end.
    std::vector<std::size_t> starts;
    starts.reserve(points.size() + 1);
    for (const uint c : points) {
      starts.push_back(subject.size());
      appendUtf8(subject, c);
    }
    starts.push_back(subject.size());
    std::vector<char> marked(points.size(), 0);
    bool any = false;
    for (const auto& expression : expressions) {
      std::size_t from = 0;
      std::size_t point = 0;
      std::size_t begin = 0;
      std::size_t end = 0;
      // Matches start ever later: what lies before the end of the last one
      // is marked already, so each character is marked once.
      std::size_t markedUpTo = 0;
      while (expression->find(subject, from, begin, end)) {
        while (starts[point] < begin) ++point;
        for (std::size_t p = std::max(point, markedUpTo); p < static_cast<std::size_t>(points.size()) && starts[p] < end;
             ++p) {
          marked[p] = 1;
          markedUpTo = p + 1;
          any = true;
        }
        // A match that reaches the end leaves every later one marked already;
        // searching on would cost a run over the rest per character.
        if (end >= subject.size()) break;
        // Again from one character after the start of the match.
        if (point >= static_cast<std::size_t>(points.size())) break;
        // Restarting inside the match finds overlapping ones: "aa" in "aaa" matches at 0, then at
        // 1, so all three characters are marked.
        from = starts[point + 1];
      }
    }
    if (!any) continue;
    QString written;
    bool inside = false;
    for (int p = 0; p < points.size(); ++p) {
      // Tags are written only where the marking changes, so neighbouring matches share one pair:
      // in "abc" with a and b marked, one pair encloses ab.
      if (marked[p] && !inside) written += QStringLiteral("<h>");
      if (!marked[p] && inside) written += QStringLiteral("</h>");
      inside = marked[p] != 0;
      const char32_t c = points[p];
      // Escaping comes after matching and one character at a time, so entities cannot shift the
      // marks and the tags themselves stay unescaped.
      written += QString::fromUcs4(&c, 1).toHtmlEscaped();
    }
    if (inside) written += QStringLiteral("</h>");
    out.push_back(written);
  }
}

// Rewrites the attribute keys of `cql` to database names or to labels. `out` begins as a copy of
// the input and is replaced only on full success, so after a false return it still holds the
// original text.
bool CqlToElastic::translateCqlKeys(const QString& cql, QString& out, bool toDatabaseNames) {
  out = cql;
  // Nothing to translate, so this succeeds even without a dictionary.
  if (cql.isEmpty()) return true;
  if (mAttributeDict == nullptr) return false;
  mParser->clearCQLResult();
  if (!mParser->parseString(utf8(cql))) {
    mParser->clearCQLResult();
    LogQueryWarning("Cql parsing error ");
    return false;
  }
  QStringList texts;
  bool ok = true;
  for (const qz::CQLClause* clause : mParser->getCQLResult().getTerminalClauses()) {
    QString text;
    if (!writeClauseText(clause, toDatabaseNames, text, 0)) {
      ok = false;
      break;
    }
    texts.push_back(text);
  }
  // Cleared here for both outcomes; below, only the collected texts are used.
  mParser->clearCQLResult();
  if (!ok) return false;
  out = texts.join(QStringLiteral(" and "));
  return true;
}

// Writes one clause back as CQL, recursing like `translateClause`. Returns false for a text that
// quoting cannot preserve, a relation or operator without a symbol, or too deep nesting. A null
// clause or one of an unknown type leaves `text` as it is and succeeds.
bool CqlToElastic::writeClauseText(const qz::CQLClause* clause, bool toDatabaseNames, QString& text,
                                   int depth) const {
  if (clause == nullptr) return true;
  if (clause->getType() == qz::CQLSearchClauseType) {
    const auto* search = static_cast<const qz::CQLSearchClause*>(clause);
    QString term;
    if (!writeQuotedIfNeeded(QString::fromStdString(search->term.term), term)) return false;
    if (search->termOnly) {
      text = term;
      return true;
    }
    if (isNamedRelation(search->comparison)) return false;
    QString index = QString::fromStdString(search->index.index);
    // The colon is taken off for the lookup and put back before quoting, so it ends up inside the
    // quotes, where `translateSearchClause` expects it.
    const bool colon = index.startsWith(QLatin1Char(':'));
    if (colon) index.remove(0, 1);
    const AttributesDictionnaryInterface::AttributeInfo& info = mAttributeDict->getAttributeInfo(index);
    // A key the dictionary does not know is kept as written.
    if (!info.mName.isEmpty()) index = toDatabaseNames ? info.mName : info.mLabel;
    if (!writeQuotedIfNeeded((colon ? QStringLiteral(":") : QString()) + index, text)) return false;
    text += QLatin1Char(' ') + QLatin1String(relationSymbol(search->comparison.symbol)) + QLatin1Char(' ') + term;
    return true;
  }
  if (clause->getType() != qz::CQLScopeClauseType) return true;
  if (depth >= kMaxDepth) return false;
  const auto* scope = static_cast<const qz::CQLScopeClause*>(clause);
  // The words stand in the order of the operator's values; the check below keeps the index within
  // them.
  static const char* const kWords[] = {"and", "or", "not"};
  if (scope->op < qz::CQLScopeClause::And || scope->op > qz::CQLScopeClause::Not) return false;
  QString left;
  QString right;
  if (!writeClauseText(scope->left, toDatabaseNames, left, depth + 1) ||
      !writeClauseText(scope->right, toDatabaseNames, right, depth + 1))
    return false;
  // A side that is itself a scope clause always gets parentheses, as in (a or b) and c, so that
  // reading the text back groups it the same way without relying on precedence.
  const auto side = [](const qz::CQLClause* part, const QString& partText) {
    return part != nullptr && part->getType() == qz::CQLScopeClauseType ? QLatin1Char('(') + partText + QLatin1Char(')')
                                                                        : partText;
  };
  text = side(scope->left, left) + QLatin1Char(' ') + QLatin1String(kWords[scope->op]) + QLatin1Char(' ') +
         side(scope->right, right);
  return true;
}

} // namespace kv::client
