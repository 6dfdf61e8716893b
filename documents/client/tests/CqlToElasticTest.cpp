/*
 * Runs query texts through CqlToElastic and compares the resulting JSON, error text, rewritten
 * query or highlighted fragments with literal expectations. A fake dictionary supplies the
 * attributes, their labels and the nested paths that depend on the configuration. The translator
 * consults it at each call, so a change to the dictionary counts from the next translation on. The
 * last error, the sensitivity to the configuration and the text validation patterns describe the
 * latest translation and are read right after it. Highlighting is a static step that needs no
 * translator and takes patterns of the same form as those validation patterns.
 */
#include <TaskCore/CqlToElastic.h>

#include "FakeDictionary.h"
#include "QueryTestSupport.h"

#include <JsonKit/Json2Variant.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::client::CqlToElastic;
using tMap = qz::qzVariant::qzVariantMapImpl;

// Serialises without indentation so that results can be compared as plain text. The expected
// strings must therefore name the keys of each object in the order the map yields them, which is
// alphabetical: filter before must, must before should.
std::string Json(const tMap& map) {
  std::string text;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(map, text, false));
  return text;
}

// The clause of the single terminal clause inside the root.
std::string Only(const std::string& clause) {
  // Even a lone clause sits in a should list. With minimum_should_match at 1 and a single entry,
  // that entry has to match.
  return R"({"bool":{"minimum_should_match":1,"should":[)" + clause + "]}}";
}

// Deliberately left open after the filter: the two outer objects are still unclosed, and each user
// appends its own "must" part and the closing braces.
const char* const kAbcPhrase =
    R"({"bool":{"filter":{"bool":{"must":[{"match_phrase":{"metadata.name._lc_trigram":{"query":"abc","slop":0}}}]}},)";

