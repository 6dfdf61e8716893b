// The change-feed listener against the CouchDB stand-in, and against canned
// feeds of the loopback server for what the stand-in never sends.

#include "CouchChangesFeed.h"
#include "CouchTestSupport.h"

#include <HttpKit/CouchChangesListener.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using Listener = qz::couch::ChangesListener;

// One callback as the listener told it. The parameter is held by value, so a test can still read
// it after the callback has returned.
struct Event {
  Listener::CallbackMsg kind;
  Listener::CallbackParam param;
  std::chrono::steady_clock::time_point at; // when the listener told it
};

// Collects what one feed told. Its address goes in as the callback's user pointer, so a separate
// Recorder per feed keeps the feeds apart, and it must stay in place while the listener is driven.
// It has no lock: this relies on the callbacks running on the thread that drives the listener.
struct Recorder {
  std::vector<Event> events;
  int count(Listener::CallbackMsg kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }
  // Copies the events of one kind in the order they came, so index 0 is the first. The result is
  // empty when there were none, so check the count before indexing.
  std::vector<Event> of(Listener::CallbackMsg kind) const {
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }
};

// Matches the listener's callback type and finds its Recorder through `user`, which must therefore
// point to a Recorder and nothing else. The time is taken here, inside the callback, so it does
// not depend on how often a test polls.
void Record(Listener::CallbackMsg kind, const Listener::CallbackParam& param, void* user) {
  static_cast<Recorder*>(user)->events.push_back({kind, param, std::chrono::steady_clock::now()});
}

// Renders the recorded events on one line for failure messages, in order and with their message in
// parentheses.
std::string Kinds(const Recorder& recorder) {
  std::string text;
  for (const auto& e : recorder.events)
    text += Listener::CallbackMsgToString(e.kind) + "(" + e.param.message + ") ";
  return text;
}

/// Drives the listener until `done` or 15 s.
bool DriveUntil(Listener& listener, const std::function<bool()>& done) {
  qz::qzTimer timer(true);
  // The condition is tested before the time limit and before a step, so a condition that already
  // holds returns true without driving the listener further. On a timeout the result is false, and
  // the caller decides how to fail.
  while (!done()) {
    if (timer.isElapsedMs(15000)) return false;
    listener.updateListener(100);
    qz::qzThread::msleep(10);
  }
  return true;
}

qz::qzVariant::qzVariantMapImpl Doc(const std::string& id) {
  qz::qzVariant::qzVariantMapImpl doc;
  doc["_id"] = id;
  return doc;
}

