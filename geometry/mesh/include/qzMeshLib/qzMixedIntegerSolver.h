#pragma once

#include <qzMeshLib/qzLinearSystemSolver.h>
#include <qzMeshLib/qzReducedCholesky.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

/// Solves A x = b with some unknowns fixed in advance and others that must
/// end as integers: the free unknowns are solved directly, then the integer
/// unknowns are rounded one at a time, cheapest rounding first, each
/// rounding spread to the neighbours by Gauss-Seidel, or by conjugate
/// gradient over all free unknowns when that does not settle. Trace lines
/// go to standard output. Threads: the caller's, one at a time.
class QZMESHLIB_EXPORT qzMixedIntegerSolver : public qzLinearSystemSolver {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  /// n unknowns, none fixed.
  explicit qzMixedIntegerSolver(std::uint32_t n);
  ~qzMixedIntegerSolver() override;

  /// Before: `matrix`, `rightHandSide`, the fixed unknowns' values in
  /// `solution` and their flags. After: `solution` holds the result and the
  /// list is empty. False, the free unknowns zero, when the system of the
  /// free unknowns cannot be factorised.
  bool solve(std::list<std::uint32_t>& integerVariables);
  /// The direct solution of the free unknowns through `workspace`.
  bool solveFreeVariables();
  /// Removes the fixed unknowns from the list, then takes out the unknown
  /// whose rounding (down before up, earlier before later on ties) changes
  /// A x least in the sum of squares; its rounded value goes to `value`.
  /// kNone, value 0, when no unfixed unknown is left.
  std::uint32_t pickIntegerVariable(std::list<std::uint32_t>& integerVariables, float& value);
  /// Gauss-Seidel from the unknown just fixed outwards, at most n - 1 rows
  /// relaxed; false when that budget runs out before the residual settles.
  bool relaxAround(std::uint32_t index);
  /// Conjugate gradient over the free unknowns from the current solution;
  /// false, with a "max residual: " line, when it stagnates or reaches its
  /// iteration limit.
  bool solveConjugateGradient();
  /// The conjugate gradient's iteration limit for n unknowns:
  /// max(16, 16 ceil(sqrt(n))).
  static std::uint32_t iterationLimit(std::uint32_t n);

  /// One flag an unknown: fixed unknowns keep their value in `solution`.
  std::vector<bool> fixed;
  /// The direct solver of the free unknowns; exists during solve only.
  std::unique_ptr<qzReducedCholesky> workspace;
};
