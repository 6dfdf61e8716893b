#pragma once

// Stable least-significant-byte-first radix sorts shared by the collapse
// operations, the grid mesher and the remeshing. Pure functions.

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstddef>
#include <cstdint>

/// Writes into `order` the numbers 0 ... count - 1 ordered by ascending
/// `keys`, equal keys in ascending number. Both arrays hold `count` entries
/// and are the caller's; the sort moves keys and numbers together in buffers
/// of its own (16 bytes an entry), so `scratch` is left as it was.
QZMESHLIB_EXPORT void RadixSortIndicesByKey64(const std::uint64_t* keys, std::size_t count, std::uint32_t* order,
                                              std::uint32_t* scratch);

/// Sorts `count` unsigned 64-bit values into ascending order, using `scratch`
/// (as many values) as working space.
QZMESHLIB_EXPORT void RadixSortKeys64(std::uint64_t* keys, std::size_t count, std::uint64_t* scratch);

/// Sorts `count` 8-byte records by their first unsigned 32-bit field, stably,
/// using `scratch` (as many records) as working space; returns `records`,
/// which holds the result.
QZMESHLIB_EXPORT std::uint64_t* RadixSortByKey32(std::uint64_t* records, std::size_t count, std::uint64_t* scratch);

/// Fills `indices` with 0 ... count - 1 ordered by ascending `keys`, equal
/// keys in ascending index order, using `scratch` (count entries) between
/// the four byte passes; returns `indices`, which holds the result.
QZMESHLIB_EXPORT std::uint32_t* RadixSortIndicesByKey32(const std::uint32_t* keys, std::uint32_t* indices,
                                                       std::uint32_t* scratch, std::size_t count);
