#pragma once

// The glyph atlas of the scene text node: one pixel store with a skyline
// allocator and its OpenGL texture.
//
// Plain records with free-standing operations, kept on the thread that owns
// the GL context (the upload calls OpenGL). Failures print one line to the
// standard error stream and give a failure value; a failed allocation does
// the same instead of ending the process, so a full memory costs the glyph,
// never the user's open review.

#include <qzGLText/qzGLTextExport.h>
#include <qzGLText/qzItemVector.h>

#include <cstddef>

namespace qz {

/// A rectangle handed out by the atlas; x = y = -1 and a size of 0 when
/// nothing fits.
struct qzAtlasRegion {
  int x = -1;
  int y = -1;
  int width = 0;
  int height = 0;
  bool empty() const { return x < 0; }
};

/// One stretch of the skyline: from x, width pixels wide, used down to y.
struct qzAtlasNode {
  int x;
  int y;
  int width;
  bool operator==(const qzAtlasNode&) const = default;
};

/// The atlas: its skyline nodes, its pixels and the texture they go to.
struct QZGLTEXT_EXPORT qzTextureAtlasData {
  qzItemVector* mNodes = nullptr; ///< of qzAtlasNode, in increasing x
  std::size_t mWidth = 0;
  std::size_t mHeight = 0;
  std::size_t mDepth = 0; ///< bytes per pixel: 1, 3 or 4
  std::size_t mUsed = 0;  ///< the sum of the areas handed out
  unsigned int mTextureName = 0;
  unsigned char* mData = nullptr; ///< width x height x depth, row by row

  /// A zeroed atlas whose one node (1, 1, width - 2) keeps a one-pixel frame
  /// free; null when the sizes are unusable or memory runs out.
  static qzTextureAtlasData* create(std::size_t width, std::size_t height, std::size_t depth);
  /// Deletes the texture too, so call it with the context current when the
  /// atlas was uploaded.
  static void destroy(qzTextureAtlasData* atlas);

  /// The skyline bottom-left rule: the lowest resulting top edge wins, then
  /// the narrower starting node, then the earlier one. Regions are never
  /// given back.
  qzAtlasRegion getRegion(int width, int height);
  /// Copies width x depth bytes per row from source + row x stride (a stride
  /// of 0 repeats the first row). A rectangle outside the store is refused.
  bool setRegion(int x, int y, int width, int height, const unsigned char* source, std::size_t stride);
  /// Sends the whole store to the texture, creating it on first use.
  void upload();

private:
  int fit(std::size_t index, int width, int height) const;
};

} // namespace qz
