#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>

/// Conversions between the row kinds of qzMatrixInterface. Any thread.
class QZMESHLIB_EXPORT qzMatrixStatic {
public:
  /// A matrix of the same row and column counts whose CSR rows hold the
  /// list's entries in list order.
  static qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>
  ToCSR(const qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorList>& matrix);
  static qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>
  ToCSR(const qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorList>& matrix);
};
