// The driver itself: installing, refusing and replacing tasks, delivery at
// the frame update, cancels, the destructor, the request headers and the
// status texts. Task bodies of the tests' own hold the worker where a case
// needs it.

#include "AssetDriverAccess.h"
#include "DriverTestSupport.h"
#include "QzLogCapture.h"

#include <TaskCore/Container.h>

#include <JsonQtKit/Json2Qt.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>

namespace drivertest {
namespace {

using kv::asset::AssetDriverAccess;

/// A body that blocks until released, and reports that it started.
class Gate {
public:
  // The returned function keeps a pointer to this gate and runs on the worker, so the gate must
  // outlive the driver; the tests declare it first for that reason.
  AssetDriverAccess::tTaskBody body() {
    return [this](Driver::ThreadTask&, Driver::ThreadCtx& context) {
      std::unique_lock<std::mutex> lock(mMutex);
      ++mStarted;
      mChanged.notify_all();
      // The cancel flag is polled, as the HTTP layer does.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Ends on open, on cancel or after ten seconds, the last so that a failing test does not
      // hang. Setting the cancel flag does not notify the condition variable, hence the wait in
      // steps of one millisecond. The wait releases the mutex, which lets open() in.
      while (!mOpen && !context.isCanceled() && std::chrono::steady_clock::now() < end)
        mChanged.wait_for(lock, std::chrono::milliseconds(1));
      // Written by every body as it ends, so the value tells about the latest one to finish.
      mSawCancel = context.isCanceled();
    };
  }
  // The gate stays open from here on: bodies started later run straight through.
  void open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }
  // The count is cumulative over the gate's life, so a second body is awaited with 2, not 1. False
  // means that the ten seconds ran out.
  bool waitStarted(int count) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mStarted >= count; });
  }
  bool sawCancel() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSawCancel;
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mStarted = 0;
  bool mOpen = false;
  bool mSawCancel = false;
};

// The body is replaced before the driver is handed out, so no request of the test can reach the
// real one.
std::unique_ptr<Driver> GatedDriver(Gate& gate, bool disabled = false) {
  qz::qzMultithreadTemplateHolder<std::string> holder(std::string("t"));
  auto driver = std::make_unique<Driver>(nullptr, holder, disabled);
  AssetDriverAccess::setTaskBody(*driver, gate.body());
  return driver;
}

using CommitReceived = Received<Driver::tCommitResults>;
using GetReceived = Received<Driver::tGetResults>;

// The request list is empty, which the driver accepts as a task like another. The address of
// received is kept as user data and must stay valid until the delivery or the driver's end.
bool Commit(Driver& driver, CommitReceived& received) {
  Driver::tCommitRequests requests;
  return driver.commitContainers(requests, &CommitReceived::Callback, &received);
}

bool Get(Driver& driver, GetReceived& received, bool interruptible) {
  Driver::tGetRequests requests{{"a", {}}};
  return driver.getContainers(requests, Driver::GB_ListedRevisions, &GetReceived::Callback,
                              &received, interruptible);
}

TEST(AssetDriver, ADisabledDriverWarnsOnceAndNeverCalls) {
  qztest::LogCapture log;
  Gate gate;
  auto driver = GatedDriver(gate, true);
  CommitReceived received;
  Driver::tCommitRequests requests{CommitRequest(WritableContainer())};
  EXPECT_FALSE(driver->commitContainers(requests, &CommitReceived::Callback, &received));
  // The list is taken from the caller even when the request is refused, so it cannot be submitted
  // again as it is.
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(Commit(*driver, received));
  GetReceived got;
  EXPECT_FALSE(Get(*driver, got, true));
  // With no task installed, both calls have to return at once and deliver nothing.
  driver->waitEndOfTask();
  driver->onFrameUpdate();
  // Once in the process: an earlier disabled driver may have said it.
  EXPECT_LE(log.count("Asset driver is disabled"), 1);
  EXPECT_EQ(received.mCalls + got.mCalls, 0);
  EXPECT_FALSE(driver->isTaskRunning());
}

