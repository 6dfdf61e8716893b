// The members of qzMatrixInterface that only some row kinds have, built for
// float and double.

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzPermuteSymmetric.h>

#include "solver/qzMinimumDegree.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>

template <typename R>
bool qzMatrixInterface<R>::isSymmetric() const
  requires qzIsCSRRow<R>
{
  if (mRowCount != mColumnCount) return false;
  qzMatrixInterface transposed;
  transposeTo(transposed);
  for (std::uint32_t i = 0; i < mRowCount; ++i) {
    const R& row = mRows[i];
    const R& column = transposed.mRows[i];
    const std::size_t length = std::min(row.size(), column.size());
    tValue average = tValue(1);
    for (std::size_t q = 0; q < length; ++q)
      if (row[q].index == i && column[q].index == i) average = (row[q].value + column[q].value) * tValue(0.5);
    const float tolerance = float(average) * 0.0001f;
    for (std::size_t q = 0; q < length; ++q) {
      const tValue a = row[q].value, b = column[q].value;
      if (std::abs(a) < tolerance && std::abs(b) < tolerance) continue;
      if (row[q].index != column[q].index || std::abs(a - b) > tolerance) return false;
    }
  }
  return true;
}

template <typename R>
void qzMatrixInterface<R>::computeMinimumDegreeOrdering(std::vector<std::uint32_t>& ordering,
                                                        qz::qzProgressNotifierInterface* notifier,
                                                        const std::vector<std::uint32_t>* blockEnds) const
  requires qzIsCSRRow<R>
{
  qz::meshlib::minimumDegreeOrder(qz::meshlib::adjacencyOf(*this), ordering, notifier, blockEnds);
}

template <typename R>
bool qzMatrixInterface<R>::computeCholesky(tListMatrix& factor, std::vector<std::uint32_t>* ordering,
                                           qz::qzProgressNotifierInterface* notifier)
  requires qzIsCSRRow<R>
{
  const std::uint32_t n = mRowCount;
  // A column at or past n has no row of the factor to eliminate into (and
  // no place in an ordering): refused before anything changes.
  if (mColumnCount != n) return false;
  for (const R& row : mRows)
    for (const auto& entry : row)
      if (entry.index >= n) return false;
  if (ordering) {
    computeMinimumDegreeOrdering(*ordering, notifier, nullptr);
    permuteSymmetric(*ordering, *this);
  }
  factor.resize(0, 0);
  factor.resize(n, n);
  for (std::uint32_t i = 0; i < n; ++i)
    for (const auto& entry : mRows[i])
      if (entry.index >= i) factor.row(i).push_back(entry);

  // Row j, divided by its pivot, is subtracted from each row k it names,
  // scaled by the undivided entry; fill goes in at its place in column order.
  for (std::uint32_t j = 0; j < n; ++j) {
    auto& row = factor.row(j);
    if (row.empty() || row.front().index != j) return false;
    const tValue a = row.front().value;
    for (auto it = std::next(row.begin()); it != row.end(); ++it) it->value /= a;
    for (auto it = std::next(row.begin()); it != row.end(); ++it) {
      const tValue c = it->value * a;
      auto& target = factor.row(it->index);
      auto at = target.begin();
      for (auto source = it; source != row.end(); ++source) {
        while (at != target.end() && at->index < source->index) ++at;
        if (at != target.end() && at->index == source->index)
          at->value -= source->value * c;
        else
          at = std::next(target.insert(at, {source->index, -source->value * c}));
      }
    }
  }
  std::size_t count = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    auto& row = factor.row(k);
    const tValue d = row.front().value;
    // Written so that a pivot that is not a number fails as well.
    if (!(d >= tValue(0.0001))) return false;
    const tValue root = std::sqrt(d);
    row.front().value = root;
    for (auto it = std::next(row.begin()); it != row.end(); ++it) it->value *= root;
    count += row.size();
  }
  std::cout << "no. non zero = " << count << " / " << n << "^2" << std::endl;
  return true;
}

template <typename R>
bool qzMatrixInterface<R>::choleskyInPlace()
  requires qzIsFullRow<R>
{
  if (mRowCount != mColumnCount) return false;
  const std::uint32_t n = mRowCount;
  for (std::uint32_t i = 0; i < n; ++i) {
    R& row = mRows[i];
    row.resize(n, tValue(0));
    std::fill(row.begin(), row.begin() + i, tValue(0));
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    R& pivotRow = mRows[k];
    const tValue d = pivotRow[k];
    // A zero pivot with rows below has nothing to divide them by: 0/0 would
    // spread NaN into every later row.
    if (d == tValue(0) && k + 1 < n) return false;
    for (std::uint32_t j = k + 1; j < n; ++j) pivotRow[j] /= d;
    for (std::uint32_t m = k + 1; m < n; ++m) {
      const tValue c = d * pivotRow[m];
      R& row = mRows[m];
      for (std::uint32_t j = m; j < n; ++j) row[j] -= c * pivotRow[j];
    }
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    R& row = mRows[k];
    const tValue d = row[k];
    // Written so that a pivot that is not a number fails as well.
    if (!(d >= tValue(0))) return false;
    const tValue root = std::sqrt(d);
    row[k] = root;
    for (std::uint32_t j = k + 1; j < n; ++j) row[j] *= root;
  }
  return true;
}

template bool qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>::isSymmetric() const;
template bool qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>::isSymmetric() const;
template void qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>::computeMinimumDegreeOrdering(
    std::vector<std::uint32_t>&, qz::qzProgressNotifierInterface*, const std::vector<std::uint32_t>*) const;
template void qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>::computeMinimumDegreeOrdering(
    std::vector<std::uint32_t>&, qz::qzProgressNotifierInterface*, const std::vector<std::uint32_t>*) const;
template bool qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>::computeCholesky(
    tListMatrix&, std::vector<std::uint32_t>*, qz::qzProgressNotifierInterface*);
template bool qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>::computeCholesky(
    tListMatrix&, std::vector<std::uint32_t>*, qz::qzProgressNotifierInterface*);
template bool qzMatrixInterface<qzMatrixVectors<float>::tFullVector>::choleskyInPlace();
template bool qzMatrixInterface<qzMatrixVectors<double>::tFullVector>::choleskyInPlace();