// Translates each query twice, into a map and into a string, and expects the same JSON from both.
TEST(CqlToElastic, TranslatesClausesByAttributeType) {
  querytest::FakeDictionary dictionary;
  // Without configured paths no query can depend on the configuration, which is what the loop
  // expects of each case, the nested attribute mat included.
  dictionary.clearConfigured();
  struct Case {
    const char* cql;
    // The same text gives different clauses by mode. For abc, filtering uses the trigram field,
    // highlighting uses the unigram field, and searching adds to the trigram filter a looser
    // phrase with a slop of 50. That phrase stands beside a match_all, so it can raise the score
    // of a hit but can't exclude one.
    CqlToElastic::Mode mode;
    // The JSON of the whole query, root included. It is a std::string because most cases put it
    // together from the helpers above.
    std::string json;
  };
  // A text of three characters is looked up as trigrams, one of two characters as unigrams, and an
  // empty one matches everything. A leading $ anchors the text, which adds the wildcard abc* to
  // the phrase filter. == compares the raw value as a whole. <> also asks for the field to exist,
  // since must_not alone would match documents that lack it. A nested attribute wraps the complete
  // root in a nested query on its path.
  const Case cases[] = {
      {"name = abc", CqlToElastic::FilterQuery, Only(std::string(kAbcPhrase) + R"("must":{"match_all":{}}}})")},
      {"name = ab", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"filter":{"bool":{"must":[{"match_phrase":{"metadata.name._lc_unigram":{"query":"ab","slop":0}}}]}},)"
            R"("must":{"match_all":{}}}})")},
      {"name = abc", CqlToElastic::HighlightQuery,
       Only(R"({"bool":{"filter":{"bool":{"must":[{"match_phrase":{"metadata.name._lc_unigram":{"query":"abc","slop":0}}}]}},)"
            R"("must":{"match_all":{}}}})")},
      {"name = $abc", CqlToElastic::FilterQuery,
       Only(std::string(kAbcPhrase) + R"("must":{"bool":{"must":{"wildcard":{"metadata.name._lc":"abc*"}}}}}})")},
      {"name = abc", CqlToElastic::SearchQuery,
       Only(std::string(kAbcPhrase) +
            R"("must":{"bool":{"minimum_should_match":1,"should":[{"match_phrase":{"metadata.name._lc_unigram":)"
            R"({"query":"abc","slop":50}}},{"match_all":{}}]}}}})")},
      {"name = \"\"", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"filter":{"bool":{"must":[{"match_all":{}}]}},"must":{"match_all":{}}}})")},
      {"name == \"A b\"", CqlToElastic::FilterQuery, Only(R"({"term":{"metadata.name._raw":"A b"}})")},
      {"\"name\" == x", CqlToElastic::FilterQuery, Only(R"({"term":{"metadata.name._raw":"x"}})")},
      {":name == x", CqlToElastic::FilterQuery, Only(R"({"term":{"metadata.name._raw":"x"}})")},
      {"length >= 12", CqlToElastic::FilterQuery, Only(R"({"range":{"metadata.length":{"gte":12}}})")},
      {"length > -3", CqlToElastic::FilterQuery, Only(R"({"range":{"metadata.length":{"gt":-3}}})")},
      {"created < 86400000", CqlToElastic::FilterQuery, Only(R"({"range":{"metadata.created":{"lt":86400000}}})")},
      {"weight <= 2.5", CqlToElastic::FilterQuery, Only(R"({"range":{"metadata.weight":{"lte":2.5}}})")},
      {"length == 4", CqlToElastic::FilterQuery, Only(R"({"term":{"metadata.length":4}})")},
      {"length <> 4", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"must":{"exists":{"field":"metadata.length"}},"must_not":{"term":{"metadata.length":4}}}})")},
      {"flag = true", CqlToElastic::FilterQuery, Only(R"({"term":{"metadata.flag":true}})")},
      {"flag <> true", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"must":{"exists":{"field":"metadata.flag"}},"must_not":{"term":{"metadata.flag":true}}}})")},
      {"length = 1 and flag = false", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"must":[{"term":{"metadata.length":1}},{"term":{"metadata.flag":false}}]}})")},
      {"length = 1 or length = 2", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"minimum_should_match":1,"should":[{"term":{"metadata.length":1}},{"term":{"metadata.length":2}}]}})")},
      {"length = 1 not length = 2", CqlToElastic::FilterQuery,
       Only(R"({"bool":{"must":[{"term":{"metadata.length":1}}],"must_not":[{"term":{"metadata.length":2}}]}})")},
      {"mat == steel", CqlToElastic::FilterQuery,
       R"({"nested":{"path":"other","query":)" + Only(R"({"term":{"metadata.mat._raw":"steel"}})") + "}}"},
  };
  for (const Case& c : cases) {
    // A new translator for each case keeps the error and the sensitivity of one query from showing
    // up in the next.
    CqlToElastic translator(&dictionary, "metadata.", nullptr);
    tMap query;
    ASSERT_TRUE(translator.fromCQLQuery(c.cql, c.mode, query)) << c.cql << ": " << translator.lastError().toStdString();
    EXPECT_EQ(Json(query), c.json) << c.cql;
    EXPECT_FALSE(translator.isLastQuerySensitiveToConfiguration()) << c.cql;
    QString json;
    ASSERT_TRUE(translator.fromCQLQueryToEsPgFdwQuery(c.cql, c.mode, json));
    EXPECT_EQ(json.toStdString(), c.json) << c.cql;
  }
  CqlToElastic translator(&dictionary, "metadata.", nullptr);
  tMap query;
  ASSERT_TRUE(translator.fromCQLQuery("name = abc", CqlToElastic::FilterQuery, query));
  ASSERT_EQ(translator.getTextValidationQueries().count("metadata.name"), 1u);
  // The patterns are filed under the full field name, prefix included. An unanchored abc becomes
  // *abc*, while below $abc becomes abc* and x$ becomes *x.
  EXPECT_EQ(translator.getTextValidationQueries().at("metadata.name"), QStringList{"*abc*"});
  ASSERT_TRUE(translator.fromCQLQuery("name = $abc or name = x$", CqlToElastic::FilterQuery, query));
  // Two patterns and not three: each translation replaces the patterns of the one before.
  EXPECT_EQ(translator.getTextValidationQueries().at("metadata.name"), (QStringList{"abc*", "*x"}));
}

