#include <qzGLText/qzTextureFont.h>

#include "AtlasMemory.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_LCD_FILTER_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qz {

namespace {

constexpr int kLineFileFont = 264;
constexpr int kLineMemoryFont = 344;

using atlas_impl::reportNoMemory;

void reportError(int line, FT_Error error) {
  const char* message = FT_Error_String(error);
  std::fprintf(stderr, "FT_Error (line %d, code 0x%02x) : %s\n", line, static_cast<unsigned>(error), message ? message : "");
}

// A FreeType library with one face of a font, released together.
struct FaceHandle {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  FaceHandle() = default;
  FaceHandle(const FaceHandle&) = delete;
  FaceHandle& operator=(const FaceHandle&) = delete;
  ~FaceHandle() {
    if (face)
      FT_Done_Face(face);
    if (library)
      FT_Done_FreeType(library);
  }

  bool open(const qzTextureFont& font) {
    FT_Error error = FT_Init_FreeType(&library);
    if (error) {
      const char* message = FT_Error_String(error);
      std::fprintf(stderr, "FT_Error (0x%02x) : %s\n", static_cast<unsigned>(error), message ? message : "");
      library = nullptr;
      return false;
    }
    if (font.mFilename)
      error = FT_New_Face(library, font.mFilename, 0, &face);
    else
      error = FT_New_Memory_Face(library, static_cast<const FT_Byte*>(font.mMemoryBase),
                                 static_cast<FT_Long>(font.mMemorySize), 0, &face);
    if (error) {
      reportError(106, error);
      face = nullptr;
      return false;
    }
    if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE))) {
      reportError(116, error);
      return false;
    }
    return true;
  }
};

// The faces of font files opened last on this thread, kept for the next
// fonts and texts of the same file: opening a face, and the autohinter's
// first survey of it, cost far more than rendering a short text. At most
// kKept faces stay open per thread. A file whose identity, size or times
// changed since its face opened is opened again.
class KeptFileFaces {
public:
  /// False when the font's file cannot be examined (the caller opens it on
  /// its own, for FreeType to say why it fails); else the open face, or null
  /// when it cannot be opened, valid until the next acquire on this thread.
  bool acquire(const qzTextureFont& font, FaceHandle*& handle) {
    handle = nullptr;
    auto entry = std::find_if(mEntries.begin(), mEntries.end(),
                              [&](const Entry& kept) { return kept.path == font.mFilename; });
    struct stat status;
    if (::stat(font.mFilename, &status) != 0) {
      // The kept face maps the file: letting it go frees a removed file's space.
      if (entry != mEntries.end())
        mEntries.erase(entry);
      return false;
    }
    if (entry != mEntries.end() && !sameFile(entry->status, status)) {
      mEntries.erase(entry);
      entry = mEntries.end();
    }
    if (entry == mEntries.end()) {
      auto opened = std::make_unique<FaceHandle>();
      if (!opened->open(font))
        return true;
      if (mEntries.size() >= kKept)
        mEntries.erase(std::min_element(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
          return a.lastUse < b.lastUse;
        }));
      mEntries.push_back({font.mFilename, status, std::move(opened), 0});
      entry = std::prev(mEntries.end());
    }
    entry->lastUse = ++mTick;
    handle = entry->handle.get();
    return true;
  }

private:
  static constexpr std::size_t kKept = 4;

  struct Entry {
    std::string path;
    struct stat status;
    std::unique_ptr<FaceHandle> handle;
    std::uint64_t lastUse;
  };

  // FreeType reads a file face through a mapping and trusts the tables it
  // checked on opening, so bytes changed in place crash it. A write can put
  // the size and modification time back (`cp -p`, `touch -r`), never the
  // change time.
  static bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  }

  std::vector<Entry> mEntries;
  std::uint64_t mTick = 0;
};

thread_local KeptFileFaces tKeptFileFaces;

// The font's face at one size: a kept one for a font file, an own one for
// bytes in memory (which the caller may free once the font is gone).
struct OpenFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  /// With oversample off the face is sized at 72 dots per inch both ways:
  /// the vertical metrics are the same, and the font's 100-times size at 64
  /// times the horizontal resolution lies beyond FreeType's largest size.
  bool open(const qzTextureFont& font, float size, bool oversample = true) {
    FaceHandle* handle = nullptr;
    if (font.mFilename && tKeptFileFaces.acquire(font, handle)) {
      if (!handle)
        return false;
    } else {
      mOwned = std::make_unique<FaceHandle>();
      if (!mOwned->open(font))
        return false;
      handle = mOwned.get();
    }
    library = handle->library;
    face = handle->face;
    // A size whose 26.6 value no integer holds (or not a number) is refused
    // as FreeType refuses sizes it cannot scale to.
    const double size64 = static_cast<double>(size) * 64;
    if (!(size64 >= 0 && size64 < 2147483648.0)) {
      reportError(127, FT_Err_Invalid_Pixel_Size);
      return false;
    }
    // 64 times the horizontal resolution, scaled back by the transform,
    // keeps fractional horizontal positions.
    if (const FT_Error error =
            FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(size64), 0, oversample ? 72 * 64 : 72, 72)) {
      reportError(127, error);
      return false;
    }
    FT_Matrix matrix{0x400, 0, 0, 0x10000};
    FT_Set_Transform(face, oversample ? &matrix : nullptr, nullptr);
    return true;
  }

