#pragma once

#include <qzSystem/qzSystemExport.h>

#include <memory>

namespace qz {

/// A named lock shared by every process of the user that opens the same name,
/// and by the threads of each; the logger uses it to share one log file. The
/// name is any text; "\" and "/" are the same character in it, so a path
/// names the same lock however its separators are written. Without a name the
/// lock is private to its creator.
///
/// Recursive for the owning thread, like the in-process locks; objects of one
/// name in one process are one lock. The lock lives in the user's own runtime
/// folder, out of reach of other users. A child process made by fork (with
/// or without exec) holds none of its parent's named locks (the unlocks of
/// what the forking thread held change nothing in the child), and parent
/// and child exclude each other like any two processes. Creation failure is logged as a
/// WARNING and leaves an object whose `lock` always fails: it never pretends
/// to exclude. One made before full initialisation works but logs a CRITICAL
/// line.
class QZSYSTEM_EXPORT qzMutexSystem {
public:
  explicit qzMutexSystem(const char* name);
  ~qzMutexSystem();
  qzMutexSystem(const qzMutexSystem&) = delete;
  qzMutexSystem& operator=(const qzMutexSystem&) = delete;

  /// Waits without limit. False, holding nothing, when the lock could not be
  /// created or the platform refused it.
  bool lock();
  /// Releases one `lock` that returned true.
  void unlock();
  /// The lock was created and can be taken.
  bool isValid() const { return mShared != nullptr; }

private:
  struct Shared; // what every object of one name in a process shares
  std::shared_ptr<Shared> mShared;
};

} // namespace qz