// Checks both the reason given for a refusal and what happens to the caller's output, which
// differs between the two forms of the call.
TEST(CqlToElastic, RefusesWithTheReason) {
  querytest::FakeDictionary dictionary;
  struct Case {
    const char* cql;
    const char* error;
  };
  // A number has to be read to its end and fit its type: 12abc is not cut to 12, nor 1,5 to 1. The
  // operators allowed depend on the attribute type, and booleans answer with a message of their
  // own. A query must stay within one nested path: color and mat lie on different ones, and a bare
  // term or a top-level attribute can't be combined with color either. An empty query is refused
  // too, but with an empty error text.
  const Case cases[] = {
      {"length >= x", "Invalid numeric value x for attribute 'length'"},
      {"length = 99999999999999999999", "Invalid numeric value 99999999999999999999 for attribute 'length'"},
      {"length = 12abc", "Invalid numeric value 12abc for attribute 'length'"},
      {"weight = 1,5", "Invalid numeric value 1,5 for attribute 'weight'"},
      {"weight = inf", "Invalid numeric value inf for attribute 'weight'"},
      {"flag > true", "Only = operator is allowed for boolean attribute 'flag'"},
      {"flag any true", "Only = operator is allowed for boolean attribute 'flag'"},
      {"label > x", "Operator Greater is not supported for attribute 'Label' ('label')"},
      {"name <> x", "Operator NEqual is not supported for attribute 'name'"},
      {"name any x", "Operator Unknown is not supported for attribute 'name'"},
      {"length any 3", "Operator Unknown is not supported for attribute 'length'"},
      {"nothing = x", "This attribute is not available 'nothing'"},
      {"color = red and mat = steel", "Unable to parse query with different nested path"},
      {"color = red and abc", "Unable to parse query with different nested path"},
      {"abc and color = red", "Unable to parse query with different nested path"},
      {"(abc or name = x) not color = red", "Unable to parse query with different nested path"},
      {"name = (", "Syntax error, please refer to the documentation"},
      {"", ""},
  };
  for (const Case& c : cases) {
    CqlToElastic translator(&dictionary, "metadata.", nullptr);
    tMap query;
    // A leftover entry shows that a refused translation empties the map instead of leaving an
    // older query in it.
    query["stale"] = 1;
    EXPECT_FALSE(translator.fromCQLQuery(c.cql, CqlToElastic::FilterQuery, query)) << c.cql;
    EXPECT_EQ(translator.lastError().toStdString(), c.error) << c.cql;
    EXPECT_TRUE(query.empty()) << c.cql;
    // The string form behaves differently: on failure it leaves the caller's text as it was.
    QString json = "kept";
    EXPECT_FALSE(translator.fromCQLQueryToEsPgFdwQuery(c.cql, CqlToElastic::FilterQuery, json));
    EXPECT_EQ(json, "kept");
  }
  CqlToElastic noDictionary(nullptr, "metadata.", nullptr);
  tMap query;
  // Looking up an attribute needs the dictionary, so a null one is reported as an error and not
  // dereferenced.
  EXPECT_FALSE(noDictionary.fromCQLQuery("name = x", CqlToElastic::FilterQuery, query));
  EXPECT_EQ(noDictionary.lastError(), "Missing attribute dictionnnary");
  // A bare term needs no dictionary.
  EXPECT_TRUE(noDictionary.fromCQLQuery("abc", CqlToElastic::FilterQuery, query));
}

