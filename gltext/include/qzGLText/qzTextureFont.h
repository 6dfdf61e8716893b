#pragma once

// The FreeType font that renders glyphs into the atlas.
//
// Plain records with free-standing operations, kept on the thread that owns
// the GL context (the upload calls OpenGL). Failures print one line to the
// standard error stream and give a failure value; a failed allocation does
// the same instead of ending the process, so a full memory costs the glyph,
// never the user's open review.

#include <qzGLText/qzGLTextExport.h>
#include <qzGLText/qzItemVector.h>
#include <qzGLText/qzTextureAtlasData.h>
#include <qzGLText/qzTextureGlyph.h>

#include <cstddef>
#include <cstdint>

namespace qz {

/// A font at one size whose glyphs are placed in an atlas (not owned).
struct QZGLTEXT_EXPORT qzTextureFont {
  qzItemVector* mGlyphs = nullptr; ///< of qzTextureGlyph*; the solid glyph first
  qzTextureAtlasData* mAtlas = nullptr; ///< not owned
  char* mFilename = nullptr;
  const void* mMemoryBase = nullptr; ///< not owned: must outlive the font
  std::uint32_t mMemorySize = 0;
  float mSize = 0;
  int mHinting = 1;
  int mOutlineType = 0;
  float mOutlineThickness = 0;
  int mFiltering = 1;
  int mKerning = 1;
  unsigned char mLcdWeights[5] = {0x10, 0x40, 0x70, 0x40, 0x10};
  float mHeight = 0;
  float mLinegap = 0;
  float mAscender = 0;
  float mDescender = 0;
  float mUnderlinePosition = 0;
  float mUnderlineThickness = 0;

  /// The font, also when its face cannot be opened (then with zero metrics
  /// and no solid glyph, see hasFace); null only when memory runs out.
  static qzTextureFont* createFromFile(qzTextureAtlasData* atlas, float size, const char* path);
  static qzTextureFont* createFromMemory(qzTextureAtlasData* atlas, const void* bytes, std::uint32_t length, float size);
  /// Frees the glyphs and the record, neither the memory bytes nor the atlas.
  static void destroy(qzTextureFont* font);

  /// Whether the face opened when the font was created.
  bool hasFace() const { return mGlyphs && !mGlyphs->empty(); }
  /// The glyph of a code unit (0xFFFF: the solid glyph), loading it when
  /// needed; null when it cannot be placed.
  qzTextureGlyph* getGlyph(std::uint16_t charcode);
  /// Renders the units of a zero-terminated text not loaded yet; the number
  /// of units that could not be placed.
  std::size_t loadGlyphs(const char16_t* text, bool stopAtFirstMiss);

private:
  qzTextureGlyph* findGlyph(std::uint16_t charcode) const;
  bool initialise();
};

} // namespace qz
