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

/// Calls call(item) for each item of list, in order, from a copy: an item
/// may install or uninstall items meanwhile, and one uninstalled before its
/// turn is skipped.
template <typename T, typename F> void notifyEach(const std::vector<T*>& list, F&& call) {
  const std::vector<T*> snapshot = list;
  for (T* item : snapshot)
    if (std::find(list.begin(), list.end(), item) != list.end()) call(item);
}

} // namespace qz::gizmo