TEST(CqlToElastic, NestedAttributesAndBareTermsFollowTheConfiguration) {
  querytest::FakeDictionary dictionary;
  // The configuration allows the value A for opt and excludes nothing. The list holds a pointer to
  // it and the translator gets a pointer to the list, so both are declared before the translator
  // and outlive it.
  const kv::conf::tConfEffectivityAndExclusions conf{{{"opt", {"A"}}}, {}};
  const kv::conf::tConfEffectivityList confs{&conf};
  CqlToElastic translator(&dictionary, "metadata.", &confs);
  tMap query;
  ASSERT_TRUE(translator.fromCQLQuery("color == red", CqlToElastic::FilterQuery, query));
  EXPECT_TRUE(translator.isLastQuerySensitiveToConfiguration());
  // The colour has to match, and one of two conditions on the same part as well: it has no
  // effectivity at all, or its effectivity leaves opt out or lists A. A part with opt set to B
  // alone is thus left out, while one without opt stays in.
  EXPECT_EQ(Json(query),
            R"({"nested":{"path":"parts","query":{"bool":{"minimum_should_match":1,"must":)" +
                Only(R"({"term":{"metadata.color._raw":"red"}})") +
                R"(,"should":[{"bool":{"must_not":{"exists":{"field":"parts.effectivity"}}}},{"nested":{"path":)"
                R"("parts.effectivity","query":{"bool":{"minimum_should_match":1,"should":[{"bool":{"must":[{"bool":)"
                R"({"minimum_should_match":1,"should":[{"bool":{"must_not":{"exists":{"field":"parts.effectivity.opt"}}}},)"
                R"({"terms":{"parts.effectivity.opt":["A"]}}]}}]}}]}}}}]}}}})");

  // A bare term: the top-level strings, then one nested query per
  // configured path.
  dictionary.configure("other", {"col"});
  ASSERT_TRUE(translator.fromCQLQuery("abc", CqlToElastic::FilterQuery, query));
  EXPECT_TRUE(translator.isLastQuerySensitiveToConfiguration());
  // Steps down to the inner bool whose should list holds the alternatives for the bare term. The
  // reference points into query, so it is good only until query is filled again.
  const auto& should = query["bool"].editMap()["should"].getList()[0].getMap().find("bool")->second.getMap();
  // One alternative for the top-level strings and one for each configured path, other and parts.
  ASSERT_EQ(should.find("should")->second.getList().size(), 3u);
  const std::string json = Json(query);
  EXPECT_NE(json.find(R"("_all_strings._lc_trigram")"), std::string::npos);
  // The path other is configured on col, about which the active configuration says nothing. Its
  // nested query opens directly with the filter of the term, without an effectivity condition in
  // front.
  EXPECT_NE(json.find(R"({"nested":{"path":"other","query":{"bool":{"filter")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("parts._all_strings._lc_trigram")"), std::string::npos);
  // The validation patterns are kept per searched field, so the single term gives three entries.
  EXPECT_EQ(translator.getTextValidationQueries().size(), 3u);

  // Without configured paths nothing depends on the configuration.
  dictionary.clearConfigured();
  // The same translator is used again: it sees the cleared dictionary, and the sensitivity left by
  // the previous query goes back to false.
  ASSERT_TRUE(translator.fromCQLQuery("abc", CqlToElastic::FilterQuery, query));
  EXPECT_FALSE(translator.isLastQuerySensitiveToConfiguration());
}

// A query at the depth limit is accepted by the three entry points, and one far beyond it is
// refused by an ordinary false rather than by exhausting the stack.
TEST(CqlToElastic, DeepQueriesAreRefusedNotOverflowed) {
  querytest::FakeDictionary dictionary;
  CqlToElastic translator(&dictionary, "metadata.", nullptr);
  std::string chain = "length = 0";
  // Counting starts at 1 because the first clause is already there, so the chain ends up with
  // exactly kMaxDepth clauses.
  for (int i = 1; i < CqlToElastic::kMaxDepth; ++i) chain += " or length = " + std::to_string(i);
  tMap query;
  EXPECT_TRUE(translator.fromCQLQuery(QString::fromStdString(chain), CqlToElastic::FilterQuery, query));
  QString json;
  EXPECT_TRUE(translator.fromCQLQueryToEsPgFdwQuery(QString::fromStdString(chain), CqlToElastic::FilterQuery, json));
  QString rewritten;
  EXPECT_TRUE(translator.translateCqlKeys(QString::fromStdString(chain), rewritten, true));
  for (int i = 0; i < 100000; ++i) chain += " or x";
  EXPECT_FALSE(translator.fromCQLQuery(QString::fromStdString(chain), CqlToElastic::FilterQuery, query));
  EXPECT_FALSE(translator.translateCqlKeys(QString::fromStdString(chain), rewritten, true));
}

