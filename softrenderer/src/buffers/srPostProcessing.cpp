// The three whole-buffer stages that follow the tiled drawing: ghost
// blending, the Morton-to-row-major conversion and frame accumulation.

#include <qzSoftwareRenderer/srBufferMortonToRowMajor.h>
#include <qzSoftwareRenderer/srDepthDrivenBlending.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srFramesAccumulation.h>
#include <qzSoftwareRenderer/srThreadPool.h>

#include "srAlignedMemory.h"
#include "srBufferSlices.h"
#include "srMorton.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace sr {

namespace {

using impl::jobRange;
using impl::resizePool;

// --- Morton to row-major -------------------------------------------------

constexpr std::uint32_t kMaxConversionThreads = 8;
// Room for the largest tile, 256 x 256 pixels: 256 KiB per thread, 2 MiB for all eight.
constexpr std::size_t kScratchWordsPerThread = 256 * 256;

// Source tiles lie one after another, each in Morton order; the destination is plain rows. The
// origin is where the source's first pixel lands in the frame, counted from the row that ends up
// last in memory.
struct tMortonUnwrapBatch {
  const std::uint32_t* source;
  std::uint32_t* destination;
  std::uint32_t* scratch;
  std::uint32_t tileSize;
  std::uint32_t noTilesX;
  std::uint32_t noTilesY;
  std::uint32_t destinationWidth;
  std::uint32_t destinationHeight;
  std::uint32_t originX;
  std::uint32_t originY;
};

// One job is one tile. It is first unwrapped into the thread's scratch square, then its visible
// part is copied out row by row. Different tiles cover different destination pixels, so the jobs
// need no lock.
struct tMortonUnwrapFunctor {
  void operator()(std::uint32_t job, std::uint32_t thread, void* data) const {
    const auto& b = *static_cast<const tMortonUnwrapBatch*>(data);
    const std::uint32_t t = b.tileSize;
    // 64-bit sums: an origin that stands for a negative one (a large value)
    // must skip the tile, not wrap back into the frame.
    const std::uint64_t row0 = std::uint64_t(t) * (job / b.noTilesX) + b.originY;
    // An origin of -32 arrives as 4294967264. Added to 64 in 32 bits it would wrap to 32; in 64
    // bits it stays far beyond the frame width.
    const std::uint64_t column0 = std::uint64_t(t) * (job % b.noTilesX) + b.originX;
    // Past this test both differences to the frame size are positive, which the unsigned
    // subtractions below rely on.
    if (row0 >= b.destinationHeight || column0 >= b.destinationWidth) return;

    const std::size_t tileWords = std::size_t(t) * t;
    const auto* in = reinterpret_cast<const __m128i*>(b.source + job * tileWords);
    // Indexed by thread, not by job: a thread finishes one tile before it takes the next, so it
    // can reuse the same square.
    std::uint32_t* scratch = b.scratch + thread * tileWords;
    // Eight Morton words are two quads side by side: rows y and y + 1,
    // columns x .. x + 3, with x a multiple of 4.
    for (std::size_t k = 0; k < tileWords; k += 8, in += 2) {
      // For k = 8 the decoded position is x = 0, y = 2, so this step fills columns 0 to 3 of rows
      // 2 and 3; k = 16 moves on to x = 4, y = 0.
      std::uint32_t x, y;
      impl::mortonDecode(std::uint32_t(k), x, y);
      const __m128i left = _mm_load_si128(in), right = _mm_load_si128(in + 1);
      std::uint32_t* row = scratch + std::size_t(y) * t + x;
      // Each load holds a 2 x 2 quad, upper pair in the low half and lower pair in the high half.
      // Joining the low halves gives four pixels of row y, joining the high halves those of row y
      // + 1.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_unpacklo_epi64(left, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + t), _mm_unpackhi_epi64(left, right));
    }

    // Tiles at the frame's edge are cut: with a height of 100 and 64-pixel tiles, the second tile
    // row starts at 64 and copies 36 rows.
    const std::uint32_t rows = std::uint32_t(std::min<std::uint64_t>(b.destinationHeight - row0, t));
    const std::uint32_t columns = std::uint32_t(std::min<std::uint64_t>(b.destinationWidth - column0, t));
    for (std::uint32_t i = 0; i < rows; ++i) {
      // Rows are written in reverse vertical order. In that same example source row 64 goes to
      // destination row 35 and source row 99 to row 0.
      const std::size_t destinationRow = b.destinationHeight - 1 - row0 - i;
      std::memcpy(b.destination + destinationRow * b.destinationWidth + column0, scratch + std::size_t(i) * t,
                  columns * 4u);
    }
  }
};

// --- Ghost blending --------------------------------------------------------

struct tBlendingBatch {
  const float* ghostDepth;
  const std::uint32_t* ghostColor;
  const float* mainDepth;
  std::uint32_t* mainColor;
  // Taken from the ghost buffer but used to index all four arrays, so both buffers must share the
  // same dimensions and tile size.
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t noJobs;
};

// Where the ghost depth is greater than the main depth, the main colour becomes the average of
// both colours; equal depths leave it alone. Pixels are paired by array index, so the Morton order
// needs no decoding here.
struct tBlendingFunctor {
  void operator()(std::uint32_t job, std::uint32_t, void* data) const {
    const auto& b = *static_cast<const tBlendingBatch*>(data);
    std::size_t first, end;
    jobRange((std::size_t(b.width) * b.height + 3) / 4, job, b.noJobs, first, end);
    // Clearing the lowest bit of each byte keeps the later shift from pushing it into the byte
    // below. For 200 and 101 the average is (200 & 101) + ((200 ^ 101) & 0xFE) / 2 = 64 + 86 =
    // 150.
    const __m128i lowBitsOff = _mm_set1_epi32(int(0xFEFEFEFE));
    for (std::size_t g = first; g < end; ++g) {
      const __m128 nearer = _mm_cmplt_ps(_mm_load_ps(b.mainDepth + 4 * g), _mm_load_ps(b.ghostDepth + 4 * g));
      // Groups without a ghost pixel in front are left without reading or writing any colour.
      if (_mm_movemask_ps(nearer) == 0) continue;
      const __m128i mask = _mm_castps_si128(nearer);
      auto* mainWords = reinterpret_cast<__m128i*>(b.mainColor + 4 * g);
      const __m128i m = _mm_load_si128(mainWords);
      const __m128i gh = _mm_load_si128(reinterpret_cast<const __m128i*>(b.ghostColor + 4 * g));
      // floor((g + m) / 2) per byte without widening.
      const __m128i average = _mm_add_epi32(
          _mm_and_si128(gh, m), _mm_srli_epi32(_mm_and_si128(_mm_xor_si128(gh, m), lowBitsOff), 1));
      // The comparison gives all ones or all zeros per pixel, so the mask picks whole colour
      // words. Only colour is stored; the main depth stays as drawn.
      _mm_store_si128(mainWords, _mm_or_si128(_mm_and_si128(mask, average), _mm_andnot_si128(mask, m)));
    }
  }
};

// --- Frame accumulation ----------------------------------------------------

struct tAccumulatorBatch {
  const std::uint32_t* current;
  std::uint32_t* accumulation;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t frameNumber;
  std::uint32_t noJobs;
};

// Keeps a running mean per byte: the accumulated value stands for n earlier frames and the current
// one is added with weight 1, so a = (n a + s) / (n + 1), rounded by the added half.
struct tAccumulatorFunctor {
  void operator()(std::uint32_t job, std::uint32_t, void* data) const {
    const auto& b = *static_cast<const tAccumulatorBatch*>(data);
    std::size_t first, end;
    jobRange((std::size_t(b.width) * b.height + 3) / 4, job, b.noJobs, first, end);
    const std::uint32_t n = b.frameNumber;
    // The first frame replaces whatever the accumulation held. It also cannot take the path below,
    // because its reciprocal, 65536, does not fit in a 16-bit lane.
    if (n == 0) {
      if (first < end) std::memcpy(b.accumulation + 4 * first, b.current + 4 * first, (end - first) * 16);
      return;
    }
    const __m128i weight = _mm_set1_epi16(short(n));
    const __m128i half = _mm_set1_epi16(short((n + 1) / 2));
    // Replaces a division by n + 1. For n = 3, a = 100 and s = 120, t is 300 + 120 + 2 = 422, and
    // 422 * 16384 >> 16 gives 105. The 16-bit sum has room for frame numbers up to 255, where t is
    // at most 65408.
    const __m128i reciprocal = _mm_set1_epi16(short(65536u / (n + 1)));
    const __m128i zero = _mm_setzero_si128();
    // t = n a + s + (n + 1) / 2 in 16-bit lanes, then a = t r >> 16.
    const auto mean = [&](__m128i a, __m128i s) {
      const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, weight), s), half);
      return _mm_mulhi_epu16(t, reciprocal);
    };
    for (std::size_t g = first; g < end; ++g) {
      auto* accumulated = reinterpret_cast<__m128i*>(b.accumulation + 4 * g);
      const __m128i a = _mm_load_si128(accumulated);
      const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(b.current + 4 * g));
      // Bytes are widened to 16 bits for the products. The pack below joins the two halves in the
      // order they were split, so each byte returns to its place.
      const __m128i low = mean(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(s, zero));
      const __m128i high = mean(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
      _mm_store_si128(accumulated, _mm_packus_epi16(low, high));
    }
  }
};

} // namespace

