// The multi-threaded document getter, uploader and bulk updater, against the
// CouchDB stand-in and canned replies of the loopback server.

#include "CouchTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/CouchDocumentGetter.h>
#include <HttpKit/CouchDocumentUpdater.h>
#include <HttpKit/CouchDocumentUploader.h>

#include <qzSystem/qzThread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Getter = qz::couch::MultiThreadedDocumentGetter;
using qz::qzVariant;

// Filled by the getter's callback and read by the tests once the wait has returned. The map is
// keyed by id, so a second report for an id replaces the first, while errors grows with every
// call.
struct Received {
  std::mutex mutex;
  std::map<std::string, std::pair<Getter::DocumentResult, qzVariant::qzVariantMapImpl>> docs;
  std::vector<std::string> errors;
};

// Runs on the getter's side while the test thread goes on, so both containers change under the
// lock. The document is moved out of the getter's map instead of copied. user has to point to a
// Received: a null one would be dereferenced here.
void OnDocument(Getter&, const std::string& id, qzVariant::qzVariantMapImpl& doc,
                const std::string& error, Getter::DocumentResult result, void* user, void*) {
  auto* received = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->docs[id] = {result, std::move(doc)};
  received->errors.push_back(error);
}

// The range leaves out its end: Ids(0, 25) gives id100 to id124, and Ids(10, 25) gives id110 to
// id124, the last fifteen of the same ids. The offset of 100 keeps the numbers three digits long,
// so text order matches number order.
std::vector<std::string> Ids(int from, int to) {
  std::vector<std::string> ids;
  for (int i = from; i < to; ++i) ids.push_back("id" + std::to_string(100 + i));
  return ids;
}

// Reads the server's log for key and returns how many entries "keys" held in each request whose
// path starts with the given one. The counts come back sorted, so a test can compare them without
// relying on request order.
std::vector<std::size_t> KeyCounts(const std::string& key, const std::string& path) {
  std::vector<std::size_t> counts;
  const auto log = qztest::CannedLog(key);
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto request = log[i].toMap();
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    if (request.getValue("path", "").toString().rfind(path, 0) != 0) continue;
    qzVariant::qzVariantMapImpl body;
    qz::json::ParseJsonMap(request.getValue("body", "").toString(), body);
    counts.push_back(body["keys"].toList().size());
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}

// One worker with a batch size of 10 gets 25 distinct ids, which must leave as 10, 10 and 5. The
// reply is held for 400 ms so that the calls below meet a getter that is still busy.
TEST(CouchDocumentGetter, BatchesPendingIdsAndCountsEachOnce) {
  const std::string key = qztest::TestTag();
  qztest::Canned(key, R"({"db/_all_docs": {"hold_ms": 400, "chunks": ["{\"rows\":[]}"]}})");
  const auto server = qztest::CannedServer(key);
  Received received;
  Getter getter(server, "db", &OnDocument, &received, nullptr, nullptr, 1, 10,
                Getter::DC_Document);
  getter.addDocumentIds(Ids(0, 25));
  qz::qzThread::msleep(150); // the first batch is in flight, 15 ids wait
  // These fifteen ids are all pending already, so the call must add nothing. Were they queued
  // again, the key counts below would add up to 40 instead of 25.
  getter.addDocumentIds(Ids(10, 25));
  EXPECT_FALSE(getter.setCallback(&OnDocument, nullptr)) << "not while ids are in flight";
  EXPECT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
  EXPECT_EQ(KeyCounts(key, "/canned/" + key + "/db/_all_docs?include_docs=true"),
            (std::vector<std::size_t>{5, 10, 10}));
  // With no id left the same call is accepted, which shows that the refusal above came from the
  // pending ids.
  EXPECT_TRUE(getter.setCallback(&OnDocument, &received));
  getter.cancel();
  getter.addDocumentIds(Ids(0, 5));
  EXPECT_FALSE(getter.waitUntilAllJobsAreDone(nullptr)) << "a cancelled getter stays cancelled";
}

