/*
 * Hashes an unsigned int from its in-memory bytes, mixed as a single group, and can reduce the
 * result to a bucket below n.
 */
#include <qzMeshLib/qzDefaultHash.h>

#include "core/qzHashMixing.h"

#include <cstring>

unsigned int tDefaultHash<unsigned int>::hash(unsigned int const& key) {
  unsigned char bytes[sizeof(key)];
  std::memcpy(bytes, &key, sizeof(bytes));
  return qz::meshlib::hashByteGroups(bytes, sizeof(bytes), sizeof(bytes));
}

unsigned int tDefaultHash<unsigned int>::hash(unsigned int const& key, std::uint64_t n) {
  return qz::meshlib::reduceHash(hash(key), n);
}
