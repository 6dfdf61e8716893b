// The search and aggregation bodies, byte for byte, and the text search
// through the query translator.

#include "AssetDriverAccess.h"
#include "DriverTestSupport.h"
#include "QzLogCapture.h"

#include <TaskCore/CqlToElastic.h>

#include <JsonKit/Json2Variant.h>

#include <QFile>

namespace {

using namespace drivertest;
using Filter = Driver::FilterInformations;

// The templates as the index administrators know them: tab indentation, no
// line feed after the last brace of the first two, four after the third.
const std::string kHead = "{\n"
                          "\t\"_source\" : {\n"
                          "\t\t\"exclude\" : [\"contents\",\"containers\"]\n"
                          "\t},\n"
                          "\t\"size\" : %1,\n"
                          "\t\"sort\" :  [\n"
                          "\t\t{\n"
                          "\t\t\t\"%2\" :\n"
                          "\t\t\t{\n"
                          "\t\t\t\t\"order\" : \"%3\"\n"
                          "\t\t\t}\n"
                          "\t\t}\n"
                          "\t],\n";
// The head uses up %1 to %3, so here %4 is the array of filter clauses and %5 the text query. The
// head must stay defined above this line, since the constants are built in order of definition.
const std::string kFiltered = kHead + "\t\"query\" : {\n"
                                      "\t\t\"bool\" : {\n"
                                      "\t\t\t\"filter\" : {\n"
                                      "\t\t\t\t\"bool\" : {\n"
                                      "\t\t\t\t\t\"must\" : %4\n"
                                      "\t\t\t\t}\n"
                                      "\t\t\t},\n"
                                      "\t\t\t\"must\" : %5\n"
                                      "\t\t}\n"
                                      "\t}\n"
                                      "}";
// Without filter clauses the text query moves up to %4, so this template takes four values and the
// filtered one five.
const std::string kUnfiltered = kHead + "\t\"query\" : %4\n"
                                        "}";
// This one does not share the head and counts from %1 again: the filter array, then the
// aggregations joined by commas.
const std::string kAggregate = "{\n"
                               "\t\"aggs\" :{\n"
                               "\t\t\"myAggs\":{\n"
                               "\t\t\t\"filter\" : {\n"
                               "\t\t\t\t\"bool\" : {\n"
                               "\t\t\t\t\t\"must\" : %1\n"
                               "\t\t\t\t}\n"
                               "\t\t\t},\n"
                               "\t\t\t\"aggs\": {\n"
                               "\t\t\t\t%2\n"
                               "\t\t\t}\n"
                               "\t\t}\n"
                               "\t}\n"
                               "}\n\n\n\n";

/// The template with its placeholders %1, %2, ... replaced, in one pass.
std::string Fill(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Just one digit is read, so "%10" would mean %1 followed by a 0. A percent sign at the end or
    // before any other character is copied as it is.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // A value is appended and never scanned again, so a tag that reads "%1" comes through
      // unchanged. A placeholder without a value makes at() throw, which fails the test.
      out += values.at(static_cast<std::size_t>(text[i + 1] - '1'));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// With access rights ignored and no other field set there is no clause left to write, so searches
// with this filter use the unfiltered template. Setting one field, such as a tag, brings the
// filtered template back.
Filter Everyone() {
  Filter filter;
  filter.mIgnoreAccessRights = true;
  return filter;
}

TEST(SearchBodies, TemplatesAreCompiledInByteForByte) {
  // The templates are compared with their placeholders still in them. This ties the constants to
  // the resources, so that the bodies filled from them below can be trusted to differ only through
  // the driver's own work.
  for (const auto& [name, text] : {std::pair{"elastic.tpl", &kFiltered},
                                   std::pair{"elastic_unfiltered.tpl", &kUnfiltered},
                                   std::pair{"elastic_aggregate.tpl", &kAggregate}}) {
    QFile file(QStringLiteral(":/es_search/") + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(file.readAll().toStdString(), *text) << name;
  }
}

// The bodies are compared as text, so spacing, key order and clause order all count.
TEST(SearchBodies, GoldenSearchAndAggregationBodies) {
  auto driver = MakeDriver({}, "db");
  Filter rightsOnly;
  rightsOnly.mUserId = QStringLiteral("u1");
  Filter taggedPercent = Everyone();
  taggedPercent.mTags = QStringList{QStringLiteral("%1")};
  // Access rights are not ignored here, so the rights clause follows the other clauses. The lists
  // with two values show how values combine: types, users and teams under "should", where one
  // match is enough, but tags under "must", where all have to match.
  Filter everything;
  everything.mAppTypes = QStringList{QStringLiteral("AnnotationTask"), QStringLiteral("Slides")};
  everything.mTags = QStringList{QStringLiteral("a"), QStringLiteral("b")};
  everything.mSaveUsers = QStringList{QStringLiteral("s1")};
  everything.mTeams = QStringList{QStringLiteral("t1"), QStringLiteral("t2")};
  everything.mUserId = QStringLiteral("u1");
  const std::string matchAll = R"({"match_all":{}})";
  // User u1 appears as "Uu1", once for reading and once for writing. With teams, as in the last
  // search case, "Tt1" and "Tt2" come before it in both lists, and a group on the teams field
  // comes first.
  const std::string rightsClause =
      R"({"bool":{"should":[{"bool":{"should":[{"term":{"securitydescriptor.r":"Uu1"}}]}},)"
      R"({"bool":{"should":[{"term":{"securitydescriptor.rw":"Uu1"}}]}}]}})";
  struct Case {
    const char* mName;
    QString mText;
    Filter mFilter;
    std::uint64_t mMaxHits;
    // Held as an int so that the table can carry a value with no enumerator, such as 9, which
    // gives an empty sort field and "desc".
    int mSortBy;
    bool mNameCheck;
    QString mExcludedId;
    std::string mExpected;
  };
  // A name check bypasses the search language: "AbC" is lowered to "abc" and matched against
  // name._lc, while the excluded id goes under "must_not". That clause is written even for an
  // empty id. The largest 64-bit hit count has to come out in full, unsigned.
  const Case cases[] = {
      {"everything, unfiltered", QString(), Everyone(), 10, Driver::QSB_Name, false, QString(),
       Fill(kUnfiltered, {"10", "name._raw", "asc", matchAll})},
      {"rights without teams", QString(), rightsOnly, 25, Driver::QSB_SaveDateDescending, false,
       QString(), Fill(kFiltered, {"25", "revinfo.savedate", "desc", "[" + rightsClause + "]",
                                   matchAll})},
      {"name check", QStringLiteral("AbC"), Everyone(), 1, Driver::QSB_SaveUser, true,
       QStringLiteral("cid"),
       Fill(kUnfiltered, {"1", "revinfo.saveuser", "asc",
                          R"({"bool":{"must":{"match":{"name._lc":"abc"}},)"
                          R"("must_not":{"match":{"revinfo.id":"cid"}}}})"})},
      {"name check without id", QStringLiteral("x"), Everyone(), 1, Driver::QSB_AppType, true,
       QString(),
       Fill(kUnfiltered, {"1", "apptype", "desc",
                          R"({"bool":{"must":{"match":{"name._lc":"x"}},)"
                          R"("must_not":{"match":{"revinfo.id":""}}}})"})},
      {"unknown sort", QString(), Everyone(), 18446744073709551615ull, 9, false, QString(),
       Fill(kUnfiltered, {"18446744073709551615", "", "desc", matchAll})},
      {"placeholder in a tag", QString(), taggedPercent, 5, Driver::QSB_SaveDateAscending, false,
       QString(),
       Fill(kFiltered, {"5", "revinfo.savedate", "asc", R"([{"bool":{"must":[{"term":{"tags":"%1"}}]}}])",
                        matchAll})},
      {"every field", QString(), everything, 3, Driver::QSB_Name, false, QString(),
       Fill(kFiltered,
            {"3", "name._raw", "asc",
             R"([{"bool":{"should":[{"term":{"apptype":"AnnotationTask"}},{"term":{"apptype":"Slides"}}]}},)"
             R"({"bool":{"must":[{"term":{"tags":"a"}},{"term":{"tags":"b"}}]}},)"
             R"({"bool":{"should":[{"term":{"revinfo.revisionhistory.saveuser":"s1"}}]}},)"
             R"({"bool":{"should":[{"bool":{"should":[{"term":{"teams":"t1"}},{"term":{"teams":"t2"}}]}},)"
             R"({"bool":{"should":[{"term":{"securitydescriptor.r":"Tt1"}},{"term":{"securitydescriptor.r":"Tt2"}},{"term":{"securitydescriptor.r":"Uu1"}}]}},)"
             R"({"bool":{"should":[{"term":{"securitydescriptor.rw":"Tt1"}},{"term":{"securitydescriptor.rw":"Tt2"}},{"term":{"securitydescriptor.rw":"Uu1"}}]}}]}}])",
             matchAll})},
  };
  for (const Case& c : cases) {
    const QByteArray body =
        driver->createESQuery(c.mText, c.mFilter, c.mMaxHits,
                              static_cast<Driver::QuerySortBy>(c.mSortBy), c.mNameCheck,
                              c.mExcludedId);
    EXPECT_EQ(body.toStdString(), c.mExpected) << c.mName;
  }

  struct AggregationCase {
    const char* mName;
    // A set of bits, held as a plain integer so that combinations and unknown bits can be given.
    std::uint32_t mTerms;
    Filter mFilter;
    std::string mExpected;
  };
  const std::string tags = R"("tags" : { "terms" : { "field" : "tags" }})";
  const std::string creator = R"("creator" : { "terms" : { "field" : "creationuser" }})";
  const std::string modifier =
      R"("modifier" : { "terms" : { "field" : "revinfo.revisionhistory.saveuser" }})";
  // The output order is fixed as tags, creator, modifier, whatever bits are set, and a left-out
  // term leaves no stray comma. Unlike a search, an aggregation without clauses keeps its filter,
  // as "[]". If no known bit is set, as with 0 or 8 | 16, the body is empty.
  const AggregationCase aggregations[] = {
      {"tags and modifiers", Driver::AT_Tags | Driver::AT_Modifier, Everyone(),
       Fill(kAggregate, {"[]", tags + "," + modifier})},
      {"all three, with rights", 7, rightsOnly,
       Fill(kAggregate, {"[" + rightsClause + "]", tags + "," + creator + "," + modifier})},
      {"creators only", Driver::AT_Creator, Everyone(), Fill(kAggregate, {"[]", creator})},
      {"no bit", 0, Everyone(), ""},
      {"unknown bits only", 8 | 16, Everyone(), ""},
  };
  for (const AggregationCase& c : aggregations) {
    const QByteArray body = kv::asset::AssetDriverAccess::aggregationQuery(
        *driver, static_cast<Driver::AggregationTerm>(c.mTerms), c.mFilter);
    EXPECT_EQ(body.toStdString(), c.mExpected) << c.mName;
  }
}

/// The query part of an unfiltered search body.
qz::qzVariant::qzVariantMapImpl QueryOf(const QByteArray& body) {
  qz::qzVariant::qzVariantMapImpl map;
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. After
  // a failure the code goes on with whatever the map holds.
  EXPECT_TRUE(qz::json::Json2Variant::Convert(body.constData(), body.size(), map))
      << body.toStdString();
  const qz::qzVariant* query = map.findPath("query", '/');
  // A missing query, or one that is no map, gives an empty map, which then fails the caller's
  // comparison instead of dereferencing null.
  return query && query->getType() == qz::qzVariant::MAP ? query->getMap()
                                                          : qz::qzVariant::qzVariantMapImpl();
}

// The expected query is built by translating the hand-written phrase and adding the id clause.
// Both sides are compared as parsed values, so the layout of the body does not matter here.
TEST(SearchBodies, TextSearchTranslatesThePhraseAndAlsoMatchesTheId) {
  auto driver = MakeDriver({}, "db");
  struct Case {
    QString mText;
    QString mPhrase; // what the search language is given
  };
  // Counting backslashes before the quote in the middle: one in the text becomes two plus one to
  // escape the quote, so three; two also give three; three become four plus one, so five. At the
  // end nothing needs escaping, so two stay two and three become four. One before an ordinary
  // letter, as in x\y, is left alone.
  const Case cases[] = {
      {QStringLiteral("pipe"), QStringLiteral("\"pipe\"")},
      // A quote inside the text stays inside the phrase.
      {QStringLiteral("12\" pipe"), QStringLiteral("\"12\\\" pipe\"")},
      // A backslash before a quote, or at the end, is doubled so that it
      // escapes nothing.
      {QStringLiteral("a\\\"b"), QStringLiteral("\"a\\\\\\\"b\"")},
      {QStringLiteral("dir\\"), QStringLiteral("\"dir\\\\\"")},
      {QStringLiteral("x\\y"), QStringLiteral("\"x\\y\"")},
      // A run of backslashes there is made even, whatever its length.
      {QStringLiteral("a\\\\\"b"), QStringLiteral("\"a\\\\\\\"b\"")},
      {QStringLiteral("a\\\\\\\"b"), QStringLiteral("\"a" "\\\\\\\\\\" "\"b\"")},
      {QStringLiteral("dir\\\\"), QStringLiteral("\"dir\\\\\"")},
      {QStringLiteral("dir\\\\\\"), QStringLiteral("\"dir\\\\\\\\\"")},
  };
  kv::client::CqlToElastic translator(nullptr, QString(), nullptr);
  for (const Case& c : cases) {
    qz::qzVariant::qzVariantMapImpl expected;
    ASSERT_TRUE(translator.fromCQLQuery(c.mPhrase, kv::client::CqlToElastic::SearchQuery, expected))
        << c.mPhrase.toStdString();
    // This is a reference into the expected map, so the clause pushed below lands in the query
    // that is compared.
    qz::qzVariant& should =
        expected.editValuePath("bool/should", qz::qzVariant(qz::qzVariant::LIST), '/');
    ASSERT_EQ(should.getType(), qz::qzVariant::LIST) << c.mPhrase.toStdString();
    // Taken before the id clause is added, so that the check at the end of the loop proves the
    // translator itself produced something. Otherwise two queries holding just the id clause would
    // compare equal.
    const std::size_t translated = should.getList().size();
    qz::qzVariant::qzVariantMapImpl byId;
    // The id is matched against the raw text, without the quotes and escapes of the phrase. The
    // path is split at the slash, so "revinfo.id" stays one key with its dot.
    byId.editValuePath("match/revinfo.id", qz::qzVariant(), '/') = c.mText.toStdString();
    should.editList().push_back(byId);

    // The filter without clauses matters here: it puts the text query directly under "query",
    // where QueryOf looks for it.
    const QByteArray body =
        driver->createESQuery(c.mText, Everyone(), 10, Driver::QSB_Name, false, QString());
    ASSERT_FALSE(body.isEmpty()) << c.mText.toStdString();
    const qz::qzVariant::qzVariantMapImpl query = QueryOf(body);
    EXPECT_EQ(query, expected) << c.mText.toStdString();
    EXPECT_GT(translated, 0u) << c.mText.toStdString();
  }
}

TEST(SearchBodies, AFailedTranslationIsLoggedAndGivesNoBody) {
  auto driver = MakeDriver({}, "db");
  // The capture has to exist before the call whose message it is to record.
  qztest::LogCapture capture;
  // The search language refuses a text holding a zero character.
  const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
  // An empty body is how the caller learns of the failure; the reason goes to the log alone.
  EXPECT_TRUE(
      driver->createESQuery(text, Everyone(), 10, Driver::QSB_Name, false, QString()).isEmpty());
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Fail to build asset FTS query"));
}

} // namespace
