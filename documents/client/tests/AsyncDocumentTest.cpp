// The life cycle of the query objects, on a filter with fake backends: one
// request per content version, cancellation by modification, deferred
// signals, request tags and their wrap-around.

#include <TaskCore/AsyncDocument.h>
#include <TaskCore/Filter.h>

#include "QueryModelAccess.h"
#include "QueryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kv::client::AsyncDocumentAccess;
using kv::client::Filter;
using kv::client::ImplementableObjectAccess;
using querytest::Attach;
using querytest::Completion;
using querytest::FakeFilterImplementation;
using querytest::PumpQueued;
using querytest::PumpUntil;
using querytest::SignalLog;

namespace {

std::unique_ptr<Filter> NewFilter() {
  querytest::EnsureApplication();
  return std::make_unique<Filter>(Filter::FilterId(QByteArray("F1")),
                                  Filter::FilterType{Filter::LiteralFilter});
}

void ListenToDocument(SignalLog& log, const Filter& filter) {
  log.listen(&filter, &Filter::asyncDocumentStartImmediateUpdate, "immediate");
  log.listen(&filter, &Filter::asyncDocumentStartUpdate, "start");
  log.listen(&filter, &Filter::asyncDocumentUpdateDone, "done");
}

} // namespace

TEST(AsyncDocument, OneRequestPerVersionAndTheSignalsInOrder) {
  auto filter = NewFilter();
  auto* backend = Attach<FakeFilterImplementation>(*filter);
  SignalLog log;
  ListenToDocument(log, *filter);

  // A new document is modified already: changing it keeps version 1.
  filter->setInverted(true);
  EXPECT_EQ(AsyncDocumentAccess::version(*filter), 1u);

  bool started = false;
  filter->updateFilter(&started);
  EXPECT_TRUE(started);
  EXPECT_EQ(log.names(), std::vector<std::string>{"immediate"});
  filter->updateFilter(&started);
  EXPECT_FALSE(started);
  EXPECT_EQ(backend->mStarts, 1);
  EXPECT_TRUE(filter->isAsyncDocumentUpdating());

  backend->complete();
  EXPECT_FALSE(filter->isAsyncDocumentReady()); // its signals are still due
  ASSERT_TRUE(PumpUntil([&] { return filter->isAsyncDocumentReady(); }));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"immediate", "start", "done"}));
  filter->updateFilter(&started);
  EXPECT_FALSE(started);
}

TEST(AsyncDocument, AModificationWhileRunningCancelsIt) {
  auto filter = NewFilter();
  auto* backend = Attach<FakeFilterImplementation>(*filter);
  SignalLog log;
  ListenToDocument(log, *filter);
  filter->updateFilter();
  PumpQueued();
  log.clear();

  filter->setFilterOperator(Filter::Intersection);
  EXPECT_EQ(backend->mCancels, 1);
  EXPECT_FALSE(filter->isAsyncDocumentUpdating());
  EXPECT_TRUE(log.names().empty()); // the end comes from the event loop
  PumpQueued();
  EXPECT_EQ(log.names(), std::vector<std::string>{"done"});
  EXPECT_FALSE(filter->isAsyncDocumentReady());
  EXPECT_EQ(AsyncDocumentAccess::doneVersion(*filter), 0u);

  // The answer of the cancelled request is ignored, also once the next one
  // runs; the answer of the next one is not.
  const std::uint64_t cancelledTag = backend->mStartedTag;
  backend->completeUnder(cancelledTag);
  EXPECT_FALSE(filter->isAsyncDocumentUpdating());
  filter->updateFilter();
  ASSERT_EQ(backend->mStarts, 2);
  EXPECT_NE(backend->mStartedTag, cancelledTag);
  backend->completeUnder(cancelledTag);
  EXPECT_TRUE(filter->isAsyncDocumentUpdating());
  backend->completeUnder(0);
  EXPECT_TRUE(filter->isAsyncDocumentUpdating());
  backend->completeUnder(backend->mStartedTag);
  EXPECT_FALSE(filter->isAsyncDocumentUpdating());
  EXPECT_TRUE(PumpUntil([&] { return filter->isAsyncDocumentReady(); }));
}

