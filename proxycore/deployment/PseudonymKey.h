#pragma once

#include <cstddef>
#include <string>

namespace kv::deployment {

/// The installation's pseudonym key: 8 letters and digits in the file
/// "pseudonym.key" of the folder "DaemonRelayCore" of the user's
/// configuration folder. The first reader makes it (the folder 0700, the
/// file 0600); processes that race on it all end with the one key that won.
/// A folder or file that is not a plain one of this user, or a file open to
/// others, is refused rather than used. Any thread may call; nothing is kept
/// between calls.
class PseudonymKey {
public:
  static constexpr std::size_t kLength = 8;

  /// The key, made when missing; false after a CRITICAL line naming the path
  /// and the reason.
  static bool Get(std::string& key);
  /// The file's path (the folder may not exist yet).
  static std::string Path();
  /// `count` letters and digits from the operating system's random source,
  /// as keys and logins are made of. Any thread.
  static std::string RandomLettersAndDigits(std::size_t count);
};

} // namespace kv::deployment
