// Commit and delete on the CouchDB stand-in (new documents, conflicts, rights,
// the revision history) and on canned replies of the loopback server (what
// goes on the wire, and what does not).

#include "DriverTestSupport.h"
#include "QzLogCapture.h"

namespace drivertest {
namespace {

// Every test of this fixture works on a database of its own, named after the running test. The
// helpers block until the driver's task has ended, so the saves, fetches and deletes of a test run
// strictly one after another and a later step can rely on what an earlier one stored.
class CommitOnStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    // The database comes first because MakeDriver copies its name into the session; a driver made
    // before it would be aimed at an empty name.
    mDb = qztest::FreshDb(::testing::UnitTest::GetInstance()->current_test_info()->name());
    mDriver = MakeDriver(qztest::CouchServer(), mDb);
  }
  Driver::tDeleteResults Delete(Driver::tDeleteRequests requests) {
    Received<Driver::tDeleteResults> received;
    // The driver gets the address of a local, so waitEndOfTask must run before this function
    // returns; otherwise the callback would write into a dead stack frame.
    EXPECT_TRUE(mDriver->deleteContainers(requests, &Received<Driver::tDeleteResults>::Callback,
                                          &received));
    mDriver->waitEndOfTask();
    // Returning a member of a local is no implicit move, so without std::move the whole result
    // list would be copied.
    return std::move(received.mResults);
  }
  std::string mDb;
  std::unique_ptr<Driver> mDriver;
};

TEST_F(CommitOnStandIn, ANewDocumentThenAStaleRevision) {
  // Nobody may write it, and no rights are asked for a new document.
  PrivateContainer record = WritableContainer();
  // The project id is set again after the clear, since a record of another project is refused
  // before anything is sent. What is left is a record that belongs to the project but grants
  // nobody a right.
  record.editSecurityDescriptor().clearSecurityDescriptor();
  record.editSecurityDescriptor().setProjectId(kProject);
  // Stored sets the new revision on its own copy of the record. The copy kept here never changes
  // afterwards, which makes it a ready source of a stale revision further down.
  const PrivateContainer stored = Stored(*mDriver, record);
  ASSERT_FALSE(stored.getRevisionInfo().mRevision.isEmpty());

  // The stored document is read back, its content's revision renewed.
  const auto fetched =
      Fetch(*mDriver, {{stored.getRevisionInfo().mContainerId, {}}}, Driver::GB_ListedRevisions);
  // An empty revision list asks for the current document, so the single entry at the front is the
  // whole answer. The reference points into the fetched map, which has to stay alive.
  const auto& result = fetched.at(stored.getRevisionInfo().mContainerId).front();
  ASSERT_EQ(result.mStatus.mType, Driver::RRST_Ok) << result.mStatus;
  EXPECT_EQ(Access::contents(const_cast<PrivateContainer&>(result.mContainer)).size(), 1u);
  // One save leaves one history entry, and a document just read carries no unsaved changes.
  EXPECT_EQ(result.mContainer.getRevisionInfo().mHistory.size(), 1u);
  EXPECT_FALSE(result.mContainer.getRevisionInfo().mUncommitedModifications);

  // Saved again from the revision it was first stored at.
  Driver::tCommitRequest again = CommitRequest(stored);
  // The stored revision grants the user nothing, so without this flag the save would end with
  // "Invalid write rights" and never reach the conflict this test is after.
  again.mSkipWriteRightsCheck = true;
  // The request keeps the revision it was built with. If the record was stored at 1-x, this save
  // moves the database to 2-y, and the same request sent again still names 1-x, which the server
  // answers with a conflict.
  ASSERT_EQ(Commit(*mDriver, {again}).front().mStatus.mType, Driver::RRST_Ok);
  const auto stale = Commit(*mDriver, {again});
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale.front().mStatus.mType, Driver::RRST_FailDueToConflict);
  EXPECT_TRUE(stale.front().mStatus.mMessage.startsWith("Fail to upload document {"))
      << stale.front().mStatus;
  // A failed save reports no revisions, so a caller cannot take over a revision that does not
  // exist.
  EXPECT_TRUE(stale.front().mRevisions.empty());
}