TEST(CouchChangesListener, FollowsTheStandInFromItsEndAndInOrder) {
  const std::string db = qztest::FreshDb("changes");
  // These two writes take sequences 1 and 2 before the feed exists, so a feed that starts at the
  // end must not report them.
  qztest::BulkDocs(db, qztest::Docs({Doc("before1"), Doc("before2")}));
  Listener listener(qztest::CouchServer());
  Recorder recorder;
  // A start sequence of -1 means the current end of the database: the listener asks for it first
  // and goes on from there.
  ASSERT_TRUE(listener.startListeningDb(db, -1, &Record, &recorder, Listener::RC_ChangesOnly, 10,
                                        1, 1));
  // A second start for a database that already has a feed is refused, even with another start
  // sequence.
  EXPECT_FALSE(listener.startListeningDb(db, 0, &Record, &recorder, Listener::RC_ChangesOnly, 10,
                                         1, 1));
  // The server cannot be exchanged while a feed is registered.
  EXPECT_FALSE(listener.setConnectionParameters(qztest::CouchServer()));
  // Wait for this before writing: a document written before the end is read would count as old,
  // and its change would be missing below.
  ASSERT_TRUE(DriveUntil(listener, [&] { return recorder.count(Listener::CM_Listening) > 0; }));
  EXPECT_EQ(recorder.events[0].kind, Listener::CM_StartListening);
  EXPECT_EQ(recorder.events[0].param.sequence, 2) << "read from update_seq";
  // Separate posts fix the order of the sequences; one bulk post would leave the numbering within
  // it to the server.
  for (int i = 0; i < 3; ++i) qztest::BulkDocs(db, qztest::Docs({Doc("after" + std::to_string(i))}));
  ASSERT_TRUE(DriveUntil(listener, [&] { return recorder.count(Listener::CM_NewChange) == 3; }));
  const auto changes = recorder.of(Listener::CM_NewChange);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(changes[i].param.docId, "after" + std::to_string(i));
    // Sequences 1 and 2 belong to the earlier documents, so after0 has 3, after1 has 4 and after2
    // has 5.
    EXPECT_EQ(changes[i].param.sequence, 3 + i);
    EXPECT_EQ(changes[i].param.dbName, db);
    ASSERT_EQ(changes[i].param.revisions.size(), 1u);
    // Finding the prefix at position 0 is a starts-with test: a new document has a
    // first-generation revision, and its hash is of no interest here.
    EXPECT_EQ(changes[i].param.revisions[0].rfind("1-", 0), 0u);
  }
  std::set<std::string> dbs;
  listener.getListenedDb(dbs);
  EXPECT_EQ(dbs, std::set<std::string>{db});
  // Stopping takes effect at once: the next call no longer finds the feed, with no drive step
  // between.
  EXPECT_TRUE(listener.stopListeningDb(db));
  EXPECT_FALSE(listener.isListeningDb(db));
}

// The two start sequences meet the missing database at different requests. With -1 the lookup of
// the update sequence already gets the 404; with 0 the listener goes straight to the change feed
// and takes the error from its reply. Both must end in the same callback kind, with different
// messages.
TEST(CouchChangesListener, AMissingDatabaseIsReportedBothWays) {
  Listener listener(qztest::CouchServer());
  Recorder fromEnd, fromZero;
  listener.startListeningDb("nosuchdb1", -1, &Record, &fromEnd, Listener::RC_IncludeDocs, 10, 1,
                            60);
  listener.startListeningDb("nosuchdb2", 0, &Record, &fromZero, Listener::RC_IncludeDocs, 10, 1,
                            60);
  ASSERT_TRUE(DriveUntil(listener, [&] {
    return fromEnd.count(Listener::CM_ListenStopedDbMissing) == 1 &&
           fromZero.count(Listener::CM_ListenStopedDbMissing) == 1;
  }));
  EXPECT_EQ(fromEnd.of(Listener::CM_ListenStopedDbMissing)[0].param.message,
            "Http error 404 while retrieving update seq");
  EXPECT_EQ(fromZero.of(Listener::CM_ListenStopedDbMissing)[0].param.message,
            "Change feed error : not_found");
}

