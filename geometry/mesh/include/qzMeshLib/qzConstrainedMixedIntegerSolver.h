#pragma once

#include <qzMeshLib/qzConstrainedCholesky.h>
#include <qzMeshLib/qzLinearSystemSolver.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

/// Minimises 1/2 x^T A x - b^T x under M x = c, then forces linear forms of
/// x to integers one at a time, each as a new constraint. A is factorised
/// once; S = M A^-1 M^T is factorised densely and every solve is
/// x = A^-1 (b + M^T l) with S l = c - M A^-1 b, projected exactly onto
/// M x = c through the factor of M M^T. Constraints that depend on earlier
/// ones are dropped; an accepted form extends both factors by a row.
/// Timings go to standard output. Threads: the caller's, one at a time.
class QZMESHLIB_EXPORT qzConstrainedMixedIntegerSolver : public qzLinearSystemSolver {
public:
  using tForm = std::vector<qzMatrixVectors<float>::tIndexedRowElement>;
  using tListMatrix = qzConstrainedCholesky::tListMatrix;
  using tListRow = qzMatrixVectors<float>::tSparseVectorList;

  /// n unknowns, no constraint.
  explicit qzConstrainedMixedIntegerSolver(std::uint32_t n);
  ~qzConstrainedMixedIntegerSolver() override;

  /// Solves, then rounds the forms (nearest to an integer first) until the
  /// list is empty; the accepted ones are appended to `applied`, a
  /// dependent one is dropped. False when A is not symmetric or a
  /// factorisation fails.
  bool solve(std::list<tForm>& integerForms, std::list<tForm>& applied);
  /// Drops dependent constraints and builds `factor`; false when A is not
  /// symmetric, A's factorisation fails or S meets a negative pivot.
  bool prepare();
  /// Removes from M and c every row that depends on the rows before it (a
  /// zero row too) and stores the factor of the rest's M M^T.
  void removeDependentConstraints();
  /// `solution` from the current factors.
  void solveConstrained();
  /// x becomes the nearest point of M x = c.
  void projectOntoConstraints(std::vector<float>& x);
  /// Adds g x = value as a constraint, extending the factors by a row. False,
  /// nothing changed, when g is empty or depends on the constraints.
  bool addConstraint(const tListRow& g, float value);

  /// Built by prepare.
  std::unique_ptr<qzConstrainedCholesky> factor;
  /// M: one row a constraint, ascending columns.
  tListMatrix constraints;
  /// c.
  std::vector<float> constraintValues;
};
