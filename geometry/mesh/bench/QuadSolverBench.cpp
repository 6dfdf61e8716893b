// The quad mesher's factorisation (single precision, CSR rows, minimum-
// degree ordering included) and substitution on 2D five-point and 3D
// seven-point Laplacian patterns of about 10k, 50k and 200k unknowns,
// beside Eigen's SimplicialLDLT with its AMD ordering on the same matrices
// (analysis included), one thread each, the matrices built outside the
// timing. Both report the entries of their factor L, unit diagonal
// included. Then the block solve of 32 right-hand sides against 32 single
// solves on the same factor.

#include "EigenLdlt.h"
#include "QuietStdout.h"

#include <qzMeshLib/qzMatrixStatic.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using tCSR = qzSparseCholesky<float>::tCSRMatrix;

/// The Laplacian of a grid of side ~ n^(1/dimension), shifted by 0.01.
const tCSR& laplacian(int dimension, int unknowns) {
  // Keeps each matrix for the rest of the run, so benchmarks given the same arguments share one
  // instance. References into a std::map stay valid when later sizes are inserted, which lets
  // callers hold the result.
  static std::map<std::pair<int, int>, tCSR> made;
  auto [at, added] = made.try_emplace({dimension, unknowns});
  if (!added) return at->second;
  // The side is rounded, so the real size differs from the request: 200000 gives side 447 and
  // 199,809 unknowns in 2D, side 58 and 195,112 in 3D. Hence the "unknowns" counter reports the
  // row count.
  const std::uint32_t side = std::uint32_t(std::lround(std::pow(double(unknowns), 1.0 / dimension)));
  const std::uint32_t sides[3] = {side, side, dimension == 3 ? side : 1u};
  const std::uint32_t n = sides[0] * sides[1] * sides[2];
  tCSR& matrix = at->second;
  matrix.resize(n, n);
  for (std::uint32_t z = 0; z < sides[2]; ++z)
    for (std::uint32_t y = 0; y < sides[1]; ++y)
      for (std::uint32_t x = 0; x < sides[0]; ++x) {
        const std::uint32_t i = (z * sides[1] + y) * sides[0] + x;
        const std::uint32_t coordinate[3] = {x, y, z}, stride[3] = {1, sides[0], sides[0] * sides[1]};
        auto& row = matrix.row(i);
        // Walks the strides from largest to smallest, so together with the diagonal and the
        // ascending loop below, the row's columns come out in increasing order. The bounds tests
        // drop neighbours outside the grid.
        for (int d = dimension; d-- > 0;)
          if (coordinate[d] > 0) row.push_back({i - stride[d], -1.0f});
        // 4.01 in 2D and 6.01 in 3D, more than the 2 * dimension neighbours of -1 can add up to,
        // so every row is strictly diagonally dominant and the symmetric matrix is positive
        // definite.
        row.push_back({i, 2.0f * float(dimension) + 0.01f});
        for (int d = 0; d < dimension; ++d)
          if (coordinate[d] + 1 < sides[d]) row.push_back({i + stride[d], -1.0f});
      }
  return matrix;
}

// Copies both triangles, although EigenLDLT reads only the lower one.
Eigen::SparseMatrix<float> eigenMatrix(const tCSR& matrix) {
  std::vector<Eigen::Triplet<float>> entries;
  for (std::uint32_t i = 0; i < matrix.rowCount(); ++i)
    for (const auto& e : matrix.row(i)) entries.emplace_back(int(i), int(e.index), e.value);
  Eigen::SparseMatrix<float> result(int(matrix.rowCount()), int(matrix.columnCount()));
  result.setFromTriplets(entries.begin(), entries.end());
  return result;
}

// Output is silenced only until this returns. A failure marks the run as skipped but does not
// leave the caller; when called ahead of a timing loop, that loop then runs no iterations.
void factorise(benchmark::State& state, qzSparseCholesky<float>& solver, const tCSR& matrix) {
  const QuietStdout quiet;
  if (!solver.factorize(matrix, nullptr)) state.SkipWithError("factorisation failed");
}

