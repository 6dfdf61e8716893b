#pragma once

// The glyph atlas of the scene text node: one pixel store with a skyline
// allocator and its OpenGL texture, the FreeType font that renders glyphs
// into it, and the growable array they all keep their items in.
//
// These are plain records with free-standing operations, kept on the thread
// that owns the GL context (the upload calls OpenGL). Failures print one line
// to the standard error stream and give a failure value; a failed allocation
// does the same instead of ending the process, so a full memory costs the
// glyph, never the user's open review.

#include <qzGLText/qzGLTextExport.h>

#include <cstddef>
#include <cstdint>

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

/// The owner through which text nodes share one atlas.
class QZGLTEXT_EXPORT qzGLTextTextureAtlas {
public:
  qzGLTextTextureAtlas() : qzGLTextTextureAtlas(512, 512, 1) {}
  qzGLTextTextureAtlas(int width, int height, int depth);
  ~qzGLTextTextureAtlas();
  qzGLTextTextureAtlas(const qzGLTextTextureAtlas&) = delete;
  qzGLTextTextureAtlas& operator=(const qzGLTextTextureAtlas&) = delete;

  /// Null when the atlas could not be created.
  qzTextureAtlasData* atlas() const { return mHolder ? *mHolder : nullptr; }

private:
  qzTextureAtlasData** mHolder = nullptr;
};

struct qzGlyphKerning {
  std::uint16_t mCharcode;
  float mKerning;
};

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
