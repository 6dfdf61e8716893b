#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSystem/qzProgressMonitorable.h>

#include <cstdint>
#include <vector>

/// What the sparse symmetric solvers of the quad mesher share: the system
/// A x = b of n unknowns and its solution. The caller assigns `matrix` and
/// `rightHandSide` after construction; the solver owns all three. Progress
/// goes to the notifier set through setProgressNotifier. Threads: the
/// caller's, one at a time.
class QZMESHLIB_EXPORT qzLinearSystemSolver : public qz::qzProgressMonitorable {
public:
  using tCSRMatrix = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>;

  /// No notifier, a 0 x 0 matrix, no right-hand side, n zeros of solution.
  explicit qzLinearSystemSolver(std::uint32_t n);
  ~qzLinearSystemSolver() override;

  /// A: n x n, every row holding its diagonal, symmetric.
  tCSRMatrix matrix;
  /// b; its size is the number of unknowns.
  std::vector<float> rightHandSide;
  /// x.
  std::vector<float> solution;
};
