#pragma once

#include <qzMeshLib/qzMatrixInterface.h>
#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <vector>

/// Replaces the square CSR matrix A by P A P^T: `ordering` has 2n entries,
/// entry k the node placed at position k, entry n + j the position of node
/// j. Row i moves to the position of i, each column j becomes the position
/// of j, and every row comes out in ascending column order. Any thread, one
/// matrix at a time.
QZMESHLIB_EXPORT void permuteSymmetric(const std::vector<std::uint32_t>& ordering,
                                       qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>& A);
QZMESHLIB_EXPORT void permuteSymmetric(const std::vector<std::uint32_t>& ordering,
                                       qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>& A);
