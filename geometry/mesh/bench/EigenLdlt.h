#pragma once
// Eigen's sparse LDL^T with its AMD ordering, the peer of the sparse
// factorisation benchmarks.
#include <Eigen/SparseCholesky>
#include <benchmark/benchmark.h>

template <class T>
using EigenLDLT = Eigen::SimplicialLDLT<Eigen::SparseMatrix<T>, Eigen::Lower, Eigen::AMDOrdering<int>>;

/// Analyses and factorises `matrix` once per iteration of `state`; returns
/// the factor's entries with the unit diagonal, as our factorisation counts
/// them.
template <class T>
double EigenFactorEntries(benchmark::State& state, const Eigen::SparseMatrix<T>& matrix) {
  double entries = 0.0;
  for (auto _ : state) {
    EigenLDLT<T> ldlt;
    ldlt.compute(matrix);
    if (ldlt.info() != Eigen::Success) state.SkipWithError("factorisation failed");
    entries = double(ldlt.matrixL().nestedExpression().nonZeros()) + double(matrix.rows());
  }
  return entries;
}
