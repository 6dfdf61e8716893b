/*
 * Signs and verifies whole messages with an asymmetric key through OpenSSL's one-shot digest
 * calls. Both functions choose the digest, set up a context with the key and then run the
 * operation, and each stage has its own error code. The error pointer is optional, while the
 * return value carries the outcome.
 */
#include <qzOpenSSL/qzAsymmetricSignature.h>

#include "qzDigestChoice.h"
#include "qzKeyHandles.h"

#include <openssl/evp.h>

#include <climits>

namespace qz {

using namespace crypto;

namespace {

// Signatures use the SHA-2 digests only.
const EVP_MD* signatureDigest(HashType type) {
  // The range test relies on the SHA-2 types being consecutive; MD5 and SHA-1 fall below it and
  // give null.
  return type >= HASH_SHA256 && type <= HASH_SHA512 ? crypto::DigestOf(type) : nullptr;
}

void report(SignatureError* error, SignatureError code) {
  if (error) *error = code;
}

} // namespace

bool SignDigestAsymmetric(std::vector<std::uint8_t>& signature, const std::uint8_t* message,
                          std::uint64_t length, const AsymmetricKey& key, HashType type,
                          SignatureError* error) {
  signature.clear();
  // This code stays in place after a successful signing, since nothing is verified here.
  report(error, SIGNATURE_NOT_CHECKED);
  const EVP_MD* md = signatureDigest(type);
  if (!md) {
    report(error, SIGNATURE_BAD_HASH_TYPE);
    return false;
  }
  DigestContextPtr context(EVP_MD_CTX_new());
  auto* pkey = const_cast<EVP_PKEY*>(key.getKey());
  if (!context || !pkey || EVP_DigestSignInit(context.get(), nullptr, md, nullptr, pkey) != 1) {
    report(error, SIGNATURE_CONTEXT_ERROR);
    return false;
  }
  // The first call, without a buffer, answers the largest possible size and the second the size
  // written. An ECDSA signature can come out shorter, say 71 bytes of 72 for P-256, hence the
  // second resize.
  std::size_t size = 0;
  if (EVP_DigestSign(context.get(), nullptr, &size, message, length) != 1) {
    report(error, SIGNATURE_OPERATION_ERROR);
    return false;
  }
  signature.resize(size);
  if (EVP_DigestSign(context.get(), signature.data(), &size, message, length) != 1) {
    signature.clear();
    report(error, SIGNATURE_OPERATION_ERROR);
    return false;
  }
  signature.resize(size);
  return true;
}

bool VerifyDigestAsymmetric(const std::uint8_t* signature, std::uint64_t signatureLength,
                            const std::uint8_t* message, std::uint64_t length,
                            const AsymmetricKey& key, HashType type, SignatureError* error) {
  report(error, SIGNATURE_NOT_CHECKED);
  const EVP_MD* md = signatureDigest(type);
  if (!md) {
    report(error, SIGNATURE_BAD_HASH_TYPE);
    return false;
  }
  DigestContextPtr context(EVP_MD_CTX_new());
  auto* pkey = const_cast<EVP_PKEY*>(key.getKey());
  if (!context || !pkey || EVP_DigestVerifyInit(context.get(), nullptr, md, nullptr, pkey) != 1) {
    report(error, SIGNATURE_CONTEXT_ERROR);
    return false;
  }
  // 1 means a match, 0 a mismatch and a negative value a failure. A mismatch is still reported as
  // SIGNATURE_CHECKED, so callers must go by the return value.
  const int result = EVP_DigestVerify(context.get(), signature, signatureLength, message, length);
  if (result < 0) {
    report(error, SIGNATURE_OPERATION_ERROR);
    return false;
  }
  report(error, SIGNATURE_CHECKED);
  return result == 1;
}

} // namespace qz
