/*
 * Checks the matrix classes from conversion to factorisation on small matrices whose results can
 * be worked out by hand, and on random or grid patterns checked by a second calculation. Nested
 * vectors of floats become a dense matrix, then a sparse one, which goes through the operation
 * under test and is read back as index and value pairs. An ordering of n nodes holds 2n numbers:
 * the node at each position, then the position of each node. Factorising prints to stdout, so many
 * tests capture the output, either to compare it or to keep it out of the log.
 */
#include <qzMeshLib/qzMatrixStatic.h>
#include <qzMeshLib/qzPermuteSymmetric.h>
#include <qzMeshLib/qzRadixArgSort.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using tCSR = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>;
using tList = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorList>;
using tMap = qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorMap>;
using tFull = qzMatrixInterface<qzMatrixVectors<float>::tFullVector>;

// The column count is given separately so that matrices that are not square, or have no rows, can
// be built too. Each row must have `columns` values, because it replaces the row of the matrix as
// a whole.
tFull fullOf(const std::vector<std::vector<float>>& rows, std::uint32_t columns) {
  tFull matrix(std::uint32_t(rows.size()), columns);
  for (std::uint32_t i = 0; i < rows.size(); ++i) matrix.row(i) = rows[i];
  return matrix;
}

// Takes the row count as the column count, so it makes square matrices only; other shapes go
// through fullOf and ToCSR. Threshold 0 means that a 0 written in `rows` becomes a missing entry,
// which is how the tests below leave out a diagonal.
tCSR csrOf(const std::vector<std::vector<float>>& rows) {
  return qzMatrixStatic::ToCSR(fullOf(rows, std::uint32_t(rows.size())), 0.0f);
}

// Pairs come out in stored order, unsorted, so a comparison with the result checks the order of
// the columns as well as their values.
std::vector<std::pair<std::uint32_t, float>> entries(const tList::tListMatrix& matrix, std::uint32_t i) {
  std::vector<std::pair<std::uint32_t, float>> result;
  for (const auto& e : matrix.row(i)) result.emplace_back(e.index, e.value);
  return result;
}

std::vector<std::pair<std::uint32_t, float>> entries(const tCSR& matrix, std::uint32_t i) {
  std::vector<std::pair<std::uint32_t, float>> result;
  for (const auto& e : matrix.row(i)) result.emplace_back(e.index, e.value);
  return result;
}

/// A named matrix by its rows and whether the operation under test accepts it.
struct tCase {
  const char* name;
  std::vector<std::vector<float>> rows;
  bool accepted;
};

std::vector<std::pair<std::uint32_t, float>> diagonal(std::uint32_t i, float v) { return {{i, v}}; }

TEST(MatrixForms, ConversionsKeepSizesOrderAndThreshold) {
  const tFull empty(0, 0);
  EXPECT_EQ(qzMatrixStatic::ToCSR(empty, 0.0f).rowCount(), 0u);
  // All diagonals are 0 here. The sizes must come from the matrix itself, as no stored entry is
  // left to derive them from.
  const tFull blank = fullOf({{0, 0, 0}, {0, 0, 0}}, 3);
  const tList noEntries = qzMatrixStatic::ToList(blank, 0.0f);
  EXPECT_EQ(noEntries.rowCount(), 2u);
  EXPECT_EQ(noEntries.columnCount(), 3u);
  EXPECT_TRUE(noEntries.row(0).empty() && noEntries.row(1).empty());

  const tFull m = fullOf({{2, 2, 0}, {2.5f, 3, -1}, {0, -1, 4}}, 3);
  // Threshold 0 keeps exactly the non-zeros; threshold 1 against the
  // smallest diagonal 2 drops every magnitude up to 2, the diagonal too.
  EXPECT_EQ(entries(qzMatrixStatic::ToList(m, 0.0f), 0), (std::vector<std::pair<std::uint32_t, float>>{{0, 2}, {1, 2}}));
  // The limit is 1 * 2 = 2. Row 0 loses both its 2s, row 1 keeps 2.5 and 3 but loses -1, and row 2
  // keeps only its 4.
  const tList kept = qzMatrixStatic::ToList(m, 1.0f);
  EXPECT_TRUE(kept.row(0).empty());
  EXPECT_EQ(entries(kept, 1), (std::vector<std::pair<std::uint32_t, float>>{{0, 2.5f}, {1, 3}}));
  EXPECT_EQ(entries(kept, 2), diagonal(2, 4));

  // Column 4 is written before column 1, yet the row comes out as 1, 4: a map row is converted in
  // ascending column order.
  tMap map(1, 5);
  map.row(0)[4] = 1;
  map.row(0)[1] = 2;
  EXPECT_EQ(entries(qzMatrixStatic::ToCSR(map), 0), (std::vector<std::pair<std::uint32_t, float>>{{1, 2}, {4, 1}}));
  // A list row is taken over as it stands. Column 4 stays ahead of column 1, so the conversion
  // does not sort, and a caller that needs ascending columns must store them that way.
  tList list(1, 5);
  list.row(0) = {{4, 1}, {1, 2}};
  EXPECT_EQ(entries(qzMatrixStatic::ToCSR(list), 0), (std::vector<std::pair<std::uint32_t, float>>{{4, 1}, {1, 2}}));

  tList one(1, 4);
  one.row(0) = {{2, 5.0f}};
  EXPECT_EQ(qzMatrixStatic::ToFull(one).row(0), (std::vector<float>{0, 0, 5, 0}));
  EXPECT_EQ(qzMatrixStatic::ToFull(qzMatrixStatic::ToCSR(one)).row(0), (std::vector<float>{0, 0, 5, 0}));
  // A stored column past the column count has no slot and is left out.
  tList outside(1, 4);
  outside.row(0) = {{1, 2.0f}, {9, 7.0f}};
  EXPECT_EQ(qzMatrixStatic::ToFull(outside).row(0), (std::vector<float>{0, 2, 0, 0}));
}

