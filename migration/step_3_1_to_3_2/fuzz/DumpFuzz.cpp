// Feeds arbitrary bytes as a package's "data.cdb" to the 3.1 to 3.2 step's
// rewrite: it must fail cleanly or succeed, never read out of bounds nor
// allocate what the input does not hold, and list only ids it read.

#include "MigrationStep_3_1_to_3_2.h"

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Setup {
  std::string mFolder;
  MigrationStep_3_1_to_3_2 mStep;
  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/qzstep31fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) mFolder = pattern;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  if (setup.mFolder.empty()) return 0;
  const std::string input = setup.mFolder + "/data.cdb";
  const std::string output = setup.mFolder + "/data.cdb.bak";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> links;
  setup.mStep.migrateCouchDbDump(input, output, links);
  return 0;
}
