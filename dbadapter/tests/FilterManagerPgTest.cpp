/*
 * Runs the filter manager and the query objects built on it against a PostgreSQL database whose
 * test schema records the calls it gets, and runs the manager's scheduling alone on runners
 * without threads. In the database tests an object's request becomes a task, a runner executes it,
 * and the result comes back through the main thread's event loop. The waits therefore have to
 * process events; a plain sleep would never see a result. Tests then compare the recorded calls,
 * which carry server-side ids, with what the client objects publish. Those ids are 0 until an
 * object's creation has run, so a test waits for that before it reads one.
 */
#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/TaskFilter.h>
#include <KevraneDBAdapter/TaskInit.h>
#include <KevraneDBAdapter/TaskRunner.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/TaskVisibilityContext.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "FilterManager_Private.h"

#include <TaskCore/ConfContext.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/UseCaseSolver.h>
#include <TaskCore/VisibilityContext.h>

#include "FakeDictionary.h"
#include "DictionaryServices.h"
#include "FakeServices.h"
#include "InstanceIdTableFile.h"
#include "PgTestCluster.h"
#include "QzLogCapture.h"

#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <HttpKit/Url.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace kv::kvimpl {

// Reaches the manager's state: the scheduling tests run it on stand-in
// runners, without threads, so that each step is theirs to order.
struct FilterManagerTestAccess {
  using tPrivate = FilterManager_Private;
  // Gives the live state and not a copy: what a test writes here, such as the connected flag,
  // takes effect on the manager at once.
  static tPrivate& state(FilterManager& manager) { return tPrivate::Of(manager); }
  // Hands over an object's new request as the object itself would. The tests never delete a task
  // after this call.
  static void update(FilterManager& manager, tPrivate::tObject* object, filtermgrprivate::Task* task) {
    tPrivate::ObjectUpdated(manager, object, task);
  }
  static void create(FilterManager& manager, tPrivate::tObject* object) { tPrivate::ObjectCreated(manager, object); }
  static void remove(FilterManager& manager, tPrivate::tObject* object) { tPrivate::ObjectDeleted(manager, object); }
  // Queues a task without going through an object's update; used for creation tasks and for the
  // manager's own init task.
  static void push(FilterManager& manager, filtermgrprivate::Task* task) { tPrivate::PushPending(manager, task); }
};

} // namespace kv::kvimpl

namespace {

using kv::client::Filter;
using kv::kvimpl::FilterImplementationKevrane;
using kv::kvimpl::FilterManager;
using kv::kvimpl::FilterManagerTestAccess;
using namespace kv::kvimpl::filtermgrprivate;

// Polls the condition while processing the calling thread's events, and returns false once the
// time is over. The condition is checked before the clock, so one that already holds succeeds
// without any wait.
bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more pass, to deliver what was posted between the last pass and the moment the condition
  // came true.
  QCoreApplication::processEvents();
  return true;
}

// Adds up the three stages a task can be counted in. Finalizing ones count too, so that a test
// does not read an object whose query is over but whose result is still on its way.
bool Idle(const FilterManager& manager) {
  std::uint64_t queued = 0, running = 0, finalizing = 0;
  manager.getStatistics(queued, running, finalizing);
  return queued + running + finalizing == 0;
}

using Services = adaptertest::DictionaryServices;

// A database of this process holding the stand-in session schema "t", and
// a build whose instance-id table maps the part instances 1, 2, 3 to the
// geometry instances 10, 20, 30.
class AdapterPg : public testing::Test {
protected:
  void SetUp() override {
    mParameters = qzpgtest::Params(qzpgtest::Unique("kv_adapter"));
    // Clears a leftover of the same name. The result is not checked, as there is usually nothing
    // to drop.
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(mParameters));
    mConnection = std::make_unique<qz::pg::qzPostgreConnection>(mParameters);
    // A fatal failure in SetUp skips the test's body but not TearDown, which therefore has to cope
    // with members that were never filled.
    ASSERT_TRUE(mConnection->open());
    std::ifstream schema(QZ_ADAPTER_STANDIN_SCHEMA);
    std::stringstream text;
    text << schema.rdbuf();
    // The whole schema goes to the server as one text; an empty return means it was accepted,
    // otherwise the assertion prints the server's message.
    ASSERT_EQ(run(text.str()), "");

    // mkdtemp() writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/kvadapterXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    ASSERT_EQ(mkdir((mFolder + "/b1").c_str(), 0700), 0);
    // The path has to match the build's folder "b1" given to the DMU info below; without this
    // table connect() fails, as ConnectionFailures shows.
    ASSERT_TRUE(adaptertest::WriteInstanceIdTable(mFolder + "/b1/InstanceIdTable.bin.compressed", 30, {10, 20, 30}));
    mDmuInfo = of::ofDMUInfo(mParameters, of::ofDMUInfo::GDL_Local, "", "", 0, {}, adaptertest::BuildProperties("b1"),
                             "", mFolder, {}, {});
    // The manager is made but not connected, so that each test can choose the number of workers,
    // or connect in a way that fails.
    mManager = std::make_unique<FilterManager>();
  }
  void TearDown() override {
    // The order matters: the manager's runners use the pool, so the manager goes first, and both
    // the pool and this fixture's own connection must be closed before the drop, as PostgreSQL
    // refuses to drop a database that still has sessions.
    mManager.reset();
    mPool.reset();
    mConnection.reset();
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    // rmdir() removes empty folders only, hence the file first, then the build's folder, then its
    // parent.
    std::remove((mFolder + "/b1/InstanceIdTable.bin.compressed").c_str());
    rmdir((mFolder + "/b1").c_str());
    rmdir(mFolder.c_str());
  }

  // Passes no HTTP pool, so tasks go over PostgreSQL. It can be called again on a manager that is
  // already connected, which several tests do.
  bool connect(std::uint8_t workers = 3) {
    return mManager->connectToDb("t", mDmuInfo, mPool.get(), mParameters, nullptr, mUrl, mToken, mGeometricCache,
                                 workers, &mServices);
  }

  // Returns the server's error text, or an empty string on success, so that comparing with ""
  // shows the reason when a statement fails.
  std::string run(const std::string& sql) {
    qz::pg::qzPostgreSynchronousGenericQuery query(*mConnection);
    return query.execSynchronous(sql) ? std::string() : query.getLastErrorMsg();
  }
  // Every recorded call as "function:arguments", in order.
  std::vector<std::string> calls() {
    // Reads over the fixture's own connection, so a call made in a transaction that is still open
    // is not in the list yet.
    qz::pg::qzPostgreSynchronousBinaryQuery query(*mConnection);
    EXPECT_TRUE(query.execSynchronous("SELECT fn || ':' || args FROM \"UserData_t\".calls ORDER BY n"));
    std::vector<std::string> rows;
    for (int row = 0; row < query.getResult().getRowCount(); ++row)
      rows.push_back(query.getResult().getValueAsText(row, 0));
    return rows;
  }
  // Compares whole entries, not prefixes, and reads the table anew each time.
  bool called(const std::string& entry) {
    const auto all = calls();
    return std::find(all.begin(), all.end(), entry) != all.end();
  }

  qz::pg::qzPostgreConnectionParameters mParameters;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
  std::unique_ptr<qz::pg::qzPostgreConnectionPool> mPool = std::make_unique<qz::pg::qzPostgreConnectionPool>("adapter");
  std::string mFolder;
  of::ofDMUInfo mDmuInfo;
  of::ofGeometricDbCache mGeometricCache;
  qz::Url mUrl;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  Services mServices;
  // Declared after the pool, the cache, the token and the services it is connected with, so that
  // it is destroyed before them even without TearDown.
  std::unique_ptr<FilterManager> mManager;
};

