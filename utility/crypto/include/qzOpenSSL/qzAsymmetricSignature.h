#pragma once

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>
#include <vector>

namespace qz {

enum SignatureError : std::int32_t {
  /// The verification ran; its result tells whether the signature matches.
  SIGNATURE_CHECKED = 0,
  /// Set on entry; a successful signing leaves it.
  SIGNATURE_NOT_CHECKED = 1,
  SIGNATURE_BAD_HASH_TYPE = 3,
  SIGNATURE_CONTEXT_ERROR = 4,
  SIGNATURE_OPERATION_ERROR = 5,
};

/// Signs `message` with a private key and SHA-256, -384 or -512 (types 3, 4,
/// 5): PKCS#1 v1.5 for RSA, DER-encoded ECDSA for EC keys.
QZOPENSSL_EXPORT bool SignDigestAsymmetric(std::vector<std::uint8_t>& signature,
                                           const std::uint8_t* message, std::uint64_t length,
                                           const AsymmetricKey& key, HashType type,
                                           SignatureError* error = nullptr);
/// True with code 0 when the signature matches; false with code 0 when it
/// does not, and with codes 3 to 5 when the check could not run.
QZOPENSSL_EXPORT bool VerifyDigestAsymmetric(const std::uint8_t* signature,
                                             std::uint64_t signatureLength,
                                             const std::uint8_t* message, std::uint64_t length,
                                             const AsymmetricKey& key, HashType type,
                                             SignatureError* error = nullptr);

} // namespace qz
