#pragma once

// The default hash of the mesh library's hash tables: one template whose
// key forms each provide a static `hash`, and a second form that reduces
// it modulo a bucket count n (n > 0).

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>

template <typename Key> struct tDefaultHash;

/// Mixes the key's four bytes in memory order. Pure.
template <> struct tDefaultHash<unsigned int> {
  QZMESHLIB_EXPORT static unsigned int hash(unsigned int const& key);
  QZMESHLIB_EXPORT static unsigned int hash(unsigned int const& key, std::uint64_t n);
};