// Asking for 0 workers still gives one runner, since without any no task could run. Connecting
// three times in a row leaves 1, 1 and then 3 runners: a new connection replaces the old ones and
// does not add to them.
TEST_F(AdapterPg, ConnectsWithTheRunnersAndCreatesTheAllInstancesFilter) {
  for (auto [workers, runners] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{3, 3}}) {
    ASSERT_TRUE(connect(std::uint8_t(workers)));
    EXPECT_EQ(FilterManagerTestAccess::state(*mManager).taskRunners.size(), std::size_t(runners)) << workers;
  }
  const Filter& all = *FilterManagerTestAccess::state(*mManager).allPartInstancesFilter;
  const auto* implementation = dynamic_cast<FilterImplementationKevrane*>(all.getImplementations().at(0));
  // Being idle is not enough here: the id shows that the creation really ran and its answer was
  // taken in.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && implementation->getServerSideId() != 0; }));
  const std::string id = std::to_string(implementation->getServerSideId());
  EXPECT_TRUE(called("filters_createfilter:filters_allpartinstances>" + id));
  // The filter for all part instances has no content, so the field between the id and the
  // inversion flag is empty.
  EXPECT_TRUE(called("filters_update:" + id + "||false"));
  qz::qzVariant::qzVariantMapImpl statistics;
  mManager->getUsageStatistics(statistics);
  ASSERT_TRUE(statistics.contains("TT_ManagerInit"));
  // The total is 1 although the loop above connected three times.
  EXPECT_EQ(statistics["TT_ManagerInit"].getMap().getValue("total", {}).toInteger(), 1);
  ASSERT_TRUE(statistics.contains("TT_FilterInit"));
  ASSERT_TRUE(statistics.contains("TT_FilterUpdate"));
  std::vector<std::string> keys;
  statistics["TT_FilterUpdate"].getMap().getKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"canceled", "duration_avg", "duration_max", "receivedbytes_avg",
                                            "receivedbytes_max", "sendbytes_avg", "sendbytes_max", "total"}));
  EXPECT_EQ(statistics["TT_FilterUpdate"].getMap().getValue("duration_avg", {}).getType(), qz::qzVariant::REAL);
}

TEST_F(AdapterPg, FiltersReachTheirServerSideObjects) {
  ASSERT_TRUE(connect());
  Filter list(Filter::FilterId(QByteArray("l")), Filter::FilterType{Filter::PartInstancesListFilter, Filter::GenericSet});
  // The ids are deliberately unsorted and 5 is there twice, so the content sent cannot be a plain
  // copy of the list.
  list.setFilterData(QVariantList{7, 3, 4, 5, 9, 5}, "b1");
  list.setInverted(true);
  kv::client::implementationfactory::CreateAndAddFilterImplementation(&list);
  ASSERT_EQ(list.getImplementations().size(), 1u);
  list.updateFilter();
  // Both conditions are needed: Idle() speaks for the manager's queues, isAsyncDocumentReady() for
  // the filter having taken its result.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && list.isAsyncDocumentReady(); }));
  EXPECT_TRUE(list.getLastError().isEmpty());
  const auto* implementation = dynamic_cast<FilterImplementationKevrane*>(list.getImplementations()[0]);
  ASSERT_NE(implementation, nullptr);
  const std::string id = std::to_string(implementation->getServerSideId());
  EXPECT_TRUE(called("filters_createfilter:filters_partinstanceidmixarray>" + id));
  // The content is compared byte for byte, as the hex text the call was recorded with. The closing
  // "true" comes from setInverted().
  EXPECT_TRUE(called("filters_update:" + id + "|0500000003000080050000000700000009000000|true"));
  EXPECT_EQ(implementation->getImplementationDebugString(), "ServerId " + id);

  // The server's error text reaches the filter; an implementation without
  // owner hears it through its result.
  FilterImplementationKevrane bare(nullptr, Filter::FilterType{Filter::LiteralFilter, Filter::GenericSet});
  // This implementation is made without a filter, yet it is created on the server like the others;
  // its id is needed before an update can name it.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && bare.getServerSideId() != 0; }));
  qztest::LogCapture log;
  // The content spells "bad", on which the test schema raises the error expected below.
  mManager->onFilterUpdate(&bare, {{'b', 'a', 'd'}}, false);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  QString error;
  bare.getAndClearFilterResult(error);
  EXPECT_EQ(error, "bad content");
  EXPECT_EQ(log.count("Filter error bad content"), 1);
  // Reading the result also clears it: the second read finds no error.
  bare.getAndClearFilterResult(error);
  EXPECT_TRUE(error.isEmpty());

  // A build error never reaches the server.
  Filter box(Filter::FilterId(QByteArray("b")), Filter::FilterType{Filter::BoxFilter, Filter::GenericSet});
  // Three numbers do not make a box. The filter gets its error on the client, and nothing but its
  // creation is recorded.
  box.setFilterData(QVariantList{1, 2, 3}, "b1");
  kv::client::implementationfactory::CreateAndAddFilterImplementation(&box);
  // Taken before events are processed again, with the box's creation still to be recorded; hence
  // the one more call expected at the end.
  const std::size_t before = calls().size();
  box.updateFilter();
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && box.isAsyncDocumentReady(); }));
  EXPECT_EQ(box.getLastError(), "Invalid box filter");
  EXPECT_EQ(calls().size(), before + 1); // its creation only
}

// The context is asked for its update at once, with no wait for its creation, so this also checks
// that the two tasks keep their order.
TEST_F(AdapterPg, ConfigurationContextsSendTheirConfigurations) {
  ASSERT_TRUE(connect());
  kv::client::ConfContext context;
  kv::client::implementationfactory::CreateAndAddConfContextImplementation(&context);
  // Asked before its creation ran: the update waits for the creation and
  // sends the new id.
  context.setActiveConfs({"A"});
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && context.isAsyncDocumentReady(); }));
  const auto* implementation =
      dynamic_cast<kv::kvimpl::ConfContextImplementationKevrane*>(context.getImplementations()[0]);
  const std::string id = std::to_string(implementation->getServerSideId());
  // An id of 0 here would mean that the update went out before the creation had answered.
  EXPECT_NE(id, "0");
  EXPECT_TRUE(called("conf_contextupdate:" + id + "|A"));
  // The geometry instances 10 and 20 are those of the part instances 1 and 2 in the fixture's
  // table.
  EXPECT_EQ(context.getVisibleGiids().getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 20}));

  // A result that is not an int4 array gives no ids and no error.
  context.setActiveConfs({"text"});
  // The earlier ids 10 and 20 must be gone after this wait: an answer that can't be read empties
  // the list and does not leave the old one standing.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && context.isAsyncDocumentReady(); }));
  EXPECT_TRUE(context.getVisibleGiids().getList(kv::BuildSource).empty());
  EXPECT_TRUE(context.getLastError().isEmpty());
}

TEST_F(AdapterPg, ReconnectingKeepsServerIds) {
  ASSERT_TRUE(connect());
  FilterImplementationKevrane kept(nullptr, Filter::FilterType{Filter::RangeFilter, Filter::GenericSet});
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && kept.getServerSideId() != 0; }));
  const std::uint64_t id = kept.getServerSideId();
  // The second connection goes to the same database, where the object still exists under its id,
  // so creating it again would leave a duplicate behind.
  ASSERT_TRUE(connect());
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  EXPECT_EQ(kept.getServerSideId(), id);
  int creations = 0;
  // Searching backwards from position 0 can match at the start only, so this is a test for a
  // prefix.
  for (const std::string& call : calls())
    if (call.rfind("filters_createfilter:filters_range>", 0) == 0) ++creations;
  EXPECT_EQ(creations, 1);
}

