// The search language end to end: real scanner and parser over query text,
// the clause tree the query translator walks, and its printed form.

#include <KalKernel/CQLClause.h>
#include <KalKernel/CQLScopeClause.h>
#include <KalKernel/CQLSearchClause.h>
#include <KalKernel/qzCQLParser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::CQLClause;
using qz::CQLScopeClause;
using qz::CQLSearchClause;
using qz::qzCQLParser;

// printContent writes to std::cout and returns nothing, so the text is taken by capturing standard
// output. Googletest allows one such capture at a time, so this must not be called inside another.
std::string printed(const qzCQLParser& parser) {
  testing::internal::CaptureStdout();
  parser.getCQLResult().printContent();
  return testing::internal::GetCapturedStdout();
}

// Parses `query`, answering what it printed while parsing.
std::string parseQuietly(qzCQLParser& parser, const std::string& query, bool& ok) {
  testing::internal::CaptureStdout();
  ok = parser.parseString(query);
  return testing::internal::GetCapturedStdout();
}

// The printed text also fixes the shape of the tree, because the indent of a line is the depth of
// its clause.
struct Accepted {
  const char* query;
  const char* printed;
};

// "a and b or c" prints OR without indent, AND with one blank and the leaves a and b with two, so
// OR is the root. "a or b and c" nests the same way to the left: and does not bind tighter than
// or, and only parentheses change the grouping.
TEST(KalKernelCqlParse, AcceptedQueriesGiveOneTreeAndItsPrintedForm) {
  // Keywords are operators only where an operator can stand, so "and and x" searches for two
  // words. In a quoted string a backslash goes away before a quote and stays before other
  // characters. In the last case the unclosed quote after a complete query is left out, and "bolt"
  // alone is searched.
  const Accepted cases[] = {
      {"title = bolt", "Index search:title = bolt\n"},
      {"bolt", "Search term :bolt\n"},
      {"a and b or c", "  Search term :a\n AND\n  Search term :b\nOR\n Search term :c\n"},
      {"a or b and c", "  Search term :a\n OR\n  Search term :b\nAND\n Search term :c\n"},
      {"(a or b) not c", "  Search term :a\n OR\n  Search term :b\nNOT\n Search term :c\n"},
      {"a and (b or c)", " Search term :a\nAND\n  Search term :b\n OR\n  Search term :c\n"},
      {"and and x", " Search term :and\nAND\n Search term :x\n"},
      {"AND = x", "Index search:AND = x\n"},
      {"title = not", "Index search:title = not\n"},
      {"title any bolt", "Index search:title any bolt\n"},
      {"a b c", "Index search:a b c\n"},
      {"a <> b", "Index search:a != b\n"},
      {"a == b", "Index search:a == b\n"},
      {"length>=12", "Index search:length >= 12\n"},
      {"l<=1", "Index search:l <= 1\n"},
      {"l<1", "Index search:l < 1\n"},
      {"l>1", "Index search:l > 1\n"},
      {"a / = b", "Index search:a = b\n"},
      {"\t:mass\t=\t5 ", "Index search::mass = 5\n"},
      {"\"my title\" = \"x (y) <= z\"", "Index search:my title = x (y) <= z\n"},
      {"\"x\\\"y\"", "Search term :x\"y\n"},
      {"\"a\\nb\"", "Search term :a\\nb\n"},
      {"\"a\\\\b\"", "Search term :a\\\\b\n"},
      {"\"\"", "Search term :\n"},
      {"b\xc3\xa9ton", "Search term :b\xc3\xa9ton\n"},
      {"bolt \"nut", "Search term :bolt\n"},
  };
  // Shared by all cases, so a tree left over from the case before would show up as a second root
  // or a wrong text.
  qzCQLParser parser;
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.query);
    bool ok = false;
    EXPECT_EQ(parseQuietly(parser, c.query, ok), "") << "no warning on a clean parse";
    ASSERT_TRUE(ok);
    ASSERT_EQ(parser.getCQLResult().getTerminalClauses().size(), 1u);
    EXPECT_EQ(printed(parser), c.printed);
  }
}