// The first part reads real documents in both content modes and asks for one id that does not
// exist. The second part makes whole requests fail and expects a report for each id all the same.
TEST(CouchDocumentGetter, ReportsDocumentsMissingIdsAndFailedRequests) {
  const std::string db = qztest::FreshDb("getter");
  qzVariant::qzVariantListImpl docs;
  for (const auto& id : Ids(0, 30)) {
    qzVariant::qzVariantMapImpl doc;
    doc["_id"] = id;
    doc["n"] = 7;
    docs.push_back(doc);
  }
  qztest::BulkDocs(db, docs);
  const auto server = qztest::CouchServer();
  for (auto content : {Getter::DC_Document, Getter::DC_IdAndRevision}) {
    Received received;
    // Batches of at most 7 split the 31 ids over at least five requests, shared by three workers.
    Getter getter(server, db, &OnDocument, &received, nullptr, nullptr, 3, 7, content);
    auto ids = Ids(0, 30);
    ids.push_back("missing");
    getter.addDocumentIds(ids);
    ASSERT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
    ASSERT_EQ(received.docs.size(), 31u);
    // The request itself succeeded and one row in it did not, hence a document error and not a
    // request error.
    EXPECT_EQ(received.docs["missing"].first, Getter::DR_DocumentError);
    // Read without the mutex: the wait has returned, so no report is outstanding.
    auto& doc = received.docs["id105"];
    EXPECT_EQ(doc.first, Getter::DR_Ok);
    EXPECT_EQ(doc.second["_id"].toString(), "id105");
    // The document was written once into a fresh database, so its revision is of generation 1.
    EXPECT_EQ(doc.second["_rev"].toString().rfind("1-", 0), 0u);
    // The member "n" tells the modes apart: a full document carries it, an id with its revision
    // does not.
    EXPECT_EQ(doc.second.contains("n"), content == Getter::DC_Document);
  }

  // A failed request and an unreadable 200 reply report every id of the batch.
  const std::string key = qztest::TestTag();
  qztest::Canned(key, R"({"bad/_all_docs": {"chunks": ["{\"total_rows\":0}"]}})");
  const auto canned = qztest::CannedServer(key); // must outlive the getter
  for (const std::string name : {"bad", "absent"}) {
    Received received;
    // Six ids with a batch size of 4 make two requests, of 4 and 2 ids. Expecting six reports
    // proves that the getter goes on to the second batch after the first one failed.
    Getter getter(canned, name, &OnDocument, &received, nullptr, nullptr, 1, 4,
                  Getter::DC_Document);
    getter.addDocumentIds(Ids(0, 6));
    // True means that each id has been dealt with, not that a request succeeded.
    ASSERT_TRUE(getter.waitUntilAllJobsAreDone(nullptr));
    ASSERT_EQ(received.docs.size(), 6u) << name;
    for (const auto& [id, doc] : received.docs) EXPECT_EQ(doc.first, Getter::DR_RequestError);
  }
}

// The first block has one document of a batch refused inside a successful reply; the second has
// the whole post fail. Both must surface as false from waitForEnd.
TEST(CouchDocumentUploader, RejectedDocumentsAndFailedPostsAreReported) {
  const std::string db = qztest::FreshDb("uploader");
  // "taken" is stored beforehand, so posting it again without a "_rev" is a conflict.
  qztest::BulkDocs(db, qztest::Docs({[] {
                     qzVariant::qzVariantMapImpl d;
                     d["_id"] = "taken";
                     return d;
                   }()}));
  const auto server = qztest::CouchServer();
  {
    qztest::LogCapture log;
    qz::couch::MultiThreadedDocumentUploader uploader(server, db, 2);
    std::string body = R"({"docs":[{"_id":"fresh"},{"_id":"taken"}]})";
    EXPECT_TRUE(uploader.sendBatch(body));
    // An accepted body is taken over by the uploader, which leaves the caller's string empty.
    EXPECT_TRUE(body.empty());
    EXPECT_FALSE(uploader.waitForEnd(nullptr)) << "the server refused one document";
    bool logged = false;
    for (const auto& line : log.lines())
      logged |= line.message.rfind("_bulk_docs rejected document taken : conflict", 0) == 0;
    EXPECT_TRUE(logged);
    // The refusal of "taken" does not hold back its neighbour in the same batch.
    EXPECT_EQ(qztest::GetJson(server.toDocumentUrl(db, "fresh", {}))["_id"].toString(), "fresh");
  }
  {
    const std::string key = qztest::TestTag();
    qztest::Canned(key, R"({"db/_bulk_docs": {"status": 500, "chunks": ["{}"]}})");
    const auto canned = qztest::CannedServer(key);
    qz::couch::MultiThreadedDocumentUploader uploader(canned, "db", 1);
    std::string body = R"({"docs":[]})";
    // True says that the body was accepted, not that the server took it; the status 500 shows in
    // waitForEnd.
    EXPECT_TRUE(uploader.sendBatch(body));
    EXPECT_FALSE(uploader.waitForEnd(nullptr));
    // The first sendBatch emptied the string, so it is filled again to tell a refused body from a
    // consumed one.
    body = R"({"docs":[]})";
    EXPECT_FALSE(uploader.sendBatch(body));
    EXPECT_FALSE(body.empty()) << "a refused body stays with the caller";
  }
}

