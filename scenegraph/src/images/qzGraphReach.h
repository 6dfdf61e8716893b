#pragma once

#include <unordered_set>
#include <vector>

namespace qz {

/// Whether `target` is `from` or reachable from it through `children`
/// (called as children(node, out) to append a node's children), each node
/// visited once. Links of damaged records use it to refuse references that
/// would close a cycle of counted references.
template <class T, class Children> bool reaches(const T* from, const T* target, Children children) {
  std::vector<const T*> pending{from};
  std::unordered_set<const T*> seen;
  while (!pending.empty()) {
    const T* node = pending.back();
    pending.pop_back();
    if (node == target) return true;
    if (seen.insert(node).second) children(node, pending);
  }
  return false;
}

} // namespace qz