TEST_F(CommitOnStandIn, ADocumentTooDeepToReadBackIsNotStored) {
  // By the formula of the next test, 20 filter sets nest 2 * 20 + 4 = 44 levels.
  const PrivateContainer deep = NestedFilterSetContainer(20);
  const QByteArray deepId = deep.getRevisionInfo().mContainerId;
  // The capture has to exist before the commit, because the message is logged while the task runs.
  qztest::LogCapture capture;
  const auto refused = Commit(*mDriver, {CommitRequest(deep)});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front().mStatus.mType, Driver::RRST_CriticalError);
  EXPECT_TRUE(refused.front().mStatus.mMessage.contains(" levels deep")) << refused.front().mStatus;
  // The log names the document as well as the status, so the refused record can be found from the
  // log alone.
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", deepId.toStdString()));
  // The refusal has to come before the write: a document that was stored and only then found
  // unreadable would not be reported as missing here.
  EXPECT_EQ(Fetch(*mDriver, {{deepId, {}}}, Driver::GB_ListedRevisions).at(deepId).front().mStatus.mType,
            Driver::RRST_NotFoundMissing);

  // Ten sets make 2 * 10 + 4 = 24 levels. This is the counterpart that shows nesting as such is
  // not refused.
  PrivateContainer shallow = Stored(*mDriver, NestedFilterSetContainer(10));
  const QByteArray shallowId = shallow.getRevisionInfo().mContainerId;
  const auto fetched = Fetch(*mDriver, {{shallowId, {}}}, Driver::GB_ListedRevisions);
  ASSERT_EQ(fetched.at(shallowId).front().mStatus.mType, Driver::RRST_Ok) << fetched.at(shallowId).front().mStatus;
  PrivateContainer read = fetched.at(shallowId).front().mContainer;
  // The camera content comes from WritableContainer and sits at index 0; the object group with the
  // filter chain was appended after it, so index 1 is the one to compare.
  ASSERT_EQ(Access::contents(read).size(), 2u);
  EXPECT_EQ(Access::contents(read)[1].mData, Access::contents(shallow)[1].mData);
}

// The bulk fetch reads a document inside its reply, three levels down: what
// the commit accepts near the reader's limit must still fetch back, and what
// it refuses is not stored.
TEST_F(CommitOnStandIn, WhatIsStoredNearTheDepthLimitFetchesBackInBulk) {
  // A chain of n filter sets nests 2n + 4 levels; 12 is the deepest that
  // fits in the bulk reply, 13 and 14 fit the reader only on their own.
  for (int sets = 12; sets <= 14; ++sets) {
    // With three levels added by the bulk reply, 12 sets give 28 + 3 = 31, 13 give 30 + 3 = 33 and
    // 14 give 32 + 3 = 35. The commit has to judge by the sum, not by the document alone.
    SCOPED_TRACE(sets);
    PrivateContainer container = NestedFilterSetContainer(sets);
    const QByteArray id = container.getRevisionInfo().mContainerId;
    const auto committed = Commit(*mDriver, {CommitRequest(container)});
    ASSERT_EQ(committed.size(), 1u);
    // The fetch also runs after a refused commit. Had the document been stored all the same, the
    // answer would be something other than "missing".
    const auto fetched = Fetch(*mDriver, {{id, {}}}, Driver::GB_CheckThenGetAll);
    // An id without an entry would make the at() calls below throw, so this stops the test with a
    // readable message first.
    ASSERT_EQ(fetched.count(id), 1u) << "the bulk reply was lost";
    if (sets == 12) {
      ASSERT_EQ(committed.front().mStatus.mType, Driver::RRST_Ok) << committed.front().mStatus;
      ASSERT_EQ(fetched.at(id).front().mStatus.mType, Driver::RRST_Ok)
          << fetched.at(id).front().mStatus;
      PrivateContainer read = fetched.at(id).front().mContainer;
      ASSERT_EQ(Access::contents(read).size(), 2u);
      EXPECT_EQ(Access::contents(read)[1].mData, Access::contents(container)[1].mData);
    } else {
      EXPECT_EQ(committed.front().mStatus.mType, Driver::RRST_CriticalError)
          << committed.front().mStatus;
      EXPECT_EQ(fetched.at(id).front().mStatus.mType, Driver::RRST_NotFoundMissing);
    }
  }
}

