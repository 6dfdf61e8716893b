// Set operations on ascending vectors of unsigned 32-bit values, each a
// linear pass. The union merges forward into new storage when A must grow
// anyway; when A has room, it counts the values of B that A lacks, grows A
// by that many and merges from the back (the classic backward merge of two
// sorted runs sharing one array), so that no second buffer is needed.

#include <TaskCore/IdList.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kv::client {

namespace {

using tValues = IdList::tValues;

/// How many values of b are not in a.
std::size_t CountMissing(const tValues& a, const tValues& b) {
  std::size_t missing = 0;
  auto at = a.begin();
  for (const std::uint32_t value : b) {
    while (at != a.end() && *at < value) ++at;
    if (at == a.end() || *at != value) ++missing;
  }
  return missing;
}

void MergeInto(tValues& a, const tValues& b) {
  if (b.empty() || &a == &b) return;
  if (a.capacity() - a.size() < b.size()) {
    // A grows anyway: merging forward into the new storage moves each value
    // once, where growing first would copy A and then merge it.
    tValues merged;
    merged.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    a.swap(merged);
    return;
  }
  const std::size_t missing = CountMissing(a, b);
  if (missing == 0) return;
  std::size_t i = a.size();
  std::size_t j = b.size();
  a.resize(i + missing);
  std::size_t out = a.size();
  // Runs from the back until every missing value of b has found its place
  // (the write point meets the unread part of a); the values of a below that
  // point are already where they belong. The bound also keeps an unsorted b,
  // which miscounts, inside the storage.
  while (j > 0 && out > i) {
    const std::uint32_t fromB = b[j - 1];
    if (i > 0 && a[i - 1] > fromB) {
      a[--out] = a[--i];
    } else {
      if (i == 0 || a[i - 1] != fromB) a[--out] = fromB;
      --j;
    }
  }
}

void Intersect(tValues& a, const tValues& b) {
  if (&a == &b) return;
  if (a.empty() || b.empty()) {
    a.clear();
    return;
  }
  std::size_t write = 0;
  std::size_t at = 0;
  std::size_t other = 0;
  while (at < a.size() && other < b.size()) {
    if (a[at] == b[other]) {
      a[write++] = a[at++];
    } else if (a[at] < b[other]) {
      ++at;
    } else {
      while (other < b.size() && b[other] < a[at]) ++other;
    }
  }
  a.resize(write);
}

void Subtract(tValues& a, const tValues& b) {
  if (&a == &b) {
    a.clear();
    return;
  }
  if (a.empty() || b.empty()) return;
  std::size_t write = 0;
  std::size_t other = 0;
  for (std::size_t at = 0; at < a.size(); ++at) {
    while (other < b.size() && b[other] < a[at]) ++other;
    if (other < b.size() && b[other] == a[at]) continue;
    a[write++] = a[at];
  }
  a.resize(write);
}

} // namespace

IdList::IdList() = default;
IdList::IdList(const IdList& other) = default;
IdList::IdList(IdList&& other) noexcept = default;
IdList& IdList::operator=(const IdList& other) = default;
IdList& IdList::operator=(IdList&& other) noexcept = default;
IdList::~IdList() = default;

std::uint64_t IdList::getAllSizeSum() const {
  std::uint64_t sum = 0;
  for (const tValues& list : mLists) sum += list.size();
  return sum;
}

bool IdList::isAllEmpty() const {
  return std::all_of(std::begin(mLists), std::end(mLists),
                     [](const tValues& list) { return list.empty(); });
}

void IdList::reserve(SourceName source, std::uint64_t count) {
  mLists[slot(source)].reserve(static_cast<std::size_t>(count));
}

void IdList::clear(SourceName source) { mLists[slot(source)].clear(); }

void IdList::clearAll() {
  for (tValues& list : mLists) list.clear();
}

void IdList::clearAllAndReleaseMemory() {
  for (tValues& list : mLists) tValues().swap(list);
}

void IdList::swapAll(IdList& other) noexcept {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source)
    mLists[source].swap(other.mLists[source]);
}

void IdList::insert(SourceName source, std::uint32_t value) {
  tValues& list = mLists[slot(source)];
  const auto at = std::lower_bound(list.begin(), list.end(), value);
  if (at == list.end() || *at != value) list.insert(at, value);
}

void IdList::insertOptimized(IdList& other) {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source) {
    if (mLists[source].empty())
      mLists[source].swap(other.mLists[source]);
    else
      MergeInto(mLists[source], other.mLists[source]);
  }
}

void IdList::insertFromConst(const IdList& other) {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source) {
    if (mLists[source].empty())
      mLists[source] = other.mLists[source];
    else
      MergeInto(mLists[source], other.mLists[source]);
  }
}

void IdList::intersectWith(const IdList& other) {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source)
    Intersect(mLists[source], other.mLists[source]);
}

void IdList::remove(const IdList& other) {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source)
    Subtract(mLists[source], other.mLists[source]);
}

void IdList::sortAndRemoveDuplicated(SourceName source) {
  tValues& list = mLists[slot(source)];
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

void IdList::allSortAndRemoveDuplicated() {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source)
    sortAndRemoveDuplicated(static_cast<SourceName>(source));
}

bool IdList::contains(SourceName source, std::uint32_t value) const {
  const tValues& list = values(source);
  const auto at = std::lower_bound(list.begin(), list.end(), value);
  return at != list.end() && *at == value;
}

bool IdList::operator==(const IdList& other) const {
  for (std::uint32_t source = 0; source < kListedSourceCount; ++source)
    if (mLists[source] != other.mLists[source]) return false;
  return true;
}

} // namespace kv::client
