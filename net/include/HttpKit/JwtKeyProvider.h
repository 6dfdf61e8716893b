#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Jwt.h>

#include <qzOpenSSL/qzAsymmetricKey.h>

#include <memory>
#include <string>

namespace qz::jwt {

/// Finds the public key of a token's "kid" for an algorithm.
class HTTPKIT_EXPORT KeyProvider {
public:
  virtual ~KeyProvider();
  /// Null when no usable key exists, with the reason in `error` when given.
  virtual std::shared_ptr<qz::AsymmetricKey> getKeyFromId(const std::string& id, Alg alg,
                                                          std::string* error) = 0;
};

} // namespace qz::jwt
