/*
 * Hashes a segment by the bytes of its two end addresses, so hash values can differ from run to
 * run.
 */
#include "dualoctree/tEdgeKey.h"

#include "core/qzHashMixing.h"

#include <cstring>

unsigned int tDefaultHash<tEdgeKey>::hash(const tEdgeKey& key) {
  unsigned char bytes[sizeof(key)];
  std::memcpy(bytes, &key, sizeof(bytes));
  return qz::meshlib::hashByteGroups(bytes, sizeof(bytes), 4);
}

unsigned int tDefaultHash<tEdgeKey>::hash(const tEdgeKey& key, std::uint64_t n) {
  return qz::meshlib::reduceHash(hash(key), n);
}
