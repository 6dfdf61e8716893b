#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <cstdint>
#include <string>
#include <utility>

namespace kv::proxy::behavior {

/// A document's time stamp and full revision, for the proxy service.
struct DAEMONRELAYCORE_EXPORT tTsFullDocumentRev {
  tTsFullDocumentRev() = default;
  tTsFullDocumentRev(std::uint64_t ts, std::string fullRev) : mTs(ts), mFullRev(std::move(fullRev)) {}
  std::uint64_t mTs = 0;
  std::string mFullRev;
};

} // namespace kv::proxy::behavior
