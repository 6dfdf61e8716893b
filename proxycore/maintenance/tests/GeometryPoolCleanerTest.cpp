// The geometry pool cleaner over real pools of a temporary folder, with build
// databases of the test cluster listing their source models.

#include "PgTestSupport.h"
#include "WorkerGate.h"

#include <DaemonRelayCore/GeometryPoolCleaner.h>

#include <QzLogCapture.h>
#include <QzTestSupport.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using kv::proxy::GeometryPoolCleaner;
using maintenancetest::WorkerGate;
using qztest::BlockingCall;
using qztest::WaitFor;

// A job is a project, a pool folder below mBase and a list of builds. The build databases are made
// once for the suite, while pools, log, gate and cleaner are new for each test. The cleaner is
// declared after what it uses, so it is destroyed before the connection pool, the gate and the
// folder.
class GeometryPoolCleanerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Two builds, each listing one source model that no pool holds.
    for (const std::string& build : {Build("b1"), Build("b2")}) {
      // Drops what an earlier run may have left under the same name, since CREATE DATABASE fails
      // on an existing one.
      qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(build));
      // Sent as a query of its own: PostgreSQL refuses CREATE DATABASE inside a transaction block,
      // and several statements in one string run as one.
      qzpgtest::RawQuery("CREATE DATABASE \"" + build + "\"");
      // The quotes keep the mixed-case names, which PostgreSQL would otherwise fold to lower case.
      qzpgtest::RawQuery("CREATE SCHEMA \"ZeRirAro\"; CREATE TABLE \"ZeRirAro\".\"SourceModels\" "
                         "(source_model_id int4, source_model_build_id int4, highdef_version int4); "
                         "INSERT INTO \"ZeRirAro\".\"SourceModels\" VALUES (7, 1, 3)",
                         build);
    }
  }
  static void TearDownTestSuite() {
    for (const std::string& build : {Build("b1"), Build("b2")})
      qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(build));
  }
  // The name is built anew on each call, so the setup, the tests and the teardown rely on Unique
  // giving the same result for the same argument within a run.
  static std::string Build(const std::string& name) { return qzpgtest::Unique("pool" + name); }

  void TearDown() override {
    // The gate opens first because destroying the cleaner waits for the running job. A test that
    // stopped early with the gate closed would otherwise hang here.
    mGate.open();
    mCleaner.reset();
  }
  // Returns the bare name and not the full path, since the cleaner takes pool names relative to
  // its base folder.
  std::string pool(const std::string& name) {
    fs::create_directories(mBase.file(name));
    return name;
  }
  bool waitDone() { return WaitFor([&] { return mCleaner->isAllCleanupDone(); }); }
  /// Holds the worker on a job of its own, so that what follows queues.
  void holdWorker() {
    // Closed before the job is started; the other way round the worker could run through it before
    // the gate shuts.
    mGate.close();
    mCleaner->startCleanupOfGeometryPool("other", pool("p0"), {});
    // ASSERT_TRUE returns from the enclosing function, so this helper has to be void.
    ASSERT_TRUE(mGate.waitForStarted(1));
  }

  // Every pool opened makes its 2048 data folders.
  qztest::ScopedTempDir mBase{qztest::MemoryBackedTempBase()};
  qztest::LogCapture mLog;
  qz::pg::qzPostgreConnectionPool mPgPool{"poolcleaner"};
  WorkerGate mGate{kv::proxy::impl::PoolCleanupJobHook()};
  std::unique_ptr<GeometryPoolCleaner> mCleaner =
      std::make_unique<GeometryPoolCleaner>(mBase.path(), mPgPool, qzpgtest::Params());
  const GeometryPoolCleaner::tBuildList mBuilds{{Build("b2"), false}, {Build("b1"), true}};
};

TEST_F(GeometryPoolCleanerTest, MissingBuildsAreReportedLastFirstAndTheRunTimed) {
  EXPECT_EQ(mCleaner->getBaseFolder(), mBase.path());
  mCleaner->startCleanupOfGeometryPool("p", pool("p-1"), mBuilds);
  ASSERT_TRUE(waitDone());
  // Both builds stand in one line, "b2" ahead of "b1", and the count of 1 shows that the line is
  // written once for the run and not once per build.
  EXPECT_EQ(mLog.count("Files are missing for following builds, " + Build("b2") + ", " + Build("b1")), 1);
  EXPECT_TRUE(mLog.has(qz::DEBUG, "geometrypool", "Run cleanup of 'p-1' in "));
}

TEST_F(GeometryPoolCleanerTest, JobsRunInPoolOrderAndTheSameBuildsQueueOnce) {
  holdWorker();
  mCleaner->startCleanupOfGeometryPool("p", pool("p2"), mBuilds);
  mCleaner->startCleanupOfGeometryPool("p", pool("p1"), mBuilds);
  // The same builds in another order: nothing changes, no wait.
  mCleaner->startCleanupOfGeometryPool("p", "p1", {mBuilds[1], mBuilds[0]});
  EXPECT_FALSE(mCleaner->isAllCleanupDone());
  mGate.open();
  ASSERT_TRUE(waitDone());
  // "p2" was queued before "p1" but runs after it, and "p1" runs once although it was started
  // twice.
  EXPECT_EQ(mGate.started(), (std::vector<std::string>{"p0", "p1", "p2"}));
}

