// Tiled rendering: the frustum of the whole frame (widened to the frame's
// aspect) is cut into tile-sized windows, each drawn by the engine into its
// context of tile size. Super-sampling shifts each window by sub-pixel
// offsets that put one sample in every column and every row of an n x n
// grid inside the pixel (a Latin square given by the permutation tables),
// and averages the samples weighted by their alpha.

#include <qzSceneGraph/qzTiledRendering.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzImage.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <Wm4/Vector2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace qz {

namespace {

// One super-sampling mode. Sample i lies in column i and row permutation[i] of the grid, and
// samples equals 1 << alphaShift, so that resolve can divide the alpha sum by shifting.
struct Sampling {
  std::uint32_t samples;
  const int* permutation;
  int alphaShift;
};

// Each table must hold every number from 0 to n - 1 exactly once; a repeated one would put two
// samples in one row and leave another row empty.
constexpr int kPermutation4[] = {2, 0, 3, 1};
constexpr int kPermutation8[] = {5, 1, 6, 0, 3, 7, 4, 2};
constexpr int kPermutation16[] = {13, 2, 9, 14, 6, 11, 0, 5, 7, 3, 15, 10, 12, 1, 4, 8};
// Indexed directly by the mode, so the entries have to stand in the order of the enumerators.
constexpr Sampling kSampling[] = {
    {1, nullptr, 0}, {4, kPermutation4, 2}, {8, kPermutation8, 3}, {16, kPermutation16, 4}};

// Rounds up to a multiple of 16: 100 becomes 115 and then 112, while 256 stays 256.
std::uint32_t roundUpTo16(std::uint32_t value) { return (value + 15u) & ~15u; }
// Not (a + b - 1) / b: that wraps for frame sides near the largest value.
std::uint64_t ceilDiv(std::uint32_t a, std::uint32_t b) { return b == 0 ? 0 : a / b + (a % b != 0 ? 1 : 0); }

/// Whether a frame cut into tiles of that size has a tile count that the
/// 32-bit counters hold.
bool countable(std::uint32_t fullWidth, std::uint32_t fullHeight, std::uint32_t tileWidth, std::uint32_t tileHeight) {
  // Both factors are 64 bits wide and at most UINT32_MAX, so the product cannot wrap before it is
  // compared.
  return ceilDiv(fullWidth, tileWidth) * ceilDiv(fullHeight, tileHeight) <= UINT32_MAX;
}

void refuse(const char* what) { qzLogObject(WARNING, "", qzLog::editPtr()) << "Tiled rendering: " << what; }

} // namespace

struct qzTiledRendering::Private {
  struct Frustum {
    float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
  };

  explicit Private(qzEngineInterface* e) : engine(e) {}
  // The screenshot image belongs to this object, so a pointer from getLastRenderedTile dies with
  // it.
  ~Private() { delete lastTile; }

  // Has to follow each change of the frame or tile size, because the totals are read from these
  // stored counts. A width of 1024 in tiles of 256 gives 4 columns, 1025 gives 5.
  void recount() {
    tilesAcross = std::uint32_t(ceilDiv(fullWidth, tileWidth));
    tilesDown = std::uint32_t(ceilDiv(fullHeight, tileHeight));
  }

  /// Draws the window and takes the engine's screenshot; false when the
  /// engine refused or gave an image that is not an RGBA tile.
  bool shoot(const Frustum& f) {
    // The window must be set before updateEngine for the frame to be drawn with it, and the
    // screenshot must follow the drawing.
    engine->setCameraFrustum(f.rMin, f.rMax, f.uMin, f.uMax, f.dMin, f.dMax, true);
    engine->updateEngine();
    if (!engine->screenShot(lastTile) || !lastTile) return false;
    // A larger image is accepted, since offsetOf uses its real row width. A smaller one would make
    // accumulate and resolve run past its pixels.
    return lastTile->GetFormat() == qzImage::IT_RGBA8888 && lastTile->GetData() &&
           lastTile->GetBound(0) >= int(tileWidth) && lastTile->GetBound(1) >= int(tileHeight);
  }

  std::size_t pixels() const { return std::size_t(tileWidth) * tileHeight; }

  /// Byte offset of tile pixel i in the screenshot, whose rows may be
  /// wider than the tile's.
  std::size_t offsetOf(std::size_t i) const {
    // With a tile 256 wide and a screenshot 272 wide, pixel 257 is row 1, column 1, and so lies at
    // byte 4 * (272 + 1) = 1092.
    const std::size_t stride = std::size_t(lastTile->GetBound(0));
    return 4 * ((i / tileWidth) * stride + i % tileWidth);
  }

