// Asynchronous queries and the threaded query's completion codes, against
// the test cluster.

#include "PgTestSupport.h"

#include <qzPgDatabase/qzPostgreAsynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreAsynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreThreadedQuery.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qz::pg;

// Collects the states of a running query until one other than RS_NewResult arrives, which is
// included as the last. After 10 seconds it returns what it has, so a hanging query fails the
// comparison instead of blocking the test. With values given, the first cell of each result is
// added as an int4.
std::vector<int> States(qzPostgreAsynchronousQuery& query, std::vector<int>* values = nullptr) {
  std::vector<int> states;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const int state = query.getNextResult();
    // Nothing has arrived yet: this state is not recorded, as how often it comes up depends on
    // timing.
    if (state == qzPostgreAsynchronousQuery::RS_NothingYet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    states.push_back(state);
    if (values && state == qzPostgreAsynchronousQuery::RS_NewResult)
      values->push_back(query.getResult().getValueAsInt32(0, 0));
    if (state != qzPostgreAsynchronousQuery::RS_NewResult) break;
  }
  return states;
}

TEST(AsyncQuery, GenericStatesPerStatementAndErrors) {
  auto connection = qzpgtest::Open();
  qzPostgreAsynchronousGenericQuery query(*connection);
  query.setStatement("SELECT 1; SELECT 2");
  ASSERT_TRUE(query.execAsynchronous());
  EXPECT_FALSE(query.isIdle());
  std::vector<int> values;
  // Two statements give two results (2 each) and then the closing state 4.
  EXPECT_EQ(States(query, &values), (std::vector<int>{2, 2, 4}));
  EXPECT_EQ(values, (std::vector<int>{1, 2}));
  EXPECT_TRUE(query.isIdle());
  // Once the closing state has been delivered, further calls report idle instead of repeating it.
  EXPECT_EQ(query.getNextResult(), qzPostgreAsynchronousQuery::RS_Idle);

  query.setStatement("SELECT 1/0");
  ASSERT_TRUE(query.execAsynchronous());
  // Only the last state is compared, whatever came before the error.
  EXPECT_EQ(States(query).back(), qzPostgreAsynchronousQuery::RS_Error);
  EXPECT_NE(query.getLastErrorMsg().find("division by zero"), std::string::npos);
  // Cancelling with nothing left to cancel still counts as success.
  EXPECT_TRUE(query.cancel());
  query.setStatement("SELECT 3");
  ASSERT_TRUE(query.execAsynchronous()) << "the connection is usable after an error";
  EXPECT_EQ(States(query), (std::vector<int>{2, 4}));
}

TEST(AsyncQuery, BinaryRowByRowIterationAndCancel) {
  auto connection = qzpgtest::Open();
  qzPostgreAsynchronousBinaryQuery query(*connection);
  ASSERT_TRUE(query.setStatement("SELECT generate_series(1, $1::int8)", {PgType::PG_INT8}, false));
  ASSERT_TRUE(query.setParameterValueAsInt64(1, 5));
  // true asks for row-by-row delivery, so the five rows come as five results and collect() reads
  // row 0 of each.
  ASSERT_TRUE(query.execAsynchronous(true));
  std::vector<long long> rows;
  const auto collect = [](qzPostgreResult& result, void* user) {
    static_cast<std::vector<long long>*>(user)->push_back(result.getValueAsInt64(0, 0));
    return true;
  };
  // The cast gives the null stop flag a definite type, as the call further down passes a pointer
  // to std::atomic<bool> instead.
  EXPECT_TRUE(query.iterateOverAsyncResult(collect, &rows, static_cast<const bool*>(nullptr)));
  EXPECT_EQ(rows, (std::vector<long long>{1, 2, 3, 4, 5}));

  // A stop flag set while the server sleeps ends the statement quickly.
  ASSERT_TRUE(query.setStatement("SELECT pg_sleep(10)", {}, false));
  ASSERT_TRUE(query.execAsynchronous());
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  const auto begin = std::chrono::steady_clock::now();
  // The call is false because the stop flag ended the query before its result came.
  EXPECT_FALSE(query.iterateOverAsyncResult(collect, &rows, &stop));
  stopper.join();
  // 2 seconds is far below the 10-second sleep, so a statement that merely ran to its end cannot
  // pass.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_TRUE(query.isIdle());
  // A new query on the same connection shows that the cancel left nothing behind. rows still holds
  // the earlier values, hence the check of the last one only.
  ASSERT_TRUE(query.setStatement("SELECT 7::int8", {}, false));
  ASSERT_TRUE(query.execAsynchronous());
  EXPECT_TRUE(query.iterateOverAsyncResult(collect, &rows, static_cast<const bool*>(nullptr)));
  EXPECT_EQ(rows.back(), 7);
}

