#pragma once

// Writes an instance-id table file as the local build cache does: the
// version, M, N and N geometry ids, compressed in the build's method.

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace adaptertest {

inline of::ofBuildProperties BuildProperties(const std::string& buildId = "b1") {
  of::ofBuildProperties properties;
  properties.initFromJson("{\"buildid\":\"" + buildId + "\",\"compressionlevel\":\"Zip\"}");
  return properties;
}

/// The raw words compressed into `path`; false when anything failed.
inline bool WriteCompressedWords(const std::string& path, const std::vector<std::uint32_t>& words) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  qz::qzIoDeviceStdStreamProxy proxy(nullptr, &file);
  auto device = qz::qzIoDeviceCompressFactory::CreateCompressor(
      of::UniversalQebDriver::CompressionMethodToIoDeviceType(of::ofBuildProperties::CL_Zip), 5, 0x300000);
  if (!device || !device->beginDelegation(&proxy)) return false;
  const std::uint64_t size = words.size() * 4;
  const bool written =
      words.empty() || device->writeBytes(reinterpret_cast<const char*>(words.data()), size) == size;
  const bool ended = device->endDelegation();
  file.close();
  return written && ended && !file.fail();
}

/// The table file of geometry ids for the part instances 1, 2, ...
inline bool WriteInstanceIdTable(const std::string& path, std::uint32_t maxGeometryId,
                                 const std::vector<std::uint32_t>& geometryIds) {
  std::vector<std::uint32_t> words{1, maxGeometryId, std::uint32_t(geometryIds.size())};
  words.insert(words.end(), geometryIds.begin(), geometryIds.end());
  return WriteCompressedWords(path, words);
}

} // namespace adaptertest
