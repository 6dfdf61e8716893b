/*
 * Renumbers rows and columns of a sparse matrix in place by one ordering, so that a symmetric
 * matrix stays symmetric. The ordering holds 2n entries, the second half giving each old index its
 * new position. Rows come out sorted by column.
 */
#include <qzMeshLib/qzPermuteSymmetric.h>

#include <array>
#include <utility>

namespace {

/// Stable least-significant-byte radix sort of one row by column; the byte
/// passes in which every entry falls into one bucket move nothing and are
/// left out.
template <typename Row> void sortByColumn(Row& row, Row& scratch) {
  scratch.resize(row.size());
  for (unsigned shift = 0; shift < 32; shift += 8) {
    std::array<std::size_t, 256> start{};
    for (const auto& entry : row) ++start[(entry.index >> shift) & 0xFFu];
    if (!row.empty() && start[(row.front().index >> shift) & 0xFFu] == row.size()) continue;
    std::size_t first = 0;
    // Turns counts into start offsets: 2, 0, 3 becomes 0, 2, 2.
    for (std::size_t& slot : start) first += std::exchange(slot, first);
    for (const auto& entry : row) scratch[start[(entry.index >> shift) & 0xFFu]++] = entry;
    row.swap(scratch);
  }
}

template <typename Row>
void permute(const std::vector<std::uint32_t>& ordering, qzMatrixInterface<Row>& A) {
  const std::uint32_t n = A.rowCount();
  std::vector<Row> permuted(n);
  Row scratch;
  for (std::uint32_t i = 0; i < n; ++i) {
    Row& row = A.row(i);
    // With n = 3 and ordering {2, 0, 1, 1, 2, 0}, entry (0, 2) moves to (1, 0). Columns must be
    // renamed before sorting, since renaming breaks their order.
    for (auto& entry : row) entry.index = ordering[n + entry.index];
    sortByColumn(row, scratch);
    permuted[ordering[n + i]].swap(row);
  }
  A.rows().swap(permuted);
}

} // namespace

void permuteSymmetric(const std::vector<std::uint32_t>& ordering,
                      qzMatrixInterface<qzMatrixVectors<float>::tSparseVectorCSR>& A) {
  permute(ordering, A);
}

void permuteSymmetric(const std::vector<std::uint32_t>& ordering,
                      qzMatrixInterface<qzMatrixVectors<double>::tSparseVectorCSR>& A) {
  permute(ordering, A);
}
