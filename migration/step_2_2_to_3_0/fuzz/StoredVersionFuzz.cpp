// Feeds arbitrary bytes to the step's readers of stored versions: the first
// byte picks a package's document pack (the rest is the file) or a stored
// document-store content (the rest is the content). Either must fail
// cleanly or succeed, never read out of bounds nor allocate what the input
// does not hold.

#include "MigrationStep_2_2_to_3_0.h"
#include "StoredDataDecoders.h"

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Setup {
  int mPack = -1;
  std::string mPackPath;
  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
    mPack = memfd_create("data.cdb", 0);
    mPackPath = "/proc/self/fd/" + std::to_string(mPack);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  if (data[0] & 1) {
    kv::migration::Version version;
    kv::migration::steps::ReadStoredDocumentVersion(rest, length, version);
    return 0;
  }
  if (ftruncate(setup.mPack, 0) != 0 ||
      pwrite(setup.mPack, rest, length, 0) != static_cast<ssize_t>(length))
    return 0;
  kv::migration::VersionMultiContainer candidates;
  MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(setup.mPackPath, candidates);
  return 0;
}