// ---------------------------------------------------------------------------

struct srBufferMortonToRowMajor::tPrivate {
  // Allocated once for the highest thread count, so changing the number of threads or the tile
  // size never reallocates it. If the allocation fails it is null and conversions do nothing.
  std::uint32_t* scratch = impl::alignedAlloc<std::uint32_t>(kMaxConversionThreads * kScratchWordsPerThread * 4);
  srThreadPool<tMortonUnwrapFunctor> pool{tMortonUnwrapFunctor(), 1};
  std::uint32_t noThreads = 1;
  const srDrawBuffer* source = nullptr;
  srColorBuffer* destination = nullptr;
  std::uint32_t originX = 0;
  std::uint32_t originY = 0;

  // This body runs before the pool member ends its workers. They are parked by then and no longer
  // use the scratch, since start waits for the last job.
  ~tPrivate() { impl::alignedFree(scratch); }
};

srBufferMortonToRowMajor::srBufferMortonToRowMajor() : d(new tPrivate) {}

srBufferMortonToRowMajor::~srBufferMortonToRowMajor() { delete d; }

void srBufferMortonToRowMajor::setNoThreads(std::uint32_t noThreads) {
  // The upper limit keeps every thread index inside the scratch array; the lower one is needed
  // because a pool with no threads converts nothing.
  resizePool(d->pool, d->noThreads, std::clamp(noThreads, 1u, kMaxConversionThreads));
}