TEST(MatrixForms, SymmetryTestScalesWithTheDiagonal) {
  // The allowed gap grows with the diagonal. For a diagonal of 10 it is 1e-4 * 10 = 0.001: the
  // pair 0.0005 and 0.0006 differs by 0.0001 and passes, while 1.0 and 1.01 differ by 0.01 and
  // fail. A negative diagonal fails even though its matrix is symmetric, and an entry without a
  // partner across the diagonal fails too.
  const std::vector<tCase> cases = {
      {"exact", {{4, 1}, {1, 3}}, true},
      {"gap below 1e-4 of the diagonal", {{10, 0.0005f}, {0.0006f, 10}}, true},
      {"larger gap", {{10, 1.0f}, {1.01f, 10}}, false},
      {"negative diagonal", {{-4, 1}, {1, 3}}, false},
      {"different pattern", {{4, 1, 0}, {0, 3, 1}, {1, 1, 2}}, false},
  };
  for (const tCase& c : cases) EXPECT_EQ(csrOf(c.rows).isSymmetric(), c.accepted) << c.name;
  EXPECT_FALSE(qzMatrixStatic::ToCSR(fullOf({{1, 0, 0}}, 3), 0.0f).isSymmetric()) << "not square";
}

TEST(MatrixForms, SymmetricPermutationMovesAndSortsRows) {
  const tCSR original = csrOf({{1, 2, 3}, {2, 4, 5}, {3, 5, 6}});
  tCSR same = original;
  // The permutation has two halves, new position to old row and old row to new position. Both are
  // the identity here, so nothing may move.
  permuteSymmetric({0, 1, 2, 0, 1, 2}, same);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(entries(same, i), entries(original, i));

  tCSR reversed = original;
  // Reversal is its own inverse, so both halves are equal. New row 2 is old row 0 with values 1,
  // 2, 3 in columns 0, 1, 2; these become columns 2, 1, 0, and sorting them gives 3, 2, 1.
  permuteSymmetric({2, 1, 0, 2, 1, 0}, reversed);
  EXPECT_EQ(entries(reversed, 2), (std::vector<std::pair<std::uint32_t, float>>{{0, 3}, {1, 2}, {2, 1}}));
  EXPECT_EQ(entries(reversed, 0), (std::vector<std::pair<std::uint32_t, float>>{{0, 6}, {1, 5}, {2, 3}}));

  // Columns above one byte take every radix pass.
  tCSR wide(300, 300);
  for (std::uint32_t i = 0; i < 300; ++i) wide.row(i) = {{0, 1.0f}, {i, 2.0f}, {299, 3.0f}};
  std::vector<std::uint32_t> order(600);
  // Fills both halves in one loop: position k takes row 299 - k, and row 299 - k is told that it
  // went to k.
  for (std::uint32_t k = 0; k < 300; ++k) order[k] = 299 - k, order[300 + 299 - k] = k;
  permuteSymmetric(order, wide);
  // New row 5 is old row 294, with columns 0, 294 and 299. They turn into 299, 5 and 0, so the
  // sort has to reverse the row along with its values.
  EXPECT_EQ(entries(wide, 5), (std::vector<std::pair<std::uint32_t, float>>{{0, 3.0f}, {5, 2.0f}, {299, 1.0f}}));
}