TEST_F(GeometryPoolCleanerTest, AChangedListStopsTheRunningJobThenRunsAFreshOne) {
  mGate.close();
  mCleaner->startCleanupOfGeometryPool("p", pool("p1"), {mBuilds[0]});
  ASSERT_TRUE(mGate.waitForStarted(1));
  // A list that differs from the running job's makes the call stop that job and wait for its end.
  // It runs on a thread of its own so that this one can open the gate.
  BlockingCall replace([&] { mCleaner->startCleanupOfGeometryPool("p", "p1", mBuilds); });
  ASSERT_TRUE(replace.waitUntilBlocked());
  EXPECT_FALSE(replace.returned());
  mGate.open();
  replace.join();
  ASSERT_TRUE(waitDone());
  // The first "p1" is the run that was stopped, the second the one with the new list.
  EXPECT_EQ(mGate.started(), (std::vector<std::string>{"p1", "p1"}));
  // The stopped run writes neither its error nor its timing line.
  EXPECT_EQ(mLog.count("Files are missing for following builds, " + Build("b2") + ", " + Build("b1")), 1);
  int timed = 0;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test; its
  // result adds 0 or 1.
  for (const qztest::CapturedLine& line : mLog.lines()) timed += line.message.rfind("Run cleanup of 'p1'", 0) == 0;
  EXPECT_EQ(timed, 1);
  EXPECT_FALSE(mLog.has(qz::WARNING, "", "error during pool cleanup"));
}

TEST_F(GeometryPoolCleanerTest, CancelsByPoolByProjectAndOfUnknownTypes) {
  holdWorker();
  mCleaner->startCleanupOfGeometryPool("p", pool("p1"), mBuilds);
  mCleaner->startCleanupOfGeometryPool("p", pool("p2"), mBuilds);
  mCleaner->startCleanupOfGeometryPool("q", pool("q1"), mBuilds);
  // Starts as true, so the false expected below must have been written by the call.
  bool found = true;
  mCleaner->cancelCleanupOfGeometryPool("nopool", GeometryPoolCleaner::CT_ByPool, &found);
  EXPECT_FALSE(found);
  // The value 2 is neither of the two types used here. The call must report nothing found and
  // leave the job alone, which the later cancel of "q1" proves by still finding it.
  mCleaner->cancelCleanupOfGeometryPool("q1", static_cast<GeometryPoolCleaner::CancelType>(2), &found);
  EXPECT_FALSE(found);
  // Both queued jobs of the project go without waiting for the held worker.
  mCleaner->cancelCleanupOfGeometryPool("p", GeometryPoolCleaner::CT_ByProject, &found);
  EXPECT_TRUE(found);
  mCleaner->cancelCleanupOfGeometryPool("q1", GeometryPoolCleaner::CT_ByPool, &found);
  EXPECT_TRUE(found);
  // All three queued jobs are gone, so what is still open is the held "p0".
  EXPECT_FALSE(mCleaner->isAllCleanupDone());
  // The running one: the call returns once its run has ended.
  BlockingCall cancel([&] { mCleaner->cancelCleanupOfGeometryPool("other", GeometryPoolCleaner::CT_ByProject); });
  ASSERT_TRUE(cancel.waitUntilBlocked());
  mGate.open();
  cancel.join();
  // No wait is needed: the cancel returned only after the run had ended and its job was removed.
  EXPECT_TRUE(mCleaner->isAllCleanupDone());
  EXPECT_EQ(mGate.started(), (std::vector<std::string>{"p0"}));
  // A canceled run leaves no timing line.
  EXPECT_FALSE(mLog.has(qz::DEBUG, "geometrypool", "Run cleanup of 'p0'"));
}

TEST_F(GeometryPoolCleanerTest, AnUnopenablePoolIsWarnedAndItsJobRemoved) {
  // A plain file stands where the folder should be, so the pool cannot be opened. The helper
  // pool() is not used because it would create a folder.
  std::ofstream(mBase.file("notafolder")) << "x";
  mCleaner->startCleanupOfGeometryPool("p", "notafolder", mBuilds);
  ASSERT_TRUE(waitDone());
  EXPECT_EQ(mLog.count("Cleanup => fail to open source model pool " + mBase.file("notafolder")), 1);
  EXPECT_TRUE(fs::is_regular_file(mBase.file("notafolder")));
}

TEST_F(GeometryPoolCleanerTest, DestructionStopsTheRunningJobAndDropsTheQueue) {
  holdWorker();
  mCleaner->startCleanupOfGeometryPool("p", pool("p1"), mBuilds);
  BlockingCall destroy([&] { mCleaner.reset(); });
  // The destructor is waiting for "p0". After the gate opens, "p1" must not start, which the list
  // of started jobs shows.
  ASSERT_TRUE(destroy.waitUntilBlocked());
  mGate.open();
  destroy.join();
  EXPECT_EQ(mGate.started(), (std::vector<std::string>{"p0"}));
}

// Starts and cancels against a worker that really cleans, from two threads:
// the cancel flag is written and polled on both sides (run under tsan).
TEST_F(GeometryPoolCleanerTest, ConcurrentStartsAndCancelsSettle) {
  // The folders are made before the second thread starts, so both threads only call the cleaner.
  for (const char* name : {"s1", "s2", "s3"}) pool(name);
  std::thread other([&] {
    for (int i = 0; i < 40; ++i) mCleaner->cancelCleanupOfGeometryPool("s", GeometryPoolCleaner::CT_ByProject);
  });
  // Even rounds pass one build and odd rounds both, so a job still present from the round before
  // meets a changed list and takes the stop-and-replace path.
  for (int i = 0; i < 40; ++i)
    for (const char* name : {"s1", "s2", "s3"})
      mCleaner->startCleanupOfGeometryPool("s", name, i % 2 ? mBuilds : GeometryPoolCleaner::tBuildList{mBuilds[0]});
  // Joined before the wait, so that no cancel comes in afterwards. Which jobs ran is left open;
  // the test asks only that both threads finish and the cleaner becomes idle.
  other.join();
  ASSERT_TRUE(waitDone());
}

} // namespace