private:
  std::unique_ptr<FaceHandle> mOwned;
};

std::size_t textLength(const char16_t* text) {
  std::size_t length = 0;
  if (text)
    while (text[length])
      ++length;
  return length;
}

qzTextureFont* newFont(qzTextureAtlasData* atlas, float size, int line) {
  auto* font = new (std::nothrow) qzTextureFont;
  if (!font || !(font->mGlyphs = qzItemVector::create(sizeof(qzTextureGlyph*)))) {
    reportNoMemory(line);
    delete font;
    return nullptr;
  }
  font->mAtlas = atlas;
  font->mSize = size;
  return font;
}

} // namespace

// ---- qzTextureFont --------------------------------------------------------

qzTextureFont* qzTextureFont::createFromFile(qzTextureAtlasData* atlas, float size, const char* path) {
  qzTextureFont* font = newFont(atlas, size, kLineFileFont);
  if (!font)
    return nullptr;
  const std::size_t length = path ? std::strlen(path) : 0;
  font->mFilename = new (std::nothrow) char[length + 1];
  if (!font->mFilename) {
    reportNoMemory(kLineFileFont);
    destroy(font);
    return nullptr;
  }
  std::memcpy(font->mFilename, path ? path : "", length + 1);
  font->initialise();
  return font;
}

qzTextureFont* qzTextureFont::createFromMemory(qzTextureAtlasData* atlas, const void* bytes, std::uint32_t length,
                                               float size) {
  qzTextureFont* font = newFont(atlas, size, kLineMemoryFont);
  if (!font)
    return nullptr;
  font->mMemoryBase = bytes;
  font->mMemorySize = length;
  font->initialise();
  return font;
}

void qzTextureFont::destroy(qzTextureFont* font) {
  if (!font)
    return;
  delete[] font->mFilename;
  for (std::size_t i = 0; font->mGlyphs && i < font->mGlyphs->size(); ++i)
    qzTextureGlyph::destroy(*static_cast<qzTextureGlyph**>(font->mGlyphs->get(i)));
  qzItemVector::destroy(font->mGlyphs);
  delete font;
}

bool qzTextureFont::initialise() {
  if (!mAtlas)
    return false;
  {
    OpenFace open;
    if (!open.open(*this, 100 * mSize, false))
      return false;
    const FT_Face face = open.face;
    mUnderlinePosition = std::round(face->underline_position / 4096.0f * mSize);
    if (mUnderlinePosition > -2)
      mUnderlinePosition = -2;
    mUnderlineThickness = std::round(face->underline_thickness / 4096.0f * mSize);
    if (mUnderlineThickness < 1)
      mUnderlineThickness = 1;
    const FT_Size_Metrics& metrics = face->size->metrics;
    mAscender = static_cast<float>(metrics.ascender >> 6) / 100.0f;
    mDescender = static_cast<float>(metrics.descender >> 6) / 100.0f;
    mHeight = static_cast<float>(metrics.height >> 6) / 100.0f;
    mLinegap = mHeight - mAscender + mDescender;
  }
  return getGlyph(qzTextureGlyph::kSolid) != nullptr;
}

qzTextureGlyph* qzTextureFont::findGlyph(std::uint16_t charcode) const {
  for (std::size_t i = 0; i < mGlyphs->size(); ++i) {
    qzTextureGlyph* glyph = *static_cast<qzTextureGlyph**>(mGlyphs->get(i));
    if (glyph->mCharcode == charcode &&
        (charcode == qzTextureGlyph::kSolid ||
         (glyph->mOutlineType == mOutlineType && glyph->mOutlineThickness == mOutlineThickness)))
      return glyph;
  }
  return nullptr;
}

qzTextureGlyph* qzTextureFont::getGlyph(std::uint16_t charcode) {
  if (qzTextureGlyph* glyph = findGlyph(charcode))
    return glyph;
  if (!mAtlas)
    return nullptr;
  if (charcode == qzTextureGlyph::kSolid) {
    const qzAtlasRegion region = mAtlas->getRegion(5, 5);
    if (region.empty()) {
      std::fprintf(stderr, "Texture atlas is full (line %d)\n", 743);
      return nullptr;
    }
    unsigned char solid[4 * 4 * 4];
    std::memset(solid, 0xFF, sizeof solid);
    mAtlas->setRegion(region.x, region.y, 4, 4, solid, 0);
    qzTextureGlyph* glyph = qzTextureGlyph::create();
    if (!glyph)
      return nullptr;
    const auto w = static_cast<float>(mAtlas->mWidth);
    const auto h = static_cast<float>(mAtlas->mHeight);
    glyph->mCharcode = qzTextureGlyph::kSolid;
    glyph->mS0 = (region.x + 2) / w;
    glyph->mT0 = (region.y + 2) / h;
    glyph->mS1 = (region.x + 3) / w;
    glyph->mT1 = (region.y + 3) / h;
    if (!mGlyphs->push_back(&glyph)) {
      qzTextureGlyph::destroy(glyph);
      return nullptr;
    }
    return glyph;
  }
  // Looked up again rather than taken from the list's end: the unit 0 ends
  // the one-unit text, so nothing is loaded for it and the last glyph (if
  // any) belongs to another unit.
  const char16_t text[2] = {static_cast<char16_t>(charcode), 0};
  if (loadGlyphs(text, false) != 0)
    return nullptr;
  return findGlyph(charcode);
}

