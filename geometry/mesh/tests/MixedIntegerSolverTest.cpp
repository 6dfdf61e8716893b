/*
 * Checks qzMixedIntegerSolver on small sparse systems, most of them chains whose answer Eigen can
 * compute directly in double precision. The full path is solve, which takes a list of unknowns to
 * be made integral, fixes them at rounded values, solves for the others and empties the list. Its
 * steps are also called one by one; the tests that start at solveFreeVariables or
 * solveConjugateGradient first create the workspace that solve otherwise handles itself. Solver
 * output goes to stdout and is captured, partly to compare it.
 */
#include <qzMeshLib/qzMatrixStatic.h>
#include <qzMeshLib/qzMixedIntegerSolver.h>

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using tCSR = qzLinearSystemSolver::tCSRMatrix;

/// A chain of n unknowns: diagonal `diagonal`, neighbours -1.
tCSR chain(std::uint32_t n, float diagonal) {
  qzMatrixStatic::tMap<float> map(n, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    map.row(i)[i] = diagonal;
    // Sets both entries of a neighbour pair at once, which keeps the matrix symmetric. For n = 3
    // and diagonal 2 the rows are (2, -1, 0), (-1, 2, -1) and (0, -1, 2).
    if (i + 1 < n) map.row(i)[i + 1] = map.row(i + 1)[i] = -1.0f;
  }
  return qzMatrixStatic::ToCSR(map);
}

/// The solution of the free unknowns with the fixed ones at their values,
/// by Eigen in double precision.
std::vector<double> directSolution(const qzMixedIntegerSolver& solver) {
  const std::uint32_t n = std::uint32_t(solver.rightHandSide.size());
  // Starting from the identity, the row of a fixed unknown already says x = its value and needs no
  // further entry.
  Eigen::MatrixXd a = Eigen::MatrixXd::Identity(n, n);
  Eigen::VectorXd b(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    b[i] = solver.fixed[i] ? solver.solution[i] : solver.rightHandSide[i];
    if (solver.fixed[i]) continue;
    for (const auto& e : solver.matrix.row(i)) {
      if (solver.fixed[e.index])
        b[i] -= e.value * solver.solution[e.index];
      else
        a(i, e.index) = e.value;
    }
  }
  const Eigen::VectorXd x = a.ldlt().solve(b);
  return std::vector<double>(x.data(), x.data() + n);
}

/// Gives the solver of n unknowns a chain matrix and a random right-hand side.
void setUpChain(qzMixedIntegerSolver& solver, float diagonal, unsigned seed) {
  // The size comes from the solution vector, which the constructor has already set up; the
  // right-hand side gets its length only here.
  const std::uint32_t n = std::uint32_t(solver.solution.size());
  solver.matrix = chain(n, diagonal);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-3, 3);
  solver.rightHandSide.resize(n);
  for (float& b : solver.rightHandSide) b = value(random);
}