  // Adds one sample to the sums, each colour weighted by its alpha, so fully transparent samples
  // bring in no colour. Sixteen samples reach at most 16 * 255 * 255 = 1040400, far below the
  // 32-bit limit.
  void accumulate() {
    const unsigned char* data = lastTile->GetData();
    for (std::size_t i = 0; i < pixels(); ++i) {
      std::uint32_t word;
      // memcpy reads the four bytes without any demand on alignment. With the low byte first in
      // memory, the top byte is the alpha that resolve stores in pixel[3].
      std::memcpy(&word, data + offsetOf(i), 4);
      const std::uint32_t alpha = word >> 24;
      std::uint32_t* sums = &accumulation[4 * i];
      sums[0] += (word & 0xFFu) * alpha;
      sums[1] += ((word >> 8) & 0xFFu) * alpha;
      sums[2] += ((word >> 16) & 0xFFu) * alpha;
      sums[3] += alpha;
    }
  }

  // Writes the averages back into the screenshot. If two of four samples are opaque with red 255
  // and two are transparent, the red sum is 130050 and the weight 510: red becomes 255 and alpha
  // 510 >> 2 = 127.
  void resolve(int alphaShift) {
    unsigned char* data = lastTile->GetData();
    for (std::size_t i = 0; i < pixels(); ++i) {
      const std::uint32_t* sums = &accumulation[4 * i];
      const std::uint32_t weight = sums[3];
      unsigned char* pixel = data + offsetOf(i);
      // A weight of 0 means that the colour sums are 0 too, so the pixel turns black without a
      // division by zero.
      for (int c = 0; c < 3; ++c) pixel[c] = (unsigned char)(weight != 0 ? sums[c] / weight : sums[c]);
      pixel[3] = (unsigned char)(weight >> alphaShift);
    }
  }

  // Not owned; it may be null, which the tile methods check before using it.
  qzEngineInterface* engine;
  qzImage* lastTile = nullptr;
  SuperSamplingMode mode = NO_SUPERSAMPLING;
  std::uint32_t tileWidth = 256, tileHeight = 256;
  std::uint32_t fullWidth = 1024, fullHeight = 768;
  // Must agree with the default sizes above: 1024 / 256 and 768 / 256.
  std::uint32_t tilesAcross = 4, tilesDown = 3;
  std::uint32_t tilesRendered = 0;
  // The engine's context, viewport and frustum from before the pass, put back by
  // finalizeTiledRendering.
  int savedContext[2] = {-1, -1};
  Wm4::Vector2<int> savedViewportOrigin{0, 0}, savedViewportSize{0, 0};
  Frustum savedFrustum;
  // Four sums for each tile pixel, held only during a super-sampled pass.
  std::unique_ptr<std::uint32_t[]> accumulation;
  // Set from initialisation to finalisation. The setters refuse while it is set, because the
  // engine's context and the sums are sized for the current tile.
  bool running = false;
  bool failed = false;
};

qzTiledRendering::qzTiledRendering(qzEngineInterface* engine) : d(std::make_unique<Private>(engine)) {}
qzTiledRendering::~qzTiledRendering() = default;

qzEngineInterface* qzTiledRendering::editEngine() { return d->engine; }
const qzEngineInterface* qzTiledRendering::getEngine() const { return d->engine; }

// A side of 0 is accepted and gives no tiles; renderNextTile then returns before it divides by the
// frame's sides.
bool qzTiledRendering::setFullFrameResolution(std::uint32_t width, std::uint32_t height) {
  if (d->running) {
    refuse("the frame size cannot change while tiles are rendered");
    return false;
  }
  if (!countable(width, height, d->tileWidth, d->tileHeight)) {
    refuse("more tiles than a 32-bit count holds");
    return false;
  }
  d->fullWidth = width;
  d->fullHeight = height;
  d->recount();
  return true;
}

void qzTiledRendering::getFullFrameResolution(std::uint32_t& width, std::uint32_t& height) const {
  width = d->fullWidth;
  height = d->fullHeight;
}

bool qzTiledRendering::setTileResolution(std::uint32_t width, std::uint32_t height) {
  if (d->running) {
    refuse("the tile size cannot change while tiles are rendered");
    return false;
  }
  // The rounded size is what gets stored, so getTileResolution may report more than was asked for.
  const std::uint32_t w = roundUpTo16(width), h = roundUpTo16(height);
  // Sizes within 15 of the largest value wrap to 0 when rounded up; the
  // engine's context takes signed sizes.
  if (w == 0 || h == 0 || w > std::uint32_t(INT32_MAX) || h > std::uint32_t(INT32_MAX)) {
    refuse("a tile side of 0, or beyond the engine's context sizes, is refused");
    return false;
  }
  if (!countable(d->fullWidth, d->fullHeight, w, h)) {
    refuse("more tiles than a 32-bit count holds");
    return false;
  }
  d->tileWidth = w;
  d->tileHeight = h;
  d->recount();
  return true;
}

