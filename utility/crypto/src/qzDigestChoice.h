#pragma once

// The OpenSSL digest of each hash type the library computes with OpenSSL.

#include <qzOpenSSL/qzIoDeviceHash.h>

#include <openssl/evp.h>

namespace qz::crypto {

/// MD5, SHA-1, SHA-256, SHA-384 or SHA-512 for types 1 to 5; null otherwise.
inline const EVP_MD* DigestOf(HashType type) {
  switch (type) {
  case HASH_MD5:
    return EVP_md5();
  case HASH_SHA1:
    return EVP_sha1();
  case HASH_SHA256:
    return EVP_sha256();
  case HASH_SHA384:
    return EVP_sha384();
  case HASH_SHA512:
    return EVP_sha512();
  default:
    return nullptr;
  }
}

} // namespace qz::crypto
