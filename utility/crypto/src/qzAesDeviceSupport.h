#pragma once

// What the AES cipherer and decipherer share: the credential copies (wiped
// whenever they are replaced, cleared or destroyed), the choice of the AES
// variant by key size, the owned OpenSSL contexts and the refused moves.

#include <qzSystem/qzIoDevice.h>

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace qz::crypto {

class AesCredentials {
public:
  AesCredentials() = default;
  ~AesCredentials() { wipe(); }
  AesCredentials(const AesCredentials&) = delete;
  AesCredentials& operator=(const AesCredentials&) = delete;

  void set(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& iv);
  void wipe();
  /// The AES-CBC cipher of the key's size; null (and the log line) when the
  /// vector or the key has a wrong size.
  const EVP_CIPHER* check() const;

  const unsigned char* key() const { return mKey.data(); }
  const unsigned char* iv() const { return mIv.data(); }

private:
  std::vector<std::uint8_t> mKey;
  std::vector<std::uint8_t> mIv;
};

/// The cipher and MD5 contexts of one device, made with it.
struct AesContexts {
  AesContexts() : mCipher(EVP_CIPHER_CTX_new()), mMd5(EVP_MD_CTX_new()) {}
  ~AesContexts() {
    EVP_CIPHER_CTX_free(mCipher);
    EVP_MD_CTX_free(mMd5);
  }
  AesContexts(const AesContexts&) = delete;
  AesContexts& operator=(const AesContexts&) = delete;

  /// Starts the digest; false (and "Md5 init error") on failure.
  bool startDigest();
  /// Finishes the digest into 16 bytes; false (and "Md5 finalization error").
  bool finishDigest(unsigned char* digest);
  /// Starts the cipher with padding, for enciphering or deciphering.
  bool startCipher(const EVP_CIPHER* cipher, const AesCredentials& credentials, bool encrypt);
  /// Resets what is in use.
  void reset();

  EVP_CIPHER_CTX* mCipher;
  EVP_MD_CTX* mMd5;
  bool mCipherInUse = false;
  bool mDigestInUse = false;
};

/// "<device> <operation> is not supported", CRITICAL.
void LogUnsupported(const char* device, const char* operation);
/// Logs the refusal and sets `error`; returns false.
bool Refuse(const char* device, const char* operation, bool& error);
/// The one move the devices make: skipping forward from the current
/// position by reading through the device; anything else is refused.
bool SeekForward(qzIoDevice& device, std::int64_t offset, qzIoDevice::SeekStart start,
                 const char* name, bool& error);

} // namespace qz::crypto
