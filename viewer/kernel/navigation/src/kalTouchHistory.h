#pragma once

// The short histories that smooth touch gestures: entries older than 60 ms
// are dropped before a new one is added, and a gesture reads their mean.

#include <cstdint>
#include <deque>
#include <utility>

namespace kal::nav {

constexpr std::int64_t kTouchHistoryMs = 60;

template <typename T> void pruneHistory(std::deque<std::pair<std::int64_t, T>>& history, std::int64_t now) {
  while (!history.empty() && now - history.front().first > kTouchHistoryMs) history.pop_front();
}

/// The mean of the entries; T() when there is none.
template <typename T> T historyMean(const std::deque<std::pair<std::int64_t, T>>& history) {
  if (history.empty()) return T();
  T sum = T();
  for (const auto& entry : history) sum += entry.second;
  return sum / static_cast<double>(history.size());
}

} // namespace kal::nav
