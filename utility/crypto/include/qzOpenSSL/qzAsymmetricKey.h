#pragma once

#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>
#include <string>

// OpenSSL's generic key, handed out as it is.
struct evp_pkey_st;

namespace qz {

enum KeyError : std::int32_t {
  KEY_NO_ERROR = 0,
  /// OpenSSL could not make or set up one of its objects.
  KEY_OPENSSL_ERROR = 1,
  /// The input is not usable: file, text, curve, coordinates, sizes, or a key
  /// too weak to be accepted (RSA below 2048 bits, the curve P-192).
  KEY_INPUT_ERROR = 2,
};

/// A public or private key held through OpenSSL's reference count. Building
/// never throws and never logs: a failure leaves no key, secrecy 0, an error
/// code and a message (which never holds key text). Copies share the
/// handle; a key object is changed by one thread at a time.
class QZOPENSSL_EXPORT AsymmetricKey {
public:
  enum Secrecy : std::int32_t { NO_KEY = 0, PUBLIC_KEY = 1, PRIVATE_KEY = 3 };

  AsymmetricKey();
  /// Shares the handle and copies secrecy and error; not the key id or the
  /// message.
  AsymmetricKey(const AsymmetricKey& other);
  AsymmetricKey(AsymmetricKey&& other) noexcept;
  AsymmetricKey& operator=(AsymmetricKey other) noexcept;
  virtual ~AsymmetricKey();

  const evp_pkey_st* getKey() const { return mKey; }
  evp_pkey_st* editKey() { return mKey; }
  const std::string& getKeyId() const { return mKeyId; }
  Secrecy getSecrecy() const { return mSecrecy; }
  KeyError getError() const { return mError; }
  const std::string& getErrorMessage() const { return mErrorMessage; }
  bool hasError() const { return mError != KEY_NO_ERROR; }

protected:
  void setError(KeyError error, const std::string& message);
  /// Takes over `key` (one reference) with the given secrecy.
  void adopt(evp_pkey_st* key, Secrecy secrecy);
  void swap(AsymmetricKey& other) noexcept;

  evp_pkey_st* mKey = nullptr;
  std::string mKeyId;
  Secrecy mSecrecy = NO_KEY;
  KeyError mError = KEY_NO_ERROR;
  std::string mErrorMessage;
};

} // namespace qz
