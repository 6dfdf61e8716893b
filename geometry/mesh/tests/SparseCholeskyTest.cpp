/*
 * Checks the sparse LDL^T solver, its minimum degree ordering and the matrix containers against
 * systems small enough to work out by hand and against random ones. The helpers build map-based
 * matrices from entry lists or random draws; the tests pass them to factorize, then read the
 * solver's diagonal, lower, upper and permutation or call solve. What factorize prints is
 * captured, because the count of non-zeros in that line is itself an expected result. An ordering
 * is one vector of 2n numbers, the elimination order followed by its inverse.
 */
#include <qzMeshLib/qzMatrixStatic.h>
#include <qzMeshLib/qzOrderingSets.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rows are addressed by column, so writing a column twice keeps the last value, and a 0 that is
// written still counts as an entry.
template <typename T> using tMap = qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorMap>;

struct tEntry {
  std::uint32_t row, column;
  double value;
};

/// An n x n matrix of the given entries (both halves as listed).
template <typename T> tMap<T> matrixOf(std::uint32_t n, const std::vector<tEntry>& entries) {
  tMap<T> matrix(n, n);
  // The column is not checked here, which lets a refusal case below put column 2 into a 2 x 2
  // matrix.
  for (const tEntry& e : entries) matrix.row(e.row)[e.column] = T(e.value);
  return matrix;
}

/// A random symmetric, diagonally dominant matrix of about `perRow`
/// off-diagonal entries a row.
template <typename T> tMap<T> randomSPD(std::uint32_t n, std::uint32_t perRow, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint32_t> column(0, n - 1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  tMap<T> matrix(n, n);
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t k = 0; k < perRow / 2; ++k) {
      // Each draw fills two rows, hence perRow / 2 draws a row. A pair drawn again overwrites both
      // halves with the new value, so the matrix stays symmetric.
      const std::uint32_t j = column(random);
      if (j == i) continue;
      const T v = T(value(random));
      matrix.row(i)[j] = v;
      matrix.row(j)[i] = v;
    }
  // The diagonal comes last, once every row has its final off-diagonals. It exceeds the sum of
  // their magnitudes by 1, for example 1.75 beside 0.5 and -0.25, which makes the symmetric matrix
  // positive definite.
  for (std::uint32_t i = 0; i < n; ++i) {
    T sum = T(1);
    for (const auto& [j, v] : matrix.row(i)) sum += std::abs(v);
    matrix.row(i)[i] = sum;
  }
  return matrix;
}

template <typename T> std::vector<T> multiply(const tMap<T>& matrix, const std::vector<T>& x) {
  std::vector<T> result(matrix.rowCount(), T(0));
  for (std::uint32_t i = 0; i < matrix.rowCount(); ++i)
    for (const auto& [j, v] : matrix.row(i)) result[i] += v * x[j];
  return result;
}

// Returns |Ax - b| / |b|, accumulated in double even for float systems. b must not be all zeros. A
// NaN in Ax makes the result NaN, and EXPECT_LE then fails, since comparisons with NaN are false.
template <typename T> double relativeResidual(const tMap<T>& matrix, const std::vector<T>& x, const std::vector<T>& b) {
  const std::vector<T> ax = multiply(matrix, x);
  double error = 0.0, norm = 0.0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    error += (double(ax[i]) - double(b[i])) * (double(ax[i]) - double(b[i]));
    norm += double(b[i]) * double(b[i]);
  }
  return std::sqrt(error / norm);
}

/// factorize with its standard output.
template <typename T>
std::pair<bool, std::string> factorize(qzSparseCholesky<T>& solver, const tMap<T>& matrix,
                                       const std::vector<std::uint32_t>* blocks = nullptr) {
  // Only one stdout capture can be open at a time, so a caller must not hold one of its own. The
  // result is stored first so that the capture closes after factorize has printed.
  testing::internal::CaptureStdout();
  const bool result = solver.factorize(matrix, blocks);
  return {result, testing::internal::GetCapturedStdout()};
}

