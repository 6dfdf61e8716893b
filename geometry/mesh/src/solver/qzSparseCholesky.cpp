// The factorisation first finds the pattern of every factor row through the
// elimination tree, then eliminates in contiguous rows with a dense
// accumulator, so that no entry is inserted or searched for; the finished
// factor is stored twice as rows (L^T and L) so that both substitutions run
// row by row.

#include <qzMeshLib/qzSparseCholesky.h>

#include "solver/qzMinimumDegree.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>

template <typename T>
qzSparseCholesky<T>::qzSparseCholesky(std::uint32_t n, bool ordering)
    : lower(n, n), upper(n, n), diagonal(n, T(0)), permutation(ordering ? n : 0, 0u) {}

template <typename T> qzSparseCholesky<T>::~qzSparseCholesky() = default;

template <typename T>
void qzSparseCholesky<T>::computeOrdering(const tMapMatrix& matrix, std::vector<std::uint32_t>& output,
                                          qz::qzProgressNotifierInterface* notifier,
                                          const std::vector<std::uint32_t>* blockEnds) {
  qz::meshlib::minimumDegreeOrder(qz::meshlib::adjacencyOf(matrix), output, notifier, blockEnds);
}

namespace {

/// Whether every row of the square matrix holds its diagonal and no column
/// at or past n.
template <typename T>
bool hasDiagonalsInRange(const qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorMap>& matrix) {
  const std::uint32_t n = matrix.rowCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& row = matrix.row(i);
    if (!row.count(i) || row.rbegin()->first >= n) return false;
  }
  return true;
}

template <typename T>
bool hasDiagonalsInRange(const qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorCSR>& matrix) {
  const std::uint32_t n = matrix.rowCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    bool diagonal = false;
    for (const auto& entry : matrix.row(i)) {
      if (entry.index >= n) return false;
      diagonal = diagonal || entry.index == i;
    }
    if (!diagonal) return false;
  }
  return true;
}

} // namespace

template <typename T> bool qzSparseCholesky<T>::factorize(const tMapMatrix& matrix, const std::vector<std::uint32_t>* blockEnds) {
  return factorizeRows(matrix, blockEnds);
}

template <typename T> bool qzSparseCholesky<T>::factorize(const tCSRMatrix& matrix, const std::vector<std::uint32_t>* blockEnds) {
  return factorizeRows(matrix, blockEnds);
}

template <typename T>
template <typename M>
bool qzSparseCholesky<T>::factorizeRows(const M& matrix, const std::vector<std::uint32_t>* blockEnds) {
  const std::uint32_t n = std::uint32_t(diagonal.size());
  if (matrix.rowCount() != n || matrix.columnCount() != n) return false;
  // An unused unknown leaves its row empty; without its diagonal a row has
  // no pivot to eliminate with.
  if (!hasDiagonalsInRange<T>(matrix)) return false;
  // Block ends short of n leave no permutation to renumber by.
  if (!permutation.empty() &&
      !qz::meshlib::minimumDegreeOrder(qz::meshlib::adjacencyOf(matrix), permutation, nullptr, blockEnds))
    return false;
  const bool permuted = !permutation.empty();
  const auto pos = [&](std::uint32_t i) { return permuted ? permutation[n + i] : i; };

  // The rows of the upper triangle in the permuted order, each starting
  // with its diagonal, and their final pattern: row i takes what is right
  // of the diagonal in the rows whose first off-diagonal column is i (its
  // children in the elimination tree), since elimination adds each row's
  // tail to the rows its entries name. The longest child tail, already
  // ascending, is the base; the few columns the matrix row and the other
  // children add are sorted apart and merged in. The factor is built in
  // place in these rows, so that no entry is moved once placed.
  using tEntry = qzIndexedRowElement<T>;
  tCSRMatrix factor(n, n);
  std::size_t count = 0;
  {
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> mark(n, kNone), where(n), firstChild(n, kNone), nextSibling(n, kNone);
    std::vector<std::uint32_t> added;
    std::vector<tEntry> kept;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t base = kNone;
      for (std::uint32_t c = firstChild[i]; c != kNone; c = nextSibling[c])
        if (base == kNone || factor.row(c).size() > factor.row(base).size()) base = c;
      const tEntry* baseTail = nullptr;
      const tEntry* baseEnd = nullptr;
      if (base != kNone) {
        baseTail = factor.row(base).data() + 1;
        baseEnd = factor.row(base).data() + factor.row(base).size();
        for (const tEntry* entry = baseTail; entry != baseEnd; ++entry) mark[entry->index] = i;
      }
      added.clear();
      kept.clear();
      const auto add = [&](std::uint32_t column) {
        if (mark[column] == i) return;
        mark[column] = i;
        added.push_back(column);
      };
      for (const auto& [j, value] : matrix.row(permuted ? permutation[i] : i))
        if (pos(j) >= i) {
          kept.push_back({pos(j), value});
          add(pos(j));
        }
      for (std::uint32_t c = firstChild[i]; c != kNone; c = nextSibling[c])
        if (c != base) {
          const auto& child = factor.row(c);
          for (std::size_t q = 1; q < child.size(); ++q) add(child[q].index);
        }
      std::sort(added.begin(), added.end());
      auto& row = factor.row(i);
      row.resize(std::size_t(baseEnd - baseTail) + added.size());
      auto fresh = added.begin();
      for (std::size_t q = 0; q < row.size(); ++q) {
        const std::uint32_t column =
            fresh != added.end() && (baseTail == baseEnd || *fresh < baseTail->index) ? *fresh++ : (baseTail++)->index;
        row[q] = {column, T(0)};
        where[column] = std::uint32_t(q);
      }
      // A column a CSR row gives twice holds the sum, as a product with the
      // row would take it.
      for (const auto& entry : kept) row[where[entry.index]].value += entry.value;
      count += row.size();
      if (row.size() > 1) {
        nextSibling[i] = firstChild[row[1].index];
        firstChild[row[1].index] = i;
      }
    }
  }

  // Row by row, each row first receives the updates of the rows above it
  // that name its column (in a dense accumulator), then is divided by its
  // pivot. pending[j] lists the finished rows whose next entry is column j,
  // next and last point into each row's remaining entries.
  constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  std::vector<T> accumulator(n, T(0));
  std::vector<const tEntry*> next(n, nullptr), last(n, nullptr);
  std::vector<std::uint32_t> pending(n, kEnd), linked(n, kEnd);
  const auto enqueue = [&](std::uint32_t i, const tEntry* entry) {
    next[i] = entry;
    linked[i] = pending[entry->index];
    pending[entry->index] = i;
  };
  for (std::uint32_t j = 0; j < n; ++j) {
    auto& row = factor.row(j);
    for (const tEntry& entry : row) accumulator[entry.index] = entry.value;
    for (std::uint32_t i = pending[j]; i != kEnd;) {
      const std::uint32_t following = linked[i];
      const tEntry* entry = next[i];
      const T c = entry->value * diagonal[i];
      for (const tEntry* const end = last[i]; entry != end; ++entry) accumulator[entry->index] -= entry->value * c;
      if (next[i] + 1 != last[i]) enqueue(i, next[i] + 1);
      i = following;
    }
    for (tEntry& entry : row) {
      entry.value = accumulator[entry.index];
      accumulator[entry.index] = T(0);
    }
    const T d = row[0].value;
    if (d == T(0) || !std::isfinite(d)) return false;
    diagonal[j] = d;
    if (row.size() > 1) {
      if (std::abs(d) < pivotThreshold) return false;
      for (std::size_t q = 1; q < row.size(); ++q) row[q].value /= d;
      last[j] = row.data() + row.size();
      enqueue(j, row.data() + 1);
    }
    row[0].value = T(1);
  }
  upper = std::move(factor);
  upper.transposeTo(lower);
  std::cout << "no. non zero = " << count << " / " << n << "^2" << std::endl;
  return true;
}

