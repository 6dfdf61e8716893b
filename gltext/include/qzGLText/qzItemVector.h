#pragma once

// The growable array that the glyph atlas, its fonts and glyphs keep their
// items in.
//
// Plain records with free-standing operations, kept on the thread that owns
// the GL context (the upload calls OpenGL). Failures print one line to the
// standard error stream and give a failure value; a failed allocation does
// the same instead of ending the process, so a full memory costs the glyph,
// never the user's open review.

#include <qzGLText/qzGLTextExport.h>

#include <cstddef>

namespace qz {

/// An array of raw items of one size; items are copied in and out as bytes.
struct QZGLTEXT_EXPORT qzItemVector {
  std::size_t mItemSize = 0;
  std::size_t mSize = 0;
  std::size_t mCapacity = 0;
  unsigned char* mItems = nullptr;

  /// Null when the storage for one item cannot be allocated.
  static qzItemVector* create(std::size_t itemSize);
  static void destroy(qzItemVector* vector);

  void* get(std::size_t index) const; ///< null past the end
  void* back() const;                 ///< null when empty
  /// False (and the array unchanged) when the index is past the end or the
  /// storage cannot grow.
  bool insert(std::size_t index, const void* item);
  bool push_back(const void* item);
  void erase(std::size_t index); ///< the items after it move down
  void clear() { mSize = 0; }
  std::size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }

private:
  bool reserve(std::size_t capacity);
};

} // namespace qz
