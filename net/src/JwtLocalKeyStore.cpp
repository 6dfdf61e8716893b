/*
 * Serves keys from a map filled by the program itself, with no fetching and no expiry.
 */
#include <HttpKit/JwtLocalKeyStore.h>

namespace qz::jwt {

LocalKeyStore::~LocalKeyStore() = default;

bool LocalKeyStore::addKey(const std::string& id, std::shared_ptr<AsymmetricKey> key,
                           int acceptedAlgs) {
  if (id.empty()) return false;
  // An id already present keeps its key and the call returns false; replacing one takes removeKey
  // first.
  return mKeys.emplace(id, Entry{std::move(key), acceptedAlgs}).second;
}

bool LocalKeyStore::removeKey(const std::string& id, const std::shared_ptr<AsymmetricKey>&) {
  return mKeys.erase(id) != 0;
}

std::shared_ptr<AsymmetricKey> LocalKeyStore::getKeyFromId(const std::string& id, Alg alg,
                                                           std::string* error) {
  const auto found = mKeys.find(id);
  if (found == mKeys.end()) {
    if (error != nullptr) *error = "LocalKeyStore : Unknown jwt key id " + id;
    return nullptr;
  }
  // Every bit of the requested algorithm must be in the mask, not just one.
  if (alg == A_None || (found->second.mAcceptedAlgs & alg) != alg) {
    if (error != nullptr) *error = "LocalKeyStore : Unsupported jwt alg " + AlgToString(alg);
    return nullptr;
  }
  return found->second.mKey;
}

} // namespace qz::jwt
