#pragma once

// The instance-id tables the benchmarks convert through: one of 4 M part
// instances, each of a geometry instance drawn at random among 4 M, and
// any table loaded from its geometry ids.

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>

#include "InstanceIdTableFile.h"

#include <qzSystem/qzLog.h>

#include <roaring/roaring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace adaptertest {

constexpr std::uint32_t kBenchInstances = 4'000'000;
constexpr std::uint32_t kBenchGeometry = 4'000'000;

inline std::unique_ptr<kv::client::InstanceIdToGeomIdCache> LoadTable(std::uint32_t maxGeometryId,
                                                                    const std::vector<std::uint32_t>& geometry) {
  if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
  char path[] = "/tmp/instanceidbenchXXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0) std::abort();
  close(descriptor);
  auto cache = std::make_unique<kv::client::InstanceIdToGeomIdCache>();
  const bool ok = WriteInstanceIdTable(path, maxGeometryId, geometry) &&
                  cache->loadCache(path, BuildProperties());
  std::remove(path);
  if (!ok) std::abort();
  return cache;
}

inline const kv::client::InstanceIdToGeomIdCache& BuildTable() {
  static const std::unique_ptr<kv::client::InstanceIdToGeomIdCache> cache = [] {
    std::mt19937 random(7);
    std::vector<std::uint32_t> geometry(kBenchInstances);
    for (std::uint32_t& id : geometry) id = random() % kBenchGeometry + 1;
    return LoadTable(kBenchGeometry, geometry);
  }();
  return *cache;
}

/// The peer's side of a range conversion: the geometry id of every part
/// instance of the (first, last) pairs, looked up in `table`, gathered by
/// CRoaring and listed sorted into `out`.
template <class Ranges>
void RoaringRangeUnion(const std::vector<std::uint32_t>& table, const Ranges& ranges,
                       std::vector<std::uint32_t>& looked, std::vector<std::uint32_t>& out) {
  looked.clear();
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
    for (auto id = ranges[i]; id <= ranges[i + 1]; ++id) looked.push_back(table[std::size_t(id)]);
  roaring_bitmap_t* bitmap = roaring_bitmap_create();
  roaring_bitmap_add_many(bitmap, looked.size(), looked.data());
  out.resize(roaring_bitmap_get_cardinality(bitmap));
  roaring_bitmap_to_uint32_array(bitmap, out.data());
  roaring_bitmap_free(bitmap);
}

} // namespace adaptertest
