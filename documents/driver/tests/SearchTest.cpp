// The search and aggregation requests on the search-server stand-in
// (tools/es_standin.py), on canned replies of the loopback server (answers the
// stand-in never gives: numeric ids, broken aggregations, stalls), and the
// two reply readers over every cut of a reply.

#include "AssetDriverAccess.h"
#include "DriverTestSupport.h"

#include <HttpKit/EsConnectionParameters.h>

namespace {

using namespace drivertest;
using Filter = Driver::FilterInformations;
using kv::asset::AssetDriverAccess;

/// What a search or an aggregation callback received.
template <class tResults> struct QueryReceived {
  tResults mResults;
  unsigned int mCount = 0;
  Driver::RequestResultStatus mStatus;
  // Counts deliveries, so a test can tell a callback that never came (0) from a doubled one (2).
  int mCalls = 0;
  // Static, so that it fits a plain function pointer. `self` carries the object back, which must
  // therefore stay alive and in place until the request has ended.
  static void Callback(tResults& results, unsigned int count, Driver::RequestResultStatus status,
                       void* self) {
    auto* received = static_cast<QueryReceived*>(self);
    // Takes the list over by moving it, so the caller's `results` must not be relied on after the
    // callback.
    received->mResults = std::move(results);
    received->mCount = count;
    received->mStatus = std::move(status);
    ++received->mCalls;
  }
};
using SearchReceived = QueryReceived<Driver::tSearchResults>;
using AggregationReceived = QueryReceived<Driver::tAggregationResults>;

/// A driver whose searches go to `es`, in the index `db`.
std::unique_ptr<Driver> SearchDriver(const qz::Url& es, const std::string& db) {
  auto driver = MakeDriver({}, db);
  // The search server is part of the session, so the session is built a second time with the
  // parameters of `es` and replaces the one `MakeDriver` was given.
  Driver::SessionInformations session = Session({}, db);
  session.mESParameters = qz::elasticsearch::ESConnectionParameters(es);
  driver->setSessionInformations(session);
  return driver;
}

/// A stored container as the river indexes it.
qz::qzVariant::qzVariantMapImpl Indexed(const QString& name, const QString& appType,
                                        const QStringList& tags, const char* revision) {
  PrivateContainer record = WritableContainer();
  Access::name(record) = name;
  Access::applicationType(record) = appType;
  Access::tags(record) = tags;
  Access::creationUserId(record) = kUser;
  // Gives the container a resource, so that the check for empty resources in the first search test
  // starts from one that had some.
  Access::resources(record)["img_1.png"] = "bytes";
  qz::qzVariant::qzVariantMapImpl map;
  record.toVariantMap(map, false);
  // The id is stored in the map because `MakeIndex` reads it from there, and the tests compare it
  // with the ids found.
  map["_id"] = record.getRevisionInfo().mContainerId.toStdString();
  // A null `revision` leaves "_rev" out altogether; such a container is expected to come back with
  // an empty revision.
  if (revision) map["_rev"] = revision;
  return map;
}

/// A fresh index of the stand-in holding the documents, under their ids.
void MakeIndex(const std::string& index,
               const std::vector<qz::qzVariant::qzVariantMapImpl>& documents) {
  // The ASSERT macros return without a value, which is why this helper is void and not a function
  // returning the index.
  qz::http::HttpConnection connection;
  const qz::Url es = qztest::Es();
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(connection, es.toUrl(index, {}), "{}", 200));
  std::string bulk;
  for (const auto& document : documents) {
    std::string text;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(document, text, false));
    // The bulk format is line-based: an action line with the id, then the document on one line,
    // each ended by a newline, the last one too. Two documents thus give four lines.
    bulk += R"({"index":{"_id":")" + document.find("_id")->second.toString() + "\"}}\n" + text +
            "\n";
  }
  // Also sent for an empty list, as in the failure test; the body is then empty and a 200 is still
  // required.
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPost(connection, es.toUrl(index, "_bulk", {}), bulk, 200));
}

SearchReceived Search(Driver& driver, const QByteArray& body) {
  // The driver holds the address of this local until the callback has run, so the wait below must
  // come before the return.
  SearchReceived received;
  EXPECT_TRUE(driver.searchContainers(body, &SearchReceived::Callback, &received));
  driver.waitEndOfTask();
  // The callback has to have run by the time `waitEndOfTask` returns, exactly once, whether the
  // search succeeded or failed.
  EXPECT_EQ(received.mCalls, 1);
  return received;
}

