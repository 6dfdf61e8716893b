#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <string>

namespace kv {

/// An advisory lock (flock) on a file of the local build cache, held on an
/// open file description of its own for as long as the object keeps it: two
/// objects are two holders, in one process as in two. Shared locks let each
/// other in and keep an exclusive one out; an exclusive one keeps every other
/// out. The system drops the lock when the process ends.
///
/// The file is made when missing, readable by everybody the umask lets read
/// (so that another user of the same cache folder can lock it too: a lock
/// needs no write access), and is never written. A link at the path is
/// never followed: it is removed and a file made in its place, as no holder
/// can lock through a link. Unlike qz::qzLockFile, a lock may wait for the
/// holders that keep it out, and the file is left in place unless the
/// holder removes it while holding the lock exclusively (`removeFile`).
///
/// Never logs: failures show as false with a text that says why. Moves but
/// does not copy; one object is used by one thread at a time.
class LUMERISPLUGIN_EXPORT CacheLockFile {
public:
  enum class Type { Shared, Exclusive };

  CacheLockFile() = default;
  ~CacheLockFile();
  CacheLockFile(const CacheLockFile&) = delete;
  CacheLockFile& operator=(const CacheLockFile&) = delete;
  CacheLockFile(CacheLockFile&& other) noexcept;
  CacheLockFile& operator=(CacheLockFile&& other) noexcept;

  /// Takes the lock on `pathUtf8`, releasing any lock held before; with
  /// `wait`, waits for the holders that keep it out, else fails at once.
  /// The lock is on the file that the path names once it is held: a file
  /// removed or replaced meanwhile is let go and the path's new one locked.
  /// False, holding nothing, when the lock is kept out without `wait`, the
  /// path is no plain file or its folder is missing (errno ENOENT, for a
  /// caller that makes the folder again), `error` (may be null) telling why.
  bool lock(const std::string& pathUtf8, Type type, bool wait, std::string* error = nullptr);
  /// Removes the file while the lock is held exclusively, then releases it;
  /// false, removing nothing, without an exclusive lock.
  bool removeFile();
  /// Releases the lock; the file stays.
  void unlock();
  bool isLocked() const { return mFd >= 0; }

private:
  std::string mPath;
  int mFd = -1;
  Type mType = Type::Shared;
};

} // namespace kv
