#pragma once

#include <HttpKit/HttpKitExport.h>

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzOpenSSL/qzEllipticCurveKey.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// JSON web tokens in the compact form (header.claims.signature, each
/// Base64url without padding), signed with an HMAC over a shared secret or
/// with a private RSA or elliptic-curve key, and the small helpers around
/// them. ECDSA signatures travel as the fixed-width r||s of the JOSE
/// standard, so our tokens verify with any other issuer's verifier and
/// theirs with ours. Stateless; any thread.
namespace qz::jwt {

/// Single bits, so that a set of algorithms is their bitwise OR.
enum Alg : std::int32_t {
  A_None = 0,
  A_HS256 = 16,
  A_HS384 = 32,
  A_HS512 = 64,
  A_RS256 = 128,
  A_RS384 = 256,
  A_RS512 = 512,
  A_ES256 = 1024,
  A_ES384 = 2048,
  A_ES512 = 4096,
};

inline constexpr int kHmacAlgs = A_HS256 | A_HS384 | A_HS512;
inline constexpr int kRsaAlgs = A_RS256 | A_RS384 | A_RS512;
inline constexpr int kEcdsaAlgs = A_ES256 | A_ES384 | A_ES512;
inline constexpr int kAsymmetricAlgs = kRsaAlgs | kEcdsaAlgs;

/// Header-member flags of the creators: copy the claim into the header too.
enum HeaderCopy : int { HC_Iss = 1, HC_Sub = 2, HC_Aud = 4 };

/// "HS256" and so on; empty for 0 or a combination of bits.
HTTPKIT_EXPORT std::string AlgToString(Alg alg);
/// Case-insensitive; A_None for anything else.
HTTPKIT_EXPORT Alg StringToAlg(const std::string& text);
/// "P-256", "P-384", "P-521" exactly; 0 (no curve) for anything else.
HTTPKIT_EXPORT qz::EllipticCurve StringToCurve(const std::string& text);
/// The digest of exactly one algorithm; false for none or several.
HTTPKIT_EXPORT bool AlgDigest(int alg, qz::HashType& type);

/// Completes the claims in place ("iat" now when absent, "nbf" = "iat" when
/// absent; "exp" must lie in ]iat, iat + 24 h]) and signs them with an HMAC.
/// False, with the token unchanged, for an empty secret, a non-HMAC
/// algorithm or claims out of range ("iat"/"nbf" may have been added then).
HTTPKIT_EXPORT bool CreateHashedJwt(qz::qzVariant::qzVariantMapImpl& claims,
                                    const std::string& secret, Alg alg, std::string& token,
                                    int headerFlags = 0);
/// The same with a private key; the key's id becomes the header's "kid".
HTTPKIT_EXPORT bool CreateSignedJwt(qz::qzVariant::qzVariantMapImpl& claims,
                                    const qz::AsymmetricKey& key, Alg alg, std::string& token,
                                    int headerFlags = 0);

/// Base64url (no padding) of max(1, count) random bytes.
HTTPKIT_EXPORT std::string CreateRandB64String(std::size_t count);
/// Lower-case hexadecimal of max(1, count) random bytes.
HTTPKIT_EXPORT std::string CreateRandHexString(std::size_t count);
/// Standard Base64 without padding of exactly count random bytes.
HTTPKIT_EXPORT std::string CreateSalt(std::size_t count);
/// Seconds since 1970-01-01 UTC.
HTTPKIT_EXPORT std::int64_t NowSec();
/// Trimmed, non-empty tags joined by one space; characters outside the
/// OAuth scope-token set are percent-encoded; a tag that is not UTF-8 is
/// dropped (DEBUG line).
HTTPKIT_EXPORT std::string StringListToScope(const std::vector<std::string>& tags);

} // namespace qz::jwt
