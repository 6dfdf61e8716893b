#pragma once

#include <cstddef>
#include <vector>

/// The direct or index array of a layer element: items addressed by a
/// signed index. Reads outside the array give a default item and writes
/// outside it are refused, so indices taken from files are always safe to
/// use. A plain container owned by its element.
template <class T> class FbxLayerElementArrayTemplate {
public:
  int GetCount() const { return static_cast<int>(mItems.size()); }
  /// Grows with default items or shrinks; a negative count empties.
  void SetCount(int count) { mItems.resize(count > 0 ? static_cast<std::size_t>(count) : 0); }
  void Reserve(int count) {
    if (count > 0) mItems.reserve(static_cast<std::size_t>(count));
  }
  /// The item, or T{} when index is outside 0 .. GetCount() - 1.
  T GetAt(int index) const { return inRange(index) ? mItems[static_cast<std::size_t>(index)] : T{}; }
  bool SetAt(int index, const T& item) {
    if (!inRange(index)) return false;
    mItems[static_cast<std::size_t>(index)] = item;
    return true;
  }
  /// Appends; answers the item's index.
  int Add(const T& item) {
    mItems.push_back(item);
    return GetCount() - 1;
  }
  void Clear() { mItems.clear(); }
  /// Contiguous items, GetCount() of them (null when empty).
  T* GetArray() { return mItems.empty() ? nullptr : mItems.data(); }
  const T* GetArray() const { return mItems.empty() ? nullptr : mItems.data(); }

private:
  bool inRange(int index) const { return index >= 0 && static_cast<std::size_t>(index) < mItems.size(); }

  std::vector<T> mItems;
};
