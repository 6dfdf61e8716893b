#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <cstdint>
#include <vector>

namespace kv::proxy {

/// The key of an AesBlobCipherer: 16, 24 or 32 bytes for AES-128, -192 or
/// -256 and the chaining mode. A fresh or cleared key holds one zero byte
/// and mode 0 (so it is invalid, not empty). The bytes are overwritten with
/// zeros whenever they are cleared, replaced or destroyed. A plain value;
/// one thread at a time.
class DAEMONRELAYCORE_EXPORT AesBlobKey {
public:
  enum Mode : std::int32_t { AM_None = 0, AM_Cbc = 1, AM_Cfb128 = 2, AM_Ofb = 3 };
  enum Strength : std::int32_t {
    AS_NoKey = 0,
    AS_Aes128 = 1,
    AS_Aes192 = 2,
    AS_Aes256 = 3,
    AS_Invalid = 4,
  };

  AesBlobKey();
  AesBlobKey(const AesBlobKey& other);
  AesBlobKey& operator=(const AesBlobKey& other);
  ~AesBlobKey();

  /// Clears the key, then copies both.
  void set(const std::vector<char>& bytes, std::int32_t mode);
  /// Back to one zero byte and mode 0.
  void clear();
  /// No key for empty bytes; AES-128/192/256 for 16/24/32 bytes with a mode
  /// of 1 to 3; invalid otherwise.
  std::int32_t getStrength() const;
  const std::vector<char>& getBytes() const { return mBytes; }
  std::int32_t getMode() const { return mMode; }

private:
  void wipe();

  std::vector<char> mBytes;
  std::int32_t mMode = AM_None;
};

} // namespace kv::proxy
