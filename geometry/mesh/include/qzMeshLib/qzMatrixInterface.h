#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <list>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

/// One stored entry of a list or CSR row: its column, then its value.
template <typename T> struct qzIndexedRowElement {
  std::uint32_t index;
  T value;
};

/// The row kinds of the sparse matrices, for T = float and T = double.
template <typename T> struct qzMatrixVectors {
  using tIndexedRowElement = qzIndexedRowElement<T>;
  /// Assembly rows: column -> value, ascending; entries are accumulated
  /// through the map's look-up.
  using tSparseVectorMap = std::map<std::uint32_t, T>;
  /// Rows that take fill-in cheaply; kept ascending by whoever fills them.
  using tSparseVectorList = std::list<tIndexedRowElement>;
  /// Contiguous rows, in the order they were produced.
  using tSparseVectorCSR = std::vector<tIndexedRowElement>;
  /// Dense rows, one value a column.
  using tFullVector = std::vector<T>;
};

/// The value type stored in a row of kind R.
template <typename E> struct qzRowEntryValue {
  using type = E;
};
template <typename T> struct qzRowEntryValue<qzIndexedRowElement<T>> {
  using type = T;
};
template <typename K, typename T> struct qzRowEntryValue<std::pair<const K, T>> {
  using type = T;
};
template <typename R> using qzRowValue = typename qzRowEntryValue<typename R::value_type>::type;

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz

template <typename R>
inline constexpr bool qzIsFullRow = std::is_same_v<R, typename qzMatrixVectors<float>::tFullVector> ||
                                    std::is_same_v<R, typename qzMatrixVectors<double>::tFullVector>;

template <typename R>
inline constexpr bool qzIsListRow = std::is_same_v<R, typename qzMatrixVectors<float>::tSparseVectorList> ||
                                    std::is_same_v<R, typename qzMatrixVectors<double>::tSparseVectorList>;

template <typename R>
inline constexpr bool qzIsCSRRow = std::is_same_v<R, typename qzMatrixVectors<float>::tSparseVectorCSR> ||
                                   std::is_same_v<R, typename qzMatrixVectors<double>::tSparseVectorCSR>;

/// A rectangular sparse matrix whose rows are of kind R (one of the kinds of
/// qzMatrixVectors). The matrix owns its rows. Threads: one at a time.
template <typename R> class QZMESHLIB_EXPORT qzMatrixInterface {
public:
  using tValue = qzRowValue<R>;
  using tListMatrix = qzMatrixInterface<typename qzMatrixVectors<tValue>::tSparseVectorList>;

  qzMatrixInterface() = default;
  /// rows empty rows of `columns` columns.
  qzMatrixInterface(std::uint32_t rows, std::uint32_t columns)
      : mRowCount(rows), mColumnCount(columns), mRows(rows) {}

  std::uint32_t rowCount() const { return mRowCount; }
  std::uint32_t columnCount() const { return mColumnCount; }
  R& row(std::uint32_t i) { return mRows[i]; }
  const R& row(std::uint32_t i) const { return mRows[i]; }
  std::vector<R>& rows() { return mRows; }
  const std::vector<R>& rows() const { return mRows; }

  /// Stores both counts and resizes the row array: rows beyond the new count
  /// are destroyed, new rows are empty, the others are kept.
  void resize(std::uint32_t rows, std::uint32_t columns) {
    mRowCount = rows;
    mColumnCount = columns;
    mRows.resize(rows);
  }

  /// CSR and list rows: `destination` becomes the transpose. Source rows
  /// are read in ascending order, so the destination's rows come out
  /// ascending.
  void transposeTo(qzMatrixInterface& destination) const
    requires qzIsCSRRow<R> || qzIsListRow<R>
  {
    destination.mRows.clear();
    destination.mRowCount = mColumnCount;
    destination.mColumnCount = mRowCount;
    destination.mRows.resize(mColumnCount);
    if constexpr (qzIsCSRRow<R>) {
      std::vector<std::size_t> counts(mColumnCount, 0);
      for (const R& row : mRows)
        for (const auto& entry : row) ++counts[entry.index];
      for (std::uint32_t k = 0; k < mColumnCount; ++k) destination.mRows[k].reserve(counts[k]);
    }
    for (std::uint32_t i = 0; i < mRowCount; ++i)
      for (const auto& entry : mRows[i]) destination.mRows[entry.index].push_back({i, entry.value});
  }

  /// Square CSR matrices: whether every row agrees with the same row of the
  /// transpose, position by position as far as the shorter of the two
  /// reaches, within 0.0001 times the row's diagonal (1 without one); pairs
  /// both below that tolerance are skipped. A negative diagonal fails.
  bool isSymmetric() const
    requires qzIsCSRRow<R>;

  /// A minimum-degree elimination order of the pattern of this square CSR
  /// matrix, as qzSparseCholesky::computeOrdering gives it: 2n entries, the
  /// order then its inverse, block by block when block ends are given.
  /// Nodes left out by block ends short of n give "err: " lines.
  void computeMinimumDegreeOrdering(std::vector<std::uint32_t>& ordering, qz::qzProgressNotifierInterface* notifier,
                                    const std::vector<std::uint32_t>* blockEnds) const
    requires qzIsCSRRow<R>;

  /// L L^T factorisation of this square symmetric CSR matrix into `factor`
  /// (row i: the entries of L^T of columns >= i, its diagonal first). With
  /// `ordering`, the matrix is first renumbered in place by its minimum-
  /// degree ordering, which `ordering` receives. Prints
  /// "no. non zero = c / n^2". False, changing nothing, when the matrix is
  /// not square or a column is not below n; false when a row lacks its
  /// diagonal or a pivot after elimination is below 0.0001 (the factor then
  /// holds partial rows).
  bool computeCholesky(tListMatrix& factor, std::vector<std::uint32_t>* ordering,
                       qz::qzProgressNotifierInterface* notifier)
    requires qzIsCSRRow<R>;

  /// Full square matrices: replaces the matrix by its upper triangular
  /// Cholesky factor R (R^T R = the input; rows shorter than the column
  /// count are read as zero-filled). False, changing nothing, when the
  /// matrix is not square; false on a negative pivot or one that is not a
  /// number, and on a zero pivot with rows below it (nothing to divide by);
  /// a trailing zero pivot passes as 0.
  bool choleskyInPlace()
    requires qzIsFullRow<R>;

private:
  std::uint32_t mRowCount = 0;
  std::uint32_t mColumnCount = 0;
  std::vector<R> mRows;
};
