// Feeds arbitrary bytes to what the 3.0 to 3.1 step reads from a package
// before it trusts it: the first byte picks a "data.cdb" to rewrite (the rest
// is the file) or an instance graph (the rest: records of instance id, part
// id, parent id and depth, 14 bytes each, then a transformation's length
// byte and bytes, a leaf byte). Either must fail cleanly or succeed, never
// read out of bounds nor allocate what the input does not hold.

#include "CopyPayload.h"
#include "InstanceClasses.h"
#include "MigrationStep_3_0_to_3_1.h"

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Discard(const std::string&, qz::qzLogType, const std::string&, void*) {}

struct Setup {
  std::string mFolder;
  MigrationStep_3_0_to_3_1 mStep;
  Setup() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
    qz::qzLog::edit().installCustomHandler(&Discard, nullptr);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/qzstep30fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) mFolder = pattern;
  }
};

void RewriteDump(Setup& setup, const char* bytes, std::size_t length) {
  if (setup.mFolder.empty()) return;
  const std::string input = setup.mFolder + "/data.cdb";
  const std::string output = setup.mFolder + "/data.cdb.bak";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(bytes, static_cast<std::streamsize>(length));
  }
  setup.mStep.migrateCouchDbDump(input, output);
}

void WalkGraph(const unsigned char* bytes, std::size_t length) {
  std::vector<kv::migration::step30::InstanceClasses::Record> records;
  std::size_t at = 0;
  while (at + 14 <= length && records.size() < 4096) {
    kv::migration::step30::InstanceClasses::Record record;
    std::memcpy(&record.mInstanceId, bytes + at, 4);
    std::memcpy(&record.mPartId, bytes + at + 4, 4);
    std::memcpy(&record.mParentId, bytes + at + 8, 4);
    std::memcpy(&record.mDepth, bytes + at + 12, 2);
    at += 14;
    std::size_t xform = 0;
    if (at < length) {
      const std::size_t asked = bytes[at++];
      xform = std::min(asked, length - at);
    }
    record.mXform.assign(bytes + at, bytes + at + xform);
    at += xform;
    record.mLeaf = at < length && (bytes[at++] & 1);
    records.push_back(std::move(record));
  }
  kv::migration::step30::InstanceClasses classes(std::move(records));
  kv::migration::steps::CopyPayload payload(2);
  classes.compute(payload);
  payload.finishCopyPayload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  if (data[0] & 1)
    WalkGraph(data + 1, size - 1);
  else
    RewriteDump(setup, reinterpret_cast<const char*>(data + 1), size - 1);
  return 0;
}