TEST(AssetDriver, ACommitDuringACommitIsRefusedAndTheFirstStillArrives) {
  qztest::LogCapture log;
  Gate gate;
  auto driver = GatedDriver(gate);
  CommitReceived first, second;
  ASSERT_TRUE(Commit(*driver, first));
  // With the gate closed the first body cannot end, so the second commit is certain to meet a
  // running task.
  ASSERT_TRUE(gate.waitStarted(1));
  EXPECT_FALSE(Commit(*driver, second));
  EXPECT_EQ(log.count("There is already an active task on AssetDriver"), 1);
  gate.open();
  driver->waitEndOfTask();
  EXPECT_EQ(first.mCalls, 1);
  EXPECT_EQ(second.mCalls, 0);
  // The refusal must leave the running commit alone, not cancel it.
  EXPECT_FALSE(gate.sawCancel());
}

TEST(AssetDriver, AnInterruptibleFetchIsCanceledAndDeliveredInsideTheNextRequest) {
  Gate gate;
  auto driver = GatedDriver(gate);
  GetReceived first, second;
  ASSERT_TRUE(Get(*driver, first, true));
  ASSERT_TRUE(gate.waitStarted(1));
  // The gate is still closed, so the first body can end only through the cancel this request
  // sends; the call returns once the old task is delivered and the new one installed.
  ASSERT_TRUE(Get(*driver, second, false));
  // Delivered on this thread, before the new request was installed.
  EXPECT_EQ(first.mCalls, 1);
  // The second body cannot have overwritten this value yet, because it is held until the gate
  // opens.
  EXPECT_TRUE(gate.sawCancel());
  ASSERT_TRUE(gate.waitStarted(2));
  // The new task is not interruptible: a third request is refused.
  GetReceived third;
  // What counts is the flag of the installed task, not that of the newcomer: the third request is
  // interruptible itself and is refused all the same.
  EXPECT_FALSE(Get(*driver, third, true));
  gate.open();
  driver->waitEndOfTask();
  EXPECT_EQ(second.mCalls, 1);
  EXPECT_EQ(third.mCalls, 0);
}

TEST(AssetDriver, AFinishedTaskStaysRunningUntilTheNextFrame) {
  Gate gate;
  auto driver = GatedDriver(gate);
  EXPECT_FALSE(driver->cancelCurrentRequest());
  CommitReceived received;
  // Opened ahead of the commit, so the body ends at once and the task is left finished but
  // undelivered.
  gate.open();
  ASSERT_TRUE(Commit(*driver, received));
  ASSERT_TRUE(gate.waitStarted(1));
  // Give the worker the time to mark the end; nothing delivers meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(driver->isTaskRunning());
  EXPECT_EQ(received.mCalls, 0);
  // A finished, undelivered task can still be asked to stop: nothing changes.
  EXPECT_TRUE(driver->cancelCurrentRequest());
  // Repeats the frame update because the sleep above does not guarantee that the worker has marked
  // the end.
  ASSERT_TRUE(WaitFor([&] {
    driver->onFrameUpdate();
    return received.mCalls > 0;
  }));
  EXPECT_EQ(received.mCalls, 1);
  EXPECT_FALSE(driver->isTaskRunning());
  // The task is gone after its delivery, so a further frame must not call the callback again.
  driver->onFrameUpdate();
  EXPECT_EQ(received.mCalls, 1);
  EXPECT_FALSE(driver->cancelCurrentRequest());
}

// The callback of a replaced task starts a request of its own: that one is
// installed, and the replacing request is refused.
struct Chain {
  Driver* mDriver = nullptr;
  GetReceived mOwn;
  bool mInstalled = false;
  int mCalls = 0;
  static void Callback(Driver::tGetResults&, void* self) {
    auto* chain = static_cast<Chain*>(self);
    ++chain->mCalls;
    // Runs inside the driver's own getContainers, so the driver is entered a second time on the
    // same thread. The request is made non-interruptible so that the outer one cannot cancel and
    // replace it in turn.
    chain->mInstalled = Get(*chain->mDriver, chain->mOwn, false);
  }
};

TEST(AssetDriver, ACallbacksOwnRequestIsInstalled) {
  qztest::LogCapture log;
  Gate gate;
  auto driver = GatedDriver(gate);
  gate.open();
  Chain chain;
  chain.mDriver = driver.get();
  Driver::tGetRequests requests{{"a", {}}};
  ASSERT_TRUE(driver->getContainers(requests, Driver::GB_ListedRevisions, &Chain::Callback,
                                    &chain, true));
  GetReceived replacing;
  // This call delivers the first task, whose callback installs mOwn; when control comes back the
  // place is taken and the request is refused, with one log line.
  EXPECT_FALSE(Get(*driver, replacing, false));
  EXPECT_EQ(chain.mCalls, 1);
  EXPECT_TRUE(chain.mInstalled);
  EXPECT_EQ(log.count("There is already an active task on AssetDriver"), 1);
  // Delivers mOwn while chain still exists; chain is declared after the driver and is destroyed
  // before it.
  driver->waitEndOfTask();
  EXPECT_EQ(chain.mOwn.mCalls, 1);
  EXPECT_EQ(replacing.mCalls, 0);
}

