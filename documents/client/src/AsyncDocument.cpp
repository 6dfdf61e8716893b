#include <TaskCore/AsyncDocument.h>

#include <qzSystem/qzMutex.h>

#include <QPointer>
#include <QTimer>

namespace kv::client {

namespace {

std::uint32_t NextVersion(std::uint32_t version) {
  return version == 0xFFFFFFFFu ? 1u : version + 1u;
}

/// Holds the document's mutex for a scope, when the document has one.
class OptionalLock {
public:
  explicit OptionalLock(qz::qzMutex* mutex) : mMutex(mutex) {
    if (mMutex) mMutex->lock();
  }
  ~OptionalLock() {
    if (mMutex) mMutex->unlock();
  }
  OptionalLock(const OptionalLock&) = delete;
  OptionalLock& operator=(const OptionalLock&) = delete;

private:
  qz::qzMutex* mMutex;
};

} // namespace

AsyncDocument::AsyncDocument(bool withMutex, QObject* parent)
    : QObject(parent), mMutex(withMutex ? std::make_unique<qz::qzMutex>() : nullptr) {}

AsyncDocument::~AsyncDocument() = default;

void AsyncDocument::setAsyncDocumentAcceptUpdate(bool accept) {
  OptionalLock lock(mMutex.get());
  mAcceptUpdate = accept;
}

void AsyncDocument::updateAsyncDocument(bool modified, bool* started) {
  if (modified) setAsyncDocumentModified();
  bool didStart = false;
  bool start = false;
  {
    OptionalLock lock(mMutex.get());
    if (wantsStart()) {
      didStart = true;
      if (mStarting) {
        // Another call is inside a start: it starts this one when it returns,
        // so that starts never overlap.
        mStartAgain = true;
      } else {
        if (!beginStart()) {
          if (started) *started = false;
          return;
        }
        start = true;
      }
    }
  }
  // Started without the mutex: an implementation may take locks of its own
  // here and report done from another thread while holding them. It may also
  // complete at once (an object without implementations does).
  while (start) {
    startRequest_impl();
    OptionalLock lock(mMutex.get());
    // Cancelled while it was starting: the cancel reaches it now that it runs.
    if (mCancelAfterStart) {
      mCancelAfterStart = false;
      cancelRequest_impl();
    }
    start = mStartAgain && wantsStart();
    mStartAgain = false;
    if (start && !beginStart()) break;
    if (!start) mStarting = false;
  }
  if (started) *started = didStart;
}

bool AsyncDocument::wantsStart() const {
  return mAcceptUpdate && mVersion != mDoneVersion && mVersion != mUpdatingVersion;
}

bool AsyncDocument::beginStart() {
  mPendingDoneSignal = false;
  mPendingStartSignal = true;
  const QPointer<AsyncDocument> alive(this);
  emit asyncDocumentStartImmediateUpdate();
  // A listener may have destroyed the document (one without mutex: a mutex
  // would have gone with it while held).
  if (!alive) return false;
  armPendingSignals();
  mUpdatingVersion = mVersion;
  mStarting = true;
  return true;
}

void AsyncDocument::setAsyncDocumentModified() {
  OptionalLock lock(mMutex.get());
  const bool running = mUpdatingVersion != 0;
  // Already modified and idle: the next request computes this change too.
  if (mVersion != mDoneVersion && !running) return;
  if (running) cancelAsyncDocumentUpdateImpl(true);
  mVersion = NextVersion(mVersion);
}

void AsyncDocument::cancelAsyncDocumentUpdate() { cancelAsyncDocumentUpdateImpl(false); }

void AsyncDocument::cancelAsyncDocumentUpdateImpl(bool alreadyLocked) {
  OptionalLock lock(alreadyLocked ? nullptr : mMutex.get());
  if (mUpdatingVersion == 0) return;
  mUpdatingVersion = 0;
  if (mStarting)
    mCancelAfterStart = true;
  else
    cancelRequest_impl();
  mPendingDoneSignal = true;
  mDoneVersion = 0;
  armPendingSignals();
}

void AsyncDocument::onAsyncDocumentUpdateDone(const QString& error) {
  OptionalLock lock(mMutex.get());
  // Cancelled while it was starting, and reporting before the cancel reached
  // it: the cancel has ended it already.
  if (mUpdatingVersion == 0) return;
  mPendingDoneSignal = true;
  mDoneVersion = mUpdatingVersion;
  mUpdatingVersion = 0;
  mLastError = error;
  armPendingSignals();
}

void AsyncDocument::armPendingSignals() {
  // Posted to the object's own thread; dropped with the object. Several
  // armings cost nothing: the later calls find no signal due.
  QTimer::singleShot(0, this, &AsyncDocument::emitPendingSignals);
}

void AsyncDocument::emitPendingSignals() {
  OptionalLock lock(mMutex.get());
  if (mPendingStartSignal) {
    mPendingStartSignal = false;
    const QPointer<AsyncDocument> alive(this);
    emit asyncDocumentStartUpdate();
    if (!alive) return;
  }
  if (mPendingDoneSignal) {
    mPendingDoneSignal = false;
    emit asyncDocumentUpdateDone();
  }
}

bool AsyncDocument::isAsyncDocumentAcceptUpdate() const {
  OptionalLock lock(mMutex.get());
  return mAcceptUpdate;
}

bool AsyncDocument::isAsyncDocumentUpdating() const {
  OptionalLock lock(mMutex.get());
  return mUpdatingVersion != 0;
}

bool AsyncDocument::hasAsyncDocumentPendingSignals() const {
  OptionalLock lock(mMutex.get());
  return mPendingDoneSignal || mPendingStartSignal;
}

bool AsyncDocument::isAsyncDocumentReady() const {
  OptionalLock lock(mMutex.get());
  return mVersion == mDoneVersion && !mPendingDoneSignal && !mPendingStartSignal;
}

bool AsyncDocument::hasError() const {
  OptionalLock lock(mMutex.get());
  return !mLastError.isEmpty();
}

const QString& AsyncDocument::getLastError() const {
  OptionalLock lock(mMutex.get());
  return mLastError;
}

} // namespace kv::client
