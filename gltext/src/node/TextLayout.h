#pragma once

// The walk that lays a text node's UTF-16 text out on its font, shared by the
// mesh rebuild and the size measure so that both always agree.

#include <qzGLText/qzTextureFont.h>
#include <qzGLText/qzTextureGlyph.h>

#include <algorithm>
#include <string>

namespace qz::text_impl {

/// Where one unit's glyph quad lies: x0 to x0 + width, top - height to top.
struct GlyphQuad {
  std::size_t index;
  float x0;
  float top;
  const qzTextureGlyph* glyph;
};

struct LayoutExtent {
  float right = 0;
  float top = 0;
  float bottom = 0;
  float width() const { return right; }
  float height() const { return top - bottom; }
};

/// The pen starts at (0, 0) and goes down (y decreases). A line feed lowers
/// it by the line height and keeps x; a carriage return only sets x to 0; a
/// unit without a glyph is skipped. Past the box width the pen goes to the
/// next line, and the walk ends once the pen is below the box height.
/// Missing glyphs are loaded into the font's atlas on the way.
template <typename Sink>
LayoutExtent layoutText(qzTextureFont& font, const std::u16string& text, float boxWidth, float boxHeight, Sink&& sink) {
  LayoutExtent extent;
  float x = 0;
  float y = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\n') {
      y -= font.mHeight;
      if (y < -boxHeight)
        break;
      continue;
    }
    if (unit == u'\r') {
      x = 0;
      continue;
    }
    const qzTextureGlyph* glyph = font.getGlyph(static_cast<std::uint16_t>(unit));
    if (!glyph)
      continue;
    if (i > 0)
      x += static_cast<float>(static_cast<int>(glyph->getKerning(static_cast<std::uint16_t>(text[i - 1]))));
    const float x0 = x + static_cast<float>(glyph->mOffsetX);
    const float top = y + static_cast<float>(glyph->mOffsetY);
    sink(GlyphQuad{i, x0, top, glyph});
    x += glyph->mAdvanceX;
    extent.right = std::max(extent.right, x0 + static_cast<float>(glyph->mWidth));
    extent.top = std::max(extent.top, top);
    extent.bottom = std::min(extent.bottom, top - static_cast<float>(glyph->mHeight));
    if (x > boxWidth) {
      x = 0;
      y -= font.mHeight;
      if (y < -boxHeight)
        break;
    }
  }
  return extent;
}

/// The shift the alignment bits give every vertex (0xf0 horizontal: 0x20
/// centre, 0x30 right; 0x0f vertical: 1 top, 2 middle, 3 bottom); false when
/// they ask for none.
inline bool alignmentShift(unsigned alignments, const LayoutExtent& extent, float& dx, float& dy) {
  const unsigned horizontal = alignments & 0xf0u;
  const unsigned vertical = alignments & 0x0fu;
  dx = horizontal == 0x20u ? -extent.width() / 2 : horizontal == 0x30u ? -extent.width() : 0.0f;
  dy = vertical == 1u ? -extent.top : vertical == 2u ? -(extent.top + extent.bottom) / 2 : vertical == 3u ? -extent.bottom : 0.0f;
  return (horizontal == 0x20u || horizontal == 0x30u) || (vertical >= 1u && vertical <= 3u);
}

} // namespace qz::text_impl
