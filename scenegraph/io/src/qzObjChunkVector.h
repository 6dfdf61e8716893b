#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qz {

/// A list of plain records kept in fixed pages, so that growing it never
/// moves what it holds and never asks for one block the size of the file.
/// Appends answer false when memory runs out rather than throwing.
template <class T> class qzObjChunkVector {
public:
  static constexpr std::uint64_t kPageRecords = 16384;

  bool push_back(const T& value) {
    try {
      if (mSize == mPages.size() * kPageRecords) mPages.emplace_back(new T[kPageRecords]);
    } catch (const std::bad_alloc&) {
      return false;
    }
    mPages.back()[mSize % kPageRecords] = value;
    ++mSize;
    return true;
  }
  void pop_back() {
    if (mSize > 0) --mSize;
  }
  std::uint64_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  /// i must be below size().
  T& operator[](std::uint64_t i) { return mPages[i / kPageRecords][i % kPageRecords]; }
  const T& operator[](std::uint64_t i) const { return mPages[i / kPageRecords][i % kPageRecords]; }
  void clear() {
    mPages.clear();
    mSize = 0;
  }

private:
  std::vector<std::unique_ptr<T[]>> mPages;
  std::uint64_t mSize = 0;
};

struct qzObjVertex {
  float x, y, z;
};
struct qzObjTCoord {
  float u, v, w;
  std::int32_t count;
};
/// Position, normal and texture-coordinate index, 0-based; bit 62 of the
/// position marks the first and last triangle of a split polygon.
struct qzObjFaceOffset {
  std::int64_t position, normal, texCoord;
};

enum qzObjFaceType : std::int32_t {
  OBJ_FACE_V = 0,
  OBJ_FACE_V_VT = 1,
  OBJ_FACE_V_VN = 2,
  OBJ_FACE_V_VT_VN = 3,
  OBJ_FACE_UNDEFINED = 4,
};

} // namespace qz
