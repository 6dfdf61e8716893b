#pragma once

// A glyph placed in the atlas, with its metrics and kerning.
//
// Plain records with free-standing operations, kept on the thread that owns
// the GL context (the upload calls OpenGL). Failures print one line to the
// standard error stream and give a failure value; a failed allocation does
// the same instead of ending the process, so a full memory costs the glyph,
// never the user's open review.

#include <qzGLText/qzGLTextExport.h>
#include <qzGLText/qzItemVector.h>

#include <cstddef>
#include <cstdint>

namespace qz {

/// The kerning of a glyph after one previous code unit.
struct qzGlyphKerning {
  std::uint16_t mCharcode;
  float mKerning;
};

/// A glyph: its size, placing, advance and texture coordinates in the atlas.
struct QZGLTEXT_EXPORT qzTextureGlyph {
  static constexpr std::uint16_t kSolid = 0xFFFF;

  std::uint16_t mCharcode = 0;
  std::size_t mWidth = 0;
  std::size_t mHeight = 0;
  int mOffsetX = 0;
  int mOffsetY = 0;
  float mAdvanceX = 0;
  float mAdvanceY = 0;
  float mS0 = 0, mT0 = 0, mS1 = 0, mT1 = 0;
  qzItemVector* mKerning = nullptr; ///< of qzGlyphKerning
  int mOutlineType = 0;
  float mOutlineThickness = 0;

  static qzTextureGlyph* create();
  static void destroy(qzTextureGlyph* glyph);
  /// The kerning stored after the previous code unit, or 0.
  float getKerning(std::uint16_t previous) const;
};

} // namespace qz
