/*
 * Opens one FreeType face from font bytes held in memory and turns its glyphs into 8-bit coverage
 * bitmaps with metrics in 1/64 pixel. loadFont gets the bytes through the FontLoader and sets a
 * first size; setPixelSize rescales the face, and later kerning and glyph loads use that size.
 * Without a face the object still answers: size metrics are preset from the pixel size and glyphs
 * come out as uniform squares.
 */
#include <qzGLText/Font.h>

#include <qzGLText/FontLoader.h>

#include "FontLoaderAccess.h"
#include "GLTextLog.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace qz::annotation {

using impl::Log;

Font::~Font() { unloadFont(); }

bool Font::loadFont(const FontDescriptor& descriptor, FontLoader& loader, std::string* error) {
  unloadFont();
  if (error) error->clear();
  std::int32_t faceIndex = 0;
  if (!impl::FontLoaderAccess::GetFontData(loader, descriptor, faceIndex, mBytes)) {
    mBytes.clear();
    if (error) *error = "Fail to retrieve font data";
    return false;
  }
  FT_Face face = nullptr;
  FT_Library library = impl::FontLoaderAccess::GetFreeTypeLibrary(loader);
  // FreeType does not copy the buffer, so mBytes must stay allocated and unchanged for as long as
  // the face is open.
  const FT_Error ftError = library ? FT_New_Memory_Face(library, mBytes.data(), FT_Long(mBytes.size()), faceIndex, &face)
                                   : FT_Err_Invalid_Library_Handle;
  if (ftError) {
    if (error)
      *error = "Free Type error " + std::to_string(ftError) + ", font data size " + std::to_string(mBytes.size()) +
               "Bytes";
    setPixelSize(16);
    unloadFont();
    return false;
  }
  // setPixelSize reaches FreeType only through mFace, so the face has to be stored first.
  mFace = face;
  setPixelSize(16);
  return true;
}

void Font::unloadFont() {
  if (mFace) {
    const FT_Error error = FT_Done_Face(mFace);
    if (error) Log(CRITICAL) << "Fail to unload font (" << int(error) << ")";
    mFace = nullptr;
  }
  // The face reads from these bytes, so they are released only after it is closed. The swap gives
  // back the capacity that clear() would keep.
  std::vector<unsigned char>().swap(mBytes);
  // setPixelSize clamps to at least 2, so 0 matches no size and the first call after a load gets
  // past its equality check.
  mPixelSize = 0;
  mAscender = mDescender = mHeight = mMaxAdvance = 0;
}

void Font::setPixelSize(unsigned short pixelSize) {
  pixelSize = std::max<unsigned short>(pixelSize, 2);
  if (pixelSize == mPixelSize) return;
  mPixelSize = pixelSize;
  // Presets in 1/64 pixel, so size 16 gives 1024. They stay in place when there is no face or
  // FreeType refuses the size.
  mAscender = mHeight = mMaxAdvance = std::int32_t(pixelSize) * 64;
  mDescender = 0;
  if (!mFace) return;
  const FT_Error error = FT_Set_Pixel_Sizes(mFace, 0, pixelSize);
  if (error) {
    Log(CRITICAL) << "Fail to change font size (" << int(error) << ")";
    return;
  }
  const FT_Size_Metrics& metrics = mFace->size->metrics;
  mAscender = std::int32_t(metrics.ascender);
  mDescender = std::int32_t(metrics.descender);
  mHeight = std::int32_t(metrics.height);
  mMaxAdvance = std::int32_t(metrics.max_advance);
}

// The 0 returned without a face is also FreeType's index for a character the font lacks.
unsigned int Font::extractGlyphIndex(unsigned int codePoint) const {
  return mFace ? FT_Get_Char_Index(mFace, codePoint) : 0;
}

std::int32_t Font::getKerning64thPx(unsigned int leftGlyphIndex, unsigned int rightGlyphIndex) const {
  if (!mFace) return 0;
  FT_Vector kerning{0, 0};
  if (FT_Get_Kerning(mFace, leftGlyphIndex, rightGlyphIndex, FT_KERNING_DEFAULT, &kerning)) {
    Log(CRITICAL) << "Fail to retrieve kerning";
    return 0;
  }
  return std::int32_t(kerning.x);
}

void Font::loadGlyphDataAndMetrics(Glyph& glyph) const {
  if (mFace) {
    FT_Error error = FT_Load_Glyph(mFace, glyph.mGlyphIndex, FT_LOAD_DEFAULT);
    if (!error) error = FT_Render_Glyph(mFace->glyph, FT_RENDER_MODE_NORMAL);
    if (error) {
      Log(CRITICAL) << "Fail to load glyph " << glyph.mGlyphIndex << "(" << int(error) << ")";
    } else {
      const FT_GlyphSlot slot = mFace->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      if (slot->format != FT_GLYPH_FORMAT_BITMAP || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY ||
          bitmap.num_grays != 256) {
        Log(CRITICAL) << "Unexpected glyph format";
      } else {
        glyph.mBitmap.reset();
        glyph.mSize[0] = static_cast<unsigned short>(bitmap.width);
        glyph.mSize[1] = static_cast<unsigned short>(bitmap.rows);
        glyph.mSize64thPx[0] = glyph.mSize[0] * 64u;
        glyph.mSize64thPx[1] = glyph.mSize[1] * 64u;
        const std::size_t width = bitmap.width;
        const std::size_t rows = bitmap.rows;
        // A glyph without pixels, such as a space, keeps a null mBitmap but still gets its bearing
        // and advance below.
        if (width * rows != 0) {
          glyph.mBitmap = std::make_unique<unsigned char[]>(width * rows);
          // The buffer's first row is the top one for a positive pitch and the
          // bottom one for a negative pitch; the copy is bottom-up either way.
          const std::ptrdiff_t pitch = bitmap.pitch;
          const unsigned char* topRow = pitch >= 0 ? bitmap.buffer : bitmap.buffer - pitch * std::ptrdiff_t(rows - 1);
          for (std::size_t row = 0; row < rows; ++row) {
            // With 3 rows and pitch 4, row 0 is read from buffer + 8. With pitch -4, topRow is
            // buffer + 8 and row 0 is read from buffer. Only width bytes are copied, which drops
            // any row padding.
            const unsigned char* source = topRow + pitch * std::ptrdiff_t(rows - 1 - row);
            std::memcpy(glyph.mBitmap.get() + row * width, source, width);
          }
        }
        const FT_Glyph_Metrics& metrics = slot->metrics;
        glyph.mBearing64thPx[0] = std::int32_t(metrics.horiBearingX);
        // Turns the top bearing into the bottom edge relative to the baseline: 640 with a height
        // of 768 gives -128, two pixels below it.
        glyph.mBearing64thPx[1] = std::int32_t(metrics.horiBearingY - metrics.height);
        glyph.mAdvance64thPx = std::int32_t(metrics.horiAdvance);
        return;
      }
    }
  }
  // Reached without a face or after any failure above: a 16 x 16 square of value 127, with 1024
  // being 16 * 64, that does not advance the pen.
  glyph.mSize[0] = glyph.mSize[1] = 16;
  glyph.mSize64thPx[0] = glyph.mSize64thPx[1] = 1024;
  glyph.mBitmap = std::make_unique<unsigned char[]>(256);
  std::memset(glyph.mBitmap.get(), 127, 256);
  glyph.mBearing64thPx[0] = glyph.mBearing64thPx[1] = 0;
  glyph.mAdvance64thPx = 0;
}

} // namespace qz::annotation