// A failed connection has to leave a manager that refuses work, not one that queues it for runners
// that don't exist.
TEST_F(AdapterPg, ConnectionFailures) {
  qztest::LogCapture log;
  // No pool: no PostgreSQL, and nothing else to run tasks on.
  EXPECT_FALSE(mManager->connectToDb("t", mDmuInfo, nullptr, mParameters, nullptr, mUrl, mToken, mGeometricCache, 3,
                                     &mServices));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "no HTTP pool to reach it"));
  EXPECT_TRUE(FilterManagerTestAccess::state(*mManager).taskRunners.empty());
  // The callbacks are null: with no runner the call returns false before it would use them.
  EXPECT_FALSE(mManager->executeSynchronousQuery(nullptr, nullptr, nullptr));
  // No instance-id table.
  std::remove((mFolder + "/b1/InstanceIdTable.bin.compressed").c_str());
  // The pool is in order this time; the missing table alone makes the connection fail.
  EXPECT_FALSE(connect());
}

TEST_F(AdapterPg, ManyFiltersOnThreeRunners) {
  // Requests that replace each other while three runners take, finish and
  // dispatch tasks: each filter ends with its last content and nothing is
  // left behind.
  ASSERT_TRUE(connect(3));
  std::vector<std::unique_ptr<Filter>> filters;
  // 24 filters on three runners, so most requests have to wait and can be replaced while they do.
  for (int i = 0; i < 24; ++i) {
    filters.push_back(std::make_unique<Filter>(Filter::FilterId(QByteArray::number(i)),
                                               Filter::FilterType{Filter::PartInstancesListFilter, Filter::GenericSet}));
    kv::client::implementationfactory::CreateAndAddFilterImplementation(filters.back().get());
  }
  for (int round = 1; round <= 5; ++round) {
    for (auto& filter : filters) {
      filter->setFilterData(QVariantList{round, round + 1}, "b1");
      filter->updateFilter();
    }
    // Lets some tasks start between the rounds, so that later rounds meet running tasks as well as
    // waiting ones.
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(WaitFor([&] {
    return Idle(*mManager) &&
           std::all_of(filters.begin(), filters.end(), [](const auto& f) { return f->isAsyncDocumentReady(); });
  }));
  for (auto& filter : filters) {
    const auto* implementation = dynamic_cast<FilterImplementationKevrane*>(filter->getImplementations()[0]);
    // Round 5 sets the ids 5 and 6, and that content must have reached the server for each filter.
    // Earlier rounds are not counted, since it depends on timing which of them were sent before
    // being replaced.
    EXPECT_TRUE(called("filters_update:" + std::to_string(implementation->getServerSideId()) +
                       "|020000000500008006000000|false"));
  }
  // The manager lives on after the filters, so their implementations have to take themselves off
  // its books as they are destroyed.
  filters.clear(); // destroyed with their tasks done; the manager forgets them
  EXPECT_TRUE(Idle(*mManager));
}

// --- runners -----------------------------------------------------------------

// A task of its own statement, recording how it ended.
class ProbeTask : public Task {
public:
  // Belongs to no object: the last argument of the base is null. The outcome goes to an int of the
  // caller, which must outlive the query.
  explicit ProbeTask(std::string sql, std::atomic<int>* code) : Task(TT_FilterUpdate, false, "t", nullptr),
                                                                 mSql(std::move(sql)), mCode(code) {}
  // Marks that a runner has taken the task up, just before the statement is set. The test's thread
  // polls this flag, which is why it is atomic.
  bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool&) override {
    mSetUp = true;
    return query.setStatement(mSql, {}, false);
  }
  // Stores the end code and ignores the error text and the byte counts. A test starts its int at
  // -1 to tell "not finished yet" from a code.
  void onQueryFinished(std::int32_t code, const std::string&, std::int64_t, std::int64_t) override { *mCode = code; }

  std::atomic<bool> mSetUp{false};

private:
  std::string mSql;
  std::atomic<int>* mCode;
};

TEST_F(AdapterPg, RunnerCancelsAndStops) {
  ASSERT_TRUE(connect(1));
  // Lets the tasks queued by connecting finish first, so that the single runner is free.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));

  // Cancelled during pg_sleep: code 4, no error, no result.
  FilterImplementationKevrane sleeper(nullptr, Filter::FilterType{Filter::LiteralFilter, Filter::GenericSet});
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && sleeper.getServerSideId() != 0; }));
  // The content spells "sleep", which keeps the server busy long enough to cancel the update while
  // it runs.
  mManager->onFilterUpdate(&sleeper, {{'s', 'l', 'e', 'e', 'p'}}, false);
  // The call is recorded inside the sleeping transaction: the server's
  // activity shows it.
  ASSERT_TRUE(WaitFor([&] {
    // Turns a count into success or failure: while no session matches, 1/0 is an error and run()
    // returns its text; from one match on the statement succeeds. The query's own session is left
    // out, as its text contains the pattern too.
    return run("SELECT 1/(count(*)::int) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query LIKE "
               "'%filters_update%' AND pid <> pg_backend_pid()") == "";
  }));
  mManager->onFilterCanceled(&sleeper);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  qz::qzVariant::qzVariantMapImpl statistics;
  mManager->getUsageStatistics(statistics);
  // A cancelled update is counted as such in the statistics, while the filter hears of no error.
  EXPECT_EQ(statistics["TT_FilterUpdate"].getMap().getValue("canceled", {}).toInteger(), 1);
  QString error;
  sleeper.getAndClearFilterResult(error);
  EXPECT_TRUE(error.isEmpty());

  // Destroyed during a query: the task hears 6 before the destructor ends.
  std::atomic<int> code{-1};
  // A runner apart from the manager's own, so that the test can destroy it during a query.
  auto runner = std::make_unique<kv::kvimpl::TaskRunner>(mManager.get(), *mPool, mParameters);
  auto* task = new ProbeTask("SELECT pg_sleep(30)", &code);
  ASSERT_TRUE(runner->startTask(task));
  // A runner holds one task at a time. It refuses a second start by returning false and does not
  // queue it.
  EXPECT_FALSE(runner->startTask(task)); // busy
  // Waits until the task has been set up, so that the destructor meets a task in progress and not
  // one that was never taken up.
  ASSERT_TRUE(WaitFor([&] { return task->mSetUp.load(); }));
  runner.reset();
  // Read without waiting: the destructor may return only after the task has been told.
  EXPECT_EQ(code.load(), 6);
}

