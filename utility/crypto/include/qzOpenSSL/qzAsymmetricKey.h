#pragma once

#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>
#include <string>
#include <vector>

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

enum EllipticCurve : std::int32_t {
  CURVE_P192 = 1,
  CURVE_P224 = 2,
  CURVE_P256 = 3,
  CURVE_P384 = 4,
  CURVE_P521 = 5,
};

enum SignatureError : std::int32_t {
  /// The verification ran; its result tells whether the signature matches.
  SIGNATURE_CHECKED = 0,
  /// Set on entry; a successful signing leaves it.
  SIGNATURE_NOT_CHECKED = 1,
  SIGNATURE_BAD_HASH_TYPE = 3,
  SIGNATURE_CONTEXT_ERROR = 4,
  SIGNATURE_OPERATION_ERROR = 5,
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

class QZOPENSSL_EXPORT RSAKey : public AsymmetricKey {
public:
  /// From PEM text: with secrecy 1 an X.509 SubjectPublicKeyInfo block, else
  /// an unencrypted PKCS#8 or traditional private-key block.
  RSAKey(const std::string& pemText, const std::string& keyId, Secrecy secrecy);
  /// A public key from the big-endian modulus and public exponent.
  RSAKey(const std::vector<std::uint8_t>& modulus, const std::vector<std::uint8_t>& exponent);
  /// From a PEM file (`isFile`) or text: with secrecy 1 a PKCS#1 RSA public
  /// key block, else a private-key block decrypted with the pass phrase when
  /// one is handed over (a non-empty one always is). An encrypted key without
  /// a pass phrase fails; nothing ever prompts.
  RSAKey(Secrecy secrecy, const std::string& pathOrText, const std::string& passPhrase,
         bool handOverEmptyPassPhrase, bool isFile);
  RSAKey(const RSAKey&) = default;
  RSAKey(RSAKey&&) noexcept = default;
  RSAKey& operator=(RSAKey other) noexcept;
  ~RSAKey() override;

  /// RSA keys shorter than this are refused (error 2).
  static constexpr int kMinimumBits = 2048;

private:
  void acceptOrRefuse(evp_pkey_st* key, Secrecy secrecy);
};

class QZOPENSSL_EXPORT EllipticCurveKey : public AsymmetricKey {
public:
  /// A public key from the curve and the big-endian affine coordinates. The
  /// curve P-192 is refused (error 2).
  EllipticCurveKey(EllipticCurve curve, const std::vector<std::uint8_t>& x,
                   const std::vector<std::uint8_t>& y);
  /// From a PEM file: with secrecy 1 an X.509 public key of an EC key, else
  /// an EC or PKCS#8 private-key block.
  EllipticCurveKey(Secrecy secrecy, const std::string& path, const std::string& passPhrase,
                   bool handOverEmptyPassPhrase);
  EllipticCurveKey(const EllipticCurveKey&) = default;
  EllipticCurveKey(EllipticCurveKey&&) noexcept = default;
  EllipticCurveKey& operator=(EllipticCurveKey other) noexcept;
  ~EllipticCurveKey() override;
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
