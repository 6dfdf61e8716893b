// The connection pool and its lockers: reuse, limits, what comes back after
// a failed or unfinished borrowing, purge, and many threads at once.

#include "PgInternal.h"
#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using Pool = qz::pg::qzPostgreConnectionPool;
using qz::pg::qzPostgreConnectionLocker;
using qz::pg::impl::PgConnectionAccess;
// Releasing a connection borrowed under this policy leaves it in the pool, which the idle counts
// and the backend pid comparisons below depend on.
constexpr auto kKeep = Pool::NEW_CONNECTION_KEEP;

// The server process id stands for the session: equal pids across two borrowings mean the same
// session was reused, different pids a newly opened one. The pointer is dereferenced, so the
// caller needs a valid connection first. A locker can be passed directly because it converts to
// the connection pointer.
int BackendPid(qz::pg::qzPostgreConnection* connection) {
  return PQbackendPID(PgConnectionAccess::Handle(&*connection));
}

TEST(Pool, IdleConnectionsAreReusedForEqualParameters) {
  Pool pool("reuse");
  int first = 0;
  {
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    ASSERT_TRUE(locker.isConnectionValid()) << locker.getLastError();
    EXPECT_EQ(locker.getConnection()->getConnectionPool(), &pool);
    first = BackendPid(locker);
  }
  // The locker's destructor gave the connection back, so it now counts as idle.
  EXPECT_EQ(pool.getIdleConnectionCount(), 1u);
  {
    qzPostgreConnectionLocker same(pool, qzpgtest::Params(), kKeep);
    EXPECT_EQ(BackendPid(same), first);
    qzPostgreConnectionLocker second(pool, qzpgtest::Params(), kKeep);
    EXPECT_NE(BackendPid(second), first) << "a borrowed connection is not handed out twice";
    auto other = qzpgtest::Params("template1");
    qzPostgreConnectionLocker otherDb(pool, other, kKeep);
    EXPECT_TRUE(otherDb.isConnectionValid());
    // The count covers borrowed connections too: `same` took the idle one, while `second` and
    // `otherDb` each had to open another, which makes 1 + 2 = 3.
    EXPECT_EQ(pool.getConnectionCount(), 3u);
  }
  // Policy 2: a new connection does not stay.
  { qzPostgreConnectionLocker once(pool, qzpgtest::Params("template1"), Pool::NEW_CONNECTION_DESTROY_ON_RELEASE); }
  // An idle template1 connection was already in the pool when `once` borrowed, so a count of 3
  // also says that the destroy policy did not remove that older connection.
  EXPECT_EQ(pool.getConnectionCount(), 3u);
  // Only the template1 connection matches these parameters; the two to the default database stay,
  // hence 3 - 1 = 2.
  pool.closeAndClearConnection(qzpgtest::Params("template1"));
  EXPECT_EQ(pool.getConnectionCount(), 2u);
  pool.closeAndClearAllConnections();
  EXPECT_EQ(pool.getConnectionCount(), 0u);
  qzPostgreConnectionLocker again(pool, qzpgtest::Params(), kKeep);
  EXPECT_TRUE(again.isConnectionValid()) << "the pool stays usable";
}

// With a limit of one, the outcome depends on whether the existing connection is borrowed or idle:
// a borrowed one makes the next request fail at once, an idle one is given up for the newcomer.
TEST(Pool, AFullPoolRecyclesAnIdleConnectionOrRefuses) {
  Pool pool("tiny");
  pool.setMaxConcurrentConnection(1);
  {
    qzPostgreConnectionLocker held(pool, qzpgtest::Params(), kKeep);
    ASSERT_TRUE(held.isConnectionValid());
    qzPostgreConnectionLocker refused(pool, qzpgtest::Params(), kKeep);
    EXPECT_FALSE(refused.isConnectionValid());
    EXPECT_EQ(refused.getConnection(), nullptr);
    EXPECT_EQ(refused.getLastError(), "Connection pool tiny is full");
  }
  // The idle connection belongs to another database and cannot serve this request. It has to be
  // closed to make room, so the count stays at 1.
  qzPostgreConnectionLocker recycled(pool, qzpgtest::Params("template1"), kKeep);
  ASSERT_TRUE(recycled.isConnectionValid()) << recycled.getLastError();
  EXPECT_EQ(pool.getConnectionCount(), 1u);
  qz::pg::qzPostgreSynchronousGenericQuery query(recycled);
  // Asking the server rules out that the old session was handed over under the new parameters.
  ASSERT_TRUE(query.execSynchronous("SELECT current_database()"));
  EXPECT_EQ(query.getResult().getValueAsText(0, 0), "template1");
}

