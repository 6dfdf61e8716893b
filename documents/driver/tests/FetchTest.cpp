// The fetch task on the CouchDB stand-in (revision check, bulk fetch,
// conflicts, missing and deleted documents) and on canned replies of the
// loopback server (listed revisions, failures, a cancel during a transfer,
// replies that are not what a database sends).

#include "AssetDriverAccess.h"
#include "DriverTestSupport.h"

#include <algorithm>

namespace drivertest {
namespace {

using Status = Driver::RequestResultStatusType;

// Reduces the results of one id to pairs of type and message, so that a single comparison checks
// the number of results, their order and their content.
std::vector<std::pair<Status, std::string>> Statuses(const Driver::tGetResults& results,
                                                     const QByteArray& id) {
  std::vector<std::pair<Status, std::string>> statuses;
  const auto found = results.find(id);
  // An id that is absent gives the same empty list as an id without results; either way a
  // comparison with an expected status fails instead of throwing.
  if (found == results.end()) return statuses;
  for (const auto& result : found->second)
    statuses.emplace_back(result.mStatus.mType, result.mStatus.mMessage.toStdString());
  return statuses;
}

// Gives each test a new database named after it and a driver for it. Documents are put there
// through the driver itself or, where conflicts are needed, by writing revisions directly.
class FetchOnStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = qztest::FreshDb(::testing::UnitTest::GetInstance()->current_test_info()->name());
    mDriver = MakeDriver(qztest::CouchServer(), mDb);
  }
  std::string mDb;
  std::unique_ptr<Driver> mDriver;
};

