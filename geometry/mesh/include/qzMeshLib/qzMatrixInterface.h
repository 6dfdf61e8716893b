#pragma once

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

template <typename R>
inline constexpr bool qzIsCSRRow = std::is_same_v<R, typename qzMatrixVectors<float>::tSparseVectorCSR> ||
                                   std::is_same_v<R, typename qzMatrixVectors<double>::tSparseVectorCSR>;

/// A rectangular sparse matrix whose rows are of kind R (one of the kinds of
/// qzMatrixVectors). The matrix owns its rows. Threads: one at a time.
template <typename R> class qzMatrixInterface {
public:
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

  /// CSR rows only: `destination` becomes the transpose. Source rows are
  /// read in ascending order, so the destination's rows come out ascending.
  void transposeTo(qzMatrixInterface& destination) const
    requires qzIsCSRRow<R>
  {
    destination.mRows.clear();
    destination.mRowCount = mColumnCount;
    destination.mColumnCount = mRowCount;
    destination.mRows.resize(mColumnCount);
    std::vector<std::size_t> counts(mColumnCount, 0);
    for (const R& row : mRows)
      for (const auto& entry : row) ++counts[entry.index];
    for (std::uint32_t k = 0; k < mColumnCount; ++k) destination.mRows[k].reserve(counts[k]);
    for (std::uint32_t i = 0; i < mRowCount; ++i)
      for (const auto& entry : mRows[i]) destination.mRows[entry.index].push_back({i, entry.value});
  }

private:
  std::uint32_t mRowCount = 0;
  std::uint32_t mColumnCount = 0;
  std::vector<R> mRows;
};
