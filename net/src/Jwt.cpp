#include <HttpKit/Jwt.h>

#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzAsymmetricSignature.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzEllipticCurveKey.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include "JwtEcdsa.h"

#include <utf8.h>

#include <array>
#include <utility>

namespace qz::jwt {

namespace {

struct AlgName {
  Alg mAlg;
  const char* mName;
  HashType mDigest;
};

constexpr std::array<AlgName, 9> kAlgs = {{
    {A_HS256, "HS256", HASH_SHA256},
    {A_HS384, "HS384", HASH_SHA384},
    {A_HS512, "HS512", HASH_SHA512},
    {A_RS256, "RS256", HASH_SHA256},
    {A_RS384, "RS384", HASH_SHA384},
    {A_RS512, "RS512", HASH_SHA512},
    {A_ES256, "ES256", HASH_SHA256},
    {A_ES384, "ES384", HASH_SHA384},
    {A_ES512, "ES512", HASH_SHA512},
}};

constexpr std::int64_t kMaxLifetimeSec = 86400;

bool EncodeB64Url(const std::uint8_t* data, std::size_t length, std::string& text) {
  return base64Encode(data, length, text, BASE64_URL_NO_PADDING);
}

bool EncodeB64Url(const std::string& data, std::string& text) {
  return EncodeB64Url(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), text);
}

// header "." claims, completing the claims; false when they are out of range
// or do not convert.
bool BuildSigningInput(qzVariant::qzVariantMapImpl& claims, Alg alg, const std::string& keyId,
                       int flags, std::string& input) {
  qzVariant::qzVariantMapImpl header;
  header["typ"] = "JWT";
  header["alg"] = AlgToString(alg);
  if (!keyId.empty()) header["kid"] = keyId;
  for (const auto& [flag, name] : {std::pair{HC_Iss, "iss"}, {HC_Sub, "sub"}, {HC_Aud, "aud"}}) {
    if ((flags & flag) == 0) continue;
    const auto found = claims.find(name);
    if (found != claims.end()) header[name] = found->second;
  }
  std::string headerJson;
  std::string headerText;
  if (!json::Json2Variant::Convert(header, headerJson, false) ||
      !EncodeB64Url(headerJson, headerText))
    return false;
  const auto exp = claims.find("exp");
  if (exp == claims.end()) return false;
  std::int64_t issuedAt = 0;
  if (const auto iat = claims.find("iat"); iat != claims.end()) {
    issuedAt = iat->second.toInteger();
  } else {
    issuedAt = NowSec();
    claims["iat"] = issuedAt;
  }
  const std::int64_t expiry = claims.find("exp")->second.toInteger();
  // The span in unsigned arithmetic: the caller's times may lie anywhere in
  // the 64-bit range.
  if (expiry <= issuedAt ||
      static_cast<std::uint64_t>(expiry) - static_cast<std::uint64_t>(issuedAt) >
          static_cast<std::uint64_t>(kMaxLifetimeSec)) {
    qzLogObject(DEBUG, "jwt", qzLog::editPtr()) << "Exp should be in range now + ]0;24h]";
    return false;
  }
  if (!claims.contains("nbf")) claims["nbf"] = issuedAt;
  std::string claimsJson;
  std::string claimsText;
  if (!json::Json2Variant::Convert(claims, claimsJson, false) ||
      !EncodeB64Url(claimsJson, claimsText))
    return false;
  input = headerText + "." + claimsText;
  return true;
}

std::string RandomText(std::size_t count, Base64CharSet charSet, bool hex) {
  std::string bytes(count, '\0');
  if (count != 0)
    qzSystemUtils::Rand(reinterpret_cast<unsigned char*>(bytes.data()), count);
  std::string text;
  if (hex)
    qzStringUtils::ToHex(bytes.data(), bytes.size(), text);
  else
    base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), text, charSet);
  qzStringUtils::SecureClear(bytes);
  return text;
}

bool IsScopeChar(std::uint32_t cp) {
  return cp == 0x21 || (cp >= 0x23 && cp <= 0x5B) || (cp >= 0x5D && cp <= 0x7E);
}

} // namespace