void BM_Factorize(benchmark::State& state) {
  const tCSR& matrix = laplacian(int(state.range(0)), int(state.range(1)));
  double entries = 0.0;
  for (auto _ : state) {
    // A new solver each iteration keeps its construction inside the timing, as the Eigen peer does
    // with its own.
    qzSparseCholesky<float> solver(matrix.rowCount());
    factorise(state, solver, matrix);
    // Restarted so that the counter holds one factor's entries, not a sum over iterations.
    entries = 0.0;
    for (const auto& row : solver.lower.rows()) entries += double(row.size());
  }
  state.counters["unknowns"] = double(matrix.rowCount());
  state.counters["factor entries"] = entries;
}

void BM_Solve(benchmark::State& state) {
  const tCSR& matrix = laplacian(int(state.range(0)), int(state.range(1)));
  qzSparseCholesky<float> solver(matrix.rowCount());
  factorise(state, solver, matrix);
  for (auto _ : state) {
    // The solve overwrites its argument, so each iteration needs a new right-hand side; its
    // allocation and fill are timed.
    std::vector<float> x(matrix.rowCount(), 1.0f);
    solver.solve(x);
    benchmark::DoNotOptimize(x.data());
  }
}

using tEigenLDLT = EigenLDLT<float>;

void BM_EigenAnalyzeAndFactorize(benchmark::State& state) {
  const Eigen::SparseMatrix<float> matrix = eigenMatrix(laplacian(int(state.range(0)), int(state.range(1))));
  const double entries = EigenFactorEntries(state, matrix);
  state.counters["unknowns"] = double(matrix.rows());
  state.counters["factor entries"] = entries;
}

void BM_EigenSolve(benchmark::State& state) {
  const Eigen::SparseMatrix<float> matrix = eigenMatrix(laplacian(int(state.range(0)), int(state.range(1))));
  // This constructor analyses and factorises, which leaves only substitution in the loop.
  const tEigenLDLT ldlt(matrix);
  const Eigen::VectorXf rhs = Eigen::VectorXf::Ones(matrix.rows());
  for (auto _ : state) {
    // The explicit vector type forces the solve; with auto, x would be an unevaluated expression.
    Eigen::VectorXf x = ldlt.solve(rhs);
    benchmark::DoNotOptimize(x.data());
  }
}

constexpr std::uint32_t kWidth = 32;

void BM_SolveBlock32(benchmark::State& state) {
  const tCSR& matrix = laplacian(int(state.range(0)), int(state.range(1)));
  qzSparseCholesky<float> solver(matrix.rowCount());
  factorise(state, solver, matrix);
  // Every entry is set to 1, so the fill does not depend on how the block is laid out.
  std::vector<float> block(std::size_t(matrix.rowCount()) * kWidth);
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), 1.0f);
    solver.solveBlock(block.data(), kWidth);
    benchmark::DoNotOptimize(block.data());
  }
}

// One iteration does all 32 solves, so its time compares directly with one block solve, and both
// fill the same number of floats.
void BM_Solve32Times(benchmark::State& state) {
  const tCSR& matrix = laplacian(int(state.range(0)), int(state.range(1)));
  qzSparseCholesky<float> solver(matrix.rowCount());
  factorise(state, solver, matrix);
  std::vector<float> x(matrix.rowCount());
  for (auto _ : state)
    for (std::uint32_t c = 0; c < kWidth; ++c) {
      std::fill(x.begin(), x.end(), 1.0f);
      solver.solve(x);
      benchmark::DoNotOptimize(x.data());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
  // The order matters: the benchmarks read the dimension from range(0) and the unknowns from
  // range(1).
  for (const int dimension : {2, 3})
    for (const int unknowns : {10000, 50000, 200000}) b->Args({dimension, unknowns});
  b->ArgNames({"dim", "n"});
}

} // namespace

BENCHMARK(BM_Factorize)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EigenAnalyzeAndFactorize)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Solve)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EigenSolve)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SolveBlock32)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Solve32Times)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