TEST(CouchChangesListener, CannedLines) {
  const std::string key = qztest::TestTag();
  // The 7 among the changes is not an object with a revision; it must be skipped without losing
  // the two revisions before it.
  const std::string change = R"({"seq":43,"id":"doc","changes":[{"rev":"1-a"},{"rev":"2-b"},7],)"
                             R"("deleted":true})";
  // Here the name field holds a pair written as Erlang text, database first and design document
  // second. The listener has to take it apart into dbName and docId.
  const std::string ddoc =
      R"({"type":"ddoc_updated","db_name":"{<<\"mydb\">>,<<\"_design/dd\">>}"})" "\n";
  // The first chunk of the good feed ends after ten characters, at {"seq":43, and the rest follows
  // with its newline in the next chunk. The listener must therefore keep an unfinished line
  // between two reads. The blank lines after it are heartbeats.
  qztest::Canned(key,
                 R"({"good/_changes": {"delay_ms": 150, "hold_ms": 300, "chunks": [)" +
                     qztest::Quoted(change.substr(0, 10)) + "," +
                     qztest::Quoted(change.substr(10) + "\n") + R"(, "\n", "\n\n"]},)" +
                     R"("bad/_changes": {"chunks": ["{\"seq\":-1,\"id\":\"x\"}\n"]},)" +
                     R"("opaque/_changes": {"chunks": ["{\"seq\":\"12-g1AAAA\",\"id\":\"x\"}\n"]},)"
                     R"("_db_updates": {"delay_ms": 50, "hold_ms": 300, "chunks": [)"
                     R"("{\"type\":\"created\",\"db_name\":\"new\"}\n", )" +
                     qztest::Quoted(ddoc) + "]}}");
  Listener listener(qztest::CannedServer(key));
  Recorder good, bad, opaque, global;
  // The 30 shows up in the request as heartbeat=30000, and the last argument is the retry delay in
  // seconds. At 60 s a failed feed does not try again within the 15 s of DriveUntil, so its error
  // count can be compared with exactly 1.
  listener.startListeningDb("good", 42, &Record, &good, Listener::RC_IncludeDocsAndConflicts, 10,
                            30, 60);
  listener.startListeningDb("bad", 0, &Record, &bad, Listener::RC_ChangesOnly, 10, 30, 60);
  listener.startListeningDb("opaque", 0, &Record, &opaque, Listener::RC_ChangesOnly, 10, 30, 60);
  listener.startListeningDb("", 0, &Record, &global, Listener::RC_ChangesOnly, 10, 30, 60);
  // The fourth feed follows the server's _db_updates instead of the _changes of one database.
  EXPECT_TRUE(listener.isListeningGlobalChangeFeed());
  // The good and global feeds reconnect and get the same canned lines again, so their counts are
  // lower bounds.
  ASSERT_TRUE(DriveUntil(listener, [&] {
    return good.count(Listener::CM_Heartbeat) >= 2 &&
           bad.count(Listener::CM_ListenStopedDueToError) == 1 &&
           opaque.count(Listener::CM_ListenStopedDueToError) == 1 &&
           global.count(Listener::CM_DbDesignDocUpdated) >= 1;
  })) << Kinds(good) << "\n" << Kinds(bad) << "\n" << Kinds(opaque) << "\n" << Kinds(global);
  // Each response ends normally and the feed reconnects: the first one shows
  // the order, a change cut across two chunks once and no heartbeat with it.
  ASSERT_GE(good.events.size(), 5u);
  // Events 0 and 1 are the start and the end of the headers, so the change is the third event.
  EXPECT_EQ(good.events[2].kind, Listener::CM_NewChange);
  EXPECT_EQ(good.events[3].kind, Listener::CM_Heartbeat);
  EXPECT_EQ(good.events[4].kind, Listener::CM_Heartbeat);
  const auto c = good.of(Listener::CM_NewChange)[0].param;
  EXPECT_EQ(c.docId, "doc");
  EXPECT_EQ(c.revisions, (std::vector<std::string>{"1-a", "2-b"}));
  EXPECT_TRUE(c.deleted);
  EXPECT_EQ(c.sequence, 43);
  // A negative number is refused as a sequence, and the message quotes it as it was received.
  EXPECT_EQ(bad.of(Listener::CM_ListenStopedDueToError)[0].param.message,
            "Invalid seq id in change feed : '-1'");
  // A sequence that is a string with a numeric prefix is refused as a whole, not cut down to 12.
  EXPECT_EQ(opaque.of(Listener::CM_ListenStopedDueToError)[0].param.message,
            "Invalid seq id in change feed : '12-g1AAAA'");
  const auto created = global.of(Listener::CM_DbCreated);
  ASSERT_GE(created.size(), 1u);
  EXPECT_EQ(created[0].param.dbName, "new");
  const auto design = global.of(Listener::CM_DbDesignDocUpdated)[0].param;
  EXPECT_EQ(design.dbName, "mydb");
  EXPECT_EQ(design.docId, "_design/dd");

  const auto log = qztest::CannedLog(key);
  // A set, because reconnections add requests whose number depends on timing; it is enough that
  // the expected ones are among them.
  std::set<std::string> paths;
  for (std::size_t i = 0; i < log.size(); ++i)
    paths.insert(log[i].toMap().getValue("path", "").toString());
  const std::string base = "/canned/" + key;
  // RC_IncludeDocsAndConflicts turns into two query parameters, and since=42 is the sequence
  // passed at the start.
  EXPECT_TRUE(paths.count(base + "/good/_changes?feed=continuous&include_docs=true&conflicts=true"
                                 "&heartbeat=30000&since=42"));
  // The global feed sends its interval as timeout, with heartbeat=true, and no start sequence.
  EXPECT_TRUE(paths.count(base + "/_db_updates?feed=continuous&heartbeat=true&timeout=30000"));
  // A value outside the enum gives a fixed text, so printing an unexpected kind is possible.
  EXPECT_EQ(Listener::CallbackMsgToString(static_cast<Listener::CallbackMsg>(11)),
            "Unknown CallbackMsg enum");
  EXPECT_EQ(Listener::CallbackMsgToString(Listener::CM_Heartbeat), "CM_Heartbeat");
}

