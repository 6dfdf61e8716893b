/*
 * Checks the constrained solver against dense reference solutions and small systems worked by
 * hand. Each case fills the solver's matrix, right-hand side and constraint rows directly. It then
 * either calls solve with a list of forms to round, or goes step by step through prepare,
 * addConstraint and solveConstrained. The solver prints its progress, so these runs go through a
 * capture that keeps the text out of the test log and lets two cases compare it.
 */
#include <qzMeshLib/qzConstrainedMixedIntegerSolver.h>
#include <qzMeshLib/qzMatrixStatic.h>

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using tSolver = qzConstrainedMixedIntegerSolver;
using tForm = tSolver::tForm;

std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

/// A ring of n unknowns (diagonal 3, neighbours -1) and b_i = sin(i).
void setUpRing(tSolver& solver, std::uint32_t n) {
  // The matrix is symmetric and each diagonal 3 outweighs its two neighbours of -1, so it is
  // positive definite. This needs n of at least 3, where the two neighbours are different
  // unknowns.
  qzMatrixStatic::tMap<float> map(n, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    map.row(i)[i] = 3.0f;
    // Both mirrored entries are written at once; at i = n - 1 the remainder gives 0 and closes the
    // ring. Row n - 1 gets its columns out of order, which a map row accepts.
    map.row(i)[(i + 1) % n] = map.row((i + 1) % n)[i] = -1.0f;
  }
  solver.matrix = qzMatrixStatic::ToCSR(map);
  solver.rightHandSide.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) solver.rightHandSide[i] = std::sin(float(i));
}

void addRow(tSolver& solver, const tForm& row, float value) {
  // The column count comes from the right-hand side, so that must be set before the first row is
  // added. The row is stored as given, zeros and duplicates included.
  const std::uint32_t m = solver.constraints.rowCount();
  solver.constraints.resize(m + 1, std::uint32_t(solver.rightHandSide.size()));
  solver.constraints.row(m).assign(row.begin(), row.end());
  solver.constraintValues.push_back(value);
}

/// The minimiser of 1/2 x^T A x - b^T x under the solver's constraints, by
/// Eigen from the saddle-point system (the dependent rows left out).
Eigen::VectorXd expected(const tSolver& solver, const std::vector<std::uint32_t>& independent) {
  // With C the chosen rows and d their values, the system is [A C^T; C 0] [x; y] = [b; d]. An
  // empty list leaves plain A x = b.
  const std::uint32_t n = std::uint32_t(solver.rightHandSide.size()), m = std::uint32_t(independent.size());
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(n + m, n + m);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + m);
  for (std::uint32_t i = 0; i < n; ++i) {
    rhs[i] = solver.rightHandSide[i];
    for (const auto& e : solver.matrix.row(i)) k(i, e.index) = e.value;
  }
  for (std::uint32_t r = 0; r < m; ++r) {
    for (const auto& e : solver.constraints.row(independent[r])) k(n + r, e.index) = k(e.index, n + r) = e.value;
    rhs[n + r] = solver.constraintValues[independent[r]];
  }
  // The zero block makes the system indefinite, so a pivoting LU is used instead of a Cholesky
  // factorisation. The first n values are x; the multipliers after them are dropped.
  return k.fullPivLu().solve(rhs).head(n);
}

void expectNear(const std::vector<float>& x, const Eigen::VectorXd& y, double tolerance) {
  // A size mismatch leaves the helper here, before the loop could read past the end of y.
  ASSERT_EQ(x.size(), std::size_t(y.size()));
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], tolerance) << i;
}

TEST(ConstrainedMixedIntegerSolver, WithoutConstraintsSolvesAAndTracesEachStage) {
  tSolver solver(8);
  setUpRing(solver, 8);
  std::list<tForm> forms, applied;
  bool ok = false;
  const std::string out = captured([&] { ok = solver.solve(forms, applied); });
  ASSERT_TRUE(ok);
  expectNear(solver.solution, expected(solver, {}), 1e-5);
  // The whole output has to match, so an extra or missing line fails the test. Timings and counts
  // vary and are matched only as digits. The non-zero line is printed by the sparse factorisation
  // itself.
  const std::regex trace("init\n\\d+ -> consistency check\nno\\. non zero = \\d+ / 8\\^2\n\\d+ -> Cholesky of A\n"
                         "\\d+ -> Computation of  M\\. A\\^-1\\. M\\^t [0-9.e-]+; [0-9.e-]+\n"
                         "\\d+ -> Cholesky of  M\\. A\\^-1\\. M\\^t\nsolve\ndone in \\d+\n");
  EXPECT_TRUE(std::regex_match(out, trace)) << out;
}

