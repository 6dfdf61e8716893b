/*
 * Builds elliptic curve keys, either a public key from its two coordinates or a public or private
 * key from a PEM file. Each constructor checks its input step by step and stops at the first
 * failure with setError, so an object ends up with a key or with an error code and message. The
 * handles release their OpenSSL objects on each early return, while the raw key is owned by hand
 * until adopt takes it.
 */
#include <qzOpenSSL/qzEllipticCurveKey.h>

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

#include <cstring>

namespace qz {

using namespace crypto;

namespace {

// The short name serves twice: to look up the curve's numeric identifier and as the group name
// parameter of the finished key.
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
  // A key read from PEM carries no EllipticCurve value, so its curve is recognised by OpenSSL's
  // group name.
  return EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name,
                                        &length) == 1 &&
         std::strcmp(name, SN_X9_62_prime192v1) == 0;
}

} // namespace

EllipticCurveKey::EllipticCurveKey(EllipticCurve curve, const std::vector<std::uint8_t>& x,
                                   const std::vector<std::uint8_t>& y) {
  const char* name = curveName(curve);
  if (!name) {
    setError(KEY_INPUT_ERROR, "Invalid elliptic curve identifier");
    return;
  }
  // P-192 has an entry in curveName so that it gets this message instead of the one for an unknown
  // identifier.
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
  // Bounds the length before it is cast to int. The widest coordinate, that of P-521, needs 66
  // bytes, so input with leading zero bytes still fits.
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
  // This call also checks the curve equation, so coordinates of a point off the curve fail here.
  if (EC_POINT_set_affine_coordinates(group.get(), point.get(), bx.get(), by.get(),
                                      numbers.get()) != 1) {
    setError(KEY_INPUT_ERROR, "Invalid points provided for elliptic curve");
    return;
  }
  // An uncompressed point is one marker byte and two coordinates of full width: 521 bits take 66
  // bytes, so P-521 fills all 133, while P-256 uses 1 + 2 * 32 = 65.
  unsigned char encoded[1 + 2 * 66];
  const std::size_t encodedSize =
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded,
                         sizeof encoded, numbers.get());
  ParamBuildPtr build(OSSL_PARAM_BLD_new());
  // The builder keeps pointers to name and encoded, not copies, so both must live until
  // publicKeyFrom has run. A failed encoding has size 0 and skips the pushes.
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
  // An empty phrase is passed on as null unless the flag asks for it to be handed over as it
  // stands.
  const bool handOver = !passPhrase.empty() || handOverEmptyPassPhrase;
  void* phrase = handOver ? const_cast<std::string*>(&passPhrase) : nullptr;
  // Naming a callback keeps OpenSSL from using its default one, which would prompt at the
  // terminal.
  EVP_PKEY* key = secrecy == PUBLIC_KEY
                      ? PEM_read_bio_PUBKEY(source.get(), nullptr, &passPhraseCallback, phrase)
                      : PEM_read_bio_PrivateKey(source.get(), nullptr, &passPhraseCallback, phrase);
  if (!key) {
    setError(KEY_INPUT_ERROR, "Could not create key from file " + path);
    return;
  }
  // The PEM readers accept other algorithms too, RSA for instance, so the type is checked here.
  // Until adopt, each refusal has to free the key itself.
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

} // namespace qz
