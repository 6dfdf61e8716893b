/*
 * Converts matrices between full, list, CSR and map row storage. Sparse kinds are copied entry by
 * entry, while full matrices pass through the list form, where small values are dropped on the way
 * in and gaps become zeros on the way out.
 */
#include <qzMeshLib/qzMatrixStatic.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Copies every stored entry of each source row, in the source's order,
/// into the rows of a matrix of kind `Result`.
template <typename Result, typename Source> Result copyRows(const Source& matrix) {
  Result result(matrix.rowCount(), matrix.columnCount());
  for (std::uint32_t i = 0; i < matrix.rowCount(); ++i) {
    auto& row = result.row(i);
    // Reserves only for row kinds that offer it, which lets one template serve them all.
    if constexpr (requires { row.reserve(0); }) row.reserve(matrix.row(i).size());
    for (const auto& [j, value] : matrix.row(i)) row.push_back({j, value});
  }
  return result;
}

// The threshold is relative to the smallest absolute diagonal value. With diagonal 4, -2 and
// threshold 0.01 the level is 0.02, so 0.03 is kept and 0.02 is dropped. A zero on the diagonal
// brings the level to 0, and then every nonzero number stays.
template <typename T> qzMatrixStatic::tList<T> fullToList(const qzMatrixStatic::tFull<T>& matrix, T threshold) {
  T smallest = std::numeric_limits<T>::infinity();
  const std::uint32_t diagonal = std::min(matrix.rowCount(), matrix.columnCount());
  for (std::uint32_t i = 0; i < diagonal; ++i)
    if (i < matrix.row(i).size()) smallest = std::min(smallest, std::abs(matrix.row(i)[i]));
  const T level = threshold * smallest;
  qzMatrixStatic::tList<T> result(matrix.rowCount(), matrix.columnCount());
  for (std::uint32_t i = 0; i < matrix.rowCount(); ++i) {
    const auto& row = matrix.row(i);
    // A stored row may be shorter or longer than the column count; neither its end nor the matrix
    // width is passed.
    const std::uint32_t columns = std::min<std::uint32_t>(matrix.columnCount(), std::uint32_t(row.size()));
    for (std::uint32_t k = 0; k < columns; ++k)
      if (std::abs(row[k]) > level) result.row(i).push_back({k, row[k]});
  }
  return result;
}

// Slots without an entry become zero. Entries are assigned, not added, so the last of several with
// the same column wins.
template <typename T> qzMatrixStatic::tFull<T> listToFull(const qzMatrixStatic::tList<T>& matrix) {
  qzMatrixStatic::tFull<T> result(matrix.rowCount(), matrix.columnCount());
  for (std::uint32_t i = 0; i < matrix.rowCount(); ++i) {
    auto& row = result.row(i);
    row.assign(matrix.columnCount(), T(0));
    // A column outside the matrix has no slot to go to.
    for (const auto& entry : matrix.row(i))
      if (entry.index < row.size()) row[entry.index] = entry.value;
  }
  return result;
}

} // namespace

qzMatrixStatic::tList<float> qzMatrixStatic::ToList(const tFull<float>& matrix, float threshold) {
  return fullToList(matrix, threshold);
}
qzMatrixStatic::tList<double> qzMatrixStatic::ToList(const tFull<double>& matrix, double threshold) {
  return fullToList(matrix, threshold);
}
qzMatrixStatic::tList<float> qzMatrixStatic::ToList(const tCSR<float>& matrix) {
  return copyRows<tList<float>>(matrix);
}
qzMatrixStatic::tList<double> qzMatrixStatic::ToList(const tCSR<double>& matrix) {
  return copyRows<tList<double>>(matrix);
}
qzMatrixStatic::tList<float> qzMatrixStatic::ToList(const tMap<float>& matrix) {
  return copyRows<tList<float>>(matrix);
}
qzMatrixStatic::tList<double> qzMatrixStatic::ToList(const tMap<double>& matrix) {
  return copyRows<tList<double>>(matrix);
}

// Entries are not sorted here: the CSR rows have ascending columns only if the source rows do.
qzMatrixStatic::tCSR<float> qzMatrixStatic::ToCSR(const tList<float>& matrix) {
  return copyRows<tCSR<float>>(matrix);
}
qzMatrixStatic::tCSR<double> qzMatrixStatic::ToCSR(const tList<double>& matrix) {
  return copyRows<tCSR<double>>(matrix);
}
qzMatrixStatic::tCSR<float> qzMatrixStatic::ToCSR(const tMap<float>& matrix) {
  return copyRows<tCSR<float>>(matrix);
}
qzMatrixStatic::tCSR<double> qzMatrixStatic::ToCSR(const tMap<double>& matrix) {
  return copyRows<tCSR<double>>(matrix);
}
// Building the list first gives the same threshold rule as ToList, and its ascending column order
// carries over.
qzMatrixStatic::tCSR<float> qzMatrixStatic::ToCSR(const tFull<float>& matrix, float threshold) {
  return ToCSR(ToList(matrix, threshold));
}
qzMatrixStatic::tCSR<double> qzMatrixStatic::ToCSR(const tFull<double>& matrix, double threshold) {
  return ToCSR(ToList(matrix, threshold));
}

qzMatrixStatic::tFull<float> qzMatrixStatic::ToFull(const tList<float>& matrix) { return listToFull<float>(matrix); }
qzMatrixStatic::tFull<double> qzMatrixStatic::ToFull(const tList<double>& matrix) { return listToFull<double>(matrix); }
// CSR input is copied to a list first, because listToFull takes only that kind.
qzMatrixStatic::tFull<float> qzMatrixStatic::ToFull(const tCSR<float>& matrix) { return listToFull<float>(ToList(matrix)); }
qzMatrixStatic::tFull<double> qzMatrixStatic::ToFull(const tCSR<double>& matrix) { return listToFull<double>(ToList(matrix)); }
