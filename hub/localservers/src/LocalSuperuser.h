#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <string>

namespace kv {

/// The local cluster's superuser: an 8-character role name and a separate
/// random 32-hex-digit password, made on first use and kept in the 0600 file
/// "LocalSuperuser" of the local VAZ manager's folder (the folder of its
/// "Settings.ini"), so that every part of the hub connecting to the local
/// cluster uses the same pair. Neither is ever written to the log.
///
/// A plain value; `Load` may be called from any thread, and two processes
/// making the file at once end up with the same pair.
class LUMERISHUBTRAY_EXPORT LocalSuperuser {
public:
  LocalSuperuser() = default;
  LocalSuperuser(const LocalSuperuser&) = default;
  LocalSuperuser& operator=(const LocalSuperuser&) = default;
  /// Wipes the password.
  ~LocalSuperuser();

  /// The pair of `folderUtf8`, made there (with the folder) when the file is
  /// missing. False, with `error` naming the file and why, when it cannot be
  /// read or made, is not a regular file of this user, or does not hold a
  /// role of 8 lower-case letters and digits starting with a letter and a
  /// password of 32 lower-case hex digits. A file others may read is made
  /// 0600 before it is read.
  static bool Load(const std::string& folderUtf8, LocalSuperuser& credential, std::string& error);
  static std::string FilePath(const std::string& folderUtf8);

  const std::string& getRole() const { return mRole; }
  const std::string& getPassword() const { return mPassword; }

private:
  static bool Parse(const std::string& text, LocalSuperuser& credential);
  static void Make(LocalSuperuser& credential);

  std::string mRole;
  std::string mPassword;
};

} // namespace kv
