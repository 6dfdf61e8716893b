/*
 * Factors the part of a symmetric matrix that belongs to the free variables and keeps both
 * triangular factors for row-wise substitution. The constructor stores the unpermuted diagonal,
 * with zero where a row has no diagonal entry.
 */
#include <qzMeshLib/qzMatrixStatic.h>
#include <qzMeshLib/qzReducedCholesky.h>

qzReducedCholesky::qzReducedCholesky(std::uint32_t n, const tCSRMatrix& A)
    : ordering(2 * std::size_t(n), 0u), matrixDiagonal(n, 0.0f) {
  for (std::uint32_t i = 0; i < n && i < A.rowCount(); ++i)
    for (const auto& entry : A.row(i))
      if (entry.index == i) {
        matrixDiagonal[i] = entry.value;
        break;
      }
}

qzReducedCholesky::~qzReducedCholesky() = default;

bool qzReducedCholesky::factorize(const tCSRMatrix& A, const std::vector<bool>& fixed,
                                  qz::qzProgressNotifierInterface* notifier) {
  const std::uint32_t n = A.rowCount();
  tCSRMatrix reduced(n, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto& row = reduced.row(i);
    if (fixed[i]) {
      // An identity row keeps the size at n and gives a pivot of 1.
      row.push_back({i, 1.0f});
      continue;
    }
    for (const auto& entry : A.row(i))
      if (!fixed[entry.index]) row.push_back(entry);
  }
  qzMatrixStatic::tList<float> factor, transposed;
  // Permutes reduced, not A, and fills ordering, which the substitution needs to map positions
  // back.
  if (!reduced.computeCholesky(factor, &ordering, notifier)) return false;
  factor.transposeTo(transposed);
  upper = std::make_unique<tCSRMatrix>(qzMatrixStatic::ToCSR(factor));
  lower = std::make_unique<tCSRMatrix>(qzMatrixStatic::ToCSR(transposed));
  return true;
}
