#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstddef>
#include <cstdint>

/// Index sorts of `count` fixed-width keys laid out one after another
/// (16 or 12 bytes each): `order` receives the key indices sorted by the key
/// read as an unsigned little-endian integer, equal keys in ascending index
/// order. `order` and `scratch` hold `count` entries each; `scratch` is
/// overwritten. Any thread.
QZMESHLIB_EXPORT void radixArgSort16(const void* keys, std::uint64_t* order, std::uint64_t* scratch,
                                     std::size_t count);
QZMESHLIB_EXPORT void radixArgSort12(const void* keys, std::uint64_t* order, std::uint64_t* scratch,
                                     std::size_t count);
