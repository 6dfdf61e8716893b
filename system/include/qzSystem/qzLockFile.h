#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>

namespace qz {

/// Holds a lock on a file path for as long as the object keeps the file
/// open: exclusively (one holder on the machine) or shared (any number of
/// shared holders and no exclusive one). Programs use it to allow one running
/// instance per user or per folder, and to learn that a previous holder left
/// its file behind (a crash).
///
/// The lock is the system's advisory file lock on the open file, so two
/// objects are two holders even in one thread, and the system drops the lock
/// when the process ends; only the file may remain, which the next holder
/// hears of through the existed flag. A link at the path is never followed,
/// and a file that another holder keeps open is never emptied or removed.
///
/// Never waits and never logs. The object moves but does not copy, so that a
/// lock has one owner. One object is used by one thread at a time.
class QZSYSTEM_EXPORT qzLockFile {
public:
  enum LockType : std::int32_t { Exclusive = 0, Shared = 1 };

  qzLockFile() = default;
  /// Releases a held lock and removes its file (unless others share it).
  ~qzLockFile();
  qzLockFile(const qzLockFile&) = delete;
  qzLockFile& operator=(const qzLockFile&) = delete;
  qzLockFile(qzLockFile&& other) noexcept;
  qzLockFile& operator=(qzLockFile&& other) noexcept;

  /// Takes the lock on path, creating the file (mode 0600) when missing; a
  /// lock this object held is released first and its file removed. existed
  /// (may be null) tells whether the file was already there. The first
  /// holder writes "Lock from thread : " and its thread's identifier into
  /// the file; a holder that joins shared holders leaves the file as it is.
  /// False, holding nothing, when another holder's lock forbids it, the path
  /// is a link or not a plain file, or the file cannot be created.
  bool takeLockUtf8(const std::string& path, bool* existed, LockType type);

  /// Releases the lock; with deleteFile the file is removed too, unless
  /// another holder still shares it. False when no lock was held.
  bool releaseLock(bool deleteFile);

  bool isLocked() const { return mHandle >= 0; }

private:
  std::string mPath;
  int mHandle = -1;
};

} // namespace qz
