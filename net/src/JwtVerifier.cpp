/*
 * Decides whether a JSON web token is acceptable and hands out its claims. The public overloads
 * all lead to check, which splits the text, decodes header and claims, tests the algorithm,
 * verifies the signature and last compares the times. HMAC tokens are checked with the stored
 * secret, the others with a key that the provider finds by id. The secret, provider and accepted
 * algorithms come from setClientInfo, which must be called before tokens can be validated.
 */
#include <HttpKit/JwtVerifier.h>

#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzAsymmetricSignature.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include "JwtEcdsa.h"

#include <cstring>

namespace qz::jwt {

namespace {

// Allowance for clocks that differ, applied in the token's favour to each time claim.
constexpr std::int64_t kToleranceSec = 120;

// Header and claims are copies, but mSignature points into the caller's token, which must stay
// alive while this is used. mSignedLength counts from the token's start through the end of the
// claims, including the dot between them.
struct Segments {
  std::string mHeader;
  std::string mClaims;
  const char* mSignature = nullptr;
  std::size_t mSignatureLength = 0;
  std::size_t mSignedLength = 0;
};

// header "." claims (at least one character) "." signature (possibly empty).
bool Split(const char* token, std::size_t length, Segments& out) {
  if (token == nullptr) return false;
  const char* end = token + length;
  const char* first = static_cast<const char*>(std::memchr(token, '.', length));
  // One character must follow the first dot, since the search for the second starts after it. For
  // "a.b.c" the dots are at 1 and 3, giving a signed length of 3 and a signature length of 1;
  // "a..c" is refused. Further dots stay in the signature.
  if (first == nullptr || end - first < 2) return false;
  const char* second =
      static_cast<const char*>(std::memchr(first + 2, '.', static_cast<std::size_t>(end - first - 2)));
  if (second == nullptr) return false;
  out.mHeader.assign(token, first);
  out.mClaims.assign(first + 1, second);
  out.mSignature = second + 1;
  out.mSignatureLength = static_cast<std::size_t>(end - second - 1);
  out.mSignedLength = static_cast<std::size_t>(second - token);
  return true;
}

// The decoder also takes '+', '/', padding and unused low bits, so that one
// signature would have many spellings and a signed token many texts (replay
// and revocation lists key on the text): only the text our encoder writes
// for the bytes counts. Header and claims need no such care, the signature
// covers their text; an HMAC signature is compared as text already.
bool DecodeCanonical(const char* text, std::size_t length, std::vector<std::uint8_t>& bytes) {
  std::string again;
  // One byte takes two characters, the second with four unused bits: "AA" and "AB" both stand for
  // a zero byte, but encoding gives "AA", so "AB" is refused.
  return base64Decode(text, length, bytes, BASE64_URL_NO_PADDING) &&
         base64Encode(bytes.data(), bytes.size(), again, BASE64_URL_NO_PADDING) &&
         again.size() == length && std::memcmp(again.data(), text, length) == 0;
}

bool DecodeSegment(const std::string& segment, qzVariant::qzVariantMapImpl& map) {
  std::string json;
  if (!base64Decode(segment, json, BASE64_URL_NO_PADDING)) return false;
  return json::Json2Variant::Convert(json.data(), json.size(), map);
}

std::string TextOf(const qzVariant::qzVariantMapImpl& map, const std::string& name) {
  const auto found = map.find(name);
  return found == map.end() ? std::string() : found->second.toString();
}

// An absent member reads as 0, which the checks of "exp" and "iat" below rely on to refuse it.
std::int64_t IntegerOf(const qzVariant::qzVariantMapImpl& map, const std::string& name) {
  const auto found = map.find(name);
  return found == map.end() ? 0 : found->second.toInteger();
}

} // namespace

Verifier::Verifier() = default;

// The secret is overwritten before its memory is released.
Verifier::~Verifier() { qzStringUtils::SecureClear(mSecret); }

void Verifier::setClientInfo(const std::string& secret, KeyProvider* provider, int acceptedAlgs,
                             bool skipTimeChecks) {
  // The old secret is cleared first, as plain assignment could free its buffer or leave a longer
  // secret's tail in it.
  qzStringUtils::SecureClear(mSecret);
  mSecret = secret;
  // Only the pointer is kept: the provider is not owned and must outlive its use here.
  mProvider = provider;
  mAcceptedAlgs = acceptedAlgs;
  mSkipTimeChecks = skipTimeChecks;
}

// With an empty mask no algorithm is accepted, so no token passes until setClientInfo is called
// again.
void Verifier::clearClientInfo() { setClientInfo({}, nullptr, 0, false); }

void Verifier::setClock(tClock clock) { mClock = std::move(clock); }

bool Verifier::validateJwt(const std::string& token, qzVariant::qzVariantMapImpl& claims,
                           RejectCause* cause) const {
  return validateJwt(token.data(), token.size(), claims, cause);
}

bool Verifier::validateJwt(const char* token, std::size_t length,
                           qzVariant::qzVariantMapImpl& claims, RejectCause* cause) const {
  // The clock is read once, so all time claims of a token are judged against the same moment.
  return validateJwtWithTimeBase(token, length, claims, mClock ? mClock() : NowSec(), cause);
}

bool Verifier::validateJwtWithTimeBase(const std::string& token,
                                       qzVariant::qzVariantMapImpl& claims, std::int64_t now,
                                       RejectCause* cause) const {
  return validateJwtWithTimeBase(token.data(), token.size(), claims, now, cause);
}

bool Verifier::validateJwtWithTimeBase(const char* token, std::size_t length,
                                       qzVariant::qzVariantMapImpl& claims, std::int64_t now,
                                       RejectCause* cause) const {
  const RejectCause result = check(token, length, claims, now);
  if (cause != nullptr) *cause = result;
  return result == RC_None;
}

// Returns the first reason for refusal in the order of the steps. The caller's claims stay
// untouched until the signature has been verified; after that they are filled even if a time check
// fails, so the result must be consulted before they are used.
Verifier::RejectCause Verifier::check(const char* token, std::size_t length,
                                      qzVariant::qzVariantMapImpl& claims,
                                      std::int64_t now) const {
  Segments segments;
  if (!Split(token, length, segments)) return RC_Malformed;
  qzVariant::qzVariantMapImpl header;
  qzVariant::qzVariantMapImpl body;
  if (!DecodeSegment(segments.mHeader, header) || !DecodeSegment(segments.mClaims, body))
    return RC_Malformed;
  std::string type = TextOf(header, "typ");
  qzStringUtils::toUpper(type);
  // "typ" may be missing, and its letter case does not matter.
  if (!type.empty() && type != "JWT") return RC_Malformed;
  const Alg alg = StringToAlg(TextOf(header, "alg"));
  HashType digest{};
  // The algorithm is named by the token itself, so it counts only when the configured mask allows
  // it. This must come before either branch picks a secret or key.
  if ((alg & mAcceptedAlgs) == 0 || !AlgDigest(alg, digest)) return RC_UnsupportedAlg;

  if ((alg & kHmacAlgs) != 0) {
    if (mSecret.empty()) return RC_Uninitialized;
    std::vector<std::uint8_t> mac;
    std::string expected;
    // The MAC covers the text as received; encoding the parsed header and claims again could give
    // other bytes.
    if (!ComputeHmac(digest, mSecret.data(), mSecret.size(), token, segments.mSignedLength, mac) ||
        !base64Encode(mac.data(), mac.size(), expected, BASE64_URL_NO_PADDING))
      return RC_InternalError;
    // The lengths must agree before DigestEquals, which is told to compare expected.size() bytes
    // and could otherwise read past the token.
    if (segments.mSignatureLength == 0 || segments.mSignatureLength != expected.size() ||
        !DigestEquals(reinterpret_cast<const std::uint8_t*>(expected.data()),
                      reinterpret_cast<const std::uint8_t*>(segments.mSignature),
                      expected.size()))
      return RC_SignatureMismatch;
  } else {
    const std::string keyId = TextOf(header, "kid");
    if (mProvider == nullptr) return RC_Uninitialized;
    std::string error;
    const std::shared_ptr<AsymmetricKey> key = mProvider->getKeyFromId(keyId, alg, &error);
    if (!key) {
      qzLogObject(WARNING, nullptr, qzLog::editPtr()) << error;
      return RC_InternalError;
    }
    // A provider's mask may be whatever its caller stated, as in LocalKeyStore::addKey, so the
    // real type of the key is tested here as well.
    if (!impl::KeyFitsAlg(key->getKey(), alg)) return RC_UnsupportedAlg;
    std::vector<std::uint8_t> signature;
    if (!DecodeCanonical(segments.mSignature, segments.mSignatureLength, signature))
      return RC_InternalError;
    if ((alg & kEcdsaAlgs) != 0) {
      std::vector<std::uint8_t> der;
      // For a 32-byte curve the signature must be exactly 64 bytes; any other length is a
      // mismatch. The family check above ensures that the size is that of an EC key.
      if (!impl::EcdsaRawToDer(signature, impl::EcdsaIntegerSize(key->getKey()), der))
        return RC_SignatureMismatch;
      signature.swap(der);
    }
    SignatureError status = SIGNATURE_NOT_CHECKED;
    if (!VerifyDigestAsymmetric(signature.data(), signature.size(),
                                reinterpret_cast<const std::uint8_t*>(token),
                                segments.mSignedLength, *key, digest, &status))
      return status == SIGNATURE_CHECKED ? RC_SignatureMismatch : RC_InternalError;
  }

  claims.swap(body);
  if (mSkipTimeChecks) return RC_None;
  const std::int64_t expiry = IntegerOf(claims, "exp");
  // "exp" is required: absent, zero or negative counts as expired. With now at 1000, 880 still
  // passes and 879 does not.
  if (expiry < 1 || expiry < now - kToleranceSec) return RC_Expired;
  const std::int64_t issuedAt = IntegerOf(claims, "iat");
  // "iat" is required too. With now at 1000, 1120 passes and 1121 is refused.
  if (issuedAt < 1 || issuedAt > now + kToleranceSec) return RC_IssuedInFuture;
  if (const auto notBefore = claims.find("nbf"); notBefore != claims.end()) {
    // "nbf" is optional, but when present it must be an integer, so that a value of another type
    // is not converted into some time.
    if (notBefore->second.getType() != qzVariant::INTEGER) return RC_Malformed;
    if (notBefore->second.toInteger() > now + kToleranceSec) return RC_NotYetValid;
  }
  return RC_None;
}

// Reads the content without checking signature or times, so the result proves nothing about who
// wrote the token. Both outputs are changed only when everything succeeded. With null claims the
// claims segment must exist but is not decoded.
bool Verifier::ExtractJwtContentNoValidation(const char* token, std::size_t length,
                                             qzVariant::qzVariantMapImpl& header,
                                             qzVariant::qzVariantMapImpl* claims) {
  Segments segments;
  qzVariant::qzVariantMapImpl headerMap;
  qzVariant::qzVariantMapImpl claimsMap;
  if (!Split(token, length, segments) || !DecodeSegment(segments.mHeader, headerMap) ||
      (claims != nullptr && !DecodeSegment(segments.mClaims, claimsMap)))
    return false;
  header.swap(headerMap);
  if (claims != nullptr) claims->swap(claimsMap);
  return true;
}

std::string Verifier::RejectCauseToString(RejectCause cause) {
  switch (cause) {
  case RC_Malformed: return "Malformed jwt";
  case RC_UnsupportedAlg: return "Unsupported jwt alg";
  case RC_Uninitialized: return "Uninitialized jwt decoder";
  case RC_SignatureMismatch: return "jwt signature missmatch";
  case RC_InternalError: return "jwt verifier internal error";
  case RC_Expired: return "jwt has expired";
  case RC_IssuedInFuture: return "jwt issue date is in the future";
  case RC_NotYetValid: return "jwt is issued for a future use";
  // RC_None also ends here, so this is meant for refusals only.
  default: return "jwt unknown error";
  }
}

bool Verifier::IsTimeError(RejectCause cause) {
  // check returns these causes only after the signature passed, so such a token is genuine but
  // outside its time.
  return cause == RC_Expired || cause == RC_IssuedInFuture || cause == RC_NotYetValid;
}

} // namespace qz::jwt