/// Records what the thread tells a functor.
class Recorder : public qzPostgreThreadedQuery<>::Functor {
public:
  explicit Recorder(std::string sql, bool refuse = false) : mSql(std::move(sql)), mRefuse(refuse) {}
  // Returning false before anything is sent is how a functor refuses, which the test expects to
  // see as TQS_StartRefused. Otherwise the statement runs row by row, so onResult() gets one row
  // per call.
  bool startQuery(qzPostgreAsynchronousBinaryQuery& query) override {
    if (mRefuse) return false;
    return query.setStatement(mSql, {}, false) && query.execAsynchronous(true);
  }
  // Asked by the query's thread while the test sets the flag, hence the atomic.
  bool shouldCancel() override { return mCancel.load(); }
  void onResult(qzPostgreResult& result) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mResults.push_back(result.getValueAsInt32(0, 0));
  }
  void onFinished(std::int32_t code, const std::string& message, const qz::qzVariant::qzVariantMapImpl&,
                  std::int64_t, std::int64_t) override {
    std::lock_guard<std::mutex> lock(mMutex);
    // A counter rather than a flag, so a second report for the same functor would show.
    ++mFinished;
    mCode = code;
    mMessage = message;
    // Taken here so that the test measures when the report came, not when its own polling noticed
    // it.
    mWhen = std::chrono::steady_clock::now();
  }
  // Takes the same mutex as onFinished(). Once this returns 1, the code, message and time written
  // under that lock are visible, which is why the tests can then read those fields without
  // locking.
  int finished() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinished;
  }

  std::string mSql;
  bool mRefuse;
  std::atomic<bool> mCancel{false};
  std::mutex mMutex;
  std::vector<int> mResults;
  int mFinished = 0;
  // -1 means that no code has been reported yet.
  int mCode = -1;
  std::string mMessage;
  std::chrono::steady_clock::time_point mWhen;
};