TEST(KalKernelCqlParse, ClauseFieldsAreWhatTheTranslatorReads) {
  qzCQLParser parser;
  ASSERT_TRUE(parser.parseString("title = bolt"));
  const auto* clause =
      dynamic_cast<const CQLSearchClause*>(parser.getCQLResult().getTerminalClauses().at(0));
  ASSERT_NE(clause, nullptr);
  EXPECT_EQ(clause->getType(), qz::CQLSearchClauseType);
  EXPECT_FALSE(clause->termOnly);
  EXPECT_EQ(clause->index.index, "title");
  EXPECT_TRUE(clause->comparison.isSymbol);
  // The position of "=" in the table of CQLRelationText.
  EXPECT_EQ(clause->comparison.symbol, 0);
  EXPECT_EQ(clause->term.term, "bolt");

  ASSERT_TRUE(parser.parseString("title any bolt"));
  // Fetched anew, because the second parse deleted the clause this pointer led to.
  clause = dynamic_cast<const CQLSearchClause*>(parser.getCQLResult().getTerminalClauses().at(0));
  ASSERT_NE(clause, nullptr);
  EXPECT_FALSE(clause->comparison.isSymbol);
  // One past the last symbol, 6 for "==", and so the code of a word relation.
  EXPECT_EQ(clause->comparison.symbol, 7);
  EXPECT_EQ(clause->comparison.name, "any");

  ASSERT_TRUE(parser.parseString("a <> b"));
  clause = dynamic_cast<const CQLSearchClause*>(parser.getCQLResult().getTerminalClauses().at(0));
  ASSERT_NE(clause, nullptr);
  // The code of "!=", which makes "<>" the spelling that the language reads for it.
  EXPECT_EQ(clause->comparison.symbol, 5);

  // Operators associate to the left: (a and b) or c.
  ASSERT_TRUE(parser.parseString("a and b or c"));
  const auto* root = dynamic_cast<const CQLScopeClause*>(parser.getCQLResult().getTerminalClauses().at(0));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->op, CQLScopeClause::Or);
  const auto* left = dynamic_cast<const CQLScopeClause*>(root->left);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->op, CQLScopeClause::And);
  const auto* right = dynamic_cast<const CQLSearchClause*>(root->right);
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE(right->termOnly);
  EXPECT_EQ(right->term.term, "c");
  // The three leaves a, b and c plus the two operators. The list holds the whole tree, not just
  // its root.
  EXPECT_EQ(parser.getCQLResult().clauses.size(), 5u);
}

// Most cases lack a part or have one too many: "a b" has a word relation but no term, whereas "a b
// c" in the accepted list is complete. "a != b" is refused although a relation prints that way,
// and "=>" and "=<" are not turned round.
TEST(KalKernelCqlParse, RefusedQueriesLeaveNoTree) {
  // 10000 open parentheses outgrow the parser's stack, which must end as a refusal and not as a
  // crash.
  const std::string deep = std::string(10000, '(') + "a" + std::string(10000, ')');
  // The queries with a zero byte give their length, since the constructor would otherwise stop at
  // that byte: "a", the zero and "b = c" make 7.
  const std::string cases[] = {"",       "   ",    "a != b", "a/b",   "a = (b)", "a b",   "a and",
                               "not a",  "a=>b",   "a=<b",   "\"open", "()",      "a)",    "(a",
                               "a = =",  "= a",    "a===b",  "a and or b", "a = b c", deep,
                               std::string("a\0b = c", 7), std::string("\"x\0y\"", 5),
                               std::string("a and\0x b", 9)};
  qzCQLParser parser;
  for (const std::string& query : cases) {
    // Cut to 40 characters, because the deep query is 20001 long.
    SCOPED_TRACE(query.substr(0, 40));
    bool ok = true;
    EXPECT_EQ(parseQuietly(parser, query, ok), "");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(parser.getCQLResult().getTerminalClauses().empty());
    // The guard has to be released on failure too, or the parses that follow would be refused as
    // well.
    EXPECT_EQ(qzCQLParser::Get(), nullptr);
  }
  // A refusal leaves the parser ready for the next query.
  ASSERT_TRUE(parser.parseString("a"));
  EXPECT_EQ(parser.getCQLResult().getTerminalClauses().size(), 1u);
}