// Entry k of the first half names the variable eliminated at step k, and entry n + v gives the
// step of variable v. With n = 3, the order 2 0 1 is followed by 1 2 0. Matching the sorted first
// half to 0 .. n-1 rules out repeated and skipped variables.
void expectPermutation(const std::vector<std::uint32_t>& order, std::uint32_t n) {
  ASSERT_EQ(order.size(), 2 * std::size_t(n));
  std::vector<std::uint32_t> sorted(order.begin(), order.begin() + n);
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t k = 0; k < n; ++k) {
    EXPECT_EQ(sorted[k], k);
    EXPECT_EQ(order[n + order[k]], k);
  }
}

template <typename T> class SparseCholeskyTest : public testing::Test {};
using tValueTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(SparseCholeskyTest, tValueTypes);

TYPED_TEST(SparseCholeskyTest, SmallSystemsFactoriseOrAreRefused) {
  using T = TypeParam;
  const double nan = std::nan("");
  // size is the matrix's row and column count and dimension is what the solver is built for; only
  // the last case makes them differ. natural switches the minimum degree ordering off, and output
  // is the exact text expected, empty for a refusal.
  struct tCase {
    const char* name;
    std::uint32_t size, dimension;
    std::vector<tEntry> entries;
    bool natural, factorised;
    const char* output;
  };
  // The printed count includes the unit diagonal of L, so a diagonal 4 x 4 matrix gives 4. A pivot
  // of 0.00005 is accepted as the sole entry of its row but refused beside off-diagonals, while a
  // sole entry of 0 is refused too. The pivot -3 passes, so a matrix need not be positive
  // definite.
  const std::vector<tCase> cases = {
      {"1 x 1", 1, 1, {{0, 0, 2.5}}, false, true, "no. non zero = 1 / 1^2\n"},
      {"1 x 1 below the threshold", 1, 1, {{0, 0, 0.00005}}, false, true, "no. non zero = 1 / 1^2\n"},
      {"diagonal", 4, 4, {{0, 0, 1}, {1, 1, 2}, {2, 2, -3}, {3, 3, 4}}, false, true, "no. non zero = 4 / 4^2\n"},
      {"small pivot with off-diagonals", 2, 2, {{0, 0, 0.00005}, {0, 1, 0.001}, {1, 0, 0.001}, {1, 1, 0.00005}}, false,
       false, ""},
      {"small pivot, natural order", 2, 2, {{0, 0, 0.00005}, {0, 1, 1}, {1, 0, 1}, {1, 1, 2}}, true, false, ""},
      {"empty row", 2, 2, {{0, 0, 1}}, false, false, ""},
      {"missing diagonal", 2, 2, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}}, false, false, ""},
      {"zero single entry", 2, 2, {{0, 0, 1}, {1, 1, 0}}, false, false, ""},
      {"pivot not a number", 2, 2, {{0, 0, 1}, {1, 1, nan}}, false, false, ""},
      {"column outside the matrix", 2, 2, {{0, 0, 1}, {1, 1, 1}, {1, 2, 1}}, false, false, ""},
      {"row count other than the dimension", 3, 2, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}, false, false, ""},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    qzSparseCholesky<T> solver(c.dimension, !c.natural);
    const auto [factorised, output] = factorize(solver, matrixOf<T>(c.size, c.entries));
    EXPECT_EQ(factorised, c.factorised);
    EXPECT_EQ(output, c.output);
  }
}

TYPED_TEST(SparseCholeskyTest, OneByOneFactorAndSolution) {
  using T = TypeParam;
  qzSparseCholesky<T> solver(1);
  ASSERT_TRUE(factorize(solver, matrixOf<T>(1, {{0, 0, 4}})).first);
  // D holds the 4 and L only its unit diagonal, so solving 4x = 3 gives 0.75, which float and
  // double both represent exactly.
  EXPECT_EQ(solver.diagonal, std::vector<T>{T(4)});
  ASSERT_EQ(solver.lower.row(0).size(), 1u);
  EXPECT_EQ(solver.lower.row(0)[0].value, T(1));
  std::vector<T> b{T(3)};
  solver.solve(b);
  EXPECT_EQ(b[0], T(0.75));
}