TEST(CouchChangesListener, ResumesFromTheLastSequenceAfterADroppedConnection) {
  const std::string key = qztest::TestTag();
  // Announces more than it sends: the transfer ends as a dropped connection.
  qztest::Canned(key, R"({"db": {"chunks": ["{\"update_seq\":7}"]},)"
                      R"("db/_changes": {"length": 1000, "chunks": [)"
                      R"("{\"seq\":9,\"id\":\"a\",\"changes\":[]}\n"]}})");
  Listener listener(qztest::CannedServer(key));
  Recorder recorder;
  // With -1 the listener first reads update_seq 7 from the database route. The retry delay of 1 s
  // keeps the restart within the time limit of DriveUntil.
  listener.startListeningDb("db", -1, &Record, &recorder, Listener::RC_ChangesOnly, 10, 30, 1);
  ASSERT_TRUE(DriveUntil(listener, [&] {
    return recorder.count(Listener::CM_ListenStopedDueToError) == 1;
  }));
  ASSERT_TRUE(DriveUntil(listener, [&] { return recorder.count(Listener::CM_StartListening) == 2; }));
  // What came before the restart: the restarted transfer meets the same
  // dropped reply, and may fail again within the drive step that started it.
  std::vector<Event> stops;
  std::chrono::steady_clock::time_point restarted{};
  int starts = 0;
  for (const Event& e : recorder.events) {
    // The start counter advances on start events alone, because the left side of the condition is
    // tested first. The loop leaves at the second start, so a stop told after it is not collected.
    if (e.kind == Listener::CM_StartListening && ++starts == 2) {
      restarted = e.at;
      break;
    }
    if (e.kind == Listener::CM_ListenStopedDueToError) stops.push_back(e);
  }
  // Exactly one stop must come before the restart, which also makes stops[0] valid below.
  ASSERT_EQ(stops.size(), 1u) << Kinds(recorder);
  // Timed from the listener's own calls: the test's polling may see the stop
  // late on a busy machine, the retry delay runs from the stop itself.
  EXPECT_GE(restarted - stops[0].at, std::chrono::milliseconds(1900))
      << "a retry delay of 1 s waits two whole seconds";
  EXPECT_EQ(stops[0].param.message, "connection issue");
  // The restart is told when its request is queued, before the server has it.
  qz::qzVariant::qzVariantListImpl log;
  // The listener has to be driven further here, or the queued request might not reach the server
  // and its log.
  EXPECT_TRUE(DriveUntil(listener, [&] {
    log = qztest::CannedLog(key);
    return log.size() >= 3;
  }));
  ASSERT_GE(log.size(), 3u);
  const std::string base = "/canned/" + key + "/db";
  EXPECT_EQ(log[0].toMap().getValue("path", "").toString(), base);
  // The first connection starts from the looked-up 7. The change with sequence 9 arrives before
  // the drop, so the next request must say since=9; a repeated 7 would deliver that change twice.
  EXPECT_EQ(log[1].toMap().getValue("path", "").toString(),
            base + "/_changes?feed=continuous&heartbeat=30000&since=7");
  EXPECT_EQ(log[2].toMap().getValue("path", "").toString(),
            base + "/_changes?feed=continuous&heartbeat=30000&since=9");
}

} // namespace

