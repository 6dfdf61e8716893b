// Feeds arbitrary int32 arrays, as a server or proxy could send them, to
// the instance-id converter in its three input kinds (the first byte picks
// the kind). A conversion must succeed or fail cleanly; what it writes is
// sorted, without duplicates and within the table's geometry ids, and a
// second conversion on the same converter gives the same answer.

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>

#include <TaskCore/IdVectors.h>

#include "../tests/InstanceIdTableFile.h"

#include <qzSystem/qzLog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#ifndef QZ_INSTANCE_ID_FUZZ_ENTRY
#define QZ_INSTANCE_ID_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

constexpr std::uint32_t kInstances = 4096;
constexpr std::uint32_t kMaxGeometryId = 1500;

void Check(bool condition) {
  if (!condition) std::abort();
}

const kv::client::InstanceIdToGeomIdCache& Cache() {
  static kv::client::InstanceIdToGeomIdCache cache;
  static const bool loaded = [] {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    char path[] = "/tmp/instanceidfuzzXXXXXX";
    const int descriptor = mkstemp(path);
    Check(descriptor >= 0);
    close(descriptor);
    std::vector<std::uint32_t> geometry(kInstances);
    for (std::uint32_t i = 0; i < kInstances; ++i) geometry[i] = (i * 7919u) % kMaxGeometryId + 1;
    const bool ok = adaptertest::WriteInstanceIdTable(path, kMaxGeometryId, geometry) &&
                    cache.loadCache(path, adaptertest::BuildProperties());
    std::remove(path);
    return ok;
  }();
  Check(loaded);
  return cache;
}

} // namespace

extern "C" int QZ_INSTANCE_ID_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const auto& cache = Cache();
  if (size == 0) return 0;
  const auto type = kv::client::InstanceIdToGeomIdConverter::InputArrayType(data[0] % 3);
  std::vector<int> ids((size - 1) / 4);
  if (!ids.empty()) std::memcpy(ids.data(), data + 1, ids.size() * 4);

  kv::client::InstanceIdToGeomIdConverter converter(&cache);
  kv::tGIIDVector out;
  std::uint64_t triangles = 0;
  const std::vector<unsigned int> weights(kMaxGeometryId + 1, 3);
  if (!converter.getGeomIdFromInstanceIdArray(ids, type, out, &triangles, &weights)) {
    Check(type == kv::client::InstanceIdToGeomIdConverter::RangeArray && ids.size() % 2 == 1);
    return 0;
  }
  const std::vector<std::uint32_t>& list = out.getList(kv::BuildSource);
  for (std::size_t i = 0; i < list.size(); ++i) {
    Check(list[i] >= 1 && list[i] <= kMaxGeometryId);
    if (i > 0) Check(list[i - 1] < list[i]);
  }
  // Each listed id weighs once: at least once per geometry instance.
  Check(triangles % 3 == 0 && triangles >= 3 * list.size());
  // The scratch bits are all cleared: the same input converts the same way.
  kv::tGIIDVector again;
  Check(converter.getGeomIdFromInstanceIdArray(ids, type, again));
  Check(again.getList(kv::BuildSource) == list);
  return 0;
}