TYPED_TEST(SparseCholeskyTest, CSRColumnGivenTwiceHoldsTheSum) {
  // Rows (4, 2) and (2, 3) with the off-diagonal of row 0 given as 1 + 1
  // and the diagonal of row 1 as 1 + 2: the factor is that of the summed
  // matrix, which solves (6, 5) to (1, 1), and counts each column once.
  using T = TypeParam;
  using tCSR = typename qzSparseCholesky<T>::tCSRMatrix;
  tCSR matrix(2, 2);
  matrix.row(0) = {{1, T(1)}, {0, T(4)}, {1, T(1)}};
  matrix.row(1) = {{1, T(1)}, {0, T(2)}, {1, T(2)}};
  for (const bool ordering : {false, true}) {
    SCOPED_TRACE(ordering);
    qzSparseCholesky<T> solver(2, ordering);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(solver.factorize(matrix, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no. non zero = 3 / 2^2\n");
    // The product of D is the determinant, 4 * 3 - 2 * 2 = 8, whichever variable goes first: D is
    // (4, 2) in natural order and (3, 8/3) in the reverse one.
    EXPECT_NEAR(double(solver.diagonal[0] * solver.diagonal[1]), 8.0, 1e-5);
    std::vector<T> b{T(6), T(5)};
    solver.solve(b);
    EXPECT_NEAR(double(b[0]), 1.0, 1e-6);
    EXPECT_NEAR(double(b[1]), 1.0, 1e-6);
  }
}

TYPED_TEST(SparseCholeskyTest, RandomSystemsSolveInBothOrders) {
  using T = TypeParam;
  const double tolerance = std::is_same_v<T, double> ? 1e-10 : 1e-3;
  for (const auto& [n, perRow, seed] : {std::tuple{30u, 4u, 1u}, {200u, 6u, 2u}, {500u, 10u, 3u}}) {
    SCOPED_TRACE(n);
    const tMap<T> matrix = randomSPD<T>(n, perRow, seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    std::vector<T> b(n);
    for (T& v : b) v = T(value(random));

    qzSparseCholesky<T> ordered(n, true), natural(n, false);
    ASSERT_TRUE(factorize(ordered, matrix).first);
    ASSERT_TRUE(factorize(natural, matrix).first);
    expectPermutation(ordered.permutation, n);
    // solve works in place, so b is copied and stays available for the residuals.
    std::vector<T> x = b, y = b;
    ordered.solve(x);
    natural.solve(y);
    EXPECT_LE(relativeResidual(matrix, x, b), tolerance);
    EXPECT_LE(relativeResidual(matrix, y, b), tolerance);
    // Both solutions carry rounding errors of their own and are compared by absolute difference,
    // so the bound is a hundred times wider: 1e-8 for double and 0.1 for float.
    for (std::uint32_t i = 0; i < n; ++i) EXPECT_NEAR(double(x[i]), double(y[i]), 100 * tolerance);
    // The factors are kept: a second right-hand side solves as well.
    std::vector<T> z(n, T(1));
    ordered.solve(z);
    EXPECT_LE(relativeResidual(matrix, z, std::vector<T>(n, T(1))), tolerance);
  }
}

TEST(SparseCholeskyTest, FactorRowsHoldLAndItsTranspose) {
  // [4 2 0; 2 5 1; 0 1 3] in natural order: L = [1; 0.5 1; 0 0.25 1],
  // D = (4, 4, 2.75).
  qzSparseCholesky<double> solver(3, false);
  ASSERT_TRUE(factorize(solver, matrixOf<double>(3, {{0, 0, 4}, {0, 1, 2}, {1, 0, 2}, {1, 1, 5}, {1, 2, 1}, {2, 1, 1},
                                                      {2, 2, 3}})).first);
  // D follows from 5 - 0.5^2 * 4 = 4 and 3 - 0.25^2 * 4 = 2.75. These values are exact in binary,
  // which allows comparison without a tolerance.
  EXPECT_EQ(solver.diagonal, (std::vector<double>{4, 4, 2.75}));
  const auto entries = [](const qzMatrixVectors<double>::tSparseVectorCSR& row) {
    std::vector<std::pair<std::uint32_t, double>> result;
    for (const auto& e : row) result.emplace_back(e.index, e.value);
    return result;
  };
  using tRow = std::vector<std::pair<std::uint32_t, double>>;
  // The unit diagonal is stored in both factors, last in a row of lower and first in a row of
  // upper. The zero at (2, 0) has no entry.
  EXPECT_EQ(entries(solver.lower.row(1)), (tRow{{0, 0.5}, {1, 1}}));
  EXPECT_EQ(entries(solver.lower.row(2)), (tRow{{1, 0.25}, {2, 1}}));
  EXPECT_EQ(entries(solver.upper.row(0)), (tRow{{0, 1}, {1, 0.5}}));
  EXPECT_EQ(entries(solver.upper.row(1)), (tRow{{1, 1}, {2, 0.25}}));
}

TEST(SparseCholeskyTest, CSRRowsInAnyOrderGiveTheSameOrderingAndFactor) {
  // A nine-point stencil on a 20 x 20 grid: its elimination merges many
  // variables into supervariables, which compare neighbourhoods in order.
  constexpr std::uint32_t side = 20;
  // A row has 9 entries inside the grid and 4 at a corner. The lower limits test for 0 first
  // because y - 1 would wrap around in unsigned arithmetic. The diagonal 9 outweighs at most eight
  // entries of -1, so the matrix is positive definite.
  tMap<double> matrix(side * side, side * side);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x)
      for (std::uint32_t v = y ? y - 1 : 0; v <= std::min(y + 1, side - 1); ++v)
        for (std::uint32_t u = x ? x - 1 : 0; u <= std::min(x + 1, side - 1); ++u)
          matrix.row(y * side + x)[v * side + u] = u == x && v == y ? 9.0 : -1.0;
  auto scrambled = qzMatrixStatic::ToCSR(matrix);
  std::mt19937 random(6);
  // Index and value move together, so the matrix itself is unchanged.
  for (auto& row : scrambled.rows()) std::shuffle(row.begin(), row.end(), random);

  std::vector<std::uint32_t> fromMap, fromCSR;
  qzSparseCholesky<double>::computeOrdering(matrix, fromMap, nullptr, nullptr);
  scrambled.computeMinimumDegreeOrdering(fromCSR, nullptr, nullptr);
  EXPECT_EQ(fromCSR, fromMap);

  qzSparseCholesky<double> mapSolver(side * side), csrSolver(side * side);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(mapSolver.factorize(matrix, nullptr));
  ASSERT_TRUE(csrSolver.factorize(scrambled, nullptr));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(csrSolver.permutation, mapSolver.permutation);
  // Compared exactly: floating-point sums depend on the order of their terms, so a solver that
  // took them in input order could differ in the last bits.
  EXPECT_EQ(csrSolver.diagonal, mapSolver.diagonal);
  for (std::uint32_t i = 0; i < side * side; ++i) {
    const auto& a = csrSolver.upper.row(i);
    const auto& b = mapSolver.upper.row(i);
    ASSERT_EQ(a.size(), b.size()) << i;
    for (std::size_t q = 0; q < a.size(); ++q) {
      EXPECT_EQ(a[q].index, b[q].index);
      EXPECT_EQ(a[q].value, b[q].value);
    }
  }
}

TEST(MinimumDegreeOrderingTest, PathIsOrderedWithoutFill) {
  for (const std::uint32_t n : {2u, 7u, 100u}) {
    SCOPED_TRACE(n);
    std::vector<tEntry> entries;
    // The path numbered out of order, so that natural order would fill.
    const auto label = [n](std::uint32_t k) { return (k * 37) % n; }; // 37 is prime to every n here
    // Since 37 has no common factor with n, label visits each variable once: for n = 7 the path
    // runs 0 2 4 6 1 3 5.
    for (std::uint32_t k = 0; k < n; ++k) {
      entries.push_back({label(k), label(k), 4});
      if (k + 1 < n) {
        entries.push_back({label(k), label(k + 1), -1});
        entries.push_back({label(k + 1), label(k), -1});
      }
    }
    qzSparseCholesky<double> solver(n);
    const auto [factorised, output] = factorize(solver, matrixOf<double>(n, entries));
    ASSERT_TRUE(factorised);
    // An elimination without fill leaves n unit diagonal entries and one per path edge, n + (n -
    // 1), so 13 for n = 7. A single fill entry would raise the printed count.
    EXPECT_EQ(output, "no. non zero = " + std::to_string(2 * n - 1) + " / " + std::to_string(n) + "^2\n");
  }
}

TEST(MinimumDegreeOrderingTest, DenseBlockIsEliminatedAsOneSupervariable) {
  // Variables 1, 4 and 6 form a dense block coupled to nothing; the others
  // make a ring.
  const std::uint32_t n = 8;
  std::vector<tEntry> entries;
  for (const std::uint32_t i : {1u, 4u, 6u})
    for (const std::uint32_t j : {1u, 4u, 6u}) entries.push_back({i, j, i == j ? 4.0 : 1.0});
  const std::vector<std::uint32_t> ring{0, 2, 3, 5, 7};
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const std::uint32_t a = ring[k], b = ring[(k + 1) % ring.size()];
    entries.push_back({a, a, 4});
    entries.push_back({a, b, 1});
    entries.push_back({b, a, 1});
  }
  std::vector<std::uint32_t> order;
  qzSparseCholesky<float>::computeOrdering(matrixOf<float>(n, entries), order, nullptr, nullptr);
  expectPermutation(order, n);
  const auto first = std::find_if(order.begin(), order.begin() + n, [](std::uint32_t v) { return v == 1 || v == 4 || v == 6; });
  // Keeps the three entries inside the first half of order; past it the inverse begins.
  ASSERT_LE(first + 3, order.begin() + n);
  std::vector<std::uint32_t> block(first, first + 3);
  // Must run before the sort. Only the second and third members are compared, so the first may
  // have any number of the block.
  EXPECT_LT(block[1], block[2]);
  std::sort(block.begin(), block.end());
  EXPECT_EQ(block, (std::vector<std::uint32_t>{1, 4, 6}));
}

TEST(MinimumDegreeOrderingTest, RandomPatternsGivePermutationsWithinTheirBlocks) {
  for (const auto& [n, perRow, seed] : {std::tuple{1u, 0u, 1u}, {10u, 4u, 2u}, {300u, 8u, 3u}, {2000u, 6u, 4u}}) {
    SCOPED_TRACE(n);
    const tMap<double> matrix = randomSPD<double>(n, perRow, seed);
    std::vector<std::uint32_t> order;
    testing::internal::CaptureStdout();
    qzSparseCholesky<double>::computeOrdering(matrix, order, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expectPermutation(order, n);

    // The last list ends past the matrix: its final block stops at n.
    for (const std::vector<std::uint32_t>& blocks : {std::vector<std::uint32_t>{n / 3, n / 3, n},
                                                     std::vector<std::uint32_t>{n / 3, n + 7}}) {
      testing::internal::CaptureStdout();
      qzSparseCholesky<double>::computeOrdering(matrix, order, nullptr, &blocks);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      expectPermutation(order, n);
      // The lists hold block ends, and the repeated n / 3 makes an empty block. Variables may not
      // leave their block: for n = 10, steps 0 to 2 hold variables 0 to 2 in some order. order is
      // reused uncleared, so the size check in expectPermutation would catch an ordering that
      // appended.
      for (std::uint32_t k = 0; k < n; ++k) EXPECT_EQ(k < n / 3, order[k] < n / 3);
    }
  }
}

TEST(OrderingSetsTest, HelpersFollowTheirDefinitions) {
  const std::vector<tIndexSet> weights{{0}, {1, 5}, {2}, {3, 6, 7}, {4}};
  EXPECT_EQ(Cardinal({}, weights), 0u);
  EXPECT_EQ(Cardinal({1, 3, 4}, weights), 6u);

  struct tCase {
    std::uint32_t i;
    tIndexSet Ai, Ei;
    std::uint32_t j;
    tIndexSet Aj, Ej;
    bool expected;
  };
  for (const tCase& c : std::vector<tCase>{
           {1, {2, 3}, {9}, 4, {2, 3}, {9}, true},
           {1, {2, 4}, {9}, 4, {1, 2}, {9}, true},  // each other's neighbour
           {1, {2, 3}, {9}, 4, {2, 5}, {9}, false}, // other variables
           {1, {2, 3}, {8}, 4, {2, 3}, {9}, false}, // other elements
           {1, {2}, {9}, 4, {2, 3}, {9}, false},    // other sizes
           {1, {}, {}, 4, {}, {}, true},
       })
    EXPECT_EQ(AreIndistiguishable(c.i, c.Ai, c.Ei, c.j, c.Aj, c.Ej), c.expected) << c.i << " " << c.j;

  tIndexSet a{1, 2, 3, 4, 5};
  DiffSets(a, {2, 9});
  EXPECT_EQ(a, (tIndexSet{1, 3, 4, 5}));
  const std::vector<std::uint32_t> representatives{0, 1, 2, 1, 4, 5};
  // With representatives given, entries that do not represent themselves go as well: 5 is
  // subtracted, and 3 drops out because representatives[3] is 1.
  DiffSets(a, {5}, &representatives);
  EXPECT_EQ(a, (tIndexSet{1, 4}));

  // (1 + 4 + 7) mod 5, variable 3 not principal.
  EXPECT_EQ(Hash({1, 3, 4}, {7}, 6, representatives), 2u);
}

TEST(MatrixInterfaceTest, TransposeResizeAndConversion) {
  qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorList> list(2, 3);
  list.row(0) = {{2, 1.0f}, {0, 2.0f}};
  list.row(1) = {{1, 3.0f}};
  auto csr = qzMatrixStatic::ToCSR(list);
  ASSERT_EQ(csr.rowCount(), 2u);
  ASSERT_EQ(csr.columnCount(), 3u);
  EXPECT_EQ(csr.row(0)[0].index, 2u); // list order kept
  EXPECT_EQ(csr.row(0)[1].index, 0u);

  // The target starts with another size and an entry in row 4, so transposeTo has to resize it and
  // drop what it held.
  qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR> transposed(5, 5);
  transposed.row(4).push_back({0, 9.0f});
  csr.transposeTo(transposed);
  ASSERT_EQ(transposed.rowCount(), 3u);
  EXPECT_EQ(transposed.columnCount(), 2u);
  ASSERT_EQ(transposed.rows().size(), 3u);
  ASSERT_EQ(transposed.row(0).size(), 1u);
  EXPECT_EQ(transposed.row(0)[0].index, 0u);
  EXPECT_EQ(transposed.row(0)[0].value, 2.0f);
  EXPECT_EQ(transposed.row(1)[0].index, 1u);
  EXPECT_EQ(transposed.row(2)[0].value, 1.0f);

  transposed.resize(2, 4);
  EXPECT_EQ(transposed.rowCount(), 2u);
  EXPECT_EQ(transposed.columnCount(), 4u);
  EXPECT_EQ(transposed.row(1).size(), 1u); // kept
  transposed.resize(4, 4);
  EXPECT_TRUE(transposed.row(3).empty());
}

} // namespace