// Covers both directions of the rewriting, from labels to names and back, and the quoting needed
// for the result to be read as the same query.
TEST(CqlToElastic, RewritesAttributeNames) {
  querytest::FakeDictionary dictionary;
  CqlToElastic translator(&dictionary, "metadata.", nullptr);
  struct Case {
    const char* in;
    // True turns labels into attribute names, false turns names into labels.
    bool toNames;
    const char* out;
  };
  // Only keys the dictionary knows are exchanged; an unknown one stays as written, and a leading
  // colon is kept. Parentheses survive where they group. Values keep their quotes when they hold a
  // blank, a tab, a quote or parentheses, or are empty. The value with a line break is written
  // without quotes and still reads back the same.
  const Case cases[] = {
      {"", true, ""},
      {"Label = x", true, "label = x"},
      {"label = x", false, "Label = x"},
      {":Label <> x", true, ":label <> x"},
      {"unknown >= 3 and abc", true, "unknown >= 3 and abc"},
      {"a = 1 or (b = 2 and c = 3)", true, "a = 1 or (b = 2 and c = 3)"},
      {"(a = 1 not b = 2) or c == 3", true, "(a = 1 not b = 2) or c == 3"},
      {"name = \"a b\"", true, "name = \"a b\""},
      {"name = \"say \\\"hi\\\" now\"", true, "name = \"say \\\"hi\\\" now\""},
      {"name = \"(x)\" and name = \"\"", true, "name = \"(x)\" and name = \"\""},
      {"name = \"a\tb\" or name = \"a\nb\"", true, "name = \"a\tb\" or name = a\nb"},
  };
  for (const Case& c : cases) {
    QString out;
    EXPECT_TRUE(translator.translateCqlKeys(c.in, out, c.toNames)) << c.in;
    EXPECT_EQ(out.toStdString(), c.out) << c.in;
    // What is written reads back to the same clauses.
    QString again;
    // The second pass goes in the same direction over its own output, so a key already translated
    // must stay put: Label becomes label, and label remains label.
    EXPECT_TRUE(translator.translateCqlKeys(out, again, c.toNames)) << out.toStdString();
    EXPECT_EQ(again, out);
  }
  // A term holding a blank and a quote comes back the same.
  tMap query;
  QString out;
  ASSERT_TRUE(translator.translateCqlKeys("name == \"a \\\"b\"", out, true));
  ASSERT_TRUE(translator.fromCQLQuery(out, CqlToElastic::FilterQuery, query));
  EXPECT_EQ(Json(query), Only(R"({"term":{"metadata.name._raw":"a \"b"}})"));

  for (const char* refused : {"name any x", "name = ("}) {
    // Cleared first, so that finding the input in out afterwards proves that a refusal copies the
    // query there unchanged.
    out.clear();
    EXPECT_FALSE(translator.translateCqlKeys(refused, out, true)) << refused;
    EXPECT_EQ(out, refused);
  }
  // Inside quotes a backslash escapes a following backslash or quote, so a
  // label ending in one, or holding one before a quote, has no quoted form:
  // the rewriting fails rather than write a query that reads otherwise.
  dictionary.add("dir", qz::qzVariant::STRING).mLabel = "Dir \\";
  // The label is A, a blank, one backslash, a quote and B. Escaping the quote would put two
  // backslashes before it; those would be read as a pair, and the quote would then end the text
  // early.
  dictionary.add("odd", qz::qzVariant::STRING).mLabel = "A \\\"B";
  // Here the backslashes come in pairs, before the quote and at the end. The one added for the
  // quote still belongs to the quote, and the final pair leaves the closing quote alone, so this
  // label can be written.
  dictionary.add("even", qz::qzVariant::STRING).mLabel = "A \\\\\"B\\\\";
  for (const char* unwritable : {"dir = x", "odd = x"}) {
    EXPECT_FALSE(translator.translateCqlKeys(unwritable, out, false)) << out.toStdString();
    EXPECT_EQ(out, unwritable);
  }
  ASSERT_TRUE(translator.translateCqlKeys("even = x", out, false));
  EXPECT_EQ(out.toStdString(), R"("A \\\"B\\" = x)");
  QString back;
  // Reading the quoted label back has to find the attribute again, which shows that the pairs of
  // backslashes come through unchanged.
  ASSERT_TRUE(translator.translateCqlKeys(out, back, true));
  EXPECT_EQ(back, "even = x");

  CqlToElastic noDictionary(nullptr, "metadata.", nullptr);
  EXPECT_FALSE(noDictionary.translateCqlKeys("a = b", out, true));
  EXPECT_EQ(out, "a = b");
}

