/*
 * Resets a draw buffer for a new frame by splitting its channels, colours and depth pyramids among
 * the pool's threads. clear gathers the pointers and sizes into one batch on its stack, and each
 * job clears its own slice of every array. The batch can live there because the pool's start
 * returns only after the last job.
 */
#include <qzSoftwareRenderer/srDrawBufferClearing.h>

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srThreadPool.h>

#include "srBufferSlices.h"

#include <emmintrin.h>

#include <cstring>

namespace sr {

namespace {

struct tClearingBatch {
  /// The channels to zero (null: not cleared), `words` words each.
  std::uint32_t* channels[5];
  std::size_t words;
  /// The colour array, filled in groups of four words.
  std::uint32_t* color;
  std::size_t colorGroups;
  std::uint32_t colorWord;
  srTileHierarchy* hierarchies;
  std::uint32_t noHierarchies;
  std::uint32_t noJobs;
};

struct tClearingFunctor {
  void operator()(std::uint32_t job, std::uint32_t, void* data) const {
    const auto& b = *static_cast<const tClearingBatch*>(data);
    std::size_t first, end;
    // Ten words in four jobs give 0-3, 3-6, 6-9 and 9-10, each end excluded.
    impl::jobRange(b.words, job, b.noJobs, first, end);
    for (std::uint32_t* channel : b.channels)
      if (channel && first < end) std::memset(channel + first, 0, (end - first) * 4);
    // Colours are cut in groups of four words, not in words, so that each aligned store starts on
    // a 16-byte boundary and no group is shared by two jobs.
    impl::jobRange(b.colorGroups, job, b.noJobs, first, end);
    const __m128i word = _mm_set1_epi32(int(b.colorWord));
    auto* groups = reinterpret_cast<__m128i*>(b.color);
    for (std::size_t g = first; g < end; ++g) _mm_store_si128(groups + g, word);
    impl::jobRange(b.noHierarchies, job, b.noJobs, first, end);
    for (std::size_t i = first; i < end; ++i) b.hierarchies[i].clear();
  }
};

} // namespace

struct srDrawBufferClearing::tPrivate {
  srThreadPool<tClearingFunctor> pool{tClearingFunctor(), 1};
  // Has to equal the count the pool was built with: resizePool compares against it and leaves the
  // pool alone when they match.
  std::uint32_t noThreads = 1;
};

srDrawBufferClearing::srDrawBufferClearing() : d(new tPrivate) {}

srDrawBufferClearing::~srDrawBufferClearing() { delete d; }

void srDrawBufferClearing::setNoThreads(std::uint32_t noThreads) {
  impl::resizePool(d->pool, d->noThreads, noThreads);
}

void srDrawBufferClearing::clear(srDrawBuffer& buffer, std::int32_t channels, const Wm4::ColorRGBA& color) {
  // The flags select only among these channels; colours and pyramids are cleared whatever the
  // flags say.
  auto named = [&](std::int32_t flag, auto* channel) {
    return (channels & flag) ? reinterpret_cast<std::uint32_t*>(channel) : nullptr;
  };
  srColorBuffer& colors = buffer.editColorBuffer();
  unsigned char* colorData = colors.editData();
  tClearingBatch batch{{named(srScreenBuffer::DEPTH, buffer.editDepthChannel()),
                        named(srScreenBuffer::IDENTIFIER, buffer.editIdentifierChannel()),
                        named(srScreenBuffer::SURFACE_COLOR, buffer.editSurfaceColorChannel()),
                        named(srScreenBuffer::NORMAL, buffer.editNormalChannel()),
                        named(srScreenBuffer::FACE_NORMAL, buffer.editFaceNormalChannel())},
                       std::size_t(buffer.getWidth()) * buffer.getHeight(),
                       reinterpret_cast<std::uint32_t*>(colorData),
                       colorData ? (std::size_t(colors.getBufferWidth()) * colors.getBufferHeight() + 3) / 4 : 0,
                       srColorBuffer::PackColor(color),
                       buffer.editTileHierarchies(),
                       buffer.getNoTileHierarchies(),
                       std::max(d->noThreads, 1u)};
  // A pool without threads returns from start without running a job, so the single slice runs
  // here. The job count in the batch is then 1, which also keeps jobRange from dividing by zero.
  if (d->noThreads == 0) {
    tClearingFunctor()(0, 0, &batch);
    return;
  }
  d->pool.setJobsData(d->noThreads, &batch);
  d->pool.start();
}

} // namespace sr
