#pragma once

// The places of the accounts file and its pictures, and the lock that keeps
// the writers of the file (the hub and the viewer) one at a time.

#include <QString>

namespace kv::client::impl {

/// The roaming application data folder with "/3DAvaviLumerisX64".
QString accountFolder();
QString accountFile();
QString picturesFolder();

/// The file name the account id gives in "Pictures": every character that
/// could name another folder or confuse a shell ("|", "/", "\", control
/// characters) becomes "_".
QString pictureBaseName(const QString& accountId);

/// True when path names an entry directly inside folder (after resolving
/// "." and ".." in the text; links are not followed).
bool isDirectlyInside(const QString& path, const QString& folder);

/// An exclusive advisory lock on "<file>.lock", waited for; released when
/// the object dies. Holds nothing when the lock file cannot be opened (the
/// write that follows then fails on its own and says so).
class WriteLock {
public:
  explicit WriteLock(const QString& file);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

private:
  int mHandle = -1;
};

} // namespace kv::client::impl
