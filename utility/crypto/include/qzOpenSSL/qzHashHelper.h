#pragma once

#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>

namespace qz {

/// One keyless hash device reused for many buffers.
class QZOPENSSL_EXPORT HashHelper {
public:
  explicit HashHelper(HashType type);
  ~HashHelper();
  /// Copies the digest only into a buffer of exactly its length.
  void hash(const char* data, std::uint64_t length, std::uint8_t* digest,
            std::uint64_t digestLength);

private:
  qzIoDeviceHash mDevice;
};

} // namespace qz
