#pragma once

// The minimum-degree ordering behind qzSparseCholesky::computeOrdering,
// written once for both value types: it reads the pattern alone.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz

namespace qz::meshlib {

/// Variable or element numbers, ascending, each once.
using tIndexList = std::vector<std::uint32_t>;

/// Throws the standard length error when `container` cannot take `extra`
/// more entries.
template <typename C> void ensureRoom(const C& container, std::size_t extra = 1) {
  if (container.max_size() - container.size() < extra) throw std::length_error("list too long");
}

/// The off-diagonal pattern of a square matrix of any row kind: the columns
/// of row i other than i and below n.
template <typename M> std::vector<tIndexList> adjacencyOf(const M& matrix) {
  const std::uint32_t n = matrix.rowCount();
  std::vector<tIndexList> adjacency(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    tIndexList& columns = adjacency[i];
    columns.reserve(matrix.row(i).size());
    for (const auto& [j, value] : matrix.row(i))
      if (j != i && j < n) columns.push_back(j);
    if (!std::is_sorted(columns.begin(), columns.end())) std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  }
  return adjacency;
}

/// Orders the n = adjacency.size() variables (adjacency[i]: the variables
/// coupled to i, without i, all below n) as qzSparseCholesky::computeOrdering
/// describes; output gets the order and its inverse (2n entries). False when
/// block ends short of n left variables unordered (each given an "err: "
/// line): the output is then no permutation.
bool minimumDegreeOrder(std::vector<tIndexList> adjacency, std::vector<std::uint32_t>& output,
                        qz::qzProgressNotifierInterface* notifier, const std::vector<std::uint32_t>* blockEnds);

} // namespace qz::meshlib
