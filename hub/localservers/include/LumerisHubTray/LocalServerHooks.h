#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kv {

/// What the local cluster's and the local node's long steps need of the
/// thread that runs them. Every hook is called on that thread; any may be
/// empty.
struct LocalServerHooks {
  /// Set from another thread to end every wait of the current start at its
  /// next poll; not owned, must outlive the servers. Null: never aborted.
  const std::atomic<bool>* mAbort = nullptr;
  /// A start step has waited for more than 2 seconds. Called at every such
  /// wait; the owner reports it once per start sequence.
  std::function<void()> mStartingTooLong;
  /// A progress text for the user (already translated).
  std::function<void(const QString&)> mInformation;
  /// Told of every outside program just before it is started, with its
  /// arguments (the servers' steps can be followed through it).
  std::function<void(const std::string&, const std::vector<std::string>&)> mProgramStarting;

  bool aborted() const { return mAbort != nullptr && mAbort->load(); }
};

} // namespace kv
