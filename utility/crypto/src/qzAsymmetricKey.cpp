#include <qzOpenSSL/qzAsymmetricKey.h>

#include "qzDigestChoice.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <climits>
#include <cstring>
#include <memory>

namespace qz {

namespace {

template <class T, void (*Free)(T*)> struct Deleter {
  void operator()(T* object) const { Free(object); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BigNumberPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuildPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using BigNumberContextPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using DecoderPtr =
    std::unique_ptr<OSSL_DECODER_CTX, Deleter<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// Hands OpenSSL the pass phrase when there is one, and otherwise refuses, so
// that an encrypted key without one fails instead of prompting on a terminal.
int passPhraseCallback(char* buffer, int size, int, void* passPhrase) {
  if (!passPhrase) return 0;
  const auto* text = static_cast<const std::string*>(passPhrase);
  if (text->size() > static_cast<std::size_t>(size)) return 0;
  std::memcpy(buffer, text->data(), text->size());
  return static_cast<int>(text->size());
}

const char* curveName(EllipticCurve curve) {
  switch (curve) {
  case CURVE_P192:
    return SN_X9_62_prime192v1;
  case CURVE_P224:
    return SN_secp224r1;
  case CURVE_P256:
    return SN_X9_62_prime256v1;
  case CURVE_P384:
    return SN_secp384r1;
  case CURVE_P521:
    return SN_secp521r1;
  default:
    return nullptr;
  }
}

bool isP192(const EVP_PKEY* key) {
  char name[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name,
                                        &length) == 1 &&
         std::strcmp(name, SN_X9_62_prime192v1) == 0;
}

BioPtr openSource(const std::string& pathOrText, bool isFile) {
  if (isFile) return BioPtr(BIO_new_file(pathOrText.c_str(), "r"));
  if (pathOrText.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return BioPtr(BIO_new_mem_buf(pathOrText.data(), static_cast<int>(pathOrText.size())));
}

// A public key of `type` ("RSA" or "EC") from the parameters in `build`
// (`pushed` tells whether they all went in); null on failure, with the
// message of the step that failed.
EVP_PKEY* publicKeyFrom(const char* type, OSSL_PARAM_BLD* build, bool pushed,
                        const char* parametersFailure, const char*& failure) {
  ParamsPtr parameters(pushed ? OSSL_PARAM_BLD_to_param(build) : nullptr);
  if (!parameters) {
    failure = parametersFailure;
    return nullptr;
  }
  KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!context) {
    failure = "Could not create OpenSSL key";
    return nullptr;
  }
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1) {
    failure = "Could not initialize OpenSSL key";
    return nullptr;
  }
  return key;
}

// Signatures use the SHA-2 digests only.
const EVP_MD* signatureDigest(HashType type) {
  return type >= HASH_SHA256 && type <= HASH_SHA512 ? crypto::DigestOf(type) : nullptr;
}

void report(SignatureError* error, SignatureError code) {
  if (error) *error = code;
}

} // namespace

// ---------------------------------------------------------------------------

AsymmetricKey::AsymmetricKey() = default;

AsymmetricKey::AsymmetricKey(const AsymmetricKey& other)
    : mSecrecy(other.mSecrecy), mError(other.mError) {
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
  EVP_PKEY_free(mKey);
  mKey = nullptr;
  mError = error;
  mErrorMessage = message;
  mSecrecy = NO_KEY;
}

void AsymmetricKey::adopt(evp_pkey_st* key, Secrecy secrecy) {
  EVP_PKEY_free(mKey);
  mKey = key;
  mSecrecy = secrecy == PUBLIC_KEY ? PUBLIC_KEY : PRIVATE_KEY;
}

// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------

EllipticCurveKey::EllipticCurveKey(EllipticCurve curve, const std::vector<std::uint8_t>& x,
                                   const std::vector<std::uint8_t>& y) {
  const char* name = curveName(curve);
  if (!name) {
    setError(KEY_INPUT_ERROR, "Invalid elliptic curve identifier");
    return;
  }
  if (curve == CURVE_P192) {
    setError(KEY_INPUT_ERROR, "Elliptic curve P-192 is too weak to be accepted");
    return;
  }
  GroupPtr group(EC_GROUP_new_by_curve_name(OBJ_sn2nid(name)));
  if (!group) {
    setError(KEY_OPENSSL_ERROR, "Could not create elliptic curve");
    return;
  }
  PointPtr point(EC_POINT_new(group.get()));
  if (!point) {
    setError(KEY_OPENSSL_ERROR, "Could not create elliptic curve point");
    return;
  }
  BigNumberContextPtr numbers(BN_CTX_new());
  if (!numbers) {
    setError(KEY_OPENSSL_ERROR, "Could not create big number context for elliptic curve");
    return;
  }
  constexpr std::size_t kMaxCoordinate = 1024;
  BigNumberPtr bx(x.size() <= kMaxCoordinate
                      ? BN_bin2bn(x.data(), static_cast<int>(x.size()), nullptr)
                      : nullptr);
  if (!bx) {
    setError(KEY_INPUT_ERROR, "Could not convert elliptic curve X to OpenSSL representation");
    return;
  }
  BigNumberPtr by(y.size() <= kMaxCoordinate
                      ? BN_bin2bn(y.data(), static_cast<int>(y.size()), nullptr)
                      : nullptr);
  if (!by) {
    setError(KEY_INPUT_ERROR, "Could not convert elliptic curve Y to OpenSSL representation");
    return;
  }
  if (EC_POINT_set_affine_coordinates(group.get(), point.get(), bx.get(), by.get(),
                                      numbers.get()) != 1) {
    setError(KEY_INPUT_ERROR, "Invalid points provided for elliptic curve");
    return;
  }
  unsigned char encoded[1 + 2 * 66];
  const std::size_t encodedSize =
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded,
                         sizeof encoded, numbers.get());
  ParamBuildPtr build(OSSL_PARAM_BLD_new());
  const bool pushed =
      encodedSize > 0 && build &&
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, name, 0) &&
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded, encodedSize);
  const char* failure = nullptr;
  EVP_PKEY* key = publicKeyFrom("EC", build.get(), pushed,
                                "Could not setup elliptic curve public key", failure);
  if (!key) {
    setError(KEY_OPENSSL_ERROR, failure);
    return;
  }
  adopt(key, PUBLIC_KEY);
}

