#pragma once

#include <qzMeshLib/qzMeshLibExport.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <cstdint>
#include <memory>
#include <vector>

/// The factors of a constrained system: A's factor (the base, ordering on),
/// the upper Cholesky factor R of S = M A^-1 M^T and R^T, and the lower
/// Cholesky factor G of M M^T and G^T, with copies of the constraints M and
/// their values c and w = c - M A^-1 b. Rows of R may be shorter than the
/// constraint count: missing entries are zeros. Owns all of them. Filled
/// by qzConstrainedMixedIntegerSolver. Threads: one at a time.
class QZMESHLIB_EXPORT qzConstrainedCholesky : public qzSparseCholesky<float> {
public:
  using tFullMatrix = qzMatrixInterface<qzMatrixVectors<float>::tFullVector>;
  using tListMatrix = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorList>;

  /// For n unknowns; no constraint yet.
  explicit qzConstrainedCholesky(std::uint32_t n);
  ~qzConstrainedCholesky();

  /// R, m x m.
  std::unique_ptr<tFullMatrix> schurFactor;
  /// R^T.
  std::unique_ptr<tFullMatrix> schurFactorTransposed;
  /// G^T: row i holds (i, diagonal) first, then the columns above i.
  std::unique_ptr<tListMatrix> gramFactorTransposed;
  /// G: row i holds the columns below i, then (i, diagonal).
  std::unique_ptr<tListMatrix> gramFactor;
  /// M, one row a constraint.
  tListMatrix constraints;
  /// c.
  std::vector<float> constraintValues;
  /// w = c - M A^-1 b.
  std::vector<float> reducedValues;
  /// n.
  std::uint32_t size = 0;
  /// m.
  std::uint32_t constraintCount = 0;
};
