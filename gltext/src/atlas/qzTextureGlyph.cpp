/*
 * Allocates a glyph together with the vector of kerning records it owns, releases both as a pair,
 * and looks up kerning by the preceding character code.
 */
#include <qzGLText/qzTextureGlyph.h>

#include "AtlasMemory.h"

#include <new>

namespace qz {

namespace {

using atlas_impl::reportNoMemory;

constexpr int kLineGlyph = 148;

} // namespace

qzTextureGlyph* qzTextureGlyph::create() {
  auto* glyph = new (std::nothrow) qzTextureGlyph;
  if (!glyph || !(glyph->mKerning = qzItemVector::create(sizeof(qzGlyphKerning)))) {
    reportNoMemory(kLineGlyph);
    // Either allocation may have failed here; deleting a null glyph does nothing.
    delete glyph;
    return nullptr;
  }
  return glyph;
}

void qzTextureGlyph::destroy(qzTextureGlyph* glyph) {
  if (!glyph)
    return;
  qzItemVector::destroy(glyph->mKerning);
  delete glyph;
}

// Linear scan: the first record for the code wins, and no match gives 0.
float qzTextureGlyph::getKerning(std::uint16_t previous) const {
  for (std::size_t i = 0; mKerning && i < mKerning->size(); ++i) {
    const auto* kerning = static_cast<const qzGlyphKerning*>(mKerning->get(i));
    if (kerning->mCharcode == previous)
      return kerning->mKerning;
  }
  return 0;
}

} // namespace qz