TEST(AsyncDocument, RefusedUpdatesStillAdvanceTheVersion) {
  auto filter = NewFilter();
  Attach<FakeFilterImplementation>(*filter, Completion::Immediate);
  filter->updateFilter();
  ASSERT_TRUE(PumpUntil([&] { return filter->isAsyncDocumentReady(); }));
  const std::uint32_t version = AsyncDocumentAccess::version(*filter);

  filter->setAsyncDocumentAcceptUpdate(false);
  filter->setInverted(true); // marks modified; the filter's request is refused
  bool started = true;
  filter->updateFilter(&started);
  EXPECT_FALSE(started);
  EXPECT_EQ(AsyncDocumentAccess::version(*filter), version + 1);
  EXPECT_FALSE(filter->isAsyncDocumentReady());

  // Accepting again starts nothing by itself.
  filter->setAsyncDocumentAcceptUpdate(true);
  EXPECT_FALSE(filter->isAsyncDocumentUpdating());
  filter->updateFilter(&started);
  EXPECT_TRUE(started);
}

TEST(AsyncDocument, WithoutImplementationsARequestCompletesInsideItsStart) {
  auto filter = NewFilter();
  SignalLog log;
  ListenToDocument(log, *filter);
  filter->updateFilter();
  EXPECT_FALSE(filter->isAsyncDocumentUpdating());
  EXPECT_TRUE(filter->hasAsyncDocumentPendingSignals());
  EXPECT_EQ(log.names(), std::vector<std::string>{"immediate"});
  PumpQueued();
  EXPECT_EQ(log.names(), (std::vector<std::string>{"immediate", "start", "done"}));
  EXPECT_TRUE(filter->isAsyncDocumentReady());
  EXPECT_FALSE(filter->hasError());
}

