/*
 * Loads the table that gives the geometry id of an instance id from a compressed file. The stream
 * holds the version, the greatest geometry instance id and the instance count as 32-bit words,
 * then one 32-bit geometry id per instance. loadCache reads them through a decompressor laid over
 * the file, and clearCache empties the object before a load and after a failed one, so a partial
 * table is never kept.
 */
#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzUnitPrefixFormat.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace kv::client {

const std::uint32_t InstanceIdToGeomIdCache::sCacheVersion = 1;

namespace {

constexpr std::uint64_t kDecompressorBuffer = 0x300000;

void critical(const std::string& text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

} // namespace

bool InstanceIdToGeomIdCache::loadCache(const std::string& pathUtf8, const of::ofBuildProperties& buildProperties) {
  clearCache();
  std::ifstream file(pathUtf8, std::ios::binary);
  if (!file.is_open()) {
    critical("Fail to open " + pathUtf8);
    return false;
  }
  qz::qzIoDeviceStdStreamProxy proxy(&file, nullptr);
  std::unique_ptr<qz::qzIoDeviceDeCompressorInterface> device = qz::qzIoDeviceCompressFactory::CreateDeCompressor(
      of::UniversalQebDriver::CompressionMethodToIoDeviceType(buildProperties.getCompressionMethod()),
      kDecompressorBuffer);
  if (!device || !device->beginDelegation(&proxy)) {
    critical("Fail to initialize decompressor on " + pathUtf8);
    return false;
  }
  bool good = true;
  // Once a read comes up short, good stays false and later calls read nothing, so a run of reads
  // can be checked once at its end.
  auto read = [&](void* destination, std::uint64_t size) {
    good = good && device->readBytes(static_cast<char*>(destination), size) == size;
    return good;
  };
  auto fail = [&](const std::string& text) {
    device->clearDelegation();
    critical(text);
    clearCache();
    return false;
  };
  std::uint32_t header[3] = {0, 0, 0};
  if (!read(header, 4)) return fail("Fail to finalize decompressor on " + pathUtf8);
  if (header[0] != sCacheVersion) return fail("Invalid InstanceIdToGeomIdConverter version " + pathUtf8);
  if (!read(header + 1, 8)) return fail("Fail to finalize decompressor on " + pathUtf8);
  mMaxGeometryInstanceId = header[1];
  mInstanceCount = header[2];
  // Grown in bounded steps: a damaged count costs no more memory than the
  // stream really holds before the short read ends the load.
  constexpr std::uint64_t kStep = std::uint64_t(1) << 18;
  try {
    // Index 0 is a filler, which lets an instance id index the table directly: instance 5 is entry
    // 5, and the table has mInstanceCount + 1 entries.
    mGeometryIdByInstanceId.assign(1, 0);
    // With 600000 instances the pieces are 262144, 262144 and 75712 entries.
    for (std::uint64_t left = mInstanceCount; left > 0 && good;) {
      const std::uint64_t piece = std::min(left, kStep);
      const std::size_t at = mGeometryIdByInstanceId.size();
      mGeometryIdByInstanceId.resize(at + piece);
      read(mGeometryIdByInstanceId.data() + at, piece * 4);
      left -= piece;
    }
  } catch (const std::bad_alloc&) {
    return fail("Fail to allocate InstanceIdToGeomIdConverter ");
  }
  if (!good) return fail("Fail to finalize decompressor on " + pathUtf8);
  // Taken from the table itself, since the header's maximum is only declared.
  mGreatestTableGeometryId = 0;
  for (std::uint32_t geometryId : mGeometryIdByInstanceId)
    mGreatestTableGeometryId = std::max(mGreatestTableGeometryId, geometryId);
  // The delegation is already ended here, so fail, which clears it, is not used.
  if (!device->endDelegation() || proxy.hasError()) {
    critical("Fail to finalize decompressor on " + pathUtf8);
    clearCache();
    return false;
  }
  qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
      << "InstanceIdToGeomIdConverter use "
      << qz::impl::formatMemorySize(std::uint64_t(mGeometryIdByInstanceId.size()) * 4) << "B or memory";
  return true;
}

void InstanceIdToGeomIdCache::clearCache() {
  // The swap gives the memory back, which clear() would not.
  std::vector<std::uint32_t>().swap(mGeometryIdByInstanceId);
  mInstanceCount = 0;
  mMaxGeometryInstanceId = 0;
  mGreatestTableGeometryId = 0;
}

} // namespace kv::client