// The session is ended from the server's side during a query. The task has to hear of it, and the
// runner has to let go of the task afterwards.
TEST_F(AdapterPg, RunnerReportsALostConnection) {
  ASSERT_TRUE(connect(1));
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  qztest::LogCapture log;
  std::atomic<int> code{-1};
  kv::kvimpl::TaskRunner runner(mManager.get(), *mPool, mParameters);
  // The SQL comment at the end marks the statement, so that its session can be found in
  // pg_stat_activity.
  auto* task = new ProbeTask("SELECT pg_sleep(30) /*lost*/", &code);
  ASSERT_TRUE(runner.startTask(task));
  ASSERT_TRUE(WaitFor([&] {
    // The same division as in the test above: it fails until a session with the marked statement
    // shows up.
    return run("SELECT 1/(count(*)::int) FROM pg_stat_activity WHERE query LIKE '%/*lost*/' AND pid <> "
               "pg_backend_pid()") == "";
  }));
  // Sent over the fixture's own connection, which the pid condition keeps from ending itself.
  ASSERT_EQ(run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%/*lost*/' AND pid <> "
                "pg_backend_pid()"),
            "");
  ASSERT_TRUE(WaitFor([&] { return code.load() != -1; }));
  // Two codes are accepted, as the loss can be noticed in more than one way.
  EXPECT_TRUE(code.load() == 7 || code.load() == 3) << code.load();
  // Waited for separately, since the runner may still hold the task for a moment after reporting
  // the code.
  ASSERT_TRUE(WaitFor([&] { return runner.getCurrentTask() == nullptr; }));
}

TEST_F(AdapterPg, SynchronousQueries) {
  ASSERT_TRUE(connect(1));
  qztest::LogCapture log;
  // The callbacks capture nothing: what they need, and what they find, passes through the context
  // pointer.
  struct Context {
    std::string sql;
    bool setupOk = true;
    std::int64_t value = 0;
  };
  // Returning false refuses the query before it is sent; setupOk lets a test force that.
  auto setup = [](void* context, qz::pg::qzPostgreBinaryQueryInterface& query) {
    auto* c = static_cast<Context*>(context);
    return c->setupOk && query.setStatement(c->sql, {}, false);
  };
  // Its return value is part of the outcome: one row is expected, and any other number makes the
  // whole call fail.
  auto process = [](void* context, kv::kvimpl::kvGenericResult& result) {
    static_cast<Context*>(context)->value = result.getValueAsInt64(0, 0);
    return result.getRowCount() == 1;
  };
  // The cast makes the result an int8 column, matching the 64-bit read: 41 + 1 gives 42.
  Context good{"SELECT 41::int8 + 1"};
  EXPECT_TRUE(mManager->executeSynchronousQuery(&good, setup, process));
  EXPECT_EQ(good.value, 42);
  // Setup returns false before any statement is set, so the failure is logged as one of setup and
  // not of execution.
  Context refused{"SELECT 1", false};
  EXPECT_FALSE(mManager->executeSynchronousQuery(&refused, setup, process));
  EXPECT_EQ(log.count("Fail to setup query "), 1);
  // The statement is well formed but the server rejects it. Its message has to reach the log,
  // which the column's name proves.
  Context broken{"SELECT no_such_column"};
  EXPECT_FALSE(mManager->executeSynchronousQuery(&broken, setup, process));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to execute query "));
  EXPECT_TRUE(log.has(qz::WARNING, "", "no_such_column"));
}

// --- scheduling, on stand-in runners -------------------------------------------

// Holds the tasks it is given until the test finishes them.
class HeldRunner : public kv::kvimpl::TaskRunnerInterface {
public:
  using TaskRunnerInterface::TaskRunnerInterface;
  // Takes the task only when it holds none. On failure the exchange writes the current task into
  // its first argument, hence a fresh null on each call.
  bool startTask(Task* task) override {
    Task* idle = nullptr;
    if (!mCurrentTask.compare_exchange_strong(idle, task)) return false;
    mStarted.push_back(task->mSequenceNumber);
    return true;
  }
  bool executeSynchronousQuery(void*, FilterManager::tSetupFunction, FilterManager::tProcessFunction) override {
    return false;
  }
  // Ends the held task with code 0, no error text and no bytes, as after a successful query. To be
  // called only while a task is held.
  void finish() { finishTask(0, {}, 0, 0); }
  std::vector<std::int32_t> mStarted;
};

// An object whose requests depend on the objects it names.
class Node : public FilterManager::ReferencedObjectInterface {
public:
  // Adds the named nodes and, through the helper, the nodes those refer to in turn, so the manager
  // gets the whole closure from one call.
  void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const override {
    for (const Node* node : mRefs) kv::kvimpl::addReferencedObjectRecursive(out, node, live);
  }
  std::vector<const Node*> mRefs;
};

// An update (or, given the type, a creation) that records its finalization.
class Update : public Task {
public:
  Update(Node* node, std::vector<int>* finalized, int tag, std::int32_t hash = 0,
         std::int32_t type = TT_FilterUpdate)
      : Task(type, false, "t", node), mFinalized(finalized), mTag(tag) {
    // Set here because the base constructor takes no hash. Tasks with the same hash are not run at
    // the same time, as IdenticalContentNeverRunsTwiceAtOnce checks.
    mContentHash = hash;
  }
  // Records the tag, so the list tells which tasks reached their object and in what order. A task
  // that was cancelled, replaced or orphaned leaves no tag.
  void mainThreadFinalize() override { mFinalized->push_back(mTag); }

private:
  std::vector<int>* mFinalized;
  int mTag;
};

class Scheduling : public testing::Test {
protected:
  // Does by hand what connecting would do: adds two runners and sets the connected flag, without
  // which nothing is dispatched. The nodes are registered next, as updates are for objects the
  // manager knows.
  void SetUp() override {
    auto& state = FilterManagerTestAccess::state(mManager);
    for (int i = 0; i < 2; ++i) {
      mRunners[i] = new HeldRunner(&mManager);
      state.taskRunners.push_back(mRunners[i]);
    }
    state.connected = true;
    for (Node& node : mNodes) FilterManagerTestAccess::create(mManager, &node);
  }
  void TearDown() override {
    // The nodes are destroyed before the manager, being declared after it, so it has to forget
    // them first.
    for (Node& node : mNodes) FilterManagerTestAccess::remove(mManager, &node);
  }
  // Places one request and lets the manager process it, so that on return the task has started if
  // a runner could take it. The tests read the returned pointer only while a runner still holds
  // the task.
  Update* update(int node, int tag, std::int32_t hash = 0) {
    auto* task = new Update(&mNodes[node], &mFinalized, tag, hash);
    FilterManagerTestAccess::update(mManager, &mNodes[node], task);
    QCoreApplication::processEvents();
    return task;
  }
  void settle() {
    // Several passes, since handling one event may post the next, as when a finished task is
    // finalized and another is started.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // 20,000 registered objects, each with an update (after a creation task
  // when asked) placed in one GUI step; dispatch stays off.
  std::vector<std::unique_ptr<Node>> queueWide(bool withCreation) {
    // Held by pointer, so that a node's address, which the manager keeps, stays the same when the
    // vector is returned.
    std::vector<std::unique_ptr<Node>> nodes(20000);
    // With the flag off the tasks pile up in the queues. The caller switches it on again when it
    // wants them to run, and must remove the nodes from the manager before the vector ends.
    FilterManagerTestAccess::state(mManager).connected = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i] = std::make_unique<Node>();
      FilterManagerTestAccess::create(mManager, nodes[i].get());
      if (withCreation)
        FilterManagerTestAccess::push(mManager, new Update(nodes[i].get(), &mFinalized, -int(i), 0, TT_FilterInit));
      // The tag is the node's index, so the finalization order can be compared with the order of
      // creation.
      FilterManagerTestAccess::update(mManager, nodes[i].get(), new Update(nodes[i].get(), &mFinalized, int(i)));
    }
    // One pass for all requests together, as they are placed before the event loop runs again.
    QCoreApplication::processEvents();
    return nodes;
  }

  FilterManager mManager;
  HeldRunner* mRunners[2];
  Node mNodes[3];
  std::vector<int> mFinalized;
};