TEST(AssetDriver, DestroyedWhileABodyRunsTheCallbackIsNeverCalled) {
  Gate gate;
  GetReceived received;
  {
    auto driver = GatedDriver(gate);
    ASSERT_TRUE(Get(*driver, received, false));
    ASSERT_TRUE(gate.waitStarted(1));
    // The gate was never opened, so the destructor has to cancel the body to end the worker. The
    // results object lives outside the block and can still be checked after the driver is gone.
    driver.reset();
  }
  EXPECT_TRUE(gate.sawCancel());
  EXPECT_EQ(received.mCalls, 0);
}

TEST(AssetDriver, NullCallbacksAndEmptyRequestsAreDeliveredQuietly) {
  Gate gate;
  gate.open();
  auto driver = GatedDriver(gate);
  Driver::tCommitRequests requests;
  EXPECT_TRUE(driver->commitContainers(requests, nullptr, nullptr));
  driver->waitEndOfTask();
  EXPECT_FALSE(driver->isTaskRunning());
}

// A wait on another thread while the frame update is inside the callback:
// the wait returns only once the callback has run.
struct SlowCallback {
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mEntered = false;
  bool mRelease = false;
  bool mDone = false;
  // Holds the delivery at a known point until the test sets mRelease. The wait gives the mutex
  // back, so the test can read mEntered and set mRelease meanwhile; mDone is set last and marks
  // the callback as over.
  static void Callback(Driver::tGetResults&, void* self) {
    auto* slow = static_cast<SlowCallback*>(self);
    std::unique_lock<std::mutex> lock(slow->mMutex);
    slow->mEntered = true;
    slow->mChanged.notify_all();
    slow->mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return slow->mRelease; });
    slow->mDone = true;
  }
};

TEST(AssetDriver, AWaitDuringADeliveryReturnsAfterTheCallback) {
  Gate gate;
  gate.open();
  auto driver = GatedDriver(gate);
  SlowCallback slow;
  Driver::tGetRequests requests{{"a", {}}};
  ASSERT_TRUE(driver->getContainers(requests, Driver::GB_ListedRevisions, &SlowCallback::Callback,
                                    &slow, false));
  // Plays the frame loop. The mutex is taken only after the frame update returns, since the
  // callback locks the same one within that update.
  std::thread frames([&] {
    WaitFor([&] {
      driver->onFrameUpdate();
      std::lock_guard<std::mutex> lock(slow.mMutex);
      return slow.mEntered;
    });
  });
  {
    std::unique_lock<std::mutex> lock(slow.mMutex);
    ASSERT_TRUE(slow.mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return slow.mEntered; }));
  }
  std::atomic<bool> waited{false};
  bool doneAtReturn = false;
  // doneAtReturn needs no atomic because it is read after the join. waited does, since the test
  // reads it while this thread is running.
  std::thread waiter([&] {
    driver->waitEndOfTask();
    std::lock_guard<std::mutex> lock(slow.mMutex);
    doneAtReturn = slow.mDone;
    waited = true;
  });
  // Gives a wait that returned too early the time to show itself. A thread that is slow to start
  // can only let the check pass, not make it fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(waited.load());
  {
    std::lock_guard<std::mutex> lock(slow.mMutex);
    slow.mRelease = true;
    slow.mChanged.notify_all();
  }
  waiter.join();
  frames.join();
  EXPECT_TRUE(doneAtReturn);
}

// A callback that waits for the end of the task it is the callback of.
struct WaitingCallback {
  Driver* mDriver = nullptr;
  int mCalls = 0;
  static void Callback(Driver::tGetResults&, void* self) {
    auto* waiting = static_cast<WaitingCallback*>(self);
    ++waiting->mCalls;
    // Called from within the delivery the wait would be waiting for; a driver that did not
    // recognise this would block here for good.
    waiting->mDriver->waitEndOfTask();
  }
};