TEST_F(FetchOnStandIn, BehavioursAgainstTheCurrentRevision) {
  const PrivateContainer a = Stored(*mDriver, WritableContainer());
  const PrivateContainer b = Stored(*mDriver, WritableContainer());
  const QByteArray idA = a.getRevisionInfo().mContainerId, idB = b.getRevisionInfo().mContainerId;
  const QByteArray current = a.getRevisionInfo().mRevision;
  // An empty revision here would turn the "up to date" cases into a comparison with nothing, so
  // the test stops.
  ASSERT_FALSE(current.isEmpty());

  // The list holds what is expected for the first document. The second one, when it takes part, is
  // always outdated and has to come back as fetched.
  struct Case {
    Driver::GetBehavior behavior;
    bool withB;
    std::vector<std::pair<Status, std::string>> a;
  };
  const Case cases[] = {
      // Up to date: one result, and not fetched (a bulk row would add one).
      {Driver::GB_SkipUpToDate, true, {{Driver::RRST_UpToDate, ""}}},
      {Driver::GB_CheckThenGetAll, true, {{Driver::RRST_Ok, ""}}},
      // Every id up to date: no bulk request at all.
      {Driver::GB_SkipUpToDate, false, {{Driver::RRST_UpToDate, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behavior);
    // The first document is asked for with an unknown revision and the current one. The match in
    // second place is enough to count as up to date.
    Driver::tGetRequests requests{{idA, {"1-0000", current}}};
    // The second document lists only a revision it never had, so both behaviours have to fetch it.
    if (c.withB) requests[idB] = {"1-0000"};
    const Driver::tGetResults results = Fetch(*mDriver, requests, c.behavior);
    EXPECT_EQ(Statuses(results, idA), c.a);
    if (c.withB) {
      EXPECT_EQ(Statuses(results, idB),
                (std::vector<std::pair<Status, std::string>>{{Driver::RRST_Ok, ""}}));
      const auto& fetched = results.at(idB).front().mContainer;
      EXPECT_EQ(fetched.getRevisionInfo().mContainerId, idB);
      EXPECT_EQ(fetched.getRevisionInfo().mRevision, b.getRevisionInfo().mRevision);
    }
    // This behaviour delivers the document even though the caller already has its revision, so the
    // content has to be there and not just the status.
    if (c.behavior == Driver::GB_CheckThenGetAll) {
      EXPECT_EQ(results.at(idA).front().mContainer.getRevisionInfo().mRevision, current);
    }
  }
  // An empty request gives an empty result map.
  EXPECT_TRUE(Fetch(*mDriver, {}, Driver::GB_SkipUpToDate).empty());
}

// The database distinguishes an id it never had from one that was deleted, and the driver passes
// that difference on.
TEST_F(FetchOnStandIn, MissingDeletedAndListedRevisions) {
  const PrivateContainer kept = Stored(*mDriver, WritableContainer());
  const PrivateContainer gone = Stored(*mDriver, WritableContainer());
  Received<Driver::tDeleteResults> deleted;
  // The delete names the revision just stored; with any other it would end in a conflict and the
  // document would still be there.
  Driver::tDeleteRequests remove{{gone.getRevisionInfo().mContainerId, gone.getRevisionInfo().mRevision}};
  ASSERT_TRUE(mDriver->deleteContainers(remove, &Received<Driver::tDeleteResults>::Callback, &deleted));
  mDriver->waitEndOfTask();
  ASSERT_EQ(deleted.mResults.size(), 1u);
  // The checks below mean nothing unless the document is really gone, so a failed delete stops the
  // test.
  ASSERT_EQ(deleted.mResults.front().mStatus.mType, Driver::RRST_Ok) << deleted.mResults.front().mStatus;

  const QByteArray goneId = gone.getRevisionInfo().mContainerId;
  const QByteArray keptId = kept.getRevisionInfo().mContainerId;
  Driver::tGetResults results =
      Fetch(*mDriver, {{"no-such-id", {}}, {goneId, {}}}, Driver::GB_ListedRevisions);
  // For an unknown id the message is the error text of the server's row.
  EXPECT_EQ(Statuses(results, "no-such-id"),
            (std::vector<std::pair<Status, std::string>>{{Driver::RRST_NotFoundMissing, "not_found"}}));
  // A deleted document has no error in its row, and the message is the id instead.
  EXPECT_EQ(Statuses(results, goneId),
            (std::vector<std::pair<Status, std::string>>{
                {Driver::RRST_NotFoundDeleted, goneId.toStdString()}}));

  // Listed revisions are fetched one by one, in order.
  results = Fetch(*mDriver, {{keptId, {kept.getRevisionInfo().mRevision, "9-missing"}}},
                  Driver::GB_ListedRevisions);
  const auto statuses = Statuses(results, keptId);
  // A revision that does not exist takes its own place in the list and leaves its neighbour
  // untouched: asking for the stored one and "9-missing" gives Ok, then missing.
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].first, Driver::RRST_Ok);
  EXPECT_EQ(results.at(keptId).front().mContainer.getRevisionInfo().mRevision,
            kept.getRevisionInfo().mRevision);
  EXPECT_EQ(statuses[1].first, Driver::RRST_NotFoundMissing);
}

// Shows the fields a container would write out, which lets a test check that a field is absent.
QVariantMap ToQVariantMap(const PrivateContainer& record) {
  QVariantMap map;
  record.toVariantMap(map, false);
  return map;
}

TEST_F(FetchOnStandIn, ConflictsAreListedAndLeftOutOfTheDocument) {
  PrivateContainer record = WritableContainer();
  QVariantMap document;
  record.toVariantMap(document, false);
  const QString id = QString::fromUtf8(record.getRevisionInfo().mContainerId);
  qz::qzVariant::qzVariantListImpl docs;
  // Three revisions of the same generation are written as they stand, so one becomes current and
  // two remain as conflicts.
  for (const char* revision : {"1-aaaa", "1-bbbb", "1-cccc"}) {
    QVariantMap copy = document;
    copy.insert("_id", id);
    copy.insert("_rev", QString::fromLatin1(revision));
    qz::qzVariant::qzVariantMapImpl system;
    std::string text = tasktest::ToJson(copy);
    ASSERT_TRUE(qz::json::ParseJsonMap(text, system));
    docs.push_back(system);
  }
  qztest::BulkDocs(mDb, docs, false);
  const Driver::tGetResults results =
      Fetch(*mDriver, {{record.getRevisionInfo().mContainerId, {}}}, Driver::GB_ListedRevisions);
  const auto& result = results.at(record.getRevisionInfo().mContainerId).front();
  EXPECT_EQ(result.mStatus.mType, Driver::RRST_Ok) << result.mStatus;
  // Among revisions of equal generation CouchDB picks the one that sorts highest, so "1-cccc" wins
  // over "1-aaaa" and "1-bbbb".
  EXPECT_EQ(result.mContainer.getRevisionInfo().mRevision, "1-cccc");
  // In the server's order, which servers choose differently.
  std::vector<QByteArray> conflicts = result.mConflicts;
  std::sort(conflicts.begin(), conflicts.end());
  EXPECT_EQ(conflicts, (std::vector<QByteArray>{"1-aaaa", "1-bbbb"}));
  // The list of conflicts is handed over beside the container. Left inside, it would be taken for
  // a part of the document's content.
  EXPECT_FALSE(ToQVariantMap(result.mContainer).contains("_conflicts"));
}

