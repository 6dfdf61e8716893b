#pragma once

#include <qzGLText/FontDescriptor.h>
#include <qzGLText/qzGLTextExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;

namespace qz::annotation {

class FontLoader;

/// One open FreeType face at one pixel size. It owns the bytes of its font
/// file while the face is open (FreeType reads the face from them), gives
/// the vertical metrics and kerning in 1/64 pixel and renders glyphs into
/// 8-bit coverage bitmaps stored bottom row first. Without a face the
/// metrics are presets from the pixel size and every glyph is a 16 x 16
/// square of coverage 127. Used by one thread; not copyable.
class QZGLTEXT_EXPORT Font {
public:
  struct QZGLTEXT_EXPORT Glyph {
    Glyph() = default;
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    bool hasBitmap() const { return mBitmap != nullptr; }
    std::size_t getBitmapBytes() const { return std::size_t(mSize[0]) * mSize[1]; }

    /// width x height bytes, bottom row first; null for an empty glyph.
    std::unique_ptr<unsigned char[]> mBitmap;
    unsigned int mGlyphIndex = 0;
    /// Left edge right of the pen, bottom edge above the baseline.
    std::int32_t mBearing64thPx[2] = {0, 0};
    std::int32_t mAdvance64thPx = 0;
    unsigned short mSize[2] = {0, 0};
    unsigned int mSize64thPx[2] = {0, 0};
  };

  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// Opens the face of the descriptor that the loader resolves, at 16 px.
  /// On failure the error text (when given) says why and nothing is loaded.
  bool loadFont(const FontDescriptor& descriptor, FontLoader& loader, std::string* error);
  void unloadFont();
  bool isLoaded() const { return mFace != nullptr; }

  /// Raised to at least 2; FreeType is asked only when the size changes.
  void setPixelSize(unsigned short pixelSize);
  unsigned short getPixelSize() const { return mPixelSize; }
  std::int32_t getAscender64thPx() const { return mAscender; }
  std::int32_t getDescender64thPx() const { return mDescender; }
  std::int32_t getHeight64thPx() const { return mHeight; }
  std::int32_t getMaxAdvanceWidth64thPx() const { return mMaxAdvance; }

  /// 0 without a face or for a code point the face lacks.
  unsigned int extractGlyphIndex(unsigned int codePoint) const;
  /// Grid-fitted horizontal kerning of the pair; 0 without a face.
  std::int32_t getKerning64thPx(unsigned int leftGlyphIndex, unsigned int rightGlyphIndex) const;
  /// Renders the glyph whose index is set into its bitmap and metrics.
  void loadGlyphDataAndMetrics(Glyph& glyph) const;

private:
  std::vector<unsigned char> mBytes;
  FT_FaceRec_* mFace = nullptr;
  unsigned short mPixelSize = 0;
  std::int32_t mAscender = 0;
  std::int32_t mDescender = 0;
  std::int32_t mHeight = 0;
  std::int32_t mMaxAdvance = 0;
};

} // namespace qz::annotation
