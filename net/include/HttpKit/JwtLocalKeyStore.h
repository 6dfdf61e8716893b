#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Jwt.h>
#include <HttpKit/JwtKeyProvider.h>

#include <qzOpenSSL/qzAsymmetricKey.h>

#include <map>
#include <memory>
#include <string>

namespace qz::jwt {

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

} // namespace qz::jwt