// Three updates of one object: the first runs and is cancelled, the second is replaced while it
// waits, and the third is the one finalized. The second runner stays unused, as updates of the
// same object don't overlap.
TEST_F(Scheduling, NewerUpdatesReplacePendingAndCancelRunningOnes) {
  Update* first = update(0, 1);
  ASSERT_EQ(mRunners[0]->getCurrentTask(), first);
  update(0, 2); // cancels the running first, waits behind it
  EXPECT_TRUE(first->isCanceled());
  update(0, 3); // replaces the pending second
  mRunners[0]->finish();
  settle();
  // The finished runner must have taken the third task by now; without this check the next
  // finish() would have nothing to end.
  ASSERT_NE(mRunners[0]->getCurrentTask(), nullptr);
  mRunners[0]->finish();
  settle();
  EXPECT_EQ(mFinalized, std::vector<int>{3});
  EXPECT_TRUE(Idle(mManager));
}

// Two different objects ask for content with the same hash, 77. The second waits although the
// other runner is free, then runs and is finalized for its own object, so neither request is lost.
TEST_F(Scheduling, IdenticalContentNeverRunsTwiceAtOnce) {
  update(0, 1, 77);
  update(1, 2, 77);
  EXPECT_NE(mRunners[0]->getCurrentTask(), nullptr);
  EXPECT_EQ(mRunners[1]->getCurrentTask(), nullptr);
  mRunners[0]->finish();
  settle();
  EXPECT_NE(mRunners[0]->getCurrentTask(), nullptr);
  mRunners[0]->finish();
  settle();
  EXPECT_EQ(mFinalized, (std::vector<int>{1, 2}));
}

TEST_F(Scheduling, ATaskOfADeletedObjectIsNeverFinalized) {
  update(0, 1);
  // The object goes while its task is still on the runner. The task can't be taken back, so its
  // result must be dropped at the end, or finalizing would touch an object that is gone.
  FilterManagerTestAccess::remove(mManager, &mNodes[0]);
  mRunners[0]->finish();
  settle();
  EXPECT_TRUE(mFinalized.empty());
  EXPECT_TRUE(Idle(mManager));
  // Registered again because TearDown removes all three nodes.
  FilterManagerTestAccess::create(mManager, &mNodes[0]);
}

TEST_F(Scheduling, DependenciesRunFirst) {
  // 0 and 1 reference each other: the one placed second goes before the
  // first, which waits for it.
  mNodes[0].mRefs = {&mNodes[1]};
  // Closes the loop. A rule that simply waited for all references would leave both tasks waiting
  // for each other for good.
  mNodes[1].mRefs = {&mNodes[0]};
  auto& state = FilterManagerTestAccess::state(mManager);
  {
    // Both placed in one pass, as requests of one GUI step are.
    state.connected = false;
    // With dispatch on, this call alone would start the first task before the second was placed,
    // and there would be no order to decide.
    update(0, 1);
    update(1, 2);
    state.connected = true;
  }
  // Called by hand, as setting the flag directly does not itself start a dispatch.
  mManager.dispatchTasks();
  ASSERT_NE(mRunners[0]->getCurrentTask(), nullptr);
  EXPECT_EQ(mRunners[1]->getCurrentTask(), nullptr); // the other depends on it
  mRunners[0]->finish();
  settle();
  mRunners[0]->finish();
  settle();
  // The second runs first and the first follows: tags 2, then 1.
  EXPECT_EQ(mFinalized, (std::vector<int>{2, 1}));
}

TEST_F(Scheduling, ADeepChainOfReferencesIsFollowedToItsEnd) {
  // Deep: each object references the next, 100,000 down; the closure of
  // references must not take a stack frame per link.
  std::vector<Node> chain(100000);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].mRefs = {&chain[i + 1]};
  FilterManager::ReferencedObjectInterface::tLiveSet live;
  for (const Node& node : chain) live.insert(&node);
  FilterManager::ReferencedObjectInterface::tReferencedObjectCstVector out;
  chain.front().appendReferencedObjects(out, live);
  // The start is not part of its own closure: 100,000 nodes give 99,999 references.
  EXPECT_EQ(out.size(), chain.size() - 1);
  EXPECT_FALSE(out.count(&chain.front()));
  // A loop back to the start ends there.
  chain.back().mRefs = {&chain.front()};
  out.clear();
  // Begins at the second node and adds that one too. The walk runs to the end, back to the first
  // node and stops at the second, which is already in: 100,000 in all.
  kv::kvimpl::addReferencedObjectRecursive(out, &chain[1], live);
  EXPECT_EQ(out.size(), chain.size());
}

// The task is counted in the statistics but given to no runner. After settling, the first runner
// has neither a current task nor a record of having started one.
TEST_F(Scheduling, TheManagerInitTaskNeverRuns) {
  FilterManagerTestAccess::push(mManager, new TaskInit(TT_ManagerInit, "t", nullptr));
  settle();
  EXPECT_EQ(mRunners[0]->getCurrentTask(), nullptr);
  EXPECT_TRUE(mRunners[0]->mStarted.empty());
  qz::qzVariant::qzVariantMapImpl statistics;
  mManager.getUsageStatistics(statistics);
  EXPECT_EQ(statistics["TT_ManagerInit"].getMap().getValue("total", {}).toInteger(), 1);
}

TEST_F(Scheduling, ThousandsOfRequestsAtOnceAllRunInOrder) {
  // Wide rather than big: 20,000 objects each with a request placed in one
  // GUI step, then run through two runners.
  auto& state = FilterManagerTestAccess::state(mManager);
  const auto nodes = queueWide(false);
  state.connected = true;
  mManager.dispatchTasks();
  // No events are processed in this loop, so finish() itself has to give the runner its next task.
  // The loop ends when a whole pass finds both runners without one.
  for (bool busy = true; busy;) {
    busy = false;
    for (HeldRunner* runner : mRunners)
      if (runner->getCurrentTask()) {
        runner->finish();
        busy = true;
      }
  }
  settle();
  ASSERT_EQ(mFinalized.size(), nodes.size());
  // Tags are node indexes, so sorted tags mean that the requests ran in the order they were
  // placed.
  EXPECT_TRUE(std::is_sorted(mFinalized.begin(), mFinalized.end()));
  EXPECT_TRUE(Idle(mManager));
  for (auto& node : nodes) FilterManagerTestAccess::remove(mManager, node.get());
}

TEST_F(Scheduling, ThousandsOfObjectsDeletedAtOnceTakeTheirTasksAlong) {
  // Wide: a creation and an update queued for each of 20,000 objects in one
  // GUI step, as a document's filters are, then every object deleted in
  // creation order. Both steps were quadratic (placing the updates 1.1 s,
  // deleting the objects 0.9 s; now 38 ms in all).
  auto& state = FilterManagerTestAccess::state(mManager);
  const auto nodes = queueWide(true);
  // A newer update replaces the older one and leaves the creation queued.
  FilterManagerTestAccess::update(mManager, nodes[5].get(), new Update(nodes[5].get(), &mFinalized, 100005));
  QCoreApplication::processEvents();
  std::uint64_t queued = 0, running = 0, finalizing = 0;
  mManager.getStatistics(queued, running, finalizing);
  EXPECT_EQ(queued, 2 * nodes.size());

  for (auto& node : nodes) FilterManagerTestAccess::remove(mManager, node.get());
  // The queues and the index by object are checked separately: an entry left in any of them would
  // point to a task or an object that no longer exists.
  EXPECT_TRUE(state.pendingTasks.empty());
  EXPECT_TRUE(state.incomingTasks.empty());
  EXPECT_TRUE(state.queuedTasksOfObject.empty());
  state.connected = true;
  // Dispatching now must find nothing, which shows that no task outlived its object's removal.
  mManager.dispatchTasks();
  settle();
  EXPECT_TRUE(mFinalized.empty());
  EXPECT_TRUE(Idle(mManager));
}


