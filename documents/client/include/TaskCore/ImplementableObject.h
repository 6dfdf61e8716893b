#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::client {

/// Holds the backend objects (implementations) that compute a query
/// object's answer, instantiated once per kind of query object over that
/// kind's implementation base `I`. A request starts every implementation
/// under a fresh tag; each reports completion with the tag it was started
/// under, and an answer carrying any other tag (a cancelled or superseded
/// request) is ignored. The owner hears of each completion and then, once,
/// of all of them.
///
/// Owns its implementations from `setImplementations` on and destroys them
/// with itself, without cancelling them first. Request tags never take the
/// value 0. Lives on one thread, the GUI thread, with its owner.
///
/// Instantiated in this library for the filter, filter solver, configuration
/// context, visibility context and use-case solver implementation bases.
template <class I> class TASKCORE_EXPORT ImplementableObject {
public:
  /// The common base of one kind's implementations.
  class TASKCORE_EXPORT ImplementationInterface {
  public:
    /// The owner may be null (an implementation that reports to nobody).
    explicit ImplementationInterface(ImplementableObject* owner);
    ImplementationInterface(const ImplementationInterface& other);
    ImplementationInterface& operator=(const ImplementationInterface&) = delete;
    virtual ~ImplementationInterface();

    virtual std::string getImplementationDebugString() const = 0;

    /// The tag of the request this implementation works on; 0 when none.
    std::uint64_t getRequestId() const { return mRequestId; }

  protected:
    /// Starts the work for the request tagged `getRequestId()`. May report
    /// completion before it returns.
    virtual void onStartImpl() = 0;
    /// Drops the running work; no completion is expected after it.
    virtual void onCancelImpl() = 0;

    /// Reports the running request complete to the owner: the last thing
    /// the implementation does in that call, since the owner may start a
    /// new request, or be destroyed, before it returns.
    void notifyImplementationDone();

    ImplementableObject* mImplementableObject;
    std::uint64_t mRequestId = 0;

  private:
    friend class ImplementableObject;
  };

  ImplementableObject(const ImplementableObject&) = delete;
  ImplementableObject& operator=(const ImplementableObject&) = delete;
  virtual ~ImplementableObject();

  /// Takes ownership of the given implementations (each once, none null)
  /// in place of the current ones; those not given again are destroyed.
  /// They take part in the next request.
  void setImplementations(const std::vector<I*>& implementations);
  const std::vector<I*>& getImplementations() const { return mImplementations; }

protected:
  ImplementableObject();

  /// Starts every implementation for a new request (cancelling the current
  /// one first). Without implementations the request completes at once.
  void startImplementationsUpdate();
  /// Cancels the current request, if any.
  void cancelImplementationsUpdate();
  /// Appends, for each implementation, a blank and its debug text: the tail
  /// of the owner's debug text.
  void appendImplementationDebugStrings(std::string& text) const;

  /// One implementation of the current request has answered; the owner
  /// collects its result through the implementation's result call.
  virtual void onImplementationDone(I* implementation) = 0;
  /// Every implementation of the current request has answered.
  virtual void onAllImplementationsDone() = 0;

private:
  friend struct ImplementableObjectAccess;

  TASKCORE_NO_EXPORT void onImplementationDone(I* implementation, std::uint64_t requestId);
  TASKCORE_NO_EXPORT void finishIfAllDone(std::uint64_t requestId);

  std::vector<I*> mImplementations;
  std::vector<I*> mPendingImplementations;
  std::uint64_t mNextRequestId = 1;
  std::uint64_t mCurrentRequestId = 0;
};

} // namespace kv::client
