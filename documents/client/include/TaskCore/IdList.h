#pragma once

#include <TaskCore/SourceName.h>
#include <TaskCore/TaskCoreExport.h>

#include <cassert>
#include <cstdint>
#include <vector>

namespace kv::client {

/// Ids of build objects, one vector of 30-bit values per listed source (0, 1
/// and 2), each ascending without repeats. Query results hold millions of
/// ids, so the values are kept raw and contiguous and every set operation is
/// one linear walk over sorted data, in place.
///
/// A source argument must be one of the listed sources (asserted). The order
/// of a vector is the caller's to keep after `editList` (or to restore with
/// `sortAndRemoveDuplicated`); every other operation keeps it. A plain value:
/// copies own their vectors; use each list from one thread at a time.
class TASKCORE_EXPORT IdList {
public:
  using tValues = std::vector<std::uint32_t>;

  IdList();
  IdList(const IdList& other);
  IdList(IdList&& other) noexcept;
  IdList& operator=(const IdList& other);
  IdList& operator=(IdList&& other) noexcept;
  ~IdList();

  std::uint64_t size(SourceName source) const { return values(source).size(); }
  bool empty(SourceName source) const { return values(source).empty(); }
  std::uint64_t getAllSizeSum() const;
  bool isAllEmpty() const;
  /// Null or dangling when the vector is empty.
  const std::uint32_t* data(SourceName source) const { return values(source).data(); }
  tValues::const_iterator begin(SourceName source) const { return values(source).begin(); }
  tValues::const_iterator end(SourceName source) const { return values(source).end(); }
  const tValues& getList(SourceName source) const { return values(source); }
  tValues& editList(SourceName source) { return mLists[slot(source)]; }

  void reserve(SourceName source, std::uint64_t count);
  /// Empties one vector, keeping its capacity.
  void clear(SourceName source);
  void clearAll();
  void clearAllAndReleaseMemory();
  /// Exchanges storage with the other list; nothing is copied.
  void swapAll(IdList& other) noexcept;

  /// Adds one value. Each call is a merge of the vector: callers adding many
  /// values fill a list and merge it once.
  void insert(SourceName source, std::uint32_t value);
  /// Per source, the sorted union of the other list into this one. May take
  /// the other list's storage: the other list is left valid, its content
  /// unspecified.
  void insertOptimized(IdList& other);
  /// Per source, the sorted union of the other list into this one.
  void insertFromConst(const IdList& other);
  /// Per source, keeps only the values the other list also holds.
  void intersectWith(const IdList& other);
  /// Per source, drops the values the other list holds.
  void remove(const IdList& other);
  void sortAndRemoveDuplicated(SourceName source);
  void allSortAndRemoveDuplicated();
  bool contains(SourceName source, std::uint32_t value) const;

  /// Equal when each source holds the same values in the same order.
  bool operator==(const IdList& other) const;
  bool operator!=(const IdList& other) const { return !(*this == other); }

  /// Kept for the callers that name it; checks nothing.
  void sanityCheck(bool) const {}

private:
  static std::uint32_t slot(SourceName source) {
    assert(source < kListedSourceCount && "source 3 has no vector in an id list");
    // Never past the array, even when a caller breaks the rule.
    return source < kListedSourceCount ? source : kListedSourceCount - 1;
  }
  const tValues& values(SourceName source) const { return mLists[slot(source)]; }

  tValues mLists[kListedSourceCount];
};

} // namespace kv::client
