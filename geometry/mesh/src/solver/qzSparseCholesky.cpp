// The numeric factorisation works on linked-list rows of the upper triangle
// in the permuted order, eliminating right-looking so that fill-in is
// inserted in place while a row is merged into the rows it updates; the
// finished factor is stored twice as contiguous rows (L^T and L) so that
// both substitutions run row by row.

#include <qzMeshLib/qzSparseCholesky.h>

#include "solver/qzMinimumDegree.h"

#include <qzMeshLib/qzMatrixStatic.h>

#include <array>
#include <cassert>
#include <cmath>
#include <iostream>

namespace {

/// Sorts entries by column: a stable least-significant-digit radix sort,
/// four passes of 8 bits.
template <typename T>
void sortByColumn(std::vector<qzIndexedRowElement<T>>& entries, std::vector<qzIndexedRowElement<T>>& scratch) {
  scratch.resize(entries.size());
  for (unsigned shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 257> starts{};
    for (const auto& entry : entries) ++starts[((entry.index >> shift) & 0xFF) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    for (const auto& entry : entries) scratch[starts[(entry.index >> shift) & 0xFF]++] = entry;
    entries.swap(scratch);
  }
}

} // namespace

template <typename T>
qzSparseCholesky<T>::qzSparseCholesky(std::uint32_t n, bool ordering)
    : lower(n, n), upper(n, n), diagonal(n, T(0)), permutation(ordering ? n : 0, 0u) {}

template <typename T> qzSparseCholesky<T>::~qzSparseCholesky() = default;

template <typename T>
void qzSparseCholesky<T>::computeOrdering(const tMapMatrix& matrix, std::vector<std::uint32_t>& output,
                                          qz::qzProgressNotifierInterface* notifier,
                                          const std::vector<std::uint32_t>* blockEnds) {
  const std::uint32_t n = matrix.rowCount();
  std::vector<tIndexSet> adjacency(n);
  for (std::uint32_t i = 0; i < n; ++i)
    for (const auto& [j, value] : matrix.row(i))
      if (j != i && j < n) adjacency[i].insert(adjacency[i].end(), j);
  qz::meshlib::minimumDegreeOrder(std::move(adjacency), output, notifier, blockEnds);
}

template <typename T> bool qzSparseCholesky<T>::factorize(const tMapMatrix& matrix, const std::vector<std::uint32_t>* blockEnds) {
  const std::uint32_t n = std::uint32_t(diagonal.size());
  if (matrix.rowCount() != n || matrix.columnCount() != n) return false;
  // An unused unknown leaves its row empty; without its diagonal a row has
  // no pivot to eliminate with.
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& row = matrix.row(i);
    if (!row.count(i) || row.rbegin()->first >= n) return false;
  }
  if (!permutation.empty()) computeOrdering(matrix, permutation, nullptr, blockEnds);
  const bool permuted = !permutation.empty();
  const auto pos = [&](std::uint32_t i) { return permuted ? permutation[n + i] : i; };

  // The upper triangle in the permuted order; its first entry is the
  // diagonal, and fill-in only ever lands right of it.
  qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorList> work(n, n);
  {
    std::vector<qzIndexedRowElement<T>> entries, scratch;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t row = pos(i);
      entries.clear();
      for (const auto& [j, value] : matrix.row(i))
        if (pos(j) >= row) entries.push_back({pos(j), value});
      if (permuted) sortByColumn(entries, scratch);
      work.row(row).assign(entries.begin(), entries.end());
    }
  }

  std::uint64_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    auto& row = work.row(i);
    const T d = row.front().value;
    if (d == T(0) || !std::isfinite(d)) return false;
    diagonal[i] = d;
    ++count;
    if (row.size() > 1) {
      if (std::abs(d) < pivotThreshold) return false;
      for (auto entry = std::next(row.begin()); entry != row.end(); ++entry) {
        entry->value /= d;
        ++count;
      }
      for (auto entry = std::next(row.begin()); entry != row.end(); ++entry) {
        const T c = entry->value * d;
        auto& target = work.row(entry->index);
        auto at = target.begin();
        for (auto k = entry; k != row.end(); ++k) {
          while (at != target.end() && at->index < k->index) ++at;
          if (at != target.end() && at->index == k->index) {
            at->value -= k->value * c;
            ++at;
          } else {
            qz::meshlib::ensureRoom(target);
            target.insert(at, {k->index, -k->value * c});
          }
        }
      }
    }
    row.front().value = T(1);
  }
  upper = qzMatrixStatic::ToCSR(work);
  work = {};
  upper.transposeTo(lower);
  std::cout << "no. non zero = " << count << " / " << n << "^2" << std::endl;
  return true;
}

template <typename T> void qzSparseCholesky<T>::solve(std::vector<T>& b) {
  const std::uint32_t n = std::uint32_t(diagonal.size());
  assert(b.size() >= n && "one value a row");
  const bool permuted = !permutation.empty();
  T* x = b.data();
  if (permuted) {
    work.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) work[permutation[n + i]] = b[i];
    x = work.data();
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    T sum = T(0);
    for (const auto& entry : lower.row(i))
      if (entry.index != i) sum += entry.value * x[entry.index];
    x[i] -= sum;
  }
  for (std::uint32_t i = n; i-- > 0;) {
    x[i] /= diagonal[i];
    T sum = T(0);
    for (const auto& entry : upper.row(i))
      if (entry.index != i) sum += entry.value * x[entry.index];
    x[i] -= sum;
  }
  if (permuted)
    for (std::uint32_t k = 0; k < n; ++k) b[permutation[k]] = x[k];
}

template class qzSparseCholesky<float>;
template class qzSparseCholesky<double>;
