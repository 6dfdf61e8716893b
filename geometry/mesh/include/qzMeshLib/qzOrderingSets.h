#pragma once

// Set operations of the minimum-degree ordering (qzSparseCholesky) on
// ordered sets of variable and element numbers. Any thread.

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <set>
#include <vector>

using tIndexSet = std::set<std::uint32_t>;

/// Whether variables i and j have the same neighbourhood apart from each
/// other: equal sizes of A and of E, the same elements, and variable sets
/// that differ only by i in A_j and j in A_i (walked in ascending order
/// until either ends).
QZMESHLIB_EXPORT bool AreIndistiguishable(std::uint32_t i, const tIndexSet& Ai, const tIndexSet& Ei, std::uint32_t j,
                                          const tIndexSet& Aj, const tIndexSet& Ej);
/// The summed sizes of sets[x] over x in s.
QZMESHLIB_EXPORT std::uint32_t Cardinal(const tIndexSet& s, const std::vector<tIndexSet>& sets);
/// Removes from a the members of b and, when representatives are given, the
/// members that are not their own representative.
QZMESHLIB_EXPORT void DiffSets(tIndexSet& a, const tIndexSet& b,
                               const std::vector<std::uint32_t>* representatives = nullptr);
/// (sum of the x of a that represent themselves + sum of e) mod (n - 1),
/// in unsigned 32-bit arithmetic; n above 1.
QZMESHLIB_EXPORT std::uint32_t Hash(const tIndexSet& a, const tIndexSet& e, std::uint32_t n,
                                    const std::vector<std::uint32_t>& representatives);
