#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

/// Turns the text of an IP address into a keyed token of 44 characters: the
/// HMAC-SHA-256 of the text exactly as given, in Base64 without "=", then
/// "4" (IPv4), "6" (IPv6) or "0" (neither). Texts are not normalised, so two
/// spellings of one address give two tokens.
///
/// The key is the installation's IP-hash salt: 32 random bytes in the file
/// "iphash.salt" of the folder "DaemonRelayCore" of the user's configuration
/// folder (the folder 0700, the file 0600), made by the first hasher that
/// finds none. A salt that cannot be read (CRITICAL line) or an empty file
/// gives an empty key, and every hashIp then fails. Processes that share the
/// file give equal tokens.
///
/// A hasher reuses its digest buffer: one thread at a time; threads that
/// hash concurrently use copies. The destructor wipes the key.
class DAEMONRELAYCORE_EXPORT IpHasher {
public:
  IpHasher();
  IpHasher(const IpHasher& other);
  IpHasher& operator=(const IpHasher& other);
  ~IpHasher();

  /// False, `token` untouched, when the key is empty or the digest fails.
  bool hashIp(const std::string& address, std::string& token);

  /// The salt file's path (its folder may not exist yet).
  static std::string SaltFilePath();

private:
  std::vector<std::uint8_t> mDigest;
  std::string mKey;
};

} // namespace kv
