// The dynamic low-definition file a package holds from 3.1 on, written
// empty: the build has no dynamic low definition computed yet.

#include "MigrationStep_3_0_to_3_1.h"

#include "StepLog.h"
#include "StoredDataDecoders.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <fstream>

using kv::migration::steps::Log;

namespace {

constexpr int kLevel = 5;
// Three times 1048576 bytes, that is 3 MiB.
constexpr std::uint64_t kBufferSize = 3145728;

} // namespace

// The compressor is made before the file is opened, because opening truncates: a level that cannot
// be read or names no compressor leaves an existing file as it was. After that point a failure can
// leave an empty or partial file behind.
bool MigrationStep_3_0_to_3_1::GenerateDynamicLowdef(
    const kv::migration::MigrationContext& context) {
  const kv::migration::MigrationParameters& parameters = context.getParameters();
  qz::qzIoDeviceDelegable::DelegableType type = 0;
  std::unique_ptr<qz::qzIoDeviceCompressorInterface> compressor;
  {
    std::string level;
    if (!kv::migration::steps::readBuildCompressionLevel(context, parameters.mPgParameters, level))
      return false;
    // An unknown level name leaves the pointer null, just as a factory that returns nothing does,
    // so the one test below covers both cases.
    if (kv::migration::steps::CompressionTypeFromName(level, type))
      compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(type, kLevel, kBufferSize);
  }
  if (!compressor) {
    Log(qz::CRITICAL) << "GenerateDynamicLowdef : Failed to create compressor device";
    return false;
  }
  const std::string path = parameters.mDataFolder + "/DynamicLowDef.bin.compressed";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    Log(qz::CRITICAL) << "GenerateDynamicLowdef : Failed to create " << path;
    return false;
  }
  qz::qzIoDeviceStdStreamProxy device(nullptr, &file);
  if (!compressor->beginDelegation(&device)) {
    Log(qz::CRITICAL) << "GenerateDynamicLowdef : Failed to initialize compressor";
    return false;
  }
  // File version 1, no connexity group.
  const unsigned char content[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  // The result is kept rather than acted on at once, so that the compressor is still ended and the
  // file closed before the outcome is judged.
  const bool written = compressor->writeBytes(reinterpret_cast<const char*>(content),
                                              sizeof content) == sizeof content;
  // Must come before the close, since a compressor may hold back data until it is ended, and those
  // bytes still have to pass through the open file.
  if (!compressor->endDelegation()) {
    Log(qz::CRITICAL) << "GenerateDynamicLowdef : Fail to finalize compressor";
    return false;
  }
  file.close();
  // The bytes may reach the disk only as the file closes (a full disk shows
  // there first).
  if (!written || !device.good() || file.fail()) {
    Log(qz::CRITICAL) << "GenerateDynamicLowdef : Failed to write " << path;
    return false;
  }
  return true;
}