AggregationReceived Aggregate(Driver& driver, std::uint32_t terms, const Filter& filter) {
  AggregationReceived received;
  // Or-ing two terms gives an integer and not an `AggregationTerm`, so the callers pass a number
  // and it is cast back here.
  EXPECT_TRUE(driver.getAggregation(static_cast<Driver::AggregationTerm>(terms), filter,
                                    &AggregationReceived::Callback, &received));
  driver.waitEndOfTask();
  EXPECT_EQ(received.mCalls, 1);
  return received;
}

TEST(SearchOnTheStandIn, FindsFilteredContainersWithoutTheirContents) {
  const std::string index = "search_" + qztest::TestTag() + "_assets";
  // Three documents that differ in one respect at a time: `first` and `second` have names equal
  // but for case, and only `first` has a revision and the tag "red"; `other` shares both tags with
  // `first` but has another application type.
  const auto first = Indexed(QStringLiteral("Pipe rack"), QStringLiteral("AnnotationTask"),
                             {QStringLiteral("pipe"), QStringLiteral("red")}, "3-abc");
  const auto second = Indexed(QStringLiteral("pipe rack"), QStringLiteral("AnnotationTask"),
                              {QStringLiteral("pipe")}, nullptr);
  const auto other = Indexed(QStringLiteral("Slides"), QStringLiteral("Presentation"),
                             {QStringLiteral("pipe"), QStringLiteral("red")}, "1-x");
  MakeIndex(index, {first, second, other});
  auto driver = SearchDriver(qztest::Es(), index);

  Filter filter;
  filter.mAppTypes = QStringList{QStringLiteral("AnnotationTask")};
  filter.mUserId = QString::fromUtf8(kUser);
  SearchReceived found =
      Search(*driver, driver->createESQuery(QString(), filter, 10, Driver::QSB_Name, false, {}));
  ASSERT_EQ(found.mStatus.mType, Driver::RRST_Ok) << found.mStatus;
  EXPECT_EQ(found.mCount, 2u);
  ASSERT_EQ(found.mResults.size(), 2u);
  // Keyed by the exact name, so the test does not depend on the order of two names that differ
  // only in case. The pointers lead into `found.mResults` and are valid only until `found` is
  // assigned again.
  std::map<QString, const PrivateContainer*> byName;
  for (PrivateContainer& container : found.mResults) {
    byName[Access::name(container)] = &container;
    EXPECT_TRUE(Access::contents(container).empty());
    EXPECT_TRUE(Access::resources(container).empty());
  }
  // Must stop the test on a missing name: `operator[]` below would insert a null pointer for it,
  // which is then dereferenced.
  ASSERT_EQ(byName.size(), 2u);
  EXPECT_EQ(byName[QStringLiteral("Pipe rack")]->getRevisionInfo().mRevision, "3-abc");
  EXPECT_TRUE(byName[QStringLiteral("pipe rack")]->getRevisionInfo().mRevision.isEmpty());

  // The user's rights: another user sees nothing.
  Filter stranger = filter;
  stranger.mUserId = QStringLiteral("someone-else");
  found = Search(*driver,
                 driver->createESQuery(QString(), stranger, 10, Driver::QSB_Name, false, {}));
  // No hit is a normal outcome: the status stays Ok with a count of 0.
  EXPECT_EQ(found.mStatus.mType, Driver::RRST_Ok) << found.mStatus;
  EXPECT_EQ(found.mCount, 0u);

  // Tags are all required; the hit count is the index's, not the list's.
  Filter tagged;
  tagged.mIgnoreAccessRights = true;
  tagged.mTags = QStringList{QStringLiteral("pipe"), QStringLiteral("red")};
  // `first` and `other` carry both tags and `second` only "pipe", so the index counts 2, while the
  // limit of 1 cuts the list to a single container.
  found = Search(*driver, driver->createESQuery(QString(), tagged, 1, Driver::QSB_Name, false, {}));
  EXPECT_EQ(found.mCount, 2u);
  EXPECT_EQ(found.mResults.size(), 1u);

  // The name check finds the other container of that name in any case.
  const QString firstId = QString::fromStdString(first.find("_id")->second.toString());
  const QString secondId = QString::fromStdString(second.find("_id")->second.toString());
  // `firstId` leaves `first` out of its own name check, so a container does not clash with itself.
  found = Search(*driver, driver->createESQuery(QStringLiteral("PIPE RACK"), tagged, 10,
                                                Driver::QSB_Name, true, firstId));
  EXPECT_EQ(found.mCount, 0u); // the other one lacks the tag "red"
  Filter everyone;
  everyone.mIgnoreAccessRights = true;
  // Without the tag condition, "PIPE RACK" matches `first` and `second`; `first` is left out by
  // its id, so `second` alone remains.
  found = Search(*driver, driver->createESQuery(QStringLiteral("PIPE RACK"), everyone, 10,
                                                Driver::QSB_Name, true, firstId));
  ASSERT_EQ(found.mResults.size(), 1u);
  EXPECT_EQ(found.mResults.front().getRevisionInfo().mContainerId, secondId.toUtf8());
}

