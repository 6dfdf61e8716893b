#pragma once

#include <qzGLText/Font.h>
#include <qzGLText/FontDescriptor.h>
#include <qzGLText/qzGLTextExport.h>

#include <cstdint>
#include <memory>

namespace qz::annotation {

class FontLoader;

/// One Font per descriptor and the glyphs rendered so far, keyed by glyph
/// index and pixel size, in a least-recently-used list under a byte budget
/// that the caller enforces with fitCache (a glyph costs 40 bytes plus its
/// bitmap). Select a font and size with setCurrentFont, then ask glyphs by
/// code point; returned glyphs belong to the cache and stay valid until
/// fitCache evicts them (getGlyph never evicts). Open faces are shared by
/// the descriptors that resolve to the same face of the same file, and up to
/// four of them (the ones used last) stay open from one fitCache to the next,
/// each holding its file's bytes. Owns its FontLoader. Used by one thread;
/// not copyable.
class QZGLTEXT_EXPORT FontCache {
public:
  FontCache();
  /// Evicts everything.
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  /// Makes the descriptor's font current at the size (raised to 2), opening
  /// its face unless it is open already; a font that fails to load stays
  /// current without a face (CRITICAL line, again after each fitCache) and
  /// gives 16 x 16 squares.
  void setCurrentFont(const FontDescriptor& descriptor, unsigned short pixelSize);
  /// The current font, or an empty one when none is current.
  const Font& getFont() const;
  /// The glyph of the code point in the current font and size; an empty
  /// glyph when no font is current.
  const Font::Glyph* getGlyph(unsigned int codePoint);
  /// Keeps the most recently used glyphs while their running cost stays
  /// below maxCost and their number below maxCount (a cost of 0 evicts all
  /// and closes every face), then closes the faces beyond the four used
  /// last; no font is current afterwards.
  void fitCache(std::uint64_t maxCost, std::uint64_t maxCount);
  FontLoader& editFontLoader();

  std::uint64_t getGlyphCount() const;
  std::uint64_t getTotalCost() const;
  std::size_t getFontCount() const;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz::annotation