std::string captured(const std::function<void()>& run) {
  // GoogleTest allows one stdout capture at a time, so the function passed in must not capture
  // again.
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

TEST(MixedIntegerSolver, WithoutIntegersGivesTheDirectSolutionAroundFixedUnknowns) {
  qzMixedIntegerSolver solver(12);
  setUpChain(solver, 2.5f, 1);
  solver.fixed[4] = true;
  solver.solution[4] = 7.0f;
  // Reads only the fixed entries of the solution, so it can be computed before the solver has run.
  const std::vector<double> expected = directSolution(solver);
  // An integer unknown that is already fixed is dropped, nothing else done.
  std::list<std::uint32_t> integers{4};
  bool ok = false;
  captured([&] { ok = solver.solve(integers); });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(integers.empty());
  // No factorisation is left behind once solve has returned.
  EXPECT_EQ(solver.workspace, nullptr);
  for (std::uint32_t i = 0; i < 12; ++i) EXPECT_NEAR(solver.solution[i], expected[i], 1e-4) << i;
}

TEST(MixedIntegerSolver, RoundsEveryIntegerAndRelaxesTheRest) {
  qzMixedIntegerSolver solver(40);
  setUpChain(solver, 2.2f, 2);
  std::list<std::uint32_t> integers{3, 10, 11, 25, 39};
  // A copy, because solve removes the entries from the list it is given.
  const std::list<std::uint32_t> asked = integers;
  bool ok = false;
  captured([&] { ok = solver.solve(integers); });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(integers.empty());
  for (const std::uint32_t i : asked) {
    EXPECT_TRUE(solver.fixed[i]);
    EXPECT_EQ(solver.solution[i], std::round(solver.solution[i])) << i;
  }
  // By now the integers count as fixed, so this is the best answer for the others around the
  // chosen values. It checks the relaxation and does not judge whether other integers would have
  // been better.
  const std::vector<double> expected = directSolution(solver);
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_NEAR(solver.solution[i], expected[i], 1e-3) << i;
}

TEST(MixedIntegerSolver, PicksTheCheapestRounding) {
  struct tCase {
    const char* name;
    std::vector<float> values;
    std::uint32_t picked;
    float rounded;
  };
  // A diagonal of ones: the costs are (f - c)^2 and (g - c)^2.
  const std::vector<tCase> cases = {
      {"2.4 goes down: 0.16 against 0.36", {2.4f}, 0, 2.0f},
      {"2.7 goes up", {2.7f}, 0, 3.0f},
      {"an integral value costs nothing and comes first", {2.4f, 5.0f, 1.9f}, 1, 5.0f},
      {"the smaller cost wins over list order", {2.4f, 1.9f}, 1, 2.0f},
  };
  for (const tCase& c : cases) {
    const std::uint32_t n = std::uint32_t(c.values.size());
    qzMixedIntegerSolver solver(n);
    solver.matrix = chain(n, 1.0f);
    // Drops the -1 neighbours and leaves a diagonal of ones, so each cost depends on its own
    // unknown alone. For 1.9 rounding up costs 0.01, less than the 0.16 of 2.4.
    for (auto& row : solver.matrix.rows()) std::erase_if(row, [&](const auto& e) { return e.value < 0; });
    solver.solution = c.values;
    std::list<std::uint32_t> integers;
    for (std::uint32_t i = 0; i < n; ++i) integers.push_back(i);
    // A value that no case expects, so a call that fails to write its result is noticed.
    float value = -1;
    EXPECT_EQ(solver.pickIntegerVariable(integers, value), c.picked) << c.name;
    EXPECT_EQ(value, c.rounded) << c.name;
    // The picked unknown leaves the list, so repeated calls would work through it.
    EXPECT_EQ(integers.size(), n - 1) << c.name;
  }
  qzMixedIntegerSolver none(1);
  none.matrix = chain(1, 1.0f);
  none.fixed[0] = true;
  // Fixed unknowns are removed without being picked. With nothing left the index is kNone and the
  // value is set to 0.
  std::list<std::uint32_t> onlyFixed{0};
  float value = -1;
  EXPECT_EQ(none.pickIntegerVariable(onlyFixed, value), qzMixedIntegerSolver::kNone);
  EXPECT_EQ(value, 0.0f);
  EXPECT_TRUE(onlyFixed.empty());
}

TEST(MixedIntegerSolver, ConjugateGradient) {
  // The three limits agree with 16 times the square root of n rounded up: for 300 the root is
  // 17.3, which becomes 18 and gives 288.
  EXPECT_EQ(qzMixedIntegerSolver::iterationLimit(1), 16u);
  EXPECT_EQ(qzMixedIntegerSolver::iterationLimit(100), 160u);
  EXPECT_EQ(qzMixedIntegerSolver::iterationLimit(300), 288u);

  // One unknown: the relaxation has no budget, conjugate gradient takes over.
  qzMixedIntegerSolver single(1);
  setUpChain(single, 2.0f, 3);
  std::list<std::uint32_t> integers{0};
  EXPECT_EQ(captured([&] { single.solve(integers); }).find("gauss seidel failed: trying conjugate gradient\n") !=
                std::string::npos,
            true);

  // A solved system is left as it is.
  qzMixedIntegerSolver solved(20);
  setUpChain(solved, 3.0f, 4);
  solved.workspace = std::make_unique<qzReducedCholesky>(20, solved.matrix);
  // A failing ASSERT leaves only the lambda, and the test itself goes on.
  captured([&] { ASSERT_TRUE(solved.solveFreeVariables()); });
  const std::vector<float> before = solved.solution;
  EXPECT_TRUE(solved.solveConjugateGradient());
  // Exact equality of floats: the residual is accepted before any step is taken, as a step would
  // normally disturb the last digits.
  EXPECT_EQ(solved.solution, before);

  // From zero, a definite system is solved within the limit.
  qzMixedIntegerSolver fresh(30);
  setUpChain(fresh, 2.5f, 5);
  fresh.workspace = std::make_unique<qzReducedCholesky>(30, fresh.matrix);
  EXPECT_TRUE(fresh.solveConjugateGradient());
  const std::vector<double> expected = directSolution(fresh);
  for (std::uint32_t i = 0; i < 30; ++i) EXPECT_NEAR(fresh.solution[i], expected[i], 1e-3) << i;

  // A direction of zero curvature (a singular A along p = r) stagnates
  // instead of stepping to infinity.
  qzMixedIntegerSolver singular(2);
  singular.matrix = tCSR(2, 2);
  singular.matrix.row(0) = {{0, 1.0f}, {1, 1.0f}};
  singular.matrix.row(1) = {{0, 1.0f}, {1, 1.0f}};
  // From a zero start the residual is (1, -1), and the matrix maps it to (0, 0). The step length
  // would be 2 / 0, so the solver has to stop before dividing.
  singular.rightHandSide = {1.0f, -1.0f};
  singular.workspace = std::make_unique<qzReducedCholesky>(2, singular.matrix);
  bool ok = true;
  const std::string out = captured([&] { ok = singular.solveConjugateGradient(); });
  EXPECT_FALSE(ok);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("max residual: ", 0), 0u);
  for (const float x : singular.solution) EXPECT_TRUE(std::isfinite(x));

  // A residual that is no number is not convergence.
  qzMixedIntegerSolver poisoned(2);
  poisoned.matrix = chain(2, 2.0f);
  // Comparisons with NaN are false, so a convergence test must be phrased such that false means
  // not converged.
  poisoned.rightHandSide = {std::nanf(""), 0.0f};
  poisoned.workspace = std::make_unique<qzReducedCholesky>(2, poisoned.matrix);
  EXPECT_EQ(captured([&] { ok = poisoned.solveConjugateGradient(); }), "max residual: nan\n");
  EXPECT_FALSE(ok);
}

TEST(MixedIntegerSolver, RefusesASystemItCannotFactorise) {
  qzMixedIntegerSolver solver(3);
  setUpChain(solver, 2.0f, 6);
  // With a middle diagonal this small the matrix is not positive definite: eliminating unknown 0
  // leaves 0.00001 - 1/2, a negative pivot.
  solver.matrix.row(1) = {{0, -1.0f}, {1, 0.00001f}, {2, -1.0f}};
  solver.solution = {1, 2, 3};
  std::list<std::uint32_t> integers{0};
  bool ok = true;
  captured([&] { ok = solver.solve(integers); });
  EXPECT_FALSE(ok);
  // The start values 1, 2, 3 are gone: a refused system returns false and a solution of zeros, so
  // callers who need the old values must keep them.
  EXPECT_EQ(solver.solution, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(solver.workspace, nullptr);
}

} // namespace
