// A proxy source has two JSON forms: the signing form (the clear password
// and the end of validity included) over which the HMAC is computed, and
// the stored form (the password enciphered, no validity), which is what the
// table keeps. Checking a stored row deciphers the password and rebuilds
// the signing form, which relies on the JSON writer giving the same text
// for a map parsed from its own output.

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/ProxySourceInfo.h>

#include "CipherPhrase.h"
#include "DaemonRelayCoreLog.h"

#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzSystem/qzStringUtils.h>

#include <string.h>

namespace kv::proxy {
namespace {

using impl::Critical;
using qz::qzVariant;

// These keys are part of the format of the stored rows and of the signed text. Renaming one makes
// existing rows unreadable or their signatures wrong.
constexpr const char* kUrl = "url";
constexpr const char* kPgPort = "pgport";
constexpr const char* kPgLogin = "pglogin";
constexpr const char* kPgPassword = "pgpwd";
constexpr const char* kPgPasswordCiphered = "pgpwdciphered";
constexpr const char* kCouchPort = "couchport";
constexpr const char* kHttpPort = "httpport";
constexpr const char* kSourceDescriptor = "sourcedescriptor";
constexpr const char* kReplicationType = "replicationtype";
constexpr const char* kTags = "tags";
constexpr const char* kExpirationTime = "expirationTime";

void Wipe(std::string& text) { qz::qzStringUtils::SecureClear(text); }

/// Wipes a string value of the map before it goes.
void EraseSecret(qz::qzVariant::qzVariantMapImpl& map, const char* key) {
  const auto found = map.find(key);
  if (found == map.end()) return;
  // The string is overwritten inside the map itself; erasing the entry alone would release its
  // memory with the password still in it.
  if (found->second.getType() == qzVariant::STRING) Wipe(found->second.editString());
  map.erase(found);
}

/// The HMAC-SHA-512 of `text` keyed by the cipher phrase followed by the seed.
bool Sign(const std::string& seed, const std::string& text, std::vector<std::uint8_t>& mac) {
  // The key holds the phrase, so the result is kept in a variable and the key wiped before
  // returning. Signing and checking both come through here, which keeps phrase and seed in the
  // same order; a text signed under one seed does not verify under another.
  std::string key;
  impl::CipherPhrase::Get(key);
  key += seed;
  const bool signedText = qz::ComputeHmac(qz::HASH_SHA512, key.data(), key.size(), text.data(),
                                          text.size(), mac);
  Wipe(key);
  return signedText;
}

// Gives null both for an absent key and for a value of another type, so callers treat the two
// alike as a malformed row. The pointer refers into the map and ends with its entry.
const qzVariant* Find(const qz::qzVariant::qzVariantMapImpl& map, const char* key,
                      qzVariant::Type type) {
  const auto found = map.find(key);
  if (found == map.end() || found->second.getType() != type) return nullptr;
  return &found->second;
}

} // namespace

// Builds the signing form, signs it, then turns the same map into the stored form. On success
// mSignature covers the signing form while mContent and mJsonText hold the stored one, so the
// signature cannot be checked against mJsonText directly.
bool tProxySourceInfo::computeSignature(const std::string& seed, std::uint64_t validUntilSec,
                                        tProxySourceItem& item) const {
  std::unique_ptr<AesBlobCipherer> cipherer;
  CreateSecretCipherer(cipherer, seed);

  qz::qzVariant::qzVariantMapImpl& map = item.mContent;
  map.clear();
  map[kUrl] = mConnectionParameters.mHost;
  // Numbers are stored as 64-bit integers because updateFromResult accepts only values of INTEGER
  // type for them.
  map[kPgPort] = static_cast<std::int64_t>(mConnectionParameters.mPort);
  map[kPgLogin] = mConnectionParameters.mUser;
  map[kPgPassword] = mConnectionParameters.mPassword;
  map[kCouchPort] = static_cast<std::int64_t>(mCouchPort);
  map[kHttpPort] = static_cast<std::int64_t>(mHttpPort);
  map[kSourceDescriptor] = mSourceDescriptor;
  map[kReplicationType] = static_cast<std::int64_t>(mReplicationType);
  qz::qzVariant::qzVariantListImpl tags;
  for (const std::string& tag : mTags) tags.push_back(qzVariant(tag));
  map[kTags] = std::move(tags);
  // Signing the end of validity ties it to the row. If a row signed until 1060 had its validuntil
  // column set to 2000, the rebuilt text would say 2000 and the HMAC would no longer match.
  map[kExpirationTime] = static_cast<std::int64_t>(validUntilSec);

  // The signing form holds the password in clear: neither it nor the
  // password in the map outlives the signing, failed or not.
  Wipe(item.mJsonText);
  // updateFromResult writes its map with the same arguments. The HMAC covers the exact bytes, so a
  // change of formatting on one side alone would invalidate every signature.
  const bool written = qz::json::Json2Variant::Convert(map, item.mJsonText, false);
  std::vector<std::uint8_t> mac;
  const bool signedText = written && Sign(seed, item.mJsonText, mac);
  Wipe(item.mJsonText);
  EraseSecret(map, kPgPassword);
  if (!written) {
    Critical() << "Failed to create Hash for Proxy sources (json error)";
    return false;
  }
  if (!signedText) {
    Critical() << "Failed to create Hash for Proxy sources (hmac error)";
    return false;
  }
  item.mSignature.assign(mac.begin(), mac.end());

  // The clear password has already left the map, so removing the expiry leaves just the fields
  // common to both forms. The expiry itself is kept in the validuntil column.
  map.remove(kExpirationTime);
  std::vector<char> ciphered;
  if (cipherer)
    cipherer->cipher(mConnectionParameters.mPassword.data(),
                     static_cast<std::uint32_t>(mConnectionParameters.mPassword.size()), true,
                     ciphered);
  std::string encoded;
  // Cipher output is arbitrary bytes, which a JSON string cannot carry as they are. The reading
  // side has to decode with the same Base64 variant.
  qz::base64Encode(reinterpret_cast<const std::uint8_t*>(ciphered.data()), ciphered.size(),
                   encoded, qz::BASE64_STANDARD);
  map[kPgPasswordCiphered] = std::move(encoded);
  if (!qz::json::Json2Variant::Convert(map, item.mJsonText, false)) {
    Critical() << "Failed to create final Hash for Proxy sources (json error)";
    return false;
  }
  return true;
}

// Reads either JSON, signature, expiry seconds and validity flag, or JSON and row id. False means
// the row is unusable and the object should be dropped. True means at least the descriptor was
// read; in the signed layout the connection data is filled only when mIsValid and
// mIsSignatureValid are both true.
bool tProxySourceInfo::updateFromResult(const qz::pg::qzPostgreResult& result, unsigned row,
                                        const std::string& seed, bool signedLayout) {
  if (result.getColumnCount() != (signedLayout ? 4 : 2)) return false;
  const int r = static_cast<int>(row);
  const std::string text = result.getValueAsText(r, 0);
  std::vector<char> storedSignature;
  std::int64_t validUntil = 0;
  if (signedLayout) {
    // The four-column query selects no id, so 0 stands for an unknown one. The other layout clears
    // both flags because it checks neither the expiry nor the signature.
    mProxySourceId = 0;
    result.getValueAsBytea(r, 1, storedSignature);
    validUntil = result.getValueAsInt64(r, 2);
    mIsValid = result.getValueAsBool(r, 3);
  } else {
    mProxySourceId = result.getValueAsInt64(r, 1);
    mIsValid = false;
    mIsSignatureValid = false;
  }

  qz::qzVariant::qzVariantMapImpl map;
  // Empty text skips the parser and leaves the map empty; the missing descriptor below then
  // rejects the row without a log line.
  if (!text.empty() && !qz::json::Json2Variant::Convert(text.data(), text.size(), map)) {
    Critical() << "Failed to parse source list (json parsing error)";
    return false;
  }
  // The descriptor is taken first so that a row failing a later check can still be named. Until
  // the signature has been verified it is only what the row claims.
  const qzVariant* descriptor = Find(map, kSourceDescriptor, qzVariant::STRING);
  if (!descriptor) return false;
  mSourceDescriptor = descriptor->getString();
  const qzVariant* ciphered = Find(map, kPgPasswordCiphered, qzVariant::STRING);
  if (!ciphered) return false;

  std::string password;
  {
    std::unique_ptr<AesBlobCipherer> cipherer;
    // The result needs no test here: a failed creation leaves the pointer empty, and
    // DecipherToString then returns false.
    CreateSecretCipherer(cipherer, seed);
    std::vector<std::uint8_t> decoded;
    // Text that is no Base64 cannot be the stored form of any password.
    const bool deciphered =
        qz::base64Decode(ciphered->getString(), decoded, qz::BASE64_STANDARD) &&
        DecipherToString(cipherer,
                         std::string(reinterpret_cast<const char*>(decoded.data()), decoded.size()),
                         password, false);
    if (!decoded.empty()) explicit_bzero(decoded.data(), decoded.size());
    // A password that cannot be deciphered, for instance under another phrase, is not a malformed
    // row. It is reported through the signature flag, with the connection data left untouched.
    if (!deciphered) {
      Wipe(password);
      mIsSignatureValid = false;
      return true;
    }
  }
  // The signing form never contained this entry, so it has to go before the text is rebuilt. The
  // pointer obtained above refers to it and must not be used from here on.
  map.remove(kPgPasswordCiphered);

  if (signedLayout) {
    // These two entries complete the set of keys that computeSignature signed: the expiry comes
    // from its column, the password from the deciphering.
    map[kExpirationTime] = validUntil;
    map[kPgPassword] = password;
    std::string signingForm;
    const bool written = qz::json::Json2Variant::Convert(map, signingForm, false);
    EraseSecret(map, kPgPassword);
    if (!written) {
      Wipe(password);
      Critical() << "Failed to parse source list (json creation error)";
      return false;
    }
    std::vector<std::uint8_t> mac;
    const bool signedText = Sign(seed, signingForm, mac);
    Wipe(signingForm);
    if (!signedText) {
      Wipe(password);
      Critical() << "Failed to parse source list (hmac creation error)";
      return false;
    }
    // The lengths are compared first because DigestEquals reads mac.size() bytes from both
    // buffers; a shorter stored signature would be read past its end.
    mIsSignatureValid =
        mac.size() == storedSignature.size() &&
        qz::DigestEquals(mac.data(), reinterpret_cast<const std::uint8_t*>(storedSignature.data()),
                         mac.size());
    // An expired row with a correct signature ends here as well: it returns true with mIsValid
    // false, and its password is wiped instead of being handed over.
    if (!mIsValid || !mIsSignatureValid) {
      Wipe(password);
      return true;
    }
  }

  // The former password is wiped before the assignment, which could otherwise release its old
  // buffer unwiped.
  Wipe(mConnectionParameters.mPassword);
  mConnectionParameters.mPassword = password;
  Wipe(password);
  // From here on a missing key or a value of another type returns false with the object partly
  // filled. A port stored as the text "5432" instead of a number is refused this way.
  const qzVariant* value = Find(map, kUrl, qzVariant::STRING);
  if (!value) return false;
  mConnectionParameters.mHost = value->getString();
  if (!(value = Find(map, kPgPort, qzVariant::INTEGER))) return false;
  mConnectionParameters.mPort = static_cast<std::uint32_t>(value->toInteger());
  if (!(value = Find(map, kPgLogin, qzVariant::STRING))) return false;
  mConnectionParameters.mUser = value->getString();
  if (!(value = Find(map, kCouchPort, qzVariant::INTEGER))) return false;
  mCouchPort = static_cast<std::uint16_t>(value->toInteger());
  if (!(value = Find(map, kHttpPort, qzVariant::INTEGER))) return false;
  mHttpPort = static_cast<std::uint16_t>(value->toInteger());
  if (!(value = Find(map, kReplicationType, qzVariant::INTEGER))) return false;
  mReplicationType = static_cast<std::uint16_t>(value->toInteger());
  if (!(value = Find(map, kTags, qzVariant::LIST))) return false;
  // Tags are appended, so the object has to arrive without any; the callers in ProxyDbSources.cpp
  // pass a new one for each row.
  for (const qzVariant& tag : value->getList()) {
    if (tag.getType() != qzVariant::STRING) return false;
    mTags.push_back(tag.getString());
  }
  // This setting is not in the JSON; it is imposed on every source that was read completely.
  mConnectionParameters.mSslRequired = true;
  return true;
}

// Compares the fields that go into the JSON, the expiry excepted. Row id, validity flags and the
// SSL setting do not count, while the order of the tags does: a, b differs from b, a.
bool tProxySourceInfo::equalsNoExpTime(const tProxySourceInfo& other) const {
  const qz::pg::qzPostgreConnectionParameters& a = mConnectionParameters;
  const qz::pg::qzPostgreConnectionParameters& b = other.mConnectionParameters;
  return mSourceDescriptor == other.mSourceDescriptor && a.mPassword == b.mPassword &&
         a.mHost == b.mHost && a.mPort == b.mPort && a.mUser == b.mUser &&
         mCouchPort == other.mCouchPort && mHttpPort == other.mHttpPort &&
         mReplicationType == other.mReplicationType && mTags == other.mTags;
}

bool tProxySource::operator==(const tProxySource& other) const {
  return mFirstNumber == other.mFirstNumber && mSecondNumber == other.mSecondNumber &&
         mThirdNumber == other.mThirdNumber && mTextList == other.mTextList &&
         mText == other.mText && mKind == other.mKind;
}

} // namespace kv::proxy