// Replies a database does not send, answered by the loopback server.
TEST(FetchOnCannedReplies, ListedRevisionReplies) {
  // The status is text because it is pasted into the JSON description without quotes, where it
  // reads as a number.
  struct Case {
    const char* status;
    const char* body;
    Status type;
    std::string message;
  };
  // For a 404 the reason selects the type, and the message is the reply's id, a blank and the
  // reason. Without an id the blank stays in front, as in " deleted"; without a reason only "x" is
  // left. Another error status gives no message, and a 200 naming a different id is refused as
  // corrupted.
  const Case cases[] = {
      {"404", R"({"error":"not_found","reason":"deleted"})", Driver::RRST_NotFoundDeleted, " deleted"},
      {"404", R"({"_id":"x","error":"not_found","reason":"missing"})", Driver::RRST_NotFoundMissing, "x missing"},
      {"404", R"({"_id":"x","error":"not_found","reason":"other"})", Driver::RRST_UnknownError, "x other"},
      {"404", R"({"_id":"x","error":"gone"})", Driver::RRST_UnknownError, "x"},
      {"404", R"(["not an object"])", Driver::RRST_UnknownError, ""},
      {"500", R"({"error":"x"})", Driver::RRST_UnknownError, ""},
      {"200", R"({"_id":"other","_rev":"1-a"})", Driver::RRST_CriticalError, "Corrupted id"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The index gives every case a route of its own, so no case can be answered by the reply of
    // the one before.
    const std::string key = qztest::TestTag() + std::to_string(index++);
    qztest::Canned(key, std::string(R"({"db/x": {"status": )") + c.status +
                            R"(, "chunks": [)" + qztest::Quoted(c.body) + "]}}");
    auto driver = MakeDriver(qztest::CannedServer(key), "db");
    // With a revision listed, the driver asks for the document's own path, "db/x", and not for the
    // bulk route.
    const auto results = Fetch(*driver, {{"x", {"1-a"}}}, Driver::GB_ListedRevisions);
    EXPECT_EQ(Statuses(results, "x"),
              (std::vector<std::pair<Status, std::string>>{{c.type, c.message}}));
  }
}

TEST(FetchOnCannedReplies, AFailedRequestAbortsEveryId) {
  const std::string key = qztest::TestTag();
  // Both behaviours below start with a request to this one route, so a single canned failure
  // serves the two of them.
  qztest::Canned(key, R"({"db/_all_docs": {"status": 500, "chunks": ["{}"]}})");
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  // The first behaviour fails while asking for the current revisions, the second while fetching
  // the content. Only the start of the message tells which step it was.
  for (auto behavior : {Driver::GB_SkipUpToDate, Driver::GB_ListedRevisions}) {
    const auto results = Fetch(*driver, {{"a", {}}, {"b", {}}}, behavior);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& [id, list] : results) {
      // An abort leaves exactly one result per id, so a caller need not tell an aborted fetch from
      // an answered one by counting.
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list.front().mStatus.mType, Driver::RRST_CriticalError);
      EXPECT_TRUE(list.front().mStatus.mMessage.startsWith(
          behavior == Driver::GB_SkipUpToDate ? "Fail to retrieve documents revision "
                                              : "Fail to retrieve documents content "))
          << list.front().mStatus;
    }
  }
}