std::size_t qzTextureFont::loadGlyphs(const char16_t* text, bool stopAtFirstMiss) {
  const std::size_t length = textLength(text);
  if (!mAtlas)
    return length;
  const auto atlasW = static_cast<float>(mAtlas->mWidth);
  const auto atlasH = static_cast<float>(mAtlas->mHeight);
  std::size_t missed = 0;
  // One face serves the rendering and the kerning: opening the file is most
  // of the cost of a short text.
  OpenFace open;
  if (!open.open(*this, mSize))
    return length;
  const FT_Face face = open.face;
  for (std::size_t i = 0; i < length; ++i) {
    const auto charcode = static_cast<std::uint16_t>(text[i]);
    if (findGlyph(charcode))
      continue;
    const FT_UInt index = FT_Get_Char_Index(face, charcode);
    FT_Int32 flags = FT_LOAD_RENDER;
    flags |= mHinting ? FT_LOAD_FORCE_AUTOHINT : (FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT);
    if (mAtlas->mDepth == 3) {
      FT_Library_SetLcdFilter(open.library, FT_LCD_FILTER_LIGHT);
      flags |= FT_LOAD_TARGET_LCD;
      if (mFiltering)
        FT_Library_SetLcdFilterWeights(open.library, mLcdWeights);
    }
    if (const FT_Error error = FT_Load_Glyph(face, index, flags)) {
      reportError(517, error);
      return missed + (length - i);
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const std::size_t w = bitmap.width / mAtlas->mDepth;
    const std::size_t h = bitmap.rows;
    const qzAtlasRegion region = mAtlas->getRegion(static_cast<int>(w + 1), static_cast<int>(h + 1));
    if (region.empty()) {
      ++missed;
      if (stopAtFirstMiss)
        break;
      std::fprintf(stderr, "Texture atlas is full (line %d)\n", 637);
      continue;
    }
    // Rendered bitmaps flow downwards; a negative pitch would start at the
    // last row, which the copy does not walk backwards over.
    if (bitmap.pitch >= 0)
      mAtlas->setRegion(region.x, region.y, static_cast<int>(w), static_cast<int>(h), bitmap.buffer,
                        static_cast<std::size_t>(bitmap.pitch));
    qzTextureGlyph* glyph = qzTextureGlyph::create();
    if (!glyph) {
      ++missed;
      continue;
    }
    glyph->mCharcode = charcode;
    glyph->mWidth = w;
    glyph->mHeight = h;
    glyph->mOffsetX = slot->bitmap_left;
    glyph->mOffsetY = slot->bitmap_top;
    glyph->mS0 = region.x / atlasW;
    glyph->mT0 = region.y / atlasH;
    glyph->mS1 = (region.x + static_cast<float>(w)) / atlasW;
    glyph->mT1 = (region.y + static_cast<float>(h)) / atlasH;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
      glyph->mAdvanceX = static_cast<float>(face->glyph->advance.x) / 64.0f;
      glyph->mAdvanceY = static_cast<float>(face->glyph->advance.y) / 64.0f;
    }
    if (!mGlyphs->push_back(&glyph)) {
      qzTextureGlyph::destroy(glyph);
      ++missed;
    }
  }
  mAtlas->upload();

  for (std::size_t i = 1; i < mGlyphs->size(); ++i) {
    qzTextureGlyph* glyph = *static_cast<qzTextureGlyph**>(mGlyphs->get(i));
    glyph->mKerning->clear();
    const FT_UInt index = FT_Get_Char_Index(face, glyph->mCharcode);
    for (std::size_t j = 1; j < mGlyphs->size(); ++j) {
      const qzTextureGlyph* previous = *static_cast<qzTextureGlyph**>(mGlyphs->get(j));
      FT_Vector kerning{0, 0};
      FT_Get_Kerning(face, FT_Get_Char_Index(face, previous->mCharcode), index, FT_KERNING_UNFITTED, &kerning);
      if (kerning.x != 0) {
        const qzGlyphKerning entry{previous->mCharcode, static_cast<float>(kerning.x) / 4096.0f};
        glyph->mKerning->push_back(&entry);
      }
    }
  }
  return missed;
}

} // namespace qz