std::uint32_t srBufferMortonToRowMajor::getNoThreads() const { return d->noThreads; }

// Only the pointers are kept, so both buffers must outlive the conversions that use them.
void srBufferMortonToRowMajor::setBuffers(const srDrawBuffer* source, srColorBuffer* destination,
                                          std::uint32_t originX, std::uint32_t originY) {
  d->source = source;
  d->destination = destination;
  d->originX = originX;
  d->originY = originY;
}

void srBufferMortonToRowMajor::convertBufferOrdering() {
  if (!d->source || !d->destination || !d->scratch) return;
  const srColorBuffer& colors = d->source->getColorBuffer();
  if (!colors.getData() || !d->destination->getData()) return;
  tMortonUnwrapBatch batch{reinterpret_cast<const std::uint32_t*>(colors.getData()),
                           reinterpret_cast<std::uint32_t*>(d->destination->editData()),
                           d->scratch,
                           d->source->getTilePixelSize(),
                           d->source->getNoTilesX(),
                           d->source->getNoTilesY(),
                           d->destination->getBufferWidth(),
                           d->destination->getBufferHeight(),
                           d->originX,
                           d->originY};
  // Jobs are tiles here rather than one slice per thread, so threads that draw skipped or cut
  // tiles simply take more of them.
  d->pool.setJobsData(batch.noTilesX * batch.noTilesY, &batch);
  d->pool.start();
}