TEST(KalKernelCqlParse, NestingWithinTheStackLimitParses) {
  qzCQLParser parser;
  // Parentheses add no clause, so 4000 levels still print as one line without indent.
  const std::string nested = std::string(4000, '(') + "a = b" + std::string(4000, ')');
  ASSERT_TRUE(parser.parseString(nested));
  EXPECT_EQ(printed(parser), "Index search:a = b\n");
}

TEST(KalKernelCqlParse, LongOperatorChainsPrintWithoutDeepRecursion) {
  // Left recursion keeps the parser's stack shallow, so the tree of a long
  // query is as deep as the query is long (the printed text, indented by
  // depth, grows with the square of it).
  std::string query = "a";
  // Gives 3000 operators over 3001 leaves.
  const int count = 3000;
  for (int i = 0; i < count; ++i) query += " and a";
  qzCQLParser parser;
  ASSERT_TRUE(parser.parseString(query));
  // About 9 MB of indentation: counted as it is written rather than kept in
  // a capture file.
  struct LineCounter : std::streambuf {
    std::size_t lines = 0;
    std::size_t bytes = 0;
    // Without a buffer, single characters arrive here and blocks in xsputn, so both have to count.
    // For eof the answer is 0, since returning eof would report a failed write.
    int overflow(int c) override {
      if (c == '\n') ++lines;
      ++bytes;
      return c == traits_type::eof() ? 0 : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
      lines += static_cast<std::size_t>(std::count(text, text + size, '\n'));
      bytes += static_cast<std::size_t>(size);
      return size;
    }
  } counter;
  std::streambuf* const saved = std::cout.rdbuf(&counter);
  parser.getCQLResult().printContent();
  // Put back before the checks below, because counter is a local and std::cout must not keep
  // pointing at it.
  std::cout.rdbuf(saved);
  // 3000 operators and 3001 leaves make 6001 lines. The operators stand at depths 0 to 2999 and
  // the right-hand leaves at 1 to 3000, which alone adds up to 3000 * 3000 blanks; the text itself
  // takes the size above that.
  EXPECT_EQ(counter.lines, static_cast<std::size_t>(2 * count + 1));
  // Depth d is indented by d blanks: the left-most leaf by `count`.
  EXPECT_GT(counter.bytes, static_cast<std::size_t>(count) * count);
}

// Cutting after each byte ends some prefixes inside an escape, a quoted string, a two-character
// relation or the two bytes of one letter. Which prefixes are accepted is left open; what counts
// is that success goes with one root and refusal with none.
TEST(KalKernelCqlParse, EveryPrefixOfAQueryEndsCleanly) {
  const std::string query =
      "(\"my field\" = \"x\\\"y (z)\" or :length >= 12) and not_a_keyword any b\xc3\xa9ton not "
      "(a <> b and c / == d and e <= f or g < h) or AND > 3";
  qzCQLParser parser;
  ASSERT_TRUE(parser.parseString(query));
  // Runs from the empty prefix up to and including the whole query.
  for (std::size_t length = 0; length <= query.size(); ++length) {
    bool ok = false;
    // The return value is dropped, so warnings do not matter here, but the capture keeps them out
    // of the test log.
    parseQuietly(parser, query.substr(0, length), ok);
    EXPECT_EQ(parser.getCQLResult().getTerminalClauses().size(), ok ? 1u : 0u) << length;
  }
}

