/*
 * Runs the adapter's statements and tasks against a test database through an HTTP proxy and checks
 * results, errors, tokens and cancellation. Synchronous statements go through a pair of callbacks
 * that share one context object: the first binds the SQL and its parameters, the second turns the
 * result into text for comparison. Asynchronous tasks leave their end in a shared outcome that the
 * test polls, because they are deleted at a time the test does not control. Faults are set up in
 * the proxy before the request they are meant for. The last test feeds hand-built reply bytes
 * straight to the solver and configuration tasks.
 */
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskHttpThread.h>
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/TaskConfContext.h>
#include <KevraneDBAdapter/TaskSolver.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "AdapterDatabase.h"
#include "FilterManager_Private.h"
#include "HttpReply.h"
#include "kvHttpResultAccess.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSolver.h>

#include "FakeDictionary.h"
#include "DictionaryServices.h"
#include "FakeServices.h"
#include "QzLogCapture.h"

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>

namespace {

using kv::client::Filter;
using kv::kvimpl::FilterImplementationKevrane;
using kv::kvimpl::FilterManager;
using kv::kvimpl::TaskHttpThread;
using namespace kv::kvimpl::filtermgrprivate;

using Services = adaptertest::DictionaryServices;

// Adds up the three stages so that a task moving from one to the next still counts. It is also
// true before anything was queued, so tests that wait for an effect check that effect as well.
bool Idle(const FilterManager& manager) {
  std::uint64_t queued = 0, running = 0, finalizing = 0;
  manager.getStatistics(queued, running, finalizing);
  return queued + running + finalizing == 0;
}

// Every cell of a result as text, row by row, read with the getter of its
// column's type code.
std::string Describe(const kv::kvimpl::kvGenericResult& result) {
  // The text starts with the size, cells are separated by commas and each row ends in a semicolon:
  // one int8 cell holding 2 reads "1x1:2;", and a result with one column and no rows reads "0x1:".
  std::ostringstream out;
  out << result.getRowCount() << "x" << result.getColumnCount() << ":";
  for (int row = 0; row < result.getRowCount(); ++row) {
    for (int column = 0; column < result.getColumnCount(); ++column) {
      out << (column ? "," : "");
      // Asked before the typed getter, which keeps NULL apart from an empty text; the latter
      // prints as nothing between two commas.
      if (result.isValueNull(row, column)) {
        out << "NULL";
        continue;
      }
      // Elements are separated by a blank, so {"a", ""} prints as "{a }" and the empty last
      // element stays visible.
      auto join = [&](const auto& values) {
        out << "{";
        for (std::size_t i = 0; i < values.size(); ++i) out << (i ? " " : "") << values[i];
        out << "}";
      };
      switch (result.getColumnType(column)) {
      case qz::pg::PG_INT2: out << result.getValueAsInt16(row, column); break;
      case qz::pg::PG_INT4: out << result.getValueAsInt32(row, column); break;
      case qz::pg::PG_INT8: out << result.getValueAsInt64(row, column); break;
      case qz::pg::PG_FLOAT4: out << result.getValueAsFloat(row, column); break;
      case qz::pg::PG_FLOAT8: out << result.getValueAsDouble(row, column); break;
      case qz::pg::PG_TEXT: out << result.getValueAsText(row, column); break;
      // Only the length is printed. Three bytes with a zero in the middle must read "3B", which
      // shows that the value is not cut at the zero.
      case qz::pg::PG_BYTEA: {
        std::vector<char> bytes;
        result.getValueAsBytea(row, column, bytes);
        out << bytes.size() << "B";
        break;
      }
      case qz::pg::PG_BOOL: out << (result.getValueAsBool(row, column) ? "t" : "f"); break;
      case qz::pg::PG_INT2_ARRAY: { std::vector<std::int16_t> v; result.getValueAsInt16Array(row, column, v); join(v); break; }
      case qz::pg::PG_INT4_ARRAY: { std::vector<std::int32_t> v; result.getValueAsInt32Array(row, column, v); join(v); break; }
      case qz::pg::PG_INT8_ARRAY: { std::vector<std::int64_t> v; result.getValueAsInt64Array(row, column, v); join(v); break; }
      case qz::pg::PG_FLOAT4_ARRAY: { std::vector<float> v; result.getValueAsFloatArray(row, column, v); join(v); break; }
      case qz::pg::PG_FLOAT8_ARRAY: { std::vector<double> v; result.getValueAsDoubleArray(row, column, v); join(v); break; }
      case qz::pg::PG_TEXT_ARRAY: { std::vector<std::string> v; result.getValueAsTextArray(row, column, v); join(v); break; }
      case qz::pg::PG_BYTEA_ARRAY: {
        std::vector<std::vector<char>> v;
        result.getValueAsByteaArray(row, column, v);
        out << "{" << v.size() << " arrays}";
        break;
      }
      default: out << "code " << result.getColumnType(column);
      }
    }
    out << ";";
  }
  return out.str();
}

// One object serves as context for both callbacks, so it has to outlive the synchronous call and
// carries the answer back to the test.
struct Statement {
  std::string sql;
  std::vector<qz::pg::PgType> types;
  // May be empty for a statement without parameters; SetupStatement() then skips it.
  std::function<bool(qz::pg::qzPostgreBinaryQueryInterface&)> values;
  std::string answer = {};
};

// False from either step makes the whole call fail in its setup, before the statement runs.
bool SetupStatement(void* context, qz::pg::qzPostgreBinaryQueryInterface& query) {
  auto* statement = static_cast<Statement*>(context);
  return query.setStatement(statement->sql, statement->types, false) &&
         (!statement->values || statement->values(query));
}

// The answer is written only for a valid result; after a failure it keeps its former text.
bool ReadStatement(void* context, kv::kvimpl::kvGenericResult& result) {
  if (!result.isValid()) return false;
  static_cast<Statement*>(context)->answer = Describe(result);
  return true;
}

// A task of its own statement, recording how it ended and what error it
// carried when it went.
struct Outcome {
  // Stays at -1 until onQueryFinished() is called, so -1 at the end means that neither success nor
  // failure was reported.
  std::atomic<int> code{-1};
  // Atomic, as is the code, because the test polls while other threads may still be at work. The
  // plain strings are written before these flags are set and should be read only after `gone` is
  // seen.
  std::atomic<bool> gone{false};
  std::string message;
  std::string error;
};

// The task shares its outcome with the test: the manager deletes a finished
// task on the GUI thread whenever it next gets to it, which may be after the
// test has moved on from the statement.
class ProbeTask : public Task {
public:
  ProbeTask(std::string sql, std::shared_ptr<Outcome> outcome)
      : Task(TT_FilterUpdate, false, "t", nullptr), mSql(std::move(sql)), mOutcome(std::move(outcome)) {}
  // The error is copied before `gone` is raised, since a waiting test reads it as soon as the flag
  // turns true. The base class part still exists here, so its message can be read.
  ~ProbeTask() override {
    mOutcome->error = mErrorMessage;
    mOutcome->gone = true;
  }
  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool&) override {
    return query.setStatement(mSql, {}, false);
  }
  // Stores the message ahead of the code, so whoever sees the code finds the message complete.
  void onQueryFinished(std::int32_t code, const std::string& message, std::int64_t, std::int64_t) override {
    mOutcome->message = message;
    mOutcome->code = code;
  }

private:
  std::string mSql;
  std::shared_ptr<Outcome> mOutcome;
};