TEST(ThreadedQuery, CompletionCodes) {
  qzPostgreConnectionPool pool("threaded");
  struct Case {
    const char* mSql;
    bool mRefuse;
    int mCode;
    std::vector<int> mResults;
  };
  const Case cases[] = {
      {"SELECT generate_series(1, 3)", false, TQS_Done, {1, 2, 3}},
      {"SELECT 1/0", false, TQS_ServerError, {}},
      {"SELECT 1", true, TQS_StartRefused, {}},
  };
  // One thread serves all the cases, so the later ones also show that a server error does not stop
  // it from taking the next functor.
  qzPostgreThreadedQuery<> thread(qzpgtest::Params(), pool);
  for (const Case& c : cases) {
    Recorder recorder(c.mSql, c.mRefuse);
    ASSERT_TRUE(thread.startFunctor(&recorder));
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return recorder.finished() > 0; })) << c.mSql;
    EXPECT_EQ(recorder.mCode, c.mCode) << c.mSql;
    // For the failing and the refused case the list must be empty: onResult() is not to be called
    // for them.
    EXPECT_EQ(recorder.mResults, c.mResults) << c.mSql;
    EXPECT_EQ(recorder.finished(), 1);
    if (c.mCode == TQS_ServerError) {
      EXPECT_NE(recorder.mMessage.find("division by zero"), std::string::npos);
    }
  }

  // Cancelled while the server sleeps: code 4 well within a second.
  Recorder sleeper("SELECT pg_sleep(10)");
  ASSERT_TRUE(thread.startFunctor(&sleeper));
  // Gives the statement time to reach the server, so that the cancel hits a running query and not
  // the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto asked = std::chrono::steady_clock::now();
  sleeper.mCancel = true;
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return sleeper.finished() > 0; }, 3000));
  EXPECT_EQ(sleeper.mCode, TQS_Cancelled);
  EXPECT_LT(sleeper.mWhen - asked, std::chrono::seconds(1));

  // A busy thread refuses a second functor. One may be accepted to wait
  // behind the running query (then the next try is refused): it runs once
  // the first ends, and must be waited for before it goes out of scope.
  Recorder first("SELECT pg_sleep(0.3)"), second("SELECT 1");
  ASSERT_TRUE(thread.startFunctor(&first));
  // Must exist before the attempts below, or the message of the refusal would be missed.
  qzpgtest::LogCapture log;
  bool refused = false;
  bool accepted = false;
  for (int i = 0; i < 100 && !refused; ++i) {
    refused = !thread.startFunctor(&second);
    // Stays true once any attempt was accepted, even when a later one is refused; the wait at the
    // end depends on it.
    accepted = accepted || !refused;
  }
  // A fast machine may see no refusal in 100 tries only if each was accepted, so the log is
  // checked just when one happened.
  if (refused) {
    EXPECT_NE(log.all().find("Fail to start task"), std::string::npos);
  }
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return first.finished() > 0; }));
  if (accepted) {
    EXPECT_TRUE(qzpgtest::WaitFor([&] { return second.finished() > 0; }));
  }
}

TEST(ThreadedQuery, StoppedMidQueryAndNoServer) {
  qzPostgreConnectionPool pool("threaded-stop");
  // Declared outside the inner block so that both outlive the thread, whose destructor still
  // reports to them.
  Recorder sleeper("SELECT pg_sleep(10)"), waiting("SELECT 1");
  {
    qzPostgreThreadedQuery<> thread(qzpgtest::Params(), pool);
    ASSERT_TRUE(thread.startFunctor(&sleeper));
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return !thread.isIdle(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Accepted behind the running query, never started: still told once.
    ASSERT_TRUE(thread.startFunctor(&waiting));
  }
  // No waiting here: the destructor has returned, so the report must already be in.
  EXPECT_EQ(sleeper.finished(), 1) << "reported before the destructor ended";
  EXPECT_EQ(sleeper.mCode, TQS_Stopped);
  EXPECT_EQ(waiting.finished(), 1) << "an accepted functor is told before the destructor ends";
  EXPECT_EQ(waiting.mCode, TQS_Stopped);

  auto nowhere = qzpgtest::Params();
  nowhere.mPort = 1; // nothing listens there
  // Limits the connection attempt to 2 seconds, well inside the 10-second wait below.
  nowhere.mConnectTimeoutSec = 2;
  qzPostgreThreadedQuery<> thread(nowhere, pool);
  Recorder lonely("SELECT 1");
  ASSERT_TRUE(thread.startFunctor(&lonely));
  ASSERT_TRUE(qzpgtest::WaitFor([&] { return lonely.finished() > 0; }, 10000));
  EXPECT_EQ(lonely.mCode, TQS_NoConnection);
  EXPECT_FALSE(lonely.mMessage.empty()) << "the pool's text";
}

/// A loopback relay to the cluster whose connections the test cuts: the
/// client then sees its session end without a word from the server, as when
/// the network drops.
class CuttableRelay {
public:
  // Binding to port 0 lets the kernel choose a free one, which getsockname() then reads back for
  // port(). The relay thread starts last, when the sockets and the pipe it polls exist.
  CuttableRelay() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(mListen, 8), 0);
    EXPECT_EQ(::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length), 0);
    mPort = ntohs(address.sin_port);
    EXPECT_EQ(::pipe2(mWake, O_CLOEXEC), 0);
    mThread = std::thread([this] { run(); });
  }
  ~CuttableRelay() {
    // The flag is set before the byte is written, so the woken loop finds it. Only after the join
    // may this thread touch mPairs and close the descriptors the loop was polling.
    mStop = true;
    (void)::write(mWake[1], "s", 1);
    mThread.join();
    cutAll();
    for (int fd : {mListen, mWake[0], mWake[1]}) ::close(fd);
  }
  std::uint16_t port() const { return mPort; }
  // Asks the relay thread to cut and waits until it has cleared mCut, so the connections are
  // normally closed when this returns.
  void cut() {
    mCut = true;
    (void)::write(mWake[1], "c", 1);
    qzpgtest::WaitFor([this] { return !mCut.load(); });
  }

