#pragma once

#include <Wm4/Math.h>

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

namespace Wm4 {

/// A dense matrix of any size, rows after rows. Sizes are set at
/// construction or by SetSize, which zero-fills; element access checks its
/// indices only by assert. A plain value: copies own their entries.
template <typename Real> class GMatrix {
public:
  GMatrix() = default;
  GMatrix(int rows, int columns) { SetSize(rows, columns); }

  /// Every entry 0; negative sizes act as 0.
  void SetSize(int rows, int columns) {
    mRows = rows > 0 ? rows : 0;
    mColumns = columns > 0 ? columns : 0;
    mEntry.assign(std::size_t(mRows) * std::size_t(mColumns), Real(0));
  }
  int GetRows() const { return mRows; }
  int GetColumns() const { return mColumns; }

  Real operator()(int row, int column) const { return mEntry[index(row, column)]; }
  Real& operator()(int row, int column) { return mEntry[index(row, column)]; }

  /// The inverse by Gauss-Jordan elimination with partial pivoting, or the
  /// zero matrix of the same size when the matrix is not square or a pivot
  /// is at most ZERO_TOLERANCE in magnitude (or not a number), as the fixed
  /// size matrices answer a singular matrix.
  GMatrix Inverse() const {
    GMatrix zero(mRows, mColumns);
    if (mRows != mColumns) return zero;
    const int n = mRows;
    GMatrix a(*this);
    GMatrix inverse(n, n);
    for (int i = 0; i < n; ++i) inverse(i, i) = Real(1);
    for (int column = 0; column < n; ++column) {
      int pivotRow = column;
      for (int row = column + 1; row < n; ++row)
        if (Math<Real>::FAbs(a(row, column)) > Math<Real>::FAbs(a(pivotRow, column))) pivotRow = row;
      const Real pivot = a(pivotRow, column);
      if (!(Math<Real>::FAbs(pivot) > Math<Real>::ZERO_TOLERANCE)) return zero;
      if (pivotRow != column) {
        a.swapRows(pivotRow, column);
        inverse.swapRows(pivotRow, column);
      }
      const Real reciprocal = Real(1) / pivot;
      for (int k = 0; k < n; ++k) {
        a(column, k) *= reciprocal;
        inverse(column, k) *= reciprocal;
      }
      for (int row = 0; row < n; ++row) {
        if (row == column) continue;
        const Real factor = a(row, column);
        if (factor == Real(0)) continue;
        for (int k = 0; k < n; ++k) {
          a(row, k) -= factor * a(column, k);
          inverse(row, k) -= factor * inverse(column, k);
        }
      }
    }
    return inverse;
  }

private:
  std::size_t index(int row, int column) const {
    assert(row >= 0 && row < mRows && column >= 0 && column < mColumns);
    return std::size_t(row) * std::size_t(mColumns) + std::size_t(column);
  }
  void swapRows(int r0, int r1) {
    for (int k = 0; k < mColumns; ++k) std::swap((*this)(r0, k), (*this)(r1, k));
  }

  int mRows = 0;
  int mColumns = 0;
  std::vector<Real> mEntry;
};

} // namespace Wm4