class SqlOverHttp : public adaptertest::AdapterDatabase {
protected:
  // The manager is made after the base has set up the database and the pools, and TearDown() goes
  // the other way: the manager holds raw pointers to those pools and must go first.
  void SetUp() override {
    AdapterDatabase::SetUp();
    mManager = std::make_unique<FilterManager>();
  }
  void TearDown() override {
    mManager.reset();
    AdapterDatabase::TearDown();
  }

  // The null connection pool is what selects the HTTP route.
  bool connectHttp(std::uint8_t workers = 3) {
    return mManager->connectToDb("t", mDmuInfo, nullptr, mParameters, mHttpPool.get(), mQueryUrl, mToken,
                                 mGeometricCache, workers, &mServices);
  }
  // Both pools are given and the direct one wins: the test of both routes finds no proxy request
  // from this connection.
  bool connectPg() {
    return mManager->connectToDb("t", mDmuInfo, mPool.get(), mParameters, mHttpPool.get(), mQueryUrl, mToken,
                                 mGeometricCache, 1, &mServices);
  }
  // One entry for each request the proxy has recorded. A request without the header gives an empty
  // string, which fails the comparison instead of being passed over.
  std::vector<std::string> authorizations() const {
    std::vector<std::string> seen;
    const qz::qzVariant::qzVariantListImpl requests = proxyRequests();
    for (std::size_t i = 0; i < requests.size(); ++i)
      seen.push_back(requests[i].getMap().getValue("headers", {}).getMap().getValue("Authorization", {}).toString());
    return seen;
  }

