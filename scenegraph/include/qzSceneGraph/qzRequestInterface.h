#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <atomic>
#include <cstdint>
#include <list>

namespace qz {

class qzEngineInterface;
class qzRC_WorkingThreadContext;
class qzResourceRequestClientInterface;

/// One unit of work of the background resource loader: something to read,
/// decode, upload or free for the resource named by its id.
///
/// Ownership: a request handed to the scheduler (qzRC_SchedulerThread) belongs
/// to it; the scheduler calls `onFinished` once and then deletes it. Threads:
/// `execute` runs on a worker thread (or on the caller's thread with a null
/// context in synchronous use), `compare`, `cancelRequest` and priority updates
/// on the scheduler thread, `finalizeRequest` on the main thread. `cancelRequest`
/// may arrive while `execute` runs: a request that honours it keeps its
/// cancellation flag atomic.
class QZSCENEGRAPH_EXPORT qzRequestInterface {
public:
  enum ThreadingPolicy : std::int32_t {
    /// Never executed: from the pending list straight to finalization.
    TP_NO_THREAD = 0,
    /// Executed by a worker within the memory budget.
    TP_WORKING_THREAD = 1
  };
  enum ExecutionPolicy : std::int32_t {
    /// Never pending: finalized before everything else.
    EP_IMMEDIATE = 0,
    EP_STANDARD = 1,
    EP_DEFERRED = 2
  };
  /// The new request's verdict on a queued request of the same id; any other
  /// value counts as RCT_UNRELATED.
  enum RequestCompareType : std::int32_t {
    RCT_CANCEL_BOTH = 1,
    RCT_REPLACE = 2,
    RCT_DUPLICATE = 4,
    RCT_UNRELATED = 8
  };

  /// Level first, then value. A plain value.
  class QZSCENEGRAPH_EXPORT RequestPriority {
  public:
    /// Any value other than these behaves as PP_NULL.
    enum PredefinedPriorities : std::int32_t { PP_LOWEST = 0, PP_NULL = 1, PP_HIGHEST = 2 };

    RequestPriority() = default;
    RequestPriority(float value, std::int32_t level) : mValue(value), mLevel(level) {}
    RequestPriority(PredefinedPriorities predefined) { clearPriority(predefined); }

    void clearPriority(PredefinedPriorities predefined);
    /// Both fields exactly those of the predefined priority (NaN never is).
    bool isPriority(PredefinedPriorities predefined) const;

    float getValue() const { return mValue; }
    std::int32_t getLevel() const { return mLevel; }

    // A NaN value makes every comparison but != false at equal levels.
    bool operator==(const RequestPriority& o) const { return mLevel == o.mLevel && mValue == o.mValue; }
    bool operator!=(const RequestPriority& o) const { return !(*this == o); }
    bool operator<(const RequestPriority& o) const {
      return mLevel != o.mLevel ? mLevel < o.mLevel : mValue < o.mValue;
    }
    bool operator<=(const RequestPriority& o) const {
      return mLevel != o.mLevel ? mLevel < o.mLevel : mValue <= o.mValue;
    }
    bool operator>(const RequestPriority& o) const { return o < *this; }
    bool operator>=(const RequestPriority& o) const { return o <= *this; }

    float mValue = 0.0f;
    std::int32_t mLevel = 0;
  };

  /// Where and how the scheduler runs a request. Not persisted; the execution
  /// policy is the first field.
  class QZSCENEGRAPH_EXPORT SchedulingPolicy {
  public:
    SchedulingPolicy() = default;
    SchedulingPolicy(ExecutionPolicy execution, ThreadingPolicy threading)
        : mExecutionPolicy(execution), mThreadingPolicy(threading) {}

    ExecutionPolicy getExecutionPolicy() const { return mExecutionPolicy; }
    ThreadingPolicy getThreadingPolicy() const { return mThreadingPolicy; }
    void setExecutionPolicy(ExecutionPolicy execution) { mExecutionPolicy = execution; }
    void setThreadingPolicy(ThreadingPolicy threading) { mThreadingPolicy = threading; }
    void setPolicies(ExecutionPolicy execution, ThreadingPolicy threading) {
      mExecutionPolicy = execution;
      mThreadingPolicy = threading;
    }

    ExecutionPolicy mExecutionPolicy = EP_STANDARD;
    ThreadingPolicy mThreadingPolicy = TP_NO_THREAD;
  };

  /// `emitter` may be null for synchronous use.
  qzRequestInterface(qzResourceRequestClientInterface* emitter, const SchedulingPolicy& policy);
  virtual ~qzRequestInterface();
  qzRequestInterface(const qzRequestInterface&) = delete;
  qzRequestInterface& operator=(const qzRequestInterface&) = delete;

  virtual void execute(qzRC_WorkingThreadContext* context) = 0;
  /// Called on the new request with a queued request of the same id.
  virtual RequestCompareType compare(const qzRequestInterface& queued) const = 0;
  /// Bytes the request holds from execution to finalization.
  virtual std::uint64_t getThreadCPUMemoryAllocation() const { return 0; }
  virtual void cancelRequest() = 0;
  /// Main thread; false means "not finished, call again".
  virtual bool finalizeRequest(qzEngineInterface* engine) = 0;
  /// Once, just before the scheduler deletes the request: `dropped` is false
  /// after a successful finalization, true when cancelled, replaced or merged.
  virtual void onFinished(bool dropped);

  qzResourceRequestClientInterface* getEmitter() const { return mEmitter; }
  std::uint64_t getID() const { return mID; }
  void setID(std::uint64_t id) { mID = id; }
  const RequestPriority& getRequestPriority() const { return mPriority; }
  void setRequestPriority(const RequestPriority& priority) { mPriority = priority; }
  const SchedulingPolicy& getSchedulingPolicy() const { return mPolicy; }
  SchedulingPolicy& editSchedulingPolicy() { return mPolicy; }

  /// The scheduler's order, a strict total order: higher level, then higher
  /// value, then lower id (unset ids, all bits set, come last), then the
  /// object at the higher address.
  bool isHigherPriorityThan(const qzRequestInterface& other) const;

private:
  friend class qzRC_SchedulerThread;

  qzResourceRequestClientInterface* mEmitter;
  std::uint64_t mID = ~std::uint64_t(0);
  RequestPriority mPriority;
  SchedulingPolicy mPolicy;
  // What the scheduler added to its memory counter for this request, so that
  // it takes back exactly that (and nothing for requests it never counted).
  std::uint64_t mCountedMemory = 0;
  // Set when a build pass takes the request out of the working list while a
  // worker holds it: the worker skips it if its turn has not come yet.
  std::atomic<bool> mWithdrawn{false};
};

/// The scheduler's request lists hold plain pointers; ownership is the
/// scheduler's (see qzRequestInterface).
using tRequestList = std::list<qzRequestInterface*>;

} // namespace qz
