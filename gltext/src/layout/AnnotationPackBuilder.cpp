/*
 * Turns one annotation view into frame records, glyph quads, a raster list and one glyph pack
 * image. BuildAnnotationPack walks the same tree twice: the first walk counts the annotations, the
 * second lets ComputeFrameMetrics lay out their frames in 1/64 pixel, parents before children.
 * That walk also hands out a slot for each distinct glyph; PackGlyphs gives the slots their pack
 * positions, and placements find theirs through the slot number. Placements point at glyphs in the
 * font cache, so the cache is trimmed only once the output is written.
 */
#include "AnnotationPackBuilder.h"

#include "GlyphPacker.h"
#include "fonts/GLTextLog.h"

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationTreeFunctor.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include <utf8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace qz::annotation::impl {
namespace {

// Working lengths are 64-bit: a 65535-byte segment of 1022 px glyphs runs
// past the 32-bit range.
using tLength = std::int64_t;

// Two pixels in 1/64 pixel units. Frame sizes become whole multiples of it, so half a frame, which
// the attachment offsets are built from, is still a whole number of pixels.
constexpr tLength kFrameRounding = 128;
constexpr double kAttachGap = 128.0;

struct Placement {
  const Font::Glyph* mGlyph;
  tLength mX;
  tLength mY;
  std::uint32_t mPackSlot;
};

// Segments that share one pen. The extremes start inverted so that the first segment or glyph
// replaces them; mLeftmost and mRightmost start at 0, which gives a run without glyphs the width
// 0.
struct Run {
  explicit Run(int kind) : mKind(kind) {}
  std::vector<Placement> mPlacements;
  tLength mBottom = INT_MAX;
  tLength mTop = INT_MIN;
  tLength mLowest = INT_MAX;
  tLength mHighest = INT_MIN;
  tLength mLeftmost = 0;
  tLength mRightmost = 0;
  tLength mPen = 0;
  int mKind;
};

struct FrameMetrics {
  std::vector<std::vector<Placement>> mLines;
  tLength mWidth = 0;
  tLength mHeight = 0;
  tLength mOffset[2] = {0, 0};
  std::int32_t mRasterIndex = -1;
};

// A length of points at the resolution, in whole pixels, truncated to 16
// bits as the frame sizes of rasters are; NaN and negatives give 0.
unsigned int PointsToPixels16(double points, double dpi) {
  // 12 points at 96 dpi give floor(16 + 0.5) = 16. The cap keeps the conversion to 64 bits
  // defined; the mask then wraps, so 65536 pixels become 0.
  const double value = std::floor(points * dpi / 72.0 + 0.5);
  if (!(value >= 0.0)) return 0;
  return unsigned(std::uint64_t(std::min(value, 9.0e18)) & 0xFFFFu);
}

// 130 becomes 256, while 128 and 0 stay as they are.
tLength RoundUpToFrameUnit(tLength length) {
  return (length + kFrameRounding - 1) / kFrameRounding * kFrameRounding;
}

std::int32_t ClampToInt32(double value) {
  if (!(value == value)) return 0;
  return std::int32_t(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// The centre of a frame attached at `anchor` relative to its parent's centre.
void AttachmentOffset(int anchor, double px, double py, double cx, double cy, double& x, double& y) {
  // p is the parent's size and c the child's, with y upwards. Anchors 1 to 3 put the child below,
  // 4 to 6 above, 7 to 9 left and 10 to 12 right. For anchor 1, a 640 x 256 parent and a 256 x 128
  // child give x = -192, which lines up the left edges, and y = -192 - 128 = -320, which leaves a
  // gap of 128.
  const double g = kAttachGap;
  x = y = 0.0;
  switch (anchor) {
    case 1: x = (cx - px) / 2; y = -(py + cy) / 2 - g; break;
    case 2: y = -(py + cy) / 2 - g; break;
    case 3: x = (px - cx) / 2; y = -(py + cy) / 2 - g; break;
    case 4: x = (cx - px) / 2; y = (py + cy) / 2 + g; break;
    case 5: y = (py + cy) / 2 + g; break;
    case 6: x = (px - cx) / 2; y = (py + cy) / 2 + g; break;
    case 7: x = -(px + cx) / 2 - g; y = (cy - py) / 2; break;
    case 8: x = -(px + cx) / 2 - g; break;
    case 9: x = -(px + cx) / 2 - g; y = (py - cy) / 2; break;
    case 10: x = (px + cx) / 2 + g; y = (cy - py) / 2; break;
    case 11: x = (px + cx) / 2 + g; break;
    case 12: x = (px + cx) / 2 + g; y = (py - cy) / 2; break;
    default: break;
  }
}

} // namespace

/// Lays a view out: each annotation visited (pre-order) fills the next
/// frame-metrics record.
class ComputeFrameMetrics : public IterateOverAnnotationTreeFunctorInterface {
public:
  ComputeFrameMetrics(AnnotationTextContext& context, const std::string& viewName, std::vector<FrameMetrics>& records)
      : mContext(context), mMetrics(context.mMetrics), mViewName(viewName), mRecords(records) {}

  /// Distinct glyphs of the view, in order of first use.
  std::vector<const Font::Glyph*> mGlyphs;
  std::map<std::string, RasterEntry> mRasterCatalog;

protected:
  void startProcessingAnnot(const tSubAnnot& entry, bool) override {
    if (mNext >= mRecords.size()) mRecords.resize(mNext + 1);
    const std::size_t index = mNext++;
    // Pushed before the layout because computeOffset reads this annotation as the top level of the
    // stack; endProcessingAnnot takes it off again.
    mStack.push_back({int(entry.mAnchor), index});
    FrameMetrics& record = mRecords[index];
    const qzAnnotationInterface& annotation = *entry.mAnnot;
    if (annotation.getAnnotationType() == qzAnnotationInterface::TYPE_TEXT) {
      layoutText(static_cast<const qzAnnotationText&>(annotation), record);
    } else if (annotation.getAnnotationType() == qzAnnotationInterface::TYPE_RASTER) {
      layoutRaster(static_cast<const qzAnnotationRaster&>(annotation), record);
    }
    // Rounding comes before computeOffset, which reads this record's size; children read it later
    // as their parent's.
    record.mWidth = RoundUpToFrameUnit(record.mWidth);
    record.mHeight = RoundUpToFrameUnit(record.mHeight);
    computeOffset(record);
  }
  void endProcessingAnnot(const tSubAnnot&, bool) override { mStack.pop_back(); }

private:
  struct Level {
    int mAnchor;
    std::size_t mRecord;
  };

  // The slot offered to emplace is the next free one and is used only for a new glyph, so slot i
  // always belongs to the glyph at mGlyphs[i].
  std::uint32_t packSlot(const Font::Glyph* glyph) {
    const auto known = mGlyphSlots.emplace(glyph, std::uint32_t(mGlyphs.size()));
    if (known.second) mGlyphs.push_back(glyph);
    return known.first->second;
  }

  void layoutRaster(const qzAnnotationRaster& raster, FrameMetrics& record) {
    const double points = mMetrics.getDefaultPointSize();
    record.mWidth = tLength(PointsToPixels16(points * raster.mSizeEm[0], mMetrics.getRenderTargetDpi())) * 64;
    record.mHeight = tLength(PointsToPixels16(points * raster.mSizeEm[1], mMetrics.getRenderTargetDpi())) * 64;
    auto entry = mRasterCatalog.find(raster.mRasterName);
    if (entry == mRasterCatalog.end()) {
      // The index is read from the map's size before the insertion, so the first raster gets 0 and
      // a repeated name keeps its first index.
      entry = mRasterCatalog
                  .emplace(raster.mRasterName,
                           RasterEntry{raster.mRasterName, 0, std::uint32_t(mRasterCatalog.size())})
                  .first;
    }
    ++entry->second.mReferenceCount;
    record.mRasterIndex = std::int32_t(entry->second.mIndex);
  }

  unsigned short pixelSizeOf(const qzAnnotationText::TextSegment& segment, const qzAnnotationText::TextProperties& style) {
    const double em = style.getFontHeight() / 100.0;
    // The font height is a percentage of the default point size: with a scale factor of 1, height
    // 150 and 12 points at 96 dpi give 24 pixels.
    const double size = std::floor(double(qzAnnotationText::TextSegment::GetFontScaleFactor(segment.getType())) * em *
                                       mMetrics.getDefaultPointSize() * mMetrics.getRenderTargetDpi() / 72.0 +
                                   0.5);
    if (!(size >= 0.0)) return 0;
    if (size > PackBuildLimits::kMaxPixelSize) {
      if (!mWarnedPixelSize) {
        mWarnedPixelSize = true;
        Log(WARNING) << "Text of annotation view '" << mViewName << "' asks for glyphs of " << std::int64_t(size)
                     << " px, more than a glyph pack band holds: drawn at " << PackBuildLimits::kMaxPixelSize
                     << " px";
      }
      return PackBuildLimits::kMaxPixelSize;
    }
    return static_cast<unsigned short>(size);
  }

  // Returns the text itself when it is valid, else a repaired copy in mRepaired. The next invalid
  // text overwrites that copy, so the reference serves one segment at a time. layoutSegment
  // depends on the repair because it decodes without checks.
  const std::string& validText(const std::string& text) {
    if (utf8::is_valid(text.begin(), text.end())) return text;
    if (!mWarnedUtf8) {
      mWarnedUtf8 = true;
      Log(WARNING) << "Invalid UTF-8 in a text of annotation view '" << mViewName
                   << "': invalid sequences are shown as U+FFFD";
    }
    mRepaired.clear();
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(mRepaired), 0xFFFDu);
    return mRepaired;
  }

  void layoutSegment(const qzAnnotationText& annotation, const qzAnnotationText::TextSegment& segment, Run& run) {
    const qzAnnotationText::TextProperties* own = segment.getTextProperties();
    const qzAnnotationText::TextProperties& style = own ? *own : annotation.mDefaultTextProperties;
    FontCache& cache = mContext.mFontCache;
    cache.setCurrentFont(FontDescriptor(style.getFontName(), style.isPropertySet(qzAnnotationText::PROPERTY_BOLD),
                                        style.isPropertySet(qzAnnotationText::PROPERTY_ITALIC)),
                         pixelSizeOf(segment, style));
    const Font& font = cache.getFont();
    run.mTop = std::max<tLength>(run.mTop, font.getAscender64thPx());
    run.mBottom = std::min<tLength>(run.mBottom, tLength(font.getAscender64thPx()) - font.getHeight64thPx());
    // Spacing precedes each segment, the first included; layoutText starts the line at margin -
    // spacing to cancel that one.
    run.mPen += mMetrics.getSegmentSpacing64thPx();
    const std::string& text = validText(segment.getText());
    bool first = true;
    unsigned int previous = 0;
    for (auto it = text.begin(); it != text.end();) {
      const unsigned int codePoint = utf8::unchecked::next(it);
      const Font::Glyph* glyph = cache.getGlyph(codePoint);
      // Kerning needs a left neighbour, and the pair is tracked per segment, so none applies
      // across a segment border.
      const tLength kerning = first ? 0 : font.getKerning64thPx(previous, glyph->mGlyphIndex);
      first = false;
      previous = glyph->mGlyphIndex;
      tLength x = run.mPen + glyph->mBearing64thPx[0] + kerning;
      const tLength y = glyph->mBearing64thPx[1];
      // A glyph reaching left of the run pushes the pen right instead: pen 64 with bearing -100
      // and no kerning gives x = -36, so the pen becomes 100 and x 0. This keeps mLeftmost at 0.
      if (x < 0) {
        run.mPen -= x;
        x = 0;
      }
      run.mPen += glyph->mAdvance64thPx;
      run.mLeftmost = std::min(run.mLeftmost, x);
      run.mRightmost = std::max(run.mRightmost, x + tLength(glyph->mSize64thPx[0]));
      run.mLowest = std::min(run.mLowest, y);
      run.mHighest = std::max(run.mHighest, y + tLength(glyph->mSize64thPx[1]));
      run.mPlacements.push_back({glyph, x, y, packSlot(glyph)});
    }
    run.mBottom = std::min(run.mBottom, run.mLowest);
    run.mTop = std::max(run.mTop, run.mHighest);
  }

  // Runs of one line: normal segments share a run; each script kind joins
  // the current run of its kind until a normal segment ends both.
  std::vector<Run> buildRuns(const qzAnnotationText& annotation, const qzAnnotationText::tLine& line) {
    std::vector<Run> runs;
    int current[3] = {-1, -1, -1};
    for (const qzAnnotationText::TextSegment& segment : line) {
      const int kind = segment.getType() <= qzAnnotationText::SEGMENT_SUPERSCRIPT ? int(segment.getType()) : 0;
      if (kind == 0) {
        // Segment kinds 0, 1, 2, 1, 0 give four runs: the two of kind 1 share one, and the last 0
        // starts anew because a script segment ended the first.
        current[1] = current[2] = -1;
      } else {
        current[0] = -1;
      }
      if (current[kind] < 0) {
        // An index is kept rather than a pointer because emplace_back may move the runs.
        current[kind] = int(runs.size());
        runs.emplace_back(kind);
      }
      layoutSegment(annotation, segment, runs[std::size_t(current[kind])]);
    }
    return runs;
  }

  void layoutText(const qzAnnotationText& annotation, FrameMetrics& record) {
    const tLength margin = mMetrics.getMarginSize64thPx();
    const tLength spacing = mMetrics.getSegmentSpacing64thPx();
    const tLength emptyLineTop =
        tLength(PointsToPixels16(mMetrics.getDefaultPointSize(), mMetrics.getRenderTargetDpi())) * 64;
    struct LineExtent {
      tLength mBottom, mTop;
    };
    std::vector<LineExtent> extents;
    for (const qzAnnotationText::tLine& line : annotation.mLines) {
      std::vector<Run> runs = buildRuns(annotation, line);
      std::vector<Placement> placements;
      tLength x = margin - spacing;
      tLength scriptStart = x;
      tLength scriptMiddle = 0;
      for (Run& run : runs) {
        const tLength width = run.mRightmost - run.mLeftmost;
        if (width == 0) continue;
        tLength dx = 0, dy = 0;
        if (run.mKind == 0) {
          dx = x;
          x += width;
          scriptStart = x;
          scriptMiddle = run.mTop / 2;
        } else {
          dx = scriptStart;
          // Scripts of kind 2 stand spacing above the middle, the others hang spacing below it.
          // With a run top of 800 and spacing 64, kind 2 has its baseline at 464, and kind 1 with
          // ink from 0 to 300 moves by 400 - 64 - 300 = 36, so its top is at 336.
          dy = run.mKind == 2 ? scriptMiddle + spacing : scriptMiddle - spacing - (run.mHighest - run.mLowest);
          // Both script runs begin at scriptStart, so the wider one decides where normal text
          // continues.
          x = std::max(x, scriptStart + width);
        }
        for (Placement& placement : run.mPlacements) {
          placement.mX += dx;
          placement.mY += dy;
          placements.push_back(placement);
        }
      }
      LineExtent extent{0, emptyLineTop};
      if (!placements.empty()) {
        extent = {LLONG_MAX, LLONG_MIN};
        for (const Placement& placement : placements) {
          extent.mBottom = std::min(extent.mBottom, placement.mY);
          extent.mTop = std::max(extent.mTop, placement.mY + tLength(placement.mGlyph->mSize64thPx[1]));
        }
      }
      extents.push_back(extent);
      // Empty lines are stored too: extents[i] has to belong to mLines[i] below.
      record.mLines.push_back(std::move(placements));
      record.mWidth = std::max(record.mWidth, x + 2 * margin);
    }
    // The last line is the lowest; y grows upwards.
    tLength height = margin;
    // Builds the stack from the bottom. With margin 64 and a last line from -100 to 500, height
    // becomes 664 and the shift 164, which puts its lowest ink at 64. Text without lines gets a
    // height of two margins.
    for (std::size_t i = record.mLines.size(); i-- > 0;) {
      if (i + 1 < record.mLines.size()) height += mMetrics.getLineSpacing64thPx();
      height += extents[i].mTop - extents[i].mBottom;
      for (Placement& placement : record.mLines[i]) placement.mY += height - extents[i].mTop;
    }
    record.mHeight = height + margin;
  }

  void computeOffset(FrameMetrics& record) {
    double x = 0.0, y = 0.0;
    // Adds up the attachments from this annotation towards the root. Ancestors' sizes are final,
    // since a parent is laid out before its children.
    for (std::size_t level = mStack.size(); level-- > 0;) {
      const int anchor = mStack[level].mAnchor;
      // Anchor 0 ends the chain: the offset counts from the centre of this level's frame.
      if (anchor == 0) break;
      if (level == 0) {
        x = y = 0.0;
        break;
      }
      const FrameMetrics& parent = mRecords[mStack[level - 1].mRecord];
      const FrameMetrics& self = mRecords[mStack[level].mRecord];
      double dx = 0.0, dy = 0.0;
      AttachmentOffset(anchor, double(parent.mWidth), double(parent.mHeight), double(self.mWidth),
                       double(self.mHeight), dx, dy);
      x += dx;
      y += dy;
    }
    record.mOffset[0] = ClampToInt32(std::trunc(x));
    record.mOffset[1] = ClampToInt32(std::trunc(y));
  }

  AnnotationTextContext& mContext;
  const AnnotationRenderMetrics& mMetrics;
  const std::string& mViewName;
  std::vector<FrameMetrics>& mRecords;
  std::size_t mNext = 0;
  std::vector<Level> mStack;
  std::unordered_map<const Font::Glyph*, std::uint32_t> mGlyphSlots;
  std::string mRepaired;
  bool mWarnedUtf8 = false;
  bool mWarnedPixelSize = false;
};

bool BuildAnnotationPack(AnnotationTextContext& context, const qzAnnotationView& view, AnnotationPack& out) {
  out.mRasters.clear();
  out.mFrames.clear();
  out.mGlyphTotal = 0;

  std::uint32_t count = 0;
  CountAnnotationFunctor counter(count);
  counter.iterateOverAnnotationTree(view.mAnnotations);
  std::vector<FrameMetrics> records(count);
  ComputeFrameMetrics layout(context, view.GetName(), records);
  layout.iterateOverAnnotationTree(view.mAnnotations);

  std::vector<PackRequest> requests(layout.mGlyphs.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Font::Glyph* glyph = layout.mGlyphs[i];
    // Glyphs without a bitmap keep the size 0 x 0, which PackGlyphs leaves out and does not count
    // as failed.
    if (glyph->hasBitmap()) {
      requests[i].mWidth = glyph->mSize[0];
      requests[i].mHeight = glyph->mSize[1];
    }
  }
  PackSettings settings;
  settings.mBandWidth = PackBuildLimits::kBandWidth;
  settings.mMaxHeight = PackBuildLimits::kMaxPackHeight;
  const PackResult packed = PackGlyphs(requests, settings);
  if (packed.mNotAdded) {
    Log(CRITICAL) << packed.mNotAdded << " glyphs of '" << view.GetName()
                  << "' were not added to the pack due to error, annotation will not be correctly displayed";
  }

  const std::size_t width = packed.mWidth;
  const std::size_t height = packed.mHeight;
  unsigned char* texels = nullptr;
  if (width && height) {
    texels = new unsigned char[width * height + 4]();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      // A request left out sits at (0, 0); copying it would overwrite texels there.
      if (!requests[i].mAdded) continue;
      const Font::Glyph* glyph = layout.mGlyphs[i];
      // Bitmap rows are mSize[0] bytes apart and pack rows width bytes, so each row is copied by
      // itself.
      for (std::size_t row = 0; row < glyph->mSize[1]; ++row)
        std::memcpy(texels + (requests[i].mY + row) * width + requests[i].mX,
                    glyph->mBitmap.get() + row * glyph->mSize[0], glyph->mSize[0]);
    }
    // Quads of glyphs left out sample this corner: a visible checker.
    if (packed.mNotAdded && width >= 2 && height >= 2) {
      texels[0] = 64;
      texels[1] = 192;
      texels[width] = 192;
      texels[width + 1] = 64;
    }
  }
  out.mImage = new qzImage(qzImage::IT_RED8UI_NORMALIZED, int(width), int(height), texels, nullptr);

  std::vector<RasterEntry> rasters(layout.mRasterCatalog.size());
  // The map is sorted by name; the index puts the entries back in order of first use.
  for (const auto& entry : layout.mRasterCatalog) rasters[entry.second.mIndex] = entry.second;
  out.mRasters = std::move(rasters);

  out.mFrames.resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FrameMetrics& record = records[i];
    FrameRecord& frame = out.mFrames[i];
    frame.mSize[0] = float(double(record.mWidth) / 64.0);
    frame.mSize[1] = float(double(record.mHeight) / 64.0);
    // Integer division drops the fraction towards zero: -330 becomes -5 pixels.
    frame.mOffset[0] = float(record.mOffset[0] / 64);
    frame.mOffset[1] = float(record.mOffset[1] / 64);
    frame.mRasterIndex = record.mRasterIndex;
    for (const auto& line : record.mLines) {
      for (const Placement& placement : line) {
        const PackRequest& request = requests[placement.mPackSlot];
        GlyphQuad quad;
        quad.mPackPosition[0] = request.mX;
        quad.mPackPosition[1] = request.mY;
        quad.mSize[0] = placement.mGlyph->mSize[0];
        quad.mSize[1] = placement.mGlyph->mSize[1];
        quad.mOrigin64thPx[0] = ClampToInt32(double(placement.mX));
        quad.mOrigin64thPx[1] = ClampToInt32(double(placement.mY));
        frame.mGlyphs.push_back(quad);
      }
    }
    out.mGlyphTotal += frame.mGlyphs.size();
  }
  // Trimming may discard glyphs that placements and layout.mGlyphs point at, so it comes after
  // their last use.
  context.mFontCache.fitCache(PackBuildLimits::kCacheMaxCost, PackBuildLimits::kCacheMaxGlyphs);
  return out.mImage != nullptr;
}

} // namespace qz::annotation::impl
