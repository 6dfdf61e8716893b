/*
 * Expands a solver's mix array into part-instance ids in two passes. CountIds checks the items and
 * totals them without allocating; DecodePartInstances sizes its output only when that total equals
 * element 0 and element 0 is within the limit, then writes the ids. MaxIdCount can lower that
 * limit when the converter has an available cache.
 */
#include "SolverResultReader.h"

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>

#include <algorithm>

namespace kv::kvimpl::filtermgrprivate {

namespace {
constexpr std::uint32_t kRangeBit = 0x80000000u;
}

std::int64_t SolverResultReader::CountIds(const std::vector<int>& array) {
  std::int64_t count = 0;
  const std::size_t size = array.size();
  for (std::size_t i = 1; i < size; ++i) {
    const int value = array[i];
    if (value >= 0) {
      ++count;
      continue;
    }
    if (i + 1 >= size || array[i + 1] < 0) return -1;
    // Needs 64 bits, because a range from 0 to 0x7FFFFFFF holds 2147483648 ids, one more than an
    // int can count.
    const std::int64_t first = std::int64_t(std::uint32_t(value) & ~kRangeBit);
    const std::int64_t last = array[++i];
    if (last < first) return -1;
    count += last - first + 1;
  }
  return count;
}

std::uint32_t SolverResultReader::MaxIdCount(const kv::client::InstanceIdToGeomIdConverter& converter) {
  const kv::client::InstanceIdToGeomIdCache* cache = converter.getCache();
  return cache && cache->isCacheAvailable() ? std::min(cache->getInstanceCount(), kMaxIdCount) : kMaxIdCount;
}

bool SolverResultReader::DecodePartInstances(const std::vector<int>& array, std::vector<std::uint32_t>& partInstances,
                                             std::uint32_t maxCount) {
  if (array.empty() || array[0] < 0 || std::uint32_t(array[0]) > maxCount || CountIds(array) != array[0]) {
    partInstances.clear();
    return false;
  }
  // Every element is written below: ids the vector already holds are
  // overwritten, not cleared then zero-filled first.
  partInstances.resize(std::size_t(array[0]));
  std::uint32_t* out = partInstances.data();
  const std::size_t size = array.size();
  for (std::size_t i = 1; i < size; ++i) {
    const int value = array[i];
    if (value >= 0) {
      *out++ = std::uint32_t(value);
      continue;
    }
    // CountIds has proved that each marker is followed by a last id no smaller than its first, so
    // this read stays in bounds and the loop below ends.
    const std::uint32_t last = std::uint32_t(array[++i]);
    for (std::uint32_t id = std::uint32_t(value) & ~kRangeBit;; ++id) {
      *out++ = id;
      if (id == last) break;
    }
  }
  return true;
}

} // namespace kv::kvimpl::filtermgrprivate