// Fragments without a hit are left out of the result, so the output can be shorter than the input
// or empty.
TEST(CqlToElastic, HighlightsHitsOfSearchedPatterns) {
  struct Case {
    QStringList fragments;
    QStringList patterns;
    QStringList out;
  };
  // Case is ignored, and a pattern without a leading * must match from the start: ab* hits abcd
  // but not xabcd. Characters such as + are taken literally, and the text is escaped for HTML
  // around the inserted marks. Once the phrase abc def hits, each of its words is marked wherever
  // it occurs, so the last abc is marked too. Overlapping or touching hits share one mark, as in
  // aaaa. Several patterns are alternatives: one that hits is enough.
  const Case cases[] = {
      {{"xaby"}, {"*ab*"}, {"x<h>ab</h>y"}},
      {{"xaby", "none"}, {"*AB*"}, {"x<h>ab</h>y"}},
      {{"a<b>ab"}, {"*ab*"}, {"a&lt;b&gt;<h>ab</h>"}},
      {{"abc def abc"}, {"*abc def*"}, {"<h>abc</h> <h>def</h> <h>abc</h>"}},
      {{"abcd"}, {"ab*"}, {"<h>ab</h>cd"}},
      {{"xabcd"}, {"ab*"}, {}},
      {{"xab"}, {"*ab"}, {"x<h>ab</h>"}},
      {{"a1b a2b"}, {"*a?b*"}, {"<h>a1b</h> <h>a2b</h>"}},
      {{"aaaa"}, {"*aa*"}, {"<h>aaaa</h>"}},
      {{"1+1=2"}, {"*+1=*"}, {"1<h>+1=</h>2"}},
      {{"Ärger über"}, {"*über*"}, {"Ärger <h>über</h>"}},
      // '?' stands for one character, however many bytes it takes.
      {{"Größe", "Grxxe"}, {"*gr??e*"}, {"<h>Größe</h>", "<h>Grxxe</h>"}},
      {{"Grüße"}, {"*gr?e*"}, {}},
      {{"abc"}, {"*x*", "*b*"}, {"a<h>b</h>c"}},
      {{"abc"}, {}, {}},
  };
  for (const Case& c : cases) {
    // The old entry must disappear: the list is replaced, not appended to, even when nothing hits.
    QStringList out{"stale"};
    CqlToElastic::HighlightValues(c.fragments, c.patterns, out);
    EXPECT_EQ(out, c.out) << c.patterns.join(",").toStdString();
  }
  // A pattern that backtracks without end hits nothing, and returns.
  QStringList out;
  // The fragment has no x, so the pattern can't match, but there is a huge number of ways to
  // spread sixty letters over its stars before that is established. Giving up has to count as no
  // hit.
  CqlToElastic::HighlightValues({QString(60, 'a')}, {"*a*a*a*a*a*a*a*a*a*a*a*a*x*"}, out);
  EXPECT_TRUE(out.isEmpty());
}

} // namespace