TEST(AsyncDocument, TwoImplementationsReportOnceAllHaveAnswered) {
  struct Case {
    QString first, second, joined;
  } cases[] = {
      {"", "", ""},
      {"e1", "", "e1"},
      {"", "e2", "e2"},
      {"e1", "e2", "e1,e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined.toStdString());
    auto filter = NewFilter();
    auto* first = new FakeFilterImplementation(filter.get());
    auto* second = new FakeFilterImplementation(filter.get());
    filter->setImplementations({first, second});
    filter->updateFilter();
    first->mError = c.first;
    second->mError = c.second;

    first->complete();
    EXPECT_TRUE(filter->isAsyncDocumentUpdating());
    first->complete(); // no longer running: ignored
    EXPECT_TRUE(filter->isAsyncDocumentUpdating());
    second->complete();
    EXPECT_FALSE(filter->isAsyncDocumentUpdating());
    EXPECT_EQ(filter->getLastError(), c.joined);
    EXPECT_EQ(filter->hasError(), !c.joined.isEmpty());
  }
}

TEST(AsyncDocument, ImplementationsAreStartedCancelledAndOwned) {
  auto filter = NewFilter();
  bool firstGone = false;
  bool secondGone = false;
  auto* first = new FakeFilterImplementation(filter.get());
  first->mDestroyed = &firstGone;
  filter->setImplementations({first});
  filter->updateFilter();
  filter->cancelFilterUpdate();
  EXPECT_EQ(first->mCancels, 1);
  EXPECT_EQ(first->getRequestId(), 0u);

  // Replaced while it runs: the replaced one goes, the request ends with
  // the answers it had.
  filter->updateFilter();
  auto* second = new FakeFilterImplementation(filter.get());
  second->mDestroyed = &secondGone;
  filter->setImplementations({second});
  EXPECT_TRUE(firstGone);
  EXPECT_FALSE(filter->isAsyncDocumentUpdating());
  EXPECT_EQ(filter->getDebugIdString(), "Filter [1] fake");

  // Destroyed with its filter.
  filter.reset();
  EXPECT_TRUE(secondGone);
}

TEST(AsyncDocument, VersionsAndRequestTagsSkipZero) {
  auto filter = NewFilter();
  auto* backend = Attach<FakeFilterImplementation>(*filter);
  AsyncDocumentAccess::setUpToDateAt(*filter, 0xFFFFFFFFu);
  filter->setInverted(true);
  EXPECT_EQ(AsyncDocumentAccess::version(*filter), 1u);

  ImplementableObjectAccess::setNextRequestId(*filter, ~std::uint64_t(0));
  filter->updateFilter();
  EXPECT_EQ(backend->mStartedTag, ~std::uint64_t(0));
  filter->setInverted(false);
  filter->updateFilter();
  EXPECT_EQ(backend->mStartedTag, 1u);
  backend->complete();
  EXPECT_EQ(AsyncDocumentAccess::doneVersion(*filter), AsyncDocumentAccess::version(*filter));
}

TEST(AsyncDocument, DestroyedWhileItsRequestAndSignalsArePending) {
  auto filter = NewFilter();
  bool backendGone = false;
  Attach<FakeFilterImplementation>(*filter)->mDestroyed = &backendGone;
  SignalLog log;
  ListenToDocument(log, *filter);
  filter->updateFilter();
  filter->setInverted(true); // cancels: its end is due from the event loop
  filter.reset();
  EXPECT_TRUE(backendGone);
  PumpQueued();
  EXPECT_EQ(log.names(), std::vector<std::string>{"immediate"});
}

TEST(AsyncDocument, DestroyedByAListenerOfEachOfItsSignals) {
  // A listener may drop the document as soon as it hears from it; what the
  // document had still to do is dropped with it.
  using Signal = void (kv::client::AsyncDocument::*)();
  const std::vector<std::pair<const char*, Signal>> cases{
      {"immediate", &kv::client::AsyncDocument::asyncDocumentStartImmediateUpdate},
      {"start", &kv::client::AsyncDocument::asyncDocumentStartUpdate},
      {"done", &kv::client::AsyncDocument::asyncDocumentUpdateDone},
  };
  for (const auto& [name, signal] : cases) {
    SCOPED_TRACE(name);
    Filter* filter = NewFilter().release();
    bool backendGone = false;
    Attach<FakeFilterImplementation>(*filter, Completion::Immediate)->mDestroyed = &backendGone;
    QObject::connect(filter, signal, [filter] { delete filter; });
    filter->updateFilter();
    EXPECT_TRUE(PumpUntil([&] { return backendGone; }));
    PumpQueued();
  }
}

namespace {

/// An asynchronous document with its mutex, whose request completes inside
/// its start: the mutex is taken again by the same thread.
class LockedDocument : public kv::client::AsyncDocument {
public:
  LockedDocument() : AsyncDocument(true, nullptr) {}
  std::string getDebugIdString() const override { return "locked"; }
  void update() { updateAsyncDocument(true); }

protected:
  void startRequest_impl() override { onAsyncDocumentUpdateDone(QString()); }
  void cancelRequest_impl() override {}
};

} // namespace

TEST(AsyncDocument, WithItsMutexAnotherThreadMayChangeTheVersions) {
  querytest::EnsureApplication();
  LockedDocument document;
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (int i = 0; i < 2000 && !stop; ++i) document.update();
  });
  for (int i = 0; i < 2000; ++i) {
    document.update();
    (void)document.isAsyncDocumentReady();
  }
  stop = true;
  other.join();
  EXPECT_TRUE(PumpUntil([&] { return document.isAsyncDocumentReady(); }));
}

namespace {

/// A document whose implementation has a lock of its own: the start takes
/// it and reports done at once, and a worker thread may report done while
/// holding it. The lock is taken with a time-out, so that a lock-order
/// inversion shows as a failure instead of a hang.
class SelfLockingDocument : public kv::client::AsyncDocument {
public:
  SelfLockingDocument() : AsyncDocument(true, nullptr) {}
  std::string getDebugIdString() const override { return "self-locking"; }
  void update() { updateAsyncDocument(true); }
  void reportDoneFromWorker() { onAsyncDocumentUpdateDone(QString()); }