// A reply that trickles for 20 s: the HTTP layer looks at the cancel flag
// as blocks arrive.
std::string Blanks() {
  // The 20 s come from 200 blanks together with the 100 ms delay that the callers put into their
  // route. The closing "{}" keeps the whole reply valid JSON.
  std::string chunks = "[";
  for (int i = 0; i < 200; ++i) chunks += "\" \",";
  return chunks + "\"{}\"]";
}

TEST(FetchOnCannedReplies, ACancelDuringTheSecondListedFetchCancelsEveryId) {
  const std::string key = qztest::TestTag();
  // The first document is answered at once and the second trickles. The third lists no revision
  // and would need the bulk route, which is not set up because the cancel comes first.
  qztest::Canned(key, R"({"db/a": {"status": 200, "chunks": ["{\"_id\":\"a\",\"_rev\":\"1-a\"}"]},
                          "db/b": {"status": 200, "chunks": )" + Blanks() + R"(, "delay_ms": 100}})");
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  Received<Driver::tGetResults> received;
  Driver::tGetRequests requests{{"a", {"1-a"}}, {"b", {"1-b"}}, {"c", {}}};
  ASSERT_TRUE(driver->getContainers(requests, Driver::GB_ListedRevisions,
                                    &Received<Driver::tGetResults>::Callback, &received, true));
  // Two logged requests mean that the first document is done and the second is in transfer, which
  // is the moment this test is about.
  ASSERT_TRUE(WaitFor([&] { return qztest::CannedLog(key).size() >= 2; }));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(driver->cancelCurrentRequest());
  driver->waitEndOfTask();
  // The limit is half the length of the trickling reply, so waiting for its end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_EQ(received.mResults.size(), 3u);
  // The first document had already arrived, yet it is reported as canceled too: a canceled fetch
  // hands out no partial results.
  for (const auto& [id, list] : received.mResults) {
    ASSERT_EQ(list.size(), 1u) << id.toStdString();
    EXPECT_EQ(list.front().mStatus.mType, Driver::RRST_Canceled);
    EXPECT_TRUE(list.front().mStatus.mMessage.isEmpty());
  }
}

TEST(FetchOnCannedReplies, DestroyedDuringATransferTheDriverStopsIt) {
  // A reply that trickles, and one that stops after its headers (no data
  // moves: the HTTP layer must still look at the flag).
  const std::string replies[] = {
      R"({"db/_all_docs": {"status": 200, "chunks": )" + Blanks() + R"(, "delay_ms": 100}})",
      R"({"db/_all_docs": {"status": 200, "chunks": ["{}"], "stall_after": 0, "stall_ms": 30000,
                           "stall_times": 1}})",
  };
  int index = 0;
  for (const std::string& reply : replies) {
    SCOPED_TRACE(index);
    const std::string key = qztest::TestTag() + std::to_string(index++);
    qztest::Canned(key, reply);
    // Declared before the driver, so it is destroyed after it. The driver's task holds its
    // address, and the reverse order would leave that pointer dangling if the test ended early.
    Received<Driver::tGetResults> received;
    auto driver = MakeDriver(qztest::CannedServer(key), "db");
    Driver::tGetRequests requests{{"a", {}}};
    ASSERT_TRUE(driver->getContainers(requests, Driver::GB_ListedRevisions,
                                      &Received<Driver::tGetResults>::Callback, &received, false));
    // The driver must be destroyed in the middle of a transfer, so the test waits until the
    // request has reached the server.
    ASSERT_TRUE(WaitFor([&] { return !qztest::CannedLog(key).empty(); }));
    const auto started = std::chrono::steady_clock::now();
    // The destructor has to stop the running task and return well before the reply would end,
    // which takes about 20 s in one case and 30 s in the other.
    driver.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Destroying the driver differs from a cancel: nobody is called back, since the receiver may
    // be going away as well.
    EXPECT_EQ(received.mCalls, 0);
  }
}

