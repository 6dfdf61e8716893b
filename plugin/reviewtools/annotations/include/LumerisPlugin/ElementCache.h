#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv::client {

/// Entries of one kind by key, owned, and in a list that trimming orders.
template <typename Key, typename Entry> class ElementCache {
public:
  /// The entry of `key`, created (released at `now`, empty) when missing.
  Entry& findOrInsert(const Key& key, std::int64_t now) {
    auto found = mEntries.find(key);
    if (found != mEntries.end()) return *found->second;
    auto entry = std::make_unique<Entry>(now);
    Entry& result = *entry;
    mEntries.emplace(key, std::move(entry));
    mList.push_back({key, &result});
    return result;
  }
  Entry* find(const Key& key) const {
    auto found = mEntries.find(key);
    return found == mEntries.end() ? nullptr : found->second.get();
  }

  struct Item {
    Key key;
    Entry* entry;
  };
  const std::vector<Item>& list() const { return mList; }
  std::size_t size() const { return mList.size(); }

  /// Entries in use first, then the released ones, latest first. From the
  /// first entry at which the sum of the sizes (64 bits) exceeds `sizeLimit`
  /// and more than `keepCount` released entries have been seen, every entry
  /// is destroyed; without size limit the keep count alone decides. Entries
  /// in use always stay.
  void trim(std::uint64_t keepCount, std::optional<std::uint64_t> sizeLimit) {
    std::stable_sort(mList.begin(), mList.end(), [](const Item& a, const Item& b) {
      const std::int64_t first = a.entry->mReleaseTime;
      const std::int64_t second = b.entry->mReleaseTime;
      if ((first == 0) != (second == 0)) return first == 0;
      return first > second;
    });
    std::uint64_t sum = 0;
    std::uint64_t released = 0;
    std::size_t cut = mList.size();
    for (std::size_t index = 0; index < mList.size(); ++index) {
      sum += mList[index].entry->mSize;
      if (mList[index].entry->mReleaseTime != 0) ++released;
      if ((!sizeLimit || sum > *sizeLimit) && released > keepCount) {
        cut = index;
        break;
      }
    }
    for (std::size_t index = cut; index < mList.size(); ++index) mEntries.erase(mList[index].key);
    mList.resize(cut);
  }

private:
  std::map<Key, std::unique_ptr<Entry>> mEntries;
  std::vector<Item> mList;
};

} // namespace kv::client
