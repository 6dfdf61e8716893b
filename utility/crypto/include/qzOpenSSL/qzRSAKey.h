#pragma once

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzOpenSSL/qzOpenSSLExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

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

} // namespace qz
