#pragma once

#include <algorithm>
#include <vector>

namespace qz::gizmo {

/// Appends item unless present; false when it was there already.
template <typename T> bool addUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

/// Removes item; false when it was absent.
template <typename T> bool removeFrom(std::vector<T*>& list, T* item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

} // namespace qz::gizmo