TEST(SearchOnTheStandIn, CountsTagsCreatorsAndModifiersOfTheFilteredSet) {
  const std::string index = "aggs_" + qztest::TestTag() + "_assets";
  MakeIndex(index, {Indexed(QStringLiteral("a"), QStringLiteral("AnnotationTask"),
                            {QStringLiteral("pipe"), QStringLiteral("red")}, "1-a"),
                    Indexed(QStringLiteral("b"), QStringLiteral("AnnotationTask"),
                            {QStringLiteral("red")}, "1-b"),
                    Indexed(QStringLiteral("c"), QStringLiteral("Presentation"),
                            {QStringLiteral("blue")}, "1-c")});
  auto driver = SearchDriver(qztest::Es(), index);
  Filter filter;
  filter.mIgnoreAccessRights = true;
  filter.mAppTypes = QStringList{QStringLiteral("AnnotationTask")};
  const AggregationReceived received =
      Aggregate(*driver, Driver::AT_Tags | Driver::AT_Creator, filter);
  ASSERT_EQ(received.mStatus.mType, Driver::RRST_Ok) << received.mStatus;
  // "red" is on both annotation tasks and "pipe" on one, so "red" is listed first. "blue" belongs
  // only to the presentation, which the filter excludes.
  const Driver::tAggregationResults expected{
      {Driver::AT_Tags, {"red", "pipe"}}, {Driver::AT_Creator, {kUser.toStdString()}}};
  // Compares the whole result, so an entry for a term that was not asked for, such as the
  // modifiers, would fail too.
  EXPECT_EQ(received.mResults, expected);
}

TEST(SearchOnTheStandIn, AFailedRequestSaysWhatTheServerAnswered) {
  const std::string index = "fail_" + qztest::TestTag() + "_assets";
  MakeIndex(index, {});
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPost(
      connection, qztest::Es().toUrl("_standin", "fail", index, "search", {{"count", "2"}}), "",
      200));
  auto driver = SearchDriver(qztest::Es(), index);
  Filter everyone;
  everyone.mIgnoreAccessRights = true;
  const SearchReceived searched =
      Search(*driver, driver->createESQuery({}, everyone, 10, Driver::QSB_Name, false, {}));
  EXPECT_EQ(searched.mStatus.mType, Driver::RRST_CriticalError);
  EXPECT_TRUE(searched.mStatus.mMessage.startsWith(QStringLiteral("Fail to search ")))
      << searched.mStatus;
  // The brace shows that the server's JSON answer itself is quoted in the message, not just a
  // status code.
  EXPECT_TRUE(searched.mStatus.mMessage.contains(QStringLiteral(" response was {")))
      << searched.mStatus;
  EXPECT_TRUE(searched.mStatus.mMessage.contains(QStringLiteral("search refused")));
  const AggregationReceived aggregated = Aggregate(*driver, Driver::AT_Tags, everyone);
  EXPECT_EQ(aggregated.mStatus.mType, Driver::RRST_CriticalError) << aggregated.mStatus;
}

/// A canned "_search" reply of database "db".
void CannedSearch(const std::string& key, const std::string& reply,
                  const std::string& timing = "") {
  // `timing` is pasted in as raw JSON members ahead of "chunks", so it must be empty or end with a
  // comma. The reply is itself JSON inside a JSON string and therefore has to be quoted.
  qztest::Canned(key, "{\"db/_search\": {\"status\": 200, " + timing + "\"chunks\": [" +
                          qztest::Quoted(reply) + "]}}");
}

