#pragma once

// A list of closed intervals kept sorted and disjoint, shared by the
// explosion diagram's passes.

#include <algorithm>
#include <iterator>
#include <list>

namespace qz::assembly {

template <typename T> struct tInterval {
  T mLow;
  T mHigh;
};

/// Inserts [low, high]: before the first entry that lies wholly above it;
/// every entry it reaches (its low end at most the entry's high end) is
/// merged into it and removed; appended when it reaches the end.
template <typename T>
void insertSortedDisjoint(std::list<tInterval<T>>& list, tInterval<T> interval) {
  for (auto it = list.begin(); it != list.end();) {
    if (interval.mHigh < it->mLow) {
      list.insert(it, interval);
      return;
    }
    if (interval.mLow <= it->mHigh) {
      interval.mLow = std::min(interval.mLow, it->mLow);
      interval.mHigh = std::max(interval.mHigh, it->mHigh);
      it = list.erase(it);
      continue;
    }
    ++it;
  }
  list.push_back(interval);
}

} // namespace qz::assembly