// Rows of a bulk reply that is outside input: each gives its own status.
TEST(FetchBulkRows, RowsOfEveryShape) {
  // One document is changed step by step and written out at three stages, so the order of the
  // inserts matters: first without a revision, then complete, then under another id.
  PrivateContainer record = WritableContainer();
  QVariantMap document;
  record.toVariantMap(document, false);
  const QString id = QString::fromUtf8(record.getRevisionInfo().mContainerId);
  document.insert("_id", id);
  const std::string withoutRev = tasktest::ToJson(document);
  document.insert("_rev", "2-b");
  // The number among the conflicts stands for input of the wrong type; it is expected back as the
  // text "7".
  document.insert("_conflicts", QVariantList{"2-a", 7});
  const std::string good = tasktest::ToJson(document);
  // The revision is still present at this stage, so the foreign id is the only reason left for
  // refusing this text.
  document.insert("_id", "elsewhere");
  const std::string otherId = tasktest::ToJson(document);

  struct Case {
    std::string row;
    Status type;
    std::string message;
  };
  const std::string key = "\"key\":\"" + id.toStdString() + "\"";
  // The rows run from an error, through missing, deleted or unusable documents, to a good one. In
  // the last case one id has two rows, an error and then a good document, and the first row
  // decides.
  const Case cases[] = {
      {"{" + key + ",\"error\":\"not_found\"}", Driver::RRST_NotFoundMissing, "not_found"},
      {"{" + key + ",\"error\":{\"x\":1}}", Driver::RRST_UnknownError, ""},
      {"{" + key + "}", Driver::RRST_UnknownError, ""},
      {"{" + key + ",\"value\":{\"deleted\":true},\"doc\":null}", Driver::RRST_NotFoundDeleted,
       id.toStdString()},
      {"{" + key + ",\"doc\":{}}", Driver::RRST_CriticalError, "Unexpected empty document"},
      {"{" + key + ",\"doc\":[1,2]}", Driver::RRST_CriticalError, "Unexpected empty document"},
      {"{" + key + ",\"doc\":{\"ver\":\"9.9\"}}", Driver::RRST_CriticalError, "Invalid document content"},
      {"{" + key + ",\"doc\":" + withoutRev + "}", Driver::RRST_CriticalError, "Corrupted document"},
      {"{" + key + ",\"doc\":" + otherId + "}", Driver::RRST_CriticalError, "Corrupted document"},
      {"{" + key + ",\"doc\":" + good + "}", Driver::RRST_Ok, ""},
      // Rows that answer no requested id: the id is still answered.
      {"[\"not a row\"]", Driver::RRST_UnknownError, "No row in the _all_docs result for " + id.toStdString()},
      {"{\"key\":\"unasked\",\"doc\":" + good + "}", Driver::RRST_UnknownError,
       "No row in the _all_docs result for " + id.toStdString()},
      {"{" + key + ",\"error\":\"not_found\"},{" + key + ",\"doc\":" + good + "}", Driver::RRST_NotFoundMissing,
       "not_found"},
  };
  const std::set<QByteArray> requested{id.toUtf8()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::string reply = "{\"rows\":[" + c.row + "]}";
    Driver::tGetResults results;
    // The parser is called directly, without a server, so a row can have a shape that no request
    // would bring back.
    kv::asset::AssetDriverAccess::readBulkDocuments(reply, requested, results, nullptr);
    // Whatever the row holds, the one requested id gets exactly one result. A row for an id nobody
    // asked for adds none, and the requested id is answered as having no row.
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results.begin()->first, id.toUtf8());
    ASSERT_EQ(results.begin()->second.size(), 1u);
    const auto& result = results.begin()->second.front();
    EXPECT_EQ(result.mStatus.mType, c.type) << result.mStatus;
    EXPECT_EQ(result.mStatus.mMessage.toStdString(), c.message);
    if (c.type == Driver::RRST_Ok) {
      EXPECT_EQ(result.mConflicts, (std::vector<QByteArray>{"2-a", "7"}));
    }
  }
  // A 200 that is no database answer: every requested id fails, with what
  // came.
  for (std::string reply : {std::string("[]"), std::string("{\"rows\":7}"), std::string("{\"ro"),
                            std::string("<html>502 Bad Gateway</html>"), std::string()}) {
    // Copied before the call, so that the comparison does not depend on what the parser leaves in
    // the string it is given.
    const std::string quoted = reply;
    Driver::tGetResults results;
    kv::asset::AssetDriverAccess::readBulkDocuments(reply, {"a", "b"}, results, nullptr);
    ASSERT_EQ(results.size(), 2u) << quoted;
    for (const auto& [each, list] : results) {
      ASSERT_EQ(list.size(), 1u) << quoted;
      // The reply is repeated in full in the message of every id. For the empty reply the text
      // ends right after the blank.
      EXPECT_EQ(list.front().mStatus.toString(),
                "RRST_UnknownError Fail to parse _all_docs result " + QString::fromStdString(quoted))
          << quoted;
    }
  }
}

