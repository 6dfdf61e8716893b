// Reads arbitrary bytes as the index's answer to a search and to an
// aggregation: both readers end in Ok or in the parse-failure status, and
// an aggregation files only the three terms.

#include "AssetDriverAccess.h"
#include "DriverFuzzSupport.h"

#include <qzSystem/qzLog.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef QZ_SEARCH_FUZZ_ENTRY
#define QZ_SEARCH_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using driverfuzz::Check;

void CheckStatus(const kv::asset::AssetDriver::RequestResultStatus& status) {
  using Driver = kv::asset::AssetDriver;
  Check(status.mType == Driver::RRST_Ok || status.mType == Driver::RRST_CriticalError);
  if (status.mType == Driver::RRST_Ok) Check(status.mMessage.isEmpty());
  else Check(status.mMessage.startsWith(QStringLiteral("Fail to parse POST result ")));
}

} // namespace

extern "C" int QZ_SEARCH_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Hits whose documents do not read write their reason at DEBUG level.
  driverfuzz::QuietDebugLog();
  using Driver = kv::asset::AssetDriver;
  const std::string reply(reinterpret_cast<const char*>(data), size);

  Driver::tSearchResults hits;
  unsigned int total = 0;
  Driver::RequestResultStatus searched;
  kv::asset::AssetDriverAccess::readSearchReply(reply, hits, total, searched);
  CheckStatus(searched);

  Driver::tAggregationResults buckets;
  Driver::RequestResultStatus aggregated;
  kv::asset::AssetDriverAccess::readAggregationReply(reply, buckets, aggregated);
  CheckStatus(aggregated);
  for (const auto& entry : buckets)
    Check(entry.first == Driver::AT_Tags || entry.first == Driver::AT_Creator ||
          entry.first == Driver::AT_Modifier);
  return 0;
}
