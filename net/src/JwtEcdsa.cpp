#include "JwtEcdsa.h"

#include <HttpKit/Jwt.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

namespace qz::jwt::impl {

namespace {
struct SigFree {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
using SigPtr = std::unique_ptr<ECDSA_SIG, SigFree>;
} // namespace

bool KeyFitsAlg(const evp_pkey_st* key, int alg) {
  if (key == nullptr) return false;
  const int type = EVP_PKEY_get_base_id(key);
  if ((alg & kRsaAlgs) != 0) return type == EVP_PKEY_RSA;
  return (alg & kEcdsaAlgs) != 0 && type == EVP_PKEY_EC;
}

std::size_t EcdsaIntegerSize(const evp_pkey_st* key) {
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return 0;
  const int bits = EVP_PKEY_get_bits(key);
  return bits > 0 ? static_cast<std::size_t>(bits + 7) / 8 : 0;
}

bool EcdsaDerToRaw(const std::vector<std::uint8_t>& der, std::size_t size,
                   std::vector<std::uint8_t>& raw) {
  if (size == 0 || der.empty()) return false;
  const unsigned char* cursor = der.data();
  SigPtr sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
  if (!sig || cursor != der.data() + der.size()) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  std::vector<std::uint8_t> out(2 * size);
  if (BN_bn2binpad(r, out.data(), static_cast<int>(size)) < 0 ||
      BN_bn2binpad(s, out.data() + size, static_cast<int>(size)) < 0)
    return false;
  raw.swap(out);
  return true;
}

bool EcdsaRawToDer(const std::vector<std::uint8_t>& raw, std::size_t size,
                   std::vector<std::uint8_t>& der) {
  if (size == 0 || raw.size() != 2 * size) return false;
  SigPtr sig(ECDSA_SIG_new());
  if (!sig) return false;
  BIGNUM* r = BN_bin2bn(raw.data(), static_cast<int>(size), nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + size, static_cast<int>(size), nullptr);
  if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  const int length = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (length <= 0) return false;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  unsigned char* cursor = out.data();
  if (i2d_ECDSA_SIG(sig.get(), &cursor) != length) return false;
  der.swap(out);
  return true;
}

} // namespace qz::jwt::impl