// Edits the document in place, leaving "_id" and "_rev" as they were fetched. It touches no shared
// state, so several workers can run it at once without a lock.
bool MarkUpdated(qzVariant::qzVariantMapImpl& doc, void*, void*) {
  doc["updated"] = true;
  return true;
}

// The stand-in serves its requests on one event loop and builds each reply
// whole before sending a byte, so a feed page queued behind the workers'
// 5000-document fetches can stay silent past the ten-second stall limit of
// the feed's default connection on a busy machine. The workers therefore
// start fetching only once the whole feed is read.
struct FeedGate {
  std::mutex mutex;
  std::condition_variable opened;
  // Guarded by the mutex and not set back to false, so a worker that arrives after the opening
  // passes straight through.
  bool open = false;
  bool timedOut = false;

  // The flag changes under the mutex, so a waiter cannot test it, miss the change and then sleep
  // through the notification. Notifying after the unlock lets the woken threads take the mutex at
  // once, and notify_all is needed because four workers may be waiting.
  void openGate() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

void* WaitForTheFeed(void* user) {
  auto* gate = static_cast<FeedGate*>(user);
  std::unique_lock<std::mutex> lock(gate->mutex);
  // The predicate covers spurious wake-ups and a gate that is already open. wait_for returns false
  // when 60 seconds have passed with the gate still closed; the worker then goes on, so a failure
  // elsewhere cannot hang the test.
  if (!gate->opened.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; }))
    gate->timedOut = true;
  return nullptr;
}

// Of 12010 documents ten are deleted, so 12000 must be updated. At a batch size of 5000 that takes
// at least three fetches, spread over four workers.
TEST(CouchDocumentUpdater, UpdatesEveryLiveDocumentOfTheStandIn) {
  const qztest::PrivateCouchServer standIn;
  ASSERT_TRUE(standIn.started());
  const auto server = standIn.parameters();
  const std::string db = qztest::FreshDb("updater", server);
  qzVariant::qzVariantListImpl docs;
  for (int i = 0; i < 12010; ++i) {
    qzVariant::qzVariantMapImpl doc;
    doc["_id"] = "d" + std::to_string(100000 + i);
    docs.push_back(doc);
  }
  const auto created = qztest::BulkDocs(db, docs, true, server);
  ASSERT_EQ(created.size(), 12010u);
  qzVariant::qzVariantListImpl deletions;
  for (int i = 0; i < 10; ++i) {
    qzVariant::qzVariantMapImpl doc;
    // CouchDB accepts a deletion only with the document's current revision, which the reply to the
    // first bulk write supplies.
    doc["_id"] = created[i].toMap()["id"];
    doc["_rev"] = created[i].toMap()["rev"];
    doc["_deleted"] = true;
    deletions.push_back(doc);
  }
  qztest::BulkDocs(db, deletions, true, server);

  qztest::LogCapture log;
  // Declared before the updater and so destroyed after it: the workers hold a pointer to the gate.
  FeedGate gate;
  qz::couch::MultiThreadedDocumentUpdater updater(server, db, &MarkUpdated, &WaitForTheFeed,
                                                  nullptr, &gate, 4, 5000);
  // The result is kept and asserted after the gate is open. A failing ASSERT leaves the test at
  // once, and the workers would then sit at a closed gate for up to 60 seconds.
  const bool read = updater.applyOnEntireDb(nullptr);
  gate.openGate();
  ASSERT_TRUE(read);
  EXPECT_TRUE(updater.waitForAllUpdate(nullptr));
  EXPECT_FALSE(gate.timedOut);
  EXPECT_FALSE(updater.waitForAllUpdate(nullptr)) << "a second wait";
  bool counted = false;
  for (const auto& line : log.lines())
    counted |= line.message.rfind("Update 12000 doc(s) of " + db + " in ", 0) == 0;
  EXPECT_TRUE(counted);
  const auto all = qztest::GetJson(server.toDocumentUrl(db, "_all_docs", {{"include_docs", "true"}}));
  const auto rows = all.getValue("rows", qzVariant()).toList();
  ASSERT_EQ(rows.size(), 12000u);
  // Each true counts as 1, so the sum is the number of documents that were really written back.
  std::size_t updated = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    updated += rows[i].toMap()["doc"].toMap()["updated"].toBool();
  EXPECT_EQ(updated, 12000u);
}

