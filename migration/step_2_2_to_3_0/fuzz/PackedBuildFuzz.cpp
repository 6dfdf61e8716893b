// Feeds arbitrary bytes to the readers of a 2.2 package's files as the step
// converts them, one reader per build of this file:
//   FUZZ_COUCH_DUMP  "data.cdb" of pack version 2, rewritten to version 3;
//   FUZZ_VISIBILITY  a ".vis" file of version 2, compressed to version 3;
//   FUZZ_LOW_PACK    "low_0.bin", converted into the "ld.ofgeom" content
//                    (the first byte is the group count the build expects).
// Each must fail cleanly or succeed, never read out of bounds nor allocate
// what the input does not hold. A "data.cdb" that says LZMA or Brotli is
// taken as stored, so read and written stored (their level-9 encoders cost
// a large start per input): their decoders are qzCompress's, with harnesses
// of their own.

#include "MigrationStep_2_2_to_3_0.h"

#include <HttpKit/HttpConnectionPool.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <qzCompress/qzCompressInit.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

/// A scratch folder of this process, removed at exit.
struct Setup {
  std::string mFolder;
  qz::pg::qzPostgreConnectionPool mPgPool{"fuzz"};
  qz::http::HttpConnectionPool mHttpPool;
  kv::migration::MigrationParameters mParameters;
  kv::migration::VersionDescriptor mCurrent;

  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    qz::initializeQzSceneGraph();
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/qzfuzz22.XXXXXX";
    if (::mkdtemp(pattern.data())) mFolder = pattern;
    mParameters.mDataFolder = mFolder;
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  void write(const std::string& name, const char* bytes, std::size_t length) const {
    std::ofstream(mFolder + "/" + name, std::ios::binary | std::ios::trunc)
        .write(bytes, static_cast<std::streamsize>(length));
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  if (setup.mFolder.empty()) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  MigrationStep_2_2_to_3_0 step;
#if defined(FUZZ_COUCH_DUMP)
  std::string pack(bytes, size);
  if (pack.size() >= 8) {
    std::uint32_t kind = 0;
    for (int i = 0; i < 4; ++i) kind |= std::uint32_t(std::uint8_t(pack[4 + i])) << (8 * i);
    const std::uint32_t written = kind == 259 || kind == 260 ? 257 : kind;
    for (int i = 0; i < 4; ++i) pack[4 + i] = static_cast<char>((written >> (8 * i)) & 0xFF);
  }
  setup.write("data.cdb", pack.data(), pack.size());
  step.migrateCouchDbDump(setup.mFolder + "/data.cdb", setup.mFolder + "/data.cdb.bak");
#elif defined(FUZZ_VISIBILITY)
  if (size < 1) return 0;
  setup.write("f.vis", bytes + 1, size - 1);
  kv::migration::MigrationContext context(setup.mPgPool, setup.mHttpPool, setup.mParameters,
                                          setup.mCurrent, nullptr);
  step.migrateVisibilityFiles(context, data[0] & 1 ? 258 : 257);
  std::filesystem::remove(setup.mFolder + "/f.vis.compressed");
#elif defined(FUZZ_LOW_PACK)
  if (size < 1) return 0;
  setup.write("low_0.bin", bytes + 1, size - 1);
  kv::migration::MigrationContext context(setup.mPgPool, setup.mHttpPool, setup.mParameters,
                                          setup.mCurrent, nullptr);
  std::string content;
  qz::qzIoDeviceByteContainer<std::string> output(content);
  step.convertLowDefinitionPack(context, setup.mFolder + "/low_0.bin", data[0], output);
#else
#error "choose the reader to fuzz"
#endif
  return 0;
}
