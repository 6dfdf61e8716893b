// Key sets as an issuer serves them: every element is checked field by field;
// whatever the text, reading and the lookups that follow end cleanly.

#include "JwtKeyStoreAccess.h"

#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpJson.h>
#include <HttpKit/JwtKeyStore.h>
#include <HttpKit/Url.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qz::qzVariant::qzVariantMapImpl keySet;
  if (!qz::json::ParseJsonMap(std::string(reinterpret_cast<const char*>(data), size), keySet))
    return 0;
  static qz::http::HttpConnectionPool pool;
  qz::jwt::KeyStore store(pool, qz::Url("http://127.0.0.1:9/keys"), true,
                          qz::http::PP_NoProxy, qz::Url(qz::Url::CS_Empty));
  store.setClock([] { return std::int64_t{100}; });
  qz::jwt::impl::KeyStoreAccess::ReadKeySet(store, keySet);
  // Every element with an id is cached, as a key or a rejection: looking it
  // up never fetches (nothing listens at that URL anyway).
  const auto keys = keySet.find("keys");
  if (keys == keySet.end() || keys->second.getType() != qz::qzVariant::LIST) return 0;
  for (const qz::qzVariant& element : keys->second.getList()) {
    if (element.getType() != qz::qzVariant::MAP) continue;
    const auto kid = element.getMap().find("kid");
    if (kid == element.getMap().end() || kid->second.toString().empty()) continue;
    const std::string id = kid->second.toString();
    for (qz::jwt::Alg alg : {qz::jwt::A_RS256, qz::jwt::A_ES512}) {
      std::string error;
      if (!store.getKeyFromId(id, alg, &error) && error.rfind("Key {" + id + "}", 0) != 0)
        std::abort();
    }
  }
  return 0;
}