// One worker and a batch size of 2 make the sequence of requests predictable. The feed lists six
// entries, of which "gone" is deleted, so a, b, c, d and x are left to fetch.
TEST(CouchDocumentUpdater, WritesBatchSizePlusOneAndSkipsWhatCouldNotBeRead) {
  const std::string key = qztest::TestTag();
  // One feed route answers both feed requests: last_seq first, then the page.
  qztest::Canned(
      key,
      R"({"db/_changes": {"chunks": ["{\"last_seq\":6,\"results\":[)"
      R"({\"seq\":1,\"id\":\"a\"},{\"seq\":2,\"id\":\"b\"},{\"seq\":3,\"id\":\"gone\",\"deleted\":true},)"
      R"({\"seq\":4,\"id\":\"c\"},{\"seq\":5,\"id\":\"d\"},{\"seq\":6,\"id\":\"x\"}]}"]},)"
      R"("db/_all_docs": {"chunks": ["{\"rows\":[)"
      R"({\"key\":\"a\",\"doc\":{\"_id\":\"a\",\"_rev\":\"1-a\"}},)"
      R"({\"key\":\"b\",\"doc\":{\"_id\":\"b\",\"_rev\":\"1-b\"}},{\"key\":\"x\",\"error\":\"not_found\"}]}"]},)"
      R"("db/_bulk_docs": {"status": 201, "chunks": ["[]"]},)"
      R"("zero/_changes": {"chunks": ["{\"last_seq\":0,\"results\":[]}"]}})");
  const auto server = qztest::CannedServer(key);
  {
    qz::couch::MultiThreadedDocumentUpdater updater(server, "db", &MarkUpdated, nullptr, nullptr,
                                                    nullptr, 1, 2);
    ASSERT_TRUE(updater.applyOnEntireDb(nullptr));
    // The row for "x" carries an error instead of a document. It is left out of the written
    // bodies, yet it turns the final result to false.
    EXPECT_FALSE(updater.waitForAllUpdate(nullptr)) << "a document could not be read";
  }
  std::vector<std::size_t> bodies;
  std::size_t changeRequests = 0;
  const auto log = qztest::CannedLog(key);
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto request = log[i].toMap();
    const std::string path = request.getValue("path", "").toString();
    changeRequests += path.find("/db/_changes") != std::string::npos;
    if (path.find("/_all_docs") != std::string::npos) {
      // A deleted entry must be dropped while the feed is read, before any fetch asks for it.
      EXPECT_EQ(request.getValue("body", "").toString().find("gone"), std::string::npos);
    }
    if (path.find("/_bulk_docs") == std::string::npos) continue;
    qzVariant::qzVariantMapImpl body;
    qz::json::ParseJsonMap(request.getValue("body", "").toString(), body);
    const auto written = body["docs"].toList();
    for (std::size_t d = 0; d < written.size(); ++d) {
      // CouchDB refuses an update of an existing document without its revision, so "_rev" must
      // survive the callback.
      EXPECT_FALSE(written[d].toMap()["_rev"].toString().empty());
    }
    bodies.push_back(written.size());
  }
  EXPECT_EQ(changeRequests, 2u);
  // Batch size 2: a body leaves at 3 documents; the worker's last one at its end.
  // Three _all_docs requests (a b, c d, x) each bring a and b: 6 documents.
  std::sort(bodies.begin(), bodies.end());
  // The worker holds 2 documents after the first fetch. The second brings 2 more: a body of 3
  // leaves and 1 stays. The third makes that 3 again, which leaves too, so nothing remains for the
  // closing body.
  EXPECT_EQ(bodies, (std::vector<std::size_t>{0, 3, 3})) << "the last body is empty";

  qztest::LogCapture capture;
  {
    // A last_seq of 0 means there is nothing to read: the updater must stop after that one feed
    // request and still report success.
    qz::couch::MultiThreadedDocumentUpdater updater(server, "zero", &MarkUpdated, nullptr,
                                                    nullptr, nullptr, 1, 2);
    EXPECT_TRUE(updater.applyOnEntireDb(nullptr));
    EXPECT_TRUE(updater.waitForAllUpdate(nullptr));
  }
  std::size_t zeroRequests = 0;
  const auto zeroLog = qztest::CannedLog(key);
  // The log is read under the same key as before, so the path filter keeps the requests for "db"
  // out of the count.
  for (std::size_t i = 0; i < zeroLog.size(); ++i)
    zeroRequests += zeroLog[i].toMap().getValue("path", "").toString().find("/zero/") !=
                    std::string::npos;
  EXPECT_EQ(zeroRequests, 1u);
  // With no documents the rate in the message must be a plain 0.
  bool counted = false;
  for (const auto& line : capture.lines())
    counted |= line.message.rfind("Update 0 doc(s) of zero in ", 0) == 0 &&
               line.message.find("(0 docs/sec)") != std::string::npos;
  EXPECT_TRUE(counted);
}

} // namespace
