// Conversion of parsed searches to their Qt-string form and validation
// against a dictionary of typed fields, with real PCRE2 patterns.

#include <KalKernel/CQLQStringSearchClause.h>
#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzCQLParseResult.h>
#include <KalKernel/qzCQLParser.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using qz::CQLQStringSearchClause;
using qz::qzCQLParseResult;
using qz::qzCQLParser;
using qz::qzVariant;

// Keys are the field names without their colon. The second member is the index a clause carries
// once its term fits one of the listed types, so ":length > 12" ends with "meta.length".
std::map<QString, kal::kalDMTypes> dictionary() {
  std::map<QString, kal::kalDMTypes> fields;
  fields[QStringLiteral("length")] = {{qzVariant::INTEGER, qzVariant::REAL}, QStringLiteral("meta.length")};
  fields[QStringLiteral("flag")] = {{qzVariant::BOOL}, QStringLiteral("meta.flag")};
  // One fitting type is enough: "5" reads as an integer but not as a boolean, and ":count = 5"
  // still validates.
  fields[QStringLiteral("count")] = {{qzVariant::INTEGER, qzVariant::BOOL}, QStringLiteral("meta.count")};
  fields[QStringLiteral("name")] = {{qzVariant::STRING}, QStringLiteral("meta.name")};
  fields[QStringLiteral("pos")] = {{qzVariant::VEC3D, qzVariant::VEC2D}, QStringLiteral("meta.pos")};
  fields[QStringLiteral("quat")] = {{qzVariant::VEC4D}, QStringLiteral("meta.quat")};
  return fields;
}

// The converted, validated result of `query`; `ok` tells whether it validated.
std::unique_ptr<qzCQLParseResult> validated(const std::string& query, bool& ok) {
  qzCQLParser parser;
  EXPECT_TRUE(parser.parseString(query)) << query;
  // The converted tree leaves this function while the parser dies here, so it must not refer to
  // the parser's own clauses.
  std::unique_ptr<qzCQLParseResult> converted(parser.getCQLResult().toQString());
  EXPECT_NE(converted, nullptr);
  if (!converted) return nullptr;
  // Written only after a successful conversion; otherwise the caller's value stays. isValid also
  // changes the result: it stores typed values and patterns, rewrites indexes and sets the last
  // error.
  ok = converted->isValid(dictionary());
  return converted;
}

// Only for queries of a single search clause: the cast is unchecked, and a query with an operator
// has a scope at its root.
const CQLQStringSearchClause& root(const qzCQLParseResult& result) {
  return *static_cast<const CQLQStringSearchClause*>(result.getTerminalClauses().at(0));
}

struct Case {
  const char* query;
  bool valid;
  const char* error;  // the message when it fails
  // Shows how far validation came: "name" was refused for its missing colon, ":length" failed its
  // type check and keeps the colon, "other" is not in the dictionary and only loses the colon,
  // "meta.length" passed.
  const char* index;  // the clause's index afterwards (single clauses)
};

