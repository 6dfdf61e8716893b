// Feeds arbitrary instance-id table files to the cache's loader: with the
// first byte odd, the rest is the decompressed content (version, M, N, the
// ids), compressed here as the local cache writes it; with it even, the rest
// is the file as stored, for the decompressor. A load must succeed or fail
// cleanly; a loaded table holds N + 1 entries, a refused one none. The file
// lives in memory (memfd).

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>

#include "../tests/InstanceIdTableFile.h"

#include <qzSystem/qzLog.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef QZ_CACHE_FILE_FUZZ_ENTRY
#define QZ_CACHE_FILE_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Beside the table, so that a count that claims more than the content holds
// is caught by the short read rather than by memory.
bool WriteCompressed(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy proxy(nullptr, &file);
  auto device = qz::qzIoDeviceCompressFactory::CreateCompressor(
      of::UniversalQebDriver::CompressionMethodToIoDeviceType(of::ofBuildProperties::CL_Zip), 1, 0x10000);
  if (!device || !device->beginDelegation(&proxy)) return false;
  const bool written = size == 0 || device->writeBytes(reinterpret_cast<const char*>(data), size) == size;
  return device->endDelegation() && written;
}

} // namespace

extern "C" int QZ_CACHE_FILE_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
  if (size == 0) return 0;
  static const int memory = memfd_create("instanceidtable", 0);
  Check(memory >= 0);
  const std::string path = "/proc/self/fd/" + std::to_string(memory);
  Check(ftruncate(memory, 0) == 0);
  if (data[0] & 1) {
    Check(WriteCompressed(path, data + 1, size - 1));
  } else {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    file.close();
    Check(!file.fail());
  }
  kv::client::InstanceIdToGeomIdCache cache;
  if (cache.loadCache(path, adaptertest::BuildProperties())) {
    Check(cache.isCacheAvailable());
    Check(cache.getGeometryIdByInstanceId().size() == std::size_t(cache.getInstanceCount()) + 1);
    Check(cache.getGeometryIdByInstanceId()[0] == 0);
  } else {
    Check(!cache.isCacheAvailable() && cache.getInstanceCount() == 0);
  }
  return 0;
}
