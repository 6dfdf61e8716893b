#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Jwt.h>
#include <HttpKit/JwtKeyProvider.h>

#include <qzOpenSSL/qzAsymmetricKey.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qz {
class Url;
}
namespace qz::http {
class HttpConnectionPool;
}
namespace qz::jwt::impl {
class KeyStoreAccess;
}

namespace qz::jwt {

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

private:
  friend class impl::KeyStoreAccess;

  /// Adds the keys of a parsed key set (the cache keeps ids it already
  /// holds); malformed elements are logged as WARNING lines.
  void readKeySet(const qz::qzVariant::qzVariantMapImpl& keySet);

  struct State;
  std::unique_ptr<State> mState;
};

} // namespace qz::jwt
