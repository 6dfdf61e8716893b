#include <qzMeshLib/qzMatrixStatic.h>

namespace {

template <typename T>
qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorCSR>
listToCSR(const qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorList>& matrix) {
  qzMatrixInterface<typename qzMatrixVectors<T>::tSparseVectorCSR> result(matrix.rowCount(), matrix.columnCount());
  for (std::uint32_t i = 0; i < matrix.rowCount(); ++i)
    result.row(i).assign(matrix.row(i).begin(), matrix.row(i).end());
  return result;
}

} // namespace

qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>
qzMatrixStatic::ToCSR(const qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorList>& matrix) {
  return listToCSR<float>(matrix);
}

qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>
qzMatrixStatic::ToCSR(const qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorList>& matrix) {
  return listToCSR<double>(matrix);
}