TEST_F(CommitOnStandIn, WriteRightsComeFromTheStoredRevision) {
  // The rights are those of the stored revision, given to the session's user and to a team the
  // user belongs to. A 3 from either side is enough for a save, while a 1 from both is not: the
  // two do not add up.
  struct Case {
    int userRights;
    int teamRights;
    Driver::RequestResultStatusType type;
  };
  const Case cases[] = {
      {3, 0, Driver::RRST_Ok},
      {0, 3, Driver::RRST_Ok},
      {1, 1, Driver::RRST_CriticalError},
      {0, 0, Driver::RRST_CriticalError},
  };
  for (const Case& c : cases) {
    // The trace shows both rights as one number: 30 for user 3 and team 0, 3 for the reverse, 11
    // for one each.
    SCOPED_TRACE(c.userRights * 10 + c.teamRights);
    PrivateContainer record = WritableContainer();
    record.editSecurityDescriptor().clearSecurityDescriptor();
    record.editSecurityDescriptor().setProjectId(kProject);
    record.editSecurityDescriptor().setUserAccessRights(kUser, c.userRights);
    record.editSecurityDescriptor().setTeamAccessRights("team-1", c.teamRights);
    // This first save succeeds even in the cases without rights, because a new document is not
    // checked. Only the second save meets the stored rights.
    PrivateContainer stored = Stored(*mDriver, record);
    // Rights granted in the record being saved do not count.
    stored.editSecurityDescriptor().setUserAccessRights(kUser, 3);
    const auto results = Commit(*mDriver, {CommitRequest(stored)});
    EXPECT_EQ(results.front().mStatus.mType, c.type) << results.front().mStatus;
    if (c.type != Driver::RRST_Ok) {
      // The whole text is compared, so a save that failed for some other reason with the same
      // status type does not pass as a rights refusal.
      EXPECT_EQ(results.front().mStatus.toString(), "RRST_CriticalError Invalid write rights");
    }
  }
}

TEST_F(CommitOnStandIn, ABuildChangeIsMarkedInTheHistory) {
  const PrivateContainer stored = Stored(*mDriver, WritableContainer());
  const QByteArray id = stored.getRevisionInfo().mContainerId;
  Driver::SessionInformations session = Session(qztest::CouchServer(), mDb);
  // MakeDriver's session already has "build-1", and the record was stored under it. The first
  // round therefore saves with an unchanged build and expects no mark; the second changes the
  // build and expects one.
  for (const char* build : {"build-1", "build-2"}) {
    session.mBuildId = build;
    mDriver->setSessionInformations(session);
    // Each round starts from a fresh fetch, since the previous round's save moved the revision on
    // and a save from the older one would conflict.
    const auto fetched = Fetch(*mDriver, {{id, {}}}, Driver::GB_ListedRevisions);
    const auto results = Commit(*mDriver, {CommitRequest(fetched.at(id).front().mContainer)});
    ASSERT_EQ(results.front().mStatus.mType, Driver::RRST_Ok) << results.front().mStatus;
    // The revisions are keyed by container id, and the first half of the pair is the container's
    // own revision information. The newest history entry is the last.
    const auto& history = results.front().mRevisions.at(id).first.mHistory;
    ASSERT_FALSE(history.empty());
    // Only the bit 0x20 is compared, so other flags of the entry may change without breaking this
    // test.
    EXPECT_EQ(history.back().mCommitTypeFlags & 0x20u,
              std::string(build) == "build-1" ? 0u : 0x20u);
    EXPECT_EQ(history.back().mBuildId, build);
    EXPECT_EQ(history.back().mSaveUserId, kUser);
  }
}

