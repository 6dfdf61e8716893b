#pragma once

// What the whole-buffer stages share: one job per thread, each on an equal
// slice of the buffer, and pools kept between frames.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sr::impl {

/// The range [first, end) of job `job` when `count` items are cut into
/// `noJobs` equal slices (the last ones may be shorter or empty).
inline void jobRange(std::size_t count, std::uint32_t job, std::uint32_t noJobs, std::size_t& first,
                     std::size_t& end) {
  const std::size_t perJob = (count + noJobs - 1) / noJobs;
  first = std::min(count, job * perJob);
  end = std::min(count, first + perJob);
}

/// The passes set the thread count before every batch: the parked workers
/// are kept unless the count changes.
template <class Pool>
void resizePool(Pool& pool, std::uint32_t& current, std::uint32_t wanted) {
  if (wanted == current) return;
  current = wanted;
  pool.setNoThreads(wanted);
}

} // namespace sr::impl