TEST(KalKernelCqlValidate, FieldSearchesAgainstTypedFields) {
  // A field outside the dictionary has no type to fit, so only its pattern can fail: "ab" passes,
  // "(ab" does not. The comparator counts as well as the term: ":flag <> 0" passes while ":flag >
  // 1" fails, though 1 reads as a boolean, and ":name >= b" fails on a string field.
  const Case cases[] = {
      {":length > 12", true, "", "meta.length"},
      {":length > abc", false, "Error parsing search request, type of field length is incorrect (abc)",
       ":length"},
      {"name = x", false, "Error parsing search request, fields must begin by \":\"", "name"},
      {"name foo x", false, "Error parsing search request, comparator must be symbols", "name"},
      {":other = \"(ab\"", false,
       "Error parsing search request, request must be a valid regular expression", "other"},
      {":other = ab", true, "", "other"},
      {":Length = 1", true, "", "Length"}, // field names are case-sensitive
      {":flag = yes", false, "Error parsing search request, type of field flag is incorrect (yes)", ":flag"},
      {":flag = TRUE", true, "", "meta.flag"},
      {":flag > 1", false, "Error parsing search request, type of field flag is incorrect (1)", ":flag"},
      {":flag <> 0", true, "", "meta.flag"},
      {":count = 5", true, "", "meta.count"},
      {":name = \"bo.t\"", true, "", "meta.name"},
      {":name >= b", false, "Error parsing search request, type of field name is incorrect (b)", ":name"},
      {":pos = \"1  2 3\"", true, "", "meta.pos"},
      {":pos = \"1 x 3\"", false, "Error parsing search request, type of field pos is incorrect (1 x 3)",
       ":pos"},
      {":quat == \"0 0 0 1\"", true, "", "meta.quat"},
      {":quat = \"0 0 1\"", false, "Error parsing search request, type of field quat is incorrect (0 0 1)",
       ":quat"},
      {"\"(ab\"", false, "Error parsing search request, request must be a valid regular expression", ""},
      {"bolt", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Starts at the wrong answer, so a validation that never wrote it could not pass.
    bool ok = !c.valid;
    auto result = validated(c.query, ok);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(ok, c.valid);
    EXPECT_EQ(result->getLastError(), QString::fromUtf8(c.error));
    EXPECT_EQ(root(*result).index.index, c.index);
  }
}

TEST(KalKernelCqlValidate, EveryFittingReadingIsStored) {
  bool ok = false;
  auto result = validated(":length > 12", ok);
  ASSERT_TRUE(ok);
  // The term 12 fits both types of the field, and both readings are kept rather than the first one
  // alone.
  const auto& values = root(*result).values;
  EXPECT_TRUE(values.hasInteger);
  EXPECT_EQ(values.integerValue, 12);
  EXPECT_TRUE(values.hasReal);
  EXPECT_EQ(values.realValue, 12.0f);
  EXPECT_FALSE(values.hasBool);

  // A failed boolean reading leaves no boolean beside the integer one.
  result = validated(":count = 5", ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(root(*result).values.hasInteger);
  EXPECT_FALSE(root(*result).values.hasBool);

  result = validated(":flag = yes", ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(root(*result).values.hasBool);
  EXPECT_FALSE(root(*result).values.boolValue);

  result = validated(":flag = 1", ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(root(*result).values.hasBool);
  EXPECT_TRUE(root(*result).values.boolValue);

  // The field takes two or three numbers; three of them fill the 3D value and leave the 2D one
  // unset.
  result = validated(":pos = \"1 2.5 -3\"", ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(root(*result).values.hasVec3);
  EXPECT_FALSE(root(*result).values.hasVec2);
  EXPECT_EQ(root(*result).values.vec3Value, (std::array<double, 3>{1.0, 2.5, -3.0}));

  // The dot stands for any character and the pattern is not anchored, so "B.LT" finds "bolt" in
  // the middle of the text.
  result = validated(":name = \"B.LT\"", ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(root(*result).match("hex bolt M8")) << "patterns are caseless";
  EXPECT_FALSE(root(*result).match("nut"));
}

TEST(KalKernelCqlValidate, ScopesValidateLeftToRightAndStopAtTheFirstFailure) {
  bool ok = true;
  auto result = validated(":length > 12 and name = x or :flag = 1", ok);
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(result->getLastError(), QStringLiteral("Error parsing search request, fields must begin by \":\""));
  int rewritten = 0;
  // The list holds scopes beside search clauses, so the type test has to come before the unchecked
  // cast.
  for (const qz::CQLClause* clause : result->clauses) {
    if (clause->getType() != qz::CQLQStringSearchClauseType) continue;
    const auto& search = *static_cast<const CQLQStringSearchClause*>(clause);
    if (search.index.index == "meta.length") ++rewritten;
    EXPECT_NE(search.index.index, "meta.flag") << "the clause after the failure is not reached";
  }
  // The first clause keeps its rewritten index although the whole search failed: a failure does
  // not undo earlier clauses.
  EXPECT_EQ(rewritten, 1);
  // ok is still false from the failed search, so the check below shows that this run set it.
  result = validated("(:length > 12 and bolt) not :flag = 0", ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(result->getLastError().isEmpty());
}

TEST(KalKernelCqlValidate, ConversionKeepsTheTreeAndRefusesForeignKinds) {
  qzCQLParser parser;
  ASSERT_TRUE(parser.parseString("(a or \"b\\\"c\") and t any \"\xc3\xa9t\xc3\xa9\""));
  std::unique_ptr<qzCQLParseResult> converted(parser.getCQLResult().toQString());
  ASSERT_NE(converted, nullptr);
  ASSERT_EQ(converted->clauses.size(), parser.getCQLResult().clauses.size());
  // The parentheses make the "or" scope the left side of the "and" scope; the search with the word
  // comparator "any" is its right side.
  const auto* top = dynamic_cast<const qz::CQLScopeClause*>(converted->getTerminalClauses().at(0));
  ASSERT_NE(top, nullptr);
  const auto& right = *dynamic_cast<const CQLQStringSearchClause*>(top->right);
  EXPECT_EQ(right.term.term, QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(right.comparison.name, QStringLiteral("any"));
  EXPECT_FALSE(right.comparison.isSymbol);
  const auto* inner = dynamic_cast<const qz::CQLScopeClause*>(top->left);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(dynamic_cast<const CQLQStringSearchClause&>(*inner->right).term.term, QStringLiteral("b\"c"));
  // The converted tree links only its own clauses.
  for (const qz::CQLClause* clause : parser.getCQLResult().clauses) {
    EXPECT_NE(top->left, clause);
    EXPECT_NE(top->right, clause);
  }

  // A kind-0 clause never validates: isValid works on converted results.
  qzCQLParser raw;
  ASSERT_TRUE(raw.parseString("bolt"));
  // isValid changes the result it checks, while the parser hands out a const reference.
  auto& unconverted = const_cast<qzCQLParseResult&>(raw.getCQLResult());
  EXPECT_FALSE(unconverted.isValid(dictionary()));

  // Conversion expects parsed clauses; a result that already holds a converted one gives null.
  qzCQLParseResult holdsQString;
  holdsQString.addClause(new CQLQStringSearchClause);
  holdsQString.addTerminalScopeClause(holdsQString.clauses.back());
  EXPECT_EQ(holdsQString.toQString(), nullptr);
}

TEST(KalKernelCqlValidate, PatternsAreBoundedAndSharedByCopies) {
  CQLQStringSearchClause clause;
  EXPECT_FALSE(clause.match("anything")) << "no pattern, no match";
  // Nested repeats let a run of letters be split in about twice as many ways for each letter
  // added, so 30 letters before a "b" mean around 2^30 attempts.
  ASSERT_TRUE(clause.compile(QStringLiteral("(a+)+$")));
  // Exponential backtracking stops at the match limit and counts as no match.
  EXPECT_FALSE(clause.match(std::string(30, 'a') + "b"));
  EXPECT_TRUE(clause.match("xaaa"));

  ASSERT_TRUE(clause.compile(QStringLiteral("^bolt")));
  CQLQStringSearchClause copy = clause;
  // Equal pointers: copying shares the compiled pattern instead of compiling it again.
  EXPECT_EQ(copy.values.expression, clause.values.expression);
  // Compiling gives this clause a new pattern and leaves the shared one untouched.
  ASSERT_TRUE(clause.compile(QStringLiteral("nut")));
  EXPECT_TRUE(copy.match("BOLT M8")) << "the copy keeps its pattern";
  EXPECT_FALSE(clause.match("BOLT M8"));
  // A failed compile also drops the earlier pattern, so "nut" does not linger in the clause.
  EXPECT_FALSE(clause.compile(QStringLiteral("(ab")));
  EXPECT_EQ(clause.values.expression, nullptr);
  EXPECT_TRUE(copy.match("bolt"));
  // Byte-wise caseless matching folds ASCII letters only.
  ASSERT_TRUE(clause.compile(QString::fromUtf8("\xc3\xa9")));
  EXPECT_TRUE(clause.match("caf\xc3\xa9"));
  EXPECT_FALSE(clause.match("CAF\xc3\x89"));
}

// A size of this process from /proc/self/status ("VmRSS:", or "VmHWM:", the
// peak since the last reset through clear_refs), in KiB; -1 when absent.
long statusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // Searching backwards from position 0 tests the line's start only. The number conversion skips
  // the blanks after the key and stops before the unit.
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

TEST(KalKernelCqlValidate, PatternRunsAreBoundedInMemory) {
#if defined(__SANITIZE_THREAD__)
  // Every byte the run touches gets shadow and history pages of the
  // sanitizer, resident too: the bound would measure those.
  GTEST_SKIP() << "ThreadSanitizer's shadow memory inflates the peak resident size";
#endif
  // Every backtracking frame holds all capture groups: 3000 unused groups
  // and a subject that backtracks at every byte would take ~470 MB a run.
  QString pattern = QStringLiteral("(?:a|a)*\\d");
  // A group repeated zero times never takes part in a match but still counts as a capture group.
  for (int i = 0; i < 3000; ++i) pattern += QStringLiteral("(x){0}");
  CQLQStringSearchClause clause;
  ASSERT_TRUE(clause.compile(pattern));
  // No digit ever follows, and the two equal alternatives leave a second choice to return to at
  // each letter.
  const std::string subject(9000, 'a');
  std::ofstream clear("/proc/self/clear_refs");
  // Resets the peak to the present size, without which the peak of an earlier test could be
  // measured. The flush makes a refused write show in the stream's state before it is tested.
  clear << "5" << std::flush;
  if (!clear || statusKiB("VmHWM:") < 0) GTEST_SKIP() << "no resettable peak resident size here";
  clear.close();
  // Taken after compiling, so the pattern and the subject are not charged to the run.
  const long before = statusKiB("VmRSS:");
  EXPECT_FALSE(clause.match(subject));
  EXPECT_LT(statusKiB("VmHWM:") - before, 64 * 1024);
}

TEST(KalKernelCqlValidate, LongOperatorChainsValidateWithoutDeepRecursion) {
  std::string query = ":length = 1";
  // Gives 100001 clauses joined by 100000 operators; a call per operator nested in the last could
  // exhaust the stack during parsing, conversion, validation or destruction.
  for (int i = 0; i < 100000; ++i) query += " or :length = 1";
  bool ok = false;
  auto result = validated(query, ok);
  EXPECT_TRUE(ok);
}

} // namespace