TEST_F(CommitOnStandIn, ResolvedConflictsAreDeletedAfterTheSave) {
  PrivateContainer record = WritableContainer();
  QVariantMap document;
  record.toVariantMap(document, false);
  // Four revisions of one document, all of the same generation, are written side by side. The
  // driver's own saves could not produce this state, as a second save from an old revision is
  // refused.
  qz::qzVariant::qzVariantListImpl docs;
  for (const char* revision : {"1-aaaa", "1-bbbb", "1-cccc", "1-dddd"}) {
    QVariantMap copy = document;
    copy.insert("_id", QString::fromUtf8(record.getRevisionInfo().mContainerId));
    copy.insert("_rev", QString::fromLatin1(revision));
    qz::qzVariant::qzVariantMapImpl system;
    // BulkDocs takes the library's own variant type, so the Qt map goes through JSON text to be
    // converted.
    ASSERT_TRUE(qz::json::ParseJsonMap(tasktest::ToJson(copy), system));
    docs.push_back(system);
  }
  qztest::BulkDocs(mDb, docs, false);
  const QByteArray id = record.getRevisionInfo().mContainerId;
  auto fetched = Fetch(*mDriver, {{id, {}}}, Driver::GB_ListedRevisions);
  const auto& winner = fetched.at(id).front();
  // One of the four revisions is the current one, which leaves three conflicts.
  ASSERT_EQ(winner.mConflicts.size(), 3u);
  // The request has to be complete before the map is fetched again below: that assignment replaces
  // the entries and leaves the winner reference dangling.
  Driver::tCommitRequest request = CommitRequest(winner.mContainer);
  // The commit removes the revisions listed here, so leaving this out would keep the three
  // conflicts in the database.
  request.mConflictRevisions = winner.mConflicts;
  ASSERT_EQ(Commit(*mDriver, {request}).front().mStatus.mType, Driver::RRST_Ok);
  fetched = Fetch(*mDriver, {{id, {}}}, Driver::GB_ListedRevisions);
  EXPECT_EQ(fetched.at(id).front().mStatus.mType, Driver::RRST_Ok);
  EXPECT_TRUE(fetched.at(id).front().mConflicts.empty());
}

