#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz

/// A square-root-free Cholesky factorisation A = P^T L D L^T P of a sparse
/// symmetric matrix, with a minimum-degree ordering on the quotient graph
/// (supervariables found through hash buckets), and the substitutions.
///
/// Set up (the constructor with a dimension does it), factorise once, then
/// solve any number of right-hand sides; the factors stay valid until the
/// object is factorised again or destroyed. A failed factorisation leaves
/// the object unusable for solve. Diagnostics go to standard output. Built
/// for T = float and T = double. Threads: one at a time.
template <typename T> class QZMESHLIB_EXPORT qzSparseCholesky {
public:
  using tMapMatrix = qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorMap>;
  using tCSRMatrix = qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorCSR>;

  qzSparseCholesky() = default;
  /// Set up for dimension n: empty n x n factors, n zero pivots, the
  /// ordering requested when `ordering` is set, pivots below 0.0001 refused.
  explicit qzSparseCholesky(std::uint32_t n, bool ordering = true);
  ~qzSparseCholesky();
  qzSparseCholesky(const qzSparseCholesky&) = delete;
  qzSparseCholesky& operator=(const qzSparseCholesky&) = delete;

  /// A minimum-degree elimination order of the matrix's pattern (the values
  /// are not read): output gets 2n entries, the order (entry k is the k-th
  /// variable eliminated) then its inverse (entry n + i is the position of
  /// variable i). Variables are ordered block by block when block ends are
  /// given (non-decreasing, the last one n; an end past n counts as n).
  /// Progress goes to the notifier when there is one. Inconsistencies give
  /// "error" or "err: " lines.
  static void computeOrdering(const tMapMatrix& matrix, std::vector<std::uint32_t>& output,
                              qz::qzProgressNotifierInterface* notifier, const std::vector<std::uint32_t>* blockEnds);

  /// Factorises a matrix holding the full symmetric pattern, orders it first
  /// when `permutation` is not empty, and prints "no. non zero = c / n^2".
  /// False, changing nothing, when the matrix is not n x n, a column is not
  /// below n or a row lacks its diagonal; false, the factors unusable, when a
  /// pivot is 0 or not finite, or below pivotThreshold in magnitude in a row
  /// with off-diagonal entries; false, the factors unchanged, when block
  /// ends short of n leave variables out of the ordering ("err: " lines).
  bool factorize(const tMapMatrix& matrix, const std::vector<std::uint32_t>* blockEnds);
  /// The same from CSR rows, in any order within a row; a column given
  /// twice in a row counts once, with the sum of its values.
  bool factorize(const tCSRMatrix& matrix, const std::vector<std::uint32_t>* blockEnds);

  /// Overwrites b (n values) with the solution of A x = b; only after a
  /// successful factorize.
  void solve(std::vector<T>& b);

  /// Solves A Y = X for `width` right-hand sides at once, in place: X holds
  /// them by row in the factor's numbering (the order of `permutation`),
  /// entry (position k, column c) at values[k * width + c]. Each column gets
  /// exactly the sums that solve gives it. Only after a successful
  /// factorize.
  void solveBlock(T* values, std::uint32_t width);

  /// L by rows: row i holds (k, L[i][k]) for k <= i ascending, the unit
  /// diagonal last.
  tCSRMatrix lower;
  /// L^T by rows: row i holds (i, 1) first, then (k, L[k][i]) for k > i.
  tCSRMatrix upper;
  /// D; its length is the dimension.
  std::vector<T> diagonal;
  /// Empty: natural order. Non-empty before factorisation: order the
  /// matrix; afterwards the order and its inverse (2n entries).
  std::vector<std::uint32_t> permutation;
  /// The smallest admissible pivot magnitude in a row with off-diagonals.
  T pivotThreshold = T(0.0001);
  /// Scratch of the permuted substitution.
  std::vector<T> work;

private:
  template <typename M> bool factorizeRows(const M& matrix, const std::vector<std::uint32_t>* blockEnds);
};

extern template class qzSparseCholesky<float>;
extern template class qzSparseCholesky<double>;