// --- solvers, visibility contexts and use cases ------------------------------

// The adapter implementation of a query object, as its referenced object.
template <class T, class O> T* AdapterOf(const O& object) {
  // Looks at the first implementation only, and gives null when there is none or when it is of
  // another type.
  return object.getImplementations().empty() ? nullptr : dynamic_cast<T*>(object.getImplementations()[0]);
}

// A missing object gives "none", so that the comparison fails with a readable text and no null is
// dereferenced.
std::string ServerId(const FilterManager::ReferencedObjectInterface* object) {
  return object ? std::to_string(object->getServerSideId()) : "none";
}

// A list filter of the given part instances.
Filter* ListFilter(const char* id, QVariantList ids, Filter::FilterOperator op) {
  auto* filter = new Filter(Filter::FilterId(QByteArray(id)),
                            Filter::FilterType{Filter::PartInstancesListFilter, Filter::GenericSet});
  filter->setFilterData(ids, "b1");
  filter->setFilterOperator(op);
  return filter;
}

class SolverPg : public AdapterPg {
protected:
  void SetUp() override {
    AdapterPg::SetUp();
    ASSERT_TRUE(connect());
    // Geometry instances 10, 20, 30 have 100, 200, 300 triangles.
    auto& triangles = FilterManagerTestAccess::state(*mManager).trianglesPerGeomId;
    // Indexed by geometry instance id, so 31 entries are needed for the highest id, 30.
    triangles.assign(31, 0);
    triangles[10] = 100;
    triangles[20] = 200;
    triangles[30] = 300;
  }
  // A solver whose root is "all instances, excluding `excluded`".
  std::unique_ptr<kv::client::FilterSolver> newSolver(QVariantList excluded) {
    auto solver = std::make_unique<kv::client::FilterSolver>();
    kv::client::implementationfactory::CreateAndAddFilterSolverImplementation(solver.get());
    auto* root = new kv::client::FilterSet(Filter::FilterId(QByteArray("root")), Filter::GenericSet);
    root->insertFilters(-1, new Filter(Filter::FilterId(QByteArray("all")),
                                       Filter::FilterType{Filter::AllPartInstancesFilter, Filter::GenericSet}),
                        false);
    root->insertFilters(-1, ListFilter("list", excluded, Filter::Exclusion), false);
    // Called once on the root, after the children were inserted, and it gives the children their
    // implementations too. A child added later needs another call, as
    // ATreeThatCannotBeSolvedReachesNoQuery makes.
    kv::client::implementationfactory::CreateAndAddFilterImplementation(root);
    solver->setRootFiler(root);
    return solver;
  }
  // The server ids of the root's direct children, in tree order and joined by commas, as the
  // recorded solve call lists them.
  std::string filterIds(const kv::client::FilterSolver& solver) {
    std::string out;
    for (const Filter* filter : solver.getRootFilter()->getFilters())
      out += (out.empty() ? "" : ",") + ServerId(AdapterOf<FilterImplementationKevrane>(*filter));
    return out;
  }
  int count(const std::string& prefix) {
    int n = 0;
    // Adds 1 for each recorded call that begins with the prefix.
    for (const std::string& call : calls()) n += call.rfind(prefix, 0) == 0;
    return n;
  }
};

// All instances {1, 2, 3} without 2 leave {1, 3}: the geometry instances 10 and 30, with 100 + 300
// = 400 triangles.
TEST_F(SolverPg, ATreeIsSolvedInOneStatementAndPublishedWithItsTriangles) {
  kv::client::ConfContext conf;
  kv::client::implementationfactory::CreateAndAddConfContextImplementation(&conf);
  auto solver = newSolver({2});
  solver->setVisualContext(&conf, nullptr);
  // The argument asks for the part instances as well; the second solve passes false and gets none.
  solver->updateSolver(true);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && solver->isAsyncDocumentReady(); }));
  EXPECT_TRUE(solver->getLastError().isEmpty()) << solver->getLastError().toStdString();
  EXPECT_EQ(solver->getResultsAsGIIDs().getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 30}));
  EXPECT_EQ(solver->getResultsAsPIIDs().getList(kv::BuildSource), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(solver->getResultsPIIDsCount(), 2u);
  EXPECT_EQ(solver->getResultsTrianglesCount(), 400u);
  const auto* adapter = AdapterOf<kv::kvimpl::FilterSolverImplementationKevrane>(*solver);
  const std::string confId = ServerId(AdapterOf<kv::kvimpl::ConfContextImplementationKevrane>(conf));
  EXPECT_EQ(count("filters_createsolver:>" + ServerId(adapter)), 1);
  EXPECT_EQ(count("filters_solve:"), 1);
  // The last two fields are the configuration context's id and the visibility context's, 0 when
  // there is none.
  EXPECT_TRUE(called("filters_solve:" + ServerId(adapter) + "|" + filterIds(*solver) + "|1,3|" + confId + "|0"));

  // Under a visibility context, only the context's id is sent; without the
  // part instances asked for, none are published.
  kv::client::VisibilityContext visibility;
  kv::client::implementationfactory::CreateAndAddVisibilityContextImplementation(&visibility);
  visibility.setConfContext(&conf);
  // Both contexts are given to the solver, but the call recorded below carries 0 for the
  // configuration.
  solver->setVisualContext(&conf, &visibility);
  solver->updateSolver(false);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && solver->isAsyncDocumentReady(); }));
  const std::string visibilityId = ServerId(AdapterOf<kv::kvimpl::VisibilityContextImplementationKevrane>(visibility));
  EXPECT_TRUE(called("filters_solve:" + ServerId(adapter) + "|" + filterIds(*solver) + "|1,3|0|" + visibilityId));
  EXPECT_EQ(solver->getResultsAsGIIDs().getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 30}));
  EXPECT_TRUE(solver->getResultsAsPIIDs().getList(kv::BuildSource).empty());

  // The client solver took the result: a second taking finds it emptied.
  kv::tGIIDVector geometry;
  kv::tPIIDVector parts;
  // Set to values other than the expected ones, so that the zeros and the empty error below must
  // have been written by the call.
  std::uint32_t partCount = 7;
  std::uint64_t triangles = 7;
  QString error("x");
  const_cast<kv::kvimpl::FilterSolverImplementationKevrane*>(adapter)->getAndClearSolverResult(
      geometry, parts, partCount, triangles, error);
  EXPECT_TRUE(geometry.getList(kv::BuildSource).empty());
  EXPECT_TRUE(parts.getList(kv::BuildSource).empty());
  EXPECT_EQ(partCount, 0u);
  EXPECT_EQ(triangles, 0u);
  EXPECT_TRUE(error.isEmpty());
}