TEST(ConstrainedMixedIntegerSolver, RefusesAnAsymmetricMatrixBeforeStarting) {
  tSolver solver(3);
  setUpRing(solver, 3);
  // The entry in row 0, column 2 becomes 5 while its mirror in row 2 stays -1. The empty output
  // then shows that solve returned before its first trace line.
  solver.matrix.row(0).back().value = 5.0f;
  std::list<tForm> forms, applied;
  bool ok = true;
  EXPECT_EQ(captured([&] { ok = solver.solve(forms, applied); }), "");
  EXPECT_FALSE(ok);
}

TEST(ConstrainedMixedIntegerSolver, DropsDependentConstraints) {
  tSolver solver(10);
  setUpRing(solver, 10);
  addRow(solver, {{0, 1}, {1, 1}}, 1);          // kept
  addRow(solver, {{0, 1}, {1, 1}}, 1);          // duplicate
  addRow(solver, {{3, 1}, {5, -1}}, 2);         // kept
  addRow(solver, {{0, 1}, {1, 1}, {3, 1}, {5, -1}}, 3);  // the sum of the two
  addRow(solver, {}, 0);                        // empty
  addRow(solver, {{4, 0}}, 0);                  // zero
  addRow(solver, {{7, 2}}, -1);                 // kept
  // The solver removes dependent rows from its own list, so the originals are copied first to
  // build the reference from.
  const tSolver::tListMatrix original = solver.constraints;
  const std::vector<float> values = solver.constraintValues;
  std::list<tForm> forms, applied;
  bool ok = false;
  captured([&] { ok = solver.solve(forms, applied); });
  ASSERT_TRUE(ok);
  ASSERT_EQ(solver.constraints.rowCount(), 3u);
  EXPECT_EQ(solver.factor->constraintCount, 3u);
  // The check keeps what it finds independent, in the order it reaches it.
  tSolver reference(10);
  setUpRing(reference, 10);
  // Rows 0, 2 and 6 are the independent ones. The other four agree with them, as row 3 does with 3
  // = 1 + 2, so leaving them out does not move the minimiser.
  for (const std::uint32_t r : {0u, 2u, 6u})
    addRow(reference, tForm(original.row(r).begin(), original.row(r).end()), values[r]);
  expectNear(solver.solution, expected(reference, {0, 1, 2}), 1e-4);
}

TEST(ConstrainedMixedIntegerSolver, RoundsTheNearestFormFirstAndDropsDependentOnes) {
  tSolver solver(2);
  solver.matrix = tSolver::tCSRMatrix(2, 2);
  solver.matrix.row(0) = {{0, 1.0f}};
  solver.matrix.row(1) = {{1, 1.0f}};
  solver.rightHandSide = {1.25f, 2.75f};
  // A is the identity, so the forms start at 1.25, 2.75, 2.5 and 0. Fixing x0 leaves x1 at 2.75,
  // which then rounds to 3.
  std::list<tForm> forms{tForm{{0, 1.0f}}, tForm{{1, 1.0f}}, tForm{{0, 2.0f}}, tForm{}};
  std::list<tForm> applied;
  bool ok = false;
  captured([&] { ok = solver.solve(forms, applied); });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(forms.empty());
  // Both are 0.25 from an integer: the first, x0, goes to 1 first; 2 x0
  // depends on it and the empty form on nothing.
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied.front().front().index, 0u);
  EXPECT_NEAR(solver.solution[0], 1.0f, 1e-5);
  EXPECT_NEAR(solver.solution[1], 3.0f, 1e-5);
}