private:
  // Uses mPairs without a lock: call it on the relay thread, or after that thread was joined.
  void cutAll() {
    for (const auto& [client, server] : mPairs) {
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
      ::close(server);
    }
    mPairs.clear();
  }
  // Moves bytes between the two sides of each pair on one thread. The poll list is rebuilt on each
  // round: the listener at 0, the wake pipe at 1, then client and server of pair k at 2 + 2k and 3
  // + 2k.
  void run() {
    while (!mStop) {
      std::vector<pollfd> watched{{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
      for (const auto& [client, server] : mPairs) {
        watched.push_back({client, POLLIN, 0});
        watched.push_back({server, POLLIN, 0});
      }
      // The one-second limit makes the loop look at mStop again even if no wake-up arrives.
      if (::poll(watched.data(), watched.size(), 1000) <= 0) continue;
      if (watched[1].revents) {
        char drained[16];
        (void)::read(mWake[0], drained, sizeof drained);
        if (mCut) {
          cutAll();
          mCut = false;
          // The list still names the descriptors just closed, so it must not be used any further.
          continue;
        }
      }
      if (watched[0].revents) {
        const int client = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(qzpgtest::Params().mPort);
        // If the cluster cannot be reached, the client is closed at once instead of being left
        // waiting.
        if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
          mPairs.emplace_back(client, server);
        } else {
          ::close(client);
          ::close(server);
        }
        // Data ready on the other sockets is not lost: poll() reports it again on the next round.
        continue;
      }
      for (std::size_t i = 2; i < watched.size(); ++i) {
        if (!watched[i].revents) continue;
        // Undoes the layout of the list: entries 2 and 3 belong to pair 0, entry 5 to pair 1.
        const auto& pair = mPairs[(i - 2) / 2];
        const int from = watched[i].fd;
        const int to = from == pair.first ? pair.second : pair.first;
        char buffer[65536];
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
        // the test process. When a side has finished sending, the other is told by the shutdown
        // below, while its answers can still pass.
        if (got > 0) (void)::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
        else ::shutdown(to, SHUT_WR);
      }
    }
  }

  int mListen = -1;
  // Read end first, write end second. A byte written here interrupts poll() for a cut or a stop.
  int mWake[2] = {-1, -1};
  std::uint16_t mPort = 0;
  std::vector<std::pair<int, int>> mPairs; // client side, server side; the relay thread's
  std::atomic<bool> mStop{false};
  // Set by cut() and cleared by the relay thread, so it serves as request and acknowledgement.
  std::atomic<bool> mCut{false};
  std::thread mThread;
};

