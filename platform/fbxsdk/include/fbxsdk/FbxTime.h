#pragma once

#include <cstdint>

/// A point in time, counted in the SDK's time units. The stand-in has no
/// animation: every evaluation gives the value at rest whatever the time.
class FbxTime {
public:
  constexpr FbxTime(std::int64_t time = 0) : mTime(time) {}
  constexpr std::int64_t Get() const { return mTime; }

private:
  std::int64_t mTime;
};
