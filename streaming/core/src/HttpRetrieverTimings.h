#pragma once

// The waits of the HTTP retriever: the low-speed time of its long transfers
// (240 s) and the poll step of waitForRequestsFinished (20 ms). A seam the
// tests drive, so that a stalled transfer ends in seconds.

#include <cstdint>

namespace ofLoader::impl {

struct HttpRetrieverTimings {
  std::int32_t mLowSpeedTimeSec = 240;
  std::uint32_t mPollMs = 20;
};

HttpRetrieverTimings getHttpRetrieverTimings();
/// Set before retrievers are made.
void setHttpRetrieverTimings(const HttpRetrieverTimings& timings);

} // namespace ofLoader::impl
