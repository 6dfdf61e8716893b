#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>

/// Conversions between the row kinds of qzMatrixInterface; each returns a
/// new matrix of the source's row and column counts. They keep the order
/// of the entries they find: they never sort and never merge. Any thread.
class QZMESHLIB_EXPORT qzMatrixStatic {
public:
  template <typename T> using tList = qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorList>;
  template <typename T> using tCSR = qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorCSR>;
  template <typename T> using tMap = qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorMap>;
  template <typename T> using tFull = qzMatrixInterface<typename qzMatrixVectors<T>::tFullVector>;

  /// The entries whose magnitude is strictly above threshold times the
  /// smallest diagonal magnitude, row by row in column order.
  static tList<float> ToList(const tFull<float>& matrix, float threshold);
  static tList<double> ToList(const tFull<double>& matrix, double threshold);
  /// Every stored entry, in row order.
  static tList<float> ToList(const tCSR<float>& matrix);
  static tList<double> ToList(const tCSR<double>& matrix);
  static tList<float> ToList(const tMap<float>& matrix);
  static tList<double> ToList(const tMap<double>& matrix);

  /// The CSR rows hold the entries in the order of the source rows.
  static tCSR<float> ToCSR(const tList<float>& matrix);
  static tCSR<double> ToCSR(const tList<double>& matrix);
  static tCSR<float> ToCSR(const tMap<float>& matrix);
  static tCSR<double> ToCSR(const tMap<double>& matrix);
  /// As ToList of the full matrix with the same threshold.
  static tCSR<float> ToCSR(const tFull<float>& matrix, float threshold);
  static tCSR<double> ToCSR(const tFull<double>& matrix, double threshold);

  /// Rows of `columns` values: zeros, then each stored entry in its column
  /// (a column stored twice keeps its last value).
  static tFull<float> ToFull(const tList<float>& matrix);
  static tFull<double> ToFull(const tList<double>& matrix);
  static tFull<float> ToFull(const tCSR<float>& matrix);
  static tFull<double> ToFull(const tCSR<double>& matrix);
};