  Services mServices;
  std::unique_ptr<FilterManager> mManager;
};

// The same statement, parameters of every code sent and read back, gives
// the same table on the direct route and over HTTP.
TEST_F(SqlOverHttp, BothRoutesReadTheSameTable) {
  // Fifteen parameters and five constants make twenty columns. The second row has values where the
  // first has NULL and empty arrays where the first has filled ones, so both states are read in
  // the same column.
  Statement echo{
      "SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, NULL::int4, NULL::int8[], "
      "NULL::text, ''::text, '{}'::int4[] UNION ALL SELECT 1::int2, 2, 3, 4, 5, 'second', '\\x00', "
      "'{}', '{}', '{}', '{}', '{}', '{}', '{}', false, 6, '{7}', 'x', 'y', '{8}'",
      {qz::pg::PG_INT2, qz::pg::PG_INT4, qz::pg::PG_INT8, qz::pg::PG_FLOAT4, qz::pg::PG_FLOAT8, qz::pg::PG_TEXT,
       qz::pg::PG_BYTEA, qz::pg::PG_INT2_ARRAY, qz::pg::PG_INT4_ARRAY, qz::pg::PG_INT8_ARRAY,
       qz::pg::PG_FLOAT4_ARRAY, qz::pg::PG_FLOAT8_ARRAY, qz::pg::PG_TEXT_ARRAY, qz::pg::PG_BYTEA_ARRAY,
       qz::pg::PG_BOOL},
      [](qz::pg::qzPostgreBinaryQueryInterface& q) {
        // Parameter numbers start at 1, like $1, and the chain stops at the first setter that
        // refuses. The values need their full type: 70000 does not fit 16 bits and 1 << 40 does
        // not fit 32. The fractions are exact in binary, so their text is the same on both routes.
        return q.setParameterValueAsInt16(1, -3) && q.setParameterValueAsInt32(2, 70000) &&
               q.setParameterValueAsInt64(3, std::int64_t(1) << 40) && q.setParameterValueAsFloat(4, 0.5f) &&
               q.setParameterValueAsDouble(5, -2.25) && q.setParameterValueAsText(6, "h\xc3\xa9") &&
               q.setParameterValueAsBytea(7, std::vector<char>{1, 0, 2}) &&
               q.setParameterValueAsInt16Array(8, std::vector<std::int16_t>{1, -2}) &&
               q.setParameterValueAsInt32Array(9, std::vector<std::int32_t>{3}) &&
               q.setParameterValueAsInt64Array(10, std::vector<std::int64_t>{-4, 5}) &&
               q.setParameterValueAsFloatArray(11, std::vector<float>{1.5f}) &&
               q.setParameterValueAsDoubleArray(12, std::vector<double>{2.5, 3}) &&
               q.setParameterValueAsTextArray(13, {"a", ""}) &&
               q.setParameterValueAsByteaArray(14, {{'x'}, {}}) && q.setParameterValueAsBoolean(15, true);
      }};
  const std::string expected =
      "2x20:-3,70000,1099511627776,0.5,-2.25,h\xc3\xa9,3B,{1 -2},{3},{-4 5},{1.5},{2.5 3},{a },{2 arrays},t,"
      "NULL,NULL,NULL,,{};1,2,3,4,5,second,1B,{},{},{},{},{},{},{0 arrays},f,6,{7},x,y,{8};";
  Statement none{"SELECT 1::int4 WHERE false", {}, nullptr};
  for (bool http : {false, true}) {
    ASSERT_TRUE(http ? connectHttp(1) : connectPg());
    // Cleared so that the HTTP round cannot pass on the text left by the direct round.
    echo.answer.clear();
    EXPECT_TRUE(mManager->executeSynchronousQuery(&echo, SetupStatement, ReadStatement)) << http;
    EXPECT_EQ(echo.answer, expected) << http;
    EXPECT_TRUE(mManager->executeSynchronousQuery(&none, SetupStatement, ReadStatement)) << http;
    EXPECT_EQ(none.answer, "0x1:") << http;
    // The manager is connected anew by the next round, so this connection has to end first.
    mManager->disconnectFromDb();
  }
  // Only the HTTP route reached the proxy, with the session's token.
  const auto seen = authorizations();
  // Two statements over HTTP make two requests; any more would mean that the direct route had used
  // the proxy.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::string("Bearer ") + kToken);
}