TEST(AssetDriver, ACallbackThatWaitsForItsOwnTaskReturns) {
  Gate gate;
  gate.open();
  auto driver = GatedDriver(gate);
  WaitingCallback waiting;
  waiting.mDriver = driver.get();
  Driver::tGetRequests requests{{"a", {}}};
  ASSERT_TRUE(driver->getContainers(requests, Driver::GB_ListedRevisions,
                                    &WaitingCallback::Callback, &waiting, false));
  driver->waitEndOfTask();
  EXPECT_EQ(waiting.mCalls, 1);
}

// Requests that replace each other while another thread cancels and waits:
// every accepted request is delivered exactly once, and nothing races.
struct Counted {
  // Atomic because a task may be delivered on either thread: by the requests and frame updates of
  // the one or by the waits of the other.
  std::atomic<int> mDelivered{0};
  static void Callback(Driver::tGetResults&, void* self) {
    ++static_cast<Counted*>(self)->mDelivered;
  }
};

TEST(AssetDriver, ReplacementsCancelsAndWaitsFromTwoThreads) {
  qz::qzMultithreadTemplateHolder<std::string> holder(std::string("t"));
  Driver driver(nullptr, holder, false);
  AssetDriverAccess::setTaskBody(driver, [](Driver::ThreadTask&, Driver::ThreadCtx& context) {
    // Short and cancellable at each step, so that over many rounds a cancel can fall before,
    // during or after the body.
    for (int i = 0; i < 200 && !context.isCanceled(); ++i) std::this_thread::yield();
  });
  constexpr int kRequests = 300;
  // Sized once and never grown: the addresses of the elements are the user data of the requests.
  std::vector<Counted> counts(kRequests);
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!done.load()) {
      driver.cancelCurrentRequest();
      driver.waitEndOfTask();
    }
  });
  int accepted = 0;
  std::vector<bool> installed(kRequests, false);
  for (int i = 0; i < kRequests; ++i) {
    Driver::tGetRequests requests{{"a", {}}};
    // The outcome is noted per request, because a refused one must end with a count of 0 and an
    // accepted one with exactly 1.
    installed[i] = driver.getContainers(requests, Driver::GB_ListedRevisions, &Counted::Callback,
                                        &counts[i], true);
    accepted += installed[i] ? 1 : 0;
    driver.onFrameUpdate();
  }
  done.store(true);
  other.join();
  // Delivers a last task that neither thread had picked up when the loops ended.
  driver.waitEndOfTask();
  // Without an accepted request the comparison below would hold trivially.
  EXPECT_GT(accepted, 0);
  for (int i = 0; i < kRequests; ++i)
    EXPECT_EQ(counts[i].mDelivered.load(), installed[i] ? 1 : 0) << i;
}

TEST(AssetDriver, StatusTexts) {
  struct Case {
    Driver::RequestResultStatus status;
    const char* text;
  };
  // An empty message leaves no space behind the name, and a default status reads as unknown error,
  // not as success. The message can be given as a std::string or a QString.
  const Case cases[] = {
      {{Driver::RRST_Ok, QString()}, "RRST_Ok"},
      {{Driver::RRST_CriticalError, std::string("Invalid write rights")},
       "RRST_CriticalError Invalid write rights"},
      {{Driver::RRST_FailDueToConflict, QStringLiteral("x")}, "RRST_FailDueToConflict x"},
      {{}, "RRST_UnknownError"},
      {{Driver::RRST_EnumCount, QString()}, "RRST_EnumCount"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.toString().toStdString(), c.text);
    std::ostringstream stream;
    stream << c.status;
    EXPECT_EQ(stream.str(), c.text);
  }
  EXPECT_EQ(Driver::__GetEnumToStringMapOf_RequestResultStatusType().size(), 9u);
}

