#pragma once

// The tetrahedra of the incremental tetrahedralisation: 64-byte records in
// pages of 65,536 that never move once allocated, so that a record's
// address stays valid while the store grows during an insertion.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qz::meshlib {

/// One tetrahedron (A, B, C, D) = vertices 0 to 3, face k opposite vertex
/// k, oriented so that (B - A) x (C - A) . (D - A) > 0.
///
/// - mVertex: point indices, 28 bits each; the top nibble of mVertex[0]
///   holds, during one insertion, the mask of the record's faces on the
///   cavity boundary (bit k = face k).
/// - mLink: the neighbour across face k, its record index in bits 0 to 29
///   and the index of the same face in the neighbour in bits 30 and 31;
///   kNoLink across a face of the bounding cube's hull.
/// - mSphere: (gx, gy, gz, q); x lies inside when x.x + g.x + q < 0. The
///   lowest bit of word 14 (q's lowest mantissa bit) is the cavity mark,
///   which moves q by one unit in its last place at most. (The lowest bit
///   of word 15, q's mantissa bit 32, would move q by up to 2^-20 of
///   itself: near a tenth of the squared radius of a small sphere of dense
///   points 0.4 from the origin.) While the star of a point is linked,
///   words 8 to 11 hold the new record's links (same encoding as mLink)
///   and word 12 the record's place in the sorted cavity.
struct alignas(64) tTetrahedron {
  static constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;
  static constexpr std::uint32_t kPointMask = 0x0FFFFFFFu;
  static constexpr std::uint32_t kRecordMask = 0x3FFFFFFFu;

  std::uint32_t mVertex[4];
  std::uint32_t mLink[4];
  double mSphere[4];

  static constexpr std::uint32_t MakeLink(std::uint32_t record, unsigned face) {
    return record | (std::uint32_t(face) << 30);
  }
  static constexpr std::uint32_t LinkRecord(std::uint32_t link) { return link & kRecordMask; }
  static constexpr unsigned LinkFace(std::uint32_t link) { return unsigned(link >> 30); }

  std::uint32_t vertex(int k) const { return mVertex[k] & kPointMask; }
  unsigned boundaryMask() const { return unsigned(mVertex[0] >> 28); }
  void setBoundaryMask(unsigned mask) {
    mVertex[0] = (mVertex[0] & kPointMask) | (std::uint32_t(mask & 15u) << 28);
  }

  bool isMarked() const { return std::bit_cast<std::uint64_t>(mSphere[3]) & 1u; }
  void setMark() {
    mSphere[3] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(mSphere[3]) | 1u);
  }
  void clearMark() {
    mSphere[3] =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(mSphere[3]) & ~std::uint64_t(1));
  }

  /// Words 8 to 11 and 12 as the linking of a star uses them (copied, as
  /// the words share the doubles' storage).
  std::uint32_t starLink(unsigned k) const { return sphereWord(k); }
  void setStarLink(unsigned k, std::uint32_t link) { setSphereWord(k, link); }
  std::uint32_t starPlace() const { return sphereWord(4); }
  void setStarPlace(std::uint32_t place) { setSphereWord(4, place); }

private:
  std::uint32_t sphereWord(unsigned w) const {
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(mSphere) + 4 * w, 4);
    return word;
  }
  void setSphereWord(unsigned w, std::uint32_t word) {
    std::memcpy(reinterpret_cast<unsigned char*>(mSphere) + 4 * w, &word, 4);
  }
};

static_assert(std::endian::native == std::endian::little,
              "the cavity mark is the low bit of q's lower word");
static_assert(sizeof(tTetrahedron) == 64);
static_assert(offsetof(tTetrahedron, mVertex) == 0 * 4);
static_assert(offsetof(tTetrahedron, mLink) == 4 * 4);
static_assert(offsetof(tTetrahedron, mSphere) == 8 * 4);

/// The paged record store. Records 0 to getLast() are in use; append adds
/// one at the end, allocating a page when the current one is full, and
/// releaseRecords fills the slots of released records from the end.
/// Owns its pages; one thread at a time.
class qzTetrahedronStore {
public:
  static constexpr std::uint32_t kPageSize = 65536;
  static constexpr std::uint32_t kPageShift = 16;
  static constexpr std::uint32_t kPageMask = 0xFFFF;

  /// Room for `records` records from the start (at least one page).
  explicit qzTetrahedronStore(std::size_t records);

  tTetrahedron& at(std::uint32_t index) { return mPages[index >> kPageShift][index & kPageMask]; }
  const tTetrahedron& at(std::uint32_t index) const {
    return mPages[index >> kPageShift][index & kPageMask];
  }
  /// The index of the last record in use, -1 when empty.
  std::int32_t getLast() const { return mLast; }
  std::size_t getPageCount() const { return mPages.size(); }

  /// A new zeroed record at the end; its index.
  std::uint32_t append();
  /// Removes the released records (no repeats, all in use; their order is
  /// the order in which their slots are filled): the records in use among
  /// the last released.size() move, in index order, into the released
  /// slots below them, and every neighbour of a moved record has its link
  /// back redirected to the new slot. The moved records' links must all
  /// name records in use that stay.
  void releaseRecords(const std::vector<std::uint32_t>& released);

private:
  std::vector<std::unique_ptr<tTetrahedron[]>> mPages;
  tTetrahedron* mCurrentPage = nullptr;
  std::int32_t mLast = -1;
  std::uint32_t mCurrentPageNumber = 0;
};

} // namespace qz::meshlib
