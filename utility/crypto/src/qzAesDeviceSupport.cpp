/*
 * Supplies the stream constant of the AES format and the steps an AES device runs on its
 * credentials and OpenSSL contexts. A session goes from check, which picks the cipher, through an
 * optional startDigest and startCipher to finishDigest, and reset ends whatever is still open. Two
 * in-use flags tell reset what that is, so a second call in a row does nothing.
 */
#include "qzAesDeviceSupport.h"

#include "qzCryptoLog.h"

#include <qzOpenSSL/qzIoDeviceAesCipherer.h>

#include <openssl/crypto.h>

namespace qz {

// The check constant of the format, written twice by every writer; readers
// compare the two copies and accept any value.
const char qzAesStreamFormat::sMagicString[qzAesStreamFormat::sMagicStringSize] = {
    'Q', 'z', 'A', 'e', 's', 'S', 't', '1'};

} // namespace qz

namespace qz::crypto {

namespace {

void wipeVector(std::vector<std::uint8_t>& bytes) {
  // Clearing a vector leaves its bytes in the allocation, so they are overwritten first, by a call
  // the optimiser does not drop.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

} // namespace

void AesCredentials::set(const std::vector<std::uint8_t>& key,
                         const std::vector<std::uint8_t>& iv) {
  // Assigning over the old vectors could free their memory with the old key still in it.
  wipe();
  mKey = key;
  mIv = iv;
}

void AesCredentials::wipe() {
  wipeVector(mKey);
  wipeVector(mIv);
}

const EVP_CIPHER* AesCredentials::check() const {
  if (mIv.size() != 16) {
    Critical() << "Invalid aes ivec";
    return nullptr;
  }
  switch (mKey.size()) {
  case 16:
    return EVP_aes_128_cbc();
  case 24:
    return EVP_aes_192_cbc();
  case 32:
    return EVP_aes_256_cbc();
  default:
    Critical() << "Invalid aes key size";
    return nullptr;
  }
}

bool AesContexts::startDigest() {
  if (!mMd5 || EVP_DigestInit_ex(mMd5, EVP_md5(), nullptr) != 1) {
    Critical() << "Md5 init error";
    return false;
  }
  mDigestInUse = true;
  return true;
}

bool AesContexts::finishDigest(unsigned char* digest) {
  unsigned int length = 0;
  const bool ok = EVP_DigestFinal_ex(mMd5, digest, &length) == 1 && length == 16;
  // Cleared on failure too, so that reset does not finalise the same digest again.
  mDigestInUse = false;
  if (!ok) Critical() << "Md5 finalization error";
  return ok;
}

bool AesContexts::startCipher(const EVP_CIPHER* cipher, const AesCredentials& credentials,
                              bool encrypt) {
  if (!mCipher) return false;
  EVP_CIPHER_CTX_reset(mCipher);
  // Set before the initialisation, so that reset also clears a context whose setup failed halfway.
  mCipherInUse = true;
  if (EVP_CipherInit_ex(mCipher, cipher, nullptr, credentials.key(), credentials.iv(),
                        encrypt ? 1 : 0) != 1)
    return false;
  // With padding on, 32 bytes of input come out as 48, since a whole block is added when the
  // length is already a multiple of 16.
  return EVP_CIPHER_CTX_set_padding(mCipher, 1) == 1;
}

void AesContexts::reset() {
  // Resetting the cipher context also wipes its key schedule.
  if (mCipherInUse) EVP_CIPHER_CTX_reset(mCipher);
  if (mDigestInUse) {
    unsigned char discarded[EVP_MAX_MD_SIZE];
    EVP_DigestFinal_ex(mMd5, discarded, nullptr);
  }
  mCipherInUse = false;
  mDigestInUse = false;
}

void LogUnsupported(const char* device, const char* operation) {
  Critical() << device << ' ' << operation << " is not supported";
}

bool Refuse(const char* device, const char* operation, bool& error) {
  LogUnsupported(device, operation);
  error = true;
  return false;
}

bool SeekForward(qzIoDevice& device, std::int64_t offset, qzIoDevice::SeekStart start,
                 const char* name, bool& error) {
  // The sign is tested before the cast, which would turn -1 into a huge count.
  if (start == qzIoDevice::FROM_CURRENT && offset >= 0)
    return device.skipBytes(static_cast<std::uint64_t>(offset)) ==
           static_cast<std::uint64_t>(offset);
  return Refuse(name, "seekp", error);
}

} // namespace qz::crypto