TEST(KalKernelCqlParse, SecondParseWhileOneRunsIsRefused) {
  // A parse in progress holds the process-wide scanner; simulate it by
  // holding the guard the way a running parse does.
  qzCQLParser running;
  qzCQLParser* expected = nullptr;
  // Fails if an earlier test left the guard set, as the swap needs a null there.
  ASSERT_TRUE(qzCQLParser::msCurrentContext.compare_exchange_strong(expected, &running));
  qzCQLParser other;
  bool ok = true;
  EXPECT_EQ(parseQuietly(other, "a", ok), "Error parsing, not multithreaded\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(qzCQLParser::Get(), &running) << "a refused parse leaves the guard to its owner";
  // running never went through parseString, so nothing else releases the guard, and it must not
  // point at a parser that is about to go away.
  qzCQLParser::msCurrentContext.store(nullptr);
}

TEST(KalKernelCqlParse, TwoThreadsEachParseOrAreRefused) {
  constexpr int kRounds = 2000;
  std::atomic<int> refused{0};
  std::atomic<int> wrong{0};
  // Each thread has a parser of its own, so the guard and the scanner behind it are what they
  // share. The two index names differ, so a clause built from the other thread's query is counted
  // as wrong.
  auto run = [&](const std::string& query, const std::string& index) {
    qzCQLParser parser;
    for (int i = 0; i < kRounds; ++i) {
      if (!parser.parseString(query)) {
        // A refused round is not tried again, so the number of real parses varies from run to run;
        // the checks below hold for any mix.
        ++refused;
        continue;
      }
      const auto& roots = parser.getCQLResult().getTerminalClauses();
      const auto* clause = roots.size() == 1 ? dynamic_cast<const CQLSearchClause*>(roots[0]) : nullptr;
      if (clause == nullptr || clause->index.index != index) ++wrong;
    }
  };
  // Spans both threads, because the refusals are printed from inside them.
  testing::internal::CaptureStdout();
  std::thread first(run, "alpha = 1", "alpha");
  std::thread second(run, "beta = \"two words\"", "beta");
  // Both threads must have ended before the capture stops and the counters are compared.
  first.join();
  second.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(wrong.load(), 0);
  std::size_t lines = 0;
  for (std::size_t at = out.find("Error parsing, not multithreaded\n"); at != std::string::npos;
       at = out.find("Error parsing, not multithreaded\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<std::size_t>(refused.load()));
  // Equal sizes mean that nothing but refusal lines was printed. Two of them cannot mix: the
  // thread that prints one does not hold the guard, so the other cannot be refused meanwhile.
  EXPECT_EQ(out.size(), lines * std::string("Error parsing, not multithreaded\n").size());
}

TEST(KalKernelCqlParse, RegistrationRefusesUnknownIdsAndTokens) {
  // The grammar never does this; the table checks keep a wrong id from
  // reaching a clause.
  qzCQLParser parser;
  // Called directly, with no parse running, since the register calls work on this object alone and
  // do not look at the guard.
  EXPECT_EQ(parser.registerComparitorSymbol(258), -1);
  EXPECT_TRUE(parser.errorFlag);
  // Cleared by hand, as only clearCQLResult does it otherwise. The calls that follow do not depend
  // on it, because registration does not check the flag.
  parser.errorFlag = false;
  const int index = parser.registerIndex("i");
  const int relation = parser.registerComparitorSymbol(269);
  // 99 was not handed out, so the call is refused although the other two ids are good.
  EXPECT_EQ(parser.registerIndexedSearch(index, relation, 99), -1);
  EXPECT_EQ(parser.registerTermedSearch(99), -1);
  EXPECT_EQ(parser.registerScope(99), -1);
  const int term = parser.registerSearchTerm("t");
  const int clause = parser.registerTermedSearch(term);
  EXPECT_EQ(parser.registerScope(clause), clause);
  // The token is valid here, so it is the repeated id that gets refused; the next call already
  // fails on its token, before the ids are looked at.
  EXPECT_EQ(parser.registerScopeWithBool(clause, 260, clause), -1);
  EXPECT_EQ(parser.registerScopeWithBool(clause, 259, clause), -1);
  EXPECT_EQ(parser.getKeyword("and"), 260);
  EXPECT_EQ(parser.getKeyword("AND"), 0);
  EXPECT_EQ(parser.getKeyword("not"), 262);
}

} // namespace