namespace {

// What StopOwnFeed needs: the feed to stop and the callback kind at which to stop it. The counter
// goes on counting after the stop, which is how a late callback would show.
struct SelfStop {
  Listener* listener;
  std::string name;
  Listener::CallbackMsg at;
  int calls = 0;
};

void StopOwnFeed(Listener::CallbackMsg kind, const Listener::CallbackParam&, void* user) {
  auto* stop = static_cast<SelfStop*>(user);
  // Counted before the stop, so the call that stops the feed is included in the expected numbers.
  ++stop->calls;
  if (kind == stop->at) {
    EXPECT_TRUE(stop->listener->stopListeningDb(stop->name));
  }
}

// A callback may stop its own feed, from inside the transfer (a change line,
// the end of the headers) or from a feed step; the feed then says nothing more
// and the other feeds go on.
TEST(CouchChangesListener, ACallbackStopsItsOwnFeed) {
  const std::string key = qztest::TestTag();
  const std::string line = R"({"seq":3,"id":"d","changes":[]})" "\n";
  // Feed a gets two change lines in a single chunk. After the stop at the first, the second is
  // already received and must still be dropped.
  qztest::Canned(key, R"({"a/_changes": {"hold_ms": 300, "chunks": [)" + qztest::Quoted(line + line) +
                          R"(]}, "b/_changes": {"hold_ms": 300, "chunks": [)" +
                          qztest::Quoted(line) + R"(]}, "c/_changes": {"hold_ms": 300, "chunks": [)" +
                          qztest::Quoted(line) + R"(]}, "d/_changes": {"hold_ms": 300, "chunks": [)" +
                          qztest::Quoted(line) + "]}}");
  Listener listener(qztest::CannedServer(key));
  SelfStop a{&listener, "a", Listener::CM_NewChange};
  SelfStop b{&listener, "b", Listener::CM_Listening};
  SelfStop c{&listener, "c", Listener::CM_StartListening};
  Recorder d;
  for (SelfStop* s : {&a, &b, &c})
    listener.startListeningDb(s->name, 0, &StopOwnFeed, s, Listener::RC_ChangesOnly, 10, 30, 60);
  listener.startListeningDb("d", 0, &Record, &d, Listener::RC_ChangesOnly, 10, 30, 60);
  ASSERT_TRUE(DriveUntil(listener, [&] { return d.count(Listener::CM_NewChange) >= 1; }));
  // Further steps give a stopped feed the chance to call back once more, which the exact counts
  // below would catch.
  for (int i = 0; i < 5; ++i) listener.updateListener(50);
  EXPECT_EQ(a.calls, 3) << "start, headers, the first change only";
  // The start and the end of the headers; the change line that follows must not be told.
  EXPECT_EQ(b.calls, 2);
  EXPECT_EQ(c.calls, 1);
  std::set<std::string> left;
  listener.getListenedDb(left);
  // The feeds that stopped themselves are gone from the list, and the one beside them is still
  // listed.
  EXPECT_EQ(left, std::set<std::string>{"d"});
}

} // namespace