TEST(SearchOnCannedReplies, HitsOfAnotherShapeAreSkippedAndBrokenAggregationsReported) {
  const std::string key = qztest::TestTag();
  // Four entries of which only the last is usable: the first has a numeric id, the second is a
  // plain string, the third has a "_source" that is no map.
  const std::string hits =
      R"({"hits":{"total":7,"hits":[{"_id":12,"_source":{"name":"numeric"}},)"
      R"("not a hit",{"_id":"b","_source":"not a map"},)"
      R"({"_id":"c","_source":{"name":"kept","_rev":5,"contents":[1],"resources":{"x":"eA=="}}}]}})";
  CannedSearch(key, hits);
  auto driver = SearchDriver(qztest::CannedServer(key), "db");
  const SearchReceived searched = Search(*driver, "{}");
  EXPECT_EQ(searched.mStatus.mType, Driver::RRST_Ok) << searched.mStatus;
  // The count is the reply's "total", taken as it stands, even though the list has four entries
  // and one survives.
  EXPECT_EQ(searched.mCount, 7u);
  ASSERT_EQ(searched.mResults.size(), 1u);
  // The numeric "_rev" 5 reads as the text "5". It also proves which hit was kept, as no other
  // entry has a revision.
  EXPECT_EQ(searched.mResults.front().getRevisionInfo().mRevision, "5");

  // Aggregations go to the same "db/_search" path, so a second key keeps this reply apart from the
  // one above.
  const std::string key2 = qztest::TestTag() + "-aggs";
  // "creator" is well formed, and "tags" lacks its "buckets". The plain number under "doc_count"
  // is no error.
  const std::string broken =
      R"({"aggregations":{"myAggs":{"doc_count":3,"creator":{"buckets":[{"key":"u"}]},"tags":{"sum_other_doc_count":0}}}})";
  CannedSearch(key2, broken);
  auto aggregating = SearchDriver(qztest::CannedServer(key2), "db");
  Filter everyone;
  everyone.mIgnoreAccessRights = true;
  const AggregationReceived aggregated = Aggregate(*aggregating, Driver::AT_Tags, everyone);
  EXPECT_EQ(aggregated.mStatus.mType, Driver::RRST_CriticalError);
  EXPECT_EQ(aggregated.mStatus.mMessage.toStdString(), "Fail to parse POST result " + broken);
  // What was filed before the broken member stays.
  const Driver::tAggregationResults filed{{Driver::AT_Creator, {"u"}}};
  // Only the tags were requested, yet the creator is filed: the reader goes by the members of the
  // reply, not by the request.
  EXPECT_EQ(aggregated.mResults, filed);
}

TEST(SearchOnCannedReplies, ACancelOrANewSearchEndsTheRunningOne) {
  const std::string key = qztest::TestTag();
  std::string chunks;
  // 200 one-space chunks, sent with a delay, keep the request running while the test acts. White
  // space before a JSON value is legal, so the reply as a whole stays valid.
  for (int i = 0; i < 200; ++i) chunks += "\" \",";
  qztest::Canned(key, "{\"db/_search\": {\"status\": 200, \"delay_ms\": 100, \"chunks\": [" +
                          chunks + qztest::Quoted(R"({"hits":{"total":0,"hits":[]}})") + "]}}");
  auto driver = SearchDriver(qztest::CannedServer(key), "db");

  SearchReceived canceled;
  ASSERT_TRUE(driver->searchContainers("{}", &SearchReceived::Callback, &canceled));
  // Waits until the server has seen the request, so that the cancel meets a running one and not
  // one still to be sent.
  ASSERT_TRUE(WaitFor([&] { return !qztest::CannedLog(key).empty(); }));
  EXPECT_TRUE(driver->cancelCurrentRequest());
  driver->waitEndOfTask();
  ASSERT_EQ(canceled.mCalls, 1);
  EXPECT_EQ(canceled.mStatus.mType, Driver::RRST_Canceled);
  EXPECT_TRUE(canceled.mStatus.mMessage.isEmpty());

  SearchReceived first, second;
  ASSERT_TRUE(driver->searchContainers("{}", &SearchReceived::Callback, &first));
  // The log still holds the canceled request, so the second entry is the one that shows `first`
  // has arrived.
  ASSERT_TRUE(WaitFor([&] { return qztest::CannedLog(key).size() >= 2; }));
  ASSERT_TRUE(driver->searchContainers("{}", &SearchReceived::Callback, &second));
  // Delivered inside the second call, on this thread.
  EXPECT_EQ(first.mCalls, 1);
  EXPECT_EQ(first.mStatus.mType, Driver::RRST_Canceled);
  EXPECT_EQ(second.mCalls, 0);
  // Ends `second` early; otherwise the wait would last until the whole delayed reply is in.
  EXPECT_TRUE(driver->cancelCurrentRequest());
  driver->waitEndOfTask();
  EXPECT_EQ(second.mCalls, 1);
}

