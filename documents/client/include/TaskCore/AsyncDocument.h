#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {
class qzMutex;
}

namespace kv::client {

/// The life cycle of a query object whose answer is computed elsewhere: the
/// content has a version that every modification advances; at most one
/// request runs, for the current version; a modification or a cancel ends
/// the running request; start and completion are announced by signals
/// emitted later from the event loop, so that listeners never see them in
/// the middle of a change.
///
/// Signals, in the order one request produces them:
/// `asyncDocumentStartImmediateUpdate` (at once, inside the start), then
/// `asyncDocumentStartUpdate` and `asyncDocumentUpdateDone` from the event
/// loop. A cancelled request also ends with `asyncDocumentUpdateDone`.
///
/// Versions never take the value 0 (0xFFFFFFFF is followed by 1). Lives on
/// the thread of its Qt object; when built with a mutex, the version state
/// may also be touched from other threads (every member function below
/// holds the re-entrant mutex for its whole run, signals and
/// `cancelRequest_impl` included; `startRequest_impl` is called after the
/// mutex is released, so that an implementation reporting done from another
/// thread under a lock of its own cannot deadlock with its start; starts never
/// overlap (an update during a start is started by that call once its start
/// returns), and a cancel during a start reaches the implementation once the
/// start has returned).
class TASKCORE_EXPORT AsyncDocument : public QObject {
  Q_OBJECT

public:
  ~AsyncDocument() override;

  /// False: update requests are ignored (the document stays modified until
  /// updates are accepted again and an update is asked for).
  virtual void setAsyncDocumentAcceptUpdate(bool accept);
  /// A short text naming the object in logs.
  virtual std::string getDebugIdString() const = 0;

  /// Ends the running request, if any: nothing is published, and the
  /// document is not ready until its next completed request.
  void cancelAsyncDocumentUpdate();

  bool isAsyncDocumentAcceptUpdate() const;
  bool isAsyncDocumentUpdating() const;
  bool hasAsyncDocumentPendingSignals() const;
  /// The last completed request computed the current version and its
  /// signals have been emitted.
  bool isAsyncDocumentReady() const;
  bool hasError() const;
  /// The error text of the last completed request; empty when none.
  const QString& getLastError() const;

signals:
  void asyncDocumentStartUpdate();
  void asyncDocumentUpdateDone();
  void asyncDocumentStartImmediateUpdate();

public slots:
  /// Records a change of the content and cancels a running request. Never
  /// starts a computation by itself.
  void setAsyncDocumentModified();

protected slots:
  void emitPendingSignals();

protected:
  AsyncDocument(bool withMutex, QObject* parent);

  virtual void startRequest_impl() = 0;
  virtual void cancelRequest_impl() = 0;

  /// Starts a request for the current version unless it is already
  /// computed, being computed, or updates are refused; `started` (may be
  /// null) receives whether one started. With `modified`, the content is
  /// first marked modified.
  void updateAsyncDocument(bool modified, bool* started = nullptr);
  /// The derived class reports the running request complete.
  void onAsyncDocumentUpdateDone(const QString& error);

private:
  friend struct AsyncDocumentAccess;

  TASKCORE_NO_EXPORT void cancelAsyncDocumentUpdateImpl(bool alreadyLocked);
  TASKCORE_NO_EXPORT void armPendingSignals();
  /// With the mutex held: whether an update would start a request.
  TASKCORE_NO_EXPORT bool wantsStart() const;
  /// With the mutex held: announces and records the start of a request;
  /// false when a listener destroyed the document.
  TASKCORE_NO_EXPORT bool beginStart();

  std::unique_ptr<qz::qzMutex> mMutex;
  QString mLastError;
  std::uint32_t mVersion = 1;
  std::uint32_t mUpdatingVersion = 0;
  std::uint32_t mDoneVersion = 0;
  /// A call is between a start's state change and the return of the
  /// implementation's start; a cancel or update meanwhile is deferred to it.
  bool mStarting = false;
  bool mCancelAfterStart = false;
  bool mStartAgain = false;
  bool mPendingDoneSignal = false;
  bool mPendingStartSignal = false;
  bool mAcceptUpdate = true;
};

} // namespace kv::client