template <typename T> void qzSparseCholesky<T>::solve(std::vector<T>& b) {
  const std::uint32_t n = std::uint32_t(diagonal.size());
  assert(b.size() >= n && "one value a row");
  const bool permuted = !permutation.empty();
  assert((!permuted || permutation.size() == 2 * std::size_t(n)) && "solve before a successful factorize");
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

namespace {

/// x[c] -= sum over the row's entries other than k of value * Y[index][c],
/// for the columns c of one chunk of `width` (at most kChunk) columns, each
/// column's sum taken in row order as solve takes it. A fixed chunk lets the
/// compiler keep the sums in vector registers, four floats at a time.
constexpr std::uint32_t kChunk = 32;

template <typename T, std::uint32_t W>
void subtractChunk(const qzIndexedRowElement<T>* entry, const qzIndexedRowElement<T>* end, std::uint32_t k,
                   const T* __restrict values, std::size_t stride, T* __restrict x, std::uint32_t width) {
  T sums[W] = {};
  const std::uint32_t columns = W == kChunk ? kChunk : width;
  for (; entry != end; ++entry) {
    if (entry->index == k) continue;
    const T l = entry->value;
    const T* __restrict y = values + std::size_t(entry->index) * stride;
    for (std::uint32_t c = 0; c < columns; ++c) sums[c] += l * y[c];
  }
  for (std::uint32_t c = 0; c < columns; ++c) x[c] -= sums[c];
}

} // namespace

template <typename T> void qzSparseCholesky<T>::solveBlock(T* values, std::uint32_t width) {
  const std::uint32_t n = std::uint32_t(diagonal.size());
  const auto subtractRow = [&](const tCSRMatrix& factor, std::uint32_t k) {
    const auto& row = factor.row(k);
    for (std::uint32_t first = 0; first < width; first += kChunk) {
      T* x = values + std::size_t(k) * width + first;
      if (width - first >= kChunk)
        subtractChunk<T, kChunk>(row.data(), row.data() + row.size(), k, values + first, width, x, kChunk);
      else
        subtractChunk<T, kChunk - 1>(row.data(), row.data() + row.size(), k, values + first, width, x,
                                     width - first);
    }
  };
  for (std::uint32_t k = 0; k < n; ++k) subtractRow(lower, k);
  for (std::uint32_t k = n; k-- > 0;) {
    T* x = values + std::size_t(k) * width;
    for (std::uint32_t c = 0; c < width; ++c) x[c] /= diagonal[k];
    subtractRow(upper, k);
  }
}

template class qzSparseCholesky<float>;
template class qzSparseCholesky<double>;