TEST(SearchReplies, EveryCutOfAReplyEndsInAStatus) {
  const std::string search =
      R"({"took":1,"hits":{"total":2,"hits":[{"_id":"a","_source":{"name":"n","_rev":"1-a",)"
      R"("contents":[],"resources":{}}},{"_id":"b","_source":{"name":"m"}}]}})";
  const std::string aggregation =
      R"({"aggregations":{"myAggs":{"doc_count":2,"tags":{"buckets":[{"key":"a","doc_count":2}]},)"
      R"("modifier":{"buckets":[{"key":"u1"},{"key":7}]}}}})";
  // Runs from the empty text up to and including the full reply. The results are fresh in each
  // round, so nothing carries over from a shorter cut.
  for (std::size_t length = 0; length <= search.size(); ++length) {
    Driver::tSearchResults results;
    unsigned int total = 0;
    Driver::RequestResultStatus status;
    AssetDriverAccess::readSearchReply(search.substr(0, length), results, total, status);
    // The closing brace is the last character, so every shorter cut is incomplete JSON, or empty,
    // and must be reported as an error.
    const auto expected = length == search.size() ? Driver::RRST_Ok : Driver::RRST_CriticalError;
    EXPECT_EQ(status.mType, expected) << length;
    if (length == search.size()) {
      // The second hit has no "_rev", "contents" or "resources" and still counts, so these members
      // are optional.
      EXPECT_EQ(results.size(), 2u);
    }
  }
  for (std::size_t length = 0; length <= aggregation.size(); ++length) {
    Driver::tAggregationResults results;
    Driver::RequestResultStatus status;
    AssetDriverAccess::readAggregationReply(aggregation.substr(0, length), results, status);
    const auto expected =
        length == aggregation.size() ? Driver::RRST_Ok : Driver::RRST_CriticalError;
    EXPECT_EQ(status.mType, expected) << length;
    if (length == aggregation.size()) {
      // The numeric key 7 is filed as the text "7", and the modifier buckets are accepted without
      // a "doc_count".
      const Driver::tAggregationResults keys{{Driver::AT_Tags, {"a"}},
                                             {Driver::AT_Modifier, {"u1", "7"}}};
      EXPECT_EQ(results, keys);
    }
  }
}

TEST(SearchReplies, MembersOfTheWrongKindAreParseFailures) {
  // 100000 nested arrays, properly closed: the reader has to return a parse failure here and not
  // run out of stack.
  const std::string deep = R"({"hits":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // After the deep one: "hits" as a list, a missing "total", an inner "hits" that is a map, and a
  // list at the top level. Unlike a single malformed hit, which is skipped, each of these fails
  // the whole reply.
  const std::string cases[] = {
      deep,
      R"({"hits":[]})",
      R"({"hits":{"hits":[]}})",
      R"({"hits":{"total":1,"hits":{}}})",
      R"([1])",
  };
  for (const std::string& body : cases) {
    Driver::tSearchResults results;
    unsigned int total = 0;
    Driver::RequestResultStatus status;
    AssetDriverAccess::readSearchReply(body, results, total, status);
    EXPECT_EQ(status.mType, Driver::RRST_CriticalError) << body;
    EXPECT_EQ(status.mMessage.toStdString(), "Fail to parse POST result " + body);
  }
  // A missing "aggregations", then a wrong kind at each level further down: "myAggs", "tags",
  // "buckets". The last case shows that a text member of "myAggs" is an error even under an
  // unknown name, whereas the number in "doc_count" is accepted.
  const std::string aggregations[] = {
      deep,
      R"({})",
      R"({"aggregations":{"myAggs":[]}})",
      R"({"aggregations":{"myAggs":{"tags":[]}}})",
      R"({"aggregations":{"myAggs":{"tags":{"buckets":{}}}}})",
      R"({"aggregations":{"myAggs":{"other":"text"}}})",
  };
  for (const std::string& body : aggregations) {
    Driver::tAggregationResults results;
    Driver::RequestResultStatus status;
    AssetDriverAccess::readAggregationReply(body, results, status);
    EXPECT_EQ(status.mType, Driver::RRST_CriticalError) << body;
  }
  // An empty answer reads as an empty map, which has no hits.
  Driver::tSearchResults results;
  unsigned int total = 0;
  Driver::RequestResultStatus status;
  AssetDriverAccess::readSearchReply("", results, total, status);
  // The reply is quoted after the fixed text, so for an empty one the message ends with the space.
  EXPECT_EQ(status.mMessage.toStdString(), "Fail to parse POST result ");
}

} // namespace
