// Feeds arbitrary bytes to the step as a package's document pack: reading
// its version and rewriting it must fail cleanly or succeed, never read out
// of bounds nor allocate what the input does not hold.

#include "MigrationStep_2_1_to_2_2.h"

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Setup {
  int mInput = -1;
  int mOutput = -1;
  std::string mInputPath;
  std::string mOutputPath;
  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
    mInput = memfd_create("pack", 0);
    mOutput = memfd_create("copy", 0);
    mInputPath = "/proc/self/fd/" + std::to_string(mInput);
    mOutputPath = "/proc/self/fd/" + std::to_string(mOutput);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  static const MigrationStep_2_1_to_2_2 step;
  if (ftruncate(setup.mInput, 0) != 0 ||
      pwrite(setup.mInput, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  // Small buffers and the lowest level: the reading and the rewrite do the
  // same at any size and level, and the step's 25 MiB buffers and level 9
  // encoder, set up for every input, took most of the time.
  MigrationStep_2_1_to_2_2::DocumentPackDevices devices;
  devices.mMemory = 1u << 16;
  devices.mCompressionLevel = 0;
  kv::migration::VersionMultiContainer versions;
  MigrationStep_2_1_to_2_2::readDocumentPackVersion(setup.mInputPath, versions, devices);
  std::vector<std::string> ids;
  step.migrateDocumentPack(setup.mInputPath, setup.mOutputPath, ids, devices);
  return 0;
}