TEST(RevisionInformations, ExtractedFromATreeAndRefusedForATwiceUsedId) {
  PrivateContainer session;
  // The accessor returns a reference, which is why it can stand on the left of an assignment.
  Access::isSession(session) = true;
  PrivateContainer child = WritableContainer();
  Access::containers(session).push_back(child);
  Access::containers(session).push_back(WritableContainer());
  Driver::tRevisionInformations informations;
  EXPECT_TRUE(Driver::ExtractRevisionInformations(session, informations));
  // The container itself counts as well: one session and two children make three entries.
  ASSERT_EQ(informations.size(), 3u);
  // The second half of the pair holds the revisions of the contents, and this child was built with
  // a single content.
  EXPECT_EQ(informations.at(child.getRevisionInfo().mContainerId).second.size(), 1u);

  // The same child is added again with its id unchanged, so the tree now holds one id twice.
  Access::containers(session).push_back(child);
  // Cleared so that the refusal below comes from the repeated id within the tree and not from
  // entries of the first call.
  informations.clear();
  EXPECT_FALSE(Driver::ExtractRevisionInformations(session, informations));
}

} // namespace
} // namespace drivertest

namespace drivertest {
namespace {

// Wide and deep replies: one result per row, and a nesting that a recursive
// reader would not survive.
TEST(FetchBulkRows, WideAndDeepReplies) {
  std::string wide = "{\"rows\":[";
  // The first row goes without a leading comma: 0 gives {"key":"0","error":"not_found"}, and every
  // later row starts with ",{".
  for (int i = 0; i < 100000; ++i)
    wide += (i ? ",{\"key\":\"" : "{\"key\":\"") + std::to_string(i) + "\",\"error\":\"not_found\"}";
  wide += "]}";
  std::set<QByteArray> requested;
  // The ids are the same decimal texts as the keys in the reply, so every row finds its request.
  for (int i = 0; i < 100000; ++i) requested.insert(QByteArray::number(i));
  Driver::tGetResults results;
  kv::asset::AssetDriverAccess::readBulkDocuments(wide, requested, results, nullptr);
  ASSERT_EQ(results.size(), 100000u);
  // The last row is looked at, which shows that the reply was read to its end.
  EXPECT_EQ(results.at("99999").front().mStatus.mType, Driver::RRST_NotFoundMissing);

  // With a call per level, 100000 levels would use up the stack and end the whole test program,
  // not just fail a check.
  const int depth = 100000;
  // The brackets are balanced and the text is valid JSON, so the depth is the only thing that can
  // make it fail.
  std::string deep = "{\"rows\":[{\"key\":\"a\",\"doc\":{\"_id\":\"a\",\"_rev\":\"1-a\",\"x\":" +
                     std::string(depth, '[') + std::string(depth, ']') + "}}]}";
  // The wide reply left 100000 entries in the map; without the clear the size check below would
  // count those too.
  results.clear();
  kv::asset::AssetDriverAccess::readBulkDocuments(deep, {"a"}, results, nullptr);
  ASSERT_EQ(results.size(), 1u);
  // Any failure will do here. What matters is that the id is answered and that the document is not
  // passed off as read.
  for (const auto& [id, list] : results)
    for (const auto& result : list) EXPECT_NE(result.mStatus.mType, Driver::RRST_Ok);
}

// A reply cut at every length of its body: the transfer fails, and every id
// gets the abort's one result.
TEST(FetchOnCannedReplies, AReplyCutAtEveryLength) {
  // The complete text is a well-formed reply, so the failures below come from the cut and not from
  // the content.
  const std::string body = R"({"rows":[{"key":"a","value":{"rev":"1-a"},"doc":{"_id":"a","_rev":"1-a","ver":"2.3"}}]})";
  const std::string key = qztest::TestTag();
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  // The length stops one short of the full body: the reply runs from no byte at all to one that
  // lacks only its last brace.
  for (std::size_t length = 0; length < body.size(); ++length) {
    // The reply announces the full length but carries fewer bytes, so the cut shows in the
    // transfer before anything is parsed. The route is replaced on every round while the driver
    // and its key stay the same.
    qztest::Canned(key, R"({"db/_all_docs": {"status": 200, "length": )" +
                            std::to_string(body.size()) + R"(, "chunks": [)" +
                            qztest::Quoted(body.substr(0, length)) + "]}}");
    const auto results = Fetch(*driver, {{"a", {}}}, Driver::GB_ListedRevisions);
    ASSERT_EQ(results.size(), 1u) << length;
    ASSERT_EQ(results.at("a").size(), 1u) << length;
    // A critical error means the request itself failed. A reply that arrived whole but could not
    // be parsed would give an unknown error instead.
    EXPECT_EQ(results.at("a").front().mStatus.mType, Driver::RRST_CriticalError) << length;
    EXPECT_TRUE(results.at("a").front().mStatus.mMessage.startsWith(
        "Fail to retrieve documents content "))
        << length;
  }
}

// A 200 that is no database answer (a proxy's page), or one that lacks an
// id or names another: every id asked for gets one result, the unasked one
// none.
TEST(FetchOnCannedReplies, EveryIdIsAnsweredWhateverTheBulkReplyHolds) {
  const std::string key = qztest::TestTag();
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  // A valid row for the first id only. Combined with the bodies below, it shows that an answer for
  // one id survives when the other has none.
  const std::string row = R"({"key":"a","error":"not_found"})";
  struct Case {
    std::string body;
    Status a;
    Status b;
  };
  // The first two bodies contain no rows and fail both ids. In the other two, the first id keeps
  // the status of its row and only the second, which has no row, becomes an unknown error.
  const Case cases[] = {
      {"<html>502 Bad Gateway</html>", Driver::RRST_UnknownError, Driver::RRST_UnknownError},
      {"{\"total_rows\":1}", Driver::RRST_UnknownError, Driver::RRST_UnknownError},
      {"{\"rows\":[" + row + "]}", Driver::RRST_NotFoundMissing, Driver::RRST_UnknownError},
      {"{\"rows\":[" + row + R"(,{"key":"unasked","error":"not_found"}]})", Driver::RRST_NotFoundMissing,
       Driver::RRST_UnknownError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    qztest::Canned(key, R"({"db/_all_docs": {"status": 200, "chunks": [)" + qztest::Quoted(c.body) + "]}}");
    const auto results = Fetch(*driver, {{"a", {}}, {"b", {}}}, Driver::GB_ListedRevisions);
    // Two entries, also in the case with the row for "unasked": an id the caller did not request
    // must not appear in the map.
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results.at("a").size(), 1u);
    ASSERT_EQ(results.at("b").size(), 1u);
    EXPECT_EQ(results.at("a").front().mStatus.mType, c.a);
    EXPECT_EQ(results.at("b").front().mStatus.mType, c.b);
  }
}

} // namespace
} // namespace drivertest