TEST_F(SolverPg, AnAnswerNamingMoreIdsThanTheBuildHasKeepsNoPartInstances) {
  // The build has part instances 1 to 3; an answer of five ids cannot be
  // a list of them, and is not allocated.
  kv::client::ConfContext conf;
  kv::client::implementationfactory::CreateAndAddConfContextImplementation(&conf);
  auto solver = std::make_unique<kv::client::FilterSolver>();
  kv::client::implementationfactory::CreateAndAddFilterSolverImplementation(solver.get());
  auto* root = new kv::client::FilterSet(Filter::FilterId(QByteArray("root")), Filter::GenericSet);
  root->insertFilters(-1, ListFilter("list", {1, 2, 3, 4, 5}, Filter::Union), false);
  kv::client::implementationfactory::CreateAndAddFilterImplementation(root);
  solver->setRootFiler(root);
  solver->setVisualContext(&conf, nullptr);
  solver->updateSolver(true);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && solver->isAsyncDocumentReady(); }));
  EXPECT_EQ(count("filters_solve:"), 1);
  // The count is still the number the server answered, five, even though the list itself was
  // refused.
  EXPECT_EQ(solver->getResultsPIIDsCount(), 5u);
  EXPECT_TRUE(solver->getResultsAsPIIDs().getList(kv::BuildSource).empty());
  // The geometry instances don't depend on the refused list and are published as usual.
  EXPECT_EQ(solver->getResultsAsGIIDs().getList(kv::BuildSource), (std::vector<std::uint32_t>{10, 20, 30}));
}

TEST_F(SolverPg, AnEmptySetInTheTreeStandsForNoInstance) {
  // {1, 2} intersected with (an empty set, then {2, 3}): {2}.
  kv::client::ConfContext conf;
  kv::client::implementationfactory::CreateAndAddConfContextImplementation(&conf);
  auto solver = std::make_unique<kv::client::FilterSolver>();
  kv::client::implementationfactory::CreateAndAddFilterSolverImplementation(solver.get());
  auto* root = new kv::client::FilterSet(Filter::FilterId(QByteArray("root")), Filter::GenericSet);
  root->insertFilters(-1, ListFilter("a", {1, 2}, Filter::Union), false);
  auto* nested = new kv::client::FilterSet(Filter::FilterId(QByteArray("nested")), Filter::GenericSet);
  nested->setFilterOperator(Filter::Intersection);
  // Put before {2, 3} so that the nested set starts from nothing: empty united with {2, 3} gives
  // {2, 3}, and {1, 2} intersected with that leaves 2, which is geometry instance 20. Were the
  // empty set treated as a missing filter, the solve would end in an error.
  nested->insertFilters(-1, new kv::client::FilterSet(Filter::FilterId(QByteArray("empty")), Filter::GenericSet),
                        false);
  nested->insertFilters(-1, ListFilter("b", {2, 3}, Filter::Union), false);
  root->insertFilters(-1, nested, false);
  kv::client::implementationfactory::CreateAndAddFilterImplementation(root);
  solver->setRootFiler(root);
  solver->setVisualContext(&conf, nullptr);
  solver->updateSolver(true);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && solver->isAsyncDocumentReady(); }));
  EXPECT_TRUE(solver->getLastError().isEmpty()) << solver->getLastError().toStdString();
  EXPECT_EQ(solver->getResultsAsPIIDs().getList(kv::BuildSource), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(solver->getResultsAsGIIDs().getList(kv::BuildSource), (std::vector<std::uint32_t>{20}));
}

TEST_F(SolverPg, ATreeThatCannotBeSolvedReachesNoQuery) {
  kv::client::ConfContext conf;
  kv::client::implementationfactory::CreateAndAddConfContextImplementation(&conf);
  // A type-0 leaf has no adapter implementation: the tree would be cut.
  auto solver = newSolver({2});
  // Solving without this leaf would give a plausible but wrong result, so the whole tree is
  // refused with an error and no solve is sent.
  solver->getRootFilter()->insertFilters(
      -1, new Filter(Filter::FilterId(QByteArray("none")), Filter::FilterType{Filter::NoFilter, Filter::GenericSet}),
      false);
  kv::client::implementationfactory::CreateAndAddFilterImplementation(solver->getRootFilter());
  solver->setVisualContext(&conf, nullptr);
  solver->updateSolver(true);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && solver->isAsyncDocumentReady(); }));
  EXPECT_EQ(solver->getLastError(), "A filter is missing");
  EXPECT_TRUE(solver->getResultsAsGIIDs().getList(kv::BuildSource).empty());
  EXPECT_EQ(count("filters_solve:"), 0);
}

TEST_F(SolverPg, AVisibilityContextSendsItsSolversInOrder) {
  kv::client::VisibilityContext visibility;
  kv::client::implementationfactory::CreateAndAddVisibilityContextImplementation(&visibility);
  std::vector<std::unique_ptr<kv::client::FilterSolver>> solvers;
  // The order of the entries is the order in which the solver ids are sent.
  std::list<kv::client::VisibilityContext::tSolver> entries;
  for (int i = 0; i < 4; ++i) {
    solvers.push_back(newSolver({i}));
    // The fourth is excluded: left out of what is sent.
    entries.push_back({solvers.back().get(), i == 3});
  }
  visibility.setFilterSolvers(entries, false);
  visibility.prepareForFiltering();
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && visibility.isUpToDate(); }));
  auto* adapter = AdapterOf<kv::kvimpl::VisibilityContextImplementationKevrane>(visibility);
  std::string ids;
  for (int i = 0; i < 3; ++i)
    ids += (i ? "," : "") + ServerId(AdapterOf<kv::kvimpl::FilterSolverImplementationKevrane>(*solvers[i]));
  // The lists have three entries, for the solvers 0 to 2 in their order; the excluded fourth
  // appears in none of them.
  EXPECT_TRUE(called("filters_searchcontextupdate:" + ServerId(adapter) + "|" + ids + "|1,1,1|1,2,3|0|false"));

  // The second solver destroyed between the task's building and its
  // dispatch: no query, and the context hears of it.
  const int sent = count("filters_searchcontextupdate:");
  qztest::LogCapture log;
  // Built by hand while all solvers are alive and handed to the manager only after one is gone,
  // which fixes the order of events that the check is about.
  auto* task = new TaskVisibilityContext("t", adapter, true);
  solvers[1].reset();
  FilterManagerTestAccess::update(*mManager, adapter, task);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  // The update is given up as a whole: the remaining solvers are not sent without the missing one,
  // which would change the context's meaning.
  EXPECT_EQ(count("filters_searchcontextupdate:"), sent);
  EXPECT_EQ(log.count("Fail to update filter context A solver was destroyed"), 1);
}

// A use case for the tests: its answer holds the server ids it was asked
// with.
class UseCaseTest : public kv::client::UseCaseInterface {
public:
  // Uses the number of an existing kind, for which the fixture registers the test's own
  // implementation.
  UseCaseTest() : UseCaseInterface(GetGeometryInstances) {}
  // Makes a new object with an empty answer; what this one holds is not copied.
  UseCaseInterface* cloneUseCase() const override { return new UseCaseTest; }
  void mergeWith(UseCaseInterface* other) override {
    // An object of another kind gives null here, and the merge then changes nothing.
    if (auto* same = SameKind(*this, other)) mAnswer += same->mAnswer;
  }
  void setInput(const Dependenties& dependencies) { setDependencies(dependencies); }
  std::string mAnswer;
};

} // namespace

