#pragma once

#include <cstddef>
#include <string>

namespace kv::proxy::impl {

/// A secret of this installation kept in one file of the folder
/// "DaemonRelayCore" of the user's configuration folder. The first reader
/// makes it (the folder 0700, the file 0600); processes that race on it all
/// end with the one secret that won. A folder or file that is not a plain
/// one of this user, or a file open to others, is refused rather than used.
/// Any thread may call; nothing is kept between calls, and the buffers that
/// held the secret are wiped.
struct LocalSecretFile {
  /// File name inside the folder, without a separator.
  const char* mFileName;
  /// What the secret is, for the failure lines ("Pseudonym key").
  const char* mWhat;
  /// The longest content accepted.
  std::size_t mMaxLength;
  /// Makes a new secret.
  std::string (*mMake)();
  /// Whether a stored content is usable; null accepts any content up to
  /// mMaxLength bytes.
  bool (*mIsValid)(const std::string& content);
  /// Why `mIsValid` refused, for the failure line.
  const char* mInvalidReason;

  /// The secret, made when missing; false after a CRITICAL line naming the
  /// path and the reason, `secret` then empty.
  bool get(std::string& secret) const;
  /// The file's path (the folder may not exist yet).
  std::string path() const;
};

} // namespace kv::proxy::impl