// Sorts four packed keys of W bytes by index. `order` starts as zeros, so the sort has to write
// the starting indices itself; `scratch` needs the same length.
template <std::size_t W> void expectRadixOrder(void (*sort)(const void*, std::uint64_t*, std::uint64_t*, std::size_t)) {
  // Keys 0 and 2 differ only in their last byte; keys 1 and 3 are equal.
  std::vector<std::uint8_t> keys(4 * W, 0);
  keys[0 * W + W - 1] = 9;
  keys[1 * W + 0] = 7;
  keys[2 * W + W - 1] = 3;
  keys[3 * W + 0] = 7;
  std::vector<std::uint64_t> order(4), scratch(4);
  // The last byte weighs most. Keys 1 and 3 have 0 there and come first, in index order because
  // they are equal; key 2 with 3 and key 0 with 9 follow.
  sort(keys.data(), order.data(), scratch.data(), 4);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 3, 2, 0})) << W << "-byte keys";
}

TEST(MatrixForms, RadixSortsOrderByLastByteAndKeepEqualKeysByIndex) {
  // The width in the template argument must match the key size in the function name, or the keys
  // would be read at the wrong stride.
  expectRadixOrder<16>(radixArgSort16);
  expectRadixOrder<12>(radixArgSort12);
}

// GoogleTest allows one open stdout capture at a time, so `run` must not start another.
std::string captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

