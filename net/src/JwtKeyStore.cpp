/*
 * Downloads a JSON key set over HTTP and caches what each of its elements yields, so that a
 * verifier can ask for a key by its id. A lookup first drops expired entries, then searches the
 * cache, and fetches the set again only when the id is absent and the refetch rule allows it. Each
 * element with an id becomes either a usable key with a mask of algorithms or a stored reason for
 * its refusal. The cache map and the list of ids in order of insertion describe the same entries
 * and must change together.
 */
#include <HttpKit/JwtKeyStore.h>

#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/Url.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzEllipticCurveKey.h>
#include <qzOpenSSL/qzRSAKey.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariantListImpl.h>

#include <list>
#include <optional>

namespace qz::jwt {

namespace {

// Holds either a key with its algorithm mask, or a null key with the reason in mRejection. Refused
// keys are cached too, so asking again for a bad id gives the reason without a new request until
// the entry expires.
struct CacheEntry {
  std::shared_ptr<AsymmetricKey> mKey;
  int mAcceptedAlgs = 0;
  // Stamped by State::add, whatever the creator of the entry put here.
  std::int64_t mAddedSec = 0;
  std::string mRejection;
};

void Warn(const std::string& text) { qzLogObject(WARNING, nullptr, qzLog::editPtr()) << text; }

const qzVariant* Member(const qzVariant::qzVariantMapImpl& map, const char* name) {
  const auto found = map.find(name);
  return found == map.end() ? nullptr : &found->second;
}

// An absent member and an empty text look the same to the caller; a value of another type is
// converted.
std::string TextOf(const qzVariant::qzVariantMapImpl& map, const char* name) {
  const qzVariant* value = Member(map, name);
  return value == nullptr ? std::string() : value->toString();
}

// A present, non-empty text member decoded as Base64url without padding.
bool DecodedMember(const qzVariant::qzVariantMapImpl& map, const char* name,
                   std::vector<std::uint8_t>& bytes) {
  const qzVariant* value = Member(map, name);
  // The type is tested before getString is called, and an empty text counts as absent.
  if (value == nullptr || value->getType() != qzVariant::STRING || value->getString().empty())
    return false;
  return base64Decode(value->getString(), bytes, BASE64_URL_NO_PADDING) && !bytes.empty();
}

// The key of one key-set element, or the reason it is refused.
std::optional<std::string> ReadKey(const qzVariant::qzVariantMapImpl& element,
                                   std::shared_ptr<AsymmetricKey>& key, int& mask) {
  const qzVariant* use = Member(element, "use");
  const qzVariant* ops = Member(element, "key_ops");
  // A field counts only when it is a string. At least one of the two must count, and each one that
  // counts must hold the expected word.
  const bool useCounts = use != nullptr && use->getType() == qzVariant::STRING;
  const bool opsCounts = ops != nullptr && ops->getType() == qzVariant::STRING;
  if (!useCounts && !opsCounts) return "Rejected (no field \"use\" or \"key_ops\")";
  if ((useCounts && use->getString() != "sig") || (opsCounts && ops->getString() != "verify"))
    return "Rejected (key is not meant for signature validation)";
  const std::string algText = TextOf(element, "alg");
  const Alg alg = StringToAlg(algText);
  // An absent "alg" is accepted and leaves A_None, which skips the family checks below; a name
  // that is present but unknown refuses the key.
  if (!algText.empty() && alg == A_None)
    return "Rejected ( '" + algText + "' unsupported value for 'alg' field)";
  const std::string type = TextOf(element, "kty");
  if (type == "RSA") {
    std::vector<std::uint8_t> modulus;
    std::vector<std::uint8_t> exponent;
    if (!DecodedMember(element, "n", modulus) || !DecodedMember(element, "e", exponent))
      return "Rejected (RSA n or e parameters are invalid)";
    if (alg != A_None && (alg & kRsaAlgs) == 0) return "Rejected (mismatch between \"alg\" and \"kty\")";
    auto rsa = std::make_shared<RSAKey>(modulus, exponent);
    // The key is handed out only after its constructor reported no error, so a refusal leaves the
    // caller's pointer and mask untouched.
    if (rsa->hasError()) return "Rejected (RSA key error : " + rsa->getErrorMessage() + ")";
    key = std::move(rsa);
    // The mask is the whole family; "alg" served only to check that it agrees with "kty".
    mask = kRsaAlgs;
    return std::nullopt;
  }
  if (type == "EC") {
    std::vector<std::uint8_t> x;
    std::vector<std::uint8_t> y;
    const std::string curveName = TextOf(element, "crv");
    if (curveName.empty() || !DecodedMember(element, "x", x) || !DecodedMember(element, "y", y))
      return "Rejected (ECDSA crv, x, or y parameters are invalid)";
    const EllipticCurve curve = StringToCurve(curveName);
    // Zero stands for a curve name that StringToCurve does not know.
    if (curve == 0) return "Rejected (unrecognised ECDSA curve specified in \"crv\")";
    if (alg != A_None && (alg & kEcdsaAlgs) == 0) return "Rejected (mismatch between \"alg\" and \"kty\")";
    auto ec = std::make_shared<EllipticCurveKey>(curve, x, y);
    if (ec->hasError()) return "Rejected (ECDSA key error : " + ec->getErrorMessage() + ")";
    key = std::move(ec);
    mask = kEcdsaAlgs;
    return std::nullopt;
  }
  if (type == "oct") return "Rejected (key is symmetric)";
  return "Rejected (invalid field \"kty\")";
}

} // namespace

// The pool is held by reference and must outlive the store; the URLs are copied.
struct KeyStore::State {
  State(http::HttpConnectionPool& pool, const Url& url, bool check, http::ProxyPolicy policy,
        const Url& proxy)
      : mPool(pool), mUrl(url), mCheckCertificate(check), mProxyPolicy(policy),
        mManualProxyUrl(proxy) {}

