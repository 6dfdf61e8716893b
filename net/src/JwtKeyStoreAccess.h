#pragma once

// The library's access to a key-set store's insides: a parsed key set is read
// into a store without fetching it (the tests and the key-set fuzz harness).

#include <HttpKit/JwtKeyStore.h>

#include <qzSystem/qzVariantMapImpl.h>

namespace qz::jwt::impl {

class KeyStoreAccess {
public:
  static void ReadKeySet(KeyStore& store, const qzVariant::qzVariantMapImpl& keySet) { store.readKeySet(keySet); }
};

} // namespace qz::jwt::impl
