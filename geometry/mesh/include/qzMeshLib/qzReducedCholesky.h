#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz

/// The L L^T factor of a symmetric matrix restricted to its free unknowns:
/// a fixed unknown's row and column are replaced by the unit row. Owns its
/// factors. Threads: one at a time.
class QZMESHLIB_EXPORT qzReducedCholesky {
public:
  using tCSRMatrix = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>;

  /// No factor yet, 2n zeros of ordering, and A's diagonal (0 for a row
  /// without one).
  qzReducedCholesky(std::uint32_t n, const tCSRMatrix& A);
  ~qzReducedCholesky();

  /// Factorises A without the columns of the fixed unknowns (`fixed` has
  /// one flag an unknown) in a minimum-degree order, which `ordering`
  /// receives. False, the previous factor kept, when a pivot falls below
  /// 0.0001. Prints "no. non zero = c / n^2" on success.
  bool factorize(const tCSRMatrix& A, const std::vector<bool>& fixed, qz::qzProgressNotifierInterface* notifier);

  /// L^T by rows (row i: columns >= i, the diagonal first), in the order's
  /// numbering.
  std::unique_ptr<tCSRMatrix> upper;
  /// L by rows (row i: columns <= i, the diagonal last).
  std::unique_ptr<tCSRMatrix> lower;
  /// The order (position -> unknown) then its inverse.
  std::vector<std::uint32_t> ordering;
  /// A's diagonal.
  std::vector<float> matrixDiagonal;
};
