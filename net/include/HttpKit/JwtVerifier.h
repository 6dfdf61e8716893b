#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Jwt.h>

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qz {
class Url;
}
namespace qz::http {
class HttpConnectionPool;
}

namespace qz::jwt {

/// Finds the public key of a token's "kid" for an algorithm.
class HTTPKIT_EXPORT KeyProvider {
public:
  virtual ~KeyProvider();
  /// Null when no usable key exists, with the reason in `error` when given.
  virtual std::shared_ptr<qz::AsymmetricKey> getKeyFromId(const std::string& id, Alg alg,
                                                          std::string* error) = 0;
};

/// Checks a compact token: shape, header, algorithm against the accepted
/// mask and the key, signature (MACs compared in constant time), then the
/// time claims with 120 s of tolerance. Holds no state besides its client
/// information; usable by several threads when its provider is.
class HTTPKIT_EXPORT Verifier {
public:
  enum RejectCause : std::int32_t {
    RC_None = 0,
    RC_Malformed = 1,
    RC_UnsupportedAlg = 2,
    RC_Uninitialized = 3,
    RC_SignatureMismatch = 4,
    RC_InternalError = 5,
    RC_Expired = 6,
    RC_IssuedInFuture = 7,
    RC_NotYetValid = 8,
  };
  /// Seconds since 1970 for validateJwt; tests drive it.
  using tClock = std::function<std::int64_t()>;

  Verifier();
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  /// Wipes the old secret first. The provider is not owned.
  void setClientInfo(const std::string& secret, KeyProvider* provider, int acceptedAlgs,
                     bool skipTimeChecks);
  void clearClientInfo();
  /// Null restores NowSec.
  void setClock(tClock clock);

  bool validateJwt(const std::string& token, qz::qzVariant::qzVariantMapImpl& claims,
                   RejectCause* cause = nullptr) const;
  bool validateJwt(const char* token, std::size_t length, qz::qzVariant::qzVariantMapImpl& claims,
                   RejectCause* cause = nullptr) const;
  /// On a good signature `claims` holds the claims, even when a time check
  /// then refuses the token.
  bool validateJwtWithTimeBase(const std::string& token, qz::qzVariant::qzVariantMapImpl& claims,
                               std::int64_t now, RejectCause* cause = nullptr) const;
  bool validateJwtWithTimeBase(const char* token, std::size_t length,
                               qz::qzVariant::qzVariantMapImpl& claims, std::int64_t now,
                               RejectCause* cause = nullptr) const;

  /// Decodes header and (when given) claims without any check; on false the
  /// outputs are unchanged.
  static bool ExtractJwtContentNoValidation(const char* token, std::size_t length,
                                            qz::qzVariant::qzVariantMapImpl& header,
                                            qz::qzVariant::qzVariantMapImpl* claims);
  static std::string RejectCauseToString(RejectCause cause);
  static bool IsTimeError(RejectCause cause);

private:
  RejectCause check(const char* token, std::size_t length,
                    qz::qzVariant::qzVariantMapImpl& claims, std::int64_t now) const;

  std::string mSecret;
  KeyProvider* mProvider = nullptr;
  int mAcceptedAlgs = 0;
  bool mSkipTimeChecks = false;
  tClock mClock;
};

/// Keys the program adds by id, each with the algorithms it may serve. Only
/// reads on lookup: once filled, several threads may share it.
class HTTPKIT_EXPORT LocalKeyStore : public KeyProvider {
public:
  LocalKeyStore() = default;
  LocalKeyStore(const LocalKeyStore&) = default;
  LocalKeyStore& operator=(const LocalKeyStore&) = default;
  ~LocalKeyStore() override;

  /// False for an empty id or an id already present (which stays).
  bool addKey(const std::string& id, std::shared_ptr<qz::AsymmetricKey> key, int acceptedAlgs);
  /// The id alone selects the entry.
  bool removeKey(const std::string& id, const std::shared_ptr<qz::AsymmetricKey>& key);
  /// The entry's mask must hold every bit of `alg`.
  std::shared_ptr<qz::AsymmetricKey> getKeyFromId(const std::string& id, Alg alg,
                                                  std::string* error) override;

private:
  struct Entry {
    std::shared_ptr<qz::AsymmetricKey> mKey;
    int mAcceptedAlgs = 0;
  };
  std::map<std::string, Entry> mKeys;
};

/// The keys of a JSON web key set fetched from a URL through the pool, each
/// id (also a rejected one) cached for 12 hours. An id the cache does not
/// hold fetches the set again, at most once a minute whatever the ids asked
/// for, so that forged ids neither flood the issuer nor block the caller.
/// One thread at a time; a fetch blocks for the request.
class HTTPKIT_EXPORT KeyStore : public KeyProvider {
public:
  /// Monotonic seconds; tests drive it.
  using tClock = std::function<std::int64_t()>;
  static constexpr std::int64_t kLifetimeSec = 43200;
  static constexpr std::int64_t kRefetchIntervalSec = 60;

  KeyStore(qz::http::HttpConnectionPool& pool, const qz::Url& keySetUrl, bool checkCertificate,
           qz::http::ProxyPolicy proxyPolicy, const qz::Url& manualProxyUrl);
  ~KeyStore() override;
  KeyStore(const KeyStore&) = delete;
  KeyStore& operator=(const KeyStore&) = delete;

  std::shared_ptr<qz::AsymmetricKey> getKeyFromId(const std::string& id, Alg alg,
                                                  std::string* error) override;
  /// Forgets the entries older than 12 hours.
  void clearExpired();
  /// Null restores the system's monotonic clock.
  void setClock(tClock clock);

  /// Adds the keys of a parsed key set (the cache keeps ids it already
  /// holds); malformed elements are logged as WARNING lines.
  void readKeySet(const qz::qzVariant::qzVariantMapImpl& keySet);

private:
  struct State;
  std::unique_ptr<State> mState;
};

} // namespace qz::jwt