  std::mutex mOwnLock;
  std::atomic<int> mStartTimeouts{0};

protected:
  void startRequest_impl() override {
    // Polled with try_lock: ThreadSanitizer does not see the timed lock's
    // clock call, and would report its unlock as one of an unlocked mutex.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::unique_lock lock(mOwnLock, std::defer_lock);
    while (!lock.try_lock()) {
      if (std::chrono::steady_clock::now() >= until) {
        ++mStartTimeouts;
        return;
      }
      std::this_thread::yield();
    }
    onAsyncDocumentUpdateDone(QString());
  }
  void cancelRequest_impl() override {}
};

} // namespace

TEST(AsyncDocument, AnImplementationReportingDoneUnderItsOwnLockDoesNotDeadlockItsStart) {
  querytest::EnsureApplication();
  SelfLockingDocument document;

  // One starting thread enters the start while a worker holds the
  // implementation's lock and reports done; the immediate signal, emitted
  // inside the start, lines the two up.
  std::atomic<bool> workerHolds{false};
  std::atomic<bool> workerGo{false};
  QObject::connect(&document, &kv::client::AsyncDocument::asyncDocumentStartImmediateUpdate,
                   &document, [&] {
                     workerGo = true;
                     const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                     while (!workerHolds && std::chrono::steady_clock::now() < until)
                       std::this_thread::yield();
                     // Leaves the worker time to block on the document.
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                   }, Qt::DirectConnection);
  std::thread worker([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!workerGo && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::lock_guard lock(document.mOwnLock);
    workerHolds = true;
    document.reportDoneFromWorker();
  });
  document.update();
  worker.join();
  EXPECT_TRUE(workerHolds);
  EXPECT_EQ(document.mStartTimeouts, 0);
  EXPECT_TRUE(PumpUntil([&] { return document.isAsyncDocumentReady(); }));

  // A short stress of the same pairing, under the sanitizers' eyes.
  QObject::disconnect(&document, nullptr, &document, nullptr);
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    while (!stop) {
      std::lock_guard lock(document.mOwnLock);
      document.reportDoneFromWorker();
    }
  });
  for (int i = 0; i < 500; ++i) document.update();
  stop = true;
  reporter.join();
  EXPECT_EQ(document.mStartTimeouts, 0);
  EXPECT_TRUE(PumpUntil([&] { return document.isAsyncDocumentReady(); }));
}

namespace {

/// Records what its implementation is asked to do; its first start waits,
/// with time-outs, for another thread to modify the document and ask for an
/// update, as a viewer thread may while a start is under way.
class RecordingDocument : public kv::client::AsyncDocument {
public:
  RecordingDocument() : AsyncDocument(true, nullptr) {}
  std::string getDebugIdString() const override { return "recording"; }
  void update() { updateAsyncDocument(false); }

  std::atomic<bool> mInFirstStart{false};
  std::atomic<bool> mOtherModified{false};
  std::atomic<bool> mOtherUpdated{false};
  std::mutex mEventsLock;
  std::vector<std::string> mEvents;

protected:
  void startRequest_impl() override {
    record("start");
    if (!mInFirstStart.exchange(true)) {
      WaitFor(mOtherModified);
      WaitFor(mOtherUpdated);
    }
    record("started");
  }
  void cancelRequest_impl() override { record("cancel"); }

private:
  static void WaitFor(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
  void record(const char* event) {
    std::lock_guard lock(mEventsLock);
    mEvents.emplace_back(event);
  }
};

} // namespace

TEST(AsyncDocument, AModificationAndUpdateDuringAStartWaitForItsEnd) {
  // The implementation sees one request at a time: started, then cancelled,
  // then the next one started, never a cancel or a start inside a start.
  querytest::EnsureApplication();
  RecordingDocument document;
  std::thread other([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!document.mInFirstStart && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    document.setAsyncDocumentModified();
    document.mOtherModified = true;
    document.update();
    document.mOtherUpdated = true;
  });
  document.update();
  other.join();
  EXPECT_TRUE(document.isAsyncDocumentUpdating());
  std::lock_guard lock(document.mEventsLock);
  EXPECT_EQ(document.mEvents,
            (std::vector<std::string>{"start", "started", "cancel", "start", "started"}));
}