TEST(Cholesky, SparseFactorisationAndSolve) {
  qzSparseCholesky<float> factor(2);
  bool ok = false;
  const std::string out = captured([&] { ok = factor.factorize(csrOf({{4, 2}, {2, 3}}), nullptr); });
  ASSERT_TRUE(ok);
  // The three non-zeros are two pivots and one entry off the diagonal.
  EXPECT_EQ(out, "no. non zero = 3 / 2^2\n");
  // The pivots are stored without square roots, so their product is the determinant, 4 * 3 - 2 * 2
  // = 8, whichever unknown is eliminated first.
  EXPECT_FLOAT_EQ(factor.diagonal[0] * factor.diagonal[1], 8.0f);
  // The right-hand side is the matrix times (1, 1): 4 + 2 = 6 and 2 + 3 = 5. The solution replaces
  // it in `b`.
  std::vector<float> b{6, 5};
  factor.solve(b);
  EXPECT_NEAR(b[0], 1.0f, 1e-6);
  EXPECT_NEAR(b[1], 1.0f, 1e-6);

  // The same tiny pivot is refused when other entries have to be divided by it and accepted when
  // its row holds nothing else.
  const std::vector<tCase> cases = {
      {"small pivot with off-diagonals", {{0.00005f, 1}, {1, 0.00005f}}, false},
      {"small pivot alone", {{0.00005f}}, true},
      {"missing diagonal", {{4, 1, 0}, {1, 0, 1}, {0, 1, 4}}, false},
  };
  for (const tCase& c : cases) {
    qzSparseCholesky<float> f(std::uint32_t(c.rows.size()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.factorize(csrOf(c.rows), nullptr), c.accepted) << c.name;
    testing::internal::GetCapturedStdout();
  }
  qzSparseCholesky<float> emptyRow(2);
  tCSR withEmptyRow(2, 2);
  withEmptyRow.row(0) = {{0, 1.0f}};
  EXPECT_FALSE(emptyRow.factorize(withEmptyRow, nullptr)) << "an unused unknown";
}

TEST(Cholesky, BlockEndsShortOfTheSizeFailTheFactorisation) {
  const tCSR matrix = csrOf({{4, 1, 0, 0}, {1, 4, 1, 0}, {0, 1, 4, 1}, {0, 0, 1, 4}});
  qzSparseCholesky<float> factor(4);
  // Each number is the end of a block, one past its last node. A single end of 2 covers nodes 0
  // and 1, so nodes 2 and 3 are each reported and the call fails.
  const std::vector<std::uint32_t> shortEnds{2};
  bool ok = true;
  const std::string out = captured([&] { ok = factor.factorize(matrix, &shortEnds); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "err: 2\nerr: 3\n");
  const std::vector<std::uint32_t> blocks{2, 4};
  captured([&] { ok = factor.factorize(matrix, &blocks); });
  ASSERT_TRUE(ok);
  // The second half of the permutation gives positions. Nodes 0 and 1 belong to the first block
  // and must stay within positions 0 and 1, in either order.
  EXPECT_LT(factor.permutation[4 + 0], 2u);
  EXPECT_LT(factor.permutation[4 + 1], 2u);
}

TEST(Cholesky, ListFactorisation) {
  tList factor;
  bool ok = false;
  const std::string out = captured([&] { ok = csrOf({{4, 2}, {2, 3}}).computeCholesky(factor, nullptr, nullptr); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(out, "no. non zero = 3 / 2^2\n");
  // The factor here is the upper R with R^T R equal to the matrix, square roots included: sqrt(4)
  // = 2, then 2 / 2 = 1, then sqrt(3 - 1 * 1) = sqrt(2).
  ASSERT_EQ(entries(factor, 0).size(), 2u);
  EXPECT_FLOAT_EQ(factor.row(0).front().value, 2.0f);
  EXPECT_FLOAT_EQ(factor.row(0).back().value, 1.0f);
  EXPECT_FLOAT_EQ(factor.row(1).front().value, std::sqrt(2.0f));
  // Eliminating the first unknown leaves a second pivot of about 1.00001 - 1 = 0.00001, which is
  // too small to accept.
  tCSR nearlySingular = csrOf({{1, 1}, {1, 1.00001f}});
  EXPECT_FALSE(nearlySingular.computeCholesky(factor, nullptr, nullptr));
  EXPECT_FALSE(csrOf({{4, 0, 1}, {0, 0, 5}, {1, 5, 4}}).computeCholesky(factor, nullptr, nullptr))
      << "missing diagonal";
  // A column past the size has no factor row to go to; the matrix stays.
  tCSR outside(2, 2);
  outside.row(0) = {{0, 4.0f}, {5, 1.0f}};
  outside.row(1) = {{1, 3.0f}};
  std::vector<std::uint32_t> unused;
  EXPECT_FALSE(outside.computeCholesky(factor, &unused, nullptr));
  EXPECT_EQ(outside.row(0).back().index, 5u);
  EXPECT_FALSE(qzMatrixStatic::ToCSR(fullOf({{4, 1, 0}, {1, 3, 0}}, 3), 0.0f).computeCholesky(factor, nullptr, nullptr))
      << "not square";

  // With an ordering the factor is that of the renumbered matrix: R^T R
  // gives back P A P^T.
  std::mt19937 random(5);
  std::uniform_int_distribution<std::uint32_t> pick(0, 29);
  std::vector<std::vector<float>> dense(30, std::vector<float>(30, 0.0f));
  // Sixty draws give a row at most 4 neighbours of value 1 on average, well below the diagonal of
  // 20 set afterwards. A pair drawn twice just sets the same entries again.
  for (int k = 0; k < 60; ++k) {
    const std::uint32_t i = pick(random), j = pick(random);
    if (i != j) dense[i][j] = dense[j][i] = 1.0f;
  }
  for (std::uint32_t i = 0; i < 30; ++i) dense[i][i] = 20.0f;
  tCSR matrix = csrOf(dense);
  std::vector<std::uint32_t> ordering;
  captured([&] { ok = matrix.computeCholesky(factor, &ordering, nullptr); });
  ASSERT_TRUE(ok);
  const tFull r = qzMatrixStatic::ToFull(factor);
  for (std::uint32_t i = 0; i < 30; ++i)
    for (std::uint32_t j = 0; j < 30; ++j) {
      float product = 0;
      // Entry (i, j) of R^T R is the product of columns i and j of R. It is compared with `dense`,
      // which keeps the original numbering, by looking up the node at each position.
      for (std::uint32_t k = 0; k < 30; ++k) product += r.row(k)[i] * r.row(k)[j];
      EXPECT_NEAR(product, dense[ordering[i]][ordering[j]], 1e-4) << i << ", " << j;
    }
}

TEST(Cholesky, DenseInPlace) {
  const std::vector<tCase> cases = {
      {"negative", {{-1}}, false},
      {"zero alone", {{0}}, true},
      {"zero first pivot with a row below", {{0, 1}, {1, 2}}, false},
      {"positive definite", {{4, 2}, {2, 3}}, true},
  };
  for (const tCase& c : cases) {
    tFull m = fullOf(c.rows, std::uint32_t(c.rows.size()));
    EXPECT_EQ(m.choleskyInPlace(), c.accepted) << c.name;
    // Holds for refused matrices too: a failed call must not leave the root of a negative pivot,
    // or a division by a zero one, in the matrix.
    for (const auto& row : m.rows())
      for (const float v : row) EXPECT_FALSE(std::isnan(v)) << c.name;
  }
  tFull spd = fullOf({{4, 2}, {2, 3}}, 2);
  ASSERT_TRUE(spd.choleskyInPlace());
  // The upper factor replaces the input, and the entry below the diagonal, 2 before the call, is
  // cleared to 0.
  EXPECT_EQ(spd.row(0), (std::vector<float>{2, 1}));
  EXPECT_FLOAT_EQ(spd.row(1)[0], 0.0f);
  EXPECT_FLOAT_EQ(spd.row(1)[1], std::sqrt(2.0f));

  // Comparisons with NaN are false, so a check that only asks whether the pivot is negative or
  // zero would let this one through.
  tFull poisoned = fullOf({{std::nanf(""), 1}, {1, 2}}, 2);
  EXPECT_FALSE(poisoned.choleskyInPlace()) << "a pivot that is no number";

  tFull wide = fullOf({{1, 2, 3}, {4, 5, 6}}, 3);
  EXPECT_FALSE(wide.choleskyInPlace());
  EXPECT_EQ(wide.row(1), (std::vector<float>{4, 5, 6}));
}

/// A 2D five-point Laplacian pattern of side k, shifted to be definite.
tCSR laplacian(std::uint32_t k) {
  const std::uint32_t n = k * k;
  tMap map(n, n);
  for (std::uint32_t y = 0; y < k; ++y)
    for (std::uint32_t x = 0; x < k; ++x) {
      const std::uint32_t i = y * k + x;
      // At most four neighbours of -1 leave each row a sum of at least 4.1 - 4 = 0.1. That makes
      // the matrix strictly diagonally dominant and therefore positive definite.
      map.row(i)[i] = 4.1f;
      // Each coupling is written once, from the node with the lower number, into both rows. The
      // map rows accept these entries out of order.
      if (x + 1 < k) map.row(i)[i + 1] = map.row(i + 1)[i] = -1.0f;
      if (y + 1 < k) map.row(i)[i + k] = map.row(i + k)[i] = -1.0f;
    }
  return qzMatrixStatic::ToCSR(map);
}

TEST(Cholesky, BlockSolveEqualsSolvingEachColumn) {
  const tCSR matrix = laplacian(12);
  const std::uint32_t n = matrix.rowCount();
  qzSparseCholesky<float> factor(n);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(factor.factorize(matrix, nullptr));
  testing::internal::GetCapturedStdout();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1, 1);
  // 32 as the callers use it, and widths that leave part of a group over.
  for (const std::uint32_t width : {32u, 4u, 36u}) {
    // One row of `width` values for each unknown, so column c of unknown r is at r * width + c.
    std::vector<float> block(std::size_t(n) * width);
    for (float& v : block) v = value(random);
    std::vector<std::vector<float>> columns(width, std::vector<float>(n));
    // solve takes and gives natural numbering; the block is in the factor's.
    for (std::uint32_t c = 0; c < width; ++c)
      for (std::uint32_t i = 0; i < n; ++i) columns[c][i] = block[std::size_t(factor.permutation[n + i]) * width + c];
    factor.solveBlock(block.data(), width);
    for (std::uint32_t c = 0; c < width; ++c) {
      // The comparison below is exact, not within a tolerance. solveBlock therefore has to round
      // as solve does, and reordering its arithmetic could fail this test even if the results stay
      // accurate.
      factor.solve(columns[c]);
      for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(block[std::size_t(factor.permutation[n + i]) * width + c], columns[c][i]) << width << ": " << c;
    }
  }
}

/// The non-zeros of L when the pattern is eliminated in `order`
/// (position -> node), by the elimination tree's row counts.
std::size_t fillOf(const tCSR& matrix, const std::vector<std::uint32_t>& inverse) {
  // `inverse` gives the position of each node. The matrix is renumbered by it and factorised, and
  // the entries stored in the rows of `upper` are counted.
  const std::uint32_t n = matrix.rowCount();
  qzSparseCholesky<float> factor(n, false);
  tCSR permuted = matrix;
  std::vector<std::uint32_t> both(2 * n);
  for (std::uint32_t i = 0; i < n; ++i) both[inverse[i]] = i, both[n + i] = inverse[i];
  permuteSymmetric(both, permuted);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(factor.factorize(permuted, nullptr));
  testing::internal::GetCapturedStdout();
  std::size_t count = 0;
  for (const auto& row : factor.upper.rows()) count += row.size();
  return count;
}

TEST(Ordering, RandomPatternsGivePermutationsWithFillNearEigensAMD) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 200; ++trial) {
    const std::uint32_t n = 1 + random() % 60;
    std::vector<std::vector<float>> dense(n, std::vector<float>(n, 0.0f));
    const std::uint32_t couplings = random() % (3 * n + 1);
    for (std::uint32_t k = 0; k < couplings; ++k) {
      const std::uint32_t i = random() % n, j = random() % n;
      if (i != j) dense[i][j] = dense[j][i] = -1.0f;
    }
    // A row has at most n - 1 entries of -1, so a diagonal of n leaves a sum of at least 1. The
    // factorisations in fillOf then cannot fail for lack of definiteness, whatever pattern was
    // drawn.
    for (std::uint32_t i = 0; i < n; ++i) dense[i][i] = float(n);
    const tCSR matrix = csrOf(dense);
    std::vector<std::uint32_t> ordering;
    const std::string out = captured([&] { matrix.computeMinimumDegreeOrdering(ordering, nullptr, nullptr); });
    EXPECT_EQ(out.find("err: "), std::string::npos) << trial;
    ASSERT_EQ(ordering.size(), 2 * std::size_t(n));
    // Going from position to node and back must return the start. This also proves that no node
    // occurs twice in the first half.
    for (std::uint32_t k = 0; k < n; ++k) ASSERT_EQ(ordering[n + ordering[k]], k) << trial;

    Eigen::SparseMatrix<double> eigen(n, n);
    std::vector<Eigen::Triplet<double>> triplets;
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::uint32_t j = 0; j < n; ++j)
        if (dense[i][j] != 0.0f) triplets.emplace_back(i, j, dense[i][j]);
    eigen.setFromTriplets(triplets.begin(), triplets.end());
    Eigen::AMDOrdering<int> amd;
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> p;
    amd(eigen.selfadjointView<Eigen::Lower>(), p);
    // Eigen's permutation maps an old index to its new one.
    std::vector<std::uint32_t> eigenInverse(n), ours(ordering.begin() + n, ordering.end());
    for (std::uint32_t i = 0; i < n; ++i) eigenInverse[i] = std::uint32_t(p.indices()[i]);
    // Minimum degree is a heuristic and ties can be broken differently, so the fill may be up to
    // half as much again as Eigen's but need not match it.
    EXPECT_LE(double(fillOf(matrix, ours)), 1.5 * double(fillOf(matrix, eigenInverse))) << trial;
  }
}