TEST(ConstrainedMixedIntegerSolver, AddConstraintRefusesARowThatAddsNoPivotAndChangesNothing) {
  // A = diag(1, 100) under x0 = 0. The row (1, 0.02) passes the Gram test
  // (a fifth of a percent of its norm is new) but adds only 4e-6 to the
  // Schur complement, below 1e-4 of its own 1.000004.
  tSolver solver(2);
  solver.matrix = tSolver::tCSRMatrix(2, 2);
  solver.matrix.row(0) = {{0, 1.0f}};
  solver.matrix.row(1) = {{1, 100.0f}};
  solver.rightHandSide = {1.0f, 50.0f};
  addRow(solver, {{0, 1.0f}}, 0.0f);
  captured([&] { ASSERT_TRUE(solver.prepare()); });
  solver.solveConstrained();
  // Here x0 is held at 0 and x1 is 50 / 100 = 0.5. Had the refused row been taken, 0.02 x1 = 1
  // would have pushed x1 to 50.
  const std::vector<float> before = solver.solution;
  EXPECT_FALSE(solver.addConstraint({{0, 1.0f}, {1, 0.02f}}, 1.0f));
  EXPECT_EQ(solver.solution, before);
  EXPECT_EQ(solver.factor->constraintCount, 1u);
  EXPECT_EQ(solver.constraints.rowCount(), 1u);
  EXPECT_EQ(solver.constraintValues.size(), 1u);
  EXPECT_EQ(solver.factor->gramFactor->rowCount(), 1u);

  // An independent row is taken and then holds.
  EXPECT_TRUE(solver.addConstraint({{1, 1.0f}}, 2.0f));
  EXPECT_EQ(solver.factor->constraintCount, 2u);
  solver.solveConstrained();
  EXPECT_NEAR(solver.solution[0], 0.0f, 1e-5);
  EXPECT_NEAR(solver.solution[1], 2.0f, 1e-5);
}

TEST(ConstrainedMixedIntegerSolver, AcceptedFormsAreIntegralAndConstraintsHoldAcrossBlocks) {
  const std::uint32_t n = 120;
  tSolver solver(n);
  setUpRing(solver, n);
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> pick(0, n - 1);
  std::uniform_real_distribution<float> value(-2, 2);
  for (int k = 0; k < 40; ++k) {  // more than one block of 32
    std::uint32_t a = pick(random), b = pick(random);
    // A constraint needs two different unknowns, so a repeated draw moves on to the next one, 119
    // wrapping to 0. The form is then written with its columns ascending.
    if (a == b) b = (a + 1) % n;
    addRow(solver, a < b ? tForm{{a, 1}, {b, value(random)}} : tForm{{b, value(random)}, {a, 1}}, value(random));
  }
  std::list<tForm> none, applied;
  captured([&] { ASSERT_TRUE(solver.prepare()); });
  // Read after prepare, which may drop dependent rows; those left are independent, so all of them
  // can enter the reference system.
  const std::uint32_t kept = solver.constraints.rowCount();
  std::vector<std::uint32_t> all(kept);
  for (std::uint32_t i = 0; i < kept; ++i) all[i] = i;
  solver.solveConstrained();
  expectNear(solver.solution, expected(solver, all), 1e-3);

  std::list<tForm> forms;
  // The same unknown may be drawn twice, and its second form then depends on the first. The test
  // therefore checks the applied forms and does not expect a fixed number of them.
  for (int k = 0; k < 12; ++k) forms.push_back({{pick(random), 1.0f}});
  forms.push_back({{1, 0.5f}, {2, 0.5f}});
  bool ok = false;
  captured([&] { ok = solver.solve(forms, applied); });
  ASSERT_TRUE(ok);
  EXPECT_FALSE(applied.empty());
  for (const tForm& form : applied) {
    float t = 0;
    for (const auto& e : form) t += e.value * solver.solution[e.index];
    EXPECT_NEAR(t, std::round(t), 1e-3);
  }
  // Rounding must not loosen the constraints, so each row is evaluated again at the final
  // solution.
  for (std::uint32_t i = 0; i < solver.constraints.rowCount(); ++i) {
    float t = 0;
    for (const auto& e : solver.constraints.row(i)) t += e.value * solver.solution[e.index];
    EXPECT_NEAR(t, solver.constraintValues[i], 1e-3) << i;
  }
  // This also covers unknowns that appear in no constraint or applied form, which the sums above
  // never read.
  for (const float x : solver.solution) EXPECT_TRUE(std::isfinite(x));
}

} // namespace
