#pragma once

// The minimum-degree ordering behind qzSparseCholesky::computeOrdering,
// written once for both value types: it reads the pattern alone.

#include <qzMeshLib/qzOrderingSets.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz

namespace qz::meshlib {

/// Throws the standard length error when `container` cannot take `extra`
/// more entries.
template <typename C> void ensureRoom(const C& container, std::size_t extra = 1) {
  if (container.max_size() - container.size() < extra) throw std::length_error("list too long");
}

/// Orders the n = adjacency.size() variables (adjacency[i]: the variables
/// coupled to i, without i, all below n) as qzSparseCholesky::computeOrdering
/// describes; output gets the order and its inverse (2n entries).
void minimumDegreeOrder(std::vector<tIndexSet> adjacency, std::vector<std::uint32_t>& output,
                        qz::qzProgressNotifierInterface* notifier, const std::vector<std::uint32_t>* blockEnds);

} // namespace qz::meshlib
