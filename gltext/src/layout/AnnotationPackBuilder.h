#pragma once

// The layout of one annotation view into pixel geometry, done once per view:
// every annotation's frame (size, offset from its tree root's centre), the
// placement of every glyph of its text inside the frame, the glyph pack (all
// glyph bitmaps of the view in one 8-bit image, bottom row first) and the
// list of rasters the view shows. Lengths are in 1/64 pixel unless a name
// says pixels.

#include <qzGLText/AnnotationRenderMetrics.h>
#include <qzGLText/FontCache.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzAnnotationView;
}

namespace qz::annotation::impl {

/// What the renderer lays text out with: its metrics and its font cache.
struct AnnotationTextContext {
  explicit AnnotationTextContext(const AnnotationRenderMetrics& metrics) : mMetrics(metrics) {}
  AnnotationRenderMetrics mMetrics;
  FontCache mFontCache;
};

struct GlyphQuad {
  unsigned short mPackPosition[2] = {0, 0};
  /// Bitmap size in pixels.
  unsigned short mSize[2] = {0, 0};
  /// Bitmap's bottom-left corner from the frame's bottom-left corner.
  std::int32_t mOrigin64thPx[2] = {0, 0};
};

struct FrameRecord {
  /// Pixels, even numbers.
  float mSize[2] = {0.0f, 0.0f};
  /// Pixels from the tree root's frame centre, truncated towards zero.
  float mOffset[2] = {0.0f, 0.0f};
  std::vector<GlyphQuad> mGlyphs;
  std::int32_t mRasterIndex = -1;
};

struct RasterEntry {
  std::string mName;
  std::uint32_t mReferenceCount = 0;
  std::uint32_t mIndex = 0;
};

struct AnnotationPack {
  /// IT_RED8UI_NORMALIZED; 0 x 0 without glyph bitmaps.
  qzPointer<qzImage> mImage;
  /// One per annotation, trees in pre-order.
  std::vector<FrameRecord> mFrames;
  /// Entry i has index i, in order of first use.
  std::vector<RasterEntry> mRasters;
  std::uint64_t mGlyphTotal = 0;
};

/// Limits of one pack build.
struct PackBuildLimits {
  static constexpr unsigned int kBandWidth = 1024;
  static constexpr unsigned int kMaxPackHeight = 2048;
  /// A glyph with its padding must fit a band's width.
  static constexpr unsigned short kMaxPixelSize = 1022;
  static constexpr std::uint64_t kCacheMaxCost = 31457280;
  static constexpr std::uint64_t kCacheMaxGlyphs = 4000;
};

/// Lays the view out and packs its glyphs; true when the pack image exists
/// (always, possibly 0 x 0). Trims the context's font cache at the end.
bool BuildAnnotationPack(AnnotationTextContext& context, const qzAnnotationView& view, AnnotationPack& out);

} // namespace qz::annotation::impl
