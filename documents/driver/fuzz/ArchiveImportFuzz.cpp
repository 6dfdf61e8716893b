// Reads arbitrary bytes as a task archive through the import body: every
// input must end in exactly one result, either a container or one of the
// import's messages, and nothing may crash or grow without bound.

#include "AssetDriverAccess.h"
#include "DriverFuzzSupport.h"

#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#ifndef QZ_ARCHIVE_FUZZ_ENTRY
#define QZ_ARCHIVE_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using driverfuzz::Check;

/// One file in a private folder, rewritten for every input.
struct Scratch {
  Scratch() {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/qzarchivefuzz.XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr);
    mFolder = pattern;
    mFile = mFolder + "/input.task";
  }
  ~Scratch() {
    std::remove(mFile.c_str());
    ::rmdir(mFolder.c_str());
  }
  std::string mFolder;
  std::string mFile;
};

} // namespace

extern "C" int QZ_ARCHIVE_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Initialised once and never terminated: the counters keep a host
  // program's own initialisation intact.
  static const bool ready = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
    return true;
  }();
  (void)ready;
  static Scratch scratch;
  static kv::asset::AssetDriver::ThreadCtx context;
  static bool cancel = false;
  context.mCancel = &cancel;
  std::FILE* file = std::fopen(scratch.mFile.c_str(), "wb");
  Check(file != nullptr);
  Check(size == 0 || std::fwrite(data, 1, size, file) == size);
  Check(std::fclose(file) == 0);
  const auto results = kv::asset::AssetDriverAccess::importFiles(
      context, {QString::fromStdString(scratch.mFile)}, nullptr);
  Check(results.size() == 1);
  const auto& result = results.front();
  Check(result.mStatus.mType == kv::asset::AssetDriver::RRST_Ok ||
        result.mStatus.mType == kv::asset::AssetDriver::RRST_CriticalError);
  Check(result.mStatus.mType == kv::asset::AssetDriver::RRST_Ok ||
        result.mContainer.compareWith(kv::asset::PrivateContainer(), true));
  return 0;
}