namespace kv::kvimpl {
// Named as the adapter's own per-kind implementations are.
class UseCaseTestImpl : public UseCaseImplInterface {
public:
  UseCaseTestImpl() : UseCaseImplInterface(new UseCaseTest) {}
  // Accepts any question, as the statement is built from the server ids alone.
  bool prepare(const kv::client::UseCaseInterface*) override { return true; }
  bool buildStatement(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow, const UseCaseServerIds& ids,
                      const std::string&) override {
    rowByRow = false;
    // Copied into signed values, because the array is passed as an int8[] parameter.
    const std::vector<std::int64_t> solvers(ids.solverIds.begin(), ids.solverIds.end());
    // The server just sends the ids back as one text, "configuration|visibility|solvers": for
    // instance 4, 0 and {7, 9} would give "4|0|7,9". The chain stops at the first step that fails
    // and returns false.
    return query.setStatement("SELECT $1::text || '|' || $2::text || '|' || array_to_string($3::int8[], ',')",
                              {qz::pg::PG_INT8, qz::pg::PG_INT8, qz::pg::PG_INT8_ARRAY}, false) &&
           query.setParameterValueAsInt64(1, std::int64_t(ids.confContextId)) &&
           query.setParameterValueAsInt64(2, std::int64_t(ids.visibilityContextId)) &&
           query.setParameterValueAsInt64Array(3, solvers);
  }
  void readResult(const kvGenericResult& result, kv::client::InstanceIdToGeomIdConverter&,
                  const of::ofGeometricDbCache&, const std::atomic<bool>&, std::string& error) override {
    // The cast holds because the constructor gave the base a UseCaseTest. Any number of rows other
    // than one is reported as an error.
    if (result.getRowCount() == 1) static_cast<UseCaseTest&>(*mUseCase).mAnswer = result.getValueAsText(0, 0);
    else error = "no row";
  }
};
} // namespace kv::kvimpl

namespace {

// The test kind registered, a use-case solver and a configuration context.
class UseCasePg : public SolverPg {
protected:
  using UseCaseImplInterface = kv::kvimpl::UseCaseImplInterface;
  static constexpr auto kKind = kv::client::UseCaseInterface::GetGeometryInstances;

  void SetUp() override {
    SolverPg::SetUp();
    // The registry belongs to the class and not to this fixture's manager, so the entry must be
    // taken out again in TearDown or it would stay for later tests.
    UseCaseImplInterface::RegisterKind(kKind,
                                       []() -> UseCaseImplInterface* { return new kv::kvimpl::UseCaseTestImpl; });
    useCaseSolver.reset(kv::client::implementationfactory::CreateAndInitializeUseCaseSolver(false));
    kv::client::implementationfactory::CreateAndAddConfContextImplementation(&conf);
  }
  void TearDown() override {
    UseCaseImplInterface::RegisterKind(kKind, nullptr);
    SolverPg::TearDown();
  }

  // This solver and the context below end with the fixture object, after TearDown has reset the
  // manager, so their implementations are destroyed without one.
  std::unique_ptr<kv::client::UseCaseSolver> useCaseSolver;
  kv::client::ConfContext conf;
};

TEST_F(UseCasePg, UseCasesRunAgainstTheirDependenciesStillAlive) {
  ASSERT_EQ(useCaseSolver->getImplementations().size(), 1u);
  auto first = newSolver({1});
  auto second = newSolver({2});
  // The expected answer is built from server ids, which are known only once the creations have
  // run.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  const std::string confId = ServerId(AdapterOf<kv::kvimpl::ConfContextImplementationKevrane>(conf));
  const std::string secondId = ServerId(AdapterOf<kv::kvimpl::FilterSolverImplementationKevrane>(*second));
  {
    UseCaseTest question;
    question.setInput({{first.get(), second.get()}, nullptr, &conf});
    useCaseSolver->startSolving(question);
  }
  // Destroyed before the task is dispatched: left out, never read.
  first.reset();
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && useCaseSolver->isAsyncDocumentReady(); }));
  EXPECT_TRUE(useCaseSolver->getLastError().isEmpty());
  std::unique_ptr<kv::client::UseCaseInterface> answer = useCaseSolver->getResult();
  ASSERT_NE(answer, nullptr);
  // Only the second solver's id is left in the list, and the visibility field is 0 as none was
  // given. The query goes on without the lost solver, unlike a visibility context's update, which
  // is given up.
  EXPECT_EQ(static_cast<UseCaseTest&>(*answer).mAnswer, confId + "|0|" + secondId);
  qz::qzVariant::qzVariantMapImpl statistics;
  mManager->getUsageStatistics(statistics);
  // Use cases are counted per kind: the key is the task type followed by the kind's name.
  EXPECT_TRUE(statistics.contains("TT_UseCaseSolverUpdate UseCaseTest"));

  // A kind without implementation answers at once, empty.
  UseCaseImplInterface::RegisterKind(kKind, nullptr);
  UseCaseTest unanswered;
  useCaseSolver->startSolving(unanswered);
  ASSERT_TRUE(WaitFor([&] { return useCaseSolver->isAsyncDocumentReady(); }));
  answer = useCaseSolver->getResult();
  ASSERT_NE(answer, nullptr);
  EXPECT_TRUE(static_cast<UseCaseTest&>(*answer).mAnswer.empty());
}

} // namespace

namespace {

// The allocator hands a freed block of a size straight to the next request
// of that size (not under asan, whose quarantine delays reuse): a solver
// made right after another is destroyed usually takes its address.
TEST_F(UseCasePg, ADependencyGoneIsNotTakenForTheObjectMadeAtItsAddress) {
  auto gone = newSolver({1});
  auto kept = newSolver({2});
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  const std::string confId = ServerId(AdapterOf<kv::kvimpl::ConfContextImplementationKevrane>(conf));
  const std::string keptId = ServerId(AdapterOf<kv::kvimpl::FilterSolverImplementationKevrane>(*kept));
  {
    UseCaseTest question;
    question.setInput({{gone.get(), kept.get()}, nullptr, &conf});
    useCaseSolver->startSolving(question);
  }
  // Destroyed and replaced at once, before the task is dispatched. A check by address alone could
  // take the successor for the solver the question named and would send the wrong id.
  gone.reset();
  auto successor = newSolver({3});
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager) && useCaseSolver->isAsyncDocumentReady(); }));
  std::unique_ptr<kv::client::UseCaseInterface> answer = useCaseSolver->getResult();
  ASSERT_NE(answer, nullptr);
  // The successor's id must not show up. This holds whether or not it got the old address, so the
  // test does not fail when the allocator behaves differently.
  EXPECT_EQ(static_cast<UseCaseTest&>(*answer).mAnswer, confId + "|0|" + keptId);

  // A visibility context's solver, the same way.
  kv::client::VisibilityContext visibility;
  kv::client::implementationfactory::CreateAndAddVisibilityContextImplementation(&visibility);
  visibility.setFilterSolvers({{kept.get(), false}, {successor.get(), false}}, false);
  // Lets the context's creation and any update of it finish, so that the count taken next stays
  // still until the task below is handed in.
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  const int sent = count("filters_searchcontextupdate:");
  qztest::LogCapture log;
  auto* adapter = AdapterOf<kv::kvimpl::VisibilityContextImplementationKevrane>(visibility);
  auto* task = new TaskVisibilityContext("t", adapter, true);
  successor.reset();
  // Again made right after the destruction, so that it may sit at the address the task remembers.
  auto another = newSolver({3});
  FilterManagerTestAccess::update(*mManager, adapter, task);
  ASSERT_TRUE(WaitFor([&] { return Idle(*mManager); }));
  // No update may be sent: the task has to notice that its solver is gone even if a live one now
  // stands at the same address.
  EXPECT_EQ(count("filters_searchcontextupdate:"), sent);
  EXPECT_EQ(log.count("Fail to update filter context A solver was destroyed"), 1);
}

} // namespace