std::string AlgToString(Alg alg) {
  for (const AlgName& entry : kAlgs)
    if (entry.mAlg == alg) return entry.mName;
  return {};
}

Alg StringToAlg(const std::string& text) {
  std::string upper = text;
  qzStringUtils::toUpper(upper);
  for (const AlgName& entry : kAlgs)
    if (upper == entry.mName) return entry.mAlg;
  return A_None;
}

EllipticCurve StringToCurve(const std::string& text) {
  if (text == "P-256") return CURVE_P256;
  if (text == "P-384") return CURVE_P384;
  if (text == "P-521") return CURVE_P521;
  return static_cast<EllipticCurve>(0);
}

bool AlgDigest(int alg, HashType& type) {
  for (const AlgName& entry : kAlgs) {
    if (entry.mAlg == alg) {
      type = entry.mDigest;
      return true;
    }
  }
  return false;
}

bool CreateHashedJwt(qzVariant::qzVariantMapImpl& claims, const std::string& secret, Alg alg,
                     std::string& token, int headerFlags) {
  HashType digest{};
  if (secret.empty() || (alg & kHmacAlgs) == 0 || !AlgDigest(alg, digest)) return false;
  std::string input;
  if (!BuildSigningInput(claims, alg, {}, headerFlags, input)) return false;
  std::vector<std::uint8_t> mac;
  if (!ComputeHmac(digest, secret.data(), secret.size(), input.data(), input.size(), mac))
    return false;
  std::string signature;
  if (!EncodeB64Url(mac.data(), mac.size(), signature)) return false;
  token = input + "." + signature;
  return true;
}

bool CreateSignedJwt(qzVariant::qzVariantMapImpl& claims, const AsymmetricKey& key, Alg alg,
                     std::string& token, int headerFlags) {
  HashType digest{};
  if ((key.getSecrecy() & AsymmetricKey::PRIVATE_KEY) != AsymmetricKey::PRIVATE_KEY ||
      !impl::KeyFitsAlg(key.getKey(), alg) || !AlgDigest(alg, digest))
    return false;
  std::string input;
  if (!BuildSigningInput(claims, alg, key.getKeyId(), headerFlags, input)) return false;
  std::vector<std::uint8_t> signature;
  if (!SignDigestAsymmetric(signature, reinterpret_cast<const std::uint8_t*>(input.data()),
                            input.size(), key, digest))
    return false;
  if (const std::size_t size = impl::EcdsaIntegerSize(key.getKey()); size != 0) {
    std::vector<std::uint8_t> raw;
    if (!impl::EcdsaDerToRaw(signature, size, raw)) return false;
    signature.swap(raw);
  }
  std::string text;
  if (!EncodeB64Url(signature.data(), signature.size(), text)) return false;
  token = input + "." + text;
  return true;
}

std::string CreateRandB64String(std::size_t count) {
  return RandomText(count == 0 ? 1 : count, BASE64_URL_NO_PADDING, false);
}

std::string CreateRandHexString(std::size_t count) {
  return RandomText(count == 0 ? 1 : count, BASE64_STANDARD, true);
}

std::string CreateSalt(std::size_t count) {
  return RandomText(count, BASE64_STANDARD_NO_PADDING, false);
}

std::int64_t NowSec() { return qzSystemUtils::GetSecElapsedSinceEpoch(); }

std::string StringListToScope(const std::vector<std::string>& tags) {
  std::string scope;
  for (std::string tag : tags) {
    qzStringUtils::trim(tag);
    if (tag.empty()) continue;
    std::string converted;
    try {
      auto it = tag.begin();
      while (it != tag.end()) {
        const auto start = it;
        const std::uint32_t cp = utf8::next(it, tag.end());
        if (IsScopeChar(cp))
          converted += static_cast<char>(cp);
        else
          converted += Url::UrlEncodeFromUtf8String(std::string(start, it));
      }
    } catch (const utf8::exception& error) {
      qzLogObject(DEBUG, "", qzLog::editPtr())
          << "Fail to convert tag '" << tag << "' to scope " << error.what();
      continue;
    }
    if (converted.empty()) continue;
    if (!scope.empty()) scope += ' ';
    scope += converted;
  }
  return scope;
}

} // namespace qz::jwt