TEST_F(CommitOnStandIn, DeletesAndAStaleDelete) {
  const PrivateContainer first = Stored(*mDriver, WritableContainer());
  Driver::tCommitRequest again = CommitRequest(first);
  // This save makes the revision held in the first record stale while the document itself still
  // exists.
  ASSERT_EQ(Commit(*mDriver, {again}).front().mStatus.mType, Driver::RRST_Ok);
  const QByteArray id = first.getRevisionInfo().mContainerId;
  auto results = Delete({{id, first.getRevisionInfo().mRevision}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.front().mStatus.mType, Driver::RRST_FailDueToConflict);
  // Unlike a refused save, a refused delete carries no message; the status type and the document
  // id are all the caller gets.
  EXPECT_TRUE(results.front().mStatus.mMessage.isEmpty());
  EXPECT_EQ(results.front().mDocumentId, id);

  const auto current = Fetch(*mDriver, {{id, {}}}, Driver::GB_ListedRevisions);
  // Only the revision just fetched names the current state, so only this delete goes through.
  results = Delete({{id, current.at(id).front().mContainer.getRevisionInfo().mRevision}});
  EXPECT_EQ(results.front().mStatus.mType, Driver::RRST_Ok) << results.front().mStatus;
  // A delete of nothing is still accepted as a task and ends with an empty list.
  EXPECT_TRUE(Delete({}).empty());
}

/// A document's path on the canned server, encoded as it travels.
std::string CannedPath(const PrivateContainer& record) {
  // The canned routes are looked up by the path as sent, so the id has to be encoded the way the
  // driver encodes it or the route would not match.
  return "db/" + qz::Url::UrlEncodeFromUtf8String(record.getRevisionInfo().mContainerId.toStdString());
}

// What goes on the wire, from the loopback server's log.
std::vector<std::string> Requests(const std::string& key) {
  std::vector<std::string> lines;
  for (const auto& entry : qztest::CannedLog(key)) {
    const auto& map = entry.getMap();
    std::string path = map.find("path")->second.toString();
    // Everything up to the key and the slash after it is cut off, so a path ending in "KEY/db/x"
    // is reported as "db/x". The arithmetic relies on the key being part of the path.
    path = path.substr(path.find(key) + key.size() + 1);
    lines.push_back(map.find("method")->second.toString() + " " + path);
  }
  return lines;
}

// Three records go out in one commit and end in three ways: stored, refused by the server, and
// refused by the driver itself because of the project.
TEST(CommitOnCannedReplies, ConflictRemovalOtherProjectsAndWhatIsSent) {
  PrivateContainer saved = WritableContainer(), refused = WritableContainer(),
                   foreign = WritableContainer("elsewhere");
  const std::string key = qztest::TestTag();
  const std::string savedPath = CannedPath(saved);
  const std::string refusedPath = CannedPath(refused);
  // The reply bodies are JSON inside a JSON description, hence the quoting. The foreign record has
  // no route, as no request for it is expected.
  qztest::Canned(key, "{\"" + savedPath + "\": {\"status\": 201, \"chunks\": [" +
                          qztest::Quoted(R"({"ok":true,"id":"x","rev":"2-new"})") + "]}, \"" +
                          refusedPath + "\": {\"status\": 409, \"chunks\": [" +
                          qztest::Quoted(R"({"error":"conflict"})") +
                          "]}, \"db/_bulk_docs\": {\"status\": 201, \"chunks\": [\"[]\"]}}");
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  Driver::tCommitRequests requests;
  for (PrivateContainer* record : {&saved, &refused, &foreign}) {
    Driver::tCommitRequest request = CommitRequest(*record);
    // All three records list conflicts, yet only the stored one may have them removed; deleting
    // them after a failed save would lose revisions nobody has merged.
    request.mConflictRevisions = {"1-a", "1-b", "1-c"};
    request.mSkipWriteRightsCheck = true;
    requests.push_back(request);
  }
  const auto results = Commit(*driver, requests);
  ASSERT_EQ(results.size(), 3u);
  auto result = results.begin();
  EXPECT_EQ(result->mStatus.mType, Driver::RRST_Ok) << result->mStatus;
  // The revision is taken from the reply but filed under the record's own id: the reply names the
  // id "x", and the lookup still succeeds.
  EXPECT_EQ(result->mRevisions.at(saved.getRevisionInfo().mContainerId).first.mRevision, "2-new");
  ++result;
  // The server's body is appended to the message as it came.
  EXPECT_EQ(result->mStatus.toString(),
            R"(RRST_FailDueToConflict Fail to upload document {"error":"conflict"})");
  ++result;
  EXPECT_EQ(result->mStatus.toString(), "RRST_CriticalError Invalid project id 'elsewhere'");

  // The exact list shows three things: the foreign record sends nothing, the refused one asks for
  // no removal, and the removal follows after both saves.
  EXPECT_EQ(Requests(key), (std::vector<std::string>{"PUT " + savedPath, "PUT " + refusedPath,
                                                     "POST db/_bulk_docs"}));
  const auto log = qztest::CannedLog(key);
  const std::string id = saved.getRevisionInfo().mContainerId.toStdString();
  // The conflicts of a record travel in one request, as one deletion entry per revision in the
  // order they were listed.
  EXPECT_EQ(log.back().getMap().find("body")->second.toString(),
            R"({"docs":[{"_id":")" + id + R"(","_rev":"1-a","_deleted":true},{"_id":")" + id +
                R"(","_rev":"1-b","_deleted":true},{"_id":")" + id +
                R"(","_rev":"1-c","_deleted":true}]})");
  // A new document goes without "_rev".
  EXPECT_EQ(log[0].getMap().find("body")->second.toString().find("\"_rev\""),
            std::string::npos);
}