// ---------------------------------------------------------------------------

struct srDepthDrivenBlending::tPrivate {
  srThreadPool<tBlendingFunctor> pool{tBlendingFunctor(), 1};
  std::uint32_t noThreads = 1;
  const srDrawBuffer* ghost = nullptr;
  srDrawBuffer* main = nullptr;
};

srDepthDrivenBlending::srDepthDrivenBlending() : d(new tPrivate) {}

srDepthDrivenBlending::~srDepthDrivenBlending() { delete d; }

void srDepthDrivenBlending::setNoThreads(std::uint32_t noThreads) { resizePool(d->pool, d->noThreads, noThreads); }

void srDepthDrivenBlending::setBuffers(const srDrawBuffer* ghost, srDrawBuffer* main) {
  d->ghost = ghost;
  d->main = main;
}

// Works in place on the main colours. As the depths do not change, a second call for the same
// frame would mix the ghost in again.
void srDepthDrivenBlending::blendBuffers() {
  // With no thread there is no job to cut the groups into.
  if (!d->ghost || !d->main || d->noThreads == 0) return;
  const srDrawBuffer& ghost = *d->ghost;
  srDrawBuffer& main = *d->main;
  if (!ghost.getDepthChannel() || !ghost.getColorBuffer().getData() || !main.getDepthChannel() ||
      !main.getColorBuffer().getData())
    return;
  tBlendingBatch batch{ghost.getDepthChannel(),
                       reinterpret_cast<const std::uint32_t*>(ghost.getColorBuffer().getData()),
                       main.getDepthChannel(),
                       reinterpret_cast<std::uint32_t*>(main.editColorBuffer().editData()),
                       ghost.getWidth(),
                       ghost.getHeight(),
                       d->noThreads};
  // One job per thread, matching the job count in the batch that the slices are computed from.
  d->pool.setJobsData(d->noThreads, &batch);
  d->pool.start();
}

// ---------------------------------------------------------------------------

struct srFramesAccumulation::tPrivate {
  srThreadPool<tAccumulatorFunctor> pool{tAccumulatorFunctor(), 1};
  std::uint32_t noThreads = 1;
  const srColorBuffer* current = nullptr;
  srColorBuffer* accumulation = nullptr;
};

srFramesAccumulation::srFramesAccumulation() : d(new tPrivate) {}

srFramesAccumulation::~srFramesAccumulation() { delete d; }

void srFramesAccumulation::setNoThreads(std::uint32_t noThreads) { resizePool(d->pool, d->noThreads, noThreads); }

void srFramesAccumulation::setBuffers(const srColorBuffer* currentFrame, srColorBuffer* accumulation) {
  d->current = currentFrame;
  d->accumulation = accumulation;
}

// The frame number is the count of frames already in the mean: 0 starts a new one, and 1, 2 and so
// on must follow without gaps for equal weights. The size comes from the current frame, so the
// accumulation buffer must be at least as large.
void srFramesAccumulation::addCurrentFrame(std::uint32_t frameNumber) {
  if (!d->current || !d->accumulation || !d->current->getData() || !d->accumulation->getData()) return;
  const std::uint32_t width = d->current->getBufferWidth(), height = d->current->getBufferHeight();
  tAccumulatorBatch batch{reinterpret_cast<const std::uint32_t*>(d->current->getData()),
                          reinterpret_cast<std::uint32_t*>(d->accumulation->editData()),
                          width,
                          height,
                          frameNumber,
                          std::max(d->noThreads, 1u)};
  if (d->noThreads == 0) {
    // No thread to share the frame among: the first frame is copied all the
    // same, here.
    if (frameNumber == 0) tAccumulatorFunctor()(0, 0, &batch);
    return;
  }
  d->pool.setJobsData(d->noThreads, &batch);
  d->pool.start();
}

} // namespace sr
