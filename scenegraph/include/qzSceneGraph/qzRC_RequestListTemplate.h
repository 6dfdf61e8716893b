#pragma once

#include <qzSceneGraph/qzRequestInterface.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace qz {

/// A request list guarded by its own mutex, with an index from request id to
/// the positions of that id's requests so that merging a new request costs a
/// map look-up rather than a scan. The list holds pointers it does not own.
///
/// Every operation but lock, unlock and tryLock expects the caller to hold the
/// lock. Positions stay valid until their request is removed (sorting moves
/// nodes, not requests).
template <class ListType, class MutexType> class qzRC_RequestListTemplate {
public:
  using iterator = typename ListType::iterator;

  void lock() { mMutex.lock(); }
  void unlock() { mMutex.unlock(); }
  /// For mutex types with a timed attempt (qzMutex2).
  bool tryLock(std::uint32_t milliseconds) { return mMutex.tryLock(milliseconds); }

  iterator pushFront(qzRequestInterface* request) { return addToIndex(mList.insert(mList.begin(), request)); }
  iterator pushBack(qzRequestInterface* request) { return addToIndex(mList.insert(mList.end(), request)); }
  /// After the last request that is not lower than it (binary search on an
  /// already sorted list).
  iterator insertSorted(qzRequestInterface* request) {
    const iterator at = std::upper_bound(mList.begin(), mList.end(), request,
                                         [](const qzRequestInterface* a, const qzRequestInterface* b) {
                                           return a->isHigherPriorityThan(*b);
                                         });
    return addToIndex(mList.insert(at, request));
  }
  /// Moves the node at `position` of `from` to the back of this list, so
  /// that no list node is made or freed; returns its position here.
  iterator spliceBack(ListType& from, iterator position) {
    mList.splice(mList.end(), from, position);
    return addToIndex(std::prev(mList.end()));
  }
  /// Stable: equal requests keep their order. The sorted front of the list
  /// (what it held before requests were appended, when nothing changed
  /// their priorities) is not sorted again: the rest is sorted and merged
  /// into it, the front first among equals, as one stable sort would.
  void sort() {
    const auto before = [](const qzRequestInterface* a, const qzRequestInterface* b) {
      return a->isHigherPriorityThan(*b);
    };
    const iterator unsorted = std::is_sorted_until(mList.begin(), mList.end(), before);
    if (unsorted == mList.end()) return;
    ListType rest;
    rest.splice(rest.end(), mList, unsorted, mList.end());
    rest.sort(before);
    mList.merge(rest, before);
  }

  /// Removes from the list and the index; returns the next position.
  iterator erase(iterator position) {
    const auto entry = mIndex.find((*position)->getID());
    if (entry != mIndex.end()) {
      std::vector<iterator>& positions = entry->second;
      positions.erase(std::find(positions.begin(), positions.end(), position));
      if (positions.empty()) mIndex.erase(entry);
    }
    return mList.erase(position);
  }
  /// Removes one request by pointer; false when it is not in the list.
  bool remove(const qzRequestInterface* request) {
    iterator position;
    if (!find(request, position)) return false;
    erase(position);
    return true;
  }
  bool find(const qzRequestInterface* request, iterator& position) {
    const auto entry = mIndex.find(request->getID());
    if (entry == mIndex.end()) return false;
    for (const iterator& candidate : entry->second)
      if (*candidate == request) {
        position = candidate;
        return true;
      }
    return false;
  }
  /// Positions of the requests with this id, oldest first; null when none.
  const std::vector<iterator>* findById(std::uint64_t id) const {
    const auto entry = mIndex.find(id);
    return entry == mIndex.end() ? nullptr : &entry->second;
  }
  /// Moves the request at `position` to the back of `target` (both locked)
  /// and returns the next position of this list. The list node moves, and
  /// so does the index entry of an id that has no other request in either
  /// list: nothing is allocated or freed then.
  template <class OtherMutex> iterator transferBack(iterator position, qzRC_RequestListTemplate<ListType, OtherMutex>& target) {
    const iterator next = std::next(position);
    const std::uint64_t id = (*position)->getID();
    target.mList.splice(target.mList.end(), mList, position);
    const auto entry = mIndex.find(id);
    if (entry != mIndex.end() && entry->second.size() == 1 && entry->second.front() == position) {
      auto moved = target.mIndex.insert(mIndex.extract(entry));
      if (!moved.inserted) moved.position->second.push_back(position);
      return next;
    }
    if (entry != mIndex.end()) {
      std::vector<iterator>& positions = entry->second;
      positions.erase(std::find(positions.begin(), positions.end(), position));
      if (positions.empty()) mIndex.erase(entry);
    }
    target.addToIndex(position);
    return next;
  }
  /// Moves every request, in order, to the back of `target`.
  void moveAllTo(ListType& target) {
    mIndex.clear();
    target.splice(target.end(), mList);
  }
  void clear() {
    mIndex.clear();
    mList.clear();
  }

  std::size_t count() const { return mList.size(); }
  bool empty() const { return mList.empty(); }
  iterator begin() { return mList.begin(); }
  iterator end() { return mList.end(); }
  const ListType& getList() const { return mList; }

private:
  template <class, class> friend class qzRC_RequestListTemplate;

  iterator addToIndex(iterator position) {
    const std::uint64_t id = (*position)->getID();
    // Ids mostly come in ascending order: the entry then goes at the end of
    // the index without a search.
    auto entry = mIndex.end();
    if (!mIndex.empty() && std::prev(entry)->first >= id) entry = mIndex.lower_bound(id);
    if (entry == mIndex.end() || entry->first != id) entry = mIndex.emplace_hint(entry, id, std::vector<iterator>());
    entry->second.push_back(position);
    return position;
  }

  MutexType mMutex;
  std::map<std::uint64_t, std::vector<iterator>> mIndex;
  ListType mList;
};

} // namespace qz