// The session ends under a running query: the functor hears why, in the
// server's words when it said something, else in the library's.
TEST(ThreadedQuery, ALostConnectionSaysWhy) {
  // Declared before the pool and the thread, so it is destroyed after them and their connection
  // has a relay to the end.
  CuttableRelay relay;
  auto relayed = qzpgtest::Params();
  relayed.mPort = relay.port();
  qzPostgreConnectionPool pool("threaded-lost");
  qzPostgreThreadedQuery<> thread(relayed, pool);
  // The SQL comment makes the text distinctive, so pg_stat_activity can be searched for exactly
  // this statement.
  const std::string sql = "SELECT pg_sleep(30) /* to be cut */";
  const std::string running = "SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                              "state = 'active' AND query = '" + sql + "'";
  const struct {
    const char* how;
    std::function<void()> end;
    const char* text;
  } cases[] = {
      {"terminated",
       [&] {
         // The count of "1" shows that exactly one backend was terminated, the one running the
         // relayed query.
         EXPECT_EQ(qzpgtest::RawQuery("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                      "WHERE pid <> pg_backend_pid() AND query = '" + sql + "'"),
                   "1");
       },
       "terminating connection due to administrator command"},
      // Last: the server does not see the cut while its backend sleeps.
      {"cut", [&] { relay.cut(); }, "server closed the connection"},
  };
  for (const auto& c : cases) {
    Recorder sleeper(sql);
    // The second case starts on the same thread, so it also needs a new connection after the first
    // one was terminated.
    ASSERT_TRUE(thread.startFunctor(&sleeper));
    // The session is ended only after the server shows the statement as active; earlier, the loss
    // would hit the connecting phase.
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return qzpgtest::RawQuery(running) == "1"; })) << c.how;
    c.end();
    ASSERT_TRUE(qzpgtest::WaitFor([&] { return sleeper.finished() > 0; }, 10000)) << c.how;
    // The server's last words may come as the query's error (3) or with
    // the end of the session (7): the text is there either way.
    EXPECT_TRUE(sleeper.mCode == TQS_NoConnection || sleeper.mCode == TQS_ServerError)
        << c.how << " " << sleeper.mCode;
    EXPECT_NE(sleeper.mMessage.find(c.text), std::string::npos)
        << c.how << ", code " << sleeper.mCode << ": '" << sleeper.mMessage << "'";
  }
  // After the cut the backend may still be sleeping, for up to 30 seconds; it is ended here so
  // that it does not linger in the cluster.
  qzpgtest::RawQuery("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                     "pid <> pg_backend_pid() AND query = '" + sql + "'");
}

TEST(ThreadedQuery, CreateDestroyCyclesEnd) {
  // A stop landing just before the thread's wait must not be lost. The idle
  // thread waits without time limit, so a lost stop leaves its destructor
  // blocked for good: each cycle must end, however slowly a loaded machine
  // runs the many thread hand-overs of the whole loop.
  constexpr int kCycles = 10000;
  // On the heap so that the failure path can give up ownership and leave the pool alive for a
  // blocked destructor.
  auto pool = std::make_unique<qzPostgreConnectionPool>("threaded-cycles");
  std::atomic<int> ended{0};
  std::thread cycles([&ended, pool = pool.get()] {
    for (int i = 0; i < kCycles; ++i) {
      { qzPostgreThreadedQuery<> thread(qzpgtest::Params(), *pool); }
      // Counted after the braces have closed, so a cycle is complete only when the destructor has
      // returned.
      ended.fetch_add(1);
    }
  });
  // The 10-second limit applies to progress, not to the whole loop: each pass waits for at least
  // one more cycle than was last seen.
  for (int seen = 0; seen < kCycles; seen = ended.load()) {
    if (!qzpgtest::WaitFor([&] { return ended.load() > seen; }, 10000)) {
      ADD_FAILURE() << "cycle " << seen << " never ended: its stop was lost";
      // The blocked destructor still uses the pool: both stay.
      cycles.detach();
      pool.release();
      return;
    }
  }
  cycles.join();
}

} // namespace
