// The normal-fitting system of a flat 316 x 316 square grid (100,489
// vertices, dimension 301,467): our minimum-degree ordering alone, the
// factorisation (which runs the ordering once itself) and substitution
// beside Eigen's SimplicialLDLT with its AMD ordering on the same matrix,
// one thread each, the matrix built outside the timing; then the whole
// OptimizeMeshNormals call. Both report the entries of their factor L, unit
// diagonal included.

#include "MeshProcessingTestMeshes.h"
#include "EigenLdlt.h"
#include "QuietStdout.h"

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzSparseCholesky.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace meshtest;

namespace {

/// QZ_BENCH_SQUARES squares a grid side, else 316.
const tSoup& grid() {
  static const tSoup soup = [] {
    const char* squares = std::getenv("QZ_BENCH_SQUARES");
    return flatGrid(squares && std::atoi(squares) > 0 ? std::uint32_t(std::atoi(squares)) : 316u);
  }();
  return soup;
}

struct tSystem {
  qzSparseCholesky<double>::tMapMatrix matrix;
  std::vector<double> rhs;
};

/// The grid's mass matrix with one unknown a normal component (all
/// triangles of one area, so each weighs 1) and the face normal (0, 0, 1)
/// integrated on the right.
const tSystem& normalSystem() {
  static const tSystem system = [] {
    const std::uint32_t n = 3 * std::uint32_t(grid().positions.size());
    tSystem s{qzSparseCholesky<double>::tMapMatrix(n, n), std::vector<double>(n, 0.0)};
    for (const auto& t : grid().triangles)
      for (std::uint32_t k = 0; k < 3; ++k)
        for (const std::uint32_t a : t) {
          for (const std::uint32_t b : t) s.matrix.row(3 * a + k)[3 * b + k] += a == b ? 1.0 / 6.0 : 1.0 / 12.0;
          if (k == 2) s.rhs[3 * a + k] += 1.0 / 3.0;
        }
    return s;
  }();
  return system;
}

Eigen::SparseMatrix<double> eigenMatrix() {
  const tSystem& system = normalSystem();
  std::vector<Eigen::Triplet<double>> entries;
  for (std::uint32_t i = 0; i < system.matrix.rowCount(); ++i)
    for (const auto& [j, v] : system.matrix.row(i)) entries.emplace_back(int(i), int(j), v);
  Eigen::SparseMatrix<double> matrix(int(system.matrix.rowCount()), int(system.matrix.columnCount()));
  matrix.setFromTriplets(entries.begin(), entries.end());
  return matrix;
}

double factorEntries(const qzSparseCholesky<double>& solver) {
  double entries = 0.0;
  for (const auto& row : solver.lower.rows()) entries += double(row.size());
  return entries;
}

void BM_Ordering(benchmark::State& state) {
  const tSystem& system = normalSystem();
  std::vector<std::uint32_t> order;
  for (auto _ : state) qzSparseCholesky<double>::computeOrdering(system.matrix, order, nullptr, nullptr);
  state.counters["dimension"] = double(system.matrix.rowCount());
}

void BM_Factorize(benchmark::State& state) {
  const tSystem& system = normalSystem();
  double entries = 0.0;
  for (auto _ : state) {
    qzSparseCholesky<double> solver(system.matrix.rowCount());
    const QuietStdout quiet;
    if (!solver.factorize(system.matrix, nullptr)) state.SkipWithError("factorisation failed");
    entries = factorEntries(solver);
  }
  state.counters["factor entries"] = entries;
}

void BM_Solve(benchmark::State& state) {
  const tSystem& system = normalSystem();
  qzSparseCholesky<double> solver(system.matrix.rowCount());
  {
    const QuietStdout quiet;
    if (!solver.factorize(system.matrix, nullptr)) state.SkipWithError("factorisation failed");
  }
  for (auto _ : state) {
    std::vector<double> x = system.rhs;
    solver.solve(x);
    benchmark::DoNotOptimize(x.data());
  }
}

using tEigenLDLT = EigenLDLT<double>;

void BM_EigenAnalyzeAndFactorize(benchmark::State& state) {
  const Eigen::SparseMatrix<double> matrix = eigenMatrix();
  const double entries = EigenFactorEntries(state, matrix);
  state.counters["factor entries"] = entries;
}

void BM_EigenSolve(benchmark::State& state) {
  const Eigen::SparseMatrix<double> matrix = eigenMatrix();
  tEigenLDLT ldlt(matrix);
  const tSystem& system = normalSystem();
  const Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(system.rhs.data(), Eigen::Index(system.rhs.size()));
  for (auto _ : state) {
    Eigen::VectorXd x = ldlt.solve(rhs);
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_OptimizeMeshNormals(benchmark::State& state) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  for (auto _ : state) {
    state.PauseTiming();
    const qz::qzPointer<qz::qzTriMesh> mesh = makeMesh(grid().positions, grid().triangles, attributes);
    state.ResumeTiming();
    const QuietStdout quiet;
    qzMeshProcessing::OptimizeMeshNormals(*mesh);
  }
}

} // namespace

BENCHMARK(BM_Ordering)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Factorize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Solve)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EigenAnalyzeAndFactorize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EigenSolve)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OptimizeMeshNormals)->Unit(benchmark::kMillisecond)->Iterations(1);