void qzTiledRendering::getTileResolution(std::uint32_t& width, std::uint32_t& height) const {
  width = d->tileWidth;
  height = d->tileHeight;
}

bool qzTiledRendering::setSuperSamplingMode(SuperSamplingMode mode) {
  if (d->running) {
    refuse("the super-sampling mode cannot change while tiles are rendered");
    return false;
  }
  // The mode later serves as an index into kSampling, so values outside the table must be stopped
  // here.
  if (mode < NO_SUPERSAMPLING || mode > SUPERSAMPLING_16) {
    refuse("unknown super-sampling mode");
    return false;
  }
  d->mode = mode;
  return true;
}

qzTiledRendering::SuperSamplingMode qzTiledRendering::getSuperSamplingMode() const { return d->mode; }
std::uint32_t qzTiledRendering::getTotalNoTiles() const { return d->tilesAcross * d->tilesDown; }
std::uint32_t qzTiledRendering::getNoRemainingTiles() const { return getTotalNoTiles() - d->tilesRendered; }

// Indices run along a row first: with 4 tiles across, index 6 is column 2, row 1. Without columns
// both results are 0.
void qzTiledRendering::getTileCoords(std::uint32_t index, std::uint32_t& column, std::uint32_t& row) const {
  column = d->tilesAcross == 0 ? 0 : index % d->tilesAcross;
  row = d->tilesAcross == 0 ? 0 : index / d->tilesAcross;
}

// Null before the first screenshot. The next tile is drawn over it or replaces it, so the caller
// has to copy the pixels out between two calls of renderNextTile.
const qzImage* qzTiledRendering::getLastRenderedTile() const { return d->lastTile; }
bool qzTiledRendering::hasFailed() const { return d->failed; }

bool qzTiledRendering::initializeTiledRendering() {
  qzEngineInterface* engine = d->engine;
  if (!engine || !engine->getCamera()) return false;
  // A pass started again before its finalisation keeps what the first
  // saved: the engine now shows the tile context and a tile's frustum.
  if (!d->running) {
    Private::Frustum& saved = d->savedFrustum;
    engine->getCamera()->GetFrustum(saved.rMin, saved.rMax, saved.uMin, saved.uMax, saved.dMin, saved.dMax);
    engine->getContextSize(d->savedContext[0], d->savedContext[1]);
    engine->getViewport(d->savedViewportOrigin, d->savedViewportSize);
  }
  // The sums of a super-sampled tile must fit in memory before anything of
  // the engine changes.
  std::unique_ptr<std::uint32_t[]> sums;
  if (d->mode != NO_SUPERSAMPLING) {
    sums.reset(new (std::nothrow) std::uint32_t[4 * d->pixels()]);
    if (!sums) {
      refuse("no memory for the super-sampling sums of one tile");
      return false;
    }
  }
  d->accumulation = std::move(sums);
  // Each call of shoot needs a newly drawn frame, whether or not the previous one was consumed;
  // finalizeTiledRendering turns this on again.
  engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
  const Wm4::Vector2<int> tile(int(d->tileWidth), int(d->tileHeight));
  engine->resizeContext(tile);
  engine->setViewport(Wm4::Vector2<int>(0, 0), tile);
  d->tilesRendered = 0;
  d->running = true;
  d->failed = false;
  return true;
}