namespace {

// A server that never ends its line stops the feed at the line limit, having
// looked at each byte once: the listener's other feeds wait meanwhile.
TEST(CouchChangesListener, ALineWithoutEndStopsTheFeedAtTheLimit) {
  Recorder recorder;
  // The feed is driven directly, without a listener or a connection, so its state has to be set by
  // hand to the one it has after the headers.
  Listener::Feed feed("db", 0, &Record, &recorder, Listener::RC_ChangesOnly, 10, 30, 1);
  feed.mState = Listener::Feed::FS_Listening;
  const std::string chunk(16 << 10, 'x');
  std::size_t fed = 0;
  // The second condition ends the loop if the feed does not stop at the limit.
  while (feed.mState == Listener::Feed::FS_Listening && fed <= Listener::Feed::kMaxLineBytes) {
    feed.processLines(chunk.data(), chunk.size());
    fed += chunk.size();
  }
  // A line of exactly the limit is still accepted; the chunk after it stops the feed. This needs a
  // limit that is a multiple of the 16384-byte chunk. A feed that did not stop would reach the
  // same sum, so the error count below is what proves the stop.
  EXPECT_EQ(fed, Listener::Feed::kMaxLineBytes + chunk.size());
  ASSERT_EQ(recorder.count(Listener::CM_ListenStopedDueToError), 1);
  EXPECT_EQ(recorder.events.back().param.message, "Change line too long");
  EXPECT_TRUE(feed.mBuffer.empty());
}

// A feed request answered with an error status, or cut before its headers
// were whole, fails once and waits its retry delay: no reconnection storm.
TEST(CouchChangesListener, AnErrorReplyFailsAndWaitsTheRetryDelay) {
  const std::string key = qztest::TestTag();
  // The HTML body contains line breaks, so a feed that took an error body for change lines would
  // find lines to parse.
  qztest::Canned(key, R"({"broken/_changes": {"status": 500, "chunks": [)"
                      R"("<html><body>\n<h1>Internal Server Error</h1>\n</body></html>"]},)"
                      R"("gone/_changes": {"status": 404, "chunks": [)"
                      R"("{\"error\":\"not_found\",\"reason\":\"Database does not exist.\"}"]}})");
  const auto cut = qz::couch::CouchConnectionParameters(
      qztest::TestServer::At(qztest::TestServer::Get().mHttp, "truncate/40"));
  // A 404 counts as a missing database, while the 500 and the cut reply count as a failed start.
  const struct {
    const char* db;
    qz::couch::CouchConnectionParameters server;
    Listener::CallbackMsg kind;
    std::string message;
  } cases[] = {
      {"broken", qztest::CannedServer(key), Listener::CM_FailToStartListening,
       "Http error 500 while listening change feed"},
      {"gone", qztest::CannedServer(key), Listener::CM_ListenStopedDbMissing,
       "Change feed error : not_found"},
      {"cut", cut, Listener::CM_FailToStartListening,
       "the reply ended inside its header block while listening change feed"},
  };
  for (const auto& c : cases) {
    Listener listener(c.server);
    Recorder recorder;
    ASSERT_TRUE(listener.startListeningDb(c.db, 0, &Record, &recorder, Listener::RC_ChangesOnly, 10,
                                          30, 60));
    ASSERT_TRUE(DriveUntil(listener, [&] { return recorder.count(c.kind) > 0; })) << Kinds(recorder);
    // Time for a storm of reconnections, had the failure ended as a normal end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // The listener is driven on past the failure. With a retry delay of 60 s no second start is
    // due in this time, so the counts below must stay at one.
    while (std::chrono::steady_clock::now() < until) {
      listener.updateListener(100);
      qz::qzThread::msleep(10);
    }
    EXPECT_EQ(recorder.count(Listener::CM_StartListening), 1) << c.db << ": " << Kinds(recorder);
    // An error status must not be announced as a feed that listens, although its headers were
    // complete.
    EXPECT_EQ(recorder.count(Listener::CM_Listening), 0) << c.db;
    ASSERT_EQ(recorder.count(c.kind), 1) << c.db << ": " << Kinds(recorder);
    EXPECT_EQ(recorder.of(c.kind)[0].param.message, c.message) << c.db;
  }
  std::size_t requests = 0;
  for (const auto& entry : qztest::CannedLog(key))
    requests += entry.toMap().getValue("path", "").toString().find("_changes") != std::string::npos;
  // One request each for broken and gone; the cut case goes to another route, which this log does
  // not hold.
  EXPECT_EQ(requests, 2u);
}

} // namespace
