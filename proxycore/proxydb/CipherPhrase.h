#pragma once

#include <string>

namespace kv::proxy::impl {

/// The installation's cipher phrase: the key of stored connection secrets
/// and the first part of the signing key of proxy sources. Every process
/// that reads or writes one administration database must see the same
/// phrase, so it lives in the file "cipher.phrase" of the library's secret
/// folder (SecretFile), made on first use as 64 random hexadecimal
/// digits. The stored text is handed out as it is (up to 256 bytes): its
/// users check its form. Any thread.
class CipherPhrase {
public:
  /// False after a CRITICAL line, `phrase` then empty. Callers wipe it.
  static bool Get(std::string& phrase);
  /// The file's path (the folder may not exist yet).
  static std::string Path();
};

} // namespace kv::proxy::impl