TEST(CommitOnCannedReplies, ACancelStopsTheSaveInProgressAndSendsNothingMore) {
  PrivateContainer slow = WritableContainer(), next = WritableContainer();
  const std::string key = qztest::TestTag();
  std::string chunks = "[";
  // 200 blanks at 100 ms apart stretch the reply to about 20 s. Whitespace before the object keeps
  // the JSON valid, so left alone this save would succeed.
  for (int i = 0; i < 200; ++i) chunks += "\" \",";
  chunks += qztest::Quoted(R"({"ok":true,"rev":"2-x"})") + "]";
  qztest::Canned(key, "{\"" + CannedPath(slow) + "\": {\"status\": 201, \"delay_ms\": 100, \"chunks\": " + chunks + "}}");
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  Driver::tCommitRequests requests{CommitRequest(slow), CommitRequest(next)};
  Received<Driver::tCommitResults> received;
  ASSERT_TRUE(driver->commitContainers(requests, &Received<Driver::tCommitResults>::Callback,
                                       &received));
  // Once the request is in the log the save is under way; a cancel sent earlier could hit the task
  // before it sent anything.
  ASSERT_TRUE(WaitFor([&] { return !qztest::CannedLog(key).empty(); }));
  EXPECT_TRUE(driver->cancelCurrentRequest());
  driver->waitEndOfTask();
  // The second record was never sent, but it is still answered, so a caller can match results to
  // requests.
  ASSERT_EQ(received.mResults.size(), 2u);
  for (const auto& result : received.mResults) {
    EXPECT_EQ(result.mStatus.mType, Driver::RRST_Canceled);
    EXPECT_TRUE(result.mStatus.mMessage.isEmpty());
  }
  // The one logged request is the slow save; the second record must not follow it after the
  // cancel.
  EXPECT_EQ(qztest::CannedLog(key).size(), 1u);
}

// A cancel that arrives once the document is stored (here during the
// removal of the conflicts it resolved, which stalls) keeps the save's
// result: the caller learns the new revision, or its next save would
// conflict.
TEST(CommitOnCannedReplies, ACancelAfterTheStoredPutKeepsTheNewRevision) {
  PrivateContainer saved = WritableContainer();
  const std::string key = qztest::TestTag();
  // The save is answered at once, while the removal request stalls for 60 s, which leaves a wide
  // window for the cancel.
  qztest::Canned(key, "{\"" + CannedPath(saved) + "\": {\"status\": 201, \"chunks\": [" +
                          qztest::Quoted(R"({"ok":true,"id":"x","rev":"2-new"})") +
                          "]}, \"db/_bulk_docs\": {\"status\": 201, \"stall_after\": 0, \"stall_ms\": 60000, \"stall_times\": 1, \"chunks\": [\"[]\"]}}");
  auto driver = MakeDriver(qztest::CannedServer(key), "db");
  Driver::tCommitRequest request = CommitRequest(saved);
  // Without a conflict to remove there would be no second request to cancel.
  request.mConflictRevisions = {"1-a"};
  request.mSkipWriteRightsCheck = true;
  Driver::tCommitRequests requests{request};
  Received<Driver::tCommitResults> received;
  qztest::LogCapture log;
  ASSERT_TRUE(driver->commitContainers(requests, &Received<Driver::tCommitResults>::Callback, &received));
  // The second request is sent only after the save's reply was read, so two entries in the log
  // mean the new revision is already known to the driver.
  ASSERT_TRUE(WaitFor([&] { return Requests(key).size() == 2; }));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(driver->cancelCurrentRequest());
  driver->waitEndOfTask();
  // The limit lies well under the 60 s stall, so ending in time shows that the cancel cut the
  // request short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_EQ(received.mResults.size(), 1u);
  const Driver::tCommitResult& result = received.mResults.front();
  EXPECT_EQ(result.mStatus.mType, Driver::RRST_Ok) << result.mStatus;
  ASSERT_EQ(result.mRevisions.count(saved.getRevisionInfo().mContainerId), 1u);
  EXPECT_EQ(result.mRevisions.at(saved.getRevisionInfo().mContainerId).first.mRevision, "2-new");
  // The conflicts left behind do not change the status of the save, so the log is where this
  // failure shows.
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to remove conflicts"));
}

} // namespace
} // namespace drivertest
