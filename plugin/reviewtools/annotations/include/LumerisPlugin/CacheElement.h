#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>

namespace kv::client {

/// What the three annotation caches count per entry. A released entry has
/// a release time (seconds since the epoch) other than 0; an entry in use
/// has 0. State: 0 not requested, 1 requested, 2 received. Plain data of
/// the GUI thread.
class LUMERISPLUGIN_EXPORT CacheElement {
public:
  explicit CacheElement(std::int64_t now) : mReleaseTime(now) {}
  virtual ~CacheElement();
  CacheElement(const CacheElement&) = delete;
  CacheElement& operator=(const CacheElement&) = delete;

  enum : std::uint32_t { NotRequested = 0, Requested = 1, Received = 2 };

  /// One holder more: the entry is in use.
  void acquire() {
    ++mUseCount;
    mReleaseTime = 0;
  }
  /// One holder less; once none is left (or none was), released at `now`.
  void release(std::int64_t now) {
    if (mUseCount > 0) --mUseCount;
    if (mUseCount == 0) mReleaseTime = now;
  }

  std::int64_t mReleaseTime = 0;
  std::uint32_t mSize = 0;
  std::uint32_t mUseCount = 0;
  std::uint32_t mState = NotRequested;
};

} // namespace kv::client
