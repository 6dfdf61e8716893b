// Feeds arbitrary reply bodies, as a proxy could send them, to the readers
// of the filter-content, geometry-instance, part information, identity
// card, part-instance listing and search use cases. The first byte picks
// the reader (and, for the listing, its mode); the rest is the body.
// Nothing may read past the body or allocate beyond what it holds.

#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/UseCaseGetFilterContentImpl.h>
#include <KevraneDBAdapter/UseCaseGetGeometryInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstanceInfoImpl.h>
#include <KevraneDBAdapter/UseCaseGetPartInstancesImpl.h>
#include <KevraneDBAdapter/UseCaseSearchPartsImpl.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "../src/kvHttpResultAccess.h"
#include "../tests/InstanceIdTableFile.h"

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>

#include <TaskCore/IdVectors.h>
#include <TaskCore/UseCaseGetPartInstances.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef QZ_USE_CASE_REPLY_FUZZ_ENTRY
#define QZ_USE_CASE_REPLY_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

std::unique_ptr<kv::kvimpl::UseCaseImplInterface> MakeReader(std::uint8_t selector) {
  using namespace kv::kvimpl;
  switch (selector % 7) {
  case 0: return std::make_unique<UseCaseGetFilterContentImpl>();
  case 1: return std::make_unique<UseCaseGetGeometryInstancesImpl>();
  case 2: return std::make_unique<UseCaseGetPartInfoImpl>();
  case 3: return std::make_unique<UseCaseGetPartInstanceInfoImpl>();
  case 4:
  case 5: {
    // The listing reads by ids or by geometry instances, as prepared.
    auto reader = std::make_unique<UseCaseGetPartInstancesImpl>();
    kv::tPIDVector ids;
    kv::tGIIDVector geometry;
    ids.insert(kv::BuildSource, 1);
    geometry.insert(kv::BuildSource, 1);
    kv::client::UseCaseGetPartInstances question;
    if (selector % 7 == 4) question.setUseCaseDataPidAndLid(ids, nullptr, nullptr);
    else question.setUseCaseDataGiid(geometry, nullptr, nullptr);
    reader->prepare(&question);
    return reader;
  }
  default: return std::make_unique<UseCaseSearchPartsImpl>();
  }
}

// A build of 1000 part instances, the answers' bound as in a real build.
const kv::client::InstanceIdToGeomIdCache* Table() {
  static kv::client::InstanceIdToGeomIdCache* table = [] {
    auto* cache = new kv::client::InstanceIdToGeomIdCache;
    const std::string path = "/tmp/usecasereplyfuzz-" + std::to_string(getpid());
    std::vector<std::uint32_t> geometry(1000);
    for (std::uint32_t i = 0; i < geometry.size(); ++i) geometry[i] = i + 1;
    if (adaptertest::WriteInstanceIdTable(path, 1000, geometry)) cache->loadCache(path, adaptertest::BuildProperties());
    std::remove(path.c_str());
    return cache;
  }();
  return table;
}

} // namespace

extern "C" int QZ_USE_CASE_REPLY_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto http = kv::kvimpl::kvHttpResultAccess::Make();
  http->editRawResult().assign(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
  http->processResult();
  kv::kvimpl::kvGenericResult result(*http);
  auto reader = MakeReader(data[0]);
  kv::client::InstanceIdToGeomIdConverter converter(Table());
  of::ofGeometricDbCache cache;
  std::atomic<bool> canceled(false);
  std::string error;
  reader->readResult(result, converter, cache, canceled, error);
  delete reader->takeResult();
  return 0;
}