TEST(AssetDriver, ContainerSizeEstimate) {
  Gate gate;
  auto driver = GatedDriver(gate);
  // A null container is accepted and ignored.
  driver->estimateContainerSize(nullptr);
  kv::asset::Container container;
  container.setName(QStringLiteral("a name that marks the document modified"));
  container.addResource("img_1.png", QByteArray(3000, 'x'));
  ASSERT_TRUE(container.needToUpdateSize());
  driver->estimateContainerSize(&container);
  EXPECT_FALSE(container.needToUpdateSize());
  PrivateContainer record;
  container.toPrivateContainer(record);
  QVariantMap map;
  record.toVariantMap(map, true);
  QByteArray text;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(map, text, true));
  // The size is the length of the document's JSON text plus the resources' own bytes, so a text of
  // 500 bytes with 3000 bytes of resources would give 3500.
  EXPECT_EQ(container.byteSize(), static_cast<std::uint64_t>(text.size()) + container.getResourcesSize());
  // Up to date: not computed again.
  container.setByteSize(7);
  driver->estimateContainerSize(&container);
  EXPECT_EQ(container.byteSize(), 7u);
}

TEST(AssetDriver, ContainersAndContentsUsedTwiceInABatchAreLogged) {
  qztest::LogCapture log;
  Gate gate;
  gate.open();
  auto driver = GatedDriver(gate);
  PrivateContainer shared = WritableContainer();
  PrivateContainer session;
  Access::isSession(session) = true;
  // The same container is in the batch twice, once directly and once inside the session, so its id
  // and its content id both repeat. The commit is still accepted; the repetition is only logged.
  Access::containers(session).push_back(shared);
  Driver::tCommitRequests requests{CommitRequest(shared), CommitRequest(session)};
  ASSERT_TRUE(driver->commitContainers(requests, nullptr, nullptr));
  driver->waitEndOfTask();
  const std::string id = shared.getRevisionInfo().mContainerId.toStdString();
  const std::string content =
      Access::contents(shared).front().mRevisionInformation.mContentId.toStdString();
  EXPECT_TRUE(log.has(qz::DEBUG, "debugAsset",
                      "ensureContainerIndependance => Found same container " + id + " twice"));
  EXPECT_TRUE(log.has(qz::DEBUG, "debugAsset",
                      "ensureContainerIndependance => Found same content " + content + " twice"));
}

// The headers every request carries, as the loopback server logged them.
qz::qzVariant::qzVariantMapImpl FirstRequestHeaders(const std::string& token) {
  // The token's length keeps the scripts and logs of two calls within one test apart: the tokens
  // used below have 12 and 19 characters.
  const std::string key = qztest::TestTag() + std::to_string(token.size());
  qztest::Canned(key, R"({"db/_all_docs": {"status": 200, "chunks": ["{\"rows\":[]}"]}})");
  auto driver = MakeDriver(qztest::CannedServer(key), "db", token);
  Fetch(*driver, {{"a", {}}}, Driver::GB_SkipUpToDate);
  const auto log = qztest::CannedLog(key);
  EXPECT_FALSE(log.empty());
  // Returning here avoids indexing an empty log after the expectation above has failed.
  if (log.empty()) return {};
  return log[0].getMap().find("headers")->second.getMap();
}

TEST(AssetDriver, RequestsCarryTheBearerTokenAndNeverALineBreak) {
  auto headers = FirstRequestHeaders("secret-token");
  EXPECT_EQ(headers["authorization"].toString(), "Bearer secret-token");

  qztest::LogCapture log;
  headers = FirstRequestHeaders("evil\r\nX-Injected: 1");
  EXPECT_EQ(headers.find("x-injected"), headers.end());
  // The whole token is dropped, not just the part from the line break on, so the header is left
  // with its bare prefix.
  EXPECT_EQ(headers["authorization"].toString(), "Bearer ");
  EXPECT_TRUE(log.has(qz::WARNING, "", "line break"));
  // The warning must not repeat any of the rejected token.
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find("evil"), std::string::npos);
}

TEST(AssetDriver, ATrailingSlashOfTheServerIsDropped) {
  const std::string key = qztest::TestTag();
  qztest::Canned(key, R"({"db/_all_docs": {"status": 200, "chunks": ["{\"rows\":[]}"]}})");
  qz::couch::CouchConnectionParameters server = qztest::CannedServer(key);
  // An empty last segment is how a trailing slash appears in the path. If it were kept, the
  // request path would have two slashes in a row before "db".
  server.editPath().push_back("");
  auto driver = MakeDriver(server, "db");
  Fetch(*driver, {{"a", {}}}, Driver::GB_SkipUpToDate);
  const auto log = qztest::CannedLog(key);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].getMap().find("path")->second.toString(),
            "/canned/" + key + "/db/_all_docs?include_docs=false");
}

} // namespace
} // namespace drivertest