TEST_F(SqlOverHttp, SynchronousFailuresSayWhy) {
  ASSERT_TRUE(connectHttp(1));
  qztest::LogCapture log;
  Statement broken{"SELECT no_such_column", {}, nullptr};
  EXPECT_FALSE(mManager->executeSynchronousQuery(&broken, SetupStatement, ReadStatement));
  // The warning carries the HTTP status, and the next check finds the database's own complaint in
  // the log too.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to execute query : error result 500"));
  EXPECT_TRUE(log.has(qz::WARNING, "", "no_such_column"));
  // A token the proxy no longer takes.
  mToken.setValue("stale");
  // The manager was not reconnected, so the 401 below also shows that it reads the token's current
  // value when it sends.
  Statement one{"SELECT 1", {}, nullptr};
  EXPECT_FALSE(mManager->executeSynchronousQuery(&one, SetupStatement, ReadStatement));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to execute query : error result 401unauthorized"));
  // Declares an int4 and offers a text. The setter refuses, so the failure is logged as one of
  // setup; the count of one below confirms that the two earlier statements got past that stage.
  Statement refused{"SELECT 1", {qz::pg::PG_INT4}, [](qz::pg::qzPostgreBinaryQueryInterface& q) {
                      return q.setParameterValueAsText(1, "not an int");
                    }};
  EXPECT_FALSE(mManager->executeSynchronousQuery(&refused, SetupStatement, ReadStatement));
  EXPECT_EQ(log.count("Fail to setup query "), 1);
}

