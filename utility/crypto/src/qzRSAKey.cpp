#include <qzOpenSSL/qzRSAKey.h>

#include "qzKeyHandles.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

namespace qz {

using namespace crypto;

void RSAKey::acceptOrRefuse(evp_pkey_st* key, Secrecy secrecy) {
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) < kMinimumBits) {
    EVP_PKEY_free(key);
    setError(KEY_INPUT_ERROR, "RSA key is shorter than 2048 bits");
    return;
  }
  adopt(key, secrecy);
}

RSAKey::RSAKey(const std::string& pemText, const std::string& keyId, Secrecy secrecy) {
  mKeyId = keyId;
  BioPtr source = openSource(pemText, false);
  if (!source) {
    setError(KEY_INPUT_ERROR, "Could not initialize memory buffer");
    return;
  }
  EVP_PKEY* key =
      secrecy == PUBLIC_KEY
          ? PEM_read_bio_PUBKEY(source.get(), nullptr, &passPhraseCallback, nullptr)
          : PEM_read_bio_PrivateKey(source.get(), nullptr, &passPhraseCallback, nullptr);
  if (!key) {
    setError(KEY_OPENSSL_ERROR, "Could not initialize OpenSSL key");
    return;
  }
  acceptOrRefuse(key, secrecy);
}

RSAKey::RSAKey(const std::vector<std::uint8_t>& modulus,
               const std::vector<std::uint8_t>& exponent) {
  constexpr std::size_t kMaxComponent = INT_MAX;
  if (modulus.size() > kMaxComponent || exponent.size() > kMaxComponent) {
    setError(KEY_INPUT_ERROR, "Key representation in memory is too long");
    return;
  }
  BigNumberPtr n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
  BigNumberPtr e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
  ParamBuildPtr build(OSSL_PARAM_BLD_new());
  const bool pushed = n && e && build &&
                      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) &&
                      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
  const char* failure = nullptr;
  EVP_PKEY* key =
      publicKeyFrom("RSA", build.get(), pushed, "Could not create OpenSSL key", failure);
  if (!key) {
    setError(KEY_OPENSSL_ERROR, failure);
    return;
  }
  acceptOrRefuse(key, PUBLIC_KEY);
}

RSAKey::RSAKey(Secrecy secrecy, const std::string& pathOrText, const std::string& passPhrase,
               bool handOverEmptyPassPhrase, bool isFile) {
  // Key text never enters a message.
  const std::string shown = isFile ? pathOrText : std::string();
  BioPtr source = openSource(pathOrText, isFile);
  if (!source) {
    setError(KEY_INPUT_ERROR, "Could not open file " + shown);
    return;
  }
  EVP_PKEY* key = nullptr;
  if (secrecy == PUBLIC_KEY) {
    // The PKCS#1 "RSA PUBLIC KEY" block.
    DecoderPtr decoder(OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA",
                                                     EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    if (!decoder) {
      setError(KEY_OPENSSL_ERROR, "Could not create OpenSSL key");
      return;
    }
    if (OSSL_DECODER_from_bio(decoder.get(), source.get()) != 1) key = nullptr;
  } else {
    const bool handOver = !passPhrase.empty() || handOverEmptyPassPhrase;
    key = PEM_read_bio_PrivateKey(source.get(), nullptr, &passPhraseCallback,
                                  handOver ? const_cast<std::string*>(&passPhrase) : nullptr);
  }
  if (!key) {
    setError(KEY_INPUT_ERROR, "Could not create key from file " + shown);
    return;
  }
  acceptOrRefuse(key, secrecy);
}

RSAKey& RSAKey::operator=(RSAKey other) noexcept {
  swap(other);
  return *this;
}

RSAKey::~RSAKey() = default;

} // namespace qz