// Draws one tile per call. It returns false both after the last tile and on an error, and
// hasFailed tells the two apart. A failed tile is not counted, so another call tries the same one
// again.
bool qzTiledRendering::renderNextTile() {
  d->failed = false;
  if (!d->engine || d->tilesRendered == getTotalNoTiles()) return false;
  if (!d->running) {
    d->failed = true;
    return false;
  }
  // The saved frustum widened to the frame's aspect, never cropped.
  Private::Frustum fitted = d->savedFrustum;
  const float r = fitted.rMax - fitted.rMin, u = fitted.uMax - fitted.uMin;
  const float w = float(d->fullWidth), h = float(d->fullHeight);
  // True when the frustum is wider than the frame, so its height grows; otherwise its width does,
  // around the same centre. For a 2 by 2 frustum and a 1024 x 768 frame, 1536 > 2048 fails and the
  // width becomes 1024 * 2 / 768 = 2.667.
  if (h * r > w * u) {
    const float up = h * r / w;
    fitted.uMin = (fitted.uMin + fitted.uMax - up) / 2.0f;
    fitted.uMax = fitted.uMin + up;
  } else {
    const float right = w * u / h;
    fitted.rMin = (fitted.rMin + fitted.rMax - right) / 2.0f;
    fitted.rMax = fitted.rMin + right;
  }
  // Spans follow from the tile's share of the frame, not from the tile count, so all tiles have
  // the same scale. The last column or row may reach past the frame: a width of 1000 takes four
  // tiles of 256, which cover 1024.
  const float spanR = float(d->tileWidth) * (fitted.rMax - fitted.rMin) / w;
  const float spanU = float(d->tileHeight) * (fitted.uMax - fitted.uMin) / h;
  std::uint32_t column = 0, row = 0;
  getTileCoords(d->tilesRendered, column, row);
  Private::Frustum tile = fitted;
  tile.rMin = fitted.rMin + float(column) * spanR;
  tile.rMax = tile.rMin + spanR;
  // Row 0 begins at uMin, so rows advance towards uMax.
  tile.uMin = fitted.uMin + float(row) * spanU;
  tile.uMax = tile.uMin + spanU;

  const Sampling& sampling = kSampling[d->mode];
  if (sampling.samples == 1) {
    if (!d->shoot(tile)) {
      d->failed = true;
      return false;
    }
  } else {
    // Clears what the previous tile, or one that failed halfway, left in the sums.
    std::fill(d->accumulation.get(), d->accumulation.get() + 4 * d->pixels(), 0u);
    const float pixelWidth = spanR / float(d->tileWidth), pixelHeight = spanU / float(d->tileHeight);
    const float n = float(sampling.samples);
    for (std::uint32_t i = 0; i < sampling.samples; ++i) {
      // Places the sample in the middle of its grid cell, measured from the pixel's centre. With n
      // = 4, dx takes -0.375, -0.125, 0.125 and 0.375 of a pixel; the first sample has permutation
      // 2 and so a dy of 0.125.
      const float dx = ((float(i) + 0.5f) / n - 0.5f) * pixelWidth;
      const float dy = ((float(sampling.permutation[i]) + 0.5f) / n - 0.5f) * pixelHeight;
      Private::Frustum jittered = tile;
      // Both bounds move by the same amount, which shifts the window without changing its size.
      jittered.rMin += dx;
      jittered.rMax += dx;
      jittered.uMin += dy;
      jittered.uMax += dy;
      if (!d->shoot(jittered)) {
        d->failed = true;
        return false;
      }
      d->accumulate();
    }
    d->resolve(sampling.alphaShift);
  }
  ++d->tilesRendered;
  return true;
}

// Ends a pass and puts the saved engine state back. Without a running pass it returns false, so a
// second call cannot restore old values over newer ones. The last tile stays available.
bool qzTiledRendering::finalizeTiledRendering() {
  qzEngineInterface* engine = d->engine;
  if (!engine || !d->running) return false;
  engine->resizeContext(Wm4::Vector2<int>(d->savedContext[0], d->savedContext[1]));
  engine->setViewport(d->savedViewportOrigin, d->savedViewportSize);
  const Private::Frustum& saved = d->savedFrustum;
  engine->setCameraFrustum(saved.rMin, saved.rMax, saved.uMin, saved.uMax, saved.dMin, saved.dMax, true);
  engine->updateEngine();
  engine->setComputeFrameOnlyIfPreviousWasConsumed(true);
  d->accumulation.reset();
  d->running = false;
  return true;
}

// Copies the source row by row to (x, y) and clips it at the far edges: at x = 768 in a
// destination 1000 wide, a tile of 256 gives 1000 - 768 = 232 columns. Images of different formats
// or without data are left alone silently.
void qzTiledRendering::InsertSubImg(qzImage* destination, const qzImage* source, int x, int y) {
  if (!destination || !source || destination->GetFormat() != source->GetFormat()) return;
  if (!destination->GetData() || !source->GetData()) return;
  // The 64-bit type keeps x plus the width, and the byte offsets of large images, from overflowing
  // an int.
  const std::int64_t bytesPerPixel = std::int64_t(destination->GetBytesPerPixel());
  const std::int64_t destinationWidth = destination->GetBound(0), destinationHeight = destination->GetBound(1);
  const std::int64_t sourceWidth = source->GetBound(0), sourceHeight = source->GetBound(1);
  const std::int64_t width = std::min(std::int64_t(x) + sourceWidth, destinationWidth) - x;
  const std::int64_t height = std::min(std::int64_t(y) + sourceHeight, destinationHeight) - y;
  // A negative position would write before the destination's first byte.
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || x < 0 || y < 0) return;
  const std::size_t rowBytes = std::size_t(width * bytesPerPixel);
  for (std::int64_t j = 0; j < height; ++j) {
    const unsigned char* from = source->GetData() + std::size_t(j * sourceWidth * bytesPerPixel);
    unsigned char* to = destination->GetData() + std::size_t((x + (y + j) * destinationWidth) * bytesPerPixel);
    // memcpy does not allow overlap, so source and destination must not share pixels.
    std::memcpy(to, from, rowBytes);
  }
}

} // namespace qz