  // The single time source for stamping, expiry and the refetch interval, so a clock that is set
  // governs them all.
  std::int64_t now() const { return mClock ? mClock() : qzSystemUtils::GetTimeBaseSec(); }
  // An entry is still valid at exactly kLifetimeSec: with twelve hours (43200 s), one added at
  // 1000 is found at 44200 and no longer at 44201. The pointer leads into the map, where later
  // insertions leave it valid but erasing the entry does not.
  const CacheEntry* find(const std::string& id) const {
    const auto found = mCache.find(id);
    if (found == mCache.end() || now() - found->second.mAddedSec > kLifetimeSec) return nullptr;
    return &found->second;
  }
  void add(const std::string& id, CacheEntry entry) {
    entry.mAddedSec = now();
    // emplace keeps an entry that already exists, with its old time. Of two elements with the same
    // id the first wins, and the id enters mOrder only once.
    if (mCache.emplace(id, std::move(entry)).second) mOrder.push_back(id);
  }
  bool fetch(qzVariant::qzVariantMapImpl& keySet);

  http::HttpConnectionPool& mPool;
  std::map<std::string, CacheEntry> mCache;
  std::list<std::string> mOrder; // ids, oldest first
  Url mUrl;
  bool mCheckCertificate;
  http::ProxyPolicy mProxyPolicy;
  Url mManualProxyUrl;
  tClock mClock;
  std::optional<std::int64_t> mLastFetchSec;
};

bool KeyStore::State::fetch(qzVariant::qzVariantMapImpl& keySet) {
  // Recorded before the request, so that a failed fetch also starts the refetch interval and an
  // unreachable server is not asked on every lookup.
  mLastFetchSec = now();
  http::HttpConnectionLocker connection(&mPool, mUrl);
  http::HttpConnection::ConnectionParameters parameters;
  parameters.mSSLValidatePolicy = mCheckCertificate ? http::SVP_VerifyPeerAndHost : http::SVP_NoVerify;
  parameters.mProxyPolicy = mProxyPolicy;
  parameters.mManualProxyUrl = mManualProxyUrl;
  http::HttpHelpers::HttpResult result;
  std::string error;
  result.mErrorMessage = &error;
  std::string text;
  std::string failure;
  if (!http::HttpHelpers::HttpGetJson(*connection, mUrl, text, &result, &parameters, nullptr,
                                      nullptr, nullptr, true)) {
    // A status from the server is preferred to the error text; zero means that there was none.
    failure = result.mHttpCode != 0 ? "HTTP status " + std::to_string(result.mHttpCode) : error;
  } else if (!json::ParseJsonMap(text, keySet)) {
    failure = "the answer is not a JSON object";
  }
  if (!failure.empty()) {
    // The displayable form masks the password and secret query parameters, which must not reach
    // the log.
    Warn("Failed to query key from url " + mUrl.toDisplayableUrl() + ": " + failure + ".");
    return false;
  }
  return true;
}

KeyStore::KeyStore(http::HttpConnectionPool& pool, const Url& keySetUrl, bool checkCertificate,
                   http::ProxyPolicy proxyPolicy, const Url& manualProxyUrl)
    : mState(std::make_unique<State>(pool, keySetUrl, checkCertificate, proxyPolicy,
                                     manualProxyUrl)) {}

// Defined after State, because the owning pointer needs the complete type to delete it.
KeyStore::~KeyStore() = default;

// An empty function brings back the system time.
void KeyStore::setClock(tClock clock) { mState->mClock = std::move(clock); }

void KeyStore::clearExpired() {
  const std::int64_t now = mState->now();
  // Ids are in order of insertion, so with a clock that does not run backwards the first live
  // entry ends the search: all later ones are at least as young.
  while (!mState->mOrder.empty()) {
    const auto found = mState->mCache.find(mState->mOrder.front());
    if (found != mState->mCache.end() && now - found->second.mAddedSec <= kLifetimeSec) break;
    if (found != mState->mCache.end()) mState->mCache.erase(found);
    mState->mOrder.pop_front();
  }
}

// A bad element is skipped with a warning and does not stop the others. Entries already cached
// stay as they are, because add does not replace them.
void KeyStore::readKeySet(const qzVariant::qzVariantMapImpl& keySet) {
  const qzVariant* keys = Member(keySet, "keys");
  // A string list passes this test too, but its elements are not maps and are each skipped below.
  if (keys == nullptr || (keys->getType() != qzVariant::LIST && keys->getType() != qzVariant::STRINGLIST)) {
    Warn("Missing json field \"keys\" in JWK key set");
    return;
  }
  const qzVariant::qzVariantListImpl list = keys->toList();
  for (const qzVariant& value : list) {
    if (value.getType() != qzVariant::MAP) {
      Warn("Ignoring malformed json list element");
      continue;
    }
    const qzVariant::qzVariantMapImpl& element = value.getMap();
    const std::string id = TextOf(element, "kid");
    if (id.empty()) {
      Warn("Missing kid in json list element");
      continue;
    }
    CacheEntry entry;
    if (auto rejection = ReadKey(element, entry.mKey, entry.mAcceptedAlgs)) {
      // Restores the rule that a refused entry has neither key nor algorithms, whatever ReadKey
      // left behind.
      entry.mKey.reset();
      entry.mAcceptedAlgs = 0;
      entry.mRejection = std::move(*rejection);
    }
    mState->add(id, std::move(entry));
  }
}

std::shared_ptr<AsymmetricKey> KeyStore::getKeyFromId(const std::string& id, Alg alg,
                                                      std::string* error) {
  // A fetch keeps cached entries as they were, so a fetch made for another id
  // shortly before an entry's twelve hours run out does not renew it: an id
  // whose entry has just expired is fetched at once, not a minute later.
  const bool expiring = mState->mCache.count(id) != 0;
  clearExpired();
  const CacheEntry* entry = mState->find(id);
  if (entry == nullptr) {
    const std::int64_t now = mState->now();
    // Unknown ids cause at most one request per interval, however many tokens name them. An id
    // that was cached but has just been purged bypasses the interval once: after a failed fetch it
    // is no longer in the cache and waits like the others.
    if (expiring || !mState->mLastFetchSec ||
        now - *mState->mLastFetchSec >= kRefetchIntervalSec) {
      qzVariant::qzVariantMapImpl keySet;
      if (mState->fetch(keySet)) readKeySet(keySet);
      // The first lookup gave null, so the search must be repeated once the new set is read.
      entry = mState->find(id);
    }
  }
  auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = text;
    return std::shared_ptr<AsymmetricKey>();
  };
  if (entry == nullptr) return fail("No such key {" + id + "}");
  // Known but refused is told apart from unknown, so that the log names the real cause.
  if (!entry->mKey) return fail("Key {" + id + "} is invalid : " + entry->mRejection);
  if ((entry->mAcceptedAlgs & alg) == 0)
    return fail("Key {" + id + "} ( is not meant for the algorithm " + AlgToString(alg));
  return entry->mKey;
}

} // namespace qz::jwt