EllipticCurveKey::EllipticCurveKey(Secrecy secrecy, const std::string& path,
                                   const std::string& passPhrase, bool handOverEmptyPassPhrase) {
  BioPtr source = openSource(path, true);
  if (!source) {
    setError(KEY_INPUT_ERROR, "Could not open file " + path);
    return;
  }
  const bool handOver = !passPhrase.empty() || handOverEmptyPassPhrase;
  void* phrase = handOver ? const_cast<std::string*>(&passPhrase) : nullptr;
  EVP_PKEY* key = secrecy == PUBLIC_KEY
                      ? PEM_read_bio_PUBKEY(source.get(), nullptr, &passPhraseCallback, phrase)
                      : PEM_read_bio_PrivateKey(source.get(), nullptr, &passPhraseCallback, phrase);
  if (!key) {
    setError(KEY_INPUT_ERROR, "Could not create key from file " + path);
    return;
  }
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) {
    EVP_PKEY_free(key);
    setError(KEY_OPENSSL_ERROR, "Could not initialize OpenSSL key");
    return;
  }
  if (isP192(key)) {
    EVP_PKEY_free(key);
    setError(KEY_INPUT_ERROR, "Elliptic curve P-192 is too weak to be accepted");
    return;
  }
  adopt(key, secrecy);
}

EllipticCurveKey& EllipticCurveKey::operator=(EllipticCurveKey other) noexcept {
  swap(other);
  return *this;
}

EllipticCurveKey::~EllipticCurveKey() = default;

// ---------------------------------------------------------------------------

bool SignDigestAsymmetric(std::vector<std::uint8_t>& signature, const std::uint8_t* message,
                          std::uint64_t length, const AsymmetricKey& key, HashType type,
                          SignatureError* error) {
  signature.clear();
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
  const int result = EVP_DigestVerify(context.get(), signature, signatureLength, message, length);
  if (result < 0) {
    report(error, SIGNATURE_OPERATION_ERROR);
    return false;
  }
  report(error, SIGNATURE_CHECKED);
  return result == 1;
}

} // namespace qz
