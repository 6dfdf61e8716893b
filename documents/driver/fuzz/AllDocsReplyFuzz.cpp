// Reads arbitrary bytes as the reply of a bulk "_all_docs" request: every row
// files one result with a status the fetch defines, and an Ok result holds a
// container at a revision.

#include "AssetDriverAccess.h"
#include "DriverFuzzSupport.h"

#include <qzSystem/qzLog.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef QZ_ALLDOCS_FUZZ_ENTRY
#define QZ_ALLDOCS_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using driverfuzz::Check;

} // namespace

extern "C" int QZ_ALLDOCS_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Every refused document writes its reason at DEBUG level: kept off here.
  driverfuzz::QuietDebugLog();
  using Driver = kv::asset::AssetDriver;
  std::string reply(reinterpret_cast<const char*>(data), size);
  Driver::tGetResults results;
  kv::asset::AssetDriverAccess::readBulkDocuments(reply, results, nullptr);
  for (const auto& entry : results)
    for (const Driver::tGetResult& result : entry.second) {
      Check(result.mStatus.mType != Driver::RRST_UpToDate &&
            result.mStatus.mType != Driver::RRST_Canceled &&
            result.mStatus.mType != Driver::RRST_FailDueToConflict);
      if (result.mStatus.mType == Driver::RRST_Ok) {
        Check(!result.mContainer.getRevisionInfo().mRevision.isEmpty());
      }
    }
  return 0;
}
