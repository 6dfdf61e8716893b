/*
 * Owns one reference to an OpenSSL key together with its secrecy and error state. A constructor of
 * a concrete key hands over its result with adopt or records a failure with setError, and copies
 * share the key by reference count.
 */
#include <qzOpenSSL/qzAsymmetricKey.h>

#include <openssl/evp.h>

#include <utility>

namespace qz {

AsymmetricKey::AsymmetricKey() = default;

AsymmetricKey::AsymmetricKey(const AsymmetricKey& other)
    : mSecrecy(other.mSecrecy), mError(other.mError) {
  // Each object then holds a reference of its own, which its destructor gives back.
  if (other.mKey && EVP_PKEY_up_ref(other.mKey) == 1) mKey = other.mKey;
}

AsymmetricKey::AsymmetricKey(AsymmetricKey&& other) noexcept
    : mKey(other.mKey), mKeyId(std::move(other.mKeyId)), mSecrecy(other.mSecrecy),
      mError(other.mError), mErrorMessage(std::move(other.mErrorMessage)) {
  other.mKey = nullptr;
  other.mSecrecy = NO_KEY;
  other.mError = KEY_NO_ERROR;
}

AsymmetricKey& AsymmetricKey::operator=(AsymmetricKey other) noexcept {
  // The by-value parameter leaves with the old key and releases it when it is destroyed.
  swap(other);
  return *this;
}

AsymmetricKey::~AsymmetricKey() {
  EVP_PKEY_free(mKey);
  mKey = nullptr;
  mKeyId.clear();
  mErrorMessage.clear();
}

void AsymmetricKey::swap(AsymmetricKey& other) noexcept {
  std::swap(mKey, other.mKey);
  mKeyId.swap(other.mKeyId);
  std::swap(mSecrecy, other.mSecrecy);
  std::swap(mError, other.mError);
  mErrorMessage.swap(other.mErrorMessage);
}

void AsymmetricKey::setError(KeyError error, const std::string& message) {
  // Drops any key held so far, so that an object put in error has nothing to sign or verify with.
  EVP_PKEY_free(mKey);
  mKey = nullptr;
  mError = error;
  mErrorMessage = message;
  mSecrecy = NO_KEY;
}

void AsymmetricKey::adopt(evp_pkey_st* key, Secrecy secrecy) {
  // Takes over the caller's reference, which the caller must not free afterwards. Any secrecy but
  // PUBLIC_KEY counts as private.
  EVP_PKEY_free(mKey);
  mKey = key;
  mSecrecy = secrecy == PUBLIC_KEY ? PUBLIC_KEY : PRIVATE_KEY;
}

} // namespace qz
