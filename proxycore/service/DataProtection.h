#pragma once

// Machine-bound protection of a service's secret settings: a blob opens only
// with the same entropy text, on the same machine, for an account that may
// read the key file beside the settings.
//
// The key file holds 32 random bytes (0600, made by the first protection);
// the blob's key is HKDF-SHA-256 of it, with the entropy's bytes and their
// terminating zero as salt and "DaemonData" followed by the machine's
// identifier (/etc/machine-id) as info. A blob is the version byte 1, a
// random 12-byte nonce, the AES-256-GCM ciphertext (the version byte as
// associated data) and the 16-byte tag.
//
// Failures are errno codes: EBADMSG for another entropy, another machine or
// a damaged blob, ENOENT for a missing key file or machine identifier,
// EINVAL for a malformed blob or a key file shorter than a key, EACCES for a
// key file refused with a CRITICAL line naming it (not plainly this
// account's, or longer than a key), EIO when the cipher itself fails. Any
// thread.

#include <string>

namespace kv::proxy::impl {

class DataProtection {
public:
  /// The key file that goes with a settings file path ("data.key" in its folder).
  static std::string KeyFilePath(const std::string& settingsPath);
  /// 0, or the code; `blob` is replaced only on success. Makes the key file
  /// when missing.
  static int Protect(const std::string& keyPath, const std::string& entropy, const std::string& clear,
                     std::string& blob);
  /// 0, or the code; `clear` is replaced only on success.
  static int Unprotect(const std::string& keyPath, const std::string& entropy, const std::string& blob,
                       std::string& clear);
  /// The file that names the machine; "/etc/machine-id" unless set here
  /// (tests stand on another machine this way). Empty restores the default.
  static void SetMachineIdPath(const std::string& path);
};

} // namespace kv::proxy::impl