// The server answers and rejects the database name, so the open fails while the server still
// counts as reachable. The unique name keeps parallel test processes from clashing over it.
TEST(Pool, FailedOpensReportTheReasonAndReachability) {
  Pool pool("failing");
  auto parameters = qzpgtest::Params(qzpgtest::Unique("missing_db"));
  qzPostgreConnectionLocker locker(pool, parameters, kKeep);
  EXPECT_FALSE(locker.isConnectionValid());
  EXPECT_TRUE(locker.isServerReachable());
  EXPECT_NE(locker.getLastError().find("does not exist"), std::string::npos) << locker.getLastError();
  EXPECT_EQ(pool.getConnectionCount(), 0u) << "a failed open keeps no slot";
  qzPostgreConnectionLocker none(nullptr);
  EXPECT_FALSE(none.isConnectionValid());
}

// A borrower that leaves a transaction open, failed, or a statement still
// running must not hand its state to the next borrower.
TEST(Pool, OnlyIdleSessionsGoBackToThePool) {
  Pool pool("hygiene");
  {
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    qz::pg::qzPostgreSynchronousGenericQuery query(locker);
    ASSERT_TRUE(query.execSynchronous("BEGIN"));
    // The error inside the open transaction leaves the session in the aborted state, where the
    // server rejects ordinary statements until a rollback. Without that rollback on release, the
    // next borrower's SELECT 1 would fail.
    EXPECT_FALSE(query.execSynchronous("SELECT 1/0"));
  }
  {
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    qz::pg::qzPostgreSynchronousBinaryQuery query(locker, 1);
    EXPECT_TRUE(query.execSynchronous("SELECT 1")) << query.getLastErrorMsg();
    qz::pg::qzPostgreSynchronousGenericQuery open(locker);
    ASSERT_TRUE(open.execSynchronous("BEGIN; CREATE TABLE " + qzpgtest::Unique("left_open") + " (v int)"));
  }
  EXPECT_EQ(pool.getConnectionCount(), 1u) << "rolled back, kept";
  // Asked from a second session: to_regclass gives NULL for an unknown name, so "t" means the
  // table was not committed by the release.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT to_regclass('" + qzpgtest::Unique("left_open") + "') IS NULL"), "t");

  // The clock spans the borrowing and the release. Staying under 10 s against a 30 s statement
  // shows that the release does not wait for the statement to end.
  const auto started = std::chrono::steady_clock::now();
  {
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    // PQsendQuery returns once the statement is dispatched, so the locker goes out of scope while
    // the session is still busy.
    ASSERT_EQ(PQsendQuery(PgConnectionAccess::Handle(&*locker.getConnection()),
                          "SELECT pg_sleep(30)"), 1);
  }
  EXPECT_EQ(pool.getConnectionCount(), 0u) << "a busy session is closed";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // An idle session the server ended meanwhile is reopened on the next borrowing.
  int pid = 0;
  {
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    pid = BackendPid(locker);
  }
  EXPECT_EQ(qzpgtest::RawQuery("SELECT pg_terminate_backend(" + std::to_string(pid) + ")"), "t");
  // pg_terminate_backend answers true once the signal is sent, not when the backend is gone; the
  // pause gives the session time to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
  ASSERT_TRUE(locker.isConnectionValid()) << locker.getLastError();
  EXPECT_NE(BackendPid(locker), pid);
}

// A borrower that listens and then leaves a transaction open (or failed):
// the session must stop listening all the same, or the next borrower's
// session keeps collecting notifications nobody asked for.
TEST(Pool, ABorrowersListeningEndsWithItsBorrowingEvenInsideATransaction) {
  Pool pool("listening");
  const auto ignore = [](const std::string&, const std::string&, void*) {};
  // The first ending leaves the transaction open, the second leaves it failed. An UNLISTEN would
  // be undone by the rollback in the first state and rejected in the second, so the listening has
  // to end after the rollback.
  for (const char* ending : {"SELECT 1", "SELECT 1/0"}) {
    SCOPED_TRACE(ending);
    int pid = 0;
    {
      qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
      pid = BackendPid(locker);
      // Registered before BEGIN, so the listening is already committed and rolling back the
      // borrower's transaction does not remove it.
      ASSERT_TRUE(locker.getConnection()->registerNotifyCallback("BorrowedChannel", ignore, nullptr));
      qz::pg::qzPostgreSynchronousGenericQuery query(locker);
      ASSERT_TRUE(query.execSynchronous("BEGIN"));
      // The result is ignored because the second ending fails on purpose.
      query.execSynchronous(ending);
    }
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    // The same pid is essential here: a fresh session listens to nothing, and the count of 0 below
    // would then say nothing about the cleanup.
    ASSERT_EQ(BackendPid(locker), pid) << "the rolled-back session is reused";
    qz::pg::qzPostgreSynchronousGenericQuery query(locker);
    ASSERT_TRUE(query.execSynchronous("SELECT count(*) FROM pg_listening_channels()"));
    EXPECT_EQ(query.getResult().getValueAsText(0, 0), "0");
  }
}