TEST(Ordering, SmallCases) {
  std::vector<std::uint32_t> ordering;
  tCSR(0, 0).computeMinimumDegreeOrdering(ordering, nullptr, nullptr);
  EXPECT_TRUE(ordering.empty());
  // Without couplings every order is equally good, so only the set of nodes is checked.
  csrOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}).computeMinimumDegreeOrdering(ordering, nullptr, nullptr);
  std::vector<std::uint32_t> sorted(ordering.begin(), ordering.begin() + 3);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::uint32_t>{0, 1, 2}));
  csrOf({{2, 1}, {1, 2}}).computeMinimumDegreeOrdering(ordering, nullptr, nullptr);
  EXPECT_EQ(ordering[2 + 1] + ordering[2 + 0], 1u);
  // Nodes 0 and 1 of a star centred on 0 come first in block {2, n}.
  const tCSR star = csrOf({{4, 1, 1, 1}, {1, 4, 0, 0}, {1, 0, 4, 0}, {1, 0, 0, 4}});
  // The centre has degree 3 and the leaves 1, so plain minimum degree would eliminate at least two
  // leaves first and put the centre at position 2 or 3. Only the block end can bring it into the
  // first two.
  const std::vector<std::uint32_t> ends{2, 4};
  star.computeMinimumDegreeOrdering(ordering, nullptr, &ends);
  EXPECT_LT(ordering[4 + 0], 2u);
  EXPECT_LT(ordering[4 + 1], 2u);
}

} // namespace
