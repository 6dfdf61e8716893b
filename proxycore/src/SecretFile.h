#pragma once

// Small secret files of this account (keys, salts): read only when they are
// plain files of this user that nobody else may read or write, and made on
// first use so that concurrent makers all end with the one file that won.

#include <cstddef>
#include <functional>
#include <string>

namespace kv::proxy::impl {

/// Every failure is a CRITICAL line "<what> <path> refused: <reason>"; the
/// secret itself is never logged. Any thread; nothing is kept between calls.
class SecretFile {
public:
  enum class Read { Found, Missing, Refused };

  /// The folder "DaemonRelayCore" of the user's configuration folder.
  static std::string ConfigFolder();
  /// Makes the configuration folder and `folder` when missing and keeps
  /// `folder` a directory of this user that nobody else may enter (0700).
  static bool EnsurePrivateFolder(const std::string& what, const std::string& folder);
  /// The file's bytes into `bytes` (cleared first); a file of more than
  /// `maxBytes` bytes is refused. Missing without a line when there is none.
  static Read ReadFile(const std::string& what, const std::string& path, std::size_t maxBytes, std::string& bytes);
  /// Places `content` at `path` (0600, durable) unless a file is already
  /// there, which then stays; written beside it and linked in place, so no
  /// reader sees a partial file.
  static bool Create(const std::string& what, const std::string& path, const std::string& content);
  /// ReadFile; when missing, Create with `make()` and read what won.
  static bool GetOrCreate(const std::string& what, const std::string& path, std::size_t maxBytes,
                          const std::function<std::string()>& make, std::string& bytes);
  /// The CRITICAL line; always false.
  static bool Refuse(const std::string& what, const std::string& path, const std::string& reason);
};

} // namespace kv::proxy::impl