// Three workers serve filter requests that replace each other while the
// GUI thread runs statements of its own and the session's token is
// renewed: every request carries the token current when it left, and
// every filter ends with its last content.
TEST_F(SqlOverHttp, TasksOnThreeWorkersWithTokenRenewals) {
  ASSERT_TRUE(connectHttp(3));
  std::vector<std::unique_ptr<Filter>> filters;
  // Twelve filters for three workers, so some requests have to queue.
  for (int i = 0; i < 12; ++i) {
    filters.push_back(std::make_unique<Filter>(Filter::FilterId(QByteArray::number(i)),
                                               Filter::FilterType{Filter::PartInstancesListFilter, Filter::GenericSet}));
    kv::client::implementationfactory::CreateAndAddFilterImplementation(filters.back().get());
  }
  for (int round = 1; round <= 3; ++round) {
    const std::string token = "token-" + std::to_string(round);
    // The proxy learns the new token before the session does; in the other order a request could
    // leave with a token the proxy does not take yet. The wait at the end of the previous round
    // makes sure that nothing with the old token is still under way.
    configureProxy(token);
    mToken.setValue(token);
    for (auto& filter : filters) {
      filter->setFilterData(QVariantList{round, round + 1}, "b1");
      filter->updateFilter();
    }
    Statement sum{"SELECT $1::int8 + 1", {qz::pg::PG_INT8},
                  [round](qz::pg::qzPostgreBinaryQueryInterface& q) { return q.setParameterValueAsInt64(1, round); }};
    // Runs while the filter updates may still be in progress, so the synchronous call has to work
    // beside the workers. In round 2 it yields "1x1:3;".
    EXPECT_TRUE(mManager->executeSynchronousQuery(&sum, SetupStatement, ReadStatement));
    EXPECT_EQ(sum.answer, "1x1:" + std::to_string(round + 1) + ";");
    // Idle alone could be true too early and a ready document could be an older one, so both must
    // hold.
    ASSERT_TRUE(adaptertest::WaitFor([&] {
      return Idle(*mManager) &&
             std::all_of(filters.begin(), filters.end(), [](const auto& f) { return f->isAsyncDocumentReady(); });
    }));
    // Looks at each recorded request, which relies on configureProxy() having begun a new record
    // for the round.
    for (const std::string& seen : authorizations()) EXPECT_EQ(seen, "Bearer " + token);
  }
  for (auto& filter : filters) {
    const auto* implementation = dynamic_cast<FilterImplementationKevrane*>(filter->getImplementations()[0]);
    QString error;
    // Fetching the error also clears it, hence the cast away from const; a second call would not
    // return the same error.
    const_cast<FilterImplementationKevrane*>(implementation)->getAndClearFilterResult(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The last round is 3, so the update looked for is the one with ids 3 and 4, under the
    // filter's own server side id.
    EXPECT_TRUE(called("filters_update:" + std::to_string(implementation->getServerSideId()) +
                       "|020000000300008004000000|false"));
  }
}

// How a task ends on this route: a failed statement carries the proxy's
// answer; a canceled request ends without error whatever the proxy
// answered; destroying the worker aborts the request in flight instead of
// waiting for it.
TEST_F(SqlOverHttp, TaskOutcomes) {
  ASSERT_TRUE(connectHttp(1));
  // Lets work left over from connecting finish first, so that the probes below are the only tasks
  // running.
  ASSERT_TRUE(adaptertest::WaitFor([&] { return Idle(*mManager); }));
  {
    auto outcome = std::make_shared<Outcome>();
    // A worker of the test's own beside those of the manager. The manager still receives the
    // finished task and deletes it.
    auto runner = std::make_unique<TaskHttpThread>(mManager.get(), mHttpPool.get(), mQueryUrl, mToken);
    ASSERT_TRUE(runner->startTask(new ProbeTask("SELECT no_such_column", outcome)));
    // Reported as failed before the hand-back; gone once the manager took it.
    ASSERT_TRUE(adaptertest::WaitFor([&] { return outcome->gone.load(); }));
    // 3 is the code a failed task reports, and the same text arrives both in the callback and as
    // the task's error.
    EXPECT_EQ(outcome->code.load(), 3);
    EXPECT_NE(outcome->message.find("no_such_column"), std::string::npos) << outcome->message;
    EXPECT_EQ(outcome->error, outcome->message);
  }
  for (const char* fault : {"\"status\",\"code\":500,\"body\":\"late\",\"delay_ms\":60000",
                            "\"status\",\"code\":200,\"delay_ms\":60000"}) {
    // Each fault applies to the query path only and holds its answer back for 60 seconds, which
    // leaves the request open long enough to be interrupted.
    configureProxy(kToken, std::string(",\"faults\":[{\"match\":\"md_processquery\",\"kind\":") + fault + "}]");
    auto outcome = std::make_shared<Outcome>();
    auto runner = std::make_unique<TaskHttpThread>(mManager.get(), mHttpPool.get(), mQueryUrl, mToken);
    // The plain pointer is valid until the manager deletes the task, so it must not be used once
    // `gone` is set.
    auto* task = new ProbeTask("SELECT 1", outcome);
    ASSERT_TRUE(runner->startTask(task));
    // A busy worker returns false and does not take the task a second time; the first start stays
    // in force.
    EXPECT_FALSE(runner->startTask(task)); // busy
    // Waits until the proxy has the request, so that what follows interrupts one in flight and not
    // one still to be sent.
    ASSERT_TRUE(adaptertest::WaitFor([&] { return !proxyRequests().empty(); }));
    // Both answers wait far longer than any test machine takes to cancel:
    // an answer that arrived first would fail the request before the cancel.
    if (std::string(fault).find("500") != std::string::npos) {
      // Here the worker lives on and only the task is canceled. The prepared status 500 must not
      // turn into an error of the task.
      task->setCanceled();
      ASSERT_TRUE(adaptertest::WaitFor([&] { return outcome->gone.load(); }));
    } else {
      const auto start = std::chrono::steady_clock::now();
      // Here the task is not canceled by the test; destroying its worker has to end the request.
      // The limit of 30 seconds is half the proxy's delay, so a destructor that waited for the
      // answer would exceed it.
      runner.reset();
      // The request is aborted rather than awaited.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
      // The task must still reach the manager and be deleted although its worker no longer exists.
      ASSERT_TRUE(adaptertest::WaitFor([&] { return outcome->gone.load(); }));
    }
    EXPECT_EQ(outcome->code.load(), -1) << fault; // never reported as finished or failed
    EXPECT_TRUE(outcome->error.empty()) << outcome->error;
  }
}

// A 200 whose body is no result table (a gateway's page, nothing, a cut
// header) fails the task and the synchronous statement with what came,
// instead of handing the readers an empty success.
TEST_F(SqlOverHttp, UnreadableRepliesAreFailures) {
  ASSERT_TRUE(connectHttp(1));
  ASSERT_TRUE(adaptertest::WaitFor([&] { return Idle(*mManager); }));
  const std::string page = "<html><body>502 Bad Gateway</body></html>";
  struct Case {
    std::string fault;
    std::string text;
  };
  // The expected text gives the size of the body and then the body itself, 41 bytes for the page
  // and 8 for DEADBEEF. With an empty reply it ends after "bytes ".
  const Case cases[] = {
      {"\"status\",\"code\":200,\"body\":\"" + page + "\"",
       "Unreadable query result of " + std::to_string(page.size()) + " bytes " + page},
      {"\"empty\"", "Unreadable query result of 0 bytes "},
      {"\"status\",\"code\":200,\"body\":\"DEADBEEF\"", "Unreadable query result of 8 bytes DEADBEEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The count of 2 covers both requests of a case, the task's and the synchronous statement's.
    const std::string faults = ",\"faults\":[{\"match\":\"md_processquery\",\"kind\":" + c.fault + ",\"count\":2}]";
    configureProxy(kToken, faults);
    auto outcome = std::make_shared<Outcome>();
    {
      // The block ends the worker before the synchronous statement starts, so the second fault is
      // left for that statement.
      auto runner = std::make_unique<TaskHttpThread>(mManager.get(), mHttpPool.get(), mQueryUrl, mToken);
      ASSERT_TRUE(runner->startTask(new ProbeTask("SELECT 1", outcome)));
      ASSERT_TRUE(adaptertest::WaitFor([&] { return outcome->gone.load(); }));
    }
    EXPECT_EQ(outcome->code.load(), 3);
    EXPECT_EQ(outcome->message, c.text);
    EXPECT_EQ(outcome->error, c.text);

    // Capturing starts after the task has ended, so the warning found below comes from the
    // synchronous statement.
    qztest::LogCapture log;
    Statement one{"SELECT 1", {}, nullptr};
    EXPECT_FALSE(mManager->executeSynchronousQuery(&one, SetupStatement, ReadStatement));
    EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to execute query : " + c.text));
  }
}

// The solver's and the configuration context's answer is one int4[] cell:
// any other shape is a failure with its error, never an answer that found
// nothing.
TEST_F(SqlOverHttp, AnAnswerOfAnotherShapeIsAnError) {
  ASSERT_TRUE(connectHttp(1));
  kv::client::FilterSolver solver;
  kv::client::implementationfactory::CreateAndAddFilterSolverImplementation(&solver);
  // The adapter's implementation is the first and only one added to this new solver; the cast
  // gives the type TaskSolver is built with.
  auto* adapter = dynamic_cast<kv::kvimpl::FilterSolverImplementationKevrane*>(solver.getImplementations()[0]);
  ASSERT_NE(adapter, nullptr);
  kv::client::ConfContext conf;
  kv::client::implementationfactory::CreateAndAddConfContextImplementation(&conf);
  auto* confAdapter = dynamic_cast<kv::kvimpl::ConfContextImplementationKevrane*>(conf.getImplementations()[0]);
  ASSERT_NE(confAdapter, nullptr);
  using adaptertest::Reply;
  using namespace qz::pg;
  struct Case {
    const char* what;
    std::vector<char> body;
    std::string error;
  };
  // The first body is the valid one: its array holds the single value 0, a count of no ids, which
  // is an answer without error. The others differ in number of rows, type, number of columns or
  // length, and the last has no header at all.
  const Case cases[] = {
      {"the answer", Reply().header(1, {PG_INT4_ARRAY}).i32(0).array(std::vector<std::int32_t>{0}).bytes, ""},
      {"no row", Reply().header(0, {PG_INT4_ARRAY}).bytes, "Unexpected solver result"},
      {"an int4", Reply().header(1, {PG_INT4}).i32(0).i32(3).bytes, "Unexpected solver result"},
      {"two columns", Reply().header(1, {PG_INT4_ARRAY, PG_INT4_ARRAY}).i32(0).i32(0).i32(0).bytes,
       "Unexpected solver result"},
      {"a cut array", Reply().header(1, {PG_INT4_ARRAY}).i32(0).i32(3).i32(1).bytes, "Unexpected solver result"},
      {"no table at all", std::vector<char>{'x'}, "Unexpected solver result"},
  };
  // Read without the runner's context: the converter says it has no table.
  const qztest::LogCapture quiet;
  for (const Case& c : cases) {
    // Stands in for a finished request: the bytes are put in by hand and processResult() turns
    // them into a table, which has to happen before the result is wrapped and read.
    auto http = kv::kvimpl::kvHttpResultAccess::Make();
    http->editRawResult() = c.body;
    http->processResult();
    kv::kvimpl::kvGenericResult result(*http);
    TaskSolver solve("t", adapter, nullptr, true);
    // Called directly on the test's thread without a worker, so the error can be read from the
    // task right afterwards.
    solve.processResult(result);
    EXPECT_EQ(solve.mErrorMessage, c.error) << c.what;
    // Reads the same result object again, so both tasks judge identical bytes. They accept the
    // same shape and differ only in the error text.
    TaskConfContext update("t", confAdapter);
    update.processResult(result);
    EXPECT_EQ(update.mErrorMessage,
              c.error.empty() ? c.error : std::string("Unexpected configuration context result"))
        << c.what;
  }
}

} // namespace
