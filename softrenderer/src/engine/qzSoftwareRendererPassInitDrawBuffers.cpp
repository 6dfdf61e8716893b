/*
 * Prepares the buffers for a frame: sizes them, picks the sub-pixel offset and clears them. It
 * must run before anything is rasterized. A size change restarts accumulation at frame 0, and the
 * offset then follows from the frame index.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassInitDrawBuffers.h>

#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srDrawBufferClearing.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <algorithm>

namespace qz {

qzSoftwareRendererPassInitDrawBuffers::qzSoftwareRendererPassInitDrawBuffers(const std::string& name)
    : qzSoftwareRendererPass(name), clearing(std::make_unique<sr::srDrawBufferClearing>()) {}
qzSoftwareRendererPassInitDrawBuffers::~qzSoftwareRendererPassInitDrawBuffers() = default;

namespace {

float bitsToFloat(std::uint32_t bits) {
  float value;
  static_assert(sizeof value == sizeof bits);
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
bool isPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

} // namespace

Wm4::Vector2<float> qzSoftwareRendererPassInitDrawBuffers::computeSubPixelOffset(std::uint32_t n,
                                                                                 std::uint32_t m) {
  // Frame 0 and indices past the end sample the pixel centre. Below this line m is at least 2, so
  // m - 1 is never 0, which the bit counts rely on.
  if (n >= m || n == 0) return {0.5f, 0.5f};
  std::uint32_t k = n - 1;
  if (m == 25) {
    // A rotated and scaled lattice: a rotation by atan(1/2) times sqrt(3)/5.
    static const float table[20][2] = {{1, 0},     {-1, 0},       {0, 1},     {0, -1},      {1, -0.5f},
                                       {-1, 0.5f}, {0.5f, 1},     {-0.5f, -1}, {0.5f, 0.5f}, {-0.5f, -0.5f},
                                       {1.5f, 0.5f}, {-1.5f, -0.5f}, {-0.5f, 1.5f}, {0.5f, -1.5f}, {1, 0.5f},
                                       {-1, -0.5f}, {0.5f, -1},   {-0.5f, 1},  {0.5f, -0.5f}, {-0.5f, 0.5f}};
    const float a = bitsToFloat(0x3E9EA32Du), b = bitsToFloat(0xBE1EA32Du), c = bitsToFloat(0x3E1EA32Du);
    // Frames 1 to 20 take one entry each, and 21 to 24 repeat the first four. Frame 1 uses (1, 0)
    // and lands at about (0.81, 0.65).
    const float tx = table[k % 20][0], ty = table[k % 20][1];
    float xy[2] = {tx * a + ty * b + 0.5f, tx * c + ty * a + 0.5f};
    for (float& v : xy) {
      if (v < 0.0f) v += 1.0f;
      if (v >= 1.0f) v -= 1.0f;
    }
    return {xy[0], xy[1]};
  }
  // A two-dimensional base-4 radical inverse over an s x s grid.
  // 64 bits: above 2^31 frames the rounded-up power of two needs a 33rd bit.
  std::uint64_t p = m - 1;
  if (!isPowerOfTwo(p)) p = std::uint64_t(1) << (64 - __builtin_clzll(p));
  const bool powerOfFour = (__builtin_ctzll(p) & 1) == 0;
  // The grid is square, so the count must be a power of four: p = 8 becomes q = 16 and s = 4.
  const std::uint64_t q = powerOfFour ? p : 2 * p;
  const std::uint64_t s = std::uint64_t(1) << (__builtin_ctzll(q) / 2);
  static const float dx[4] = {0, 1, 1, 0}, dy[4] = {0, 1, 0, 1};
  // Starts in the middle of a grid cell. For m = 17, s is 4 and the start is 0.125.
  float x = 0.5f / float(s), y = 0.5f / float(s), w = 0.5f;
  while (k != 0) {
    // Each base-4 digit of k, lowest first, chooses a quadrant half the size of the one before, so
    // successive frames land far apart.
    const std::uint32_t d = k % 4;
    k /= 4;
    x += w * dx[d];
    y += w * dy[d];
    w /= 2.0f;
  }
  // Shifts by half a pixel and wraps into the range from 0 to 1. With m = 17, frame 1 gives
  // (0.625, 0.625) and frame 2 gives (0.125, 0.125).
  x += 0.5f;
  y += 0.5f;
  if (x >= 1.0f) x -= 1.0f;
  if (y >= 1.0f) y -= 1.0f;
  return {x, y};
}

void qzSoftwareRendererPassInitDrawBuffers::run() {
  qzEngineInterface* engine = context->getEngine();
  int viewWidth = 0, viewHeight = 0, width = 0, height = 0;
  engine->getViewport(viewWidth, viewHeight);
  engine->getContextSize(width, height);
  // Negative sizes become 0 before the cast, which would turn them into huge values.
  const auto wv = std::uint32_t(std::max(viewWidth, 0)), hv = std::uint32_t(std::max(viewHeight, 0));
  const auto wc = std::uint32_t(std::max(width, 0)), hc = std::uint32_t(std::max(height, 0));
  context->drawBuffer->setScreenSize(wv, hv);
  context->currentFrame->resize(wc, hc);
  if (context->useAccumulation) {
    sr::srColorBuffer* accumulated = context->accumulatedFrame;
    // The index must be reset before the offset is computed, so that the restarted average begins
    // at the pixel centre.
    if (accumulated->getBufferWidth() != wc || accumulated->getBufferHeight() != hc) {
      context->frameIndex = 0;
      accumulated->resize(wc, hc);
    }
    context->subPixelOffset = computeSubPixelOffset(context->frameIndex, context->noFramesToAccumulate);
  }
  clearing->setNoThreads(context->noThreads);
  const Wm4::ColorRGBA& bg = context->backgroundColor;
  // The main buffer takes a premultiplied background: (1, 0.5, 0, 0.5) is passed as (0.5, 0.25, 0,
  // 0.5).
  clearing->clear(*context->drawBuffer, sr::srScreenBuffer::DEPTH | sr::srScreenBuffer::IDENTIFIER,
                  Wm4::ColorRGBA(bg.R() * bg.A(), bg.G() * bg.A(), bg.B() * bg.A(), bg.A()));
  if (sr::srDrawBuffer* ghost = context->ghostDrawBuffer) {
    // The ghost pass swaps its tiles with the main buffer's: both must have
    // the same tiles, whatever changed the main buffer's size.
    if (ghost->getTilePixelSize() != context->drawBuffer->getTilePixelSize())
      ghost->setTilePixelSize(context->drawBuffer->getTilePixelSize());
    ghost->setScreenSize(wv, hv);
    clearing->clear(*ghost, sr::srScreenBuffer::DEPTH, bg);
  }
}

} // namespace qz