TEST(Pool, PurgeClosesConnectionsIdleBeyondTheKeepOpenDuration) {
  Pool pool("purged");
  EXPECT_EQ(pool.getKeepOpenDurationSec(), 300u);
  EXPECT_EQ(pool.getMaxConcurrentConnection(), 32u);
  { qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep); }
  // With 300 s to keep idle connections, one returned a moment ago must survive the purge.
  pool.purgeExpiredConnections();
  EXPECT_EQ(pool.getConnectionCount(), 1u);
  // With a duration of 0 the idle connection is expired at once. The test does not purge again
  // itself, and the 6 s wait leaves room for several rounds of the background thread.
  pool.setKeepOpenDurationSec(0);
  // The library's purge thread runs every 2 s.
  EXPECT_TRUE(qzpgtest::WaitFor([&] { return pool.getConnectionCount() == 0; }, 6000));
}

// A server that accepts the TCP connection and never answers: libpq waits
// for it until the connect time-out.
TEST(Pool, ASilentServerStallsOnlyTheThreadWaitingForIt) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes TCP handshakes for a listening socket even though accept is never called,
  // so the client connects and then waits for a reply. Port 0 in the zeroed address makes the
  // kernel pick a free port, which getsockname reads back.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);

  Pool pool("silent");
  auto silent = qzpgtest::Params();
  silent.mPort = ntohs(address.sin_port);
  silent.mConnectTimeoutSec = 2;
  std::atomic<bool> waiting{true};
  std::string error;
  // The thread works on the locals by reference, so it must be joined before they go away. `error`
  // needs no lock because it is read after the join.
  std::thread stalled([&] {
    EXPECT_EQ(pool.retrieveConnection(silent, kKeep, &error, nullptr), nullptr);
    waiting = false;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto started = std::chrono::steady_clock::now();
  {
    qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
    EXPECT_TRUE(locker.isConnectionValid());
  }
  // The silent open started about 200 ms earlier and lasts about 2 s. Had the pool held a lock
  // across it, this borrowing would have taken around 1.8 s, beyond the 1 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  EXPECT_TRUE(waiting.load()) << "the silent open was still waiting";
  stalled.join();
  EXPECT_NE(error.find("timeout"), std::string::npos) << error;
  close(listener);
}

TEST(Pool, ManyThreadsShareAFewConnections) {
  Pool pool("threads");
  pool.setMaxConcurrentConnection(4);
  const std::string full = "Connection pool threads is full";
  std::atomic<int> ran{0}, refused{0}, wrong{0};
  std::atomic<std::uint32_t> most{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        // A refused borrow is tried again, so that every thread runs all its
        // statements however the borrows interleave.
        qzPostgreConnectionLocker locker(pool, qzpgtest::Params(), kKeep);
        std::uint32_t count = pool.getConnectionCount(), seen = most.load();
        // Keeps the highest count seen by any thread. A failed exchange reloads `seen`: with count
        // 3 and seen 2, if another thread stores 4 first, seen becomes 4 and the loop ends.
        while (count > seen && !most.compare_exchange_weak(seen, count)) {}
        if (!locker.getConnection()) {
          (locker.getLastError() == full ? refused : wrong)++;
          // A thread that gives up here leaves `ran` short of 8000, so endless refusals fail the
          // test instead of hanging it.
          if (std::chrono::steady_clock::now() > deadline) return;
          // Cancels the loop's increment so the same value is tried again: a refusal at i = 7 goes
          // to 6 and back to 7.
          --i;
          std::this_thread::yield();
          continue;
        }
        qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
        query.setDebugLoggingEnabled(false);
        query.setStatement("SELECT $1::int4", {qz::pg::PG_INT4}, true);
        // The value is unique to thread and round, for example 3017 for t = 3 and i = 17, so an
        // answer meant for another thread would be counted as wrong.
        query.setParameterValueAsInt32(1, t * 1000 + i);
        if (query.exec() && query.getResult().getValueAsInt32(0, 0) == t * 1000 + i)
          ++ran;
        else
          ++wrong;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // 8 threads times 1000 statements. The number of refusals is not checked because it depends on
  // scheduling.
  EXPECT_EQ(ran.load(), 8000);
  EXPECT_LE(most.load(), 4u);
  EXPECT_LE(pool.getConnectionCount(), 4u);
}

} // namespace
